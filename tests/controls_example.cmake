# The controls example end to end: its score file against the golden file, and engraved by the real LilyPond.
add_executable(controls_example_tests ${CMAKE_CURRENT_LIST_DIR}/controls_example_test.cpp)
target_link_libraries(controls_example_tests PRIVATE test_support GTest::gtest_main stavewright_warnings)
target_compile_definitions(controls_example_tests PRIVATE
  EXAMPLE_PATH="$<TARGET_FILE:controls_example>"
  GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
add_dependencies(controls_example_tests controls_example)
gtest_discover_tests(controls_example_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
