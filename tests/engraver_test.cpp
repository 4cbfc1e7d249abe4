// The engraving run against the installed LilyPond: hand-written scores in the syntax the library writes go
// in, and what matters is what comes out beside them (PDF, MIDI, the untouched score file, no leftovers) and
// what the run reports when it cannot engrave.

#include "engraver.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lilypond_messages.hpp"
#include "message_relay.hpp"
#include "output.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using stavewright::engraver::engrave;
using outcome = stavewright::engraver::result::outcome;
using testing_support::files_starting_with;
using testing_support::read_file;
using testing_support::scoped_environment;
using testing_support::write_file;

class Engraver : public testing_support::fresh_directory {};

/// A one-staff score as the library lays it out: the head, the staff variable, a printed and a MIDI block.
std::string one_staff_score(std::string_view head, std::string_view staff_lines) {
    const std::string staves = "  <<\n    \\new Staff = \"A\"\n       \\A\n  >>\n";
    return std::string(head) + "A = {\n" + std::string(staff_lines) + "}\n\n" +  //
           "\\score {\n" + staves + "  \\layout { }\n}\n\n" +                    //
           "\\score {\n  \\unfoldRepeats\n" + staves + "  \\midi { }\n}\n\n";
}

constexpr std::string_view version_head = "% Lilypond's version:\n\\version \"2.18.0\"\n\n";

/// The engraving must leave the score file as written and nothing of its own behind.
void expect_score_untouched(const std::string& base, const std::string& written) {
    EXPECT_EQ(read_file(base + ".LY"), written) << "the score file changed";
    EXPECT_TRUE(files_starting_with(fs::current_path(), "temp_").empty()) << "a scratch copy was left behind";
}

TEST_F(Engraver, EngravesAScoreIntoPdfAndMidiWithoutTouchingIt) {
    REQUIRE_TOOL("lilypond");
    const std::string written =
        one_staff_score(version_head, "  \\clef treble\n  \\time 3/4\n  c'4 d'8 e' f'4 | g'2. |\n");
    write_file("Little_Study.LY", written);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto run = engrave("Little_Study", true, true);
    const std::string messages = testing::internal::GetCapturedStderr();
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(run.what, outcome::engraved) << run.detail;
    EXPECT_TRUE(fs::exists("Little_Study.pdf"));
    EXPECT_TRUE(fs::exists("Little_Study.midi"));
    expect_score_untouched("Little_Study", written);
    EXPECT_EQ(console, "") << "LilyPond's messages never reach standard output, which carries the score echo";
    // Standard error is no terminal here: one line says what engraves, and LilyPond's chatter goes to the log
    // beside the score, which never names the library's internal files.
    EXPECT_TRUE(messages.starts_with("Engraving Little_Study.LY with LilyPond ")) << messages;
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
    const std::string log = testing_support::engraving_log(directory(), "Little_Study");
    EXPECT_TRUE(log.starts_with(messages)) << log;
    EXPECT_NE(log.find("Processing `Little_Study.LY'"), std::string::npos) << log;
    EXPECT_NE(log.find("Little_Study.pdf"), std::string::npos) << log;
    EXPECT_EQ(log.find("temp_"), std::string::npos) << log;
    // No link of the PDF leads to the converted copy, which is gone.
    EXPECT_EQ(read_file("Little_Study.pdf").find("temp_"), std::string::npos);
}

