// distribution: the sampling thresholds, the uniform reals, the proportions over many draws, and the program.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "distribution_sampling.hpp"
#include "test_support.hpp"

namespace {

using distribution::sample;
using distribution::unit_real;

// The indices of the thirty draws from a std::mt19937 in its default state (its sequence is fixed by the C++
// standard, so these are the same with every standard library).
const std::string thirty_draws =
    "           3\n"
    "           2\n"
    "           3\n"
    "           3\n"
    "           2\n"
    "           3\n"
    "           3\n"
    "           2\n"
    "           3\n"
    "           3\n"
    "           1\n"
    "           3\n"
    "           2\n"
    "           2\n"
    "           3\n"
    "           3\n"
    "           3\n"
    "           3\n"
    "           3\n"
    "           3\n"
    "           2\n"
    "           3\n"
    "           3\n"
    "           3\n"
    "           3\n"
    "           2\n"
    "           3\n"
    "           3\n"
    "           3\n"
    "           2\n";

// The neighbours from std::nextafter pin each threshold to a single float: 0.1f still gives 1 and
// the next float up gives 2, so a comparison changed from <= to < would fail here. The second
// threshold must be exactly 0.3f, the value that 0.1f + 0.2f rounds to in float.
TEST(distribution_sample, a_value_equal_to_a_running_sum_takes_the_lower_index) {
    EXPECT_EQ(sample(0.0f), 1);
    EXPECT_EQ(sample(0.05f), 1);
    EXPECT_EQ(sample(0.1f), 1);
    EXPECT_EQ(sample(std::nextafter(0.1f, 1.0f)), 2);
    EXPECT_EQ(sample(0.25f), 2);
    EXPECT_EQ(sample(0.3f), 2);
    EXPECT_EQ(sample(std::nextafter(0.3f, 1.0f)), 3);
    EXPECT_EQ(sample(0.31f), 3);
    EXPECT_EQ(sample(std::nextafter(1.0f, 0.0f)), 3);
}

// An argument above the last running sum matches no index and gives 0, which the proportions test
// below counts as a miss.
TEST(distribution_sample, the_running_sum_ends_at_exactly_1) {
    EXPECT_EQ(sample(1.0f), 3);
    EXPECT_EQ(sample(std::nextafter(1.0f, 2.0f)), 0);
}

// The low 8 bits are dropped, so 0xFF gives 0 and 0x100 gives one step of 2^-24. A float holds 24
// significant bits, so the largest result, 1 - 2^-24, is exact; converting all 32 bits of
// 0xFFFFFFFF would round up to 1.
TEST(distribution_unit_real, uses_the_top_24_bits_and_never_reaches_1) {
    EXPECT_EQ(unit_real(0), 0.0f);
    EXPECT_EQ(unit_real(0xFFu), 0.0f);
    EXPECT_EQ(unit_real(0x100u), 0x1p-24f);
    EXPECT_EQ(unit_real(0x80000000u), 0.5f);
    EXPECT_EQ(unit_real(0xFFFFFFFFu), 1.0f - 0x1p-24f);
    EXPECT_LT(unit_real(0xFFFFFFFFu), 1.0f);
}

TEST(distribution_sample, many_draws_come_out_near_1_to_2_to_7) {
    constexpr int draws = 1'000'000;
    std::mt19937 generator;
    std::array<int, 4> counts{};
    for (int draw = 0; draw < draws; ++draw) {
        // The generator's result type may be wider than 32 bits, though its values fit. An index
        // outside 0 to 3 makes at() throw instead of writing past the array.
        ++counts.at(static_cast<std::size_t>(sample(unit_real(static_cast<std::uint32_t>(generator())))));
    }
    EXPECT_EQ(counts[0], 0) << "every draw finds an index";
    // Ten standard deviations of the smallest share are about 0.003.
    EXPECT_NEAR(counts[1] / double{draws}, 0.1, 0.003);
    // The same ten deviations: sqrt(0.2 * 0.8 / 1000000) is 0.0004, giving 0.004; for 0.7 it is
    // about 0.00046, rounded up to 0.005.
    EXPECT_NEAR(counts[2] / double{draws}, 0.2, 0.004);
    EXPECT_NEAR(counts[3] / double{draws}, 0.7, 0.005);
}

TEST(distribution_draw_lines, thirty_lines_of_twelve_characters_the_same_every_time) {
    const std::string lines = distribution::draw_lines(distribution::draw_count);
    EXPECT_EQ(lines, thirty_draws);
    // A second call in the same process must start the sequence afresh; a generator kept between
    // calls would carry on with the thirty-first draw.
    EXPECT_EQ(distribution::draw_lines(distribution::draw_count), lines);
}

class distribution_program : public testing_support::fresh_directory {};

TEST_F(distribution_program, prints_the_thirty_draws_and_waits_for_enter) {
    const auto result = testing_support::run_program(DISTRIBUTION_PATH, {}, "\n", directory());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, thirty_draws);
    EXPECT_EQ(result.err, "");
    std::istringstream lines(result.out);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // This has to be an ASSERT: it leaves the test on a short line, before line[11] is read.
        ASSERT_EQ(line.size(), 12u) << line;
        EXPECT_EQ(line.substr(0, 11), std::string(11, ' ')) << line;
        EXPECT_TRUE(line[11] >= '1' && line[11] <= '3') << line;
    }
    EXPECT_EQ(count, 30);
}

TEST_F(distribution_program, prints_the_same_draws_every_run_and_returns_at_end_of_input) {
    // Separate processes would differ if the seed came from the clock or a random device.
    for (int run = 0; run < 2; ++run) {
        const auto result = testing_support::run_program(DISTRIBUTION_PATH, {}, "", directory());
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, thirty_draws);
    }
}

TEST_F(distribution_program, writes_no_file) {
    testing_support::run_program(DISTRIBUTION_PATH, {}, "\n", directory());
    EXPECT_TRUE(testing_support::files_starting_with(directory(), "").empty());
}

}  // namespace
