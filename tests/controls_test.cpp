// Spanning groups, inline marks, note-head and ornament switches: the exact text each call adds to the
// console and the score file, and the values refused before anything is written.

#include <functional>
#include <optional>
#include <utility>

#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

// Checks the notation controls by the text they add to an open score. SetUp opens a score and a
// staff and then reads the console once, so that a test sees just the output of its own calls.
// Most tests hand a lambda to echoed and compare the returned text with a literal, often from a
// table of cases; refused covers the calls that must throw and write nothing. Cases of one test
// run on the same score, one after the other. The last test does without this fixture, because it
// needs the state before a score is opened.
class controls_test : public library_test {
  protected:
    void SetUp() override {
        library_test::SetUp();
        sw::header("Controls");
        sw::staff_header();
        console();
    }

    written by(const std::function<void()>& call) { return added_by("Controls.LY", call); }
    std::string echoed(const std::function<void()>& call) { return echoed_by("Controls.LY", call); }
    // The call is refused and leaves both channels as they were.
    void refused(const std::function<void()>& call, const std::string& label) {
        // The size is taken before the call, so text written ahead of the throw shows up as
        // growth. The console must have been read empty by then as well, or older output would be
        // blamed on this call.
        const auto before = file("Controls.LY").size();
        EXPECT_THROW(call(), sw::error) << label;
        EXPECT_EQ(console(), "") << label;
        EXPECT_EQ(file("Controls.LY").size(), before) << label;
    }
};

// The lambda delays the call until the test loop runs it, so the text it adds can be told apart
// from that of the other cases.
struct call_case {
    std::function<void()> call;
    const char* expected;
};

// Grace codes 1 to 4 pick a command, while 7, 0 and -1 open a bare group. The closing routines all
// write the same brace, so the text does not show which kind of group was closed.
TEST_F(controls_test, spanning_groups_open_and_close) {
    // The last number of a tuplet line is a note length, 16 divided by the span argument: 8 gives
    // 16 / 8 = 2, a half note, 16 gives 1, a whole note, and 1 gives 16. Without a span the length
    // is 4.
    const call_case cases[] = {
        {[] { sw::start_grace(); }, "  \\grace {"},
        {[] { sw::start_grace(1); }, "  \\grace {"},
        {[] { sw::start_grace(2); }, "  \\slashedGrace {"},
        {[] { sw::start_grace(3); }, "  \\appoggiatura {"},
        {[] { sw::start_grace(4); }, "  \\acciaccatura {"},
        {[] { sw::start_grace(7); }, "{"},
        {[] { sw::start_grace(0); }, "{"},
        {[] { sw::start_grace(-1); }, "{"},
        {[] { sw::start_tuplet(); }, "  \\tuplet 3/2 4 {"},
        {[] { sw::start_tuplet(5, 4, 8); }, "  \\tuplet 5/4 2 {"},
        {[] { sw::start_tuplet(10); }, "  \\tuplet 10/2 4 {"},
        {[] { sw::start_tuplet(3, 2, 16); }, "  \\tuplet 3/2 1 {"},
        {[] { sw::start_tuplet(3, 2, 2); }, "  \\tuplet 3/2 8 {"},
        {[] { sw::start_tuplet(3, 2, 1); }, "  \\tuplet 3/2 16 {"},
        {[] { sw::start_tuplet(99, 98); }, "  \\tuplet 99/98 4 {"},
        {[] { sw::start_tuplet(1, 1); }, "  \\tuplet 1/1 4 {"},
        {[] { sw::start_trem(); }, "  \\repeat tremolo 2 {"},
        {[] { sw::start_trem(12); }, "  \\repeat tremolo 12 {"},
        {[] { sw::start_trem(1); }, "  \\repeat tremolo 1 {"},
        {[] { sw::start_trem(99); }, "  \\repeat tremolo 99 {"},
        {[] { sw::stop_grace(); }, " }"},
        {[] { sw::stop_tuplet(); }, " }"},
        {[] { sw::stop_trem(); }, " }"},
        {[] { sw::stop_any(); }, " }"},
    };
    // Groups opened by earlier cases stay open here. That does not matter, since the comparison
    // covers the added text and the score is not engraved.
    for (const auto& c : cases) EXPECT_EQ(echoed(c.call), c.expected);
}

