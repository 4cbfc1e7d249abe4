// Pickup bars, alternative endings and lyrics as text: what each call writes on both channels, and the calls
// refused before they write anything. Also the two mends of the score blocks: the own voices of a staff
// merged as a voice, and key signatures left out of the MIDI where a transposition takes them beyond 7 flats.

#include <filesystem>
#include <functional>
#include <string>

#include "frame.hpp"
#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

class form_test : public library_test {
  protected:
    void start(const sw::StaffOptions& staff = {}) {
        sw::detail::abandon_score();  // the case before may leave its score unfinished
        sw::header("Notation");
        sw::staff_header(staff);
        console();
    }
    // What the calls add to the score file; the console must show the same text.
    std::string added_by(const std::function<void()>& calls) {
        const auto before = file("Notation.LY").size();
        calls();
        const std::string added = file("Notation.LY").substr(before);
        EXPECT_EQ(console(), added);
        return added;
    }
    // A refused call writes nothing.
    void expect_refused(const char* label, const std::function<void()>& call) {
        const auto before = file("Notation.LY");
        console();
        EXPECT_THROW(call(), sw::error) << label;
        EXPECT_EQ(file("Notation.LY"), before) << label;
        EXPECT_EQ(console(), "") << label;
    }
    // The score blocks that the footer writes (LilyPond kept out of reach).
    std::string blocks() {
        const auto before = file("Notation.LY").size();
        footer_without_engraver();
        return file("Notation.LY").substr(before);
    }
};

struct text_case {
    const char* label;
    std::function<void()> calls;
    const char* text;
};

TEST_F(form_test, pickups_and_endings) {
    const text_case cases[] = {
        {"pickup of an eighth", [] { sw::partial("8"); }, "  \\partial 8\n"},
        {"pickup of a dotted quarter", [] { sw::partial("4.  "); }, "  \\partial 4.\n"},
        {"pickup of three quarters", [] { sw::partial("4*3"); }, "  \\partial 4*3\n"},
        {"two endings",
         [] {
             sw::start_repeat();
             sw::note(60, "2");
             sw::stop_repeat();
             sw::start_ending();
             sw::note(62, "2");
             sw::stop_ending();
             sw::start_ending();
             sw::note(64, "4");
             sw::stop_ending(true);
         },
         "  \\repeat volta 2 { c'2 } \\alternative { { d'2 } { e'4 } }"},
        {"three endings of a repeat played three times",
         [] {
             sw::start_repeat(3);
             sw::note(60, "1");
             sw::stop_repeat();
             for (int pitch : {62, 64}) {
                 sw::start_ending();
                 sw::note(pitch, "1");
                 sw::stop_ending();
             }
             sw::start_ending();
             sw::note(65, "1");
             sw::stop_ending(true);
         },
         "  \\mark \\markup {\"3x\"} \\repeat volta 3 { c'1 } \\alternative { { d'1 } { e'1 } { f'1 } }"},
        {"a repeat inside an ending",
         [] {
             sw::start_repeat();
             sw::stop_repeat();
             sw::start_ending();
             sw::start_repeat(2, true);
             sw::note(60, "1");
             sw::stop_repeat();
             sw::stop_ending();
             sw::start_ending();
             sw::stop_ending(true);
         },
         "  \\repeat volta 2 { } \\alternative { {  \\repeat percent 2 { c'1 } } { } }"},
    };
    for (const auto& c : cases) {
        start();
        EXPECT_EQ(added_by(c.calls), c.text) << c.label;
    }
}

