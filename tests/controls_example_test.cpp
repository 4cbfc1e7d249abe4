// The controls example end to end: the whole score file, and a real engraving without a complaint.

#include <filesystem>

#include "test_support.hpp"

using testing_support::fresh_directory;
using testing_support::read_file;
using testing_support::run_program;

namespace {

using controls_example_test = fresh_directory;

// Runs the example program in the fixture's directory, compares the score it writes with the
// golden file, then checks that the engraving left a PDF, a MIDI file and a log free of
// complaints.
TEST_F(controls_example_test, score_file_matches_the_golden_file_and_engraves_without_warnings) {
    REQUIRE_TOOL("lilypond");
    const auto result = run_program(EXAMPLE_PATH, {}, "\n", directory());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(read_file("Controls_Example.LY"),
              read_file(std::filesystem::path(GOLDEN_DIR) / "Controls_Example.LY"));
    EXPECT_TRUE(std::filesystem::exists("Controls_Example.pdf"));
    EXPECT_TRUE(std::filesystem::exists("Controls_Example.midi"));
    const std::string log = testing_support::engraving_log(directory(), "Controls_Example");
    // Finding this text shows that the log holds a real engraving run; on an empty log the two
    // absence checks below would pass by themselves.
    EXPECT_NE(log.find("Interpreting music"), std::string::npos) << log;
    EXPECT_EQ(log.find("error"), std::string::npos) << log;
    EXPECT_EQ(log.find("warning"), std::string::npos) << log;
    EXPECT_NE(result.out.find(" Your .PDF and .MID files are located in the same folder as your code\n"),
              std::string::npos);
    EXPECT_TRUE(testing_support::files_starting_with(directory(), "temp_").empty());
}

}  // namespace
