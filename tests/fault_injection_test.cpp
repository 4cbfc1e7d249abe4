// What breaks on purpose: a full disk, names taken by directories, a working directory that disappears, a
// LilyPond that is missing, cannot be run, fails or is killed, no convert-ly, no PDF opener, no standard
// input, a program interrupted at its prompt. Each must end with one clear message (an error from the
// library, a non-zero status from a program), leave no scratch file behind, and lose nothing of an earlier
// run.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame.hpp"
#include "library_fixture.hpp"
#include "scratch.hpp"
#include "stavewright/stavewright.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace sw = stavewright;
using testing_support::eventually;
using testing_support::files_starting_with;
using testing_support::processes_working_in;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::scoped_environment;
using testing_support::write_file;

/// The full path of an executable on the test's own PATH.
std::string on_path(const std::string& tool) {
    std::stringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir) / tool;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

/// A directory of stand-in tools for PATH: links to the real ones, or scripts of a test's own.
class tool_directory {
  public:
    explicit tool_directory(const fs::path& dir) : dir_(fs::absolute(dir)) { fs::create_directories(dir_); }
    void link(const std::string& tool) { fs::create_symlink(on_path(tool), dir_ / tool); }
    void script(const std::string& tool, const std::string& body, bool executable = true) {
        write_file(dir_ / tool, "#!/bin/sh\n" + body);
        fs::permissions(dir_ / tool, executable ? fs::perms::owner_all : fs::perms::owner_read);
    }
    std::string path() const { return dir_.string(); }

  private:
    fs::path dir_;
};

/// A small score, ended and ready for the footer.
void write_little_score(const std::string& title) {
    sw::header(title, {.version = "2.18.0"});
    sw::staff_header();
    sw::note(60, "4");
    sw::note(64, "4");
    sw::note(67, "2");
    sw::end_of_staff();
}

class fault_injection : public testing_support::library_test {
  protected:
    void expect_no_scratch_file() {
        EXPECT_EQ(files_starting_with(fs::current_path(), "temp_"), std::vector<std::string>{});
    }

    /// After an error, the next header must start a clean score.
    void expect_clean_restart() {
        sw::header("Again");
        sw::staff_header();
        sw::end_of_staff();
        EXPECT_EQ(file("temp_staff_no"), " 2\n");
        EXPECT_EQ(file("temp_title"), "5\nAgain\n");
        sw::detail::abandon_score();
    }
};

// ----- the disk
// ---------------------------------------------------------------------------------------------

/// A file-size limit for the test process, as a full disk would be: writes beyond it fail with EFBIG
/// (SIGXFSZ, which would kill the process, is ignored meanwhile).
class file_size_limit {
  public:
    explicit file_size_limit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_handler_);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

  private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

TEST_F(fault_injection, a_full_disk_stops_the_score_with_an_error_and_leaves_no_scratch_file) {
    std::string complaint;
    {
        const file_size_limit limit(4096);
        sw::header("Full Disk");
        sw::staff_header();
        // Far more than the limit: the score file's buffer reaches the disk on the way, or at the latest when
        // the footer closes the file.
        try {
            for (int k = 0; k < 20000; ++k) sw::note(60 + k % 12, "16");
            sw::end_of_staff();
            complaint = footer_error();
        } catch (const sw::error& e) {
            complaint = e.what();
            // The caller gives up on this score; the footer completes nothing and reports the same fault.
            EXPECT_NE(footer_error().find("cannot write the score file Full_Disk.LY"), std::string::npos);
        }
    }
    EXPECT_NE(complaint.find("cannot write the score file Full_Disk.LY"), std::string::npos) << complaint;
    // The call that met the full disk is named, whichever it was.
    EXPECT_TRUE(complaint.starts_with("note: ") || complaint.starts_with("end_of_staff: ") ||
                complaint.starts_with("footer: "))
        << complaint;
    expect_no_scratch_file();
    expect_clean_restart();
}

