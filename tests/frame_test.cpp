// Document head, staves, score blocks, footer and the text routines.

#include "frame.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "library_fixture.hpp"
#include "output.hpp"
#include "scratch.hpp"
#include "stavewright/stavewright.hpp"

namespace fs = std::filesystem;
namespace sw = stavewright;
using testing_support::files_starting_with;
using testing_support::library_test;
using testing_support::read_file;
using testing_support::write_file;

namespace {

using frame_test = library_test;

/// Whether some holder (this program included) has the working directory locked.
bool working_directory_locked() {
    // flock ties a lock to the open file description, not to the process. Opening "." afresh
    // therefore makes this probe conflict with a lock held through another descriptor, even one
    // that this same process holds.
    const int dir = open(".", O_RDONLY | O_DIRECTORY);
    // LOCK_NB makes a held lock an immediate failure. Without it the call would wait for the
    // holder, which may be this very thread, and the test would hang.
    const bool locked = flock(dir, LOCK_EX | LOCK_NB) != 0;
    // When the probe succeeded it holds the lock itself. Closing the descriptor gives it up again,
    // so asking the question leaves the directory as it was.
    close(dir);
    return locked;
}

// The exact text header writes for the title "Sonata" with no options. Without a version there is
// neither a \version line nor the articulate include. Many tests use it as the prefix of the
// expected file, so a change to the head shows up in all of them.
const std::string plain_head =
    "% \"Sonata\"\n\n\\header {\n  title = \"Sonata\"\n  tagline = \"\"  % removed\n}\n\n";

// A version in the options adds both the \version line and the include of articulate.ly. The whole
// head is compared byte for byte, in the file and in the console echo.
TEST_F(frame_test, header_writes_the_document_head_and_first_scratch_files) {
    sw::header("First Species Counterpoint", {.version = "2.18.0"});
    const std::string head =
        "% \"First Species Counterpoint\"\n"
        "\n"
        "% Lilypond's version:\n"
        "\\version \"2.18.0\"\n"
        "\\include \"articulate.ly\"\n"
        "\n"
        "\\header {\n"
        "  title = \"First Species Counterpoint\"\n"
        "  tagline = \"\"  % removed\n"
        "}\n"
        "\n";
    EXPECT_EQ(file("First_Species_Counterpoint.LY"), head);
    EXPECT_EQ(console(), head);
    // The record holds a length and then the base name of the score file. "First Species
    // Counterpoint" has 5 + 1 + 7 + 1 + 12 = 26 characters, and turning blanks into underscores
    // keeps that number.
    EXPECT_EQ(file("temp_title"), "26\nFirst_Species_Counterpoint\n");
    // The number stored is that of the next staff, so it is 1 before any staff exists.
    EXPECT_EQ(file("temp_staff_no"), " 1\n");
    for (const char* flag : {"temp_REPETITON_BRACKETS", "temp_TIMESIG_NOTE", "temp_STYLE_FREE_METER"}) {
        EXPECT_EQ(file(flag), " F\n") << flag;
    }
    // Two records and three flags make five. Any further scratch file here would mean that header
    // had created something that belongs to a later call, or had left something stale.
    EXPECT_EQ(files_starting_with(directory(), "temp_").size(), 5u);
}

// With markup_title the title goes unquoted into \markup, and the comment line with the title is
// left out, so the file starts with the composer. The backslash and the blank of the title both
// become underscores in the file name.
TEST_F(frame_test, header_options) {
    sw::header("\\bold Sonata", {.composer = "Anna Verde",
                                 .subtitle = "for two",
                                 .dedication = "to B. \"Bee\"",
                                 .version = "2.19.82",
                                 .markup_title = true});
    EXPECT_EQ(file("_bold_Sonata.LY"),
              "% by Anna Verde\n"
              "\n"
              "% Lilypond's version:\n"
              "\\version \"2.19.82\"\n"
              "\\include \"articulate.ly\"\n"
              "\n"
              "\\header {\n"
              "  title = \\markup { \\bold Sonata }\n"
              "  composer = \"Anna Verde\"\n"
              "  subtitle = \"for two\"\n"
              "  dedication = \"to B. \\\"Bee\\\"\"\n"
              "  tagline = \"\"  % removed\n"
              "}\n"
              "\n");
}

// What LilyPond would read wrongly, or not at all, is refused before anything is written.
TEST_F(frame_test, header_refuses_texts_lilypond_cannot_take) {
    // The versions fail for a suffix, for trailing text, for letters, for having one part and for
    // having four. The last two entries carry a line break and a tab, control characters that are
    // refused in the other texts as well.
    const sw::HeaderOptions refused[] = {
        {.version = "2.19.82-beta"}, {.version = "2.18.0 x"},     {.version = "abc"},   {.version = "2"},
        {.version = "2.18.0.1"},     {.composer = "Anna\nVerde"}, {.subtitle = "a\tb"},
    };
    for (const auto& options : refused) EXPECT_THROW(sw::header("Sonata", options), sw::error);
    EXPECT_THROW(sw::header("Two\nlines"), sw::error);
    EXPECT_THROW(sw::header("Bell\a"), sw::error);
    // A throw alone would not show that the check came first. The missing file and the empty
    // console do.
    EXPECT_FALSE(std::filesystem::exists("Sonata.LY"));
    EXPECT_EQ(console(), "");
    // Versions of two or three numeric parts are accepted, which marks the other side of the
    // limits tried above.
    for (const char* version : {"2.18", "2.24.1", "2.19.82"}) {
        sw::header("Sonata", {.version = version});
        // header refuses to run while a score is open, so each accepted score has to be dropped
        // before the next round.
        sw::detail::abandon_score();
    }
}

// Inside LilyPond strings a caller's quotes and backslashes are escaped; the comment line keeps the title.
TEST_F(frame_test, caller_texts_are_escaped_inside_lilypond_strings) {
    // In the file name each quote and each blank becomes its own underscore, which gives the
    // double underscores in The__Big__Song.
    sw::header("The \"Big\" Song", {.composer = "A \\ B", .subtitle = "\"sub\"", .dedication = "for \"C\""});
    // The MIDI instrument is put into lower case as well as escaped, so "Say" is expected as "say"
    // below. The printed name keeps its case and gains a trailing blank.
    sw::staff_header({.name = "Vl. \"1\"", .midi_instrument = "Say \"Oboe\""});
    // With group_name the text belongs to the group and not to the staff. It is written only when
    // footer builds the score block, so the footer call below is needed before it can be found.
    sw::staff_header({.name = "Grp \\", .staff_type = 3, .group_name = true});
    sw::end_of_staff();
    footer_without_engraver({.midi = false});
    const auto score = file("The__Big__Song.LY");
    for (const char* line :
         {"% \"The \"Big\" Song\"\n", "% by A \\ B\n", "  title = \"The \\\"Big\\\" Song\"\n",
          "  composer = \"A \\\\ B\"\n", "  subtitle = \"\\\"sub\\\"\"\n",
          "  dedication = \"for \\\"C\\\"\"\n", "  \\set Staff.instrumentName = #\"Vl. \\\"1\\\" \"\n",
          "  \\set Staff.midiInstrument = #\"say \\\"oboe\\\"\"\n",
          "      \\set StaffGroup.instrumentName = #\"Grp \\\\ \"\n"}) {
        // Each line is looked up separately, and the message names the one that is missing.
        EXPECT_NE(score.find(line), std::string::npos) << line;
    }
}

// An explicit file_name decides the name of the file but leaves the title in the head alone, so
// the content is still plain_head.
TEST_F(frame_test, header_file_name_and_title_length_record) {
    sw::header("Sonata", {.file_name = "score 1"});
    EXPECT_EQ(file("score_1.LY"), plain_head);
    // The length is that of the file's base name, not of the title: "score_1" has 7 characters
    // while "Sonata" has 6.
    EXPECT_EQ(file("temp_title"), "7\nscore_1\n");
    sw::detail::abandon_score();
    sw::header("Ten chars.");
    EXPECT_EQ(file("temp_title"), "10\nTen_chars.\n");
    sw::detail::abandon_score();
    sw::header("Nine   ");
    // Trailing blanks are dropped before counting, so "Nine" followed by three blanks is recorded
    // as 4 and not 7.
    EXPECT_EQ(file("temp_title"), "4\nNine\n");
}

// Scratch files outlive a run that never reached footer. A flag left over from it would change how
// the next score is written, so header must remove those it does not create itself.
TEST_F(frame_test, header_clears_what_an_interrupted_run_left) {
    for (const char* stale : {"temp_KORVATH", "temp_TEXT", "temp_CHORD", "temp_REPEATS", "temp_staff_type",
                              "temp_SPACES_INTO_UNDERLINES", "temp_ENGRAVE.ly"}) {
        write_file(stale, "stale\n");
    }
    // The calls append to the score file as they go, so header has to start it empty even when a
    // file of that name already exists.
    write_file("Sonata.LY", "an old score that must not be appended to\n");
    sw::header("Sonata");
    EXPECT_EQ(file("Sonata.LY"), plain_head);
    // The list is compared in ASCII order, where capitals come before small letters. Only the five
    // files of a fresh score may remain, and none of the stale ones planted above.
    EXPECT_EQ(files_starting_with(directory(), "temp_"),
              (std::vector<std::string>{"temp_REPETITON_BRACKETS", "temp_STYLE_FREE_METER",
                                        "temp_TIMESIG_NOTE", "temp_staff_no", "temp_title"}));
}

// The length limit is 99 characters once trailing blanks are gone: 100 is refused, while 99
// followed by two blanks is accepted further down. Blank titles and an explicitly empty composer
// are refused too.
TEST_F(frame_test, texts_that_cannot_be_written_are_refused) {
    EXPECT_THROW(sw::header("   "), sw::error);
    EXPECT_THROW(sw::header(std::string(100, 'x')), sw::error);
    EXPECT_THROW(sw::header("Sonata", {.composer = ""}), sw::error);
    EXPECT_THROW(sw::header("Sonata", {.version = std::string(100, '2')}), sw::error);
    // Two blanks in a row end the text when a file name is made, so a title that begins with two
    // blanks leaves an empty name.
    EXPECT_THROW(sw::header("  leading blanks"), sw::error);  // gives no file name
    // The empty prefix matches every file name, so this checks that the refused calls left nothing
    // at all in the directory.
    EXPECT_TRUE(files_starting_with(directory(), "").empty());
    sw::header(std::string(99, 'x') + "  ");
    EXPECT_TRUE(std::filesystem::exists(std::string(99, 'x') + ".LY"));
    // The same limit and the same rule against blank texts hold for a staff's name and its MIDI
    // instrument. A score has to be open here, or the calls would throw for that reason instead.
    EXPECT_THROW(sw::staff_header({.name = std::string(100, 'v')}), sw::error);
    EXPECT_THROW(sw::staff_header({.midi_instrument = " "}), sw::error);
}

TEST_F(frame_test, calls_out_of_order_are_refused) {
    // The calls are kept as functions so that the same list can be run in both states without an
    // open score: before the first header and after footer.
    const std::function<void()> calls[] = {
        [] { sw::staff_header(); },
        [] { sw::end_of_staff(); },
        [] { sw::note(60, "4"); },
        [] {
            sw::chord({60, 64}, "4");
        },
        [] { sw::text("x"); },
        [] { sw::mark_markup("A"); },
        [] { sw::midi_pitch_to_lp(60); },
        [] { sw::dynamics(4, 0); },
        [] { sw::tremolo(8); },
        [] { sw::footer(); },
        [] { sw::score_file(); },
    };
    for (const auto& call : calls) EXPECT_THROW(call(), sw::error);  // before header
    sw::header("Sonata");
    EXPECT_THROW(sw::header("Second"), sw::error);  // a score is open
    footer_without_engraver();
    // footer ends the score even though nothing is engraved in this test, so the calls are refused
    // again exactly as they were before header.
    for (const auto& call : calls) EXPECT_THROW(call(), sw::error);  // after footer
    EXPECT_TRUE(files_starting_with(directory(), "temp_").empty());

    // A new header after the footer starts the next score.
    sw::header("Second");
    // The staff number starts again from 1 with the new score, so one staff leaves 2 as the next
    // number. A count carried over from the first score would show here.
    sw::staff_header();
    EXPECT_EQ(file("temp_staff_no"), " 2\n");
}

// Each staff_header appends one line to each of three record files, and footer needs them in staff
// order. The columns have fixed widths, so the tests compare the blanks as well.
TEST_F(frame_test, staff_records_accumulate_in_staff_order) {
    sw::header("Sonata");
    // Reading the console also empties it. This call discards the echo of the head, so that the
    // next comparison sees the staff lines alone.
    console();
    sw::staff_header();
    sw::staff_header();
    EXPECT_EQ(console(), "A = {\nB = {\n");
    // The columns are the staff letter, whether the name is shown, the voice group, whether the
    // name is the group's, and the two transpositions for score and MIDI.
    EXPECT_EQ(file("temp_staff_ref_name"), "A T  0 F   0   0\nB T  0 F   0   0\n");
    // A staff without a name is recorded as length 0 and a dot, so its line still holds two
    // fields.
    EXPECT_EQ(file("temp_staff_name"), " 0 .\n 0 .\n");
    EXPECT_EQ(file("temp_staff_type"), "           1\n           1\n");
    EXPECT_EQ(file("temp_staff_no"), " 3\n");
    EXPECT_EQ(file("temp_TEMPO_first"), " T\n");
    EXPECT_EQ(file("temp_TIMESIG_first"), "T\n");
    // The third staff uses the extremes of the ranges: -9 fills the two-character voice group
    // column, and 67 and -59 aim at notes 127 and 1. The trailing blanks of the name are dropped,
    // which leaves a length of 5.
    sw::staff_header({.name = "Cello  ",
                      .staff_type = 3,
                      .show_name = false,
                      .voice_group = -9,
                      .group_name = true,
                      .transpose_score = 67,
                      .transpose_midi = -59});
    EXPECT_EQ(file("temp_staff_no"), " 4\n");
    EXPECT_EQ(file("temp_staff_ref_name").substr(34), "C F -9 T  67 -59\n");
    EXPECT_EQ(file("temp_staff_name").substr(10), " 5 Cello\n");
    EXPECT_EQ(file("temp_staff_type").substr(26), "           3\n");
}

TEST_F(frame_test, staff_heads_by_name_type_and_switches) {
    // A plain staff prints its name and also uses it as its MIDI instrument if LilyPond knows it.
    // In types 2 and 3 shown here the staff prints no name, since the group carries it; type 22
    // prints it on the staff. show_name = false hides the name but keeps the sound, and an
    // explicit midi_instrument is written in lower case without being checked against LilyPond's
    // list, as "zither" shows. Blank names count as none.
    const struct {
        sw::StaffOptions options;
        const char* expected;
    } cases[] = {
        {{.name = "Violin"},
         "A = {\n  \\set Staff.instrumentName = #\"Violin \"\n  \\set Staff.midiInstrument = #\"violin\"\n"},
        // A name that is no MIDI instrument of LilyPond's is printed, and sounds as LilyPond's default.
        {{.name = "Piano", .staff_type = 2}, "A = {\n"},
        {{.name = "Piano", .staff_type = 22}, "A = {\n  \\set Staff.instrumentName = #\"Piano \"\n"},
        {{.name = "Strings", .staff_type = 3, .group_name = true}, "A = {\n"},
        {{.name = "Acoustic Guitar (nylon)", .show_name = false},
         "A = {\n  \\set Staff.midiInstrument = #\"acoustic guitar (nylon)\"\n"},
        {{.name = "Flute", .show_name = false}, "A = {\n  \\set Staff.midiInstrument = #\"flute\"\n"},
        {{.name = "Piano", .midi_instrument = "Acoustic Grand"},
         "A = {\n  \\set Staff.instrumentName = #\"Piano \"\n  \\set Staff.midiInstrument = #\"acoustic "
         "grand\"\n"},
        {{.midi_instrument = "ZITHER"}, "A = {\n  \\set Staff.midiInstrument = #\"zither\"\n"},
        {{.name = "   "}, "A = {\n"},
        {{}, "A = {\n"},
    };
    for (const auto& c : cases) {
        // Each case gets a score of its own, so each staff is an A and the expected texts need no
        // other letter.
        sw::header("Sonata");
        console();
        sw::staff_header(c.options);
        EXPECT_EQ(console(), c.expected);
        sw::detail::abandon_score();
    }
}

TEST_F(frame_test, staff_arguments_outside_their_ranges_are_refused) {
    sw::header("Sonata");
    // The type is one past the plain types used here, and the voice groups 100 and -10 would each
    // need three characters in a column that is two wide.
    EXPECT_THROW(sw::staff_header({.staff_type = 6}), sw::error);
    EXPECT_THROW(sw::staff_header({.voice_group = 100}), sw::error);
    EXPECT_THROW(sw::staff_header({.voice_group = -10}), sw::error);
    // A transposition's target 60 + t must be a note: 1 to 127.
    EXPECT_THROW(sw::staff_header({.transpose_score = 68}), sw::error);
    // The sums are 60 + 68 = 128 above, then 60 - 60 = 0 and 60 - 61 = -1. The accepted extremes
    // 67 and -59, used in the test of the staff records, give 127 and 1.
    EXPECT_THROW(sw::staff_header({.transpose_score = -60}), sw::error);
    EXPECT_THROW(sw::staff_header({.transpose_midi = -61}), sw::error);
    EXPECT_THROW(sw::staff_header({.transpose_midi = 999}), sw::error);
    EXPECT_FALSE(std::filesystem::exists("temp_staff_ref_name"));  // nothing recorded for a refused staff
    // Staves are named by single letters, so 26 is the limit. That all 26 calls succeed also shows
    // that the refused ones above used up no letter.
    for (int k = 0; k < 26; ++k) sw::staff_header();
    EXPECT_THROW(sw::staff_header(), sw::error);
    const std::string out = console();
    EXPECT_NE(out.find("Z = {\n"), std::string::npos);
    // "[" follows "Z" in ASCII, so this is what a 27th staff would be called if the letter were
    // simply counted on.
    EXPECT_EQ(out.find("[ = {"), std::string::npos);
}

TEST_F(frame_test, end_of_staff_bar_codes) {
    // The number selects the bar line written before the closing brace. 0 writes no \bar at all,
    // while 7 writes one with an empty string, so the two must be kept apart. 6, the final bar, is
    // also what a call without an argument writes.
    const struct {
        int bar;
        const char* expected;
    } cases[] = {
        {6, " c'4 \\bar \"|.\"\n}\n\n"},   {0, " c'4\n}\n\n"},
        {1, " c'4 \\bar \"|\"\n}\n\n"},    {2, " c'4 \\bar \"||\"\n}\n\n"},
        {3, " c'4 \\bar \".|:\"\n}\n\n"},  {4, " c'4 \\bar \":|.\"\n}\n\n"},
        {5, " c'4 \\bar \":..:\"\n}\n\n"}, {7, " c'4 \\bar \"\"\n}\n\n"},
    };
    for (const auto& c : cases) {
        sw::header("Sonata");
        sw::staff_header();
        // The echo of the head and of the staff's opening is discarded here, so that the console
        // comparison covers only the note and the closing.
        console();
        sw::note(60, "4");
        sw::end_of_staff(c.bar);
        EXPECT_EQ(console(), c.expected) << c.bar;
        // The file holds everything since header, the console only what came after the last
        // reading. Comparing both shows that the echo and the file receive the same text.
        EXPECT_EQ(file("Sonata.LY"), plain_head + "A = {\n" + c.expected) << c.bar;
        sw::detail::abandon_score();
    }
    // A code outside the list would leave the staff unclosed, so the next staff would open inside it.
    sw::header("Sonata");
    sw::staff_header();
    sw::note(60, "4");
    const auto before = file("Sonata.LY");
    EXPECT_THROW(sw::end_of_staff(8), sw::error);
    EXPECT_THROW(sw::end_of_staff(-1), sw::error);
    // The bar code is checked before any output, so the staff is still open and unchanged after
    // the refusal.
    EXPECT_EQ(file("Sonata.LY"), before);
}

TEST_F(frame_test, footer_completes_the_file_and_removes_every_scratch_file) {
    sw::header("Sonata");
    for (int k = 0; k < 2; ++k) {
        sw::staff_header();
        sw::note(60, "1");
        sw::end_of_staff();
    }
    console();
    const std::string complaint = footer_without_engraver();
    const std::string blocks =
        "\n"
        "\\score {\n"
        "  <<\n"
        "    \\new Staff = \"A\"\n"
        "       \\A\n"
        "    \\new Staff = \"B\"\n"
        "       \\B\n"
        "  >>\n"
        "  \\layout { }\n"
        "}\n"
        "\n"
        "\\score {\n"
        "  \\unfoldRepeats\n"
        "  <<\n"
        "    \\new Staff = \"A\"\n"
        "       \\A\n"
        "    \\new Staff = \"B\"\n"
        "       \\B\n"
        "  >>\n"
        "  \\midi { }\n"
        "}\n"
        "\n"
        "% Generated with Stavewright v1.3\n"
        "% by Vashkelmoor\n";
    // Duration "1" is a whole note, and the first note of a staff follows one blank. The second
    // staff differs only in its letter, so the comparison below swaps the first character for "B".
    const std::string staff = "A = {\n c'1 \\bar \"|.\"\n}\n\n";
    EXPECT_EQ(file("Sonata.LY"), plain_head + staff + "B" + staff.substr(1) + blocks);
    // Without LilyPond nothing is engraved: the closing messages, which point to the engraved files, give way
    // to the error that says so.
    EXPECT_EQ(console(), blocks);
    EXPECT_EQ(complaint,
              "footer: LilyPond was not found, so Sonata.LY was written but not engraved (install lilypond)");
    // The empty prefix lists the whole directory: the finished score is the only file left, with
    // no scratch file beside it.
    EXPECT_EQ(files_starting_with(directory(), ""), std::vector<std::string>{"Sonata.LY"});
}

// The staff list of the printed block for a set of staves, with the footer's switches.
std::string printed_staff_list(const std::string& whole_file) {
    // 14 is the length of the searched text itself: 9 characters for the \score line and 5 for the
    // opening of the list, line breaks included. The result thus starts at the first staff.
    const auto begin = whole_file.find("\\score {\n  <<\n") + 14;
    // The end is the closing with exactly two blanks before it. A group's own closing is indented
    // by five, so it does not match and stays in the result. The + 1 keeps the line break after
    // the last staff line.
    return whole_file.substr(begin, whole_file.find("\n  >>\n", begin) + 1 - begin);
}

TEST_F(frame_test, score_blocks_place_groups_voices_and_transpositions) {
    using staves = std::vector<sw::StaffOptions>;
    // Neighbouring staves of one type share a group, and 3 next to 33 makes two StaffGroups
    // instead of one. Staves with the same voice group go onto one staff, named by the first
    // letter and separated by \\. The transposition is written as a target counted from c' = 60:
    // -3 gives 57, a; -2 gives 58, bes; 1 gives 61, des'; 67 gives 127, g with six marks. In the
    // first of these the MIDI value 5 must not appear, since this is the printed block.
    const struct {
        staves staff_list;
        const char* expected;
    } cases[] = {
        {{{.name = "Strings", .staff_type = 3, .group_name = true}, {.staff_type = 3}},
         "    \\new StaffGroup <<\n"
         "      \\set StaffGroup.instrumentName = #\"Strings \"\n"
         "      \\new Staff = \"A\"\n"
         "       \\A\n"
         "      \\new Staff = \"B\"\n"
         "       \\B\n"
         "     >>\n"},
        {{{.staff_type = 2}, {.staff_type = 2}},
         "    \\new PianoStaff <<\n"
         "      \\set PianoStaff.instrumentName = #\"Piano \"\n"
         "      \\new Staff = \"A\"\n"
         "       \\A\n"
         "      \\new Staff = \"B\"\n"
         "       \\B\n"
         "     >>\n"},
        {{{.staff_type = 3}, {.staff_type = 3}, {.staff_type = 33}, {.staff_type = 33}},
         "    \\new StaffGroup <<\n"
         "      \\new Staff = \"A\"\n"
         "       \\A\n"
         "      \\new Staff = \"B\"\n"
         "       \\B\n"
         "     >>\n"
         "    \\new StaffGroup <<\n"
         "      \\new Staff = \"C\"\n"
         "       \\C\n"
         "      \\new Staff = \"D\"\n"
         "       \\D\n"
         "     >>\n"},
        {{{.staff_type = 4}}, "    \\new PianoStaff = \"A\"\n      \\autochange\n       \\A\n"},
        {{{.voice_group = 1}, {.voice_group = 1}, {}},
         "    \\new Staff = \"A\"\n       << \\A \\\\ \\B >>\n    \\new Staff = \"C\"\n       \\C\n"},
        {{{.name = "Organ", .staff_type = 5, .group_name = true}, {.staff_type = 5, .voice_group = 7}},
         "    \\new GrandStaff <<\n"
         "      \\set GrandStaff.instrumentName = #\"Organ \"\n"
         "      \\new Staff = \"A\"\n"
         "       \\A\n"
         "      \\new Staff = \"B\"\n"
         "       << \\B >>\n"
         "     >>\n"},
        {{{.staff_type = 5, .voice_group = 2}, {.staff_type = 5, .voice_group = 2}},
         "    \\new GrandStaff <<\n"
         "      \\new Staff = \"A\"\n"
         "       << \\A \\\\ \\B >>\n"
         "     >>\n"},
        // A voice group that takes the staff where a group starts: the group opens at its next staff, so that
        // every opened group is closed once and no closing is left without an opening.
        {{{.staff_type = 5, .voice_group = 25}, {.staff_type = 2, .voice_group = 25}, {.staff_type = 2}},
         "    \\new GrandStaff <<\n"
         "      \\new Staff = \"A\"\n"
         "       << \\A \\\\ \\B >>\n"
         "     >>\n"
         "    \\new PianoStaff <<\n"
         "      \\set PianoStaff.instrumentName = #\"Piano \"\n"
         "      \\new Staff = \"C\"\n"
         "       \\C\n"
         "     >>\n"},
        {{{.staff_type = 5, .voice_group = 9}, {.staff_type = 5, .voice_group = 9}, {.voice_group = 9}},
         "    \\new GrandStaff <<\n"
         "      \\new Staff = \"A\"\n"
         "       << \\A \\\\ \\B \\\\ \\C >>\n"
         "     >>\n"},
        {{{.voice_group = 3}, {.staff_type = 3, .voice_group = 3}, {.staff_type = 3}},
         "    \\new Staff = \"A\"\n"
         "       << \\A \\\\ \\B >>\n"
         "    \\new StaffGroup <<\n"
         "      \\new Staff = \"C\"\n"
         "       \\C\n"
         "     >>\n"},
        {{{.transpose_score = -3, .transpose_midi = 5}},
         "    \\new Staff = \"A\"\n      \\transpose c' a \\A\n"},
        {{{.transpose_score = -2}}, "    \\new Staff = \"A\"\n      \\transpose c' bes \\A\n"},
        {{{.transpose_score = 1}}, "    \\new Staff = \"A\"\n      \\transpose c' des' \\A\n"},
        {{{.transpose_score = 67}}, "    \\new Staff = \"A\"\n      \\transpose c' g'''''' \\A\n"},
    };
    for (const auto& c : cases) {
        sw::header("Sonata");
        for (const auto& options : c.staff_list) {
            // The staves stay empty, because the block is built from the options recorded by
            // staff_header and not from the notes.
            sw::staff_header(options);
            sw::end_of_staff();
        }
        // Without the MIDI block the file has a single \score, so the helper can only find the
        // printed one.
        footer_without_engraver({.midi = false});
        EXPECT_EQ(printed_staff_list(file("Sonata.LY")), c.expected);
    }
}

TEST_F(frame_test, midi_block_takes_its_own_transposition_and_articulation) {
    sw::header("Sonata");
    // The two transpositions differ on purpose. 12 semitones up from c' is c'', while -3 would
    // give a, so a mix-up of the two columns would show in the text expected below.
    sw::staff_header({.transpose_score = -3, .transpose_midi = 12});
    sw::end_of_staff();
    footer_without_engraver({.pdf = false, .articulate = true});
    const std::string whole = file("Sonata.LY");
    // The head has no version and so no include of the articulation script: the MIDI block brings its own.
    EXPECT_NE(whole.find("}\n\n\n\\include \"articulate.ly\"\n"
                         "\\score {\n"
                         "  \\unfoldRepeats\n"
                         "  \\articulate\n"
                         "  <<\n"
                         "    \\new Staff = \"A\"\n"
                         "      \\transpose c' c'' \\A\n"
                         "  >>\n"
                         "  \\midi { }\n"
                         "}\n"),
              std::string::npos)
        << whole;
    // With pdf off there must be no printed block, and \layout appears only in that one.
    EXPECT_EQ(whole.find("\\layout"), std::string::npos);
}

// Here the head already brings the include because a version is given. The MIDI block still uses
// \articulate but must not include the script a second time.
TEST_F(frame_test, articulate_include_is_written_once) {
    sw::header("Sonata", {.version = "2.18.0"});
    sw::staff_header();
    sw::end_of_staff();
    footer_without_engraver({.articulate = true});
    const std::string whole = file("Sonata.LY");
    const auto first = whole.find("\\include \"articulate.ly\"");
    // This has to stop the test. If nothing were found, first + 1 would wrap round to 0, the
    // second search would start at the beginning, find nothing either, and pass.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(whole.find("\\include \"articulate.ly\"", first + 1), std::string::npos);
}

// Polymetric timing is per staff, and the two staves of an autochange staff would not share their meter.
TEST_F(frame_test, polymetric_is_refused_with_an_autochange_staff) {
    sw::header("Sonata");
    sw::staff_header({.staff_type = 4});
    sw::note(60, "4");
    sw::end_of_staff();
    const auto before = file("Sonata.LY");
    // The refusal comes before any output and leaves the score open, so the comparison below holds
    // and footer can be called again with other switches.
    EXPECT_THROW(footer_without_engraver({.polymetric = true}), sw::error);
    EXPECT_EQ(file("Sonata.LY"), before);
    footer_without_engraver(
        {.pdf = false, .midi = false, .polymetric = true});  // no block: nothing to refuse
}

// Staves with meters of their own keep them in the MIDI block too.
TEST_F(frame_test, polymetric_midi_block_keeps_timing_per_staff) {
    sw::header("Sonata");
    sw::staff_header();
    sw::end_of_staff();
    footer_without_engraver({.pdf = false, .polymetric = true});
    // Only Timing_translator moves from Score to Staff here. The printed block moves the bar line
    // and repeat engravers as well, which a block for sound does not contain.
    EXPECT_NE(file("Sonata.LY")
                  .find("  >>\n"
                        "  \\midi { \n"
                        "    \\context {\n"
                        "      \\Score\n"
                        "      \\remove \"Timing_translator\"\n"
                        "    }\n"
                        "    \\context {\n"
                        "      \\Staff\n"
                        "      \\consists \"Timing_translator\"\n"
                        "    }\n"
                        "  }\n"
                        "}\n"),
              std::string::npos)
        << file("Sonata.LY");
}

TEST_F(frame_test, split_notes_and_layout_endings) {
    // Swapping in the completion engravers makes LilyPond split notes and rests that cross a bar
    // line. The replacement has to stand in a \with block between the staff and its music.
    const std::string voice_block =
        "        \\new Voice \\with {\n"
        "          \\remove \"Note_heads_engraver\"\n"
        "          \\consists \"Completion_heads_engraver\"\n"
        "          \\remove \"Rest_engraver\"\n"
        "          \\consists \"Completion_rest_engraver\"\n"
        "        }\n";
    // The text stops inside the \Staff context, before its closing brace. The measure counter line
    // must go into that same context when both switches are on, so each case adds its own ending.
    const std::string poly =
        "  \\layout { \n"
        "    \\context {\n"
        "      \\Score\n"
        "      \\remove \"Timing_translator\"\n"
        "      \\remove \"Default_bar_line_engraver\"\n"
        "      \\remove \"Repeat_acknowledge_engraver\"\n"
        "    }\n"
        "    \\context {\n"
        "      \\Staff\n"
        "      \\consists \"Timing_translator\"\n"
        "      \\consists \"Default_bar_line_engraver\"\n"
        "      \\consists \"Repeat_acknowledge_engraver\"\n";
    const struct {
        bool polymetric;
        bool brackets;
        std::string ending;
    } cases[] = {
        {false, false, "  \\layout { }\n}\n"},
        {true, false, poly + "    }\n  }\n}\n"},
        {false, true,
         "  \\layout { \n    \\context {\n      \\Staff\n      \\consists #Measure_counter_engraver\n    }\n "
         " }\n}\n"},
        {true, true, poly + "      \\consists #Measure_counter_engraver\n    }\n  }\n}\n"},
    };
    for (const auto& c : cases) {
        sw::header("Sonata");
        // The flag is set directly in the scratch file, and footer reads it from there. It must
        // come after header, which writes the flag as false.
        if (c.brackets) sw::scratch::renew(sw::scratch::file::repetiton_brackets, " T");
        sw::staff_header();
        sw::end_of_staff();
        console();
        footer_without_engraver({.split_notes = true, .midi = false, .polymetric = c.polymetric});
        const std::string expected = "\n\\score {\n  <<\n    \\new Staff = \"A\"\n" + voice_block +
                                     "       \\A\n  >>\n" + c.ending +
                                     "\n% Generated with Stavewright v1.3\n% by Vashkelmoor\n";
        // Everything from the first score block to the end of the file is compared, so a stray
        // second block or a missing credit line would fail too.
        EXPECT_EQ(file("Sonata.LY").substr(file("Sonata.LY").find("\n\\score")), expected);
        // Only the start of the echo is compared, because what footer prints after the credits is
        // not the subject here.
        EXPECT_EQ(console().substr(0, expected.size()), expected);
    }
}

TEST_F(frame_test, footer_without_blocks_or_staves) {
    sw::header("Sonata");
    console();
    // With both blocks switched off footer still has to write the credits and end the score. The
    // next header is accepted only because it did.
    footer_without_engraver({.pdf = false, .midi = false});
    EXPECT_EQ(file("Sonata.LY"), plain_head + "\n% Generated with Stavewright v1.3\n% by Vashkelmoor\n");
    sw::header("Sonata");
    // A score without staves gets a block with an empty list. The file has the same name as before
    // but starts over, so the first score's credits do not appear twice.
    footer_without_engraver({.midi = false});
    EXPECT_EQ(file("Sonata.LY"), plain_head +
                                     "\n\\score {\n  <<\n  >>\n  \\layout { }\n}\n"
                                     "\n% Generated with Stavewright v1.3\n% by Vashkelmoor\n");
}

TEST_F(frame_test, footer_says_when_lilypond_could_not_engrave_the_score) {
    // The wording of the complaint comes from LilyPond itself, so this test needs the real
    // program.
    REQUIRE_TOOL("lilypond");
    sw::header("Broken", {.version = "2.18.0"});
    sw::staff_header();
    sw::note(60, "4");
    // score_file gives the stream of the open score, and text sent there is not checked. That is
    // how a command unknown to LilyPond gets past the library and reaches the engraver.
    sw::score_file() << " \\nosuchcommand\n";
    sw::end_of_staff();
    console();
    const std::string complaint = footer_error();
    // The message names the score file twice: once from the library, and once as the start of
    // LilyPond's own line, which gives the place of the error.
    EXPECT_TRUE(complaint.starts_with("footer: LilyPond could not engrave Broken.LY: Broken.LY:"))
        << complaint;
    EXPECT_NE(complaint.find("error: unknown escaped string"), std::string::npos) << complaint;
    EXPECT_EQ(console().find("Thank you"), std::string::npos) << "no closing messages after a failure";
    // A failed engraving still ends the score, so the scratch files are removed just as after a
    // success.
    EXPECT_TRUE(files_starting_with(directory(), "temp_").empty());
    // The score is over: the next header starts a new one.
    EXPECT_NO_THROW(sw::header("Next"));
}

TEST_F(frame_test, programs_append_their_own_lines) {
    sw::header("Sonata");
    sw::staff_header();
    sw::score_file() << " \\tempo 1 = 60\n";
    sw::end_of_staff();
    // The caller's line stands where it was written, between the staff's opening and its bar line.
    // A program's own output and the library's therefore share one order in the file.
    EXPECT_EQ(file("Sonata.LY"), plain_head + "A = {\n \\tempo 1 = 60\n \\bar \"|.\"\n}\n\n");
}

TEST(text_routines, spaces_into_underlines) {
    // Letters, digits, dots and underscores stay, and a single blank becomes an underscore, but
    // two blanks in a row end the text. Other bytes are replaced one by one: the comma and blank
    // in "Op. 3, No. 2" give two underscores, and an e with an accent gives two in UTF-8 but one
    // in Latin-1. The slash is replaced as well, so a title cannot lead into another directory.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"First Species Counterpoint", "First_Species_Counterpoint"},
        {"Op. 3, No. 2", "Op._3__No._2"},
        {"Song  for two", "Song"},
        {"Caf\xc3\xa9 Waltz", "Caf___Waltz"},
        {"Caf\xe9 Waltz", "Caf__Waltz"},
        {"a b", "a_b"},
        {"a  b", "a"},
        {"x.ly", "x.ly"},
        {"C#", "C_"},
        {"a_b", "a_b"},
        {"../etc/passwd", ".._etc_passwd"},
        {"tail   ", "tail"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto once = sw::spaces_into_underlines(c.text);
        EXPECT_EQ(once, c.expected) << c.text;
        // A name that has been converted must not change when it is converted again, so callers
        // may pass either form.
        EXPECT_EQ(sw::spaces_into_underlines(once), once);
    }
}

TEST(text_routines, lcase) {
    EXPECT_EQ(sw::lcase("Acoustic Grand"), "acoustic grand");
    EXPECT_EQ(sw::lcase("ZITHER"), "zither");
    // "@" and "[" are the ASCII neighbours of "A" and "Z" and would reveal a range that is off by
    // one. The two bytes at the end are a UTF-8 capital with an accent, and they stay as they are
    // because only A to Z is converted.
    EXPECT_EQ(sw::lcase("A_1-Z@[\xc3\x89"), "a_1-z@[\xc3\x89");
}

// ----- leaving a score: an open staff, another thread, abandoning

TEST_F(frame_test, footer_with_a_staff_open_throws_before_writing_and_keeps_the_score_open) {
    sw::header("Sonata");
    sw::staff_header();
    sw::note(60, "1");
    const std::string so_far = file("Sonata.LY");
    console();
    // The exception is caught by hand instead of with EXPECT_THROW because its text matters: it
    // must name the open staff and the call that closes it.
    try {
        sw::footer();
        FAIL() << "footer wrote the score blocks into an open staff";
    } catch (const sw::error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "footer: staff A is still open; close it with end_of_staff before footer");
    }
    EXPECT_EQ(file("Sonata.LY"), so_far);
    EXPECT_EQ(console(), "");
    // The refused footer has not ended the score. Closing the staff is enough for the same score
    // to be completed.
    sw::end_of_staff();
    EXPECT_NE(footer_without_engraver().find("Sonata.LY was written but not engraved"), std::string::npos);
    EXPECT_TRUE(file("Sonata.LY").ends_with("% by Vashkelmoor\n"));
}

