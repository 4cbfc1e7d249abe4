# Score settings: exact text and flag records, and one score through the real LilyPond.
add_executable(settings_tests
  ${CMAKE_CURRENT_LIST_DIR}/library_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp
)
target_link_libraries(settings_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(settings_tests DISCOVERY_TIMEOUT 60)

add_executable(settings_engraving_tests
  ${CMAKE_CURRENT_LIST_DIR}/library_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_engraving_test.cpp
)
target_link_libraries(settings_engraving_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(settings_engraving_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