TEST_F(fault_injection, a_directory_in_the_way_of_the_score_file_is_reported_by_header) {
    fs::create_directory("Sonata.LY");
    try {
        sw::header("Sonata");
        FAIL() << "header wrote into a directory";
    } catch (const sw::error& e) {
        EXPECT_EQ(std::string(e.what()), "header: cannot create the score file Sonata.LY");
    }
    expect_no_scratch_file();
    fs::remove("Sonata.LY");
    expect_clean_restart();
}

TEST_F(fault_injection, a_directory_in_the_way_of_a_scratch_file_leaves_no_score_open) {
    fs::create_directories("temp_staff_no/inside");
    try {
        sw::header("Sonata");
        FAIL() << "header made its scratch files in spite of the directory";
    } catch (const sw::error& e) {
        EXPECT_NE(std::string(e.what()).find("temp_staff_no"), std::string::npos) << e.what();
    }
    EXPECT_EQ(files_starting_with(fs::current_path(), "temp_"), std::vector<std::string>{"temp_staff_no"});
    fs::remove_all("temp_staff_no");
    expect_clean_restart();
}

TEST_F(fault_injection, a_working_directory_removed_under_an_open_score_ends_in_one_error) {
    REQUIRE_TOOL("lilypond");
    const fs::path home = fs::current_path();
    fs::create_directory("gone");
    fs::current_path("gone");
    write_little_score("Lost");
    fs::remove_all(home / "gone");

    const std::string complaint = footer_error();
    fs::current_path(home);
    EXPECT_EQ(
        complaint,
        "footer: LilyPond could not engrave Lost.LY: the score file Lost.LY is no longer in the working "
        "directory");
    expect_clean_restart();
}

// ----- LilyPond and its companions
// ----------------------------------------------------------------------------

TEST_F(fault_injection, a_lilypond_that_cannot_be_started_is_named) {
    tool_directory bin("bin");
    bin.script("lilypond", "exit 0\n", false);
    const scoped_environment path("PATH", bin.path().c_str());
    write_little_score("Sonata");
    EXPECT_EQ(footer_error(), "footer: LilyPond could not engrave Sonata.LY: lilypond at " + bin.path() +
                                  "/lilypond is not executable");
    expect_no_scratch_file();
}

TEST_F(fault_injection, a_missing_convert_ly_stops_the_engraving_of_older_syntax) {
    REQUIRE_TOOL("lilypond");
    tool_directory bin("bin");
    bin.link("lilypond");
    const scoped_environment path("PATH", bin.path().c_str());
    write_little_score("Sonata");
    EXPECT_EQ(
        footer_error(),
        "footer: LilyPond could not engrave Sonata.LY: convert-ly failed: convert-ly was not found on PATH");
    EXPECT_FALSE(fs::exists("Sonata.pdf"));
    expect_no_scratch_file();
}

// A failing or killed LilyPond, or a failing convert-ly: each keeps the PDF and MIDI file of the previous
// engraving and says what happened, and none of them reads like success.
TEST_F(fault_injection, a_failed_or_killed_engraving_keeps_the_previous_files) {
    REQUIRE_TOOL("lilypond");
    REQUIRE_TOOL("convert-ly");
    const std::string real = on_path("lilypond");
    const std::string version = "[ \"$1\" = --version ] && exec " + real + " --version\n";
    const struct {
        const char* what;
        std::string lilypond;    ///< a script, or empty for the real one
        std::string convert_ly;  ///< a script, or empty for the real one
        std::string expected;
    } cases[] = {
        {"fails", version + "echo 'fatal error: cannot open the font files' >&2\nexit 2\n", "",
         "footer: LilyPond could not engrave Sonata.LY: fatal error: cannot open the font files"},
        {"is killed while it engraves",
         version + "(/bin/sleep 1; kill -KILL $$) &\nexec " + real + " \"$@\"\n", "",
         "footer: LilyPond could not engrave Sonata.LY: LilyPond was stopped by signal 9 (Killed)"},
        // It reads none of the score it is handed: writing the score to it must not end this process.
        {"stops reading", version + "exec 0<&-\n/bin/sleep 1\nexit 3\n", "",
         "footer: LilyPond could not engrave Sonata.LY: LilyPond exited with status 3"},
        {"has convert-ly fail", "", "echo 'convert-ly: error: cannot parse the version' >&2\nexit 1\n",
         "footer: LilyPond could not engrave Sonata.LY: convert-ly failed: convert-ly: error: cannot parse "
         "the "
         "version"},
    };
    for (const auto& c : cases) {
        const fs::path dir = fs::absolute(std::string("run-") + c.what);
        fs::create_directory(dir);
        tool_directory bin(dir / "bin");
        c.lilypond.empty() ? bin.link("lilypond") : bin.script("lilypond", c.lilypond);
        c.convert_ly.empty() ? bin.link("convert-ly") : bin.script("convert-ly", c.convert_ly);
        const scoped_environment path("PATH", bin.path().c_str());
        fs::current_path(dir);
        write_file("Sonata.pdf", "the PDF of yesterday");
        write_file("Sonata.midi", "the MIDI of yesterday");

        write_little_score("Sonata");
        EXPECT_EQ(footer_error(), c.expected) << c.what;
        EXPECT_EQ(read_file("Sonata.pdf"), "the PDF of yesterday") << c.what;
        EXPECT_EQ(read_file("Sonata.midi"), "the MIDI of yesterday") << c.what;
        EXPECT_EQ(console().find("Your .PDF"), std::string::npos) << c.what;
        expect_no_scratch_file();
        fs::current_path(directory());
    }
}

