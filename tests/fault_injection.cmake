# Faults injected on purpose: the disk, the working directory, LilyPond and its companions, standard input, and
# the programs interrupted; in process through the library and with the real programs.
add_executable(fault_injection_tests ${CMAKE_CURRENT_LIST_DIR}/fault_injection_test.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/library_fixture.cpp)
target_link_libraries(fault_injection_tests
  PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
target_compile_definitions(fault_injection_tests PRIVATE
  COUNTERPOINT_PATH="$<TARGET_FILE:counterpoint>"
  COUNTERPOINT_SCORE_PATH="$<TARGET_FILE:counterpoint_score>"
  PALMCANON_PATH="$<TARGET_FILE:palmcanon>"
  PALMCANON_SCORE_PATH="$<TARGET_FILE:palmcanon_score>"
  DISTRIBUTION_PATH="$<TARGET_FILE:distribution>"
  CASES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/cases")
add_dependencies(fault_injection_tests counterpoint counterpoint_score palmcanon palmcanon_score distribution)
gtest_discover_tests(fault_injection_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
