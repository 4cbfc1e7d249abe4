// Reading typed entries the way the programs' dialogues do.

#include "console/console.hpp"

#include <sstream>

#include "test_support.hpp"

namespace {

TEST(console_read_int, takes_the_first_value_of_a_line_and_asks_again_for_anything_else) {
    std::istringstream in("  12  \n5 6\nabc\n12abc\n\n+7\n-3\n99999999999\n8\n");
    std::ostringstream out;
    EXPECT_EQ(console::read_int(in, out), 12);
    EXPECT_EQ(console::read_int(in, out), 5);  // the rest of the line is discarded
    EXPECT_EQ(out.str(), "");
    // Three lines are rejected before +7 is accepted: "abc", "12abc" because text follows the
    // digits, and the empty line. That gives the three prompts expected below.
    EXPECT_EQ(console::read_int(in, out), 7);
    EXPECT_EQ(out.str(),
              " Please type a whole number\n Please type a whole number\n Please type a whole number\n");
    EXPECT_EQ(console::read_int(in, out), -3);
    EXPECT_EQ(console::read_int(in, out), 8);  // a number too large for an int is asked for again
    // With every line consumed, running out of input must throw, since asking again could never
    // get an answer.
    EXPECT_THROW(console::read_int(in, out), console::input_ended);
}

TEST(console_read_char, takes_the_first_character_of_the_value_typed) {
    std::istringstream in("xyz\n  -\n\n   \nx\r\n");
    EXPECT_EQ(console::read_char(in), 'x');
    // Gets '-' only if the "yz" left over from the first line was dropped and leading spaces are
    // skipped.
    EXPECT_EQ(console::read_char(in), '-');
    // The empty line and the line of spaces hold no value, so both are passed over without a
    // prompt.
    EXPECT_EQ(console::read_char(in), 'x');
    EXPECT_THROW(console::read_char(in), console::input_ended);
}

TEST(console_wait_for_enter, returns_at_end_of_input) {
    std::istringstream in("");
    // Unlike the two readers, this must return normally when input has ended; an exception here
    // would fail the test.
    console::wait_for_enter(in);
    SUCCEED();
}

TEST(console_clear_screen, clears_a_terminal_with_ansi_codes_and_leaves_other_output_untouched) {
    std::ostringstream terminal, pipe;
    console::clear_screen(terminal, true);
    console::clear_screen(pipe, false);
    // ESC[H moves the cursor to the top left and ESC[2J erases the display, which by itself leaves
    // the cursor where it was.
    EXPECT_EQ(terminal.str(), "\033[H\033[2J");
    EXPECT_EQ(pipe.str(), "");
}

using console_replace_file = testing_support::fresh_directory;

TEST_F(console_replace_file, replaces_whole_and_leaves_no_partial_file) {
    // The old content is longer than the new, so overwriting without truncating would leave a
    // visible tail.
    testing_support::write_file("output.TXT", "a longer previous result\n");
    console::replace_file("output.TXT", "new\n");
    EXPECT_EQ(testing_support::read_file("output.TXT"), "new\n");
    // The empty prefix matches every name, so a leftover temporary file would show up as a second
    // entry.
    EXPECT_EQ(testing_support::files_starting_with(directory(), ""), std::vector<std::string>{"output.TXT"});
    EXPECT_THROW(console::replace_file("no_such_dir/output.TXT", "x"), std::runtime_error);
}

}  // namespace