// LilyPond 2.24.1 itself crashes on two voices whose notes touch in a staff whose lines are stopped. The
// crash is reported by its signal, and the earlier engraving stays.
TEST_F(fault_injection, a_crashing_lilypond_is_reported_by_its_signal) {
    REQUIRE_TOOL("lilypond");
    write_file("Touching_voices.pdf", "the PDF of yesterday");
    write_file("Touching_voices.midi", "the MIDI of yesterday");
    testing_support::write_crashing_score("Touching voices");

    const std::string complaint = footer_error();

    EXPECT_EQ(read_file("Touching_voices.LY"), read_file(CASES_DIR "/stopped_staff_touching_voices.LY"));
    EXPECT_EQ(complaint,
              "footer: LilyPond could not engrave Touching_voices.LY: LilyPond was stopped by signal 11 "
              "(Segmentation fault)");
    EXPECT_EQ(read_file("Touching_voices.pdf"), "the PDF of yesterday");
    EXPECT_EQ(read_file("Touching_voices.midi"), "the MIDI of yesterday");
    expect_no_scratch_file();
}

TEST_F(fault_injection, a_missing_pdf_opener_is_no_failure) {
    REQUIRE_TOOL("lilypond");
    REQUIRE_TOOL("convert-ly");
    tool_directory bin("bin");
    bin.link("lilypond");
    bin.link("convert-ly");
    const scoped_environment path("PATH", bin.path().c_str());
    const scoped_environment display("DISPLAY", ":0");  // a desktop, but no xdg-open on PATH
    write_little_score("Sonata");
    EXPECT_EQ(footer_error({}), "");
    EXPECT_TRUE(fs::exists("Sonata.pdf"));
    EXPECT_NE(console().find(" Your .PDF and .MID files are located in the same folder as your code\n"),
              std::string::npos);
    expect_no_scratch_file();
}

// ----- the programs
// -------------------------------------------------------------------------------------------

class program_faults : public testing_support::fresh_directory {
  protected:
    /// Runs a program through the shell with `setup` (shell commands) before it, feeding `input`.
    testing_support::program_result run_with(const std::string& program, const std::string& setup,
                                             const std::string& input) {
        return run_program("/bin/sh", {"-c", setup + "\nexec \"$0\"", program}, input, directory());
    }