TEST_F(Engraver, EngravesTheTimeSignatureNoteDefinition) {
    REQUIRE_TOOL("lilypond");
    // The definition exactly as the library writes it: blank-led lines, then a line holding nothing.
    const std::string head = std::string(version_head) + R"( #(define-public (format-time-sig-note grob)
    (let* ((frac (ly:grob-property grob 'fraction))
           (num (if (pair? frac) (car frac) 4))
           (den (if (pair? frac) (cdr frac) 4))
           (m (markup #:override '(baseline-skip . 0.5)
                      #:center-column (#:number (number->string num)
                                                #:override '(style . default)
                                                #:note (number->string den) DOWN))))
      (grob-interpret-markup grob m)))

)";
    const std::string written =
        one_staff_score(head,
                        "  \\override Staff.TimeSignature.stencil = #format-time-sig-note\n"
                        "  \\time 3/8\n  c'8 d' e' | f'4. |\n  \\time 5/16\n  g'16 a' b' c'' d'' |\n");
    write_file("Note_Meters.LY", written);

    const auto run = engrave("Note_Meters", true, true);

    EXPECT_EQ(run.what, outcome::engraved) << run.detail;
    EXPECT_TRUE(fs::exists("Note_Meters.pdf"));
    EXPECT_TRUE(fs::exists("Note_Meters.midi"));
    expect_score_untouched("Note_Meters", written);
}

TEST_F(Engraver, EngravesAScoreThatDeclaresNoVersion) {
    REQUIRE_TOOL("lilypond");
    // \compressFullBarRests is 2.18 syntax that newer LilyPond rejects, so this engraves only when the score
    // is taken for 2.18 although it does not say so.
    const std::string written =
        one_staff_score("", "  \\compressFullBarRests\n  \\time 3/4\n  c'2. | R2.*3 | e'2. |\n");
    write_file("Unversioned.LY", written);

    const auto run = engrave("Unversioned", true, true);

    EXPECT_EQ(run.what, outcome::engraved) << run.detail;
    EXPECT_TRUE(fs::exists("Unversioned.pdf"));
    EXPECT_TRUE(fs::exists("Unversioned.midi"));
    expect_score_untouched("Unversioned", written);
}

// convert-ly gives a score without a \version line one; LilyPond's messages must still name the score's own
// line numbers.
TEST_F(Engraver, NamesTheScoresOwnLineWhenItDeclaresNoVersion) {
    REQUIRE_TOOL("lilypond");
    const std::string written =
        one_staff_score("% \"Unversioned\"\n\n", "  c'4 d' e' f' |\n  g'4 \\nosuchcommand a' b' |\n");
    write_file("Unversioned.LY", written);  // the fault is on line 5

    const auto run = engrave("Unversioned", true, true);

    EXPECT_EQ(run.what, outcome::failed);
    EXPECT_TRUE(run.detail.starts_with("Unversioned.LY:5:")) << run.detail;
    expect_score_untouched("Unversioned", written);
}

TEST_F(Engraver, ReportsLilyPondsFirstErrorForABrokenScore) {
    REQUIRE_TOOL("lilypond");
    // Two faults, on lines 6 and 7; LilyPond still writes a PDF for this one, and exits with a failure.
    const std::string written = one_staff_score(
        version_head, "  c'4 d' e' f' |\n  g'4 \\nosuchcommand a' b' |\n  c''4 \\anotherbad\n");
    write_file("Broken.LY", written);
    write_file("Broken.pdf", "stale PDF of an earlier run");
    write_file("Broken.midi", "stale MIDI of an earlier run");

    testing::internal::CaptureStderr();
    const auto run = engrave("Broken", true, true);
    const std::string messages = testing::internal::GetCapturedStderr();

    EXPECT_EQ(run.what, outcome::failed);
    EXPECT_TRUE(run.detail.starts_with("Broken.LY:6:"))
        << run.detail;  // the score file, not the converted copy
    EXPECT_NE(run.detail.find("error:"), std::string::npos) << run.detail;
    EXPECT_NE(run.detail.find("\\nosuchcommand"), std::string::npos) << run.detail;
    EXPECT_EQ(run.detail.find('\n'), std::string::npos) << run.detail;
    // Every error line reaches standard error, naming the score file, and the log holds them too.
    const std::string log = testing_support::engraving_log(directory(), "Broken");
    for (const std::string& text : {messages, log}) {
        EXPECT_NE(text.find(run.detail + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Broken.LY:7:"), std::string::npos) << text;
        EXPECT_EQ(text.find("temp_"), std::string::npos) << text;
    }
    EXPECT_EQ(messages.find("Interpreting music"), std::string::npos) << messages;
    // What LilyPond wrote of a failed run replaces nothing: the files of the earlier engraving stay.
    EXPECT_EQ(read_file("Broken.pdf"), "stale PDF of an earlier run");
    EXPECT_EQ(read_file("Broken.midi"), "stale MIDI of an earlier run");
    expect_score_untouched("Broken", written);
}

TEST_F(Engraver, TakesNoPdfOfAnEarlierRunForThisOne) {
    REQUIRE_TOOL("lilypond");
    // LilyPond succeeds on a score with a MIDI block only, and writes no PDF; the one from before must not
    // count, and stays as it was, as does everything of the earlier run.
    const std::string written = std::string(version_head) +
                                "A = {\n  c'4 d' e' f' |\n}\n\n"
                                "\\score {\n  \\new Staff = \"A\" \\A\n  \\midi { }\n}\n";
    write_file("Sound_Only.LY", written);
    write_file("Sound_Only.pdf", "stale PDF of an earlier run");

    const auto run = engrave("Sound_Only", true, true);

    EXPECT_EQ(run.what, outcome::failed);
    EXPECT_EQ(run.detail, "no PDF was written");
    EXPECT_EQ(read_file("Sound_Only.pdf"), "stale PDF of an earlier run");
    EXPECT_FALSE(fs::exists("Sound_Only.midi")) << "a failed run's MIDI file was taken";
    expect_score_untouched("Sound_Only", written);
}

// LilyPond would take the last "." of its output name for an extension: "Op._3." must still give
// "Op._3..pdf".
TEST_F(Engraver, KeepsABaseNameThatEndsInADot) {
    REQUIRE_TOOL("lilypond");
    const std::string written = one_staff_score(version_head, "  c'1 |\n");
    write_file("Op._3..LY", written);
    const auto run = engrave("Op._3.", true, true);
    EXPECT_EQ(run.what, outcome::engraved) << run.detail;
    EXPECT_TRUE(fs::exists("Op._3..pdf"));
    EXPECT_TRUE(fs::exists("Op._3..midi"));
    EXPECT_TRUE(files_starting_with(directory(), "temp_").empty());
    expect_score_untouched("Op._3.", written);
}

TEST_F(Engraver, SaysWhenTheScoreHoldsNoMusic) {
    REQUIRE_TOOL("lilypond");
    write_file("Silence.LY", one_staff_score(version_head, ""));
    const auto run = engrave("Silence", true, true);
    EXPECT_EQ(run.what, outcome::failed);
    EXPECT_EQ(run.detail, "the score holds no music, so LilyPond engraved nothing");
}

// LilyPond's version is read off the directory of its own files beside its program, without starting
// LilyPond; only when that directory does not name one version is LilyPond asked. The stand-in LilyPond notes
// its arguments, answers 2.18.2 when asked, and "engraves" by writing empty files.
TEST_F(Engraver, ReadsLilyPondsVersionOffItsDataFilesAndAsksOnlyWhenTheyNameNoSingleVersion) {
    REQUIRE_TOOL("convert-ly");
    const struct {
        std::string prefix;
        std::vector<std::string> data_versions;
        std::string calls;
        std::string version_said;
    } cases[] = {
        {"one", {"2.24.1"}, "--output=<own>/<own> -dno-point-and-click -\n", "LilyPond 2.24.1 ("},
        {"two", {"2.22.0", "2.24.1"}, "--version\n--output=<own>/<own> Score.LY\n", "LilyPond 2.18.2 ("},
        {"none", {}, "--version\n--output=<own>/<own> Score.LY\n", "LilyPond 2.18.2 ("},
    };
    const std::string original_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const auto& c : cases) {
        const fs::path prefix = fs::absolute(c.prefix);
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "share" / "lilypond");
        write_file(prefix / "share" / "lilypond" / "NEWS.txt", "not a version\n");
        for (const auto& version : c.data_versions)
            fs::create_directories(prefix / "share" / "lilypond" / version);
        write_file(prefix / "bin" / "lilypond",
                   "#!/bin/sh\necho \"$@\" >> '" + (prefix / "calls.txt").string() + "'\n" +
                       "if [ \"$1\" = --version ]; then echo 'GNU LilyPond 2.18.2'; exit 0; fi\n"
                       "out=${1#--output=}\ncat > /dev/null\n: > \"$out.pdf\"\n: > \"$out.midi\"\n");
        fs::permissions(prefix / "bin" / "lilypond", fs::perms::owner_all);
        write_file("Score.LY", one_staff_score(version_head, "  c'1 |\n"));
        const scoped_environment path("PATH", ((prefix / "bin").string() + ":" + original_path).c_str());

        const auto run = engrave("Score", true, true);

        EXPECT_EQ(run.what, outcome::engraved) << c.prefix << ": " << run.detail;
        // The engraving's own directory bears a name of its own each time.
        static const std::regex own_name("temp_ENGRAVE-[A-Za-z0-9]{6}");
        EXPECT_EQ(std::regex_replace(read_file(prefix / "calls.txt"), own_name, "<own>"), c.calls)
            << c.prefix;
        EXPECT_NE(read_file("Score.log").find(c.version_said), std::string::npos) << read_file("Score.log");
    }
}

TEST_F(Engraver, ReportsAMissingLilyPond) {
    const std::string written = one_staff_score(version_head, "  c'1 |\n");
    write_file("No_Engraver.LY", written);
    fs::create_directory("empty_bin");
    const scoped_environment path("PATH", fs::absolute("empty_bin").c_str());

    const auto run = engrave("No_Engraver", true, true);

    EXPECT_EQ(run.what, outcome::engraver_missing) << run.detail;
    EXPECT_FALSE(fs::exists("No_Engraver.pdf"));
    expect_score_untouched("No_Engraver", written);
}

#if !defined(__APPLE__)
TEST_F(Engraver, OpensThePdfOnlyOnADesktopWithAnOpener) {
    // A stand-in opener that notes what it was asked to open.
    fs::create_directory("bin");
    write_file("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> opened.txt\n");
    fs::permissions("bin/xdg-open", fs::perms::owner_all);
    write_file("Score.pdf", "%PDF-1.4\n");
    const scoped_environment path("PATH", fs::absolute("bin").c_str());
    const scoped_environment wayland("WAYLAND_DISPLAY", nullptr);

    {
        const scoped_environment display("DISPLAY", nullptr);
        stavewright::engraver::open_pdf("Score");
        EXPECT_FALSE(fs::exists("opened.txt")) << "an opener was started without a desktop";
    }
    {
        const scoped_environment display("DISPLAY", ":0");
        stavewright::engraver::open_pdf("Score");
        EXPECT_EQ(read_file("opened.txt"), "Score.pdf\n");
    }
    {
        const scoped_environment display("DISPLAY", ":0");
        const scoped_environment no_opener("PATH", fs::absolute(".").c_str());
        EXPECT_NO_THROW(stavewright::engraver::open_pdf("Score")) << "a missing opener is no error";
        EXPECT_EQ(read_file("opened.txt"), "Score.pdf\n");
    }
}
#endif

TEST_F(Engraver, ClearsNoScreenWhenStandardOutputIsNoTerminal) {
    testing::internal::CaptureStdout();
    stavewright::output::clear_screen();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// LilyPond's messages reach the relay in pieces cut wherever the pipe cuts them; the names the user sees must
// not depend on where. The line about the engraving's own directory holds the directory's name, which is
// also renamed on its own: the whole line goes however it is cut.
TEST_F(Engraver, RelayedMessagesAreRenamedAlikeWhereverThePiecesAreCut) {
    const std::string own = "temp_ENGRAVE-a1b2c3";
    const std::string text = "Changing working directory to: `" + own +
                             "'\nProcessing `-'\n-:3:4: error: " + own + "/" + own + ".pdf\nConverting to `" +
                             own + ".pdf'...\n";
    const std::string expected =
        "Processing `Score.LY'\nScore.LY:3:4: error: Score.pdf\nConverting to `Score.pdf'...\n";
    for (std::size_t first = 0; first <= text.size(); ++first) {
        for (std::size_t second = first; second <= text.size(); second += 5) {
            std::ostringstream log;
            stavewright::lilypond::message_relay relay(
                &log, false,
                {{"Changing working directory to: `" + own + "'\n", ""},
                 {own + "/" + own, "Score"},
                 {own, "Score"},
                 {"`-'", "`Score.LY'"},
                 {"\n-:", "\nScore.LY:"}});
            relay(std::string_view(text).substr(0, first));
            relay(std::string_view(text).substr(first, second - first));
            relay(std::string_view(text).substr(second));
            relay.finish();
            ASSERT_EQ(log.str(), expected) << "cut at " << first << " and " << second;
        }
    }
}

// A score's own text can bring control characters into LilyPond's warnings (an ESC that starts a colour, a
// BEL, a carriage return that writes over the line), which a terminal would act on: on standard error each is
// told as the escape of its bytes, in the warnings that the footer and stavewright-engrave tell and in
// LilyPond's messages as a terminal shows them while it runs, wherever the pipe cuts them; tabs and other
// text stay, and the log keeps the lines as they came.
TEST_F(Engraver, ControlCharactersInToldMessagesAreShownAsEscapes) {
    const struct {
        std::string warning;
        std::string told;
    } cases[] = {
        {"S.LY:3:4: warning: no such MIDI instrument: `zi\x1b[31mther\a'",
         "S.LY:3:4: warning: no such MIDI instrument: `zi\\x1b[31mther\\x07'"},
        {"warning: over\rwritten\x7f", "warning: over\\x0dwritten\\x7f"},
        {"warning: \xc2\x9b"
         "2J, not \xc2\xa0 nor \xc3\xa9",
         "warning: \\xc2\\x9b2J, not \xc2\xa0 nor \xc3\xa9"},
        {"warning: a\tb", "warning: a\tb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stavewright::lilypond_messages::report({c.warning}, "S.LY", "S.log"),
                  "LilyPond gave 1 warning on S.LY (every message is in S.log):\n  " + c.told + "\n");
    }

    const std::string text =
        "S.LY:1:1: warning: \x1b[2J\a \xc2\x9b"
        "2J\n";
    const std::string told = "S.LY:1:1: warning: \\x1b[2J\\x07 \\xc2\\x9b2J\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        std::ostringstream log, shown;
        auto* const standard_error = std::cerr.rdbuf(shown.rdbuf());
        stavewright::lilypond::message_relay relay(&log, true, {});
        relay(std::string_view(text).substr(0, cut));
        relay(std::string_view(text).substr(cut));
        relay.finish();
        std::cerr.rdbuf(standard_error);
        EXPECT_EQ(shown.str(), told) << "cut at " << cut;
        EXPECT_EQ(log.str(), text) << "cut at " << cut;
        EXPECT_EQ(relay.warning_lines(), std::vector<std::string>{text.substr(0, text.size() - 1)});
    }
}

}  // namespace
