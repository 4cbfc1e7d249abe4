// Time signatures, tempo marks, clefs, staff lines and style switches: exact text on both channels and the
// exact flag records they leave for later calls.

#include <filesystem>
#include <functional>
#include <limits>

#include "frame.hpp"
#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

// NaN compares false with every bound, so a check that only asks whether a value is too small or
// too large would let it pass. The refusal tables for tempo and style use it for that reason, next
// to the infinities.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Every test starts with a score and one open staff, and the console already emptied. Accepted
// calls are compared through echoed, refused ones through expect_refused, and the temp_ files that
// carry state from call to call are read directly or through flag_records.
class settings_test : public library_test {
  protected:
    void SetUp() override {
        library_test::SetUp();
        fresh_staff();
    }

    // A new score with one staff open, for the next case of a table.
    void fresh_staff() {
        // The score of the previous case may still be open under the same title, so it is dropped
        // before header starts the next one.
        sw::detail::abandon_score();
        sw::header("Settings");
        sw::staff_header();
        // Reading the console also empties it. This drops the echo of header and staff_header, so
        // that the next comparison sees only the call under test.
        console();
    }

    // What one call adds to the console, checked to be exactly what it adds to the score file.
    std::string echoed(const std::function<void()>& call) { return echoed_by("Settings.LY", call); }

    // A refused call throws and leaves the score file, the console and every flag record as they were.
    void expect_refused(const std::function<void()>& call, const std::string& label) {
        // The score and the flags are compared with these copies, but the console is compared with
        // the empty string. A caller must therefore empty the console after its own setup calls.
        const auto score = file("Settings.LY");
        const auto flags = flag_records();
        EXPECT_THROW(call(), sw::error) << label;
        EXPECT_EQ(console(), "") << label;
        EXPECT_EQ(file("Settings.LY"), score) << label;
        EXPECT_EQ(flag_records(), flags) << label;
    }

