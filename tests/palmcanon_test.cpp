// palmcanon: the phase text, the element prompts and the pattern dialogue in-process, and the program end to
// end.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console/console.hpp"
#include "palmcanon_text.hpp"
#include "test_support.hpp"

namespace {

using testing_support::fresh_directory;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::write_file;

// One character per eighth note, x for a clap and - for a rest; its length of 12 has to agree with
// the size typed in the tests.
const std::string dulmare_pattern = "xxx-xx-x-xx-";

// Dulmare's pattern: 13 bars, performer 2 one place further round in each, in phase again in the last.
const std::string dulmare_file =
    "xxx-xx-x-xx- |\n"
    "xxx-xx-x-xx- |\n"
    "\n"
    "xxx-xx-x-xx- |\n"
    "xx-xx-x-xx-x |\n"
    "\n"
    "xxx-xx-x-xx- |\n"
    "x-xx-x-xx-xx |\n"
    "\n"
    "xxx-xx-x-xx- |\n"
    "-xx-x-xx-xxx |\n"
    "\n"
    "xxx-xx-x-xx- |\n"
    "xx-x-xx-xxx- |\n"
    "\n"
    "xxx-xx-x-xx- |\n"
    "x-x-xx-xxx-x |\n"
    "\n"
    "xxx-xx-x-xx- |\n"
    "-x-xx-xxx-xx |\n"
    "\n"
    "xxx-xx-x-xx- |\n"
    "x-xx-xxx-xx- |\n"
    "\n"
    "xxx-xx-x-xx- |\n"
    "-xx-xxx-xx-x |\n"
    "\n"
    "xxx-xx-x-xx- |\n"
    "xx-xxx-xx-x- |\n"
    "\n"
    "xxx-xx-x-xx- |\n"
    "x-xxx-xx-x-x |\n"
    "\n"
    "xxx-xx-x-xx- |\n"
    "-xxx-xx-x-xx |\n"
    "\n"
    "xxx-xx-x-xx- |\n"
    "xxx-xx-x-xx- |\n"
    "\n";

const std::string size_prompt = " Please input the pattern size (Dulmare's pattern is size 12)\n";
const std::string pattern_prompt =
    "\n"
    " Please input your pattern using x for claps and - for rests, one element at a time\n"
    " (Dulmare's pattern is x x x - x x - x - x x -)\n";
// In the expected texts a refusal follows the size prompt directly, because the prompt itself is
// not written again.
const std::string size_refused = " The pattern size must be at least 1. Please enter it again\n";
const std::string not_whole = " Please type a whole number\n";

/// The typed lines for a size and one element per character of `pattern`.
std::string typed(int size, const std::string& pattern) {
    // The size is not derived from the pattern, so the caller has to keep the two in step; a size
    // larger than the pattern makes the input end early.
    std::string input = std::to_string(size) + "\n";
    // The character is made a string first, since adding a char to a literal would move the
    // literal's pointer instead of joining text.
    for (char element : pattern) input += std::string(1, element) + "\n";
    return input;
}

/// The element prompts for elements 1 to `size`.
std::string element_prompts(std::size_t size) {
    std::string lines;
    for (std::size_t element = 1; element <= size; ++element)
        lines += palmcanon::element_prompt(element) + "\n";
    return lines;
}

/// Runs the dialogue in-process on `input`; returns the pattern and leaves the console text in
/// `console_text`.
std::string dialogue(const std::string& input, std::string& console_text) {
    // The console text is stored after the pattern has been read. When read_pattern throws,
    // `console_text` therefore keeps its earlier value, and the tests for an early end do not look
    // at it.
    std::istringstream in(input);
    std::ostringstream out;
    std::string pattern = palmcanon::read_pattern(in, out);
    console_text = out.str();
    return pattern;
}

// Runs the built program inside the test's own directory, so an output.TXT found there comes from
// this test and not from another one.
class palmcanon_program : public fresh_directory {
  protected:
    testing_support::program_result run(const std::string& input) {
        return run_program(PALMCANON_PATH, {}, input, directory());
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(directory() / name); }
};

// A pattern of n elements gives n + 1 blocks. Each has the pattern as it stands, then the pattern
// turned left by one more place than in the block before, then an empty line.
TEST(palmcanon_text, dulmare_pattern_gives_thirteen_blocks_rotating_one_place_per_bar) {
    EXPECT_EQ(palmcanon::phase_text(dulmare_pattern), dulmare_file);
}

// Two elements make three blocks, with the second line turned by 0, 1 and 2 places: xo, ox and xo
// again.
TEST(palmcanon_text, other_characters_are_written_unchanged) {
    EXPECT_EQ(palmcanon::phase_text("xo"), "xo |\nxo |\n\nxo |\nox |\n\nxo |\nxo |\n\n");
}

// Turning one element changes nothing, but the closing block is still written, so the size of 1
// gives 1 + 1 = 2 equal blocks.
TEST(palmcanon_text, a_single_element_gives_two_blocks) {
    EXPECT_EQ(palmcanon::phase_text("x"), "x |\nx |\n\nx |\nx |\n\n");
}

// The number is right-aligned in two columns, so 1 has an extra blank before it. From 100 on it no
// longer fits and both columns turn into asterisks, however long the number is.
TEST(palmcanon_text, element_numbers_take_two_columns_and_asterisks_from_100) {
    EXPECT_EQ(palmcanon::element_prompt(1), " Please enter the element no.:  1");
    EXPECT_EQ(palmcanon::element_prompt(12), " Please enter the element no.: 12");
    EXPECT_EQ(palmcanon::element_prompt(99), " Please enter the element no.: 99");
    EXPECT_EQ(palmcanon::element_prompt(100), " Please enter the element no.: **");
    EXPECT_EQ(palmcanon::element_prompt(1234), " Please enter the element no.: **");
}

TEST(palmcanon_dialogue, asks_for_the_size_then_each_element) {
    std::string console_text;
    EXPECT_EQ(dialogue(typed(12, dulmare_pattern), console_text), dulmare_pattern);
    EXPECT_EQ(console_text, size_prompt + pattern_prompt + element_prompts(12));
}

TEST(palmcanon_dialogue, keeps_only_the_first_character_of_a_longer_entry) {
    std::string console_text;
    // The rest of a line has to be dropped: if "xyz" were read on, it would fill the three
    // elements by itself and give "xyz" instead of "x-x".
    EXPECT_EQ(dialogue("3\nxyz\n-x-\n\n  x-\n", console_text), "x-x");  // blanks and empty lines are skipped
}

TEST(palmcanon_dialogue, refuses_sizes_below_1_and_reads_the_size_again) {
    std::string console_text;
    EXPECT_EQ(dialogue("0\n-4\n2\nx\n-\n", console_text), "x-");
    EXPECT_EQ(console_text, size_prompt + size_refused + size_refused + pattern_prompt + element_prompts(2));
}

TEST(palmcanon_dialogue, asks_again_for_a_size_that_is_not_a_whole_number) {
    std::string console_text;
    // The empty line counts as a wrong size here, which makes three messages for "twelve", "2.5"
    // and the empty line. Among the elements an empty line is skipped without a message.
    EXPECT_EQ(dialogue("twelve\n2.5\n\n2\n-\nx\n", console_text), "-x");
    EXPECT_EQ(console_text,
              size_prompt + not_whole + not_whole + not_whole + pattern_prompt + element_prompts(2));
}

// Elements 100 and 101 look the same on the console, but both are still read into the pattern; the
// asterisks affect the prompt alone.
TEST(palmcanon_dialogue, element_100_is_prompted_with_asterisks) {
    std::string console_text;
    EXPECT_EQ(dialogue(typed(101, std::string(101, 'x')), console_text), std::string(101, 'x'));
    EXPECT_NE(console_text.find(" Please enter the element no.: 99\n"
                                " Please enter the element no.: **\n"
                                " Please enter the element no.: **\n"),
              std::string::npos);
}

// The three inputs end among the elements, before a size, and after two refused sizes.
TEST(palmcanon_dialogue, throws_when_the_input_ends_early) {
    std::string console_text;
    EXPECT_THROW(dialogue("3\nx\n", console_text), console::input_ended);
    EXPECT_THROW(dialogue("", console_text), console::input_ended);
    EXPECT_THROW(dialogue("0\nabc\n", console_text), console::input_ended);
}

TEST_F(palmcanon_program, writes_dulmares_piece_into_output_txt) {
    const auto result = run(typed(12, dulmare_pattern));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, size_prompt + pattern_prompt + element_prompts(12));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(directory() / "output.TXT"), dulmare_file);
    // No partial file may remain beside the finished result.
    EXPECT_FALSE(exists("output.TXT.partial"));
}