// A bare group brings no space of its own, so its brace touches the note before it. stop_any
// closes both the bare group and the tremolo, and bar_check ends the line.
TEST_F(controls_test, groups_join_the_notes_of_their_line) {
    EXPECT_EQ(echoed([] {
                  sw::note(60, "4");
                  sw::start_grace(7);
                  sw::note(62, "8");
                  sw::stop_any();
                  sw::start_trem(4);
                  sw::note(60, "16");
                  sw::note(64, "16");
                  sw::stop_any();
                  sw::bar_check();
              }),
              " c'4{ d'8 }  \\repeat tremolo 4 { c'16 e'16 } |\n");
    // With no note pending, the bar check still writes its sign and ends the line.
    EXPECT_EQ(echoed([] { sw::bar_check(); }), " |\n");
}

TEST_F(controls_test, spans_without_a_duration_and_counts_that_do_not_fit_are_refused) {
    // Accepted spans are 1, 2, 4, 8 and 16. The values 3, 5, 6 and 12 do not divide 16, and 32
    // would need a note length below 1.
    for (const int span : {0, 3, 5, 6, 12, 32, -4}) {
        refused([=] { sw::start_tuplet(3, 2, span); }, "span " + std::to_string(span));
    }
    // Both numbers of the ratio must lie from 1 to 99; each pair breaks this on one side only. The
    // first pair names its type so that the others can be plain braces.
    for (const auto& [numerator, denominator] :
         {std::pair{0, 2}, {3, 0}, {-3, 2}, {3, -2}, {100, 2}, {3, 100}}) {
        refused([=] { sw::start_tuplet(numerator, denominator); },
                "tuplet " + std::to_string(numerator) + "/" + std::to_string(denominator));
    }
    // These values lie just outside the range: 1 and 99 are accepted in the table of spanning
    // groups.
    for (const int times : {0, -1, 100}) {
        refused([=] { sw::start_trem(times); }, "times " + std::to_string(times));
    }
}

// Unknown tie and stem codes write nothing and do not throw, unlike a bad span or staff reference.
// The tie sign has no leading space because it must follow its note directly.
TEST_F(controls_test, ties_stems_and_staff_changes) {
    // The staff name loses its trailing blanks before it is quoted. A quote or a backslash is a
    // valid name but gets a backslash in front, without which it would break the quoted string in
    // the score.
    const call_case cases[] = {
        {[] { sw::tie(); }, "~"},
        {[] { sw::tie_type(0); }, " \\tieSolid"},
        {[] { sw::tie_type(1); }, " \\tieDashed"},
        {[] { sw::tie_type(2); }, " \\tieDotted"},
        {[] { sw::tie_type(3); }, " \\tieHalfDashed"},
        {[] { sw::tie_type(4); }, " \\tieHalfSolid"},
        {[] { sw::tie_type(5); }, ""},
        {[] { sw::tie_type(-1); }, ""},
        {[] { sw::stem(); }, " \\stemNeutral"},
        {[] { sw::stem(0); }, " \\stemNeutral"},
        {[] { sw::stem(1); }, " \\stemUp"},
        {[] { sw::stem(2); }, " \\stemDown"},
        {[] { sw::stem(3); }, ""},
        {[] { sw::change_staff("B"); }, " \\change Staff = \"B\""},
        {[] { sw::change_staff("A  "); }, " \\change Staff = \"A\""},
        {[] { sw::change_staff("\""); }, " \\change Staff = \"\\\"\""},
        {[] { sw::change_staff("\\"); }, " \\change Staff = \"\\\\\""},
    };
    for (const auto& c : cases) EXPECT_EQ(echoed(c.call), c.expected);
    EXPECT_EQ(echoed([] {
                  sw::note(60, "4");
                  sw::tie();
                  sw::note(60, "8");
              }),
              " c'4~ c'8");
}

