// The example program end to end: the whole score file, and a real engraving.

#include <filesystem>

#include "test_support.hpp"

using testing_support::fresh_directory;
using testing_support::read_file;
using testing_support::run_program;

namespace {

using example_test = fresh_directory;

TEST_F(example_test, score_file_matches_the_golden_file_and_engraves) {
    REQUIRE_TOOL("lilypond");
    const auto result = run_program(EXAMPLE_PATH, {}, "\n", directory());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(read_file("Two_Staff_Example.LY"),
              read_file(std::filesystem::path(GOLDEN_DIR) / "Two_Staff_Example.LY"));
    EXPECT_TRUE(std::filesystem::exists("Two_Staff_Example.pdf"));
    EXPECT_TRUE(std::filesystem::exists("Two_Staff_Example.midi"));
    const std::string log = testing_support::engraving_log(directory(), "Two_Staff_Example");
    EXPECT_EQ(log.find("error"), std::string::npos) << log;
    EXPECT_NE(result.out.find(" Your .PDF and .MID files are located in the same folder as your code\n"),
              std::string::npos);
    EXPECT_TRUE(testing_support::files_starting_with(directory(), "temp_").empty());
}

}  // namespace
