#pragma once
// A small reader of standard MIDI files, for tests that check what a score sounds like: the notes of every
// track with their times, and the key signatures and tempos the file announces.

#include <string>
#include <vector>

namespace testing_support {

struct midi_note {
    int track = 0;
    int pitch = 0;
    long long start = 0;  ///< ticks from the start of the file
    long long end = 0;
};

struct midi_key {
    int track = 0;
    long long at = 0;
    int fifths = 0;  ///< sharps above 0, flats below, as the file holds it (valid files: -7 to 7)
    bool minor = false;
};

struct midi_tempo {
    long long at = 0;
    double quarters_per_minute = 0.0;
};

struct midi_file {
    int ticks_per_quarter = 0;
    std::vector<midi_note> notes;  ///< in the order they start, track by track
    std::vector<midi_key> keys;
    std::vector<midi_tempo> tempos;
};

/// Reads a format 0 or 1 file; throws std::runtime_error for a file that is not one.
midi_file read_midi(const std::string& path);

}  // namespace testing_support