TEST_F(controls_test, a_staff_reference_is_one_printable_character) {
    // The length is judged after the trailing blanks are dropped, so three blanks count as empty.
    // Control characters are refused, and the last entry has two bytes, which is more than one
    // character here.
    for (const char* ref : {"", "   ", "AB", "\n", "\t", "\x7f", "\xc3\x84"}) {
        refused([=] { sw::change_staff(ref); }, std::string("reference \"") + ref + "\"");
    }
}

// The octave does not count: 62 and 2 both name d. The mode decides the spelling too, so pitch
// class 3 is ees in major but dis in minor. Only mode 1 or a missing mode gives major here; 0, 2
// and -1 give minor.
TEST_F(controls_test, key_signatures_by_pitch_class_and_mode) {
    const struct {
        int pitch;
        std::optional<int> mode;
        const char* expected;
    } cases[] = {
        {61, 0, "  \\key cis \\minor\n"},
        {61, {}, "  \\key des \\major\n"},
        {62, {}, "  \\key d \\major\n"},
        {2, 1, "  \\key d \\major\n"},
        {62, 2, "  \\key d \\minor\n"},
        {3, 1, "  \\key ees \\major\n"},
        {3, 0, "  \\key dis \\minor\n"},
        {10, 1, "  \\key bes \\major\n"},
        {10, 0, "  \\key ais \\minor\n"},
        {6, 1, "  \\key ges \\major\n"},
        {6, 0, "  \\key fis \\minor\n"},
        {8, 1, "  \\key aes \\major\n"},
        {8, 0, "  \\key gis \\minor\n"},
        {0, 1, "  \\key c \\major\n"},
        {71, -1, "  \\key b \\minor\n"},
        {-3, 1, ""},
        {-3, 0, ""},
        {-12, 1, "  \\key c \\major\n"},
    };
    for (const auto& c : cases) {
        // An empty mode must lead to the call with one argument, since that is what tests the
        // routine's own default.
        EXPECT_EQ(echoed([&] { c.mode ? sw::key(c.pitch, *c.mode) : sw::key(c.pitch); }), c.expected)
            << c.pitch;
    }
}

TEST_F(controls_test, bar_lines_end_the_line_and_unknown_ones_leave_it_open) {
    // Entry 0 belongs to code 1, hence the index bar - 1 below. The empty text of code 7 still
    // produces a complete bar command.
    const char* const bars[] = {"|", "||", ".|:", ":|.", ":..:", "|.", ""};
    for (int bar = 1; bar <= 7; ++bar) {
        EXPECT_EQ(echoed([=] {
                      sw::note(60, "4");
                      sw::barline(bar);
                  }),
                  std::string(" c'4 \\bar \"") + bars[bar - 1] + "\" \n");
    }
    // Codes 8 and 0 add neither a sign nor a line end, so the second note continues the line of
    // the first.
    EXPECT_EQ(echoed([] {
                  sw::note(60, "4");
                  sw::barline(8);
                  sw::barline(0);
                  sw::note(62, "4");
              }),
              " c'4 d'4");
}

TEST_F(controls_test, line_breaks_after_a_pending_line_and_on_their_own) {
    EXPECT_EQ(echoed([] {
                  sw::note(60, "4");
                  sw::line_break();
              }),
              " c'4\n  \\break\n");
    // The command starts with a line end of its own even when no note is pending, which leaves an
    // empty line in the score.
    EXPECT_EQ(echoed([] { sw::line_break(); }), "\n  \\break\n");
}

