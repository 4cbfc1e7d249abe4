# The Scheme snippets, repeats and measure-counter brackets: exact text on both channels and the records of
# open repeats, in a fresh directory per test.
add_executable(repeats_tests
  library_fixture.cpp
  repeats_test.cpp
)
target_link_libraries(repeats_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(repeats_tests DISCOVERY_TIMEOUT 60)

# A score that uses every snippet, repeat and bracket routine, engraved by the real LilyPond.
add_executable(repeats_engraving_tests library_fixture.cpp repeats_engraving_test.cpp)
target_link_libraries(repeats_engraving_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(repeats_engraving_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
