# The MusicXML copies: generated scores read back by MuseScore 3 and played against LilyPond's MIDI files,
# run by `make musicxml-check` (a sample) and `make fuzz` (hundreds of seeds). Not a CTest case yet: most
# generated scores still use constructs the copy does not write, and the few it covers do not all agree.
add_executable(musescore_check ${CMAKE_CURRENT_LIST_DIR}/musicxml/musescore_check.cpp)
target_link_libraries(musescore_check PRIVATE call_generator test_support stavewright_warnings)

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
