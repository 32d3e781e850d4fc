# Helpers for the Windows build (cmake/mingw-w64-x86_64.cmake).
#
#   include(cmake/GlypharoWindows.cmake)
#   glypharo_windows_wmain(glypharo)
#
# glypharo_windows_wmain(<target>) builds <target> with -municode, so its
# entry point is int wmain(int argc, wchar_t** argv) and the arguments
# arrive as UTF-16 instead of in the ANSI code page. On other systems, and
# with compilers other than MinGW's, it does nothing.

function(glypharo_windows_wmain target)
  if(WIN32 AND MINGW)
    target_compile_options(${target} PRIVATE -municode)
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()
