// Pickup bars, alternative endings, lyrics and the mended voices and key signatures, engraved by the real
// LilyPond: the score comes out without a complaint, and the MIDI file, read back, plays what the calls asked
// for, at the moments they asked for.

#include <algorithm>
#include <string>
#include <vector>

#include "library_fixture.hpp"
#include "midi_reader.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;
using testing_support::read_midi;

namespace {

using form_engraving_test = library_test;

// (pitch, start, length) of every note, in eighths of the MIDI file's ticks.
struct heard {
    int pitch;
    double start;
    double length;
    bool operator==(const heard&) const = default;
};

// Sorted by start, then pitch.
std::vector<heard> in_eighths(const testing_support::midi_file& midi) {
    std::vector<heard> notes;
    const double eighth = midi.ticks_per_quarter / 2.0;
    for (const auto& n : midi.notes)
        notes.push_back(
            {n.pitch, static_cast<double>(n.start) / eighth, static_cast<double>(n.end - n.start) / eighth});
    std::sort(notes.begin(), notes.end(), [](const heard& a, const heard& b) {
        return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });
    return notes;
}

std::string shown(const std::vector<heard>& notes) {
    std::string text;
    for (const auto& n : notes)
        text +=
            std::to_string(n.pitch) + "@" + std::to_string(n.start) + "+" + std::to_string(n.length) + " ";
    return text;
}

// A pickup of an eighth in 3/8, a repeat of one bar with two endings, the second shorter, and a verse under
// the notes: the MIDI plays the pickup from the start, the body twice, the first ending after the first time
// and the second after the second.
TEST_F(form_engraving_test, pickup_and_endings_land_on_their_beats) {
    REQUIRE_TOOL("lilypond");
    sw::header("Pickup Study");
    sw::staff_header({.name = "Voice", .midi_instrument = "voice oohs"});
    sw::timesig(3, 8);
    sw::partial("8");
    sw::note(76, "16");
    sw::note(75, "16", {.sharp_flag = true});
    sw::start_repeat();
    sw::note(72, "4.");
    sw::stop_repeat();
    sw::start_ending();
    sw::note(74, "4");
    sw::note(76, "8");
    sw::stop_ending();
    sw::start_ending();
    sw::note(77, "4");
    sw::stop_ending(true);
    sw::end_of_staff();
    sw::lyrics("Für E -- li -- se __ la");
    sw::lyrics("oh _ oh");
    expect_clean_engraving("Pickup_Study", footer_with_engraver({.open_pdf = false}));

    const auto midi = read_midi("Pickup_Study.midi");
    const std::vector<heard> expected = {{76, 0, 0.5}, {75, 0.5, 0.5}, {72, 1, 3}, {74, 4, 2},
                                         {76, 6, 1},   {72, 7, 3},     {77, 10, 2}};
    EXPECT_EQ(in_eighths(midi), expected) << shown(in_eighths(midi));
}

// The smallest case of the fault: staff B's own upper voice used to land in staff A's voice "1", where A's
// tie joined B's two eighths into one quarter.
TEST_F(form_engraving_test, own_voices_of_a_merged_staff_keep_their_notes) {
    REQUIRE_TOOL("lilypond");
    sw::header("Merged Voices");
    sw::staff_header({.voice_group = 1});
    sw::note(72, "2", {.tie_flag = true});
    sw::note(72, "2");
    sw::end_of_staff();
    sw::staff_header({.voice_group = 1});
    sw::start_top_voice();
    sw::note(57, "8");
    sw::note(57, "8");
    sw::note(0, "2.");
    sw::stop_top_start_bottom_voice();
    sw::note(0, "1");
    sw::stop_bottom_voice();
    sw::end_of_staff();
    expect_clean_engraving("Merged_Voices", footer_with_engraver({.open_pdf = false}));

    const auto midi = read_midi("Merged_Voices.midi");
    const std::vector<heard> expected = {{57, 0, 1}, {72, 0, 8}, {57, 1, 1}};
    EXPECT_EQ(in_eighths(midi), expected) << shown(in_eighths(midi));
}

// G-flat major transposed down a whole tone in the MIDI block is F-flat major: 8 flats, which no MIDI file
// may hold. The file stays valid and plays the transposed notes.
TEST_F(form_engraving_test, keys_beyond_seven_flats_leave_the_midi_valid) {
    REQUIRE_TOOL("lilypond");
    sw::header("Far Flats");
    sw::staff_header({.name = "Clarinet", .transpose_midi = -2});
    sw::key(66);
    sw::note(66, "2");
    sw::note(70, "2");
    sw::end_of_staff();
    expect_clean_engraving("Far_Flats", footer_with_engraver({.open_pdf = false}));

    const auto midi = read_midi("Far_Flats.midi");
    for (const auto& key : midi.keys) EXPECT_TRUE(key.fifths >= -7 && key.fifths <= 7) << key.fifths;
    const std::vector<heard> expected = {{64, 0, 4}, {68, 4, 4}};
    EXPECT_EQ(in_eighths(midi), expected) << shown(in_eighths(midi));
}

}  // namespace
