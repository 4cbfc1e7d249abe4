# Page images and audio through the real LilyPond and FluidSynth; zlib decodes the PNG pages.
find_package(ZLIB REQUIRED)
add_executable(media_engraving_tests
  ${CMAKE_CURRENT_LIST_DIR}/library_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_engraving_test.cpp
)
target_link_libraries(media_engraving_tests PRIVATE stavewright_internal test_support ZLIB::ZLIB GTest::gtest_main
  stavewright_warnings)
gtest_discover_tests(media_engraving_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
