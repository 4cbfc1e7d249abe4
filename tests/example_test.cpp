// The example programs end to end: each whole score file against its golden file, and a real engraving.

#include <filesystem>

#include "test_support.hpp"

using testing_support::fresh_directory;
using testing_support::read_file;
using testing_support::run_program;

namespace {

struct example {
    const char* program;
    const char* base_name;
    bool warnings_allowed;  ///< the two-staff example's "Piano" is no MIDI instrument LilyPond knows
};

class example_test : public fresh_directory, public ::testing::WithParamInterface<example> {};

TEST_P(example_test, score_file_matches_the_golden_file_and_engraves) {
    REQUIRE_TOOL("lilypond");
    const example& e = GetParam();
    const std::string base = e.base_name;
    const auto result = run_program(e.program, {}, "\n", directory());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(read_file(base + ".LY"), read_file(std::filesystem::path(GOLDEN_DIR) / (base + ".LY")));
    EXPECT_TRUE(std::filesystem::exists(base + ".pdf"));
    EXPECT_TRUE(std::filesystem::exists(base + ".midi"));
    const std::string log = testing_support::engraving_log(directory(), base);
    EXPECT_NE(log.find("Interpreting music"), std::string::npos) << log;
    EXPECT_EQ(log.find("error"), std::string::npos) << log;
    if (!e.warnings_allowed) {
        EXPECT_EQ(log.find("warning"), std::string::npos) << log;
    }
    EXPECT_NE(result.out.find(" Your .PDF and .MID files are located in the same folder as your code\n"),
              std::string::npos);
    EXPECT_TRUE(testing_support::files_starting_with(directory(), "temp_").empty());
}

INSTANTIATE_TEST_SUITE_P(examples, example_test,
                         ::testing::Values(example{TWO_STAFF_EXAMPLE, "Two_Staff_Example", true},
                                           example{CONTROLS_EXAMPLE, "Controls_Example", false},
                                           example{GRID_EXAMPLE, "Grid_Example", false},
                                           example{NOTATION_EXAMPLE, "Notation_Example", false}),
                         [](const auto& sample) { return std::string(sample.param.base_name); });

}  // namespace
