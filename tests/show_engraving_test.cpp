// A look at the score in progress: show() through the real LilyPond. What matters is that its pages show the
// score as far as it is written, replace the earlier look's pages, and that the score itself goes on as if
// show had never been called: the score file, the scratch files and the echo, at every point and at the end.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
namespace fs = std::filesystem;
using testing_support::files_starting_with;
using testing_support::library_test;
using testing_support::read_file;
using testing_support::scoped_environment;

namespace {

/// Where a score stands: its file, its scratch files (by path below the working directory, a private
/// scratch directory's random name left out) and what was echoed since the last look.
struct score_state {
    std::string score;
    std::map<std::string, std::string> scratch;
    std::string echo;
    bool operator==(const score_state&) const = default;
};

void PrintTo(const score_state& state, std::ostream* out) {
    *out << "score file:\n" << state.score << "scratch files:";
    for (const auto& [path, content] : state.scratch) *out << "\n  " << path << ": " << content;
    *out << "\necho:\n" << state.echo;
}

/// The state after a call that must leave the score as it found it, echoing nothing.
score_state untouched(score_state before) {
    before.echo.clear();
    return before;
}

/// The library's fixture with a look at the state of the score.
class show_engraving : public library_test {
  protected:
    score_state state_of(const std::string& score) {
        score_state state{fs::exists(score) ? file(score) : std::string(), {}, console()};
        for (const auto& entry : fs::recursive_directory_iterator(".")) {
            std::string path = fs::relative(entry.path(), ".").string();
            if (path.rfind("temp_", 0) != 0) continue;
            if (path.rfind("temp_SCRATCH-", 0) == 0) path.replace(13, 6, "*");
            state.scratch[path] = entry.is_directory() ? "(directory)" : read_file(entry.path());
        }
        return state;
    }
};

/// Three staves, the last two a piano staff, written with `look` called after the first staff and after the
/// last. One system a page: the line break in the last staff gives the whole score a second page.
void write_score(const sw::HeaderOptions& head, const std::function<void(int)>& look) {
    sw::header("Show Piece", head);
    sw::paper({.max_systems = 1});
    sw::staff_header({.name = "Violin"});
    for (const int pitch : {76, 74, 72, 71}) sw::note(pitch, "4");
    sw::end_of_staff();
    look(1);
    sw::staff_header({.staff_type = sw::staff_type::piano});
    for (const int pitch : {60, 64, 67, 72}) sw::note(pitch, "4");
    sw::end_of_staff();
    sw::staff_header({.staff_type = sw::staff_type::piano});
    sw::note(48, "2");
    sw::line_break();
    sw::note(43, "2");
    sw::end_of_staff();
    look(2);
}

sw::FooterOptions write_only() {
    return {
        .open_pdf = false, .clear_screen = false, .wait_for_enter = false, .engrave = false, .quiet = true};
}

/// The pages LilyPond names for `pages` pages under `base`.
std::vector<std::string> page_names(const std::string& base, int pages, const std::string& extension) {
    if (pages == 1) return {base + extension};
    std::vector<std::string> names;
    for (int page = 1; page <= pages; ++page)
        names.push_back(base + (extension == ".png" ? "-page" : "-") + std::to_string(page) + extension);
    return names;
}

/// How much a page draws: the glyphs and lines of an SVG page, the bytes of a PNG one.
std::size_t ink(const std::string& page) {
    const std::string text = read_file(page);
    if (page.ends_with(".png")) {
        EXPECT_EQ(text.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << page << " is no PNG image";
        return text.size();
    }
    const auto start = text.find("<svg");
    EXPECT_NE(start, std::string::npos) << page << " holds no SVG";
    EXPECT_NE(text.rfind("</svg>"), std::string::npos) << page << " ends before its last element";
    EXPECT_EQ(text.find("temp_"), std::string::npos) << page << " names the preview's copy";
    std::size_t drawn = 0;
    for (std::size_t at = text.find("<path"); at != std::string::npos; at = text.find("<path", at + 1))
        ++drawn;
    for (std::size_t at = text.find("<line"); at != std::string::npos; at = text.find("<line", at + 1))
        ++drawn;
    return drawn;
}

TEST_F(show_engraving, pages_of_the_score_so_far_and_the_score_as_without_them) {
    REQUIRE_TOOL("lilypond");
    struct look_case {
        const char* what;
        sw::HeaderOptions head;
        sw::ShowOptions options;
    };
    const look_case cases[] = {
        {"SVG pages beside the score", {}, {}},
        {"PNG pages in an output directory, private scratch files",
         {.output_directory = "out", .private_scratch = true},
         {.svg_pages = false, .png_resolution = 30}},
        {"both kinds, notes split at bar lines", {}, {.png_resolution = 20, .split_notes = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string where = c.head.output_directory ? *c.head.output_directory + "/" : "";
        const std::string score = where + "Show_Piece.LY";
        const std::string base = where + "Show_Piece-preview";

        std::vector<score_state> plain;
        write_score(c.head, [&](int) { plain.push_back(state_of(score)); });
        sw::footer(write_only());
        const score_state plain_end = state_of(score);

        std::vector<score_state> shown;
        std::size_t first_ink = 0;
        write_score(c.head, [&](int look) {
            const score_state before = state_of(score);
            const sw::Engraving made = sw::show(c.options);
            EXPECT_EQ(state_of(score), untouched(before)) << "show changed the score at look " << look;
            shown.push_back(before);

            EXPECT_TRUE(made.engraved);
            EXPECT_EQ(made.score_file, score);
            EXPECT_FALSE(made.pdf);
            EXPECT_FALSE(made.midi);
            EXPECT_TRUE(made.warnings.empty()) << made.warnings.front().text;
            ASSERT_TRUE(made.log);
            EXPECT_TRUE(fs::is_regular_file(*made.log)) << *made.log;
            // One page after the first staff, two with the last staff's line break; the first look's page
            // is gone.
            const int pages = look;
            const auto svg =
                c.options.svg_pages ? page_names(base, pages, ".svg") : std::vector<std::string>{};
            const auto png =
                c.options.png_resolution ? page_names(base, pages, ".png") : std::vector<std::string>{};
            EXPECT_EQ(made.svg_pages, svg);
            EXPECT_EQ(made.png_pages, png);
            for (const auto& page : svg) EXPECT_TRUE(fs::is_regular_file(page)) << page;
            for (const auto& page : png) EXPECT_TRUE(fs::is_regular_file(page)) << page;
            if (look == 2) {
                for (const auto& earlier : {base + ".svg", base + ".png"}) EXPECT_FALSE(fs::exists(earlier));
            }
            // The last look's first page draws three staves where the first look's drew one.
            const std::string first_page = made.svg_pages.empty() ? made.png_pages[0] : made.svg_pages[0];
            const std::size_t drawn = ink(first_page);
            if (look == 1) {
                EXPECT_GT(drawn, 0U) << first_page << " draws nothing";
                first_ink = drawn;
            } else {
                EXPECT_GT(drawn, first_ink) << first_page << " draws no more than the first staff";
            }
        });
        sw::footer(write_only());
        EXPECT_EQ(shown, plain);
        EXPECT_EQ(state_of(score), plain_end);
    }
}

TEST_F(show_engraving, refusals_and_failures_leave_the_score_open_and_untouched) {
    struct refusal_case {
        const char* what;
        std::function<void()> write;  // the score up to the call, or nothing
        sw::ShowOptions options;
        const char* message;  // the start of the error
        bool open = true;     // whether a score is open at the call
        bool needs_lilypond = false;
        bool lilypond_missing = false;
    };
    const auto staff_closed = [] {
        sw::header("Refused", {.echo = true});
        sw::staff_header();
        sw::note(60, "1");
        sw::end_of_staff();
    };
    const refusal_case cases[] = {
        {"before header", [] {}, {}, "show: no score is open", false},
        {"after footer",
         [&] {
             staff_closed();
             sw::footer(write_only());
         },
         {},
         "show: no score is open",
         false},
        {"with a staff open",
         [] {
             sw::header("Refused");
             sw::staff_header();
             sw::note(60, "4");
         },
         {},
         "show: staff A is still open; close it with end_of_staff before show"},
        {"before the first staff", [] { sw::header("Refused"); }, {}, "show: no staff is written yet"},
        {"without pages", staff_closed, {.svg_pages = false}, "show: svg_pages false needs png_resolution"},
        {"a PNG resolution out of range",
         staff_closed,
         {.png_resolution = 5},
         "show: png_resolution 5 is outside 10 to 2400 dots per inch"},
        {"polymetric with an autochange staff",
         [] {
             sw::header("Refused");
             sw::staff_header({.staff_type = sw::staff_type::autochange});
             sw::note(60, "1");
             sw::end_of_staff();
         },
         {.polymetric = true},
         "show: polymetric cannot be combined with an autochange staff"},
        {"LilyPond missing", staff_closed, {}, "show: LilyPond was not found", true, false, true},
        {"LilyPond failing",
         [&] {
             staff_closed();
             sw::score_file() << "\\undefinedCommand\n";
         },
         {},
         "show: LilyPond could not engrave the score so far: Refused.LY:",
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_lilypond) REQUIRE_TOOL("lilypond");
        c.write();
        const score_state before = state_of("Refused.LY");
        std::string message;
        {
            const std::string nowhere = directory().string();
            scoped_environment path("PATH", c.lilypond_missing ? nowhere.c_str() : std::getenv("PATH"));
            try {
                sw::show(c.options);
                ADD_FAILURE() << "show did not refuse";
            } catch (const sw::error& e) {
                message = e.what();
            }
        }
        EXPECT_EQ(message.rfind(c.message, 0), 0U) << message;
        EXPECT_EQ(message.find("temp_"), std::string::npos) << message;
        EXPECT_EQ(state_of("Refused.LY"), untouched(before));
        EXPECT_TRUE(files_starting_with(".", "Refused-preview.svg").empty());
        if (c.open) {
            EXPECT_NO_THROW(sw::score_file());
            sw::abandon_score();
        }
        fs::remove("Refused.LY");
        fs::remove("Refused.LY.abandoned");
        fs::remove("Refused-preview.log");
    }
}

}  // namespace
