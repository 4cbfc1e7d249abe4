// The native converter against the real convert-ly: on the library's scores (generated call sequences with
// their own lines and snippets, the examples' and programs' golden files) it must give convert-ly's bytes
// and messages, on texts that convert-ly's rules would change otherwise it must step aside, and the footer
// must engrave the same PDF and MIDI file with it as without it.

#include "native_conversion.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "call_generator.hpp"
#include "engraver.hpp"
#include "engraving_service.hpp"
#include "lilypond.hpp"
#include "message_relay.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace native = stavewright::native_conversion;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::scoped_environment;
using testing_support::write_file;

/// A text to convert: the file name convert-ly is given, the text, the version to convert from.
struct sample {
    std::string name;
    std::string text;
    std::string from;
};

/// What convert-ly made of one file: the text and what it said about it (its identifying line and the file's
/// own lines, as a run on that file alone prints them).
struct convert_ly_result {
    std::string text;
    std::string messages;
};

/// The installed convert-ly; the test stops where there is none, or where it is not the one the converter
/// mirrors (then every conversion goes to convert-ly, and there is nothing to compare).
std::optional<std::string> mirrored_convert_ly() {
    const auto convert_ly = stavewright::lilypond::find_on_path("convert-ly");
    if (!convert_ly || !native::mirrored(*convert_ly)) return std::nullopt;
    return convert_ly;
}

#define REQUIRE_MIRRORED_CONVERT_LY(convert_ly)                                                           \
    REQUIRE_TOOL("convert-ly");                                                                           \
    const auto convert_ly = mirrored_convert_ly();                                                        \
    if (!convert_ly) {                                                                                    \
        if (testing_support::under_ci()) FAIL() << "convert-ly is not LilyPond 2.24.1's, and CI=true";    \
        GTEST_SKIP() << "convert-ly is not the one the native converter mirrors";                         \
    }

/// Runs convert-ly once for all samples of one start version (it takes many files in one run, each edited
/// in place) in `work`, and splits its messages by file.
std::map<std::string, convert_ly_result> run_convert_ly(const std::string& convert_ly,
                                                        const std::vector<sample>& samples,
                                                        const fs::path& work) {
    std::map<std::string, std::vector<const sample*>> by_start;
    for (const auto& s : samples) by_start[s.from].push_back(&s);
    std::map<std::string, convert_ly_result> results;
    for (const auto& [from, group] : by_start) {
        std::vector<std::string> args{"--from=" + from, "-e"};
        for (const sample* s : group) {
            write_file(work / s->name, s->text);
            args.push_back(s->name);
        }
        const auto run = run_program(convert_ly, args, "", work);
        const std::string& said = run.err;
        constexpr std::string_view heading = "convert-ly: Processing `";
        const std::size_t first = said.find(heading);
        const std::string identity = said.substr(0, first);
        for (std::size_t at = first; at != std::string::npos;) {
            const std::size_t next = said.find(heading, at + 1);
            const std::string section = said.substr(at, next == std::string::npos ? next : next - at);
            const std::size_t name_end = section.find("'... ");
            const std::string name = section.substr(heading.size(), name_end - heading.size());
            results[name] = {read_file(work / name), identity + section};
            at = next;
        }
    }
    return results;
}

/// The library's own scores: generated call sequences, the golden files (the examples' and the programs'
/// scores) and the hand-made cases, each to be converted from where the engravers convert it.
std::vector<sample> library_scores(const fs::path& work) {
    std::vector<sample> samples;
    const auto add = [&samples](std::string name, std::string text) {
        const std::string from =
            stavewright::lilypond::conversion_start(stavewright::lilypond::declared_version(text));
        samples.push_back({std::move(name), std::move(text), from});
    };
    for (const std::uint32_t first : {1U, 1000U}) {
        for (std::uint32_t seed = first; seed < first + 250; ++seed) {
            const fs::path own = work / ("seed-" + std::to_string(seed));
            fs::create_directories(own);
            const fs::path previous = fs::current_path();
            fs::current_path(own);
            testing::internal::CaptureStdout();  // the score's echo on the console
            const std::string score = generator::write_score_file(generator::generate(seed));
            testing::internal::GetCapturedStdout();
            fs::current_path(previous);
            add("seed-" + std::to_string(seed) + ".ly", read_file(own / score));
            fs::remove_all(own);
        }
    }
    for (const char* dir : {GOLDEN_DIR, CASES_DIR}) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() == ".LY") add(entry.path().filename().string(), read_file(entry.path()));
        }
    }
    return samples;
}

