# Cross-build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu,
# tests run under qemu-aarch64 (qemu-user).
#
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# or the "arm64" preset. zlib and libpng are looked for in the prefix that
# tools/build-deps.sh arm64 fills, build/arm64-deps of the source tree by
# default; the environment variable GLYPHARO_ARM64_DEPS names another one.
# cmake/linux-cross.cmake has the rest.

set(GLYPHARO_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GLYPHARO_CROSS_TARGET arm64)
set(GLYPHARO_CROSS_DEPS_VARIABLE GLYPHARO_ARM64_DEPS)
set(GLYPHARO_CROSS_QEMU qemu-aarch64)
set(GLYPHARO_CROSS_LOADER ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