TEST_F(palmcanon_program, replaces_the_previous_result_when_it_completes) {
    // The old file holds 1000 characters and the new result 18, so remains of the old text would
    // show if the file were overwritten in place without being cut.
    write_file(directory() / "output.TXT", std::string(1000, '#'));
    const auto result = run(typed(1, "-"));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(read_file(directory() / "output.TXT"), "- |\n- |\n\n- |\n- |\n\n");
}

TEST_F(palmcanon_program, refuses_a_size_below_1_and_goes_on) {
    const auto result = run("0\n" + typed(2, "x-"));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, size_prompt + size_refused + pattern_prompt + element_prompts(2));
    EXPECT_EQ(read_file(directory() / "output.TXT"), "x- |\nx- |\n\nx- |\n-x |\n\nx- |\nx- |\n\n");
}

TEST_F(palmcanon_program, asks_again_for_a_size_that_is_not_a_whole_number) {
    const auto result = run("x\n" + typed(2, "x-"));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, size_prompt + not_whole + pattern_prompt + element_prompts(2));
    EXPECT_EQ(read_file(directory() / "output.TXT"), "x- |\nx- |\n\nx- |\n-x |\n\nx- |\nx- |\n\n");
}

TEST_F(palmcanon_program, keeps_only_the_first_character_of_a_longer_entry) {
    // If the second x of "xx" were kept for the next element, the pattern would be "xx" and not
    // "x-".
    const auto result = run("2\nxx\n-rest\n");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(read_file(directory() / "output.TXT"), "x- |\nx- |\n\nx- |\n-x |\n\nx- |\nx- |\n\n");
}

