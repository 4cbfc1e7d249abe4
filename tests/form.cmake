# Pickup bars, alternative endings, lyrics, and the voices and key signatures of merged and transposed staves:
# the exact text, the refused calls, and (engraved by the real LilyPond) the MIDI file read back.
add_executable(form_tests library_fixture.cpp form_test.cpp)
target_link_libraries(form_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(form_tests DISCOVERY_TIMEOUT 60)

add_executable(form_engraving_tests library_fixture.cpp form_engraving_test.cpp)
target_link_libraries(form_engraving_tests PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(form_engraving_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
