# Pickup bars, alternative endings, lyrics, and the voices and key signatures of merged and transposed staves:
# the exact text, the refused calls, and (engraved by the real LilyPond) the MIDI file read back.
add_executable(notation_tests library_fixture.cpp notation_test.cpp)
target_link_libraries(notation_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(notation_tests DISCOVERY_TIMEOUT 60)

add_executable(notation_engraving_tests library_fixture.cpp notation_engraving_test.cpp)
target_link_libraries(notation_engraving_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(notation_engraving_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
