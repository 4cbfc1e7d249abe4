# The MusicXML copies: generated scores read back by MuseScore 3 and played against LilyPond's MIDI files:
# the first 40 seeds here, in four runs that ctest starts side by side; `make musicxml-check` and `make fuzz`
# (300 seeds) run more.
add_executable(musescore_check ${CMAKE_CURRENT_LIST_DIR}/musicxml/musescore_check.cpp)
target_link_libraries(musescore_check PRIVATE call_generator test_support stavewright_warnings)
foreach(first IN ITEMS 1 11 21 31)
  add_test(NAME musicxml_generated_${first} COMMAND musescore_check 10 ${first}
           ${CMAKE_BINARY_DIR}/musicxml-failures)
  set_tests_properties(musicxml_generated_${first} PROPERTIES TIMEOUT 600)
endforeach()

add_executable(musicxml_readers_test ${CMAKE_CURRENT_LIST_DIR}/musicxml/readers_test.cpp)
target_link_libraries(musicxml_readers_test PRIVATE test_support GTest::gtest_main stavewright_warnings)
target_compile_definitions(musicxml_readers_test PRIVATE
  TWO_STAFF_EXAMPLE="$<TARGET_FILE:two_staff_example>"
  CONTROLS_EXAMPLE="$<TARGET_FILE:controls_example>"
  GRID_EXAMPLE="$<TARGET_FILE:grid_example>"
  NOTATION_EXAMPLE="$<TARGET_FILE:notation_example>"
  PIANO_PIECE_EXAMPLE="$<TARGET_FILE:piano_piece_example>"
  COUNTERPOINT_SCORE_PATH="$<TARGET_FILE:counterpoint_score>"
  PALMCANON_SCORE_PATH="$<TARGET_FILE:palmcanon_score>")
add_dependencies(musicxml_readers_test two_staff_example controls_example grid_example notation_example
                 piano_piece_example counterpoint_score palmcanon_score)
gtest_discover_tests(musicxml_readers_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

add_executable(musicxml_writer_tests ${CMAKE_CURRENT_LIST_DIR}/library_fixture.cpp
               ${CMAKE_CURRENT_LIST_DIR}/musicxml/writer_test.cpp)
target_include_directories(musicxml_writer_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(musicxml_writer_tests PRIVATE stavewright_internal test_support GTest::gtest_main
                      stavewright_warnings)
gtest_discover_tests(musicxml_writer_tests DISCOVERY_TIMEOUT 60)
