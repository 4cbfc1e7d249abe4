// The MusicXML copy's own text where readers would not tell a difference: the divisions.

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

using musicxml_writer = library_test;

// The divisions and every duration of the file, in order.
std::string durations_of(const std::string& xml) {
    static const std::regex number("<(divisions|duration)>([0-9]+)</");
    std::string found;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), number); it != std::sregex_iterator(); ++it)
        found += (found.empty() ? "" : " ") + (*it)[2].str();
    return found;
}

// The divisions are the fewest per quarter that every duration written needs, whether a look at the events
// settles them or the part is laid out to find them: a place finer than any note (the end of a 7/8 measure
// that the notes never reach) asks for nothing finer.
TEST_F(musicxml_writer, divisions_are_the_fewest_that_the_written_durations_need) {
    const struct {
        const char* what;
        std::function<void()> notes;
        const char* expected;  // divisions, then the durations
    } cases[] = {
        {"quarter and dotted half", [] { sw::note(60, "4"), sw::note(62, "2."); }, "1 1 3"},
        {"pickup of an eighth",
         [] {
             sw::timesig(3, 4);
             sw::partial("8");
             sw::note(60, "8"), sw::note(62, "4"), sw::note(64, "4"), sw::note(65, "4");
         },
         "2 1 2 2 2"},
        {"quarters in a 7/8 measure they do not fill",
         [] {
             sw::timesig(7, 8);
             sw::note(60, "4"), sw::note(62, "4");
         },
         "1 1 1"},
        {"eighth-note triplet",
         [] {
             sw::start_tuplet(3, 2);
             sw::note(60, "8"), sw::note(62, "8"), sw::note(64, "8");
             sw::stop_tuplet();
             sw::note(65, "4."), sw::note(67, "4");
         },
         "6 2 2 2 9 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sw::header("Divisions", {.musicxml = true});
        sw::staff_header();
        c.notes();
        sw::end_of_staff();
        footer_without_engraver();
        EXPECT_EQ(durations_of(file("Divisions.musicxml")), c.expected);
    }
}

}  // namespace
