// The Scheme snippets and the repeats with their measure-counter brackets: the exact text on both channels,
// the flags and the records of open repeats and brackets in "temp_REPEATS", and the calls refused before
// anything is written.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frame.hpp"
#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

// Pins the text that the snippet and repeat calls write, and the state they leave for later calls.
// Both fixtures measure a call by the growth of the score file and require the console to have
// shown the same text, so earlier output must be drained first. The snippet tests then follow the
// flags into the staff_header and footer output they change. The repeat tests run tables of cases,
// each on a score reopened by start(), and compare the records in temp_REPEATS along with the
// text. Refusals are checked against copies of the score and the records taken just before the
// call.
int line_count(const std::string& text) {
    int lines = 0;
    // Each comparison adds 0 or 1, so this counts newline characters; a last line without one
    // would not count.
    for (const char c : text) lines += c == '\n';
    return lines;
}

// Each test begins with a score that has a header and no staff, which is where a snippet normally
// goes.
class snippets_test : public library_test {
  protected:
    void SetUp() override {
        library_test::SetUp();
        sw::header("Snippets");
        console();
    }
    // What one call adds to the score file; the console must show the same text.
    std::string added_by(const std::function<void()>& call) {
        // Measuring from the present size lets a test call this several times on one score,
        // provided the console was drained before the first call. The comparison below drains it
        // again for the next.
        const auto before = file("Snippets.LY").size();
        call();
        const std::string added = file("Snippets.LY").substr(before);
        EXPECT_EQ(console(), added);
        return added;
    }
};

TEST_F(snippets_test, timesig_note_writes_its_definition_and_sets_the_flag) {
    EXPECT_EQ(added_by([] { sw::timesig_note(); }),
              " #(define-public (format-time-sig-note grob)\n"
              "    (let* ((frac (ly:grob-property grob 'fraction))\n"
              "           (num (if (pair? frac) (car frac) 4))\n"
              "           (den (if (pair? frac) (cdr frac) 4))\n"
              "           (m (markup #:override '(baseline-skip . 0.5)\n"
              "                      #:center-column (#:number (number->string num)\n"
              "                                                #:override '(style . default)\n"
              "                                                #:note (number->string den) DOWN))))\n"
              "      (grob-interpret-markup grob m)))\n"
              "\n");
    // Each flag has its own scratch file, holding T or F after a space. Checking the other one as
    // well shows that this snippet does not switch on the brackets.
    EXPECT_EQ(file("temp_TIMESIG_NOTE"), " T\n");
    EXPECT_EQ(file("temp_REPETITON_BRACKETS"), " F\n");
    // The flag takes effect here: the staff gets an override naming format-time-sig-note, the
    // function that the snippet defined above. Without the definition in the score the override
    // would refer to an unknown name.
    sw::staff_header({.name = "Flute"});
    EXPECT_EQ(console(),
              "A = {\n  \\set Staff.instrumentName = #\"Flute \"\n  \\set Staff.midiInstrument = #\"flute\"\n"
              "  \\override Staff.TimeSignature.stencil = #format-time-sig-note\n");
}

TEST_F(snippets_test, slashed_graces_snippet_writes_58_lines_and_records_nothing) {
    // Names and contents are both kept, in matching order, so that a new, missing or altered
    // scratch file would each be noticed.
    const auto scratch_before = testing_support::files_starting_with(directory(), "temp_");
    std::vector<std::string> contents_before;
    for (const auto& name : scratch_before) contents_before.push_back(file(name));

    const std::string text = added_by([] { sw::slashed_graces_snippet(); });
    // The beginning and the end are compared word for word below; the middle is held by this count
    // and by the search for semicolons.
    EXPECT_EQ(line_count(text), 58);
    EXPECT_TRUE(
        text.starts_with(" #(define (degrees->radians deg)\n"
                         "   (* PI (/ deg 180.0)))\n"
                         " \n"
                         " slash =\n"
                         " #(define-music-function (parser location ang stem-fraction protrusion)\n"
                         "    (number? number? number?)\n"
                         "    (remove-grace-property 'Voice 'Stem 'direction)\n"
                         "    #{ \n"
                         "      \\once \\override Stem #'stencil =\n"
                         "      #(lambda (grob)\n"))
        << text;
    EXPECT_TRUE(
        text.ends_with("    #})\n"
                       " \n"
                       " startSlashedGraceMusic = {\n"
                       "   \\slash 55 0.4 0.5\n"
                       "   \\override Flag.stroke-style = #\"grace\"\n"
                       " }\n"
                       " stopSlashedGraceMusic = {\n"
                       "   \\revert Flag.stroke-style\n"
                       " }\n"
                       " \n"
                       " startAcciaccaturaMusic = {\n"
                       "   \\slash 55 0.4 0.5\n"
                       "   s1*0(\n"
                       "   \\override Flag.stroke-style = #\"grace\"\n"
                       " }\n"
                       " stopAcciaccaturaMusic = {\n"
                       "   \\revert Flag.stroke-style\n"
                       "   s1*0)\n"
                       " }\n"
                       " \n"))
        << text;
    // Inside #{ ... #} LilyPond reads the text, where ";" starts no comment.
    EXPECT_EQ(text.find(';'), std::string::npos);

    // The names are compared before the contents, because the loop below covers only the files
    // that were there at the start.
    EXPECT_EQ(testing_support::files_starting_with(directory(), "temp_"), scratch_before);
    for (std::size_t i = 0; i < scratch_before.size(); ++i)
        EXPECT_EQ(file(scratch_before[i]), contents_before[i]) << scratch_before[i];
}

