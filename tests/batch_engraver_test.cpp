// stavewright-engrave with the real LilyPond: it engraves what bare LilyPond engraves from the same text
// (page images and MIDI bytes compared), and a score that fails or crashes LilyPond fails alone. It shares a
// directory with a score in progress, refuses scores that would overwrite each other's files, and leaves
// nothing of its own and every earlier log when it is stopped.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "call_generator.hpp"
#include "lilypond.hpp"
#include "polluting_scores.hpp"
#include "stavewright/stavewright.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace sw = stavewright;
using testing_support::program_result;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::write_file;

// A score in LilyPond's own syntax, two staves, a PDF and a MIDI file.
constexpr std::string_view two_staves = R"(\version "2.24.0"
\header { title = "Two staves" }
\score {
  << \new Staff \relative c'' { \time 3/4 a4 b c | d2. \bar "|." }
     \new Staff \relative c { \clef bass c4 e g | c,2. } >>
  \layout { }
  \midi { \tempo 4 = 90 }
}
)";

class batch_engraver : public testing_support::fresh_directory {
  protected:
    void SetUp() override {
        fresh_directory::SetUp();
        if (!testing_support::tool_on_path("lilypond") || !testing_support::tool_on_path("pdftoppm")) {
            if (testing_support::under_ci()) FAIL() << "lilypond and pdftoppm are needed under CI";
            GTEST_SKIP() << "lilypond or pdftoppm is not on PATH";
        }
    }

    /// The generated score for `seed` as the library writes it, not engraved.
    static std::string write_generated(std::uint32_t seed) {
        return generator::write_score_file(generator::generate(seed));
    }

    program_result engrave(const std::vector<std::string>& args) const {
        return run_program(BATCH_ENGRAVER_PATH, args, "", directory());
    }