TEST_F(controls_test, two_voices_form_one_simultaneous_expression) {
    EXPECT_EQ(echoed([] {
                  // The three calls depend on this order: the first opens the expression and the
                  // top voice, the second closes that voice and opens the other, the third closes
                  // both. The four backslashes in the literal are two in the score, LilyPond's
                  // voice separator.
                  sw::start_top_voice();
                  sw::note(72, "2");
                  sw::stop_top_start_bottom_voice();
                  sw::note(60, "2");
                  sw::stop_bottom_voice();
              }),
              "  << { c''2 } \\\\ { c'2 } >>\n");
}

// Two rules for unknown codes meet here. The on/off switches treat 2 like 0 and turn the feature
// off, while manual_beam and notehead write nothing for a code outside their table.
TEST_F(controls_test, note_head_and_ornament_switches) {
    // Auxiliary pitches use sharps unless false is passed. Octave marks count from the octave of
    // 48, which has none: 74 lies two octaves up and gets two quotes, and 1 lies four down and
    // gets four commas.
    const call_case cases[] = {
        {[] { sw::al_niente(1); }, "  \\override Hairpin.circled-tip = ##t\n"},
        {[] { sw::al_niente(); }, "  \\revert Hairpin.circled-tip\n"},
        {[] { sw::al_niente(0); }, "  \\revert Hairpin.circled-tip\n"},
        {[] { sw::al_niente(2); }, "  \\revert Hairpin.circled-tip\n"},
        {[] { sw::pitchedtrill_on(); }, " \\pitchedTrill"},
        {[] { sw::pitchedtrill_note(74); }, " d''"},
        {[] { sw::pitchedtrill_note(61); }, " cis'"},
        {[] { sw::pitchedtrill_note(61, false); }, " des'"},
        {[] { sw::pitchedtrill_note(1); }, " cis,,,,"},
        {[] { sw::manual_beam(1); }, "["},
        {[] { sw::manual_beam(2); }, "]"},
        {[] { sw::manual_beam(0); }, ""},
        {[] { sw::manual_beam(3); }, ""},
        {[] { sw::hide_notehead(1); }, "\n  \\override Staff.NoteHead.transparent  = ##t\n"},
        {[] { sw::hide_notehead(); }, "\n  \\revert Staff.NoteHead.transparent\n"},
        {[] { sw::hide_notehead(2); }, "\n  \\revert Staff.NoteHead.transparent\n"},
        {[] { sw::xnote(1); }, " \\xNotesOn"},
        {[] { sw::xnote(); }, " \\xNotesOff"},
        {[] { sw::xnote(2); }, " \\xNotesOff"},
        {[] { sw::notehead(); }, "  \\revert NoteHead.style\n"},
        {[] { sw::notehead(0); }, "  \\revert NoteHead.style\n"},
        {[] { sw::notehead(1); }, "  \\override NoteHead.style = #'harmonic\n"},
        {[] { sw::notehead(2); }, "  \\override NoteHead.style = #'harmonic-mixed\n"},
        {[] { sw::notehead(3); }, "  \\override NoteHead.style = #'cross\n"},
        {[] { sw::notehead(4); }, "  \\override NoteHead.style = #'xcircle\n"},
        {[] { sw::notehead(-1); }, ""},
        {[] { sw::notehead(5); }, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(echoed(c.call), c.expected);
}

TEST_F(controls_test, symbols_with_and_without_placement) {
    const char* const signs[] = {"\\startTrillSpan", "\\stopTrillSpan", "\\fermata",     "\\flageolet",
                                 "\\snappizzicato",  "\\shortfermata",  "\\longfermata", "\\upbow",
                                 "\\downbow",        "\\trill",         "\\espressivo",  "\\startTextSpan",
                                 "\\stopTextSpan"};
    // Without a placement the sign has no prefix. Codes start at 1 and the array at 0, hence code
    // - 1.
    for (int code = 1; code <= 13; ++code) EXPECT_EQ(echoed([=] { sw::symbol(code); }), signs[code - 1]);
    // Placements 0, 1 and 2 become -, ^ and _. Another placement drops the prefix but keeps the
    // sign, whereas an unknown code drops both, so no stray prefix is left behind.
    const struct {
        int code;
        std::optional<int> placement;
        const char* expected;
    } cases[] = {
        {3, 0, "-\\fermata"}, {3, 1, "^\\fermata"}, {3, 2, "_\\fermata"}, {3, 5, "\\fermata"},
        {3, -1, "\\fermata"}, {14, 2, ""},          {14, 1, ""},          {0, 0, ""},
        {-1, {}, ""},         {14, {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(echoed([&] { sw::symbol(c.code, c.placement); }), c.expected) << c.code;
    }
}

TEST_F(controls_test, pitched_trill_joins_its_note_sign_and_auxiliary_pitch) {
    // The auxiliary pitch must come after the start sign, as LilyPond's pitched trill reads the
    // main note, the sign and then the pitch. It carries no duration.
    EXPECT_EQ(echoed([] {
                  sw::pitchedtrill_on();
                  sw::note(60, "2");
                  sw::symbol(1);
                  sw::pitchedtrill_note(62);
                  sw::note(60, "2");
                  sw::symbol(2);
              }),
              " \\pitchedTrill c'2\\startTrillSpan d' c'2\\stopTrillSpan");
}

TEST_F(controls_test, a_trill_needs_a_note_for_its_auxiliary_pitch) {
    // 0 and -1 are the codes of a rest and a spacer, which have no pitch to trill with. The lowest
    // accepted value is 1, covered among the switches above.
    for (const int pitch : {0, -1, -2}) {
        refused([=] { sw::pitchedtrill_note(pitch); }, "pitch " + std::to_string(pitch));
    }
}

// LilyPond puts a beam bracket after the note it belongs to, so manual_beam(1) follows the first
// note and manual_beam(2) the last.
TEST_F(controls_test, beams_follow_their_notes) {
    EXPECT_EQ(echoed([] {
                  sw::note(60, "8");
                  sw::manual_beam(1);
                  sw::note(62, "8");
                  sw::note(64, "8");
                  sw::manual_beam(2);
              }),
              " c'8[ d'8 e'8]");
}

// The override begins and ends with a line end: the first closes the pending line of notes, the
// second puts the next note on a new one.
TEST_F(controls_test, hidden_note_heads_start_a_fresh_line) {
    EXPECT_EQ(echoed([] {
                  sw::note(60, "4");
                  sw::hide_notehead(1);
                  sw::note(62, "4");
              }),
              " c'4\n  \\override Staff.NoteHead.transparent  = ##t\n d'4");
}

// A plain TEST, since the fixture's SetUp would open a score. The arguments are values accepted
// elsewhere, so the exception comes from the closed score and not from a bad code.
TEST(controls_without_a_score, every_routine_needs_an_open_score) {
    const std::function<void()> calls[] = {
        [] { sw::start_grace(); },
        [] { sw::stop_grace(); },
        [] { sw::start_tuplet(); },
        [] { sw::stop_tuplet(); },
        [] { sw::start_trem(); },
        [] { sw::stop_trem(); },
        [] { sw::stop_any(); },
        [] { sw::bar_check(); },
        [] { sw::tie(); },
        [] { sw::tie_type(0); },
        [] { sw::stem(); },
        [] { sw::change_staff("B"); },
        [] { sw::key(60); },
        [] { sw::start_top_voice(); },
        [] { sw::stop_top_start_bottom_voice(); },
        [] { sw::stop_bottom_voice(); },
        [] { sw::al_niente(); },
        [] { sw::pitchedtrill_on(); },
        [] { sw::pitchedtrill_note(62); },
        [] { sw::symbol(3); },
        [] { sw::manual_beam(1); },
        [] { sw::hide_notehead(); },
        [] { sw::xnote(); },
        [] { sw::notehead(); },
        [] { sw::line_break(); },
        [] { sw::barline(1); },
        [] { sw::paper(); },
    };
    for (const auto& call : calls) EXPECT_THROW(call(), sw::error);
}

}  // namespace
