# Renders the manual page as plain text for the Windows zip:
#   cmake -DGROFF=groff -DPAGE=glypharo.1 -DTEXT=glypharo.txt -P manual-text.cmake
# ASCII without hyphenation, overstriking or escape sequences, every line ended with
# CR LF.
execute_process(
  COMMAND ${GROFF} -t -man -rHY=0 -Tascii -P-c -P-b -P-u -P-o ${PAGE}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "groff failed on ${PAGE}: ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
