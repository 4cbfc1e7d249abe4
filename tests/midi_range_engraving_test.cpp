// The MIDI range engraved by the real LilyPond: notes at the edges of 0 to 127 through transpositions and
// quarter tones, tempo marks too slow for the file, and a transposed staff whose key goes beyond 7 flats,
// all read back by the strict reader: the file is valid, plays what the calls asked for, and the tempo that
// the format cannot hold is held at 4 quarters a minute.

#include <algorithm>
#include <string>
#include <vector>

#include "library_fixture.hpp"
#include "midi_reader.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

using midi_range_engraving = library_test;
namespace L = sw::letter;
namespace A = sw::alteration;

std::vector<int> pitches_of_track(const testing_support::midi_file& midi, int track) {
    std::vector<int> pitches;
    for (const auto& n : midi.notes)
        if (n.track == track) pitches.push_back(n.pitch);
    return pitches;
}

TEST_F(midi_range_engraving, edges_of_the_range_and_slow_tempos_give_a_valid_file) {
    REQUIRE_TOOL("lilypond");
    sw::header("Edges", {.echo = false});
    sw::staff_header({.name = "Flute"});
    sw::timesig(4, 4);
    sw::tempo_text("Lento", {.duration = "16", .bpm = 3});  // under a quarter a minute: LilyPond crashed
    sw::note(127, "4");
    sw::note(127, "4", {.sharp_flag = false, .quarter_tone_flag = true});
    sw::note(126, "4", {.spelling = sw::Spelling{L::f, A::three_quarter_sharp}});
    sw::note(1, "4", {.sharp_flag = false, .quarter_tone_flag = true});
    sw::tempo("4", 3, {.circa = true});  // 3 a minute: the value wrapped in 24 bits
    sw::note(60, "1");
    sw::tempo("4", 90);
    sw::note(60, "1");
    sw::end_of_staff();
    sw::staff_header({.transpose_midi = 67});
    sw::key(66);  // G-flat major up to g: 5 flats, a key the file holds
    sw::note(60, "4");
    sw::chord({55, 60}, "4");
    sw::note16(58, 4);
    sw::start_grace(sw::grace::plain);
    sw::note(59, "16");
    sw::stop_grace();
    sw::chord16({48, 60}, 4);
    sw::end_of_staff();
    sw::staff_header({.transpose_midi = -59});
    sw::key(66);  // G-flat major down to des,,,,: 11 flats, out of this staff's track only
    sw::note(59, "2");
    sw::note(60, "2");
    sw::end_of_staff();
    sw::staff_header();
    sw::key(66);
    sw::note(66, "1");
    sw::end_of_staff();
    expect_clean_engraving("Edges", footer_with_engraver({.open_pdf = false}));

    const auto midi = testing_support::read_midi("Edges.midi");
    // Track 0 holds the tempos; then one track a staff. A quarter tone sounds at the even neighbour with a
    // pitch bend, as LilyPond writes it.
    EXPECT_EQ(pitches_of_track(midi, 1), (std::vector<int>{127, 126, 126, 0, 60, 60}));
    EXPECT_EQ(pitches_of_track(midi, 2), (std::vector<int>{127, 122, 127, 125, 126, 115, 127}));
    EXPECT_EQ(pitches_of_track(midi, 3), (std::vector<int>{0, 1}));
    std::vector<long> tempos;
    for (const auto& t : midi.tempos) tempos.push_back(t.micros_per_quarter);
    EXPECT_EQ(tempos, (std::vector<long>{15000000, 666666}));
    std::vector<std::pair<int, int>> keys;  // track, fifths
    for (const auto& k : midi.keys) keys.emplace_back(k.track, k.fifths);
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{2, -5}, {4, -6}}));
}

}  // namespace