class native_conversion : public testing_support::fresh_directory {};

TEST_F(native_conversion, gives_convert_lys_bytes_and_messages_for_every_library_score) {
    REQUIRE_MIRRORED_CONVERT_LY(convert_ly);
    const auto samples = library_scores(directory());
    const auto expected = run_convert_ly(*convert_ly, samples, directory());
    ASSERT_EQ(expected.size(), samples.size());

    // The forms of the library's text that the rules rewrite: each must occur in the sample, so that the
    // comparison covers every rewrite the converter does for the library.
    std::map<std::string_view, int> rewritten{{"\\autoChange", 0},
                                              {"\\fermata", 0},
                                              {"\\compressEmptyMeasures", 0},
                                              {"\\expandEmptyMeasures", 0},
                                              {"\\note {", 0},
                                              {"(define-music-function (ang", 0},
                                              {"\\override Stem.stencil", 0},
                                              {"\\bar \".|:-|\"", 0}};
    int without_bar_line_engraver = 0;
    for (const auto& s : samples) {
        SCOPED_TRACE(s.name + ", converted from " + s.from);
        const auto ours = native::try_convert(s.text, s.name, s.from);
        ASSERT_TRUE(ours.result) << "the converter refused a library score: " << ours.refused;
        const auto& theirs = expected.at(s.name);
        EXPECT_TRUE(ours.result->text == theirs.text) << "the converted text differs from convert-ly's";
        EXPECT_EQ(ours.result->messages, theirs.messages);
        for (auto& [form, count] : rewritten) count += ours.result->text.find(form) != std::string::npos;
        without_bar_line_engraver += s.text.find("Default_bar_line_engraver") != std::string::npos &&
                                     ours.result->text.find("Default_bar_line_engraver") == std::string::npos;
    }
    for (const auto& [form, count] : rewritten) EXPECT_GT(count, 0) << form;
    EXPECT_GT(without_bar_line_engraver, 0);
}

// Texts that a caller's own lines (score_file(), markup, snippets of their own) or another source could hold,
// after a library score: those that a rule changes in a way the converter does not reproduce must go to
// convert-ly; those it does reproduce must come out as convert-ly's.
TEST_F(native_conversion, steps_aside_wherever_it_cannot_vouch_for_the_bytes) {
    REQUIRE_MIRRORED_CONVERT_LY(convert_ly);
    const std::string score = read_file(fs::path(GOLDEN_DIR) / "Grid_Example.LY");
    struct crafted {
        std::string_view what;
        std::string text;
        std::string from;
        bool vouched;
    };
    const std::vector<crafted> cases{
        // Rewrites the converter does: the library's forms written by a caller, and their looser spellings.
        {"\\note with spaces and dots", score + "\\markup { \\note #\"4 ..\" #1 \\note \"breve\" #1 }\n", "2.18.0", true},
        {"\\rest with a duration string", score + "\\markup { \\rest #\"8.\" }\n", "2.18.0", true},
        {"\\bar with other spaces", score + "{ c'1 \\bar  \".|:\" c'1 \\bar\".|\" c'1 \\bar \"[|:\" }\n", "2.18.0", true},
        {"the bar line engraver unquoted", score + "\\layout { \\context { \\Staff\n\t\\consists Default_bar_line_engraver \t\n} }\n", "2.18.0", true},
        {"renamed properties", score + "\\set Score.markFormatter = #format-mark-box-numbers\n", "2.18.0", true},
        {"two \\version statements", score + "% \\version \"2.16.2\"\n", "2.18.0", true},
        {"no \\version statement", "{ c'4 \\autochange d'4 }\n", "2.18.0", true},
        {"a later start", score, "2.20.0", true},
        {"an earlier start without its rules' words", score, "2.17.95", true},
        // What the converter leaves to convert-ly.
        {"an old #' path", score + "{ \\override Staff.TimeSignature #'stencil = ##f c'1 }\n", "2.18.0", false},
        {"a music function of the caller's", score + "fn = #(define-music-function (parser location m) (ly:music?) m)\n", "2.18.0", false},
        {"an unclosed function before the library's", "#(define-music-function (x)\n" + score, "2.18.0", false},
        {"a note name with sharp", score + "{ csharp'4 }\n", "2.18.0", false},
        {"\\lyricsto", score + "\\lyricsto \"A\" \\new Lyrics { la }\n", "2.18.0", false},
        {"\\time with a list", score + "{ \\time #'(2 3) 5/8 c'8 }\n", "2.18.0", false},
        {"a markup command's string", score + "\\markup { \\musicglyph #\"scripts.segno\" }\n", "2.18.0", false},
        {"\\bar \"S\"", score + "{ c'1 \\bar \"S\" }\n", "2.18.0", false},
        {"\\partcombine", score + "{ \\partcombine { c'1 } { e'1 } }\n", "2.18.0", false},
        {"an id property", score + "{ \\override NoteHead.id = #\"x\" c'1 }\n", "2.18.0", false},
        {"\\fine with a repeat (a warning)", score + "{ \\repeat volta 2 { c'1 } \\fine }\n", "2.18.0", false},
        {"a no-break space where a rule reads spaces", score + "{ c'1 \\bar\u00a0\".|:\" }\n", "2.18.0", false},
        {"carriage returns", "\\version \"2.18.0\"\r\n{ c'4 }\r\n", "2.18.0", false},
        {"Latin-1 text", "\\version \"2.18.0\"\n\\header { title = \"Gr\xf6\xdf" "e\" }\n", "2.18.0", false},
        {"an unstable two-part \\version", "\\version \"2.19\"\n{ c'4 }\n", "2.18.0", false},
        {"a start before the converter's rules", score, "2.16.0", false},
    };
    std::vector<sample> samples;
    for (std::size_t k = 0; k < cases.size(); ++k)
        samples.push_back({"case-" + std::to_string(k) + ".ly", cases[k].text, cases[k].from});
    const auto expected = run_convert_ly(*convert_ly, samples, directory());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(std::string(cases[k].what));
        const auto ours = native::try_convert(samples[k].text, samples[k].name, samples[k].from);
        EXPECT_EQ(ours.result.has_value(), cases[k].vouched) << ours.refused;
        if (!ours.result) continue;
        ASSERT_TRUE(expected.contains(samples[k].name));
        EXPECT_EQ(ours.result->text, expected.at(samples[k].name).text);
        EXPECT_EQ(ours.result->messages, expected.at(samples[k].name).messages);
    }
}

