// The named codes of the public header: each name stands for the number its routine's table gives it. A
// program that writes dynamic::mp must get what a program that writes 5 gets, now and after any edit of the
// header.

#include <gtest/gtest.h>

#include "stavewright/stavewright.hpp"

namespace sw = stavewright;

namespace {

// Pins the public constants to literal numbers, so that a changed value in the header fails here
// by name. Each row of the table pairs a constant, read through the header, with the number typed
// out by hand and a text for the failure message. The single test walks the table and compares the
// two. Because the numbers are typed here and not computed from the header, an edit there cannot
// move both sides at once. A constant that is renamed or removed stops the build instead, since
// its row no longer compiles.
struct named_code {
    // Spelled by hand, since a constant's name is not available as text at run time. The compiler
    // does not compare it with the constant beside it, so change both together.
    const char* name;
    // Filled by brace initialization, so the header's constants must convert to int implicitly and
    // without narrowing. Plain enumerators and int constants do; a scoped enum would stop the
    // build here, as it would for a program that passes the name where an int is expected.
    int constant;
    // The literal that a caller may have written in place of the name. It is the expected side of
    // the check: when a row fails, changing this value to match the header would hide that
    // programs using the name and programs using the number now differ.
    int number;
};

// The groups share one table because the check is the same for each, but their numbers are
// independent. Up is 1 in direction and 2 in arpeggio; start is 1 in beam and -1 in staff_lines.
// An equal number in two groups therefore does not make their names interchangeable.
TEST(constants_test, every_name_stands_for_the_number_of_its_table) {
    // The array takes its length from the rows, so a new constant is covered by adding one row, at
    // any position. The numbers follow no common sequence: staff_type goes 1, 2, 22, 3, 33, 4, 5,
    // 55, and some groups go below zero. alteration runs from -4 for double_flat through 0 for
    // natural to 4 for double_sharp, and ottavas sets alta at 1 against bassa at -1.
    const named_code codes[] = {
        {"pitch::rest", sw::pitch::rest, 0},
        {"pitch::spacer", sw::pitch::spacer, -1},

        {"staff_type::single", sw::staff_type::single, 1},
        {"staff_type::piano", sw::staff_type::piano, 2},
        {"staff_type::second_piano", sw::staff_type::second_piano, 22},
        {"staff_type::staff_group", sw::staff_type::staff_group, 3},
        {"staff_type::second_staff_group", sw::staff_type::second_staff_group, 33},
        {"staff_type::autochange", sw::staff_type::autochange, 4},
        {"staff_type::grand_staff", sw::staff_type::grand_staff, 5},
        {"staff_type::second_grand_staff", sw::staff_type::second_grand_staff, 55},

        {"audio_format::none", sw::audio_format::none, 0},
        {"audio_format::wav", sw::audio_format::wav, 1},
        {"audio_format::flac", sw::audio_format::flac, 2},
        {"audio_format::ogg", sw::audio_format::ogg, 3},

        {"bar::none", sw::bar::none, 0},
        {"bar::single_bar", sw::bar::single_bar, 1},
        {"bar::double_bar", sw::bar::double_bar, 2},
        {"bar::start_repeat", sw::bar::start_repeat, 3},
        {"bar::end_repeat", sw::bar::end_repeat, 4},
        {"bar::double_repeat", sw::bar::double_repeat, 5},
        {"bar::final_bar", sw::bar::final_bar, 6},
        {"bar::invisible_bar", sw::bar::invisible_bar, 7},

        {"paper_size::letter", sw::paper_size::letter, 1},
        {"paper_size::ledger", sw::paper_size::ledger, 2},
        {"paper_size::a3", sw::paper_size::a3, 3},
        {"paper_size::a4", sw::paper_size::a4, 4},

        {"dynamic::pppp", sw::dynamic::pppp, 1},
        {"dynamic::ppp", sw::dynamic::ppp, 2},
        {"dynamic::pp", sw::dynamic::pp, 3},
        {"dynamic::p", sw::dynamic::p, 4},
        {"dynamic::mp", sw::dynamic::mp, 5},
        {"dynamic::mf", sw::dynamic::mf, 6},
        {"dynamic::f", sw::dynamic::f, 7},
        {"dynamic::ff", sw::dynamic::ff, 8},
        {"dynamic::fff", sw::dynamic::fff, 9},
        {"dynamic::ffff", sw::dynamic::ffff, 10},
        {"dynamic::sfz", sw::dynamic::sfz, 11},
        {"dynamic::fp", sw::dynamic::fp, 12},

        {"hairpin::crescendo", sw::hairpin::crescendo, 1},
        {"hairpin::decrescendo", sw::hairpin::decrescendo, 2},
        {"hairpin::end", sw::hairpin::end, 3},

        {"articulations::staccato", sw::articulations::staccato, 1},
        {"articulations::accent", sw::articulations::accent, 2},
        {"articulations::tenuto", sw::articulations::tenuto, 3},
        {"articulations::portato", sw::articulations::portato, 4},
        {"articulations::staccatissimo", sw::articulations::staccatissimo, 5},
        {"articulations::marcato", sw::articulations::marcato, 6},
        {"articulations::stopped", sw::articulations::stopped, 7},
        {"articulations::accent_staccato", sw::articulations::accent_staccato, 8},

        {"slurs::start", sw::slurs::start, 1},
        {"slurs::end", sw::slurs::end, 2},

        {"pedal::sustain_on", sw::pedal::sustain_on, 1},
        {"pedal::sustain_off", sw::pedal::sustain_off, 2},
        {"pedal::change", sw::pedal::change, 3},

        {"placement::neutral", sw::placement::neutral, 0},
        {"placement::above", sw::placement::above, 1},
        {"placement::below", sw::placement::below, 2},

        {"grace::plain", sw::grace::plain, 1},
        {"grace::slashed", sw::grace::slashed, 2},
        {"grace::appoggiatura", sw::grace::appoggiatura, 3},
        {"grace::acciaccatura", sw::grace::acciaccatura, 4},

        {"tie_style::solid", sw::tie_style::solid, 0},
        {"tie_style::dashed", sw::tie_style::dashed, 1},
        {"tie_style::dotted", sw::tie_style::dotted, 2},
        {"tie_style::half_dashed", sw::tie_style::half_dashed, 3},
        {"tie_style::half_solid", sw::tie_style::half_solid, 4},

        {"direction::neutral", sw::direction::neutral, 0},
        {"direction::up", sw::direction::up, 1},
        {"direction::down", sw::direction::down, 2},

        {"mode::minor", sw::mode::minor, 0},
        {"mode::major", sw::mode::major, 1},

        {"symbols::start_trill_span", sw::symbols::start_trill_span, 1},
        {"symbols::stop_trill_span", sw::symbols::stop_trill_span, 2},
        {"symbols::fermata", sw::symbols::fermata, 3},
        {"symbols::flageolet", sw::symbols::flageolet, 4},
        {"symbols::snappizzicato", sw::symbols::snappizzicato, 5},
        {"symbols::shortfermata", sw::symbols::shortfermata, 6},
        {"symbols::longfermata", sw::symbols::longfermata, 7},
        {"symbols::upbow", sw::symbols::upbow, 8},
        {"symbols::downbow", sw::symbols::downbow, 9},
        {"symbols::trill", sw::symbols::trill, 10},
        {"symbols::espressivo", sw::symbols::espressivo, 11},
        {"symbols::start_text_span", sw::symbols::start_text_span, 12},
        {"symbols::stop_text_span", sw::symbols::stop_text_span, 13},

        {"beam::start", sw::beam::start, 1},
        {"beam::end", sw::beam::end, 2},

        {"head_style::default_style", sw::head_style::default_style, 0},
        {"head_style::harmonic", sw::head_style::harmonic, 1},
        {"head_style::harmonic_mixed", sw::head_style::harmonic_mixed, 2},
        {"head_style::cross", sw::head_style::cross, 3},
        {"head_style::xcircle", sw::head_style::xcircle, 4},

        {"meter::free", sw::meter::free, 0},

        {"clefs::treble", sw::clefs::treble, 1},
        {"clefs::bass", sw::clefs::bass, 2},
        {"clefs::alto", sw::clefs::alto, 3},
        {"clefs::tenor", sw::clefs::tenor, 4},
        {"clefs::percussion", sw::clefs::percussion, 5},

        {"staff_lines::stop", sw::staff_lines::stop, 0},
        {"staff_lines::start", sw::staff_lines::start, -1},

        {"letter::c", sw::letter::c, 0},
        {"letter::d", sw::letter::d, 1},
        {"letter::e", sw::letter::e, 2},
        {"letter::f", sw::letter::f, 3},
        {"letter::g", sw::letter::g, 4},
        {"letter::a", sw::letter::a, 5},
        {"letter::b", sw::letter::b, 6},

        {"alteration::double_flat", sw::alteration::double_flat, -4},
        {"alteration::three_quarter_flat", sw::alteration::three_quarter_flat, -3},
        {"alteration::flat", sw::alteration::flat, -2},
        {"alteration::quarter_flat", sw::alteration::quarter_flat, -1},
        {"alteration::natural", sw::alteration::natural, 0},
        {"alteration::quarter_sharp", sw::alteration::quarter_sharp, 1},
        {"alteration::sharp", sw::alteration::sharp, 2},
        {"alteration::three_quarter_sharp", sw::alteration::three_quarter_sharp, 3},
        {"alteration::double_sharp", sw::alteration::double_sharp, 4},

        {"arpeggio::none", sw::arpeggio::none, 0},
        {"arpeggio::plain", sw::arpeggio::plain, 1},
        {"arpeggio::up", sw::arpeggio::up, 2},
        {"arpeggio::down", sw::arpeggio::down, 3},
        {"arpeggio::bracket", sw::arpeggio::bracket, 4},

        {"ottavas::end", sw::ottavas::end, 0},
        {"ottavas::alta", sw::ottavas::alta, 1},
        {"ottavas::bassa", sw::ottavas::bassa, -1},
        {"ottavas::quindicesima", sw::ottavas::quindicesima, 2},
        {"ottavas::quindicesima_bassa", sw::ottavas::quindicesima_bassa, -2},
    };
    // EXPECT_EQ records a failure and lets the loop go on, so one run reports each wrong name and
    // not just the first. The name is streamed because the two numbers alone would not identify
    // the row. If dynamic::mp became 6, its row would compare 6 with 5 and print dynamic::mp, and
    // the rows after it would still be checked.
    for (const auto& code : codes) EXPECT_EQ(code.constant, code.number) << code.name;
}

}  // namespace
