#pragma once
// Reads a standard MIDI file back, as strictly as the format asks: the notes it plays (when, how long, which
// key) and its key signatures, so that a test can check what LilyPond made of a score's MIDI block.

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct midi_note {
    int track = 0;
    long long start = 0;  ///< in ticks from the start
    long long end = 0;
    int pitch = 0;
};

struct midi_key_signature {
    int track = 0;
    long long at = 0;
    int fifths = 0;  ///< -7 to 7 in a valid file
    bool minor = false;
};

struct midi_contents {
    int ticks_per_quarter = 0;
    std::vector<midi_note> notes;  ///< sorted by start, then pitch
    std::vector<midi_key_signature> keys;
    std::string fault;  ///< why the file is no valid MIDI file; empty when it is
};

/// The notes and key signatures of a MIDI file; `fault` says where the file breaks the format (a key
/// signature beyond 7 sharps or flats among them).
midi_contents read_midi(const std::filesystem::path& path);

}  // namespace testing_support
