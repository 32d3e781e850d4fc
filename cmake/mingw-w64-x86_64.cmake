# Cross-build for 64-bit Windows with Debian's MinGW-w64 compilers
# (g++-mingw-w64-x86-64), tests run under Wine.
#
#   cmake -S . -B build/windows \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# or the "windows" preset. The programs are linked statically, so an .exe
# imports only Windows system DLLs. GoogleTest is built from Debian's
# sources with the tests; libpng, which Debian does not ship for MinGW, is
# looked for in the prefix that tools/build-deps.sh windows fills,
# build/windows-deps of the source tree by default; the environment
# variable GLYPHARO_WINDOWS_DEPS names another one.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GLYPHARO_MINGW_TRIPLET x86_64-w64-mingw32)
set(GLYPHARO_MINGW_SYSROOT /usr/${GLYPHARO_MINGW_TRIPLET})

# The -posix compilers use the POSIX thread model (winpthreads): with the
# -win32 ones std::mutex and std::thread, which GoogleTest needs, do not
# exist.
set(CMAKE_C_COMPILER ${GLYPHARO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLYPHARO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${GLYPHARO_MINGW_TRIPLET}-windres)

# Headers, libraries and CMake packages only from the MinGW sysroot and the
# deps prefix; programs (python3, valgrind...) from the build machine.
set(CMAKE_FIND_ROOT_PATH ${GLYPHARO_MINGW_SYSROOT})
include(${CMAKE_CURRENT_LIST_DIR}/deps-prefix.cmake)
glypharo_deps_prefix(GLYPHARO_WINDOWS_DEPS windows)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libz-mingw-w64-dev ships libz.dll.a next to libz.a, and MinGW's library
# suffixes put .dll.a first: without this FindZLIB (and so FindPNG) would
# pick the import library and the program would need zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# No MinGW runtime DLL (libgcc_s_seh, libstdc++, libwinpthread) at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# For a wmain (wide-character) entry point a target needs -municode when
# compiling and linking it; glypharo_program(<target>) in CMakeLists.txt
# sets it. It is not set for every target, because a program with a plain
# main (gtest_main) would then fail to link.

# Programs built here run under Wine: add_test, gtest_discover_tests and
# add_custom_command with an executable target all go through the wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR "${_glypharo_source_dir}/tools/windows/wine-run")