    /// Starts the batch in the background, its messages into "batch.out" beside the test's directory, and
    /// waits until it is at work: until an engraving's directory of its own is there.
    pid_t start_engraving(const std::vector<std::string>& args) const {
        const pid_t batch =
            testing_support::start_program(BATCH_ENGRAVER_PATH, "", directory(), args, output());
        EXPECT_GT(batch, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (testing_support::files_starting_with(directory(), "temp_ENGRAVE-").empty() &&
               std::chrono::steady_clock::now() < until)
            usleep(2000);
        EXPECT_FALSE(testing_support::files_starting_with(directory(), "temp_ENGRAVE-").empty());
        return batch;
    }

    fs::path output() const { return directory().parent_path() / (directory().filename().string() + ".out"); }
};

/// How the process ended: its exit status, or 128 and the signal that stopped it.
int ending(pid_t process) {
    int status = 0;
    EXPECT_EQ(waitpid(process, &status, 0), process);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

/// The text bare LilyPond gets: a library score converted as the footer converts it, any other as it is.
std::string bare_input(const fs::path& score) {
    using namespace stavewright::lilypond;
    std::string text = read_file(score);
    if (score.extension() != ".LY") return text;
    const fs::path copy = fs::path(score).replace_extension(".converted.ly");
    write_file(copy, text);
    const auto declared = declared_version(text);
    const auto converted = run_program(
        *find_on_path("convert-ly"), {"--from=" + conversion_start(declared), "-e", copy.string()}, "", ".");
    EXPECT_EQ(converted.exit_status, 0) << converted.err;
    const auto installed = installed_version(*find_on_path("lilypond"));
    std::string result = read_file(copy);
    fs::remove(copy);
    return apply_compatibility_rules(declared ? result : keep_line_numbers(result), *installed);
}

/// Every page of the PDF as an image.
std::vector<std::string> page_images(const fs::path& pdf, const fs::path& work) {
    const fs::path prefix = work / (pdf.stem().string() + "-page");
    const auto rendered = run_program(*stavewright::lilypond::find_on_path("pdftoppm"),
                                      {"-r", "60", "-gray", pdf.string(), prefix.string()}, "", ".");
    EXPECT_EQ(rendered.exit_status, 0) << rendered.err;
    std::vector<std::string> pages;
    for (const auto& name : testing_support::files_starting_with(work, prefix.filename().string()))
        pages.push_back(read_file(work / name));
    return pages;
}

// The same staves drawn larger, and on a smaller, turned page: neither must reach the scores after them.
constexpr std::string_view large_staves = R"(\version "2.24.0"
#(set-global-staff-size 26)
\header { title = "Large staves" }
\score {
  << \new Staff \relative c'' { \time 3/4 a4 b c | d2. \bar "|." }
     \new Staff \relative c { \clef bass c4 e g | c,2. } >>
  \layout { }
  \midi { \tempo 4 = 90 }
}
)";
constexpr std::string_view small_page = R"(\version "2.24.0"
#(set-default-paper-size "a6landscape")
\paper { indent = 0 }
\header { title = "Small page" }
\layout { \context { \Staff \override StaffSymbol.color = #red } }
\score {
  << \new Staff \relative c'' { \time 3/4 a4 b c | d2. \bar "|." }
     \new Staff \relative c { \clef bass c4 e g | c,2. } >>
  \layout { }
  \midi { \tempo 4 = 90 }
}
)";

TEST_F(batch_engraver, engraves_what_bare_lilypond_engraves) {
    // A score that crashes LilyPond and one that it rejects come in the middle: the scores after them are
    // engraved by a fresh child.
    const std::string crashing = "stopped_staff_touching_voices.LY";
    fs::copy_file(fs::path(CASES_DIR) / crashing, directory() / crashing);
    write_file(directory() / "broken.ly", "\\version \"2.24.0\"\n{ c'4 \\undefinedCommand d'4 }\n");
    std::vector<std::string> scores{"two_staves.ly", "large_staves.ly", "after_large.ly", "small_page.ly",
                                    "after_small.ly"};
    write_file(directory() / "two_staves.ly", two_staves);
    write_file(directory() / "large_staves.ly", large_staves);
    write_file(directory() / "after_large.ly", two_staves);
    write_file(directory() / "small_page.ly", small_page);
    write_file(directory() / "after_small.ly", two_staves);
    scores.push_back(write_generated(3));
    scores.push_back(crashing);
    scores.push_back(write_generated(8));
    scores.push_back("broken.ly");
    scores.push_back(write_generated(21));
    const std::vector<std::string> failing{crashing, "broken.ly"};

    const fs::path bare = directory() / "bare";
    fs::create_directories(bare);
    for (const auto& score : scores) {
        if (std::find(failing.begin(), failing.end(), score) != failing.end()) continue;
        const std::string base = fs::path(score).stem().string();
        write_file(bare / (base + ".ly"), bare_input(directory() / score));
        const auto lily = run_program(*stavewright::lilypond::find_on_path("lilypond"),
                                      {"-dno-point-and-click", base + ".ly"}, "", bare);
        ASSERT_EQ(lily.exit_status, 0) << lily.err;
    }

    struct route {
        const char* name;
        const char* jobs;
    };
    // One worker has every score go through a child of its own one after another.
    for (const route& r : {route{"one worker", "1"}, route{"two workers", "2"}}) {
        SCOPED_TRACE(r.name);
        for (const auto& score : scores) {
            const std::string base = fs::path(score).stem().string();
            for (const char* extension : {".pdf", ".midi", ".log"})
                fs::remove(directory() / (base + extension));
        }
        std::vector<std::string> args{"-j", r.jobs};
        args.insert(args.end(), scores.begin(), scores.end());
        const auto batch = engrave(args);
        EXPECT_EQ(batch.exit_status, 1) << batch.err;
        EXPECT_NE(batch.out.find("8 of 10 scores engraved, 2 failed"), std::string::npos) << batch.out;
        EXPECT_NE(batch.err.find(crashing + ": LilyPond was stopped by signal"), std::string::npos)
            << batch.err;
        EXPECT_NE(batch.err.find("broken.ly: broken.ly:2:"), std::string::npos) << batch.err;

        for (const auto& score : scores) {
            SCOPED_TRACE(score);
            if (std::find(failing.begin(), failing.end(), score) != failing.end()) continue;
            const std::string base = fs::path(score).stem().string();
            const std::string log = read_file(directory() / (base + ".log"));
            EXPECT_NE(log.find("Success: compilation successfully completed"), std::string::npos) << log;
            EXPECT_EQ(log.find("\nProcessing `"), log.rfind("\nProcessing `")) << "another score's messages\n"
                                                                               << log;
            for (const char* extension : {".pdf", ".midi"}) {
                EXPECT_EQ(fs::exists(directory() / (base + extension)), fs::exists(bare / (base + extension)))
                    << extension;
            }
            if (fs::exists(bare / (base + ".midi"))) {
                EXPECT_TRUE(read_file(directory() / (base + ".midi")) == read_file(bare / (base + ".midi")));
            }
            if (fs::exists(bare / (base + ".pdf"))) {
                const auto ours = page_images(directory() / (base + ".pdf"), directory());
                const auto theirs = page_images(bare / (base + ".pdf"), bare);
                EXPECT_FALSE(ours.empty());
                EXPECT_TRUE(ours == theirs) << "the page images differ";
            }
        }
        EXPECT_TRUE(testing_support::files_starting_with(directory(), "temp_").empty());
    }
}

// Page images beside the PDF or instead of it, from the workers' children, byte for byte those that bare
// LilyPond makes with the same formats (an SVG beside a PDF as LilyPond's second pass over a second input).
TEST_F(batch_engraver, page_images_are_those_of_bare_lilypond) {
    struct pages_case {
        std::vector<std::string> options;     // the batch engraver's
        std::vector<std::string> bare;        // bare LilyPond's, before its input
        bool svg_pass = false;                // bare LilyPond reads a second input for the SVG pages
        std::vector<std::string> extensions;  // what both leave
    };
    const std::vector<pages_case> cases{
        {{"--svg"}, {}, true, {".pdf", ".midi", ".svg"}},
        {{"--png=40"}, {"--formats=pdf,png", "-dresolution=40"}, false, {".pdf", ".midi", ".png"}},
        {{"--svg", "--no-pdf"}, {"-dbackend=svg"}, false, {".midi", ".svg"}},
        {{"--png=30", "--no-pdf"}, {"--png", "-dresolution=30"}, false, {".midi", ".png"}},
        {{"--svg", "--png=30"},
         {"--formats=pdf,png", "-dresolution=30"},
         true,
         {".pdf", ".midi", ".svg", ".png"}}};
    const std::string lilypond = *sw::lilypond::find_on_path("lilypond");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.front() + (c.options.size() > 1 ? " " + c.options.back() : ""));
        // Two scores for one worker, the second engraved by the same child as the first; the small page
        // turned sideways must reach neither the other score nor the bare run.
        for (const auto& entry : fs::directory_iterator(directory())) fs::remove_all(entry.path());
        write_file(directory() / "two.ly", std::string(two_staves));
        write_file(directory() / "small.ly", std::string(small_page));
        std::vector<std::string> args{"-j", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"small.ly", "two.ly"});
        const auto batch = engrave(args);
        ASSERT_EQ(batch.exit_status, 0) << batch.err;
        const fs::path bare = directory() / "bare";
        fs::create_directories(bare);
        for (const std::string name : {"small", "two"}) {
            write_file(bare / (name + ".ly"), read_file(directory() / (name + ".ly")));
            std::vector<std::string> bare_args{"-dno-point-and-click"};
            bare_args.insert(bare_args.end(), c.bare.begin(), c.bare.end());
            bare_args.push_back(name + ".ly");
            if (c.svg_pass) {
                write_file(
                    bare / (name + "-pass.ly"),
                    "\\version \"2.24.0\"\n#(ly:set-option 'backend 'svg)\n\\include \"" + name + ".ly\"\n");
                bare_args.push_back(name + "-pass.ly");
            }
            const auto alone = run_program(lilypond, bare_args, "", bare);
            ASSERT_EQ(alone.exit_status, 0) << alone.err;
            for (const auto& entry : fs::directory_iterator(bare)) {
                // The pass's own output names are the score's.
                const std::string file = entry.path().filename().string();
                if (file.starts_with(name + "-pass."))
                    fs::rename(entry.path(), bare / (name + file.substr(name.size() + 5)));
            }
            for (const auto& extension : {".pdf", ".midi", ".svg", ".png"}) {
                const bool wanted =
                    std::find(c.extensions.begin(), c.extensions.end(), extension) != c.extensions.end();
                EXPECT_EQ(fs::exists(directory() / (name + extension)), wanted) << name << extension;
                if (!wanted || std::string(extension) == ".pdf") continue;
                EXPECT_TRUE(read_file(directory() / (name + extension)) ==
                            read_file(bare / (name + extension)))
                    << name << extension << " differs from bare LilyPond's";
            }
            if (fs::exists(directory() / (name + ".pdf"))) {
                EXPECT_EQ(page_images(directory() / (name + ".pdf"), directory()),
                          page_images(bare / (name + ".pdf"), bare));
            }
        }
        EXPECT_TRUE(testing_support::files_starting_with(directory(), "temp_").empty());
    }
    // A resolution out of range, and no pages to put in place of the PDF, are wrong calls.
    write_file(directory() / "two.ly", std::string(two_staves));
    for (const auto& wrong : {std::vector<std::string>{"--png=5", "two.ly"},
                              {"--no-pdf", "two.ly"},
                              {"--png=", "two.ly"},
                              {"--serve", "--svg"}})
        EXPECT_EQ(engrave(wrong).exit_status, 2) << wrong.front();
}

