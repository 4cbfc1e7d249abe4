# The MusicXML copies: generated scores read back by MuseScore 3 and played against LilyPond's MIDI files.
add_executable(musescore_check ${CMAKE_CURRENT_LIST_DIR}/musicxml/musescore_check.cpp)
target_link_libraries(musescore_check PRIVATE call_generator test_support stavewright_warnings)
# A sample of seeds, in a few runs that ctest can start side by side.
foreach(first IN ITEMS 1 11 21 31)
  add_test(NAME musicxml_generated_${first} COMMAND musescore_check 10 ${first}
           ${CMAKE_BINARY_DIR}/musicxml-failures)
  set_tests_properties(musicxml_generated_${first} PROPERTIES TIMEOUT 600 LABELS engraving)
endforeach()