TEST_F(frame_test, end_of_staff_without_an_open_staff_throws) {
    sw::header("Sonata");
    // The two rounds cover both ways to have no open staff: none was begun yet, or the last one is
    // already closed.
    for (int staves : {0, 1}) {
        if (staves == 1) {
            sw::staff_header();
            sw::end_of_staff();
        }
        const std::string so_far = file("Sonata.LY");
        EXPECT_THROW(sw::end_of_staff(), sw::error) << staves;
        EXPECT_EQ(file("Sonata.LY"), so_far) << staves;
    }
}

// A score belongs to the thread that called header: any other thread is refused before anything is so_far,
// and may write a score of its own once the first one is over.
TEST_F(frame_test, a_score_belongs_to_the_thread_that_called_header) {
    sw::header("Sonata");
    sw::staff_header();
    const std::string so_far = file("Sonata.LY");
    const std::string staff_no = file("temp_staff_no");
    // The other thread only collects texts here, and the checks follow after join. The vector is
    // then used by one thread at a time and needs no lock.
    std::vector<std::string> refusals;
    std::thread([&refusals] {
        const std::function<void()> calls[] = {
            [] { sw::note(60, "4"); },         [] { sw::chord({60, 64}, "4"); }, [] { sw::staff_header(); },
            [] { sw::end_of_staff(); },        [] { sw::header("Another"); },    [] { sw::footer(); },
            [] { sw::score_file() << "x\n"; },
        };
        // This thread has nothing of its own to drop: the score in progress stays as it is.
        sw::abandon_score();
        for (const auto& call : calls) {
            try {
                call();
                // A call that goes through leaves a word without the expected refusal in it, so it
                // fails the check below instead of going unnoticed.
                refusals.emplace_back("accepted");
            } catch (const sw::error& e) {
                refusals.emplace_back(e.what());
            }
        }
    }).join();
    for (const auto& refusal : refusals)
        EXPECT_NE(refusal.find(": the score in progress belongs to another thread"), std::string::npos)
            << refusal;
    EXPECT_EQ(file("Sonata.LY"), so_far);
    EXPECT_EQ(file("temp_staff_no"), staff_no);
    EXPECT_FALSE(fs::exists("Another.LY"));
    // The refused header and the abandon_score of the other thread must not have released the
    // owner's lock on the directory.
    EXPECT_TRUE(working_directory_locked());

    // The owner carries on where it stopped, which shows that the refusals changed nothing in the
    // open score.
    sw::note(60, "4");
    sw::end_of_staff();
    footer_without_engraver();
    std::thread([] {
        sw::header("Another");
        sw::staff_header();
        sw::end_of_staff();
        // The score is dropped inside the thread that began it. Otherwise it would outlive its
        // owner and still be in progress after join.
        sw::abandon_score();
    }).join();
    EXPECT_TRUE(fs::exists("Another.LY.abandoned"));
}

