// A short piece on the sixteenth grid, written with the library and engraved by LilyPond.
//
// Durations are counted in sixteenths, and the completion engravers of the score block split what crosses a
// bar line into tied notes. The piece shows a volta repeat whose count stands in a bracket ("3x") over every
// bar it repeats, a percent repeat, slashed grace notes and an acciaccatura, bar rests under a fermata, and
// time signatures drawn as a number over a note.

#include <cstdio>

#include "stavewright/stavewright.hpp"

namespace sw = stavewright;

namespace {

void right_hand() {
    sw::staff_header(
        {.name = "Piano", .staff_type = sw::staff_type::piano, .midi_instrument = "Acoustic Grand"});
    sw::timesig(4, 4);
    // Bars 1 and 2, played three times.
    sw::start_repeat(3);
    sw::note16(72, 4, {.dynamic = sw::dynamic::mp, .hairpin = sw::hairpin::crescendo});
    sw::noten16(2, 74, 2, {.articulation_code = sw::articulations::staccato});
    sw::lastnote16(76, 8);
    sw::chord16({72, 76}, 8);
    sw::chordn16(2, {71, 74}, 4, {.slur_flag = true});
    sw::stop_repeat();
    // Bars 3 and 4: a slashed grace note, and a note that crosses the bar line. Grace notes stay off the
    // downbeat: there LilyPond would draw the bar line at the grace note's moment, and the other staff's
    // time signature and bracket end would miss it.
    sw::note16(77, 4, {.dynamic = sw::dynamic::f});
    sw::start_grace(sw::grace::slashed);
    sw::note16(79, 2);
    sw::stop_grace();
    sw::note16(77, 8);
    sw::note16(76, 12);
    sw::note16(74, 8);
    // Bar 5, shown again as a percent sign in bar 6.
    sw::start_repeat(2, true);
    sw::noten16(4, 72, 4, {.articulation_code = sw::articulations::tenuto, .slur_flag = true});
    sw::stop_repeat();
    // Bar 7 in 3/4 with an acciaccatura; bars 8 and 9 rest under a fermata.
    sw::timesig(3, 4, {.bar_line = true});
    sw::note16(72, 4, {.dynamic = sw::dynamic::p});
    sw::start_grace(sw::grace::acciaccatura);
    sw::note16(74, 1);
    sw::stop_grace();
    sw::lastchord16({72, 76, 79}, 8, {.hairpin = sw::hairpin::decrescendo});
    sw::barrest({.bars = 2, .numerator = 3, .denominator = 4, .fermata_flag = true});
    sw::end_of_staff();
}

void left_hand() {
    sw::staff_header(
        {.name = "Piano", .staff_type = sw::staff_type::piano, .midi_instrument = "Acoustic Grand"});
    sw::clef(sw::clefs::bass);
    sw::timesig(4, 4);
    sw::start_repeat(3);
    sw::chord16({48, 55}, 24, {.dynamic = sw::dynamic::mp});
    sw::note16(53, 8);
    sw::stop_repeat();
    sw::note16(43, 20, {.tie_flag = true});
    sw::note16(43, 4);
    sw::note16(48, 8);
    sw::start_repeat(2, true);
    sw::chordn16(2, {48, 52, 55}, 8, {.articulation_code = sw::articulations::accent});
    sw::stop_repeat();
    sw::timesig(3, 4, {.bar_line = true});
    sw::chord16({36, 48}, 12, {.dynamic = sw::dynamic::p});
    sw::barrest({.bars = 2, .numerator = 3, .denominator = 4, .fermata_flag = true});
    sw::end_of_staff();
}

}  // namespace

int main() try {
    sw::header("Grid Example", {.composer = "Stavewright",
                                .subtitle = "on the sixteenth grid",
                                .version = "2.18.0",
                                .musicxml = true});
    sw::timesig_note();
    sw::slashed_graces_snippet();
    sw::repetiton_brackets_snippet();
    right_hand();
    left_hand();
    sw::footer({.split_notes = true, .open_pdf = false});
    return 0;
} catch (const sw::error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "grid_example: %s\n", e.what());
    return 1;
}