// Unlike a flag that is set once, the text is not held back by an earlier call: the second call
// adds the same 89 lines and the flag stays T.
TEST_F(snippets_test, repetiton_brackets_snippet_is_written_again_on_a_second_call) {
    const std::string first = added_by([] { sw::repetiton_brackets_snippet(); });
    EXPECT_EQ(line_count(first), 89);
    EXPECT_TRUE(first.starts_with(" #(define (repeat-stencil grob)\n")) << first;
    EXPECT_TRUE(first.ends_with("     num))\n\n")) << first;
    EXPECT_EQ(file("temp_REPETITON_BRACKETS"), " T\n");
    EXPECT_EQ(added_by([] { sw::repetiton_brackets_snippet(); }), first);
    EXPECT_EQ(file("temp_REPETITON_BRACKETS"), " T\n");
    EXPECT_EQ(file("temp_TIMESIG_NOTE"), " F\n");
}

// A snippet between two staves changes only the staves that start after it.
TEST_F(snippets_test, snippets_affect_only_later_staves) {
    // Staff A starts and ends while both flags are still F, which makes it the control for staff
    // B.
    sw::staff_header();
    sw::end_of_staff();
    sw::repetiton_brackets_snippet();
    sw::timesig_note();
    console();
    sw::staff_header();
    // The order is fixed: the four MeasureCounter overrides come before the time signature
    // stencil, although both snippets were already written when the staff opened.
    EXPECT_EQ(console(),
              "B = {\n"
              "  \\override Staff.MeasureCounter.font-encoding = #'latin1\n"
              "  \\override Staff.MeasureCounter.font-size = 0\n"
              "  \\override Staff.MeasureCounter.stencil = #repeat-stencil\n"
              "  \\override Staff.MeasureCounter.outside-staff-horizontal-padding = #0\n"
              "  \\override Staff.TimeSignature.stencil = #format-time-sig-note\n");
    sw::end_of_staff();
    footer_without_engraver({.midi = false});
    const std::string score = file("Snippets.LY");
    // The MeasureCounter overrides have no effect unless the engraver that makes those counters is
    // present, so the footer has to add it to the layout.
    EXPECT_NE(score.find("      \\consists #Measure_counter_engraver\n"), std::string::npos);
    const auto a = score.find("A = {");
    // Cuts out staff A, from its opening to the first closing brace at a line end; the 2 takes in
    // the brace and its newline. The staff must hold nothing but the final bar line, with no
    // override added afterwards.
    EXPECT_EQ(score.substr(a, score.find("}\n", a) + 2 - a), "A = {\n \\bar \"|.\"\n}\n");
}

// The footer ends the score. A snippet called after it must throw and print nothing, rather than
// write to a finished file.
TEST_F(snippets_test, snippets_need_an_open_score) {
    footer_without_engraver();
    console();
    EXPECT_THROW(sw::timesig_note(), sw::error);
    EXPECT_THROW(sw::slashed_graces_snippet(), sw::error);
    EXPECT_THROW(sw::repetiton_brackets_snippet(), sw::error);
    EXPECT_EQ(console(), "");
}

