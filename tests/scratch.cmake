# Scratch files and the score file on disk.
add_executable(scratch_tests library_fixture.cpp scratch_test.cpp)
target_link_libraries(scratch_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(scratch_tests DISCOVERY_TIMEOUT 60)