// A second header while the thread's score is open (a notebook cell run again after an error) says what to
// call, and leaves the open score as it is.
TEST_F(frame_test, a_header_over_an_open_score_names_footer_and_abandon_score) {
    // With an output directory the message has to show the path and not just the file name, so
    // that the user can tell which score is meant.
    sw::header("Sonata", {.output_directory = "out"});
    sw::staff_header();
    const std::string so_far = file("out/Sonata.LY");
    try {
        sw::header("Sonata", {.output_directory = "out"});
        ADD_FAILURE() << "a second header was taken";
    } catch (const sw::error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "header: a score is already open (out/Sonata.LY); finish it with footer, or drop it with "
                  "abandon_score");
    }
    EXPECT_EQ(file("out/Sonata.LY"), so_far);
    sw::abandon_score();
    // The set-aside file stays in the output directory beside the place of the score, with its
    // content unchanged.
    EXPECT_EQ(read_file("out/Sonata.LY.abandoned"), so_far);
}

// What was written stays as "<base>.LY.abandoned", replacing an older one, so that "stavewright-engrave *.LY"
// takes no partial score for one.
TEST_F(frame_test, abandon_score_drops_the_score_and_keeps_what_was_written) {
    sw::abandon_score();  // nothing in progress: nothing to do
    // The older partial file is planted so that the comparison below proves it was replaced and
    // not appended to.
    write_file("Sonata.LY.abandoned", "an older partial score\n");
    sw::header("Sonata");
    sw::staff_header();
    sw::timesig(3, 4);
    sw::note(60, "4");
    const std::string so_far = file("Sonata.LY");
    console();

    sw::abandon_score();

    EXPECT_FALSE(fs::exists("Sonata.LY"));
    EXPECT_EQ(read_file("Sonata.LY.abandoned"), so_far);
    // Dropping a score prints nothing. The console was emptied just before the call, so any
    // message would be seen here.
    EXPECT_EQ(console(), "");
    EXPECT_EQ(files_starting_with(fs::current_path(), "temp_"), std::vector<std::string>{});
    EXPECT_THROW(sw::note(60, "4"), sw::error);
    // The working directory is free again: another holder can lock it.
    const int dir = open(".", O_RDONLY | O_DIRECTORY);
    // The lock is taken for real, not just probed, and given up by the close below. That must
    // happen before the next header, which needs the directory for itself.
    EXPECT_EQ(flock(dir, LOCK_EX | LOCK_NB), 0);
    close(dir);
    sw::header("Next");
    // The dropped score had reached its second staff number, so a 1 here shows that the count
    // began anew.
    EXPECT_EQ(file("temp_staff_no"), " 1\n");
}