// Tests here run many cases in one fixture, so the score is opened by start() for each case and
// not in SetUp.
class repeats_test : public library_test {
  protected:
    // A score with one open staff, with or without the repeat-brackets snippet.
    void start(bool brackets) {
        sw::detail::abandon_score();  // the case before leaves its score unfinished
        sw::header("Repeats");
        // The snippet has to come before staff_header, since it changes only staves that start
        // later.
        if (brackets) sw::repetiton_brackets_snippet();
        sw::staff_header();
        // Drops the header, snippet and staff text, so added_by compares the console with the
        // measured calls alone.
        console();
    }
    // What the calls add to the score file; the console must show the same text.
    std::string added_by(const std::function<void()>& calls) {
        const auto before = file("Repeats.LY").size();
        calls();
        const std::string added = file("Repeats.LY").substr(before);
        EXPECT_EQ(console(), added);
        return added;
    }
    // The records of the open repeats and brackets; empty when none was ever opened.
    std::string open_spans() {
        // "(none)" stands for a missing file and so differs from the empty string, which means
        // that the file exists but its last record was removed. The lookup uses the current
        // working directory, which must be the one that file() reads.
        return std::filesystem::exists("temp_REPEATS") ? file("temp_REPEATS") : std::string("(none)");
    }
};

// One row: calls run on a fresh staff, then the text they added and the records they left are
// compared.
struct repeat_case {
    const char* label;
    // Whether the brackets snippet is written first. It makes a volta repeat carry a measure count
    // in place of the "3x" mark.
    bool brackets;
    std::function<void()> calls;
    const char* text;
    // One line for each open span: F is a volta repeat, T a percent repeat, and a B after the
    // letter means that the repeat has a count running. A B alone is a bracket from start_bracket.
    const char* records;
};

