# The MusicXML copies: generated scores read back by MuseScore 3 and played against LilyPond's MIDI files,
# run by `make musicxml-check` (a sample) and `make fuzz` (hundreds of seeds). Not a CTest case yet: most
# generated scores still use constructs the copy does not write, and the few it covers do not all agree.
add_executable(musescore_check ${CMAKE_CURRENT_LIST_DIR}/musicxml/musescore_check.cpp)
target_link_libraries(musescore_check PRIVATE call_generator test_support stavewright_warnings)
