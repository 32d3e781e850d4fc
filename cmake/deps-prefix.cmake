# Where a cross build finds the libraries that tools/build-deps.sh builds
# for its target. Included by the toolchain files, which CMake reads again
# for every try_compile in another binary folder, so the source tree is
# found from this file's own place (_glypharo_source_dir).
#
#   glypharo_deps_prefix(<variable> <target>)
#
# sets <variable> (GLYPHARO_WINDOWS_DEPS, ...) to the folder that the
# environment variable of that name gives, or else to build/<target>-deps of
# the source tree, GLYPHARO_DEPS to the same folder and GLYPHARO_DEPS_TARGET
# to <target>, then adds the folder to CMAKE_FIND_ROOT_PATH.
get_filename_component(_glypharo_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

function(glypharo_deps_prefix variable target)
  if(DEFINED ENV{${variable}} AND NOT "$ENV{${variable}}" STREQUAL "")
    get_filename_component(prefix "$ENV{${variable}}" ABSOLUTE)
  else()
    set(prefix "${_glypharo_source_dir}/build/${target}-deps")
  endif()
  set(${variable} "${prefix}" PARENT_SCOPE)
  set(GLYPHARO_DEPS "${prefix}" PARENT_SCOPE)
  set(GLYPHARO_DEPS_TARGET ${target} PARENT_SCOPE)
  list(APPEND CMAKE_FIND_ROOT_PATH "${prefix}")
  set(CMAKE_FIND_ROOT_PATH "${CMAKE_FIND_ROOT_PATH}" PARENT_SCOPE)
endfunction()