// The mark appears for a volta of more than two times without the snippet: 3 and 12 get one; 0, 1
// and 2 do not. With the snippet the number of times becomes count-from instead, and a percent
// repeat gets neither.
TEST_F(repeats_test, openings_closings_and_their_records) {
    const repeat_case cases[] = {
        {"no arguments", false, [] { sw::start_repeat(); }, "  \\repeat volta 2 {", " F\n"},
        {"no arguments, brackets", true, [] { sw::start_repeat(); },
         "  \\override Staff.MeasureCounter.count-from = 2\n  \\startMeasureCount\n  \\repeat volta 2 {",
         " F B\n"},
        {"3 times", false, [] { sw::start_repeat(3); }, "  \\mark \\markup {\"3x\"} \\repeat volta 3 {",
         " F\n"},
        {"3 times, brackets", true, [] { sw::start_repeat(3); },
         "  \\override Staff.MeasureCounter.count-from = 3\n  \\startMeasureCount\n  \\repeat volta 3 {",
         " F B\n"},
        {"12 times", false, [] { sw::start_repeat(12); }, "  \\mark \\markup {\"12x\"} \\repeat volta 12 {",
         " F\n"},
        {"2 times, no mark", false, [] { sw::start_repeat(2, false); }, "  \\repeat volta 2 {", " F\n"},
        {"once", false, [] { sw::start_repeat(1); }, "  \\repeat volta 1 {", " F\n"},
        {"no times", false, [] { sw::start_repeat(0); }, "  \\repeat volta 0 {", " F\n"},
        {"99 times, brackets", true, [] { sw::start_repeat(99); },
         "  \\override Staff.MeasureCounter.count-from = 99\n  \\startMeasureCount\n  \\repeat volta 99 {",
         " F B\n"},
        {"percent", false, [] { sw::start_repeat(4, true); }, "  \\repeat percent 4 {", " T\n"},
        {"percent, brackets", true, [] { sw::start_repeat(4, true); }, "  \\repeat percent 4 {", " T\n"},
        {"percent 12 times", false, [] { sw::start_repeat(12, true); }, "  \\repeat percent 12 {", " T\n"},
        {"volta closed", false,
         [] {
             // Closing writes just " }" with no newline, and removes the record, which leaves an
             // empty file.
             sw::start_repeat(3);
             sw::note(60, "1");
             sw::stop_repeat();
         },
         "  \\mark \\markup {\"3x\"} \\repeat volta 3 { c'1 }", ""},
        {"volta closed, brackets", true,
         [] {
             // The record is " F B", so closing writes the brace and then also stops the count and
             // reverts count-from.
             sw::start_repeat();
             sw::note(60, "1");
             sw::stop_repeat();
         },
         "  \\override Staff.MeasureCounter.count-from = 2\n  \\startMeasureCount\n"
         "  \\repeat volta 2 { c'1 }  \\stopMeasureCount\n  \\revert Staff.MeasureCounter.count-from\n",
         ""},
        {"percent closed, brackets", true,
         [] {
             // Percent repeats carry no count even with the snippet, so closing must not write a
             // \stopMeasureCount that has no start.
             sw::start_repeat(2, true);
             sw::note(60, "1");
             sw::stop_repeat();
         },
         "  \\repeat percent 2 { c'1 }", ""},
        {"bracket alone", false, [] { sw::start_bracket(5); },
         "  \\override Staff.MeasureCounter.count-from = 5\n  \\startMeasureCount\n", " B\n"},
        {"bracket of 0 and of 10", false,
         [] {
             sw::start_bracket(0);
             // The first bracket has to be stopped before the second may open, as two counts
             // cannot run together. Only the second is left in the records.
             sw::stop_bracket();
             sw::start_bracket(10);
         },
         "  \\override Staff.MeasureCounter.count-from = 0\n  \\startMeasureCount\n"
         "  \\stopMeasureCount\n  \\revert Staff.MeasureCounter.count-from\n"
         "  \\override Staff.MeasureCounter.count-from = 10\n  \\startMeasureCount\n",
         " B\n"},
        // The fault this mends: the outer stop used to read the inner percent flag and left its count open.
        {"percent inside a bracketed volta", true,
         [] {
             sw::start_repeat(3);
             // The records are now " F B" and " T". The first stop takes the T and writes a brace
             // alone; the second takes " F B" and ends the count as well.
             sw::start_repeat(2, true);
             sw::note(60, "1");
             sw::stop_repeat();
             sw::note(62, "1");
             sw::stop_repeat();
         },
         "  \\override Staff.MeasureCounter.count-from = 3\n  \\startMeasureCount\n"
         "  \\repeat volta 3 {  \\repeat percent 2 { c'1 } d'1 }  \\stopMeasureCount\n"
         "  \\revert Staff.MeasureCounter.count-from\n",
         ""},
        {"volta inside a volta", false,
         [] {
             sw::start_repeat();
             // Each volta decides on its own mark: the outer one of 2 has none, the inner one of 3
             // has "3x".
             sw::start_repeat(3);
             sw::stop_repeat();
             sw::stop_repeat();
         },
         "  \\repeat volta 2 {  \\mark \\markup {\"3x\"} \\repeat volta 3 { } }", ""},
        {"repeat inside a bracket", false,
         [] {
             sw::start_bracket(4);
             // start_bracket works without the snippet, but the repeat inside still follows the
             // snippet's flag and gets a "4x" mark. It has no count of its own, so it may stand
             // inside a running bracket.
             sw::start_repeat(4);
             sw::stop_repeat();
             sw::stop_bracket();
         },
         "  \\override Staff.MeasureCounter.count-from = 4\n  \\startMeasureCount\n"
         "  \\mark \\markup {\"4x\"} \\repeat volta 4 { }  \\stopMeasureCount\n"
         "  \\revert Staff.MeasureCounter.count-from\n",
         ""},
        {"bracket opened inside a repeat outlives it", false,
         [] {
             sw::start_repeat();
             sw::start_bracket(2);
             // Closes the repeat although the bracket was opened later: stop_repeat looks for the
             // latest repeat, not the latest record, and leaves the B in place.
             sw::stop_repeat();
         },
         "  \\repeat volta 2 {  \\override Staff.MeasureCounter.count-from = 2\n  \\startMeasureCount\n }",
         " B\n"},
        {"a repeat's bracket stopped early", true,
         [] {
             sw::start_repeat();
             // With no separate bracket open, this ends the count that belongs to the repeat. Its
             // record goes from " F B" to " F", and the repeat itself stays open.
             sw::stop_bracket();
         },
         "  \\override Staff.MeasureCounter.count-from = 2\n  \\startMeasureCount\n  \\repeat volta 2 {"
         "  \\stopMeasureCount\n  \\revert Staff.MeasureCounter.count-from\n",
         " F\n"},
    };
    for (const auto& c : cases) {
        // Abandons the case before, whose repeats may still be open, so that no record carries
        // over.
        start(c.brackets);
        EXPECT_EQ(added_by(c.calls), c.text) << c.label;
        EXPECT_EQ(open_spans(), c.records) << c.label;
    }
}

// Nested repeats add a line each and are removed from the end, so a stop can tell what kind of
// repeat it closes.
TEST_F(repeats_test, records_follow_the_open_repeats) {
    start(true);
    // The file does not exist until the first repeat or bracket is opened; starting a score and a
    // staff does not create it.
    EXPECT_EQ(open_spans(), "(none)");
    sw::start_repeat(3);
    EXPECT_EQ(open_spans(), " F B\n");
    sw::start_repeat(2, true);
    EXPECT_EQ(open_spans(), " F B\n T\n");
    sw::stop_repeat();
    EXPECT_EQ(open_spans(), " F B\n");
    sw::stop_repeat();
    // The file stays, empty, after the last repeat is closed; the footer is what deletes it.
    EXPECT_EQ(open_spans(), "");
    sw::end_of_staff();
    footer_without_engraver();
    EXPECT_FALSE(std::filesystem::exists("temp_REPEATS"));
}