TEST_F(palmcanon_program, an_early_end_of_input_keeps_the_previous_result) {
    const std::string previous = "previous result\n";
    for (const std::string input : {"", "12\n", "12\nx\nx\n", "abc\n", "0\n"}) {
        SCOPED_TRACE("input: " + input);
        // The file is written afresh for each input, so a result damaged by one input cannot
        // affect the check of the next.
        write_file(directory() / "output.TXT", previous);
        const auto result = run(input);
        EXPECT_EQ(result.exit_status, 1);
        // This must stop the test before the next check: for an empty text, find gives npos and
        // size() - 1 wraps round to the same value, so the comparison would pass.
        ASSERT_FALSE(result.err.empty());
        // The first line end has to be the last character, which means exactly one complete line.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1)
            << "one line on standard error: " << result.err;
        EXPECT_EQ(read_file(directory() / "output.TXT"), previous);
        EXPECT_FALSE(exists("output.TXT.partial"));
    }
}

// Two of the three elements are missing, so neither the result nor the partial file may be left in
// the empty directory.
TEST_F(palmcanon_program, an_early_end_of_input_creates_no_file_where_there_was_none) {
    const auto result = run("3\nx\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_FALSE(exists("output.TXT"));
    EXPECT_FALSE(exists("output.TXT.partial"));
}

}  // namespace