// A thread that owns nothing and calls abandon_score (the catch block of a loop of scores) while another
// thread's header is under way leaves that score whole: its scratch files and its lock on the directory.
TEST_F(frame_test, abandon_score_in_a_thread_that_owns_nothing_leaves_a_score_begun_meanwhile_whole) {
    // The harm would be done only if abandon_score ran at a certain moment inside header. One
    // round would seldom meet that moment, so the race is repeated many times.
    for (int round = 0; round < 1000; ++round) {
        std::atomic<bool> begun{false};
        std::thread giving_up([&begun] {
            while (!begun.load()) sw::abandon_score();
        });
        sw::header("Race");
        // The other thread calls abandon_score over and over until this flag is set, so its calls
        // fall before, during and just after header.
        begun.store(true);
        // The checks wait for the join so that no call is still running. An ASSERT that left the
        // test with an unjoined thread would also end the whole program through std::terminate.
        giving_up.join();
        ASSERT_TRUE(fs::exists("temp_title")) << "round " << round;
        ASSERT_TRUE(fs::exists("temp_staff_no")) << "round " << round;
        ASSERT_TRUE(working_directory_locked()) << "round " << round;
        sw::staff_header();
        sw::abandon_score();
    }
}

// A score whose thread ended without footer is no longer held by anyone: another thread may drop it, or
// start its next score (which drops it first); meanwhile its other calls are refused.
TEST_F(frame_test, a_score_whose_thread_has_ended_can_be_abandoned_or_replaced_by_another_thread) {
    // Both ways must leave the same state for the orphaned score. They differ only in that header
    // opens a new score afterwards, which the loop has to drop.
    const std::function<void()> ways[] = {[] { sw::abandon_score(); }, [] { sw::header("Next"); }};
    for (const auto& way : ways) {
        // The thread ends with its staff open and without footer or abandon_score. The join makes
        // sure that it has ended before the next call looks at the owner.
        std::thread([] {
            sw::header("Orphan");
            sw::staff_header();
            sw::note(60, "4");
        }).join();
        try {
            sw::note(62, "4");
            ADD_FAILURE() << "a note went into the score of a thread that has ended";
        } catch (const sw::error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "note: the score in progress belongs to a thread that has ended (abandon_score drops "
                      "it, and header starts a new one)");
        }
        way();
        // Either way the dropped score's partial file is set aside.
        EXPECT_FALSE(fs::exists("Orphan.LY"));
        // The partial text ends right after the note, with neither a closing brace nor a line
        // break. What the ended thread had written is therefore kept complete, up to its last
        // note.
        EXPECT_TRUE(read_file("Orphan.LY.abandoned").ends_with("A = {\n c'4"))
            << read_file("Orphan.LY.abandoned");
        // This holds only for the second way, where a new score is open with its count back at 1.
        // It has to be dropped before the checks below, which expect no scratch files and no lock.
        if (fs::exists("Next.LY")) {
            EXPECT_EQ(file("temp_staff_no"), " 1\n");
            sw::abandon_score();
            fs::remove("Next.LY");
        }
        EXPECT_EQ(files_starting_with(fs::current_path(), "temp_"), std::vector<std::string>{});
        EXPECT_FALSE(working_directory_locked());
    }
}

