# The library's own suites: exact console text, score file and scratch files, in a fresh directory per test.
add_executable(library_tests
  library_fixture.cpp
  constants_test.cpp
  frame_test.cpp
  notes_test.cpp
  notation_test.cpp
  output_test.cpp
  many_scores_test.cpp
)
target_link_libraries(library_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(library_tests DISCOVERY_TIMEOUT 60)

# The example programs end to end: their score files against the golden files, and engraved by the real LilyPond.
add_executable(example_tests example_test.cpp)
target_link_libraries(example_tests PRIVATE test_support GTest::gtest_main stavewright_warnings)
target_compile_definitions(example_tests PRIVATE
  TWO_STAFF_EXAMPLE="$<TARGET_FILE:two_staff_example>"
  CONTROLS_EXAMPLE="$<TARGET_FILE:controls_example>"
  GRID_EXAMPLE="$<TARGET_FILE:grid_example>"
  NOTATION_EXAMPLE="$<TARGET_FILE:notation_example>"
  PIANO_PIECE_EXAMPLE="$<TARGET_FILE:piano_piece_example>"
  GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
add_dependencies(example_tests two_staff_example controls_example grid_example notation_example
  piano_piece_example)
gtest_discover_tests(example_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
