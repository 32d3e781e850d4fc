# Cross-build for big-endian IBM Z Linux with Debian's g++-s390x-linux-gnu,
# tests run under qemu-s390x (qemu-user): the build in which every byte
# order that the code assumes shows.
#
#   cmake -S . -B build/s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
#
# or the "s390x" preset. zlib and libpng are looked for in the prefix that
# tools/build-deps.sh s390x fills, build/s390x-deps of the source tree by
# default; the environment variable GLYPHARO_S390X_DEPS names another one.
# cmake/linux-cross.cmake has the rest.

set(GLYPHARO_CROSS_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(GLYPHARO_CROSS_TARGET s390x)
set(GLYPHARO_CROSS_DEPS_VARIABLE GLYPHARO_S390X_DEPS)
set(GLYPHARO_CROSS_QEMU qemu-s390x)
set(GLYPHARO_CROSS_LOADER ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# Debian's C library for s390x has no start file for a static PIE
# (rcrt1.o), so the programs are linked dynamically here; the target's
# loader finds its libraries in the sysroot.
set(GLYPHARO_STATIC OFF CACHE BOOL "Link the programs as static PIEs: no dynamic loading at start-up (Linux)")
