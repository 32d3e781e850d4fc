# The manual pages, one man/<program>.1.in for each program, carry the
# project version. A Windows build also makes them plain text (lines ended
# with CR LF, for any editor); a build for another system compresses them
# for installing.
#
# What holds on one kind of system only stands between the roff comments
# `.\" POSIX only:` or `.\" Windows only:` and `.\" end`: a Windows build's
# page keeps the Windows blocks and drops the POSIX ones, any other build's
# the reverse. Both kinds are comments, so the source reads as a page too.
set(GLYPHARO_MANUALS glypharo glypharo-png)

# Drops every block of the kind from the page's text in the variable.
function(glypharo_drop_manual_blocks variable kind)
  set(text "${${variable}}")
  set(begin ".\\\" ${kind} only:\n")
  set(end ".\\\" end\n")
  string(LENGTH "${end}" end_length)
  while(TRUE)
    string(FIND "${text}" "${begin}" start)
    if(start EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${text}" ${start} -1 rest)
    string(FIND "${rest}" "${end}" stop)
    if(stop EQUAL -1)
      message(FATAL_ERROR "A manual page's ${kind} block has no end")
    endif()
    math(EXPR after "${start} + ${stop} + ${end_length}")
    string(SUBSTRING "${text}" 0 ${start} head)
    string(SUBSTRING "${text}" ${after} -1 tail)
    set(text "${head}${tail}")
  endwhile()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

if(WIN32)
  set(GLYPHARO_MANUAL_DROPPED POSIX)
  set(GLYPHARO_MANUAL_KEPT Windows)
else()
  set(GLYPHARO_MANUAL_DROPPED Windows)
  set(GLYPHARO_MANUAL_KEPT POSIX)
endif()
foreach(page IN LISTS GLYPHARO_MANUALS)
  set(source ${PROJECT_SOURCE_DIR}/man/${page}.1.in)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  glypharo_drop_manual_blocks(text ${GLYPHARO_MANUAL_DROPPED})
  # The kept blocks' own markers go too.
  string(REPLACE ".\\\" ${GLYPHARO_MANUAL_KEPT} only:\n" "" text "${text}")
  string(REPLACE ".\\\" end\n" "" text "${text}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${page}.1 CONTENT "${text}" @ONLY)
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