// A child forked in mid-score shares the parent's score file: its calls are refused, abandon_score drops
// nothing of the parent's, and its exit writes neither its copy of the score's buffer nor a second copy of
// the echo that standard output's buffer holds. The parent then ends its score as if there had been no
// child. The parent here is itself a child of the test, with standard output in a file.
TEST_F(frame_test, a_forked_child_neither_writes_nor_drops_its_parents_score) {
    // The same score is written twice, once with a fork in the middle and once without. The
    // function passed in is the only difference, so any difference in the results comes from the
    // child.
    const auto write_score = [this](const std::function<void()>& in_the_middle) {
        sw::header("Sonata");
        sw::staff_header();
        sw::note(60, "4");
        in_the_middle();
        sw::note(62, "4");
        sw::end_of_staff();
        footer_without_engraver({.clear_screen = false, .wait_for_enter = false});
    };
    // The score that forks lives in a process of its own. Its standard output can then be sent to
    // a file without touching that of the test program.
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        const int out = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit is used so that this copy of the test program ends at once and does not go on to
        // run the tests after this one. The codes 10 and 11 lie apart from those built from 20 up.
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(10);
        sw::output::redirect_console(nullptr);
        write_score([] {
            // The fork comes after a note, when the score is open and its output may still sit in
            // buffers. The child gets copies of those buffers, which is what makes its exit worth
            // testing.
            const pid_t child = fork();
            if (child == 0) {
                const std::function<void()> calls[] = {[] { sw::note(64, "4"); }, [] { sw::end_of_staff(); },
                                                       [] { sw::footer(); },
                                                       [] { sw::score_file() << "x\n"; }};
                // Four refused calls and the refused header make 5, so the child must end with 20
                // + 5 = 25. A lower number tells how many refusals were missing.
                int refused = 0;
                for (const auto& call : calls) {
                    try {
                        call();
                    } catch (const sw::error& e) {
                        if (std::string(e.what()).ends_with(
                                ": the score in progress belongs to the parent process (a forked child "
                                "cannot write it)"))
                            ++refused;
                    }
                }
                // The directory stays the parent's too.
                try {
                    sw::header("Child");
                } catch (const sw::error& e) {
                    if (std::string(e.what()).starts_with("header: another score is in progress")) ++refused;
                }
                // In the child this must do nothing. If it renamed the file or removed scratch
                // files, the parent's remaining calls and its footer would show it.
                sw::abandon_score();
                std::exit(20 + refused);  // through exit, which flushes stdio
            }
            int status = 0;
            // Any other result of the child is passed on as this process's own exit code, so the
            // outer test sees it. 11 stands for a child that did not exit normally.
            if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 25)
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 11);
        });
        // _exit does not flush stdio, so without this line the end of the echo would be missing
        // from console.txt.
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(parent, &status, 0), parent);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The file has to be read now, because the second run writes a score of the same name and
    // replaces it.
    const std::string forked_score = read_file("Sonata.LY");
    const std::string forked_console = read_file("console.txt");

    write_score([] {});
    EXPECT_EQ(forked_score, read_file("Sonata.LY"));
    // The console file of the forked run must equal the echo of the undisturbed one. Text flushed
    // a second time by the child would make it longer.
    EXPECT_EQ(forked_console, console());
    EXPECT_FALSE(fs::exists("Child.LY"));
}

}  // namespace
