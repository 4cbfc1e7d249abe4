# Notation controls and the paper block: exact console text and score file in a fresh directory per test.
add_executable(controls_tests
  library_fixture.cpp
  controls_test.cpp
  paper_test.cpp
)
target_link_libraries(controls_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(controls_tests DISCOVERY_TIMEOUT 60)

# A two-staff piece that uses every control and the paper block, engraved by the real LilyPond.
add_executable(controls_engraving_tests library_fixture.cpp controls_engraving_test.cpp)
target_link_libraries(controls_engraving_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(controls_engraving_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
