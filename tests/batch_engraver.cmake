# stavewright-engrave, the batch engraver, with the real LilyPond: what it engraves against bare LilyPond on
# the same text (page images and MIDI bytes), and a batch where some scores fail or crash LilyPond.
if(TARGET engrave)
  add_executable(batch_engraver_test ${CMAKE_CURRENT_LIST_DIR}/batch_engraver_test.cpp)
  target_link_libraries(batch_engraver_test
    PRIVATE call_generator stavewright_internal test_support GTest::gtest_main stavewright_warnings)
  target_compile_definitions(batch_engraver_test PRIVATE
    BATCH_ENGRAVER_PATH="$<TARGET_FILE:engrave>"
    CASES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/cases")
  add_dependencies(batch_engraver_test engrave)
  gtest_discover_tests(batch_engraver_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endif()
