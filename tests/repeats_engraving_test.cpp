// The Scheme snippets, repeats and measure-counter brackets engraved by the real LilyPond through footer: the
// score must come out without an error and without a warning about its input (a count left unfinished, a
// failed bar check, an unterminated slur or hairpin, a construct LilyPond skips).

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

using repeats_engraving_test = library_test;

// Two staves in 4/4, 6/8 and 2/2 under note time signatures, with bracketed volta repeats (one holding a
// percent repeat), a percent repeat, a bracket of its own, slashed grace notes and an acciaccatura, on the
// sixteenth grid with the completion engravers splitting what crosses a bar line. The MIDI block unfolds the
// repeats. A count in brackets is the bar that the line ends.
TEST_F(repeats_engraving_test, snippets_repeats_and_brackets_engrave_with_split_notes) {
    REQUIRE_TOOL("lilypond");
    sw::header("Repeat Study", {.version = "2.18.0"});
    sw::timesig_note();
    sw::slashed_graces_snippet();
    sw::repetiton_brackets_snippet();

    sw::staff_header({.name = "Violin"});
    sw::timesig(4, 4);
    sw::start_repeat(3);
    sw::noten16(4, 67, 4, {.dynamic = 5, .slur_flag = true});
    sw::note16(69, 8, {.hairpin = 1});
    sw::lastnote16(71, 8);  // [2]
    sw::stop_repeat();
    sw::start_repeat(2, true);
    sw::chord16({67, 71, 74}, 16);  // [4]
    sw::stop_repeat();
    sw::start_repeat();
    sw::start_repeat(2, true);
    sw::note16(72, 16);
    sw::stop_repeat();
    sw::note16(74, 16);  // [7]
    sw::stop_repeat();
    sw::start_bracket(4);
    sw::chordn16(2, {60, 64}, 8, {.articulation_code = 2});  // [8]
    sw::stop_bracket();
    sw::note16(72, 4);
    sw::start_grace(2);
    sw::note16(74, 2);
    sw::stop_grace();
    sw::note16(72, 12);  // [9]
    sw::note16(71, 4);
    sw::start_grace(4);
    sw::note16(72, 1);
    sw::stop_grace();
    sw::chord16({67, 71}, 12);  // [10]
    sw::timesig(6, 8, {.bar_line = true});
    sw::note16(67, 6, {.dynamic = 6, .hairpin = 2});
    sw::note16(69, 6);  // [11]
    sw::timesig(2, 2, {.bar_line = true});
    sw::lastchord16({60, 67}, 16);        // [12]
    sw::barrest({.fermata_flag = true});  // [13]
    sw::end_of_staff();

    sw::staff_header({.name = "Cello"});
    sw::clef(2);
    sw::timesig(4, 4);
    sw::start_repeat(3);
    sw::note16(48, 32, {.dynamic = 5});  // [2]
    sw::stop_repeat();
    sw::start_repeat(2, true);
    sw::chord16({43, 50}, 16);  // [4]
    sw::stop_repeat();
    sw::start_repeat();
    sw::start_repeat(2, true);
    sw::note16(48, 16);
    sw::stop_repeat();
    sw::note16(50, 16);  // [7]
    sw::stop_repeat();
    sw::start_bracket(4);
    sw::note16(45, 16);  // [8]
    sw::stop_bracket();
    sw::note16(43, 32, {.slur_code = 1});  // [10]
    sw::timesig(6, 8, {.bar_line = true});
    sw::noten16(2, 48, 6, {.articulation_code = 1});  // [11]
    sw::timesig(2, 2, {.bar_line = true});
    sw::note16(36, 16, {.slur_code = 2});  // [12]
    sw::barrest({.fermata_flag = true});   // [13]
    sw::end_of_staff();

    const auto messages = footer_with_engraver({.split_notes = true, .open_pdf = false});
    expect_clean_engraving("Repeat_Study", messages);
}

// Without the bracket snippet a volta repeat of more than two times carries a "3x" mark; nested volta repeats
// and a percent repeat, with articulate in the MIDI block.
TEST_F(repeats_engraving_test, repeats_without_brackets_engrave_with_articulate) {
    REQUIRE_TOOL("lilypond");
    sw::header("Mark Study", {.version = "2.18.0"});
    sw::timesig_note();
    sw::staff_header({.name = "Flute"});
    sw::timesig(3, 4);
    sw::start_repeat(3);
    sw::note16(72, 12, {.dynamic = 6});
    sw::start_repeat();
    sw::noten16(3, 74, 4, {.slur_flag = true});
    sw::stop_repeat();
    sw::note16(76, 12);
    sw::stop_repeat();
    sw::note(77, "2.");
    sw::start_repeat(12);
    sw::note16(79, 4, {.hairpin = 2});
    sw::lastnote16(77, 8);
    sw::stop_repeat();
    sw::start_repeat(4, true);
    sw::note16(72, 12);
    sw::stop_repeat();
    sw::start_repeat(1);
    sw::chord16({72, 76}, 12);
    sw::stop_repeat();
    sw::end_of_staff();

    const auto messages = footer_with_engraver({.articulate = true, .open_pdf = false});
    expect_clean_engraving("Mark_Study", messages);
}

}  // namespace
