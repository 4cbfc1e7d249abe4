# palmcanon_score: the random numbers, the dialogue and the bars in-process, then the built program end to end
# with piped input (golden scores, and engraving with the real LilyPond).

add_executable(palmcanon_score_tests ${CMAKE_CURRENT_LIST_DIR}/palmcanon_score_test.cpp)
target_link_libraries(palmcanon_score_tests
  PRIVATE palmcanon_score_parts console test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(palmcanon_score_tests DISCOVERY_TIMEOUT 60)

add_executable(palmcanon_score_program_tests ${CMAKE_CURRENT_LIST_DIR}/palmcanon_score_program_test.cpp)
target_link_libraries(palmcanon_score_program_tests PRIVATE test_support GTest::gtest_main stavewright_warnings)
target_compile_definitions(palmcanon_score_program_tests PRIVATE
  PALMCANON_SCORE_PATH="$<TARGET_FILE:palmcanon_score>"
  GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
add_dependencies(palmcanon_score_program_tests palmcanon_score)
gtest_discover_tests(palmcanon_score_program_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
