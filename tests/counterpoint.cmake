# The counterpoint programs: the dialogue, the search and both programs' output in-process, then the built
# programs end to end with piped input (counterpoint_score engraving with the real LilyPond).

add_executable(counterpoint_tests
  ${CMAKE_CURRENT_LIST_DIR}/counterpoint_search_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/counterpoint_dialogue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/counterpoint_output_test.cpp)
target_link_libraries(counterpoint_tests
  PRIVATE counterpoint_search counterpoint_text counterpoint_score_pitches console GTest::gtest_main
          stavewright_warnings)
gtest_discover_tests(counterpoint_tests DISCOVERY_TIMEOUT 60)

add_executable(counterpoint_program_tests ${CMAKE_CURRENT_LIST_DIR}/counterpoint_program_test.cpp)
target_link_libraries(counterpoint_program_tests PRIVATE test_support GTest::gtest_main stavewright_warnings)
target_compile_definitions(counterpoint_program_tests PRIVATE
  COUNTERPOINT_PATH="$<TARGET_FILE:counterpoint>"
  COUNTERPOINT_SCORE_PATH="$<TARGET_FILE:counterpoint_score>"
  GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
add_dependencies(counterpoint_program_tests counterpoint counterpoint_score)
gtest_discover_tests(counterpoint_program_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
