// Programs that make many scores: no prompt, an output directory, no echo, and LilyPond's warnings told.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace sw = stavewright;
using testing_support::captured_stderr;
using testing_support::files_starting_with;
using testing_support::read_file;

using many_scores = testing_support::library_test;

constexpr sw::FooterOptions unattended{.open_pdf = false, .clear_screen = false, .wait_for_enter = false};

/// A canon of `voices` entries on a rising line: a different little piece for every number.
void write_canon(int number, const sw::HeaderOptions& options) {
    sw::header("Canon " + std::to_string(number), options);
    for (int voice = 0; voice < 2; ++voice) {
        sw::staff_header();
        if (voice == 1) sw::note(0, "4");
        for (int k = 0; k < 7 - voice; ++k) sw::note(60 + (k * number) % 12, "4");
        sw::end_of_staff();
    }
}

// A loop that makes scores one after another, as a generating program does: each finishes without reading
// a line (what stands on standard input stays there), its files go into the output directory, and nothing
// but that directory appears in the working directory.
TEST_F(many_scores, a_loop_of_scores_finishes_without_input_into_an_output_directory) {
    REQUIRE_TOOL("lilypond");
    std::istringstream keyboard("still here\n");
    auto* saved = std::cin.rdbuf(keyboard.rdbuf());
    const captured_stderr errors(directory().parent_path() / (directory().filename().string() + ".err"));
    for (int number = 1; number <= 3; ++number) {
        write_canon(number, {.version = "2.18.0", .output_directory = "scores/canons", .echo = false});
        sw::footer(unattended);
    }
    std::cin.rdbuf(saved);

    std::string line;
    std::getline(keyboard, line);
    EXPECT_EQ(line, "still here");
    const std::string where = fs::canonical("scores/canons").string();
    std::string closing;
    for (int k = 0; k < 3; ++k) {
        closing +=
            " Thank you for using the Stavewright v1.3\n  \n Your .PDF and .MID files are located in " +
            where + "\n  \n";
    }
    EXPECT_EQ(console(), closing);
    for (int number = 1; number <= 3; ++number) {
        for (const char* extension : {".LY", ".pdf", ".midi", ".log"}) {
            EXPECT_TRUE(fs::exists("scores/canons/Canon_" + std::to_string(number) + extension))
                << number << extension;
        }
    }
    EXPECT_EQ(files_starting_with(directory(), ""), std::vector<std::string>{"scores"});
    EXPECT_EQ(files_starting_with("scores/canons", "temp_"), std::vector<std::string>{});
}

// Without the echo the score file is the same; only the console stays quiet.
TEST_F(many_scores, the_echo_switched_off_leaves_the_score_file_as_it_is) {
    for (const bool echo : {true, false}) {
        write_canon(5, {.file_name = echo ? "with echo" : "without echo", .echo = echo});
        EXPECT_EQ(console().empty(), !echo);
        footer_without_engraver();
        console();
    }
    EXPECT_EQ(read_file("without_echo.LY"), read_file("with_echo.LY"));
    // The next score echoes again.
    sw::header("Next");
    EXPECT_NE(console(), "");
}

TEST_F(many_scores, an_output_directory_that_cannot_be_used_is_refused_before_anything_is_written) {
    testing_support::write_file("taken", "a file\n");
    const struct {
        std::string directory;
        std::string message;
    } cases[] = {
        {"   ", "header: the output_directory is blank"},
        {"taken", "header: cannot make the output directory taken: a file of that name is in the way"},
        {"taken/inside", "header: cannot make the output directory taken/inside: Not a directory"},
        {"line\nbreak", "header: the output_directory holds a line break or another control character"},
    };
    for (const auto& c : cases) {
        try {
            sw::header("Sonata", {.output_directory = c.directory});
            ADD_FAILURE() << "header took " << c.directory;
        } catch (const sw::error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.directory;
        }
    }
    EXPECT_EQ(files_starting_with(directory(), ""), std::vector<std::string>{"taken"});

    // In an output directory only the score's name is locked: a holder of that name refuses the score.
    fs::create_directory("out");
    const int name = open("out/temp_LOCK-Sonata", O_RDONLY | O_CREAT, 0644);
    ASSERT_EQ(flock(name, LOCK_EX | LOCK_NB), 0);
    EXPECT_THROW(sw::header("Sonata", {.output_directory = "out"}), sw::error);
    close(name);
    EXPECT_FALSE(fs::exists("out/Sonata.LY"));
    // The working directory named as output directory is one directory, locked once.
    sw::header("Sonata", {.output_directory = "."});
    EXPECT_TRUE(fs::exists("Sonata.LY"));
}