TEST_F(batch_engraver, a_failing_or_crashing_score_fails_alone) {
    const std::string crashing = "stopped_staff_touching_voices.LY";
    fs::copy_file(fs::path(CASES_DIR) / crashing, directory() / crashing);
    write_file(directory() / "first.ly", two_staves);
    write_file(directory() / "broken.ly", "\\version \"2.24.0\"\n{ c'4 \\undefinedCommand d'4 }\n");
    // A failed score keeps the files of its previous engraving.
    write_file(directory() / "broken.pdf", "the previous PDF");
    write_file(directory() / "last.ly", two_staves);
    const std::string generated = write_generated(5);
    write_file(directory() / "empty.LY", "");

    const auto batch = engrave(
        {"-j", "2", "first.ly", crashing, "broken.ly", generated, "last.ly", "missing.ly", "empty.LY"});
    EXPECT_EQ(batch.exit_status, 1);
    EXPECT_NE(batch.out.find("3 of 7 scores engraved, 4 failed"), std::string::npos) << batch.out;
    EXPECT_NE(("\n" + batch.err).find("\nstavewright-engrave: empty.LY: the score file is empty\n"),
              std::string::npos)
        << batch.err;
    EXPECT_NE(batch.err.find(crashing + ": LilyPond was stopped by signal"), std::string::npos) << batch.err;
    EXPECT_NE(batch.err.find("broken.ly: broken.ly:2:"), std::string::npos) << batch.err;
    EXPECT_NE(batch.err.find("missing.ly: there is no score file missing.ly"), std::string::npos)
        << batch.err;
    for (const std::string& base :
         std::vector<std::string>{"first", "last", fs::path(generated).stem().string()}) {
        EXPECT_TRUE(fs::exists(directory() / (base + ".pdf")) || fs::exists(directory() / (base + ".midi")))
            << base;
    }
    EXPECT_EQ(read_file(directory() / "broken.pdf"), "the previous PDF");
    EXPECT_FALSE(fs::exists(directory() / "stopped_staff_touching_voices.pdf"));
    EXPECT_NE(read_file(directory() / "broken.log").find("undefinedCommand"), std::string::npos);
    EXPECT_TRUE(testing_support::files_starting_with(directory(), "temp_").empty());
}