// convert_in_place, which the batch engraver and the footer's service hand-off use: the copy and the
// conversion's log come out alike with the converter and with convert-ly forced by the switch.
TEST_F(native_conversion, converts_the_copy_in_place_as_convert_ly_does_and_the_switch_forces_convert_ly) {
    REQUIRE_MIRRORED_CONVERT_LY(convert_ly);
    const auto installed = stavewright::lilypond::installed_version(*stavewright::lilypond::find_on_path("lilypond"));
    ASSERT_TRUE(installed);
    for (const char* golden : {"Grid_Example.LY", "counterpoint_2_4_3.LY", "Palmcanon_option_1.LY"}) {
        SCOPED_TRACE(golden);
        const std::string text = read_file(fs::path(GOLDEN_DIR) / golden);
        const auto declared = stavewright::lilypond::declared_version(text);
        std::map<bool, std::pair<std::string, std::string>> outcome;  // by the switch: copy, log
        for (const bool forced : {false, true}) {
            const scoped_environment native_switch("STAVEWRIGHT_NATIVE_CONVERSION", forced ? "0" : nullptr);
            const std::string copy = forced ? "forced.ly" : "native.ly";
            write_file(copy, text);
            EXPECT_EQ(native::convert_file(*convert_ly, copy, "2.18.0").has_value(), !forced);
            std::ostringstream log;
            {
                stavewright::lilypond::message_relay conversion(&log, false, {{copy, golden}});
                const auto problem = stavewright::lilypond::convert_in_place(
                    copy, stavewright::lilypond::conversion_start(declared), declared.has_value(), *installed,
                    conversion);
                EXPECT_FALSE(problem) << *problem;
            }
            outcome[forced] = {read_file(copy), log.str()};
        }
        EXPECT_TRUE(outcome[false].first == outcome[true].first) << "the converted copies differ";
        EXPECT_EQ(outcome[false].second, outcome[true].second);
        EXPECT_NE(outcome[false].second.find("Applying conversion: "), std::string::npos);
    }
}