    static std::size_t lines(const std::string& text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
};

// counterpoint_score's shortest piece: three notes, and ENTER at the end.
const std::string counterpoint_input = "3\n8\n7\n8\n\n";

TEST_F(program_faults, score_programs_without_lilypond_end_with_one_message_and_status_1) {
    const struct {
        const char* program;
        std::string input;
        const char* score;
    } cases[] = {
        {COUNTERPOINT_SCORE_PATH, counterpoint_input, "First_Species_Counterpoint.LY"},
        {PALMCANON_SCORE_PATH, "1\n\n\n", "Palmcanon.LY"},
    };
    for (const auto& c : cases) {
        const auto result = run_with(c.program, "PATH=/nonexistent", c.input);
        EXPECT_EQ(result.exit_status, 1) << c.program;
        EXPECT_EQ(lines(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find(std::string("LilyPond was not found, so ") + c.score + " was written"),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(fs::exists(c.score));
        EXPECT_TRUE(files_starting_with(directory(), "temp_").empty()) << c.program;
    }
}

TEST_F(program_faults, a_full_disk_ends_a_score_program_with_one_message_and_status_1) {
    // 512-byte blocks: the score files are larger than one.
    const auto result = run_with(PALMCANON_SCORE_PATH, "ulimit -f 1; trap '' XFSZ", "1\n\n\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "palmcanon_score: footer: cannot write the score file Palmcanon.LY\n");
    EXPECT_TRUE(files_starting_with(directory(), "temp_").empty());
}

TEST_F(program_faults, a_closed_standard_input_ends_each_dialogue_with_one_message) {
    for (const char* program :
         {COUNTERPOINT_PATH, COUNTERPOINT_SCORE_PATH, PALMCANON_PATH, PALMCANON_SCORE_PATH}) {
        const auto result = run_with(program, "exec 0<&-", "");
        EXPECT_EQ(result.exit_status, 1) << program;
        EXPECT_EQ(lines(result.err), 1u) << program << ": " << result.err;
        EXPECT_NE(result.err.find("the input ended"), std::string::npos) << result.err;
        EXPECT_TRUE(fs::is_empty(directory())) << program;
    }
    // The sampler asks nothing: it prints its draws, and a closed keyboard only ends the wait for ENTER.
    const auto result = run_with(DISTRIBUTION_PATH, "exec 0<&-", "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
}

TEST_F(program_faults, an_interrupted_text_program_keeps_the_previous_output) {
    for (const char* program : {COUNTERPOINT_PATH, PALMCANON_PATH}) {
        write_file("output.TXT", "the piece of yesterday\n");
        // The program waits at its prompt for a line that never comes, and is interrupted there.
        const auto result = run_program("/bin/sh",
                                        {"-c",
                                         "{ printf '3\\n'; sleep 3; } 2>/dev/null | \"$0\" & sleep 1; kill "
                                         "-TERM $!; wait $!; echo \"status $?\"",
                                         program},
                                        "", directory());
        EXPECT_EQ(result.out.substr(result.out.rfind("status")), "status 143\n") << program;
        EXPECT_EQ(read_file("output.TXT"), "the piece of yesterday\n") << program;
        EXPECT_EQ(files_starting_with(directory(), ""), std::vector<std::string>{"output.TXT"}) << program;
    }
}

// ----- runs at once, planted links, killed programs
// --------------------------------------------------------------------------

// Two score programs in one directory at the same time: one of them gets the directory, the other is refused
// at its header and touches nothing; whatever succeeds has its own files, and nothing is left behind. The
// same program twice (the same title) fares the same.
TEST_F(program_faults, score_programs_started_together_in_one_directory_never_mix_their_files) {
    REQUIRE_TOOL("lilypond");
    const struct {
        const char* program;
        std::string input;
        const char* base;
    } counterpoint{COUNTERPOINT_SCORE_PATH, counterpoint_input, "First_Species_Counterpoint"},
        palmcanon{PALMCANON_SCORE_PATH, "1\n\n\n", "Palmcanon"};
    for (const auto& pair : {std::pair(counterpoint, palmcanon), std::pair(counterpoint, counterpoint)}) {
        const fs::path dir = directory() / (std::string(pair.first.base) + "-" + pair.second.base);
        fs::create_directory(dir);
        testing_support::program_result results[2];
        std::thread first([&] { results[0] = run_program(pair.first.program, {}, pair.first.input, dir); });
        std::thread second(
            [&] { results[1] = run_program(pair.second.program, {}, pair.second.input, dir); });
        first.join();
        second.join();

        int succeeded = 0;
        for (const auto& result : results) {
            if (result.exit_status == 0) {
                ++succeeded;
                continue;
            }
            EXPECT_EQ(result.exit_status, 1) << result.err;
            EXPECT_NE(result.err.find("header: another score is in progress in this directory (process "),
                      std::string::npos)
                << result.err;
        }
        EXPECT_GE(succeeded, 1) << results[0].err << results[1].err;
        for (const auto& run : {pair.first, pair.second}) {
            const bool engraved = fs::exists(dir / (std::string(run.base) + ".pdf"));
            EXPECT_EQ(engraved, fs::exists(dir / (std::string(run.base) + ".midi"))) << run.base;
            if (engraved) {
                EXPECT_TRUE(read_file(dir / (std::string(run.base) + ".LY")).ends_with("% by Vashkelmoor\n"));
            }
        }
        if (pair.first.base != pair.second.base && succeeded == 1) {
            // The refused program engraved nothing, and no file of the other's bears its name.
            EXPECT_NE(fs::exists(dir / "Palmcanon.pdf"), fs::exists(dir / "First_Species_Counterpoint.pdf"));
        }
        EXPECT_TRUE(files_starting_with(dir, "temp_").empty());
    }
}

// While this process has a score in progress, a score program in the same directory is refused at its header,
// named, and changes nothing of it; once the score is dropped, the directory is free.
TEST_F(fault_injection, a_score_in_progress_keeps_the_directory_from_another_program) {
    sw::header("Held", {.file_name = "First Species Counterpoint"});
    sw::staff_header();
    sw::note(60, "4");
    const std::string score = file("First_Species_Counterpoint.LY");
    const std::string staff_no = file("temp_staff_no");

    const auto result = run_program(COUNTERPOINT_SCORE_PATH, {}, counterpoint_input, directory());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("header: another score is in progress in this directory (process " +
                              std::to_string(getpid()) + ", "),
              std::string::npos)
        << result.err;
    EXPECT_EQ(file("First_Species_Counterpoint.LY"), score);
    EXPECT_EQ(file("temp_staff_no"), staff_no);

    // A lock held through another descriptor is another holder, in this process too.
    sw::abandon_score();
    const int dir = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(dir, LOCK_EX | LOCK_NB), 0);
    try {
        sw::header("Sonata");
        FAIL() << "header took a directory that is locked";
    } catch (const sw::error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "header: another score is in progress in this directory (this program); a directory holds "
                  "one score at a time (let it finish, or work in another directory)");
    }
    EXPECT_FALSE(fs::exists("Sonata.LY"));
    close(dir);
    expect_clean_restart();
}

// Titles that give the names of the engraving's own files of earlier releases engrave like any other.
TEST_F(fault_injection, a_title_like_the_engravings_own_names_engraves) {
    REQUIRE_TOOL("lilypond");
    for (const std::string base : {"temp_ENGRAVE_OUTPUT", "temp_ENGRAVE"}) {
        write_little_score(base);
        EXPECT_EQ(footer_error(), "") << base;
        EXPECT_TRUE(fs::exists(base + ".pdf")) << base;
        EXPECT_TRUE(fs::exists(base + ".midi")) << base;
    }
}

/// Links planted under `names`, each to a file of its own in a directory beside the working one; `intact`
/// tells whether every target still holds what it held.
class planted_links {
  public:
    planted_links(const fs::path& dir, const std::vector<std::string>& names)
        : targets_(dir.parent_path() / (dir.filename().string() + "-targets")) {
        fs::create_directories(targets_);
        for (const auto& name : names) {
            write_file(targets_ / name, "the target of " + name + "\n");
            std::error_code ignored;
            fs::remove(dir / name, ignored);
            fs::create_symlink(targets_ / name, dir / name);
            names_.push_back(name);
        }
    }
    void expect_intact() const {
        for (const auto& name : names_)
            EXPECT_EQ(read_file(targets_ / name), "the target of " + name + "\n") << name;
    }

  private:
    fs::path targets_;
    std::vector<std::string> names_;
};

// Links under the names of the score, its log and the program's scratch files, planted before the run: each
// is replaced by a file of the run's own, and no target is written.
TEST_F(program_faults, links_planted_before_a_program_keep_their_targets) {
    REQUIRE_TOOL("lilypond");
    const planted_links links(
        directory(), {"First_Species_Counterpoint.LY", "First_Species_Counterpoint.log", "temp_title",
                      "temp_staff_no", "temp_CHORD", "temp_ENGRAVE.ly", "output.TXT.partial"});
    const auto score = run_program(COUNTERPOINT_SCORE_PATH, {}, counterpoint_input, directory());
    EXPECT_EQ(score.exit_status, 0) << score.err;
    const auto text = run_program(COUNTERPOINT_PATH, {}, counterpoint_input, directory());
    EXPECT_EQ(text.exit_status, 0) << text.err;
    links.expect_intact();
    for (const char* name : {"First_Species_Counterpoint.LY", "First_Species_Counterpoint.log", "output.TXT"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << name;
    EXPECT_NE(read_file("First_Species_Counterpoint.log").find("Success"), std::string::npos);

    // The clapping-phase text program writes the same file through the same path.
    fs::create_directories(directory() / "palmcanon");
    const planted_links again(directory() / "palmcanon", {"output.TXT.partial"});
    const auto palmcanon = run_program(PALMCANON_PATH, {}, "4\nx\n-\nx\n-\n\n", directory() / "palmcanon");
    EXPECT_EQ(palmcanon.exit_status, 0) << palmcanon.err;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(directory() / "palmcanon" / "output.TXT")));
    again.expect_intact();
}

// Links planted between calls, under the name of every scratch file (open ones included) and of the score:
// the run goes on with its own files, the score is engraved from what the calls wrote (it takes its name
// back), and no target is written.
TEST_F(fault_injection, links_planted_between_calls_keep_their_targets) {
    REQUIRE_TOOL("lilypond");
    sw::header("Sonata", {.version = "2.18.0"});
    std::vector<std::string> names = {"Sonata.LY", "Sonata.log", "temp_ENGRAVE.ly"};
    for (auto f : sw::scratch::catalogue()) names.emplace_back(sw::scratch::name(f));
    const planted_links links(directory(), names);
    sw::staff_header();
    sw::timesig(3, 4);
    sw::tempo("4", 60);
    sw::start_repeat(2);
    sw::text("dolce");
    sw::note(60, "4");
    sw::chord({60, 64, 67}, "2");
    sw::stop_repeat();
    sw::end_of_staff();
    EXPECT_EQ(footer_error(), "");
    links.expect_intact();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("Sonata.LY")));
    EXPECT_TRUE(file("Sonata.LY").starts_with("% \"Sonata\"\n"));
    EXPECT_TRUE(fs::exists("Sonata.pdf"));
    // What is left under a scratch name is a planted link that no call of this score needed.
    for (const auto& name : files_starting_with(directory(), "temp_"))
        EXPECT_TRUE(fs::is_symlink(name)) << name;
}