// PostScript that Ghostscript rejects fails its score with a warning, whether the child's ready Ghostscript
// converts it or one started for the PDF (STAVEWRIGHT_ENGRAVE_GHOSTSCRIPT_READY=0); what the PostScript
// prints, even a line that looks like the end of an answer, ends nothing early, and the score after it is
// converted as before.
TEST_F(batch_engraver, postscript_that_ghostscript_rejects_fails_its_score_alone) {
    write_file(directory() / "good.ly", two_staves);
    for (const char* ready : {"1", "0"}) {
        SCOPED_TRACE(std::string("STAVEWRIGHT_ENGRAVE_GHOSTSCRIPT_READY=") + ready);
        testing_support::scoped_environment switched("STAVEWRIGHT_ENGRAVE_GHOSTSCRIPT_READY", ready);
        write_file(directory() / "rejected.ly",
                   "\\version \"2.24.0\"\n"
                   "\\markup \\postscript \"(exit 0) = flush "
                   "nosuchoperator\"\n{ c'4 d' e' f' }\n");
        fs::remove(directory() / "good.pdf");
        const auto batch = engrave({"-j", "1", "rejected.ly", "good.ly"});
        EXPECT_EQ(batch.exit_status, 1) << batch.err;
        EXPECT_NE(batch.out.find("1 of 2 scores engraved, 1 failed"), std::string::npos) << batch.out;
        const std::string log = read_file(directory() / "rejected.log");
        EXPECT_NE(log.find("' failed ("), std::string::npos) << log;
        // The ready Ghostscript's own report names the error.
        if (std::string(ready) == "1") {
            EXPECT_NE(log.find("undefined in nosuchoperator"), std::string::npos) << log;
        }
        EXPECT_FALSE(fs::exists(directory() / "rejected.pdf"));
        EXPECT_TRUE(fs::exists(directory() / "good.pdf"));
        EXPECT_TRUE(testing_support::files_starting_with(directory(), "temp_").empty());
    }
}

