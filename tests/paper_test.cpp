// The paper block: its lines by option, and the values refused before anything is written.

#include <cmath>
#include <limits>
#include <string>

#include "frame.hpp"
#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

// Checks what one paper call adds to a score by comparing it, character for character, with the
// expected LilyPond text. The fixture opens a score with header and keeps the file's contents in
// head_; paper_text takes what lies after that head, and refused checks that nothing does. The
// single-option tests derive their expected text from default_block by one insertion or
// replacement. Since SetUp reads head_ once, a test that writes several blocks must abandon the
// score and write the header again before the next one.
class paper_test : public library_test {
  protected:
    void SetUp() override {
        library_test::SetUp();
        sw::header("Layout");
        // Empties the captured output, so that the next console() returns just what the call under
        // test prints.
        console();
        head_ = file("Layout.LY");
    }
    // What the paper call added to the score file, checked to be what the console shows.
    std::string paper_text(const sw::PaperOptions& options) {
        sw::paper(options);
        // Cutting at head_.size() relies on the file still beginning with the text in head_. A
        // second block on the same score would come back together with the first.
        const std::string added = file("Layout.LY").substr(head_.size());
        EXPECT_EQ(console(), added);
        return added;
    }
    // Needs a score that holds head_ and nothing more. A refused call leaves it so, which lets a
    // whole table of cases run on one score without a new header.
    void refused(const sw::PaperOptions& options, const std::string& label) {
        EXPECT_THROW(sw::paper(options), sw::error) << label;
        EXPECT_EQ(console(), "") << label;
        EXPECT_EQ(file("Layout.LY"), head_) << label;
    }
    std::string head_;
};

// There is no line here for indent, first page number or systems per page: those appear only for
// certain values, so the tests insert them. The blank lines at both ends are part of the block.
const std::string default_block =
    "\n"
    "\\paper {\n"
    "  top-margin = 2.0\\cm\n"
    "  bottom-margin = 2.0\\cm\n"
    "  left-margin = 1.7\\cm\n"
    "  right-margin = 1.7\\cm\n"
    "  print-page-number = ##t\n"
    "  ragged-last-bottom = ##f\n"
    "  ragged-last = ##f\n"
    "  system-separator-markup = ##f\n"
    "  system-system-spacing = #'((basic-distance . 12.0) (padding . 1.0))\n"
    "}\n"
    "\n";

TEST_F(paper_test, all_arguments_omitted) {
    EXPECT_EQ(paper_text({}), default_block);
}

TEST_F(paper_test, every_line_in_its_order) {
    // Designated initializers must follow the member order of PaperOptions, which is not the
    // output order: the staff size comes out first. Setting fill_last_page to false gives
    // ragged-last-bottom ##t, the double separator wins over the single one, and a distance of 8.0
    // is padded to the four characters of 12.0.
    EXPECT_EQ(paper_text({.paper_size = 3,
                          .top_margin = 1.0,
                          .bottom_margin = 1.5,
                          .left_margin = 0.0,
                          .right_margin = 9.9,
                          .indent = false,
                          .page_numbers = false,
                          .fill_last_page = false,
                          .separator = true,
                          .system_distance = 8.0,
                          .system_padding = 0.5,
                          .first_page_number = 12,
                          .ragged_last = true,
                          .staff_size = 18,
                          .max_systems = 4,
                          .landscape = true,
                          .double_separator = true}),
              "#(set-global-staff-size 18)\n"
              "#(set-default-paper-size \"a3landscape\" )\n"
              "\n"
              "\\paper {\n"
              "  top-margin = 1.0\\cm\n"
              "  bottom-margin = 1.5\\cm\n"
              "  left-margin = 0.0\\cm\n"
              "  right-margin = 9.9\\cm\n"
              "  indent = 0\\cm\n"
              "  print-page-number = ##f\n"
              "  ragged-last-bottom = ##t\n"
              "  ragged-last = ##t\n"
              "  system-separator-markup = \n"
              "\\markup { \\fill-line { \\slashSeparator \\slashSeparator }}\n"
              "  first-page-number = 12\n"
              "  system-system-spacing = #'((basic-distance .  8.0) (padding . 0.5))\n"
              "  max-systems-per-page = 4\n"
              "}\n"
              "\n");
}

// One option against the default block: the line it changes and the line that replaces it ("" where it
// adds a line before `line`).
struct option_case {
    sw::PaperOptions options;
    // Located by its first occurrence in default_block, so it must be long enough to pass over
    // similar lines: "  system-system" skips the system-separator-markup line and finds the
    // spacing.
    std::string line;
    std::string replacement;
};

// Naming a value differs from leaving it out: paper size 4 alone writes an a4 line that the
// default block lacks, and landscape alone writes a4landscape.
TEST_F(paper_test, single_options_change_their_line) {
    const option_case cases[] = {
        {{.paper_size = 1, .landscape = true},
         "\n\\paper",
         "#(set-default-paper-size \"letterlandscape\" )\n"},
        {{.paper_size = 2}, "\n\\paper", "#(set-default-paper-size \"ledger\" )\n"},
        {{.paper_size = 4}, "\n\\paper", "#(set-default-paper-size \"a4\" )\n"},
        {{.landscape = true}, "\n\\paper", "#(set-default-paper-size \"a4landscape\" )\n"},
        {{.staff_size = 9}, "\n\\paper", "#(set-global-staff-size 9)\n"},
        {{.staff_size = 20}, "\n\\paper", "#(set-global-staff-size 20)\n"},
        {{.first_page_number = 2}, "  system-system", "  first-page-number = 2\n"},
        {{.first_page_number = 99}, "  system-system", "  first-page-number = 99\n"},
        {{.max_systems = 4}, "}\n", "  max-systems-per-page = 4\n"},
        {{.indent = false}, "  print-page", "  indent = 0\\cm\n"},
    };
    for (const auto& c : cases) {
        std::string expected = default_block;
        // The insertion lands before the match. For "\n\\paper" that is position 0, ahead of the
        // block's opening blank line.
        expected.insert(expected.find(c.line), c.replacement);
        EXPECT_EQ(paper_text(c.options), expected) << c.replacement;
        // The next paper_text cuts at the old head_.size(), so the file must again hold the same
        // header alone, and the header's console output must be drained.
        sw::detail::abandon_score();
        sw::header("Layout");
        console();
    }
}

