# Staff lines stopped and restarted around two-voice passages, through the real LilyPond.
add_executable(staff_lines_engraving_tests
  ${CMAKE_CURRENT_LIST_DIR}/library_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/staff_lines_engraving_test.cpp
)
target_link_libraries(staff_lines_engraving_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(staff_lines_engraving_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
