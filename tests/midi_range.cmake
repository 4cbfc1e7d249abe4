# What a MIDI file can hold: the notes and tempos refused or held as text, the strict reader of MIDI files,
# and (engraved by the real LilyPond) the files read back at the edges of the range.
add_executable(midi_range_tests library_fixture.cpp midi_range_test.cpp)
target_link_libraries(midi_range_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(midi_range_tests DISCOVERY_TIMEOUT 60)

add_executable(midi_range_engraving_tests library_fixture.cpp midi_range_engraving_test.cpp)
target_link_libraries(midi_range_engraving_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(midi_range_engraving_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
