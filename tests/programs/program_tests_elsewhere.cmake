# Included by tests/CMakeLists.txt when GLYPHARO_PROGRAM_UNDER_TEST names a
# program built elsewhere (see program_tests_cross.cmake): the program tests
# start it through GLYPHARO_PROGRAM_WRAPPER, and the Windows tests compare
# its output with that of the program built here. GLYPHARO_PROGRAM_EMULATOR
# names the emulator that a launcher named as the program starts it under.
find_package(GTest REQUIRED)

set(GLYPHARO_ELSEWHERE_DEFINITIONS GLYPHARO_BINARY="${GLYPHARO_PROGRAM_UNDER_TEST}")
if(GLYPHARO_PROGRAM_UNDER_TEST MATCHES "\\.exe$")
  list(APPEND GLYPHARO_ELSEWHERE_DEFINITIONS GLYPHARO_WINDOWS_PROGRAM)
endif()
set(GLYPHARO_ELSEWHERE_ENVIRONMENT "GLYPHARO_WRAPPER=${GLYPHARO_PROGRAM_WRAPPER}")

foreach(part cli outfile)
  add_executable(glypharo_${part}_tests ${part}_test.cpp)
  target_compile_definitions(glypharo_${part}_tests PRIVATE ${GLYPHARO_ELSEWHERE_DEFINITIONS})
  target_link_libraries(glypharo_${part}_tests PRIVATE glypharo_test_support GTest::gtest_main)
  target_compile_options(glypharo_${part}_tests PRIVATE ${GLYPHARO_WARNINGS})
  gtest_discover_tests(glypharo_${part}_tests DISCOVERY_TIMEOUT 30
    PROPERTIES ENVIRONMENT "${GLYPHARO_ELSEWHERE_ENVIRONMENT}")
endforeach()

if(NOT GLYPHARO_PROGRAM_UNDER_TEST MATCHES "\\.exe$")
  # A Linux program of another processor: its options, and the whole
  # program against the Python model of the formats.
  add_executable(glypharo_options_tests options_cli_test.cpp)
  target_compile_definitions(glypharo_options_tests PRIVATE ${GLYPHARO_ELSEWHERE_DEFINITIONS}
                             GLYPHARO_VERSION="${PROJECT_VERSION}")
  target_link_libraries(glypharo_options_tests PRIVATE glypharo_test_support GTest::gtest_main)
  target_compile_options(glypharo_options_tests PRIVATE ${GLYPHARO_WARNINGS})
  gtest_discover_tests(glypharo_options_tests DISCOVERY_TIMEOUT 30
    PROPERTIES ENVIRONMENT "${GLYPHARO_ELSEWHERE_ENVIRONMENT}")

  find_program(GLYPHARO_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(GLYPHARO_PYTHON python3 REQUIRED)
  add_test(NAME reference.DecodedOutputMatchesTheModel
    COMMAND ${GLYPHARO_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/reference_test.py
            ${GLYPHARO_PROGRAM_UNDER_TEST} ${PROJECT_SOURCE_DIR})
endif()

if(GLYPHARO_PROGRAM_UNDER_TEST MATCHES "\\.exe$")
  add_executable(glypharo_windows_cli_tests windows_cli_test.cpp)
  target_compile_definitions(glypharo_windows_cli_tests PRIVATE ${GLYPHARO_ELSEWHERE_DEFINITIONS}
    GLYPHARO_LINUX_BINARY="$<TARGET_FILE:glypharo>"
    GLYPHARO_DESCRIBE_ERROR="${GLYPHARO_DESCRIBE_ERROR}"
    GLYPHARO_SAMPLE="${PROJECT_SOURCE_DIR}/examples/sample.pat")
  target_link_libraries(glypharo_windows_cli_tests PRIVATE glypharo_test_support GTest::gtest_main)
  target_compile_options(glypharo_windows_cli_tests PRIVATE ${GLYPHARO_WARNINGS})
  add_dependencies(glypharo_windows_cli_tests glypharo)
  gtest_discover_tests(glypharo_windows_cli_tests DISCOVERY_TIMEOUT 30
    PROPERTIES ENVIRONMENT "${GLYPHARO_ELSEWHERE_ENVIRONMENT}")

  # Kills, Ctrl-C, runs at once and a file held open, against the replace.
  add_executable(glypharo_windows_outfile_tests windows_outfile_test.cpp)
  target_compile_definitions(glypharo_windows_outfile_tests PRIVATE ${GLYPHARO_ELSEWHERE_DEFINITIONS}
    GLYPHARO_DESCRIBE_ERROR="${GLYPHARO_DESCRIBE_ERROR}"
    GLYPHARO_WINDOWS_HELPER="${GLYPHARO_WINDOWS_HELPER}")
  target_link_libraries(glypharo_windows_outfile_tests PRIVATE glypharo_test_support GTest::gtest_main)
  target_compile_options(glypharo_windows_outfile_tests PRIVATE ${GLYPHARO_WARNINGS})
  gtest_discover_tests(glypharo_windows_outfile_tests DISCOVERY_TIMEOUT 30
    PROPERTIES ENVIRONMENT "${GLYPHARO_ELSEWHERE_ENVIRONMENT}" TIMEOUT 300)
endif()

# glypharo-png built elsewhere, in the PNG bridge's tests; one test a group,
# so that they run side by side.
if(GLYPHARO_PNG_PROGRAM_UNDER_TEST)
  find_program(GLYPHARO_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(GLYPHARO_PYTHON python3 REQUIRED)
  find_program(GLYPHARO_CONVERT convert PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  foreach(group RoundTrip Import Failures Editors Scaled Palettes Hostile)
    add_test(NAME png_bridge.${group}
      COMMAND ${GLYPHARO_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/png_bridge_test.py
              ${GLYPHARO_PNG_PROGRAM_UNDER_TEST} ${PROJECT_SOURCE_DIR} ${group})
    # Under an emulator, the bounds of time and memory are the emulator's.
    set_tests_properties(png_bridge.${group} PROPERTIES ENVIRONMENT
      "${GLYPHARO_ELSEWHERE_ENVIRONMENT};GLYPHARO_EMULATOR=${GLYPHARO_PROGRAM_EMULATOR}")
  endforeach()
endif()
