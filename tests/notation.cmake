# Spelled pitches and keys, fingering, arpeggios, ottavas and tempo marks with words, engraved by the real
# LilyPond and read back from the MIDI file. (The exact text is checked in library_tests.)
add_executable(notation_engraving_tests library_fixture.cpp notation_engraving_test.cpp)
target_link_libraries(notation_engraving_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(notation_engraving_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
