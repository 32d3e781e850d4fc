# Included by tests/CMakeLists.txt in a cross build (the Windows build).
#
# The program tests need a harness for the build machine, so a second
# build of this source tree for the build machine's own compiler lives in
# <build>/host. It is configured with GLYPHARO_PROGRAM_UNDER_TEST and
# GLYPHARO_PNG_PROGRAM_UNDER_TEST set to this build's programs and
# GLYPHARO_PROGRAM_WRAPPER to the cross build's emulator (Wine), and builds
# only the program tests and the programs for the build machine, whose
# output the tests compare with. Its tests are part of this
# build's ctest run.
include(ExternalProject)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "A cross build runs its program tests through CMAKE_CROSSCOMPILING_EMULATOR")
endif()
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " GLYPHARO_HOST_WRAPPER)
set(GLYPHARO_HOST_BUILD ${CMAKE_BINARY_DIR}/host)

ExternalProject_Add(glypharo_host_tests
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${GLYPHARO_HOST_BUILD}
  PREFIX ${CMAKE_BINARY_DIR}/host-stamps
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DGLYPHARO_WERROR=${GLYPHARO_WERROR}
    -DGLYPHARO_MEMCHECK=OFF
    -DGLYPHARO_PROGRAM_UNDER_TEST=$<TARGET_FILE:glypharo>
    -DGLYPHARO_PNG_PROGRAM_UNDER_TEST=$<TARGET_FILE:glypharo-png>
    -DGLYPHARO_PROGRAM_WRAPPER=${GLYPHARO_HOST_WRAPPER}
    -DGLYPHARO_DESCRIBE_ERROR=$<TARGET_FILE:glypharo_describe_error>
    -DGLYPHARO_WINDOWS_HELPER=$<TARGET_FILE:glypharo_windows_helper>
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS glypharo glypharo-png glypharo_describe_error glypharo_windows_helper)

# Its tests, discovered there, are read by this build's ctest.
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${GLYPHARO_HOST_BUILD}/tests/programs/CTestTestfile.cmake)
