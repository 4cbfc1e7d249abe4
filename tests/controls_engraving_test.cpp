// A short piano piece that uses the paper block and every notation control, engraved by the real LilyPond:
// it must come out as PDF and MIDI without an error or a warning about the input.

#include <filesystem>
#include <iostream>
#include <sstream>

#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

using controls_engraving = library_test;

// The right hand: eleven bars of 4/4 in D major, ending in A minor.
void right_hand() {
    sw::staff_header({.name = "Piano", .staff_type = 2, .midi_instrument = "Acoustic Grand"});
    sw::key(62);
    // A tie into a triplet.
    sw::note(62, "4");
    sw::tie();
    sw::note(62, "8");
    sw::note(64, "8");
    sw::start_tuplet();
    sw::note(66, "8");
    sw::note(67, "8");
    sw::note(69, "8");
    sw::stop_tuplet();
    sw::note(71, "4");
    sw::bar_check();
    // A dashed tie, then a grace note.
    sw::tie_type(1);
    sw::note(74, "2");
    sw::tie();
    sw::note(74, "4");
    sw::tie_type(0);
    sw::start_grace(1);
    sw::note(76, "16");
    sw::stop_grace();
    sw::note(74, "4");
    sw::bar_check();
    // The other grace kinds, and a plain group.
    sw::start_grace(2);
    sw::note(76, "8");
    sw::stop_grace();
    sw::note(74, "4");
    sw::start_grace(3);
    sw::note(73, "8");
    sw::stop_grace();
    sw::note(74, "4");
    sw::start_grace(4);
    sw::note(76, "8");
    sw::stop_grace();
    sw::note(74, "4");
    sw::start_grace(7);
    sw::note(0, "4");
    sw::stop_any();
    sw::bar_check();
    // A tremolo repeat and a pitched trill.
    sw::start_trem(4);
    sw::note(62, "16");
    sw::note(66, "16");
    sw::stop_trem();
    sw::pitchedtrill_on();
    sw::note(69, "2");
    sw::symbol(1);
    sw::pitchedtrill_note(71);
    sw::bar_check();
    // The trill ends; stems up over a manual beam.
    sw::note(69, "4");
    sw::symbol(2);
    sw::stem(1);
    sw::note(71, "8");
    sw::manual_beam(1);
    sw::note(73, "8");
    sw::note(74, "8");
    sw::manual_beam(2);
    sw::note(76, "8");
    sw::stem();
    sw::note(78, "4");
    sw::barline(2);
    // Two voices, then a new system.
    sw::start_top_voice();
    sw::note(78, "2");
    sw::note(76, "2");
    sw::stop_top_start_bottom_voice();
    sw::note(69, "1");
    sw::stop_bottom_voice();
    sw::line_break();
    // The left hand borrows this staff for two notes.
    sw::note(74, "4");
    sw::note(-1, "2");
    sw::note(62, "4");
    sw::bar_check();
    // Note-head styles.
    sw::xnote(1);
    sw::note(62, "4");
    sw::xnote(0);
    sw::notehead(2);
    sw::note(66, "4");
    sw::notehead(4);
    sw::note(69, "4");
    sw::notehead();
    sw::note(74, "4");
    sw::bar_check();
    // An invisible head, then a diminuendo al niente.
    sw::hide_notehead(1);
    sw::note(74, "4");
    sw::hide_notehead(0);
    sw::al_niente(1);
    sw::note(74, "2", {.dynamic = 7, .hairpin = 2});
    sw::note(69, "4", {.hairpin = 3});
    sw::al_niente();
    sw::bar_check();
    // Ornaments and a text spanner; a code outside the table writes nothing, its placement included.
    sw::note(74, "4");
    sw::symbol(10, 1);
    sw::symbol(12);
    sw::note(74, "4");
    sw::symbol(8);
    sw::symbol(14, 2);
    sw::note(74, "4");
    sw::symbol(9, 2);
    sw::note(74, "4");
    sw::symbol(4);
    sw::symbol(13);
    sw::bar_check();
    sw::key(57, 0);
    sw::note(69, "1");
    sw::symbol(3, 1);
    sw::end_of_staff();
}

// The left hand: whole notes in the bass, and two notes played in the right hand's staff.
void left_hand() {
    sw::staff_header({.staff_type = 2});
    sw::score_file() << "  \\clef bass\n";
    sw::key(62);
    for (int bar = 1; bar <= 10; ++bar) {
        if (bar == 7) {
            // Crossing over into the right hand's staff. (LilyPond 2.24 stumbles over a staff change in the
            // voice that carries the trill spanner, so the crossing is the left hand's.)
            sw::note(50, "4");
            sw::change_staff("A");
            sw::note(67, "4");
            sw::note(69, "4");
            sw::change_staff("B");
            sw::note(50, "4");
        } else {
            sw::note(50, "1");
        }
        sw::bar_check();
    }
    sw::key(57, 0);
    sw::note(45, "1");
    sw::end_of_staff();
}

TEST_F(controls_engraving, a_piece_with_every_control_engraves_without_warnings) {
    REQUIRE_TOOL("lilypond");
    sw::header("Controls Study", {.composer = "Stavewright", .version = "2.18.0"});
    sw::paper({.paper_size = 4,
               .top_margin = 1.5,
               .bottom_margin = 1.5,
               .left_margin = 2.0,
               .right_margin = 2.0,
               .indent = false,
               .fill_last_page = false,
               .system_distance = 14.0,
               .system_padding = 2.0,
               .first_page_number = 2,
               .ragged_last = true,
               .staff_size = 18,
               .max_systems = 5,
               .double_separator = true});
    right_hand();
    left_hand();

    expect_clean_engraving("Controls_Study", footer_with_engraver({.open_pdf = false}));
}

}  // namespace
