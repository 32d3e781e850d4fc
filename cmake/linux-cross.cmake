# The part that the toolchain files for Linux on another processor share
# (cmake/aarch64-linux-gnu.cmake, cmake/s390x-linux-gnu.cmake), included
# after they set:
#
#   GLYPHARO_CROSS_TRIPLET  the GNU triplet: Debian's g++-<triplet> compiles,
#                           its libraries are in /usr/<triplet>
#   CMAKE_SYSTEM_PROCESSOR  the processor
#   GLYPHARO_CROSS_TARGET   the name of tools/build-deps.sh's target, whose
#                           zlib and libpng are in build/<target>-deps of the
#                           source tree, or in the folder that the
#                           environment variable GLYPHARO_CROSS_DEPS_VARIABLE
#                           names
#   GLYPHARO_CROSS_QEMU     the qemu-user program that runs the target's
#                           programs here
#   GLYPHARO_CROSS_LOADER   the target's dynamic loader, in /usr/<triplet>/lib
#
# The programs built here, the tests among them, run under qemu-user with
# the target's libraries: add_test, gtest_discover_tests and
# add_custom_command with an executable target all go through
# CMAKE_CROSSCOMPILING_EMULATOR. It starts a program by the target's
# loader, which finds the target's libraries in the sysroot, and not with
# qemu's -L (or QEMU_LD_PREFIX): that serves every absolute path that
# exists under the sysroot from there, "/" among them, so a program that
# walks to its outfile from "/" would walk the sysroot instead. A static
# program (glypharo, with GLYPHARO_STATIC) runs under qemu alone: see
# GLYPHARO_CROSS_QEMU_PROGRAM in CMakeLists.txt.

set(CMAKE_SYSTEM_NAME Linux)

set(GLYPHARO_CROSS_SYSROOT /usr/${GLYPHARO_CROSS_TRIPLET})
set(CMAKE_C_COMPILER ${GLYPHARO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${GLYPHARO_CROSS_TRIPLET}-g++)

# Headers, libraries and CMake packages only from the target's sysroot and
# the deps prefix; programs (python3, strace...) from the build machine.
set(CMAKE_FIND_ROOT_PATH ${GLYPHARO_CROSS_SYSROOT})
include(${CMAKE_CURRENT_LIST_DIR}/deps-prefix.cmake)
glypharo_deps_prefix(${GLYPHARO_CROSS_DEPS_VARIABLE} ${GLYPHARO_CROSS_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The deps prefix holds static libraries only.
set(ZLIB_USE_STATIC_LIBS ON)

find_program(GLYPHARO_CROSS_QEMU_PROGRAM ${GLYPHARO_CROSS_QEMU})
if(NOT GLYPHARO_CROSS_QEMU_PROGRAM)
  message(FATAL_ERROR "${GLYPHARO_CROSS_QEMU} is not there to run the tests: install qemu-user")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${GLYPHARO_CROSS_QEMU_PROGRAM};${GLYPHARO_CROSS_SYSROOT}/lib/${GLYPHARO_CROSS_LOADER};--library-path;${GLYPHARO_CROSS_SYSROOT}/lib")
