// Two voices whose notes touch (the upper voice one staff position above the lower) crash LilyPond 2.24.1
// in a staff whose lines are stopped. Every way of bringing the lines back makes such voices safe again, and
// one voice with a cluster is safe even while they are stopped: this score holds all of that and must
// engrave without an error or a warning.

#include <initializer_list>

#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

using staff_lines_engraving_test = library_test;

void touching_voices(std::initializer_list<int> upper, std::initializer_list<int> lower) {
    sw::start_top_voice();
    sw::chord(upper, "2");
    sw::stop_top_start_bottom_voice();
    sw::chord(lower, "2");
    sw::stop_bottom_voice();
}

TEST_F(staff_lines_engraving_test, touching_voices_engrave_once_the_lines_are_back) {
    REQUIRE_TOOL("lilypond");
    sw::header("Staff Lines");
    sw::staff_header();
    sw::timesig(4, 4);
    sw::note(72, "2");
    sw::staff_no_of_lines(0);
    sw::chord({76, 77}, "2");
    sw::note(60, "1");
    sw::staff_no_of_lines(-1);
    touching_voices({77}, {76});
    sw::staff_no_of_lines(1);
    touching_voices({74, 79}, {73});
    sw::staff_no_of_lines(0);
    sw::note(84, "2");
    sw::staff_no_of_lines();
    touching_voices({77, 88}, {64, 76});
    sw::end_of_staff();

    const std::string messages = footer_with_engraver({.open_pdf = false});
    expect_clean_engraving("Staff_Lines", messages);
}

}  // namespace
