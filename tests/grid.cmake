# The sixteenth-grid writers and bar rests: exact text on both channels, and engraved by the real LilyPond.
add_executable(grid_tests
  library_fixture.cpp
  grid_test.cpp
)
target_link_libraries(grid_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(grid_tests DISCOVERY_TIMEOUT 60)

add_executable(grid_engraving_tests
  library_fixture.cpp
  grid_engraving_test.cpp
)
target_link_libraries(grid_engraving_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(grid_engraving_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
