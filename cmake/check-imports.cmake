cmake_minimum_required(VERSION 3.25)
# Fails unless a Windows program imports only DLLs that every Windows has,
# and of those only the ones a console program needs:
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAM=glypharo.exe -P check-imports.cmake
# A MinGW runtime DLL (libgcc_s_seh-1, libstdc++-6, libwinpthread-1) or a
# library DLL (zlib1, libpng16) in the list means a dynamic link slipped in.
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" names "${dump}")
if(names STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} names no DLL at all")
endif()
# A console converter needs no window system: user32 (and gdi32 with it)
# would connect every run to it.
set(system kernel32 msvcrt ucrtbase ntdll)
string(JOIN ", " allowed ${system} api-ms-win-*)
foreach(entry IN LISTS names)
  string(REPLACE "DLL Name: " "" dll "${entry}")
  string(TOLOWER "${dll}" lower)
  string(REGEX REPLACE "\\.dll$" "" base "${lower}")
  if(NOT base IN_LIST system AND NOT base MATCHES "^api-ms-win-")
    message(FATAL_ERROR "${PROGRAM} needs ${dll}, which is not among the DLLs it may load (${allowed})")
  endif()
  message(STATUS "${dll}")
endforeach()
