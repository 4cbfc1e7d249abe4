// The score settings through the real LilyPond: a short trio that changes meter (into a free-meter cadenza
// and back under a hidden signature), tempo (a range, then a markup mark), clef, staff lines and style, and
// must engrave without an error or a warning about its input.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <sstream>

#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

using settings_engraving_test = library_test;

void notes(std::initializer_list<int> pitches, std::string_view duration) {
    for (int pitch : pitches) sw::note(pitch, duration);
}

// The music of one staff, section by section, between the meters that every staff goes through.
struct sections {
    std::function<void()> three_four;     // two bars of 3/4
    std::function<void()> cadenza;        // a free-meter passage
    std::function<void()> hidden_return;  // one bar of 3/4 under a hidden signature
    std::function<void()> six_eight;      // two bars of 6/8
};

void staff(const sections& music, bool hide_in_all_staves, const std::function<void()>& before_six_eight) {
    sw::timesig(3, 4, {.bar_line = true});
    music.three_four();
    sw::timesig(0, 0, {.bar_line = true});
    music.cadenza();
    if (hide_in_all_staves)
        sw::timesig(3, 4, {.bar_line = true, .hidden_all = true});
    else
        sw::timesig(3, 4, {.hidden = true, .bar_line = true});
    music.hidden_return();
    sw::timesig(6, 8);
    before_six_eight();
    music.six_eight();
    sw::end_of_staff();
}

TEST_F(settings_engraving_test, every_setting_engraves_without_complaint) {
    REQUIRE_TOOL("lilypond");
    sw::header("Settings Trio", {.composer = "Stavewright", .version = "2.18.0"});

    sw::staff_header({.name = "Flute"});
    sw::style({.bar_numbers = true,
               .auto_beam = false,
               .dodecaphonic = true,
               .count_percent = true,
               .numeric_time = true,
               .free_meter = true,
               .dynamics_padding = 2.5,
               .spacing = 1.2});
    sw::clef();
    sw::tempo("4", 60, {.bpm_upper = 72, .padding = 1.5});
    staff({[] {
               sw::note(79, "4", {.dynamic = 5});
               notes({77, 76}, "8");
               sw::note(74, "4");
               sw::note(72, "2.");
           },
           [] {
               notes({84, 83, 81, 79, 77, 76, 74, 72}, "16");
           },
           [] {
               sw::note(71, "2", {.dynamic = 4});
               sw::note(67, "4");
           },
           [] {
               notes({72, 74, 76, 77, 79, 81}, "8");
               sw::note(84, "4.", {.dynamic = 7});
               sw::note(79, "4.");
           }},
          true, [] {
              sw::tempo("4.", 50, {.circa = true, .x_offset = 0.5, .straight_flag = true});
              sw::style({.auto_beam = true,
                         .straight_flags = true,
                         .stemlets = true,
                         .knee_gap = true,
                         .breakable_beams = true,
                         .text_length = true,
                         .dynamics_spacing = false});
          });

    sw::staff_header({.name = "Cello"});
    sw::clef(2);
    sw::style({.tied_accidentals = false, .pedal_mixed = false, .trill_to_barline = true});
    staff({[] {
               sw::note(48, "2.", {.dynamic = 5});
               sw::note(43, "2.");
           },
           [] {
               notes({48, 55}, "4");
           },
           [] {
               sw::clef(4, false);
               sw::note(62, "2.", {.dynamic = 4});
           },
           [] {
               sw::clef(2);
               notes({48, 43}, "4.");
               sw::note(36, "2.", {.dynamic = 7});
           }},
          false, [] { sw::style({.dynamics_spacing = true}); });

    sw::staff_header({.name = "Woodblock", .midi_instrument = "woodblock"});
    sw::clef(5);
    sw::staff_no_of_lines(1);
    staff({[] {
               notes({71, 71, 71}, "4");
               sw::note(71, "2");
               sw::note(0, "4");
           },
           [] {
               notes({71, 71, 71, 71}, "8");
           },
           [] { notes({0}, "2."); },
           [] {
               sw::staff_no_of_lines(0);
               notes({0}, "2.");
               sw::staff_no_of_lines(-1);
               notes({71, 71, 71, 71, 71, 71}, "8");
           }},
          false, [] {});

    console();
    const std::string messages = footer_with_engraver({.open_pdf = false});
    // LilyPond's messages were seen (they go to standard error, beside the score echo).
    EXPECT_NE(messages.find("Interpreting music"), std::string::npos) << messages;
    expect_clean_engraving("Settings_Trio", messages);
}

}  // namespace