    // All records are joined into one string, so a single comparison covers their contents and
    // whether they exist. A refused call that merely creates a record is caught too, because
    // "missing" would change to the file's text.
    std::string flag_records() {
        std::string all;
        for (const char* name :
             {"temp_TIMESIG_first", "temp_KORVATH", "temp_TEMPO_first", "temp_STYLE_FREE_METER"}) {
            all += name;
            all += std::filesystem::exists(name) ? ": " + file(name) : std::string(" missing\n");
        }
        return all;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Time signatures

struct timesig_case {
    const char* label;
    // Its echo is discarded before the call is made; only the state it leaves counts.
    std::function<void()> before;  // earlier calls of the staff
    std::function<void()> call;
    const char* expected;
    // "T\n" stands for a free meter and "F\n" for a measured one. The record follows the last real
    // change, not the text written: with the free-meter style switched off, a denominator of 0
    // writes 4/4 and leaves the record alone.
    const char* korvath;  // "temp_KORVATH" afterwards
};

// The text depends on four things that the cases vary: whether the staff already has a signature,
// whether the current meter is free, whether the free-meter style is on, and the options of the
// call.
TEST_F(settings_test, timesig_writes_meters_bar_lines_and_free_meter_passages) {
    // The dotted half fills the 3/4 bar and leaves its line of notes open. The next signature must
    // end that line, either with a bar line or with a bare line end.
    const auto measured = [] {
        sw::timesig(3, 4);
        sw::note(60, "2.");
    };
    const auto free_style = [] { sw::style({.free_meter = true}); };
    // The style has to be on before timesig(0, 0); otherwise that call would write 4/4 and no free
    // passage would be open for the case.
    const auto free_passage = [=] {
        free_style();
        measured();
        sw::timesig(0, 0);
        sw::note(62, "8");
    };
    // With no earlier call the signature is the staff's first, which gets neither a bar line, even
    // when asked for, nor a leading line end.
    const auto nothing = [] {};
    // A bar line asked for at a change is double when the new signature is visible, and single
    // when it is hidden or when a free meter follows a free one. A given hidden_all overrules
    // hidden: false cancels it, true moves the override from Staff to Score for a measured meter.
    // A free meter keeps its Staff override whatever the options say.
    const timesig_case cases[] = {
        {"first call, bar line asked for", nothing, [] { sw::timesig(3, 4, {.bar_line = true}); },
         "  \\time 3/4\n", "F\n"},
        {"change with a bar line", measured, [] { sw::timesig(6, 8, {.bar_line = true}); },
         " \\bar \"||\" \n  \\time 6/8\n", "F\n"},
        {"change without a bar line", measured, [] { sw::timesig(6, 8); }, "\n  \\time 6/8\n", "F\n"},
        {"hidden change", measured, [] { sw::timesig(2, 4, {.hidden = true, .bar_line = true}); },
         " \\bar \"|\" \n  \\once \\override Staff.TimeSignature.stencil = ##f\n  \\time 2/4\n", "F\n"},
        {"hidden cancelled by a given hidden_all", measured,
         [] { sw::timesig(2, 4, {.hidden = true, .bar_line = true, .hidden_all = false}); },
         " \\bar \"||\" \n  \\time 2/4\n", "F\n"},
        {"hidden in all staves", measured,
         [] { sw::timesig(2, 4, {.hidden = true, .bar_line = true, .hidden_all = true}); },
         " \\bar \"|\" \n  \\once \\override Score.TimeSignature.stencil = ##f\n  \\time 2/4\n", "F\n"},
        {"first call opens a free meter", free_style, [] { sw::timesig(0, 0, {.bar_line = true}); },
         "  \\cadenzaOff\n  \\cadenzaOn\n  \\once \\override Staff.TimeSignature.stencil = ##f\n", "T\n"},
        {"free meter after a measured one",
         [=] {
             // The style does nothing to the 3/4 that follows it, but it lets the 7/0 under test
             // open a free meter. The 7 leaves no trace in the expected text.
             free_style();
             measured();
         },
         [] { sw::timesig(7, 0, {.hidden = true, .bar_line = true, .hidden_all = true}); },
         " \\bar \"|\" \n  \\cadenzaOff\n  \\cadenzaOn\n  \\once \\override Staff.TimeSignature.stencil "
         "= ##f\n",
         "T\n"},
        {"free meter after a measured one, not hidden",
         [=] {
             // The setup is that of the case before; without the hidden options the bar line turns
             // from single to double.
             free_style();
             measured();
         },
         [] { sw::timesig(0, 0, {.bar_line = true}); },
         " \\bar \"||\" \n  \\cadenzaOff\n  \\cadenzaOn\n  \\once \\override "
         "Staff.TimeSignature.stencil = ##f\n",
         "T\n"},
        {"free meter after a free meter", free_passage, [] { sw::timesig(0, 0, {.bar_line = true}); },
         " \\bar \"|\" \n  \\cadenzaOff\n  \\cadenzaOn\n  \\once \\override Staff.TimeSignature.stencil "
         "= ##f\n",
         "T\n"},
        {"measured after a free meter", free_passage, [] { sw::timesig(5, 4, {.bar_line = true}); },
         " \\bar \"||\" \n  \\cadenzaOff\n  \\time 5/4\n", "F\n"},
        {"free-meter style off: 4/4 on the first call", nothing, [] { sw::timesig(7, 0); }, "  \\time 4/4\n",
         "F\n"},
        {"free-meter style off: the free-meter flag is kept",
         [=] {
             // The style is switched off inside a free passage. The next denominator of 0 is
             // written as 4/4, yet the bar line is single and the record stays "T\n", as from one
             // free meter to another.
             free_passage();
             sw::style({.free_meter = false});
         },
         [] { sw::timesig(3, 0, {.bar_line = true}); }, " \\bar \"|\" \n  \\time 4/4\n", "T\n"},
        {"two-digit numerator", nothing, [] { sw::timesig(12, 8); }, "  \\time 12/8\n", "F\n"},
        {"two-digit denominator", nothing, [] { sw::timesig(5, 16); }, "  \\time 5/16\n", "F\n"},
        {"widest fields", nothing, [] { sw::timesig(999, 99); }, "  \\time 999/99\n", "F\n"},
        {"three-digit numerator", nothing, [] { sw::timesig(105, 16); }, "  \\time 105/16\n", "F\n"},
        {"the numerator is not consulted for a free meter", nothing, [] { sw::timesig(-5000, 0); },
         "  \\time 4/4\n", "F\n"},
    };
    // Each case needs its own staff, since one signature would turn every later case into a change
    // and pass on its free-meter record.
    for (const auto& c : cases) {
        fresh_staff();
        c.before();
        console();
        EXPECT_EQ(echoed(c.call), c.expected) << c.label;
        // Any accepted call uses up the first signature, including one that opens a free meter or
        // falls back to 4/4.
        EXPECT_EQ(file("temp_TIMESIG_first"), "F\n") << c.label;
        EXPECT_EQ(file("temp_KORVATH"), c.korvath) << c.label;
    }
}

TEST_F(settings_test, a_change_of_meter_completes_the_pending_line_of_notes) {
    sw::timesig(3, 4);
    sw::note(60, "2.");
    sw::timesig(6, 8, {.bar_line = true});
    sw::note(62, "2.");
    sw::timesig(2, 4);
    // Notes are written without a line end. The bar line therefore joins the line of c'2. and
    // closes it, while the change without a bar line closes the line of d'2. with a line end
    // alone.
    const std::string staff = "  \\time 3/4\n c'2. \\bar \"||\" \n  \\time 6/8\n d'2.\n  \\time 2/4\n";
    EXPECT_TRUE(file("Settings.LY").ends_with("A = {\n" + staff)) << file("Settings.LY");
    EXPECT_EQ(console(), staff);
}

TEST_F(settings_test, timesig_starts_afresh_in_every_staff) {
    sw::style({.free_meter = true});
    sw::timesig(0, 0);
    sw::end_of_staff(0);
    sw::staff_header();
    console();
    // The last staff had used up its first signature; staff_header sets the record back to "T\n".
    EXPECT_EQ(file("temp_TIMESIG_first"), "T\n");
    // The free meter of the last staff does not reach the first signature of this one.
    EXPECT_EQ(echoed([] { sw::timesig(3, 4, {.bar_line = true}); }), "  \\cadenzaOff\n  \\time 3/4\n");
    // The 3/4 had to write \cadenzaOff because the last staff ended in a free meter, but as a
    // first signature it got no bar line. The record now reads measured again.
    EXPECT_EQ(file("temp_KORVATH"), "F\n");
}

TEST_F(settings_test, timesig_refuses_meters_that_would_not_engrave) {
    // The limits are 1 to 999 for the numerator and 1 to 99 for the denominator, the widest
    // accepted meter being 999/99 in the table above. Only a denominator of 0 means a free meter:
    // 0/4 and 0/-1 are refused.
    const struct {
        int numerator;
        int denominator;
    } cases[] = {{1000, 4}, {4, 100}, {4, -1}, {4, -16}, {0, 4}, {-3, 4}, {0, -1}};
    // One staff serves all cases, because a refused call must leave nothing behind that the next
    // could meet.
    for (const auto& c : cases) {
        expect_refused([&] { sw::timesig(c.numerator, c.denominator, {.bar_line = true}); },
                       std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
    }
    // The same after a first signature: no bar line, no line end.
    sw::timesig(3, 4);
    // An open line of notes and an earlier signature are what make a bar line due. A timesig that
    // wrote it before checking the meter would be caught here.
    sw::note(60, "2.");
    console();
    expect_refused([] { sw::timesig(0, 8, {.bar_line = true}); }, "0/8 as a change");
}

TEST_F(settings_test, settings_need_an_open_staff_or_score) {
    sw::detail::abandon_score();
    sw::header("Settings");  // no staff yet: no first-signature or first-tempo flag
    console();
    expect_refused([] { sw::timesig(3, 4); }, "timesig before staff_header");
    expect_refused([] { sw::tempo("4", 60); }, "tempo before staff_header");
    // Once footer has closed the score, the clef, staff line and style calls must throw as well,
    // not only the two that need a staff.
    footer_without_engraver({.pdf = false, .midi = false});
    console();
    EXPECT_THROW(sw::timesig(3, 4), sw::error);
    EXPECT_THROW(sw::tempo("4", 60), sw::error);
    EXPECT_THROW(sw::clef(), sw::error);
    EXPECT_THROW(sw::staff_no_of_lines(), sw::error);
    // Even a call without a single switch throws here, although with a score open it simply writes
    // nothing.
    EXPECT_THROW(sw::style({}), sw::error);
    EXPECT_EQ(console(), "");
}

// ---------------------------------------------------------------------------------------------------------------
// Tempo marks

TEST_F(settings_test, tempo_marks_in_their_plain_and_markup_forms) {
    // In the plain form a tempo fills three columns, so 60 becomes " 60" and the range 60 to 80 "
    // 60- 80". Offsets have four columns and one decimal; a lone y of -2.0 is paired with an x of
    // 0.0. Padding has three, which is why -0.5 appears as "-.5". Either circa or straight_flag
    // selects the markup form, where padding and offsets go to the RehearsalMark and a hidden
    // \tempo carries the lower end.
    const struct {
        const char* label;
        std::function<void()> call;
        const char* expected;
    } cases[] = {
        {"plain", [] { sw::tempo("4", 120); }, "  \\tempo 4 = 120\n"},
        {"plain, two digits", [] { sw::tempo("4", 60); }, "  \\tempo 4 =  60\n"},
        {"trailing blanks dropped", [] { sw::tempo("4.  ", 60); }, "  \\tempo 4. =  60\n"},
        {"breve", [] { sw::tempo("\\breve", 40); }, "  \\tempo \\breve =  40\n"},
        {"range", [] { sw::tempo("4", 60, {.bpm_upper = 80}); }, "  \\tempo 4 =  60- 80\n"},
        {"upper end 0 is no range", [] { sw::tempo("4", 60, {.bpm_upper = 0}); }, "  \\tempo 4 =  60\n"},
        {"only a y offset", [] { sw::tempo("4", 120, {.y_offset = -2.0}); },
         "  \\once \\override Score.MetronomeMark.extra-offset = #'( 0.0 . -2.0)\n  \\tempo 4 = 120\n"},
        {"padding and offsets at their limits",
         [] { sw::tempo("8", 999, {.padding = -0.5, .x_offset = 99.9, .y_offset = -9.9}); },
         "  \\once \\override Score.MetronomeMark.padding = #-.5\n"
         "  \\once \\override Score.MetronomeMark.extra-offset = #'(99.9 . -9.9)\n"
         "  \\tempo 8 = 999\n"},
        {"circa", [] { sw::tempo("4", 60, {.circa = true}); },
         "  \\once \\set Score.tempoHideNote = ##t\n"
         "  \\tempo 4 =  60\n"
         "  \\once \\override Score.RehearsalMark.self-alignment-X = #LEFT\n"
         "  \\mark \\markup {\n"
         "    \\concat { \\small {\n"
         "      \\general-align #Y #DOWN \\note #\"4\" #1 \\larger \" = ca. 60\" }\n"
         "    }\n"
         "  }\n"},
        {"circa with a range: the hidden tempo carries the lower end",
         [] { sw::tempo("4", 60, {.bpm_upper = 72, .circa = true}); },
         "  \\once \\set Score.tempoHideNote = ##t\n"
         "  \\tempo 4 =  60\n"
         "  \\once \\override Score.RehearsalMark.self-alignment-X = #LEFT\n"
         "  \\mark \\markup {\n"
         "    \\concat { \\small {\n"
         "      \\general-align #Y #DOWN \\note #\"4\" #1 \\larger \" = ca. 60 - 72\" }\n"
         "    }\n"
         "  }\n"},
        {"straight flag with padding, offsets and a one-digit tempo",
         [] {
             // Without circa the text lacks "ca." but keeps the markup. In it the 8 takes two
             // columns, not the three of the hidden \tempo line.
             sw::tempo("8.", 8, {.bpm_upper = 120, .padding = 2.5, .x_offset = 1.0, .straight_flag = true});
         },
         "  \\once \\override Score.RehearsalMark.padding = #2.5\n"
         "  \\once \\override Score.RehearsalMark.extra-offset = #'( 1.0 .  0.0)\n"
         "  \\once \\set Score.tempoHideNote = ##t\n"
         "  \\tempo 8. =   8\n"
         "  \\once \\override Score.RehearsalMark.self-alignment-X = #LEFT\n"
         "  \\mark \\markup {\n"
         "    \\override #'(flag-style . modern-straight-flag)\n"
         "    \\concat { \\small {\n"
         "      \\general-align #Y #DOWN \\note #\"8.\" #1 \\larger \" =  8 - 120\" }\n"
         "    }\n"
         "  }\n"},
    };
    for (const auto& c : cases) {
        // In a shared staff every case after the first would begin with a double bar line.
        fresh_staff();
        EXPECT_EQ(echoed(c.call), c.expected) << c.label;
        // This record has a leading blank, unlike that of the first signature, and the comparison
        // is exact.
        EXPECT_EQ(file("temp_TEMPO_first"), " F\n") << c.label;
    }
}

TEST_F(settings_test, a_later_tempo_of_the_staff_follows_a_double_bar_line) {
    EXPECT_EQ(file("temp_TEMPO_first"), " T\n");
    sw::tempo("4", 120);
    sw::note(60, "1");
    console();
    // The double bar line comes without being asked for, solely because the staff already has a
    // tempo. It stands on the open line of c'1 and ends it.
    EXPECT_EQ(echoed([] { sw::tempo("2", 60); }), " \\bar \"||\" \n  \\tempo 2 =  60\n");
    EXPECT_TRUE(file("Settings.LY").ends_with("  \\tempo 4 = 120\n c'1 \\bar \"||\" \n  \\tempo 2 =  60\n"));
    EXPECT_EQ(file("temp_TEMPO_first"), " F\n");
    sw::end_of_staff();
    sw::staff_header();
    console();
    // staff_header makes the next tempo a first one again, so the same call now writes no bar
    // line.
    EXPECT_EQ(echoed([] { sw::tempo("2", 60); }), "  \\tempo 2 =  60\n");
}

TEST_F(settings_test, tempo_refuses_what_would_not_engrave) {
    // The cases cover the duration text, then the tempo numbers, then the reals. Some have
    // accepted neighbours in the table of forms: trailing blanks, \breve in the plain form, an
    // upper end of 0. Reals are judged as they would be printed: 9.96 would round to 10.0, so it
    // is refused like 10.0 itself.
    const struct {
        const char* label;
        std::function<void()> call;
    } cases[] = {
        {"empty duration", [] { sw::tempo("", 60); }},
        {"blank duration", [] { sw::tempo("   ", 60); }},
        {"duration over 9 characters", [] { sw::tempo("4.........", 60); }},
        {"not a note value", [] { sw::tempo("3", 60); }},
        {"a multiplied duration", [] { sw::tempo("4*2", 60); }},
        {"a word", [] { sw::tempo("x", 60); }},
        {"a value shorter than LilyPond draws", [] { sw::tempo("512", 60); }},
        {"a leading blank", [] { sw::tempo(" 4", 60); }},
        {"a quote", [] { sw::tempo("4\"", 60); }},
        {"a line break", [] { sw::tempo("4\n", 60); }},
        {"breve drawn as a note", [] { sw::tempo("\\breve", 60, {.circa = true}); }},
        {"tempo 0", [] { sw::tempo("4", 0); }},
        {"negative tempo", [] { sw::tempo("4", -5); }},
        {"tempo over 999", [] { sw::tempo("4", 1000); }},
        {"negative tempo in the markup form", [] { sw::tempo("4", -5, {.straight_flag = true}); }},
        {"negative upper end", [] { sw::tempo("4", 60, {.bpm_upper = -80}); }},
        {"upper end over 999", [] { sw::tempo("4", 60, {.bpm_upper = 1000}); }},
        {"upper end over 999 in the markup form",
         [] { sw::tempo("4", 60, {.bpm_upper = 1000, .circa = true}); }},
        {"padding 10.0", [] { sw::tempo("4", 60, {.padding = 10.0}); }},
        {"padding -1.0", [] { sw::tempo("4", 60, {.padding = -1.0}); }},
        {"padding rounding to 10.0", [] { sw::tempo("4", 60, {.padding = 9.96}); }},
        {"padding NaN", [] { sw::tempo("4", 60, {.padding = nan}); }},
        {"x offset 100.0", [] { sw::tempo("4", 60, {.x_offset = 100.0}); }},
        {"y offset -10.0", [] { sw::tempo("4", 60, {.circa = true, .y_offset = -10.0}); }},
        {"infinite offset", [] { sw::tempo("4", 60, {.y_offset = inf}); }},
    };
    for (const auto& c : cases) expect_refused(c.call, c.label);
    // Nor after a first tempo: the double bar line is not written either.
    sw::tempo("4", 60);
    // With one tempo accepted and a line of notes open, the next mark would begin with a bar line.
    // The tempo has to be checked before that is written.
    sw::note(60, "1");
    console();
    expect_refused([] { sw::tempo("4", 0); }, "tempo 0 as a later mark");
}

// ---------------------------------------------------------------------------------------------------------------
// Clef and staff lines

TEST_F(settings_test, clef_lines) {
    // The second argument has three states: left out, it writes no stencil line; false reverts the
    // stencil; true removes it. Numbers outside 1 to 5 name no clef, but the stencil line is still
    // written, as for 0 with true and -1 with false.
    const struct {
        std::function<void()> call;
        const char* expected;
    } cases[] = {
        {[] { sw::clef(); }, "  \\clef treble\n"},
        {[] { sw::clef(2, false); }, "  \\revert Staff.Clef.stencil\n  \\clef bass\n"},
        {[] { sw::clef(0, true); }, "  \\override Staff.Clef.stencil = ##f\n"},
        {[] { sw::clef(1, true); }, "  \\override Staff.Clef.stencil = ##f\n  \\clef treble\n"},
        {[] { sw::clef(3); }, "  \\clef alto\n"},
        {[] { sw::clef(4); }, "  \\clef tenor\n"},
        {[] { sw::clef(5); }, "  \\clef percussion\n"},
        {[] { sw::clef(6); }, ""},
        {[] { sw::clef(-1, false); }, "  \\revert Staff.Clef.stencil\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(echoed(c.call), c.expected);
}

TEST_F(settings_test, staff_lines) {
    const struct {
        // An absent value differs from 0: it reverts the line count and restarts the staff, while
        // 0 only stops the staff. -1 starts it again without touching the count, and anything
        // lower writes nothing.
        std::optional<int> lines;
        const char* expected;
    } cases[] = {
        {1, "\n  \\stopStaff\n  \\override Staff.StaffSymbol.line-count = #1\n  \\startStaff\n"},
        {9, "\n  \\stopStaff\n  \\override Staff.StaffSymbol.line-count = #9\n  \\startStaff\n"},
        {0, "\n  \\stopStaff\n"},
        {-1, "\n  \\startStaff\n"},
        {std::nullopt, "\n  \\stopStaff\n  \\revert Staff.StaffSymbol.line-count\n  \\startStaff\n"},
        {-2, ""},
        {-5, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(echoed([&] { sw::staff_no_of_lines(c.lines); }), c.expected);

    // The empty line completes a pending line of notes; -5 leaves it open.
    sw::note(60, "4");
    console();
    // The call that writes nothing comes first, so the line of c'4 is still open when the 0
    // supplies its line end.
    EXPECT_EQ(echoed([] { sw::staff_no_of_lines(-5); }), "");
    EXPECT_EQ(echoed([] { sw::staff_no_of_lines(0); }), "\n  \\stopStaff\n");
    // The \startStaff before the note comes from the std::nullopt case, the last in the table to
    // write anything.
    EXPECT_TRUE(file("Settings.LY").ends_with("  \\startStaff\n c'4\n  \\stopStaff\n"));

    // A new open line of notes would show a line end written before the count is checked. 10 is
    // the first count refused; the table accepts 9.
    sw::note(60, "4");
    console();
    expect_refused([] { sw::staff_no_of_lines(10); }, "10 lines");
    expect_refused([] { sw::staff_no_of_lines(100); }, "100 lines");
}

// ---------------------------------------------------------------------------------------------------------------
// Style switches

const std::string all_switches_on =
    "  \\set Score.barNumberVisibility = #all-bar-numbers-visible\n"
    "  \\autoBeamOn\n"
    "  \\accidentalStyle Score.dodecaphonic\n"
    "  \\override Accidental.hide-tied-accidental-after-break = ##f\n"
    "  \\set Staff.pedalSustainStyle = #'mixed\n"
    "  \\set countPercentRepeats = ##t\n"
    "  \\numericTimeSignature\n"
    "  \\compressFullBarRests\n"
    "  \\override Flag.stencil = #modern-straight-flag\n"
    "  \\override Staff.Stem.stemlet-length = 0.75\n"
    "  \\override Beam.auto-knee-gap = 5.5\n"
    "  \\override Score.TrillSpanner.to-barline = ##t\n"
    "  \\override Score.Beam.breakable = ##t\n"
    "  \\override DynamicLineSpanner.staff-padding = 99.9\n"
    "  \\override Staff.BarLine.stencil = ##f\n"
    "  \\override Staff.TimeSignature.stencil = ##f\n"
    "  \\override Score.SpacingSpanner.spacing-increment =  1.2\n"
    "  \\textLengthOn\n"
    "  \\override Staff.DynamicText.extra-spacing-width = #'(-0.5 . 0.5)\n";

// Off is not the mirror of on for every switch: some lines revert, some set ##f, and bar numbers
// change a different property. For tied accidentals the property hides them, so off writes ##t.
// Dynamics spacing adds an empty line and a \break when off. free_meter has no line in either
// text.
const std::string all_switches_off =
    "  \\override Score.BarNumber.stencil = ##f\n"
    "  \\autoBeamOff\n"
    "  \\accidentalStyle Score.default\n"
    "  \\override Accidental.hide-tied-accidental-after-break = ##t\n"
    "  \\set Staff.pedalSustainStyle = #'text\n"
    "  \\set countPercentRepeats = ##f\n"
    "  \\defaultTimeSignature\n"
    "  \\expandFullBarRests\n"
    "  \\revert Flag.stencil\n"
    "  \\override Staff.Stem.stemlet-length = ##f\n"
    "  \\override Beam.auto-knee-gap = ##f\n"
    "  \\revert Score.TrillSpanner.to-barline\n"
    "  \\override Score.Beam.breakable = ##f\n"
    "  \\override DynamicLineSpanner.staff-padding = -9.9\n"
    "  \\revert Staff.BarLine.stencil\n"
    "  \\revert Staff.TimeSignature.stencil\n"
    "  \\override Score.SpacingSpanner.spacing-increment =  0.0\n"
    "  \\textLengthOff\n"
    "\n"
    "  \\break\n"
    "  \\override Staff.DynamicText.extra-spacing-width = #'(+inf.0 . -inf.0)\n";

// Every option is given, so that no line can be missing unnoticed. The initializers must keep the
// order in which StyleOptions declares its members, or the code does not compile.
sw::StyleOptions every_switch(bool on, double padding, double spacing) {
    return {.bar_numbers = on,
            .auto_beam = on,
            .dodecaphonic = on,
            .tied_accidentals = on,
            .pedal_mixed = on,
            .count_percent = on,
            .numeric_time = on,
            .compress_rests = on,
            .straight_flags = on,
            .stemlets = on,
            .knee_gap = on,
            .free_meter = on,
            .trill_to_barline = on,
            .breakable_beams = on,
            .dynamics_padding = padding,
            .hide_barlines = on,
            .hide_timesig = on,
            .spacing = spacing,
            .text_length = on,
            .dynamics_spacing = on};
}

TEST_F(settings_test, style_writes_every_given_switch_in_order) {
    // 99.9 here and -9.9 below are the outermost paddings that fit four columns with one decimal;
    // shorter values are filled with a blank, as in " 1.2".
    EXPECT_EQ(echoed([] { sw::style(every_switch(true, 99.9, 1.2)); }), all_switches_on);
    EXPECT_EQ(file("temp_STYLE_FREE_METER"), " T\n");
    // The open line of notes shows that style, unlike a change of meter, puts no line end before
    // its first line.
    sw::note(60, "4");
    console();
    EXPECT_EQ(echoed([] { sw::style(every_switch(false, -9.9, 0.0)); }), all_switches_off);
    // The switch lines complete the pending line of notes.
    EXPECT_NE(file("Settings.LY").find(" c'4  \\override Score.BarNumber.stencil = ##f\n"),
              std::string::npos);
    EXPECT_EQ(file("temp_STYLE_FREE_METER"), " F\n");
}

TEST_F(settings_test, style_switches_one_at_a_time) {
    // Options left out write nothing, which sets them apart from options given as false. A spacing
    // of 99.94 is accepted because it rounds down to 99.9.
    const struct {
        sw::StyleOptions options;
        const char* expected;
    } cases[] = {
        {{}, ""},
        {{.auto_beam = false}, "  \\autoBeamOff\n"},
        {{.tied_accidentals = false}, "  \\override Accidental.hide-tied-accidental-after-break = ##t\n"},
        {{.tied_accidentals = true}, "  \\override Accidental.hide-tied-accidental-after-break = ##f\n"},
        {{.knee_gap = false}, "  \\override Beam.auto-knee-gap = ##f\n"},
        {{.knee_gap = true}, "  \\override Beam.auto-knee-gap = 5.5\n"},
        {{.trill_to_barline = false}, "  \\revert Score.TrillSpanner.to-barline\n"},
        {{.dynamics_padding = 2.5}, "  \\override DynamicLineSpanner.staff-padding =  2.5\n"},
        {{.dynamics_padding = -2.5}, "  \\override DynamicLineSpanner.staff-padding = -2.5\n"},
        {{.spacing = 1.2}, "  \\override Score.SpacingSpanner.spacing-increment =  1.2\n"},
        {{.spacing = 99.94}, "  \\override Score.SpacingSpanner.spacing-increment = 99.9\n"},
        {{.dynamics_spacing = true}, "  \\override Staff.DynamicText.extra-spacing-width = #'(-0.5 . 0.5)\n"},
        {{.dynamics_spacing = false},
         "\n  \\break\n  \\override Staff.DynamicText.extra-spacing-width = #'(+inf.0 . -inf.0)\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(echoed([&] { sw::style(c.options); }), c.expected) << c.expected;
    // None of the cases gives free_meter, so its record must still stand as it did in the new
    // staff.
    EXPECT_EQ(file("temp_STYLE_FREE_METER"), " F\n");
}

TEST_F(settings_test, free_meter_switch_writes_only_its_flag) {
    EXPECT_EQ(echoed([] { sw::style({.free_meter = true}); }), "");
    EXPECT_EQ(file("temp_STYLE_FREE_METER"), " T\n");
    // The flag outlives the staff.
    sw::end_of_staff();
    sw::staff_header();
    // This uses up the first signature of the new staff, so the free meter below counts as a
    // change and starts with a line end. Had the flag been lost with the old staff, that call
    // would write 4/4.
    sw::timesig(4, 4);
    console();
    EXPECT_EQ(echoed([] { sw::timesig(0, 0); }),
              "\n  \\cadenzaOff\n  \\cadenzaOn\n  \\once \\override Staff.TimeSignature.stencil = ##f\n");
    // Given together with another switch, free_meter still adds no text of its own; only the
    // record changes.
    EXPECT_EQ(echoed([] { sw::style({.auto_beam = true, .free_meter = false}); }), "  \\autoBeamOn\n");
    EXPECT_EQ(file("temp_STYLE_FREE_METER"), " F\n");
}

TEST_F(settings_test, style_refuses_reals_outside_their_columns) {
    // Each case also turns free_meter on, so a style that stored the flag before checking the
    // reals would change its record and fail. The last case surrounds the bad spacing with
    // switches that write lines, none of which may appear. Padding may be negative down to -9.9,
    // spacing not at all, and 99.96 is refused since it rounds to 100.0.
    const struct {
        const char* label;
        sw::StyleOptions options;
    } cases[] = {
        {"padding 100.0", {.free_meter = true, .dynamics_padding = 100.0}},
        {"padding rounding to 100.0", {.free_meter = true, .dynamics_padding = 99.96}},
        {"padding -10.0", {.free_meter = true, .dynamics_padding = -10.0}},
        {"padding NaN", {.free_meter = true, .dynamics_padding = nan}},
        {"padding infinite", {.free_meter = true, .dynamics_padding = -inf}},
        {"spacing 100.0", {.free_meter = true, .spacing = 100.0}},
        {"negative spacing", {.free_meter = true, .spacing = -0.5}},
        {"spacing NaN", {.auto_beam = true, .free_meter = true, .spacing = nan, .dynamics_spacing = false}},
    };
    for (const auto& c : cases) expect_refused([&] { sw::style(c.options); }, c.label);
}

}  // namespace