TEST_F(form_test, endings_that_would_break_the_repeat_are_refused) {
    struct refused_case {
        const char* label;
        bool brackets;
        std::function<void()> before;
        std::function<void()> call;
    };
    const auto volta = [] {
        sw::start_repeat();
        sw::note(60, "1");
        sw::stop_repeat();
    };
    const auto one_ending = [volta] {
        volta();
        sw::start_ending();
        sw::note(62, "1");
        sw::stop_ending();
    };
    const refused_case cases[] = {
        {"no repeat before", false, [] {}, [] { sw::start_ending(); }},
        {"a note between repeat and ending", false, [volta] { volta(), sw::note(60, "4"); },
         [] { sw::start_ending(); }},
        {"a line of the program's own in between", false,
         [volta] { volta(), sw::score_file() << "  % mine\n"; }, [] { sw::start_ending(); }},
        {"after a percent repeat", false,
         [] {
             sw::start_repeat(2, true);
             sw::stop_repeat();
         },
         [] { sw::start_ending(); }},
        {"after a count bracket's repeat", true, volta, [] { sw::start_ending(); }},
        {"a repeat played once", false,
         [] {
             sw::start_repeat(1);
             sw::stop_repeat();
         },
         [] { sw::start_ending(); }},
        {"more endings than times", false,
         [one_ending] {
             one_ending();
             sw::start_ending();
             sw::stop_ending();
         },
         [] { sw::start_ending(); }},
        {"a note between two endings", false, [one_ending] { one_ending(), sw::note(60, "4"); },
         [] { sw::start_ending(); }},
        {"a single ending", false,
         [volta] {
             volta();
             sw::start_ending();
         },
         [] { sw::stop_ending(true); }},
        {"no ending open", false, one_ending, [] { sw::stop_ending(); }},
        {"a repeat between two endings", false, one_ending, [] { sw::start_repeat(); }},
        {"a repeat left open in an ending", false,
         [volta] {
             volta();
             sw::start_ending();
             sw::start_repeat();
         },
         [] { sw::stop_ending(); }},
        {"the outer repeat closed inside an ending", false,
         [volta] {
             sw::start_repeat();
             volta();
             sw::start_ending();
         },
         [] { sw::stop_repeat(); }},
        {"a pickup of no duration", false, [] {}, [] { sw::partial("3"); }},
        {"a blank pickup", false, [] {}, [] { sw::partial("  "); }},
    };
    for (const auto& c : cases) {
        sw::detail::abandon_score();
        sw::header("Notation");
        if (c.brackets) sw::repetiton_brackets_snippet();
        sw::staff_header();
        c.before();
        expect_refused(c.label, c.call);
    }
}

TEST_F(form_test, lyrics_are_a_verse_under_their_staff) {
    start({.name = "Voice"});
    sw::note(64, "8");
    sw::note(63, "8");
    sw::note(64, "4");
    sw::end_of_staff();
    console();
    EXPECT_EQ(added_by([] { sw::lyrics("Für E -- li __"); }),
              "AVerseOne = \\lyricmode { Für E -- li __ }\n\n");
    // Anything but words of letters is quoted, so that LilyPond prints it instead of reading a duration or a
    // command; "_" skips a note.
    EXPECT_EQ(added_by([] { sw::lyrics("1. la _ {x} \"y\" a\\b, don't"); }),
              "AVerseTwo = \\lyricmode { \"1.\" la _ \"{x}\" \"\\\"y\\\"\" \"a\\\\b,\" don't }\n\n");
    sw::staff_header();
    sw::note(60, "2");
    sw::end_of_staff();
    const std::string score = blocks();
    EXPECT_NE(score.find("\n       \\A \\addlyrics \\AVerseOne \\addlyrics \\AVerseTwo\n"), std::string::npos)
        << score;
    // The MIDI block has no lyrics, and a staff without verses stays as it was.
    EXPECT_NE(score.find("\\unfoldRepeats\n  <<\n    \\new Staff = \"A\"\n       \\A\n"), std::string::npos)
        << score;
    EXPECT_NE(score.find("\n       \\B\n"), std::string::npos) << score;
}

TEST_F(form_test, lyrics_without_a_place_are_refused) {
    const auto closed = [](const sw::StaffOptions& options) {
        sw::staff_header(options);
        sw::note(60, "1");
        sw::end_of_staff();
    };
    struct refused_case {
        const char* label;
        std::function<void()> before;
        const char* syllables;
    };
    const refused_case cases[] = {
        {"no staff yet", [] {}, "la"},
        {"inside the staff", [] { sw::staff_header(); }, "la"},
        {"a voice of a merged staff", [closed] { closed({.voice_group = 1}); }, "la"},
        {"an autochange staff", [closed] { closed({.staff_type = sw::staff_type::autochange}); }, "la"},
        {"no syllable", [closed] { closed({}); }, " -- __ _ "},
        {"a hyphen at the end", [closed] { closed({}); }, "la --"},
        {"a hyphen at the start", [closed] { closed({}); }, "-- la"},
        {"two hyphens", [closed] { closed({}); }, "la -- -- la"},
        {"an extender first", [closed] { closed({}); }, "__ la"},
        {"a line break", [closed] { closed({}); }, "la\nla"},
        {"a tenth verse",
         [closed] {
             closed({});
             for (int verse = 0; verse < 9; ++verse) sw::lyrics("la");
         },
         "la"},
    };
    for (const auto& c : cases) {
        sw::detail::abandon_score();
        sw::header("Notation");
        c.before();
        const std::string syllables = c.syllables;
        expect_refused(c.label, [syllables] { sw::lyrics(syllables); });
    }
}

