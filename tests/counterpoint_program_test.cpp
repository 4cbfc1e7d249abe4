// counterpoint and counterpoint_score end to end: the built programs with piped input, their result files,
// and what they leave behind when the input ends early.

#include <algorithm>
#include <filesystem>
#include <string>

#include "test_support.hpp"

namespace {

using testing_support::files_starting_with;
using testing_support::fresh_directory;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::write_file;

// Runs the two built programs as child processes, each test feeding them typed input and working
// in a fresh directory. The input is the number of notes followed by one note per line, and
// counterpoint_score needs one more line for its closing ENTER prompt. Each run is then judged by
// its exit status, its console output and the files it leaves. Result files are opened by relative
// name, so the tests depend on the current directory being the one handed to the program.
const std::string first_example = "11\n2\n4\n3\n2\n5\n4\n6\n5\n4\n3\n2\n";
const std::string second_example = "9\n8\n7\n9\n10\n9\n8\n9\n7\n8\n";

// Counts newline characters, so a last line without one is not counted. Expecting 1 for an error
// text therefore also demands that the message ends its line.
std::size_t line_count(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Compared as a whole with the expected names, so that a stray working file fails a test just as a
// missing result does.
std::vector<std::string> directory_listing(const std::filesystem::path& dir) {
    return files_starting_with(dir, "");
}

// ---------------------------------------------------------------------------------------------------------------
// counterpoint

using counterpoint_program = fresh_directory;

TEST_F(counterpoint_program, writes_the_worked_examples_into_output_txt_and_shows_no_result) {
    struct example {
        std::string typed;
        std::string file;
    };
    const example examples[] = {
        {first_example,
         "CP: d''  a''  g''  f''  e''  f''  f''  e''  d''  c''# d''  ||\n"
         "CF: d'   f'   e'   d'   g'   f'   a'   g'   f'   e'   d'   ||\n"},
        {second_example,
         "CP: c''  g'   f'   g'   f'   e'   d'   d'   c'   ||\n"
         "CF: c''  b'   d''  e''  d''  c''  d''  b'   c''  ||\n"},
    };
    // Both examples run in the same directory, so the second run starts with the first one's
    // output.TXT present and has to replace it.
    for (const auto& [typed, file] : examples) {
        const auto result = run_program(COUNTERPOINT_PATH, {}, typed, directory());
        ASSERT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(read_file("output.TXT"), file);
        // Matching the very end of the output proves that nothing follows the last prompt, the
        // result included. Note numbers are padded to two characters, hence " 9" beside "11".
        EXPECT_TRUE(result.out.ends_with(" Please enter the cantus firmus' note no. " +
                                         std::string(typed.starts_with("11") ? "11" : " 9") + "\n"))
            << result.out;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(directory_listing(directory()), std::vector<std::string>{"output.TXT"});
    }
}

TEST_F(counterpoint_program, a_cantus_firmus_whose_search_loops_gets_the_complete_searchs_line) {
    // After the count 5 come the notes 10, -2, 2, 9, 10, for which the backward search returns to
    // an earlier state. The expected upper line is the complete search's 10, 3, 4, 4, 3 written as
    // note names.
    const auto result = run_program(COUNTERPOINT_PATH, {}, "5\n10\n-2\n2\n9\n10\n", directory());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(read_file("output.TXT"),
              "CP: e''  e'   f'   f'   e'   ||\n"
              "CF: e''  g    d'   d''  e''  ||\n");
}

TEST_F(counterpoint_program, a_cantus_firmus_without_counterpoint_is_rejected_and_the_dialogue_starts_again) {
    // One input stream holds two attempts: four notes, 3, -2, 2, 3, that have no solution, then
    // three notes, 6, 5, 6, that do. The second attempt begins with its own count because the
    // dialogue restarts from the first question.
    const auto result = run_program(COUNTERPOINT_PATH, {},
                                    "4\n3\n-2\n2\n3\n"
                                    "3\n6\n5\n6\n",
                                    directory());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find(" Please enter the cantus firmus' note no.  4\n"
                              " No first-species counterpoint fits this cantus firmus. Please try again\n"
                              "\n"
                              " Please enter the number of notes in the cantus firmus\n"),
              std::string::npos)
        << result.out;
    // The penultimate note above a'' is written as b''.
    EXPECT_EQ(read_file("output.TXT"),
              "CP: a''  b''  a''  ||\n"
              "CF: a'   g' # a'   ||\n");
}

TEST_F(counterpoint_program, replaces_an_earlier_output_txt_once_the_new_one_is_complete) {
    // The old text differs from any valid result, so a file left untouched or merely appended to
    // would fail the comparison.
    write_file("output.TXT", "an earlier result\n");
    const auto result = run_program(COUNTERPOINT_PATH, {}, "3\n2\n3\n2\n", directory());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(read_file("output.TXT"), "CP: d''  c''# d''  ||\nCF: d'   e'   d'   ||\n");
    EXPECT_EQ(directory_listing(directory()), std::vector<std::string>{"output.TXT"});
}

TEST_F(counterpoint_program, input_that_ends_early_leaves_the_earlier_result_and_says_so_once) {
    // The cases are no input at all, a line cut off after two of eleven notes, three notes whose
    // last differs from the first, and text that is no number.
    for (const std::string typed : {"", "11\n2\n4\n", "3\n2\n4\n1\n", "words\n"}) {
        // Written anew for each case, so that every run starts from the same earlier result.
        write_file("output.TXT", "an earlier result\n");
        const auto result = run_program(COUNTERPOINT_PATH, {}, typed, directory());
        EXPECT_EQ(result.exit_status, 1) << typed;
        EXPECT_EQ(line_count(result.err), 1u) << result.err;
        EXPECT_EQ(read_file("output.TXT"), "an earlier result\n");
        EXPECT_EQ(directory_listing(directory()), std::vector<std::string>{"output.TXT"});
    }
    // Repeats the check with no earlier result in place: a run that fails must not leave a new or
    // empty file either.
    std::filesystem::remove("output.TXT");
    const auto result = run_program(COUNTERPOINT_PATH, {}, "3\n2\n", directory());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(directory_listing(directory()).empty());
}

// ---------------------------------------------------------------------------------------------------------------
// counterpoint_score (the footer engraves where LilyPond is installed and waits for the final ENTER)

using counterpoint_score_program = fresh_directory;

// The engraved .pdf and .midi files share this stem, so a change here must be carried into the
// engraving test.
const std::string score_name = "First_Species_Counterpoint.LY";

TEST_F(counterpoint_score_program,
       the_worked_examples_match_their_golden_scores_and_the_console_echoes_them) {
    // Each golden file is named after the first three notes of its cantus firmus.
    const std::pair<std::string, std::string> examples[] = {{first_example, "counterpoint_2_4_3.LY"},
                                                            {second_example, "counterpoint_8_7_9.LY"}};
    for (const auto& [typed, golden_name] : examples) {
        // The added newline answers the closing prompt, which the program reaches only after the
        // score is written.
        const auto result = run_program(COUNTERPOINT_SCORE_PATH, {}, typed + "\n", directory());
        ASSERT_EQ(result.exit_status, 0) << result.err;
        const std::string golden = read_file(std::filesystem::path(GOLDEN_DIR) / golden_name);
        EXPECT_EQ(read_file(score_name), golden) << golden_name;
        // The program's own lines reach the console in their place among the library's echo.
        EXPECT_NE(result.out.find(golden), std::string::npos) << result.out;
        EXPECT_TRUE(result.out.ends_with(" Please hit <ENTER> to quit...\n")) << result.out;
    }
}

TEST_F(counterpoint_score_program, engraves_the_example_with_lilypond) {
    REQUIRE_TOOL("lilypond");
    const auto result = run_program(COUNTERPOINT_SCORE_PATH, {}, first_example + "\n", directory());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists("First_Species_Counterpoint.pdf"));
    EXPECT_TRUE(std::filesystem::exists("First_Species_Counterpoint.midi"));
    // The exit status above is the score program's own, so LilyPond's messages are searched
    // separately for errors.
    const std::string log = testing_support::engraving_log(directory(), "First_Species_Counterpoint");
    EXPECT_EQ(log.find("error:"), std::string::npos) << log;
    EXPECT_NE(result.out.find(" Your .PDF and .MID files are located in the same folder as your code\n"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(files_starting_with(directory(), "temp_").empty());
}

TEST_F(counterpoint_score_program, puts_the_cantus_firmus_on_top_when_the_counterpoint_starts_below) {
    // The final 8 puts the counterpoint an octave below, at 1, 2, 1. It starts under the cantus
    // firmus, which therefore takes the upper staff, and b' stays plain before c''.
    const auto result = run_program(COUNTERPOINT_SCORE_PATH, {}, "3\n8\n7\n8\n\n", directory());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(read_file(score_name)
                  .find("  \\tempo 1 = 60\n"
                        " c''1^\\markup { \"Cantus Firmus\" } b'1 c''1 \\bar \"|.\"\n"
                        "}\n"
                        "\n"
                        "B = {\n"
                        " c'1^\\markup { \"Counterpoint\" } d'1 c'1  \\revert Score.BarLine.stencil\n"
                        " \\bar \"||\"\n"),
              std::string::npos)
        << read_file(score_name);
}

TEST_F(counterpoint_score_program, writes_a_penultimate_note_above_a_two_as_b_and_raises_the_leading_note) {
    // The counterpoint becomes 13, 14, 13 and the cantus firmus 6, 5, 6, so one run covers both
    // the b'' beyond the input range and g' raised to gis'.
    const auto result = run_program(COUNTERPOINT_SCORE_PATH, {}, "3\n6\n5\n6\n\n", directory());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::string score = read_file(score_name);
    EXPECT_NE(score.find(" a''1^\\markup { \"Counterpoint\" } b''1 a''1 \\bar \"|.\"\n"), std::string::npos)
        << score;
    EXPECT_NE(score.find(" a'1^\\markup { \"Cantus Firmus\" } gis'1 a'1  \\revert Score.BarLine.stencil\n"),
              std::string::npos)
        << score;
}

TEST_F(counterpoint_score_program, input_that_ends_early_writes_no_score_and_says_so_once) {
    for (const std::string typed : {"", "11\n2\n4\n", "3\n2\n", "four\n"}) {
        const auto result = run_program(COUNTERPOINT_SCORE_PATH, {}, typed, directory());
        EXPECT_EQ(result.exit_status, 1) << typed;
        EXPECT_EQ(line_count(result.err), 1u) << result.err;
        // An empty directory rules out a partly written score as well as leftover temporary files.
        EXPECT_TRUE(directory_listing(directory()).empty());
    }
}

}  // namespace
