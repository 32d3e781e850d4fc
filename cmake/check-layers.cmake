cmake_minimum_required(VERSION 3.25)
# Fails when a file under src/ includes a header that its layer may not
# use (the table of cmake/layers.cmake), naming the file and the header.
# Run by the build before anything is compiled:
#   cmake -DSOURCE_DIR=<source tree> -DSTAMP=<file to touch> -P cmake/check-layers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

set(problems)
foreach(layer IN LISTS GLYPHARO_LAYERS)
  set(visible ${layer} ${GLYPHARO_LAYER_${layer}_USES})
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/${layer}/*.cpp
       ${SOURCE_DIR}/src/${layer}/*.hpp)
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(header ${CMAKE_MATCH_1})
        string(REGEX MATCH "^[^/]*" folder "${header}")
        if(NOT header MATCHES "/" OR NOT folder IN_LIST GLYPHARO_LAYERS)
          list(APPEND problems "${file} includes \"${header}\", which names no layer: say \"<layer>/${header}\"")
        elseif(NOT folder IN_LIST visible)
          list(APPEND problems "${file} includes \"${header}\": ${layer} may not use ${folder}")
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
        set(header ${CMAKE_MATCH_1})
        if(NOT header MATCHES "${GLYPHARO_LAYER_${layer}_SYSTEM}"
           OR (layer STREQUAL "core" AND header MATCHES "^(${GLYPHARO_CORE_FORBIDDEN})$"))
          list(APPEND problems "${file} includes <${header}>, which ${layer} may not use")
        endif()
      else()
        list(APPEND problems "${file}: an include that names no header: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "layers (cmake/layers.cmake):\n  ${text}")
endif()
file(TOUCH ${STAMP})
