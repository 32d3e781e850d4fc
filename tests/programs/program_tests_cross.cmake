# Included by tests/CMakeLists.txt in a cross build (the Windows build, and
# the Linux builds for another processor).
#
# The program tests need a harness for the build machine, so a second
# build of this source tree for the build machine's own compiler lives in
# <build>/host. It is configured with GLYPHARO_PROGRAM_UNDER_TEST and
# GLYPHARO_PNG_PROGRAM_UNDER_TEST set to this build's programs, and builds
# only the program tests and the programs for the build machine, whose
# output the tests compare with. A Windows program runs under the cross
# build's emulator (Wine), given as GLYPHARO_PROGRAM_WRAPPER; a Linux one is
# named by its launcher (tests/CMakeLists.txt), which starts it under
# qemu-user, so that the tests that start a program without the wrapper
# run it too. Its tests are part of this build's ctest run.
include(ExternalProject)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "A cross build runs its program tests through CMAKE_CROSSCOMPILING_EMULATOR")
endif()
set(GLYPHARO_HOST_BUILD ${CMAKE_BINARY_DIR}/host)
if(WIN32)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " GLYPHARO_HOST_WRAPPER)
  set(GLYPHARO_HOST_ARGUMENTS
    -DGLYPHARO_PROGRAM_UNDER_TEST=$<TARGET_FILE:glypharo>
    -DGLYPHARO_PNG_PROGRAM_UNDER_TEST=$<TARGET_FILE:glypharo-png>
    -DGLYPHARO_PROGRAM_WRAPPER=${GLYPHARO_HOST_WRAPPER}
    -DGLYPHARO_DESCRIBE_ERROR=$<TARGET_FILE:glypharo_describe_error>
    -DGLYPHARO_WINDOWS_HELPER=$<TARGET_FILE:glypharo_windows_helper>)
  set(GLYPHARO_HOST_DEPENDS glypharo glypharo-png glypharo_describe_error glypharo_windows_helper)
else()
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 GLYPHARO_HOST_EMULATOR)
  set(GLYPHARO_HOST_ARGUMENTS
    -DGLYPHARO_PROGRAM_UNDER_TEST=${GLYPHARO_LAUNCHERS}/glypharo
    -DGLYPHARO_PNG_PROGRAM_UNDER_TEST=${GLYPHARO_LAUNCHERS}/glypharo-png
    -DGLYPHARO_PROGRAM_EMULATOR=${GLYPHARO_HOST_EMULATOR})
  set(GLYPHARO_HOST_DEPENDS glypharo glypharo-png)
endif()

ExternalProject_Add(glypharo_host_tests
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${GLYPHARO_HOST_BUILD}
  PREFIX ${CMAKE_BINARY_DIR}/host-stamps
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DGLYPHARO_WERROR=${GLYPHARO_WERROR}
    -DGLYPHARO_MEMCHECK=OFF
    ${GLYPHARO_HOST_ARGUMENTS}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS ${GLYPHARO_HOST_DEPENDS})

# Its tests, discovered there, are read by this build's ctest.
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${GLYPHARO_HOST_BUILD}/tests/programs/CTestTestfile.cmake)