// The child's Ghostscript makes the PDF in the temporary directory; where that is on another file system
// than the score (a tmpfs), the PDF is copied over and appears whole under its name, with the same pages, and
// nothing is left in either place.
TEST_F(batch_engraver, a_temporary_directory_on_another_file_system_gives_the_same_pdf) {
    struct stat here {
    }, shm{};
    if (::stat(directory().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no file system apart from the test's directory at /dev/shm";
    const fs::path temporary = fs::path("/dev/shm") / ("stavewright-test-" + std::to_string(::getpid()));
    fs::create_directories(temporary);
    write_file(directory() / "same.ly", two_staves);
    ASSERT_EQ(engrave({"-j", "1", "same.ly"}).exit_status, 0);
    const auto pages = page_images(directory() / "same.pdf", directory());
    fs::remove(directory() / "same.pdf");
    {
        testing_support::scoped_environment elsewhere("TMPDIR", temporary.c_str());
        const auto batch = engrave({"-j", "1", "same.ly"});
        EXPECT_EQ(batch.exit_status, 0) << batch.err;
    }
    EXPECT_EQ(page_images(directory() / "same.pdf", directory()), pages);
    EXPECT_TRUE(fs::is_empty(temporary));
    fs::remove_all(temporary);
    EXPECT_TRUE(testing_support::files_starting_with(directory(), "lilypond-tmp").empty());
    EXPECT_TRUE(testing_support::files_starting_with(directory(), "temp_").empty());
}

// LilyPond's warnings on each score are told as the footer tells them, each once (LilyPond gives the bar
// check and the open slur twice, for the printed score and the MIDI file); a score with warnings about its
// input is engraved with input warnings, which --strict makes exit status 3, and an unknown MIDI instrument
// says nothing against the input. --json gives the same as a JSON document on standard output.
TEST_F(batch_engraver, warnings_are_told_per_score_and_strict_gives_them_an_exit_status_of_their_own) {
    write_file(directory() / "warned.ly", R"(\version "2.24.0"
\score {
  \new Staff { \time 4/4 c'4( d' e' | f'1 }
  \layout { }
  \midi { }
}
)");
    write_file(directory() / "zither.ly", R"(\version "2.24.0"
\score {
  \new Staff { \set Staff.midiInstrument = "zither" c'1 }
  \layout { }
  \midi { }
}
)");
    const std::string bar_check = "warned.ly:3:37: warning: barcheck failed at: 3/4";
    const std::string slur = "warned.ly:3:29: warning: unterminated slur";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string summary;
    } cases[] = {
        {{"warned.ly", "zither.ly"}, 0, "2 of 2 scores engraved (1 with input warnings), 0 failed"},
        {{"--strict", "warned.ly", "zither.ly"},
         3,
         "2 of 2 scores engraved (1 with input warnings), 0 failed"},
        {{"--strict", "zither.ly"}, 0, "1 of 1 score engraved, 0 failed, in "},
        {{"--strict", "warned.ly", "zither.ly", "missing.ly"},
         1,
         "2 of 3 scores engraved (1 with input warnings), 1 failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const auto batch = engrave(c.args);
        EXPECT_EQ(batch.exit_status, c.status) << batch.err;
        EXPECT_NE(batch.out.find("stavewright-engrave: " + c.summary), std::string::npos) << batch.out;
        const bool warned = c.args[1] == "warned.ly" || c.args[0] == "warned.ly";
        if (warned) {
            const std::string told =
                "stavewright-engrave: LilyPond gave 2 warnings on warned.ly (every message is "
                "in warned.log):\n  " +
                bar_check + "\n  " + slur + "\n";
            EXPECT_NE(batch.err.find(told), std::string::npos) << batch.err;
        }
        EXPECT_NE(
            batch.err.find("stavewright-engrave: LilyPond gave 1 warning on zither.ly (every message is in "
                           "zither.log):\n  warning: no such MIDI instrument: `zither'\n"),
            std::string::npos)
            << batch.err;
    }

    const auto batch = engrave({"--json", "--strict", "warned.ly", "zither.ly", "missing.ly"});
    EXPECT_EQ(batch.exit_status, 1) << batch.err;
    EXPECT_NE(batch.err.find("stavewright-engrave: 2 of 3 scores engraved (1 with input warnings), 1 failed"),
              std::string::npos)
        << batch.err;
    // Each record up to its time, which varies.
    for (const std::string& record : {
             std::string(R"({"input": "warned.ly", "outcome": "engraved with input warnings", "outputs": )"
                         R"(["warned.pdf", "warned.midi"], "log": "warned.log", "warnings": [{"file": )"
                         R"("warned.ly", "line": 3, "column": 37, "about_input": true, "text": "barcheck )"
                         R"(failed at: 3/4"}, {"file": "warned.ly", "line": 3, "column": 29, "about_input": )"
                         R"(true, "text": "unterminated slur"}], "seconds": )"),
             std::string(
                 R"({"input": "zither.ly", "outcome": "engraved", "outputs": ["zither.pdf", )"
                 R"("zither.midi"], "log": "zither.log", "warnings": [{"file": "", "line": 0, )"
                 R"("column": 0, "about_input": false, "text": "no such MIDI instrument: `zither'"}], )"
                 R"("seconds": )"),
             std::string(R"({"input": "missing.ly", "outcome": "failed", "outputs": [], "log": null, )"
                         R"("problem": "there is no score file missing.ly", "warnings": [], "seconds": )"),
             std::string(R"("totals": {"scores": 3, "engraved": 2, "with_input_warnings": 1, "failed": 1, )"
                         R"("warnings": 3, "seconds": )"),
             std::string(R"("strict": true,)"),
             std::string(R"("exit_status": 1)"),
         }) {
        EXPECT_NE(batch.out.find(record), std::string::npos) << record << "\n" << batch.out;
    }
    // The records come in the order the scores were named, whichever worker finished first.
    EXPECT_LT(batch.out.find("\"warned.ly\""), batch.out.find("\"zither.ly\""));
    if (testing_support::tool_on_path("python3")) {
        write_file(directory() / "summary.json", batch.out);
        const auto parsed = run_program(*stavewright::lilypond::find_on_path("python3"),
                                        {"-m", "json.tool", "summary.json"}, "", directory());
        EXPECT_EQ(parsed.exit_status, 0) << parsed.err << batch.out;
    }
}

TEST_F(batch_engraver, refuses_a_call_without_scores) {
    const auto batch = engrave({"-j", "0"});
    EXPECT_EQ(batch.exit_status, 2);
    EXPECT_NE(batch.err.find("Usage: stavewright-engrave"), std::string::npos);
}

// Two scores that would be engraved into the same PDF, MIDI file and log are refused before anything is
// engraved.
TEST_F(batch_engraver, scores_with_one_output_are_refused_before_anything_is_engraved) {
    fs::create_directory(directory() / "sub");
    for (const char* name : {"dup.ly", "dup.LY", "sub/other.ly"}) write_file(directory() / name, two_staves);
    const struct {
        std::vector<std::string> scores;
        std::string complaint;
    } cases[] = {
        {{"dup.ly", "dup.LY"}, "dup.ly and dup.LY would both be engraved into dup.pdf, dup.midi and dup.log"},
        {{"dup.ly", "sub/other.ly", "./dup.ly"},
         "dup.ly and ./dup.ly would both be engraved into ./dup.pdf, ./dup.midi and ./dup.log"},
        {{"sub/other.ly", "sub/../sub/other.ly"},
         "sub/other.ly and sub/../sub/other.ly would both be engraved"},
    };
    for (const auto& c : cases) {
        const auto batch = engrave(c.scores);
        EXPECT_EQ(batch.exit_status, 2);
        EXPECT_NE(batch.err.find("stavewright-engrave: " + c.complaint), std::string::npos) << batch.err;
        EXPECT_EQ(testing_support::files_starting_with(directory(), "dup."),
                  (std::vector<std::string>{"dup.LY", "dup.ly"}));
        EXPECT_EQ(testing_support::files_starting_with(directory() / "sub", ""),
                  std::vector<std::string>{"other.ly"});
    }
}

// A score begun in the directory where a batch is at work sweeps away only what killed runs left: the
// batch's own directories stay, and every score of it is engraved.
TEST_F(batch_engraver, a_header_beside_a_working_batch_leaves_its_directories_alone) {
    fs::create_directory(directory() / "temp_ENGRAVE-killed");  // what a killed run left
    std::vector<std::string> args{"-j", "2"};
    for (const std::uint32_t seed : {3U, 8U, 21U}) args.push_back(write_generated(seed));
    const pid_t batch = start_engraving(args);
    sw::header("Beside", {.echo = false});
    sw::abandon_score();
    EXPECT_FALSE(fs::exists(directory() / "temp_ENGRAVE-killed"));
    EXPECT_EQ(ending(batch), 0) << read_file(output());
    EXPECT_NE(read_file(output()).find("3 of 3 scores engraved, 0 failed"), std::string::npos)
        << read_file(output());
    EXPECT_TRUE(testing_support::files_starting_with(directory(), "temp_").empty());
}

// A batch stopped by SIGINT, SIGTERM or SIGHUP removes its engravings' directories and ends by the signal;
// the score it was at keeps its earlier log, PDF and MIDI file. After SIGKILL, which leaves the directories,
// the next run sweeps them away.
TEST_F(batch_engraver, an_interrupted_batch_keeps_the_earlier_logs_and_leaves_no_directory_behind) {
    write_file(directory() / "piece.ly", two_staves);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signal_number);
        write_file(directory() / "piece.log", "the previous log\n");
        write_file(directory() / "piece.pdf", "the previous PDF");
        const pid_t batch = start_engraving({"-j", "1", "piece.ly"});
        kill(batch, signal_number);
        EXPECT_EQ(ending(batch), 128 + signal_number) << read_file(output());
        EXPECT_EQ(read_file(directory() / "piece.log"), "the previous log\n");
        EXPECT_EQ(read_file(directory() / "piece.pdf"), "the previous PDF");
        if (signal_number != SIGKILL) {
            EXPECT_TRUE(testing_support::files_starting_with(directory(), "temp_").empty());
            EXPECT_NE(read_file(output()).find("stavewright-engrave: stopped by signal"), std::string::npos)
                << read_file(output());
        }
    }
    const auto again = engrave({"piece.ly"});
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_NE(read_file(directory() / "piece.log").find("Success: compilation successfully completed"),
              std::string::npos);
    EXPECT_TRUE(testing_support::files_starting_with(directory(), "temp_").empty());
}

/// A copy of the batch engraver and the Scheme it loads, laid out as installed (bin/, and
/// share/stavewright/ beside it), in `place`, which every user can reach: the build tree may lie in a
/// checkout of its owner's alone. Returns the program's path.
fs::path engraver_for_every_user(const fs::path& place) {
    const fs::path built(BATCH_ENGRAVER_PATH);
    const fs::path scheme = fs::path("share") / "stavewright" / "stavewright-engrave.scm";
    fs::create_directories(place / "bin");
    fs::create_directories(place / scheme.parent_path());
    fs::copy_file(built, place / "bin" / built.filename());
    fs::copy_file(built.parent_path().parent_path() / scheme, place / scheme);
    constexpr auto reachable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    for (const fs::path& made : {place, place / "bin", place / "share", place / scheme.parent_path(),
                                 place / "bin" / built.filename()})
        fs::permissions(made, reachable);
    fs::permissions(place / scheme, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read);
    return place / "bin" / built.filename();
}

// A score in a folder the batch cannot write to fails alone, with one plain line: the program's name once,
// and no log named, since none could be written. Run by a user to whom the folder's mode applies: root writes
// everywhere, so a root test runs the batch as nobody, from a copy that nobody can reach.
TEST_F(batch_engraver, a_score_in_a_folder_that_cannot_be_written_fails_with_one_plain_line) {
    fs::create_directory(directory() / "read only");
    write_file(directory() / "read only" / "piece.ly", two_staves);
    fs::permissions(directory() / "read only", fs::perms::owner_read | fs::perms::owner_exec |
                                                   fs::perms::group_read | fs::perms::group_exec |
                                                   fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(directory(), fs::perms::others_exec, fs::perm_options::add);
    const std::string program = engraver_for_every_user(directory() / "program").string();
    const std::string cannot_run = "cannot run " + program + ": ";
    const fs::path said = output();
    const pid_t batch = fork();
    ASSERT_GE(batch, 0);
    if (batch == 0) {
        const int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0) _exit(120);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0))
            _exit(121);
        execl(program.c_str(), program.c_str(), "read only/piece.ly", static_cast<char*>(nullptr));
        const char* why = std::strerror(errno);
        [[maybe_unused]] const auto n = write(STDERR_FILENO, cannot_run.data(), cannot_run.size()) +
                                        write(STDERR_FILENO, why, std::strlen(why));
        _exit(122);
    }
    EXPECT_EQ(ending(batch), 1) << read_file(said);
    const std::string text = "\n" + read_file(said);
    EXPECT_NE(text.find("\nstavewright-engrave: read only/piece.ly: cannot make the engraving's directory in "
                        "read only: Permission denied\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("0 of 1 score engraved, 1 failed"), std::string::npos) << text;
    fs::permissions(directory() / "read only", fs::perms::owner_all);
    EXPECT_EQ(testing_support::files_starting_with(directory() / "read only", ""),
              std::vector<std::string>{"piece.ly"});
}

// A FIFO that holds a log's name is no log: the score is engraved, and the FIFO stays as it is.
TEST_F(batch_engraver, a_fifo_in_place_of_a_log_is_left_alone) {
    write_file(directory() / "piece.ly", two_staves);
    ASSERT_EQ(mkfifo((directory() / "piece.log").c_str(), 0644), 0);
    const auto batch = engrave({"piece.ly"});
    EXPECT_EQ(batch.exit_status, 0) << batch.err;
    EXPECT_TRUE(fs::exists(directory() / "piece.pdf"));
    EXPECT_TRUE(fs::is_fifo(directory() / "piece.log"));
    EXPECT_TRUE(testing_support::files_starting_with(directory(), "temp_").empty());
}

// A score whose LilyPond loops without a word is stopped after the silence limit and fails alone; one that
// talks while it works is left to finish, and the scores after them are engraved.
TEST_F(batch_engraver, a_silent_score_is_stopped_and_fails_alone) {
    write_file(directory() / "silent.ly", "\\version \"2.24.0\"\n#(let loop () (loop))\n{ c'4 }\n");
    write_file(directory() / "talking.ly",
               "\\version \"2.24.0\"\n"
               "#(do ((k 0 (1+ k))) ((= k 8)) (sleep 1) (ly:message \"still here\"))\n{ c'4 }\n");
    write_file(directory() / "after.ly", two_staves);
    const testing_support::scoped_environment limit("STAVEWRIGHT_ENGRAVE_SILENCE_LIMIT", "4");
    const auto batch = engrave({"-j", "1", "silent.ly", "talking.ly", "after.ly"});
    EXPECT_EQ(batch.exit_status, 1) << batch.err;
    EXPECT_NE(batch.out.find("2 of 3 scores engraved, 1 failed"), std::string::npos) << batch.out;
    EXPECT_NE(batch.err.find("silent.ly: LilyPond said nothing for 4 s, so its score was stopped"),
              std::string::npos)
        << batch.err;
    EXPECT_FALSE(fs::exists(directory() / "silent.pdf"));
    EXPECT_TRUE(fs::exists(directory() / "talking.pdf"));
    EXPECT_TRUE(fs::exists(directory() / "after.pdf"));
    EXPECT_TRUE(testing_support::files_starting_with(directory(), "temp_").empty());
}

// An ordinary score, on A4 paper, with a text in a font that no ordinary score's LilyPond knows of.
constexpr std::string_view ordinary = R"(\version "2.24.0"
\paper { #(set-paper-size "a4") }
\header { title = "Ordinary" }
\markup \override #'(font-name . "cmr10") "In a font of its own name"
\score {
  << \new Staff \relative c'' { \time 3/4 a4\f b c | d2.\p \bar "|." }
     \new Staff \relative c { \clef bass c4 e g | c,2. } >>
  \layout { }
  \midi { \tempo 4 = 90 }
}
)";

// Whatever a score does to its LilyPond or Ghostscript, the score after it in the same worker is engraved as
// bare LilyPond engraves it alone: the same page images, MIDI bytes, file modes and messages, and nothing
// that the earlier score printed, read or left running holds the batch up.
TEST_F(batch_engraver, every_score_is_engraved_as_if_alone_whatever_came_before_it) {
    ASSERT_EQ(testing_support::unknown_font_family, std::string("cmr10"));
    const fs::path bare = directory() / "bare";
    fs::create_directories(bare);
    write_file(bare / "ordinary.ly", ordinary);
    const auto lily = run_program(*stavewright::lilypond::find_on_path("lilypond"),
                                  {"-dno-point-and-click", "ordinary.ly"}, "", bare);
    ASSERT_EQ(lily.exit_status, 0) << lily.err;
    const auto bare_pages = page_images(bare / "ordinary.pdf", bare);
    const std::string bare_midi = read_file(bare / "ordinary.midi");

    const auto polluters = testing_support::polluting_scores();
    std::vector<std::string> args{"-j", "1"};
    for (std::size_t k = 0; k < polluters.size(); ++k) {
        const std::string n = std::to_string(k);
        write_file(directory() / ("polluter" + n + ".ly"),
                   "\\version \"2.24.0\"\n" + polluters[k].lines + "\n{ c'4 d' e' f' }\n");
        write_file(directory() / ("ordinary" + n + ".ly"), ordinary);
        args.push_back("polluter" + n + ".ly");
        args.push_back("ordinary" + n + ".ly");
    }
    // A score that hangs is stopped long before the test's own limit.
    const testing_support::scoped_environment limit("STAVEWRIGHT_ENGRAVE_SILENCE_LIMIT", "60");
    const auto batch = engrave(args);
    for (std::size_t k = 0; k < polluters.size(); ++k) {
        SCOPED_TRACE(polluters[k].name);
        const fs::path pdf = directory() / ("ordinary" + std::to_string(k) + ".pdf");
        const fs::path midi = directory() / ("ordinary" + std::to_string(k) + ".midi");
        ASSERT_TRUE(fs::exists(pdf) && fs::exists(midi)) << batch.err;
        EXPECT_TRUE(page_images(pdf, directory()) == bare_pages) << "the page images differ";
        EXPECT_TRUE(read_file(midi) == bare_midi) << "the MIDI files differ";
        EXPECT_EQ(fs::status(pdf).permissions(), fs::status(bare / "ordinary.pdf").permissions());
        EXPECT_EQ(fs::status(midi).permissions(), fs::status(bare / "ordinary.midi").permissions());
        const std::string log = read_file(directory() / ("ordinary" + std::to_string(k) + ".log"));
        EXPECT_EQ(log.find(testing_support::intruder_word), std::string::npos) << log;
    }
    EXPECT_TRUE(testing_support::files_starting_with(directory(), "temp_").empty());
}

}  // namespace