// convert-ly's messages follow the locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG): the converter speaks only
// where convert-ly speaks English, and says the same there.
TEST_F(native_conversion, speaks_only_where_convert_ly_speaks_english) {
    REQUIRE_MIRRORED_CONVERT_LY(convert_ly);
    const std::string text = read_file(fs::path(GOLDEN_DIR) / "Two_Staff_Example.LY");
    struct locale_case {
        const char* variable;
        const char* value;
        bool vouched;
    };
    for (const auto& [variable, value, vouched] : {locale_case{"LANG", "en_GB.UTF-8", true},
                                                    locale_case{"LANGUAGE", "C", true},
                                                    locale_case{"LC_ALL", "POSIX", true},
                                                    locale_case{"LANGUAGE", "de", false},
                                                    locale_case{"LANGUAGE", "en:fr", false},
                                                    locale_case{"LC_MESSAGES", "fr_FR.UTF-8", false}}) {
        SCOPED_TRACE(std::string(variable) + "=" + value);
        const scoped_environment locale(variable, value);
        write_file("score.ly", text);
        const auto ours = native::convert_file(*convert_ly, "score.ly", "2.18.0");
        EXPECT_EQ(ours.has_value(), vouched);
        const auto theirs = run_program(*convert_ly, {"--from=2.18.0", "-e", "score.ly"}, "", directory());
        const bool english = theirs.err.find("Applying conversion: ") != std::string::npos;
        EXPECT_EQ(english, vouched) << theirs.err;
        if (!ours) continue;
        EXPECT_EQ(ours->messages, theirs.err);
        EXPECT_TRUE(ours->text == read_file("score.ly"));
    }
}

/// Every page of the PDF as an image.
std::vector<std::string> page_images(const fs::path& pdf) {
    const fs::path prefix = fs::path(pdf).replace_extension("");
    const auto rendered = run_program(*stavewright::lilypond::find_on_path("pdftoppm"),
                                      {"-r", "60", "-gray", pdf.string(), prefix.string() + "-page"}, "", ".");
    EXPECT_EQ(rendered.exit_status, 0) << rendered.err;
    std::vector<std::string> pages;
    for (const auto& name : testing_support::files_starting_with(pdf.parent_path(), prefix.filename().string() + "-page"))
        pages.push_back(read_file(pdf.parent_path() / name));
    return pages;
}

// The footer's own route (convert-ly beside the starting LilyPond, or the converter's text at once): the same
// PDF pages, MIDI bytes and log with the converter and without it.
TEST_F(native_conversion, the_footer_engraves_the_same_with_and_without_it) {
    REQUIRE_TOOL("lilypond");
    REQUIRE_TOOL("pdftoppm");
    REQUIRE_MIRRORED_CONVERT_LY(convert_ly);
    const scoped_environment no_service(stavewright::engraving_service::switch_variable, "0");
    for (const char* base : {"Grid_Example", "counterpoint_2_4_3"}) {
        SCOPED_TRACE(base);
        std::map<bool, fs::path> dirs;
        for (const bool forced : {false, true}) {
            const scoped_environment native_switch("STAVEWRIGHT_NATIVE_CONVERSION", forced ? "0" : nullptr);
            const fs::path dir = directory() / (std::string(base) + (forced ? "-forced" : "-native"));
            fs::create_directories(dir);
            fs::copy_file(fs::path(GOLDEN_DIR) / (std::string(base) + ".LY"), dir / (std::string(base) + ".LY"));
            const testing_support::captured_stderr quiet(directory() / "stderr.txt");
            const auto run = stavewright::engraver::engrave(base, true, true, dir.string());
            EXPECT_EQ(run.what, stavewright::engraver::result::outcome::engraved) << run.detail;
            dirs[forced] = dir;
        }
        const auto file = [&](bool forced, std::string_view extension) {
            return dirs[forced] / (std::string(base) + std::string(extension));
        };
        EXPECT_TRUE(read_file(file(false, ".midi")) == read_file(file(true, ".midi"))) << "the MIDI files differ";
        const auto native_pages = page_images(file(false, ".pdf"));
        EXPECT_FALSE(native_pages.empty());
        EXPECT_TRUE(native_pages == page_images(file(true, ".pdf"))) << "the page images differ";
        EXPECT_EQ(read_file(file(false, ".LY")), read_file(fs::path(GOLDEN_DIR) / (std::string(base) + ".LY")));
        // The logs name their own directories; past that they are the same.
        std::string native_log = read_file(file(false, ".log"));
        std::string forced_log = read_file(file(true, ".log"));
        const auto unnamed = [&](std::string log, bool forced) {
            const std::string dir = dirs[forced].string();
            for (auto at = log.find(dir); at != std::string::npos; at = log.find(dir, at)) log.replace(at, dir.size(), "<dir>");
            return log;
        };
        EXPECT_EQ(unnamed(native_log, false), unnamed(forced_log, true));
    }
}

}  // namespace
