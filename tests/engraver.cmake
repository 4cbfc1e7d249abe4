# The engraving run: the real LilyPond on hand-written scores, the PDF opener and the screen clearing.
add_executable(engraver_test ${CMAKE_CURRENT_LIST_DIR}/engraver_test.cpp)
target_link_libraries(engraver_test PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(engraver_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
