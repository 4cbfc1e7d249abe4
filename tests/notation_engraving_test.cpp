// Spelled pitches and keys, fingering, arpeggios, ottavas and tempo marks with words, engraved by the real
// LilyPond: no error or warning, and the MIDI file plays every note at its MIDI number, whatever its
// spelling or ottava, at the tempos the marks set, in a key signature the MIDI format holds.

#include <algorithm>
#include <vector>

#include "library_fixture.hpp"
#include "midi_reader.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

using notation_engraving = library_test;
using sw::Spelling;
namespace L = sw::letter;
namespace A = sw::alteration;

TEST_F(notation_engraving, spelled_fingered_and_ottava_notes_sound_at_their_midi_numbers) {
    REQUIRE_TOOL("lilypond");
    sw::header("Spelled", {.echo = false});
    sw::staff_header({.name = "Piano", .midi_instrument = "Acoustic Grand"});
    sw::timesig(4, 4);
    sw::spelled_key({L::c, A::sharp}, sw::mode::minor);
    sw::tempo_text("Poco moto", {.duration = "4", .bpm = 60, .hide_metronome = true});
    // Bar 1: the spellings that lie outside the sharp and flat flags.
    sw::note(60, "4", {.fingering = 1, .spelling = Spelling{L::b, A::sharp}});
    sw::note(
        65, "4",
        {.fingering = 3, .fingering_placement = sw::placement::above, .spelling = Spelling{L::e, A::sharp}});
    sw::note(67, "4", {.spelling = Spelling{L::f, A::double_sharp}});
    sw::note(59, "4", {.spelling = Spelling{L::c, A::flat}});
    sw::bar_check();
    // Bar 2: chords with spellings, fingerings and every arpeggio.
    sw::chord({56, 60, 63}, "4",
              {.fingerings = {1, 3, 5},
               .arpeggio = sw::arpeggio::plain,
               .spellings = {{L::g, A::sharp}, {L::b, A::sharp}, {L::d, A::sharp}}});
    sw::chord({62, 65}, "4",
              {.fingering_placement = sw::placement::below,
               .arpeggio = sw::arpeggio::up,
               .spellings = {{L::e, A::double_flat}, {L::g, A::double_flat}}});
    sw::chord({60, 64, 67}, "4", {.arpeggio = sw::arpeggio::down});
    sw::chord({48, 55, 64}, "4", {.arpeggio = sw::arpeggio::bracket});
    sw::bar_check();
    // Bar 3: ottavas, which move the print only.
    sw::tempo_text("rit.", {.change = true});
    sw::ottava(sw::ottavas::alta);
    sw::note(96, "8");
    sw::note(98, "8");
    sw::ottava(sw::ottavas::end);
    sw::ottava(sw::ottavas::quindicesima);
    sw::note(103, "4");
    sw::ottava(sw::ottavas::end);
    sw::ottava(sw::ottavas::bassa);
    sw::note(36, "4");
    sw::ottava(sw::ottavas::quindicesima_bassa);
    sw::note(24, "4");
    sw::ottava(sw::ottavas::end);
    sw::bar_check();
    // Bar 4: a change of key and tempo.
    sw::spelled_key({L::a, A::flat}, sw::mode::major);
    sw::tempo_text("a tempo", {.duration = "4", .bpm = 60, .change = true});
    sw::note(68, "2", {.sharp_flag = false});
    sw::tempo_text("Allegro", {.duration = "4", .bpm = 120, .bpm_upper = 132});
    sw::note(56, "2", {.spelling = Spelling{L::a, A::flat}});
    sw::end_of_staff();
    const auto messages = footer_with_engraver({.open_pdf = false, .strict = true});
    expect_clean_engraving("Spelled", messages);

    const auto midi = testing_support::read_midi("Spelled.midi");
    const long long quarter = midi.ticks_per_quarter;
    struct heard {
        int pitch;
        long long start, length;  // in quarters
    };
    const std::vector<heard> expected = {
        {60, 0, 1}, {65, 1, 1},  {67, 2, 1},  {59, 3, 1},               // bar 1
        {56, 4, 1}, {60, 4, 1},  {63, 4, 1},  {62, 5, 1},  {65, 5, 1},  // bar 2
        {60, 6, 1}, {64, 6, 1},  {67, 6, 1},  {48, 7, 1},  {55, 7, 1},  {64, 7, 1}, {96, 8, 0},
        {98, 8, 0}, {103, 9, 1}, {36, 10, 1}, {24, 11, 1}, {68, 12, 2}, {56, 14, 2}};
    ASSERT_EQ(midi.notes.size(), expected.size());
    auto notes = midi.notes;
    std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
        return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(notes[k].pitch, expected[k].pitch) << "note " << k;
        if (expected[k].length > 0) {  // the two eighths of bar 3 are checked by their pitches alone
            EXPECT_EQ(notes[k].start, expected[k].start * quarter) << "note " << k;
            EXPECT_EQ(notes[k].end - notes[k].start, expected[k].length * quarter) << "note " << k;
        }
    }
    // C sharp minor, then A flat major.
    ASSERT_GE(midi.keys.size(), 2U);
    EXPECT_EQ(midi.keys[0].fifths, 4);
    EXPECT_TRUE(midi.keys[0].minor);
    EXPECT_EQ(midi.keys.back().fifths, -4);
    EXPECT_FALSE(midi.keys.back().minor);
    // The hidden 60 from the start, 60 again at "a tempo" and, at "Allegro", the middle of its range 120-132.
    std::vector<std::pair<long long, double>> tempos;
    for (const auto& t : midi.tempos) tempos.emplace_back(t.at / quarter, t.quarters_per_minute);
    ASSERT_FALSE(tempos.empty());
    EXPECT_EQ(tempos.front().first, 0);
    EXPECT_NEAR(tempos.front().second, 60.0, 0.01);
    EXPECT_EQ(tempos.back().first, 14);
    EXPECT_NEAR(tempos.back().second, 126.0, 0.01);
}

}  // namespace
