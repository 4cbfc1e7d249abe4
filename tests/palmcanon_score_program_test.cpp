// palmcanon_score end to end: the built program with piped input, its whole score file against the golden
// files, a real engraving, and what it leaves behind when the input ends early.

#include <algorithm>
#include <filesystem>
#include <string>

#include "test_support.hpp"

namespace {

using testing_support::files_starting_with;
using testing_support::read_file;
using testing_support::run_program;

const std::string score_name = "Palmcanon.LY";

// Option 1, ENTER to generate, ENTER to quit after the footer.
const std::string option_1 = "1\n\n\n";
// Option 2 with 13 values: runs at both ends of the pattern, so that rotated bars would beam across the bar
// line if the beams did not stop there.
const std::string option_2 = "2\n13\n1\n1\n0\n1\n0\n1\n1\n1\n0\n1\n1\n0\n1\n\n\n";

class palmcanon_score_program : public testing_support::fresh_directory {
  protected:
    testing_support::program_result run(const std::string& typed) {
        return run_program(PALMCANON_SCORE_PATH, {}, typed, directory());
    }
};

std::size_t line_count(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(palmcanon_score_program, the_typed_and_the_default_pattern_match_their_golden_scores) {
    struct example {
        std::string typed;
        std::string golden_name;
        std::string dialogue_excerpt;
    };
    const example examples[] = {
        {option_1, "Palmcanon_option_1.LY",
         " You have chosen option 1. Press <ENTER> to generate your score.\n"},
        // Position numbers from 10 on take two columns.
        {option_2, "Palmcanon_option_2.LY",
         " Please write the value corresponding to the position number 9:\n"
         " Please write the value corresponding to the position number 10:\n"},
    };
    for (const auto& [typed, golden_name, dialogue_excerpt] : examples) {
        const auto result = run(typed);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        const std::string golden = read_file(std::filesystem::path(GOLDEN_DIR) / golden_name);
        EXPECT_EQ(read_file(score_name), golden) << golden_name;
        EXPECT_NE(result.out.find(dialogue_excerpt), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(golden.substr(0, golden.find("A = {"))), std::string::npos) << result.out;
        EXPECT_TRUE(result.out.ends_with(" Please hit <ENTER> to quit...\n")) << result.out;
        // Piped output is no terminal: the screen is never cleared with control codes.
        EXPECT_EQ(result.out.find('\033'), std::string::npos);
        EXPECT_TRUE(files_starting_with(directory(), "temp_").empty());
    }
}

// Dulmare's pattern, and a pattern of one clap: two bars of one eighth note, without beams.
TEST_F(palmcanon_score_program, engraves_with_lilypond_without_a_warning) {
    REQUIRE_TOOL("lilypond");
    for (const std::string& typed : {option_1, std::string("2\n1\n1\n\n\n")}) {
        const auto result = run(typed);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        EXPECT_TRUE(std::filesystem::exists("Palmcanon.pdf"));
        EXPECT_TRUE(std::filesystem::exists("Palmcanon.midi"));
        const std::string log = testing_support::engraving_log(directory(), "Palmcanon");
        EXPECT_NE(log.find("Interpreting music"), std::string::npos) << log;
        EXPECT_EQ(log.find("error"), std::string::npos) << log;
        EXPECT_EQ(log.find("warning"), std::string::npos) << log;
        EXPECT_NE(result.out.find(" Your .PDF and .MID files are located in the same folder as your code\n"),
                  std::string::npos)
            << result.out;
        std::filesystem::remove("Palmcanon.pdf");
        std::filesystem::remove("Palmcanon.midi");
    }
}

TEST_F(palmcanon_score_program, a_random_pattern_makes_a_score_of_3_to_15_eighth_notes) {
    const auto result = run("3\n\n\n");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::string score = read_file(score_name);
    const auto at = score.find("  \\time ");
    ASSERT_NE(at, std::string::npos) << score;
    const int size = std::stoi(score.substr(at + 8));
    EXPECT_GE(size, 3);
    EXPECT_LE(size, 15);
    EXPECT_NE(score.find("\"Repeat each bar " + std::to_string(size) + " times\""), std::string::npos);
}

TEST_F(palmcanon_score_program, input_that_ends_early_writes_no_score_and_says_so_once) {
    for (const std::string typed : {"", "5\n", "2\n13\n1\n0\n", "2\n3\n1\n7\n", "two\n"}) {
        const auto result = run(typed);
        EXPECT_EQ(result.exit_status, 1) << typed;
        EXPECT_EQ(line_count(result.err), 1u) << result.err;
        EXPECT_TRUE(files_starting_with(directory(), "").empty()) << typed;
    }
}

}  // namespace
