# The manual pages, one man/<program>.1.in for each program, carry the
# project version. A Windows build also makes them plain text (lines ended
# with CR LF, for any editor); a build for another system compresses them
# for installing.
set(GLYPHARO_MANUALS glypharo glypharo-png)
foreach(page IN LISTS GLYPHARO_MANUALS)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${CMAKE_BINARY_DIR}/${page}.1 @ONLY)
endforeach()

if(WIN32)
  find_program(GLYPHARO_GROFF groff REQUIRED)
  set(GLYPHARO_MANUAL_TEXTS)
  foreach(page IN LISTS GLYPHARO_MANUALS)
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/${page}.txt
      COMMAND ${CMAKE_COMMAND} -DGROFF=${GLYPHARO_GROFF} -DPAGE=${CMAKE_BINARY_DIR}/${page}.1
              -DTEXT=${CMAKE_BINARY_DIR}/${page}.txt -P ${PROJECT_SOURCE_DIR}/cmake/manual-text.cmake
      DEPENDS ${CMAKE_BINARY_DIR}/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/manual-text.cmake
      VERBATIM)
    list(APPEND GLYPHARO_MANUAL_TEXTS ${CMAKE_BINARY_DIR}/${page}.txt)
  endforeach()
  add_custom_target(manual_text ALL DEPENDS ${GLYPHARO_MANUAL_TEXTS})
else()
  find_program(GLYPHARO_GZIP gzip REQUIRED)
  set(GLYPHARO_MANUAL_PAGES)
  foreach(page IN LISTS GLYPHARO_MANUALS)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${page}.1.gz
      COMMAND ${GLYPHARO_GZIP} -9 -n -k -f ${CMAKE_BINARY_DIR}/${page}.1
      DEPENDS ${CMAKE_BINARY_DIR}/${page}.1
      VERBATIM)
    list(APPEND GLYPHARO_MANUAL_PAGES ${CMAKE_BINARY_DIR}/${page}.1.gz)
  endforeach()
  add_custom_target(manual_pages ALL DEPENDS ${GLYPHARO_MANUAL_PAGES})
endif()