// A score program killed while LilyPond engraves leaves no LilyPond or convert-ly running, and the next run
// in that directory engraves. The LilyPond here stays deaf to a closed pipe and a hang-up and takes its time,
// as a long engraving does: without the program, nothing else would stop it.
TEST_F(program_faults, a_program_killed_during_its_footer_leaves_no_engraver_running) {
    REQUIRE_TOOL("lilypond");
    REQUIRE_TOOL("convert-ly");
    const std::string real = on_path("lilypond");
    for (const int signal_number : {SIGINT, SIGTERM, SIGKILL}) {
        const fs::path dir = directory() / ("killed-" + std::to_string(signal_number));
        fs::create_directory(dir);
        tool_directory bin(dir.string() + "-bin");
        bin.link("convert-ly");
        bin.script("lilypond", "trap '' PIPE HUP\n[ \"$1\" = --version ] && exec " + real +
                                   " --version\n/bin/sleep 30\nexec " + real + " \"$@\"\n");
        pid_t program = -1;
        {
            const scoped_environment path("PATH", bin.path().c_str());
            program = testing_support::start_program(COUNTERPOINT_SCORE_PATH, counterpoint_input, dir);
        }
        ASSERT_GT(program, 0);
        EXPECT_TRUE(eventually([&] { return !processes_working_in(dir, {"lilypond"}).empty(); }, 60))
            << "LilyPond never started";
        kill(program, signal_number);
        int status = 0;
        waitpid(program, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
        // The signal reaches them at once; a few seconds only allow for a busy machine.
        EXPECT_TRUE(eventually(
            [&] {
                return processes_working_in(dir, {"lilypond", "convert-ly"}).empty();
            },
            5))
            << signal_number << ": "
            << ::testing::PrintToString(processes_working_in(dir, {"lilypond", "convert-ly"}));

        // The stand-in's own pause, which SIGKILL leaves behind, is no engraver; it goes too.
        for (const auto& left : processes_working_in(dir, {"sleep"}))
            kill(std::stoi(left.substr(left.find(' ') + 1)), SIGKILL);

        const auto next = run_program(COUNTERPOINT_SCORE_PATH, {}, counterpoint_input, dir);
        EXPECT_EQ(next.exit_status, 0) << signal_number << ": " << next.err;
        EXPECT_TRUE(fs::exists(dir / "First_Species_Counterpoint.pdf")) << signal_number;
        EXPECT_TRUE(files_starting_with(dir, "temp_").empty()) << signal_number;
    }
}

// A FIFO is no file to write: where one holds the log's name, footer engraves without a log and leaves the
// FIFO as it is; where one holds the score file's name, header refuses it. Neither waits for a reader.
TEST_F(fault_injection, a_fifo_in_place_of_the_log_or_the_score_file_is_refused_without_waiting) {
    REQUIRE_TOOL("lilypond");
    ASSERT_EQ(mkfifo("Little.log", 0644), 0);
    write_little_score("Little");
    EXPECT_EQ(footer_error({.open_pdf = false, .clear_screen = false, .wait_for_enter = false}), "");
    EXPECT_TRUE(fs::exists("Little.pdf"));
    EXPECT_TRUE(fs::is_fifo("Little.log"));

    ASSERT_EQ(mkfifo("Other.LY", 0644), 0);
    try {
        sw::header("Other");
        ADD_FAILURE() << "header wrote its score into a FIFO";
    } catch (const sw::error& e) {
        EXPECT_EQ(std::string(e.what()), "header: cannot create the score file Other.LY");
    }
    EXPECT_TRUE(fs::is_fifo("Other.LY"));
    expect_no_scratch_file();
    expect_clean_restart();
}

// A working directory that can be written but not read (a drop box, mode 0333 here) cannot be opened to be
// locked: the lock is then a file of its own there, which holds off a second score as the directory's lock
// does and goes with the score. Run by a user to whom the mode applies: root reads every directory, so a
// root test drops to nobody in a child process.
TEST_F(fault_injection, a_working_directory_that_can_be_written_but_not_read_holds_a_score) {
    fs::create_directory("drop box");
    fs::permissions("drop box", fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                                    fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        if (chdir("drop box") != 0) _exit(10);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0))
            _exit(11);
        const int readable = open(".", O_RDONLY | O_DIRECTORY);
        if (readable >= 0) _exit(12);
        try {
            sw::header("Dropped In");
            sw::staff_header();
            sw::note(60, "4");
            const pid_t second = fork();
            if (second == 0) {
                try {
                    sw::header("Second");
                } catch (const sw::error& e) {
                    _exit(std::string(e.what()).starts_with("header: another score is in progress in this "
                                                            "directory (process ")
                              ? 0
                              : 13);
                }
                _exit(14);
            }
            int status = 0;
            if (waitpid(second, &status, 0) != second || !WIFEXITED(status)) _exit(15);
            if (WEXITSTATUS(status) != 0) _exit(WEXITSTATUS(status));
            sw::end_of_staff();
            if (footer_without_engraver().find("Dropped_In.LY was written but not engraved") ==
                std::string::npos)
                _exit(16);
        } catch (const sw::error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            _exit(17);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fs::permissions("drop box", fs::perms::owner_all);
    EXPECT_EQ(files_starting_with("drop box", ""), std::vector<std::string>{"Dropped_In.LY"});
    EXPECT_TRUE(read_file("drop box/Dropped_In.LY").ends_with("% by Vashkelmoor\n"));
}

}  // namespace