// A failed bar check is a warning about the input: footer tells it on standard error (a file here, no
// terminal), naming the score file, line and column, and with `strict` the call fails once the score is
// engraved. An unknown MIDI instrument (a zither, which General MIDI lacks) says nothing against the input:
// it is told and counted, never an error.
TEST_F(many_scores, lilypond_warnings_are_told_and_strict_makes_those_about_the_input_an_error) {
    REQUIRE_TOOL("lilypond");
    const auto write = [](const std::string& title, bool bar_check) {
        sw::header(title, {.version = "2.18.0"});
        sw::staff_header({.name = "Piano", .midi_instrument = "Zither"});
        sw::note(60, "4");
        sw::note(62, "4");
        sw::note(64, "4");
        if (bar_check) sw::score_file() << "  |\n";
        sw::note(65, "4");
        sw::end_of_staff();
    };
    const captured_stderr errors(directory().parent_path() / (directory().filename().string() + ".err"));
    write("Bar Check", true);
    EXPECT_EQ(footer_error(unattended), "");
    const std::string told = errors.text();
    // Each warning counts once, though LilyPond gives the bar check twice (it reads the music once for the
    // printed score and once for the MIDI file).
    EXPECT_NE(told.find("LilyPond gave 2 warnings on Bar_Check.LY (every message is in Bar_Check.log):\n"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("\n  Bar_Check.LY:15:15: warning: barcheck failed at: 3/4\n"), std::string::npos)
        << told;
    EXPECT_NE(told.find("warning: no such MIDI instrument: `zither'"), std::string::npos) << told;

    write("Bar Check", true);
    sw::FooterOptions strict = unattended;
    strict.strict = true;
    EXPECT_EQ(
        footer_error(strict),
        "footer: LilyPond warned about the input of Bar_Check.LY: Bar_Check.LY:15:15: warning: barcheck "
        "failed at: 3/4");
    EXPECT_TRUE(fs::exists("Bar_Check.pdf"));

    write("In Time", false);
    EXPECT_EQ(footer_error(strict), "");
    EXPECT_NE(errors.text().find("LilyPond gave 1 warning on In_Time.LY"), std::string::npos);
}

// footer says what it made: the files, LilyPond's warnings as records, each once, and whether it engraved.
TEST_F(many_scores, footer_returns_the_files_and_warnings_it_made) {
    REQUIRE_TOOL("lilypond");
    sw::header("Bar Check", {.version = "2.18.0", .output_directory = "out", .echo = false});
    sw::staff_header({.name = "Violin", .midi_instrument = "Zither"});
    for (int pitch : {60, 62, 64}) sw::note(pitch, "4");
    sw::score_file() << "  |\n";
    sw::note(65, "4");
    sw::end_of_staff();
    const captured_stderr errors(directory().parent_path() / (directory().filename().string() + ".err"));
    sw::FooterOptions options = unattended;
    options.quiet = true;
    const sw::Engraving made = sw::footer(options);
    EXPECT_TRUE(made.engraved);
    EXPECT_EQ(made.score_file, "out/Bar_Check.LY");
    EXPECT_EQ(made.pdf, "out/Bar_Check.pdf");
    EXPECT_EQ(made.midi, "out/Bar_Check.midi");
    EXPECT_EQ(made.log, "out/Bar_Check.log");
    for (const auto& file : {made.score_file, *made.pdf, *made.midi, *made.log})
        EXPECT_TRUE(fs::exists(file));
    EXPECT_GT(made.seconds, 0);
    ASSERT_EQ(made.warnings.size(), 2U) << errors.text();
    EXPECT_EQ(made.warnings[0].file, "out/Bar_Check.LY");
    EXPECT_EQ(made.warnings[0].line, 15);
    EXPECT_EQ(made.warnings[0].column, 15);
    EXPECT_TRUE(made.warnings[0].about_input);
    EXPECT_EQ(made.warnings[0].text, "barcheck failed at: 3/4");
    EXPECT_FALSE(made.warnings[1].about_input);
    EXPECT_EQ(made.warnings[1].text, "no such MIDI instrument: `zither'");
    EXPECT_EQ(console(), "") << "quiet leaves out the closing lines";
}

// A write-only score: the score file is complete and nothing is engraved, the directory is free at once, and
// the closing lines point to the score file.
TEST_F(many_scores, a_write_only_footer_completes_the_score_file_and_engraves_nothing) {
    for (int number = 1; number <= 2; ++number) {
        write_canon(number, {.output_directory = "out", .echo = false});
        sw::FooterOptions options = unattended;
        options.engrave = false;
        const sw::Engraving made = sw::footer(options);
        EXPECT_FALSE(made.engraved);
        EXPECT_EQ(made.score_file, "out/Canon_" + std::to_string(number) + ".LY");
        EXPECT_FALSE(made.pdf || made.midi || made.log);
        EXPECT_TRUE(made.warnings.empty());
        EXPECT_NE(read_file(made.score_file).find("% by Vashkelmoor\n"), std::string::npos);
    }
    EXPECT_EQ(console(),
              " Thank you for using the Stavewright v1.3\n  \n Your .LY file is located in " +
                  fs::canonical("out").string() +
                  "\n  \n Thank you for using the Stavewright v1.3\n  \n Your .LY file is located in " +
                  fs::canonical("out").string() + "\n  \n");
    EXPECT_EQ(files_starting_with("out", ""), (std::vector<std::string>{"Canon_1.LY", "Canon_2.LY"}));
    EXPECT_EQ(files_starting_with(directory(), "temp_"), std::vector<std::string>{});
}

// While footer waits for ENTER the directory is free: another thread may begin its score there, and footer
// must not take that score's lock with it when it returns.
TEST_F(many_scores, a_score_begun_while_footer_waits_for_enter_keeps_its_lock) {
    REQUIRE_TOOL("lilypond");
    // The line at the prompt comes once the other thread has begun its score.
    class after_another_header final : public std::streambuf {
      protected:
        int_type underflow() override {
            if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
            if (given_) return traits_type::eof();
            std::thread([] { sw::header("Meanwhile", {.echo = false}); }).join();
            given_ = true;
            setg(&line_, &line_, &line_ + 1);
            return traits_type::to_int_type(line_);
        }

      private:
        char line_ = '\n';
        bool given_ = false;
    } keyboard;
    auto* saved = std::cin.rdbuf(&keyboard);
    const captured_stderr errors(directory().parent_path() / (directory().filename().string() + ".err"));
    write_canon(1, {.version = "2.18.0", .echo = false});
    sw::footer({.open_pdf = false, .clear_screen = false});
    std::cin.rdbuf(saved);
    EXPECT_TRUE(fs::exists("temp_title"));
    const int dir = open(".", O_RDONLY | O_DIRECTORY);
    EXPECT_NE(flock(dir, LOCK_EX | LOCK_NB), 0) << "the other thread's score lost its lock";
    close(dir);
    // The thread has ended with its score in progress: this one drops it.
    sw::abandon_score();
    EXPECT_EQ(files_starting_with(directory(), "temp_"), std::vector<std::string>{});
}

}  // namespace