// Covers the range of the counts, stops without a matching start, and counts that would overlap.
// Both 100 and -1 are refused for repeats and for brackets, while the table above accepts 0 and 99
// times.
TEST_F(repeats_test, refused_calls_write_nothing_and_keep_the_records) {
    struct refused_case {
        const char* label;
        bool brackets;
        // Prepares the state and must succeed; its output is drained and its records are part of
        // what the refused call has to preserve.
        std::function<void()> before;
        std::function<void()> call;
    };
    const auto nothing = [] {};
    const refused_case cases[] = {
        {"times 100", false, nothing, [] { sw::start_repeat(100); }},
        {"times 100, percent", false, nothing, [] { sw::start_repeat(100, true); }},
        {"times -1", false, nothing, [] { sw::start_repeat(-1); }},
        {"times -10, brackets", true, nothing, [] { sw::start_repeat(-10); }},
        {"bracket of 100", false, nothing, [] { sw::start_bracket(100); }},
        {"bracket of -1", false, nothing, [] { sw::start_bracket(-1); }},
        {"stop_repeat first", false, nothing, [] { sw::stop_repeat(); }},
        {"stop_repeat twice", false,
         [] {
             sw::start_repeat();
             // Removes the record of the one repeat, so the call under test finds none to close.
             sw::stop_repeat();
         },
         [] { sw::stop_repeat(); }},
        {"stop_repeat with only a bracket open", false, [] { sw::start_bracket(3); },
         [] { sw::stop_repeat(); }},
        {"stop_bracket first", false, nothing, [] { sw::stop_bracket(); }},
        {"stop_bracket after a percent repeat", true, [] { sw::start_repeat(2, true); },
         [] { sw::stop_bracket(); }},
        {"stop_bracket after a volta without brackets", false, [] { sw::start_repeat(3); },
         [] { sw::stop_bracket(); }},
        {"stop_bracket twice", false,
         [] {
             sw::start_bracket(3);
             // Takes the lone B out of the records, leaving the second stop with nothing to end.
             sw::stop_bracket();
         },
         [] { sw::stop_bracket(); }},
        // LilyPond counts one passage at a time: a second count would end the first.
        {"bracketed volta inside a bracketed volta", true, [] { sw::start_repeat(3); },
         [] { sw::start_repeat(2); }},
        {"bracket inside a bracketed volta", true, [] { sw::start_repeat(3); }, [] { sw::start_bracket(2); }},
        {"bracket inside a bracket", false, [] { sw::start_bracket(3); }, [] { sw::start_bracket(3); }},
        {"bracketed volta inside a bracket", true, [] { sw::start_bracket(3); }, [] { sw::start_repeat(3); }},
    };
    for (const auto& c : cases) {
        start(c.brackets);
        c.before();
        // Needed before the checks: otherwise the text from the setup calls would be taken for
        // output of the refused call.
        console();
        // Copies are taken after the setup, so the comparison below is with the state just before
        // the call, whatever the setup wrote.
        const auto score = file("Repeats.LY");
        const auto records = open_spans();
        // A throw alone is not enough. The three checks that follow would catch a call that wrote
        // part of its text or changed a record before refusing.
        EXPECT_THROW(c.call(), sw::error) << c.label;
        EXPECT_EQ(console(), "") << c.label;
        EXPECT_EQ(file("Repeats.LY"), score) << c.label;
        EXPECT_EQ(open_spans(), records) << c.label;
    }
}

// One score serves all the calls, because a refused call leaves no trace that could affect the
// next.
TEST_F(repeats_test, messages_name_the_routine) {
    start(false);
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[] { sw::stop_repeat(); }, "stop_repeat: no repeat is open"},
        {[] { sw::stop_bracket(); }, "stop_bracket: no measure-counter bracket is open"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached only if the call did not throw, which would otherwise let the case pass
            // without a comparison.
            ADD_FAILURE() << c.message;
        } catch (const sw::error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    try {
        sw::start_repeat(100);
        ADD_FAILURE() << "times 100 accepted";
    } catch (const sw::error& e) {
        // Here just the routine's name and colon are fixed; the rest of the message may change
        // without breaking the test.
        EXPECT_TRUE(std::string(e.what()).starts_with("start_repeat:")) << e.what();
    }
}

}  // namespace
