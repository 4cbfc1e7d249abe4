// Programs that make many scores: no prompt, an output directory, no echo, and LilyPond's warnings told.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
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

/// The staves of the canon for `number`.
void write_canon_staves(int number) {
    for (int voice = 0; voice < 2; ++voice) {
        sw::staff_header();
        if (voice == 1) sw::note(0, "4");
        for (int k = 0; k < 7 - voice; ++k) sw::note(60 + (k * number) % 12, "4");
        sw::end_of_staff();
    }
}

/// A canon of `voices` entries on a rising line: a different little piece for every number.
void write_canon(int number, const sw::HeaderOptions& options) {
    sw::header("Canon " + std::to_string(number), options);
    write_canon_staves(number);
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

/// Canon `number` as a lone writer writes it, into the folder "alone".
std::string alone_canon(int number) {
    write_canon(number, {.output_directory = "alone", .echo = false});
    sw::footer(
        {.open_pdf = false, .clear_screen = false, .wait_for_enter = false, .engrave = false, .quiet = true});
    return read_file("alone/Canon_" + std::to_string(number) + ".LY");
}

// Writers that are processes of their own, each begun (header returned) before any goes on, so that they are
// in progress together; `go` is closed to let them all go on. A writer's header throws what it says into
// `said` (a pipe the parent reads), and its status tells: 0 done, 1 refused, 2 failed later.
struct writer_processes {
    int ready[2] = {-1, -1};
    int go[2] = {-1, -1};
    int said[2] = {-1, -1};
    std::vector<pid_t> started;

    writer_processes() {
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(go), 0);
        EXPECT_EQ(pipe(said), 0);
    }

    /// Starts one writer of canon `number` under `title` in `working_directory`; returns once its header has
    /// returned or thrown.
    pid_t start(int number, const std::string& title, const fs::path& working_directory,
                const sw::HeaderOptions& options) {
        const pid_t child = fork();
        if (child == 0) {
            close(go[1]);
            int status = 0;
            try {
                fs::current_path(working_directory);
                try {
                    sw::header(title, options);
                } catch (const sw::error& e) {
                    const std::string line = std::string(e.what()) + "\n";
                    [[maybe_unused]] const auto n = write(said[1], line.data(), line.size());
                    status = 1;
                }
                [[maybe_unused]] const auto n = write(ready[1], "!", 1);
                char ignored = 0;
                while (read(go[0], &ignored, 1) > 0) {
                }
                if (status == 0) {
                    write_canon_staves(number);
                    sw::footer({.open_pdf = false,
                                .clear_screen = false,
                                .wait_for_enter = false,
                                .engrave = false,
                                .quiet = true});
                }
            } catch (...) {
                status = 2;
            }
            _exit(status);
        }
        EXPECT_GT(child, 0);
        char byte = 0;
        EXPECT_EQ(read(ready[0], &byte, 1), 1);
        started.push_back(child);
        return child;
    }

    /// Lets every writer go on; returns their statuses in the order they started, and what they said.
    std::pair<std::vector<int>, std::string> finish() {
        close(go[1]);
        std::vector<int> statuses;
        for (const pid_t child : started) {
            int status = 0;
            EXPECT_EQ(waitpid(child, &status, 0), child);
            statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        close(said[1]);
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        for (const int fd : {ready[0], ready[1], go[0], said[0]}) close(fd);
        return {statuses, text};
    }
};

// Several processes write into one output folder at once: from working directories of their own (with the
// scratch files under their fixed names there), or from one working directory with private scratch files,
// into a folder of their own or beside each other in that working directory. Each score is what a lone
// writer writes, and nothing of the library stays behind.
TEST_F(many_scores, many_processes_write_into_one_output_folder_at_once) {
    constexpr int writers = 4;
    std::vector<std::string> alone;
    for (int number = 1; number <= writers; ++number) alone.push_back(alone_canon(number));
    const struct {
        std::string name;
        bool own_working_directories;
        bool private_scratch;
        bool output_folder;
    } cases[] = {
        {"own_working_directories", true, false, true},
        {"one_working_directory_private_scratch", false, true, true},
        {"one_working_directory_private_scratch_scores_beside", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path work = directory() / c.name;
        const fs::path out = work / "scores";
        fs::create_directories(out);
        writer_processes processes;
        std::vector<fs::path> places;
        for (int number = 1; number <= writers; ++number) {
            fs::path place = work;
            if (c.own_working_directories) place /= "writer_" + std::to_string(number);
            fs::create_directories(place);
            places.push_back(place);
            sw::HeaderOptions options{.echo = false, .private_scratch = c.private_scratch};
            if (c.output_folder) options.output_directory = out.string();
            processes.start(number, "Canon " + std::to_string(number), place, options);
        }
        const auto [statuses, said] = processes.finish();
        EXPECT_EQ(statuses, std::vector<int>(writers, 0)) << said;
        const fs::path scores = c.output_folder ? out : work;
        for (int number = 1; number <= writers; ++number) {
            EXPECT_EQ(read_file(scores / ("Canon_" + std::to_string(number) + ".LY")),
                      alone[static_cast<std::size_t>(number - 1)])
                << number;
        }
        for (const auto& place : places)
            EXPECT_EQ(files_starting_with(place, "temp_"), std::vector<std::string>{});
        EXPECT_EQ(files_starting_with(out, "temp_"), std::vector<std::string>{});
    }
}

// What truly conflicts is refused with a clear message, while the first writer goes on: two scores of one
// name in one folder at once (from two working directories, or from one with private scratch files), and a
// score with private scratch files beside one whose scratch files lie in the working directory itself.
TEST_F(many_scores, writers_that_conflict_are_refused_with_a_clear_message) {
    const struct {
        std::string name;
        bool own_working_directories;
        bool first_private, second_private;
        std::string second_title;
        std::string message;  // after "header: "; the first writer's process id follows
    } cases[] = {
        {"one_name_from_two_working_directories", true, false, false, "Canon 1",
         "a score named Canon_1 is already being written in the directory {out} (process "},
        {"one_name_with_private_scratch", false, true, true, "Canon 1",
         "a score named Canon_1 is already being written in the directory {out} (process "},
        {"private_beside_fixed_scratch", false, false, true, "Canon 2",
         "another score is in progress in this directory (process "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path work = directory() / c.name;
        const fs::path out = work / "scores";
        fs::create_directories(work / "first");
        fs::create_directories(work / "second");
        writer_processes processes;
        const auto place = [&](const char* which) { return c.own_working_directories ? work / which : work; };
        const pid_t first = processes.start(
            1, "Canon 1", place("first"),
            {.output_directory = out.string(), .echo = false, .private_scratch = c.first_private});
        processes.start(
            2, c.second_title, place("second"),
            {.output_directory = out.string(), .echo = false, .private_scratch = c.second_private});
        const auto [statuses, said] = processes.finish();
        EXPECT_EQ(statuses, (std::vector<int>{0, 1})) << said;
        std::string message = c.message;
        if (const auto at = message.find("{out}"); at != std::string::npos)
            message.replace(at, 5, out.string());
        EXPECT_TRUE(said.starts_with("header: " + message + std::to_string(first))) << said;
        EXPECT_EQ(read_file(out / "Canon_1.LY"), alone_canon(1));
        EXPECT_EQ(files_starting_with(out, "temp_"), std::vector<std::string>{});
    }
}

/// A writer in a process of its own: it begins "Canon 1" in `work` with `options` and waits there with its
/// score in progress until it is killed (SIGKILL: no clean-up at all), at the latest when this goes.
class paused_writer {
  public:
    paused_writer(const fs::path& work, const sw::HeaderOptions& options) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            try {
                if (chdir(work.c_str()) != 0) _exit(1);
                sw::header("Canon 1", options);
            } catch (const sw::error&) {
                _exit(1);
            }
            [[maybe_unused]] const auto n = write(ready[1], "!", 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char byte = 0;
        started_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    paused_writer(const paused_writer&) = delete;
    paused_writer& operator=(const paused_writer&) = delete;
    ~paused_writer() { kill_now(); }

    bool started() const { return started_; }

    void kill_now() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    bool started_ = false;
};

// A writer killed in mid-score (SIGKILL: no clean-up at all) leaves its name's lock file and its private
// scratch directory unlocked: they hold nothing, so the next score of that name is written at once, and the
// next header sweeps both away.
TEST_F(many_scores, a_killed_writer_leaves_nothing_that_holds_the_next_one) {
    paused_writer killed(directory(), {.output_directory = "out", .echo = false, .private_scratch = true});
    ASSERT_TRUE(killed.started());
    killed.kill_now();
    EXPECT_EQ(files_starting_with("out", "temp_"), std::vector<std::string>{"temp_LOCK-Canon_1"});
    EXPECT_EQ(files_starting_with(directory(), "temp_SCRATCH-").size(), 1u);

    // A score with the fixed scratch names sweeps the working directory; one of another name sweeps the
    // output folder; then the killed one's name is free.
    const std::string lone = alone_canon(1);
    EXPECT_EQ(files_starting_with(directory(), "temp_"), std::vector<std::string>{});
    for (const int number : {2, 1}) {
        write_canon(number, {.output_directory = "out", .echo = false, .private_scratch = true});
        sw::footer({.open_pdf = false,
                    .clear_screen = false,
                    .wait_for_enter = false,
                    .engrave = false,
                    .quiet = true});
        EXPECT_EQ(files_starting_with("out", "temp_"), std::vector<std::string>{}) << number;
    }
    EXPECT_EQ(read_file("out/Canon_1.LY"), lone);
    EXPECT_EQ(files_starting_with(directory(), "temp_"), std::vector<std::string>{});
}

// A writer killed before anything of its score reached the disk leaves its score file empty, which
// "stavewright-engrave *.LY" would take for a score. The next header in that folder, of any name, removes
// it: the killed writer is known by its name's unheld lock file in an output folder, or by the scratch files
// it left in its working directory. A score file with anything in it stays (a writer killed during its
// engraving leaves the whole score), and so does the empty score file of a writer at work.
TEST_F(many_scores, a_killed_writers_empty_score_file_goes_with_the_next_header_there) {
    const sw::HeaderOptions into_out{.output_directory = "out", .echo = false};
    const sw::HeaderOptions private_into_out{
        .output_directory = "out", .echo = false, .private_scratch = true};
    const sw::HeaderOptions from_work{.output_directory = "../out", .echo = false};
    const sw::HeaderOptions here{.echo = false};
    const char* const text = "% the whole score\n";
    const struct {
        const char* name;
        const char* work;  // where the first writer works, in the case's own directory
        sw::HeaderOptions first;
        bool killed;
        const char* content;   // what its score file holds when the next header comes; nullptr: empty
        bool stale_lock_file;  // a killed writer's lock file of the name, unheld, lies in "out"
        sw::HeaderOptions next;
        const char* score;  // the first writer's score file
        bool kept;
    } cases[] = {
        {"private_scratch_into_a_folder", ".", private_into_out, true, nullptr, false, into_out,
         "out/Canon_1.LY", false},
        {"own_working_directory_into_a_folder", "work", from_work, true, nullptr, false, into_out,
         "out/Canon_1.LY", false},
        {"in_its_working_directory", ".", here, true, nullptr, false, here, "Canon_1.LY", false},
        {"killed_during_its_engraving", "work", from_work, true, text, false, into_out, "out/Canon_1.LY",
         true},
        {"in_its_working_directory_with_text", ".", here, true, text, false, here, "Canon_1.LY", true},
        {"at_work_into_a_folder", "work", from_work, false, nullptr, false, into_out, "out/Canon_1.LY", true},
        {"at_work_in_the_folder_itself", "out", here, false, nullptr, true, into_out, "out/Canon_1.LY", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = directory() / c.name;
        fs::create_directories(root / c.work);
        fs::create_directories(root / "out");
        fs::current_path(root);
        if (c.stale_lock_file) testing_support::write_file("out/temp_LOCK-Canon_1", "");
        paused_writer first(root / c.work, c.first);
        ASSERT_TRUE(first.started());
        if (c.killed) first.kill_now();
        ASSERT_TRUE(fs::exists(c.score));
        ASSERT_EQ(fs::file_size(c.score), 0u);
        if (c.content) testing_support::write_file(c.score, c.content);

        sw::header("Canon 2", c.next);
        EXPECT_EQ(fs::exists(c.score), c.kept);
        if (c.kept) {
            EXPECT_EQ(read_file(c.score), c.content ? c.content : "");
        }
        sw::abandon_score();
        first.kill_now();
        fs::current_path(directory());
    }
}

}  // namespace
