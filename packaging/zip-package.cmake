# CPack's External generator runs this on the staged install of a Windows
# build (packaging.cmake): packaging/make-zip.py packs it into
# <CPACK_PACKAGE_FILE_NAME>.zip, every entry with the time of the last
# commit (SOURCE_DATE_EPOCH when it is set; 2026-01-01 outside a git
# clone), so that one commit always gives the same bytes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${CPACK_GLYPHARO_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR epoch STREQUAL "")
    set(epoch 1767225600)
  endif()
endif()
# Stripped here, so that the PE header's time is that time too (binutils
# takes it from SOURCE_DATE_EPOCH).
file(GLOB programs ${CPACK_TEMPORARY_DIRECTORY}/*.exe)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
                          ${CPACK_GLYPHARO_STRIP} ${program}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CPACK_GLYPHARO_STRIP} failed on ${program}")
  endif()
endforeach()
set(zip ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
execute_process(
  COMMAND ${CPACK_GLYPHARO_PYTHON} ${CPACK_GLYPHARO_SOURCE_DIR}/packaging/make-zip.py
          ${CPACK_TEMPORARY_DIRECTORY} ${CPACK_PACKAGE_FILE_NAME} ${zip} ${epoch}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make-zip.py could not make ${zip}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${zip})