// Margins, distance and padding are written with one decimal, so 9.94 gives 9.9 and 0.04 gives
// 0.0. Padding has three characters, so -0.9 loses its leading zero and becomes -.9.
TEST_F(paper_test, single_options_replace_their_line) {
    const option_case cases[] = {
        {{.first_page_number = 1}, "", ""},
        {{.first_page_number = -5}, "", ""},
        {{.fill_last_page = false}, "  ragged-last-bottom = ##f\n", "  ragged-last-bottom = ##t\n"},
        {{.page_numbers = false}, "  print-page-number = ##t\n", "  print-page-number = ##f\n"},
        {{.separator = true},
         "  system-separator-markup = ##f\n",
         "  system-separator-markup = \\slashSeparator\n"},
        {{.double_separator = true},
         "  system-separator-markup = ##f\n",
         "  system-separator-markup = \n\\markup { \\fill-line { \\slashSeparator \\slashSeparator }}\n"},
        {{.top_margin = 9.94}, "  top-margin = 2.0", "  top-margin = 9.9"},
        {{.bottom_margin = 0.04}, "  bottom-margin = 2.0", "  bottom-margin = 0.0"},
        {{.system_distance = 99.9, .system_padding = 9.9},
         "(basic-distance . 12.0) (padding . 1.0)",
         "(basic-distance . 99.9) (padding . 9.9)"},
        {{.system_distance = -9.9, .system_padding = -0.9},
         "(basic-distance . 12.0) (padding . 1.0)",
         "(basic-distance . -9.9) (padding . -.9)"},
    };
    for (const auto& c : cases) {
        std::string expected = default_block;
        // An empty line marks a value that must leave the block unchanged, such as a first page
        // number of 1 or -5.
        if (!c.line.empty()) expected.replace(expected.find(c.line), c.line.size(), c.replacement);
        EXPECT_EQ(paper_text(c.options), expected) << c.replacement;
        sw::detail::abandon_score();
        sw::header("Layout");
        console();
    }
}

// The limits apply to the rounded text: 9.96 would become 10.0, one character too many for a
// margin, and -0.04 would become -0.0. Margins refuse any minus sign, even that of negative zero,
// while distance and padding accept one as long as it fits.
TEST_F(paper_test, values_that_do_not_fit_or_that_lilypond_rejects_are_refused) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        sw::PaperOptions options;
        const char* label;
    } cases[] = {
        {{.paper_size = 0}, "paper size 0"},
        {{.paper_size = 5}, "paper size 5"},
        {{.paper_size = -1, .landscape = true}, "paper size -1"},
        {{.top_margin = -0.1}, "negative top margin"},
        {{.bottom_margin = -0.9}, "negative bottom margin"},
        {{.left_margin = -0.0}, "negative zero left margin"},
        {{.right_margin = -0.04}, "right margin rounding to -0.0"},
        {{.top_margin = 10.0}, "top margin 10"},
        {{.left_margin = 9.96}, "left margin rounding to 10"},
        {{.bottom_margin = nan}, "margin NaN"},
        {{.right_margin = inf}, "margin infinite"},
        {{.system_distance = 100.0}, "distance 100"},
        {{.system_distance = -10.0}, "distance -10"},
        {{.system_distance = nan}, "distance NaN"},
        {{.system_padding = 10.0}, "padding 10"},
        {{.system_padding = -1.0}, "padding -1"},
        {{.system_padding = -inf}, "padding infinite"},
        {{.first_page_number = 100}, "first page 100"},
        {{.staff_size = 0}, "staff size 0"},
        {{.staff_size = -1}, "staff size -1"},
        {{.staff_size = 100}, "staff size 100"},
        {{.max_systems = 10}, "max systems 10"},
        {{.max_systems = -1}, "max systems -1"},
    };
    for (const auto& c : cases) refused(c.options, c.label);
}

TEST_F(paper_test, belongs_before_the_first_staff) {
    sw::staff_header();
    console();
    // staff_header has added text to the score, so the head must be read again for refused to
    // compare against the present contents.
    head_ = file("Layout.LY");
    refused({}, "after staff_header");
}

// Zero systems per page is a value of its own and gets its line, unlike an omitted option; staff
// size 1 is accepted although 0 is refused.
TEST_F(paper_test, max_systems_zero_and_staff_size_one_are_written) {
    std::string expected = default_block;
    expected.insert(expected.find("}\n"), "  max-systems-per-page = 0\n");
    expected.insert(0, "#(set-global-staff-size 1)\n");
    EXPECT_EQ(paper_text({.staff_size = 1, .max_systems = 0}), expected);
}

}  // namespace
