// The sixteenth-grid writers and bar rests engraved by the real LilyPond through footer: the score must come
// out without an error and without a warning about its input (unterminated tie, slur or hairpin, a failed bar
// check, a construct LilyPond skips).

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "grid.hpp"
#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

using grid_engraving_test = library_test;

// Every grid writer and bar rest in 4/4, bar by bar, with the completion engravers splitting what crosses a
// bar line. A count of sixteenths in brackets is the running total at the end of the line.
TEST_F(grid_engraving_test, every_grid_writer_engraves_with_split_notes) {
    REQUIRE_TOOL("lilypond");
    sw::header("Grid Study", {.version = "2.18.0"});
    sw::staff_header({.name = "Flute"});
    // Bar 1 opens with a hairpin that a last note ends.
    sw::text("dolce", {.italic = true});
    sw::note16(60, 4, {.dynamic = 5, .hairpin = 1});
    sw::lastnote16(64, 12);  // [16]
    sw::note16(67, 20, {.slur_code = 1});
    sw::note16(65, 12, {.articulation_code = 3, .slur_code = 2});                                    // [48]
    sw::noten16(4, 72, 4, {.dynamic = 7, .articulation_code = 1, .hairpin = 2, .slur_flag = true});  // [64]
    // Rests and spacers in two pieces, untied, before notes of another pitch.
    sw::note16(0, 5, {.hairpin = 1, .tie_flag = true});
    sw::note16(-1, 3, {.tie_flag = true});
    sw::note16(60, 9, {.dynamic = 7, .tie_flag = true});
    sw::note16(60, 15, {.pedal = 1});  // [96]
    sw::chord16({60, 64, 67}, 36, {.dynamic = 4, .pedal = 2});
    sw::chordn16(3, {62, 65}, 4, {.articulation_code = 2, .hairpin = 1, .slur_flag = true});  // [144]
    sw::lastchord16({60, 64, 67}, 13, {.dynamic = 6, .hairpin = 2, .slur_code = 1});
    sw::note16(-1, 3, {.slur_code = 2});  // [160]
    sw::barrest();
    sw::barrest({.bars = 2});
    sw::barrest({.bars = 2, .numerator = 2, .denominator = 4});
    sw::barrest({.spacer_flag = true, .fermata_flag = true});
    sw::barrest({.fermata_flag = true});  // [16 bars]
    sw::note16(-1, 20, {.tie_flag = true});
    sw::note16(62, 12);
    sw::note16(0, 36, {.tie_flag = true});
    sw::note16(64, 12);  // [21 bars]
    sw::note_aux16(69, 7, {.dynamic = 3, .hairpin = 1});
    sw::lastnote16(71, 9, {.slur_code = 1});  // [22 bars]
    sw::chord_aux16({57, 60, 64}, 15, {.dynamic = 6, .slur_code = 2});
    sw::lastchord16({55, 59}, 1, {.hairpin = 2});  // [23 bars]
    sw::noten16(2, 0, 4, {.hairpin = 1, .pedal_flag = true});
    sw::lastnote16(0, 5, {.pedal = 1});
    sw::lastnote16(-1, 3, {.pedal = 2});  // [24 bars]
    sw::end_of_staff();

    sw::staff_header({.name = "Cello"});
    sw::lastchord16({55, 60}, 16, {.dynamic = 4, .hairpin = 1, .slur_code = 1});
    sw::chord16({55, 60}, 16, {.dynamic = 6, .slur_code = 2});
    sw::barrest({.bars = 22});  // [24 bars]
    sw::end_of_staff();
    console();

    const auto messages = footer_with_engraver({.split_notes = true, .open_pdf = false});
    expect_clean_engraving("Grid_Study", messages);
}

// Without the completion engravers a staff has no Voice until its first note: a last note as the very first
// music, after a time signature or at the start of a repeat must still end its hairpin and its slur.
TEST_F(grid_engraving_test, a_last_note_opens_a_staff_and_ends_its_hairpin) {
    REQUIRE_TOOL("lilypond");
    sw::header("Opening Hairpins", {.version = "2.18.0"});
    sw::staff_header();
    sw::lastnote16(67, 8, {.dynamic = 5, .hairpin = 2, .slur_code = 1});
    sw::note16(65, 8, {.slur_code = 2});
    sw::end_of_staff();

    sw::staff_header();
    sw::score_file() << "  \\time 4/4\n";
    sw::lastchord16({60, 64}, 16, {.dynamic = 4, .hairpin = 1, .slur_code = 1});
    sw::chord16({62, 65}, 16, {.slur_code = 2});
    sw::end_of_staff();

    sw::staff_header();
    sw::score_file() << "  \\repeat volta 2 {\n";
    sw::lastnote16(60, 12, {.hairpin = 1, .slur_code = 1});
    sw::note16(62, 4, {.slur_code = 2});
    sw::score_file() << " }\n";
    sw::lastnote16(64, 16, {.hairpin = 2, .pedal = 1});
    sw::end_of_staff();

    sw::staff_header();
    sw::lastnote16(0, 12, {.hairpin = 1});
    sw::note16(62, 4, {.dynamic = 7});
    sw::noten16(2, 64, 8, {.hairpin = 2, .slur_flag = true});
    sw::end_of_staff();
    console();

    const auto messages = footer_with_engraver({.open_pdf = false});
    expect_clean_engraving("Opening_Hairpins", messages);
}

}  // namespace