// A staff merged as a voice names its own two voices; a staff of its own keeps "\\".
TEST_F(form_test, own_voices_of_a_merged_staff_have_names_of_their_own) {
    const auto passage = [] {
        sw::start_top_voice();
        sw::note(57, "8");
        sw::stop_top_start_bottom_voice();
        sw::note(0, "8");
        sw::stop_bottom_voice();
    };
    start();
    EXPECT_EQ(added_by(passage), "  << { a8 } \\\\ { r8 } >>\n");
    sw::end_of_staff();
    sw::staff_header({.voice_group = 1});
    console();
    EXPECT_EQ(
        added_by(passage),
        "  << \\context Voice = \"B1\" { \\voiceOne a8 } \\context Voice = \"B2\" { \\voiceTwo r8 } >>\n");
}

// Transposed down a whole tone (to "bes"), G-flat major would be F-flat major in the MIDI block, 8 flats:
// that staff of the MIDI block then keeps its key signatures out of its track; with 7 or fewer it stays as it
// was, and so do the other staves. A voice group is one staff, transposed as its first staff; an autochange
// staff becomes one staff there, since the two staves autochange makes cannot take the removal.
TEST_F(form_test, midi_keys_beyond_seven_flats_stay_out_of_their_staff_only) {
    const auto score_with = [this](int key_pitch, int transpose_midi) {
        start({.transpose_midi = transpose_midi});
        sw::key(key_pitch);
        sw::note(66, "1");
        sw::end_of_staff();
        return blocks();
    };
    const std::string fits = score_with(61, -2);  // D-flat major down a whole tone: C-flat major, 7 flats
    EXPECT_NE(fits.find("  >>\n  \\midi { }\n}"), std::string::npos) << fits;
    EXPECT_EQ(fits.find("Key_performer"), std::string::npos) << fits;
    const std::string beyond = score_with(66, -2);
    const std::string keyless = "\\new Staff = \"A\" \\with { \\remove \"Key_performer\" }\n";
    EXPECT_NE(beyond.find("\\unfoldRepeats\n  <<\n    " + keyless), std::string::npos) << beyond;
    EXPECT_NE(beyond.find("  >>\n  \\midi { }\n}"), std::string::npos) << beyond;
    // The printed block is not concerned, nor a staff transposed only there.
    EXPECT_EQ(beyond.find(keyless), beyond.rfind(keyless)) << beyond;
    const std::string printed_only = [&] {
        start({.transpose_score = -2});
        sw::key(66);
        sw::note(66, "1");
        sw::end_of_staff();
        return blocks();
    }();
    EXPECT_EQ(printed_only.find("Key_performer"), std::string::npos) << printed_only;

    // Staff A keeps its keys, staves B and C are one staff led by B's transposition (C's key goes beyond),
    // D spreads over two staves in the printed block only.
    start({.staff_type = sw::staff_type::staff_group});
    sw::key(66);
    sw::note(66, "1");
    sw::end_of_staff();
    sw::staff_header({.staff_type = sw::staff_type::staff_group, .voice_group = 3, .transpose_midi = -2});
    sw::note(61, "1");
    sw::end_of_staff();
    sw::staff_header({.staff_type = sw::staff_type::staff_group, .voice_group = 3});
    sw::key(66);
    sw::note(66, "1");
    sw::end_of_staff();
    sw::staff_header({.staff_type = sw::staff_type::autochange, .transpose_midi = -2});
    sw::key(66);
    sw::note(66, "1");
    sw::end_of_staff();
    const std::string staves = blocks();
    const auto midi = staves.substr(staves.find("\\unfoldRepeats"));
    EXPECT_NE(midi.find("    \\new StaffGroup <<\n"
                        "      \\new Staff = \"A\"\n"
                        "       \\A\n"
                        "      \\new Staff = \"B\" \\with { \\remove \"Key_performer\" }\n"
                        "      \\transpose c' bes << \\B \\\\ \\C >>\n"
                        "     >>\n"
                        "    \\new Staff = \"D\" \\with { \\remove \"Key_performer\" }\n"
                        "      \\transpose c' bes \\D\n"
                        "  >>\n"),
              std::string::npos)
        << midi;
    const auto printed = staves.substr(0, staves.find("\\unfoldRepeats"));
    EXPECT_EQ(printed.find("Key_performer"), std::string::npos) << printed;
    EXPECT_NE(printed.find("    \\new PianoStaff = \"D\"\n      \\autochange\n"), std::string::npos)
        << printed;
}

}  // namespace
