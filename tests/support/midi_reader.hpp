#pragma once
// A small reader of standard MIDI files, for tests that check what a score sounds like: the notes of every
// track with their times, and the key signatures and tempos the file announces. It is as strict as the
// strictest readers that players use: a file they would refuse is refused here too.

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
    long micros_per_quarter = 0;  ///< as the file holds it, in 24 bits
};

struct midi_file {
    int ticks_per_quarter = 0;
    std::vector<midi_note> notes;  ///< in the order they start, track by track
    std::vector<midi_key> keys;
    std::vector<midi_tempo> tempos;
};

/// Reads a format 0, 1 or 2 file; throws std::runtime_error for a file that is not one or that breaks the
/// format anywhere: chunks whose lengths do not add up to the file, a track whose events run past its end or
/// stop short of its end-of-track event, a data byte of 128 or more (a note number or velocity beyond 127),
/// running status with no status before it, a meta event of the wrong length (a tempo is 3 bytes, a key
/// signature 2), a key of more than 7 sharps or flats, or a mode other than major and minor.
midi_file read_midi(const std::string& path);

}  // namespace testing_support
