# show(): a look at the score in progress, through the real LilyPond.
add_executable(show_engraving_tests
  ${CMAKE_CURRENT_LIST_DIR}/library_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/show_engraving_test.cpp
)
target_link_libraries(show_engraving_tests PRIVATE stavewright_internal test_support GTest::gtest_main
  stavewright_warnings)
gtest_discover_tests(show_engraving_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
