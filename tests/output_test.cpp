// Output pieces and fixed-width numbers.

#include "output.hpp"

#include "fixed_width.hpp"
#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
namespace fw = stavewright::fixed_width;

namespace {

TEST(fixed_width, integers_right_aligned_or_asterisks) {
    EXPECT_EQ(fw::integer(7, 1), "7");
    EXPECT_EQ(fw::integer(7, 3), "  7");
    EXPECT_EQ(fw::integer(-7, 2), "-7");
    EXPECT_EQ(fw::integer(-7, 1), "*");
    EXPECT_EQ(fw::integer(1000, 3), "***");
    EXPECT_EQ(fw::blank_led_integer(60), "          60");
    EXPECT_EQ(fw::blank_led_integer(-1), "          -1");
}

TEST(fixed_width, reals_drop_a_leading_zero_before_they_give_up) {
    const struct {
        double value;
        int width;
        int decimals;
        const char* expected;
    } cases[] = {
        {-0.5, 3, 1, "-.5"},   {0.5, 3, 1, "0.5"},    {1.5, 4, 1, " 1.5"},   {-2.0, 4, 1, "-2.0"},
        {0.0, 4, 1, " 0.0"},   {2.25, 4, 1, " 2.2"},  {99.96, 4, 1, "****"}, {-10.0, 4, 1, "****"},
        {-9.96, 4, 1, "****"}, {100.0, 4, 1, "****"}, {0.75, 3, 2, ".75"},   {2.5, 3, 1, "2.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::real(c.value, c.width, c.decimals), c.expected) << c.value << " in " << c.width;
    }
}

using output_test = testing_support::library_test;

TEST_F(output_test, pieces_build_lines_on_both_channels) {
    sw::output::open_score("pieces.LY", "test");
    sw::output::fragment("a");
    sw::output::fragment("b");
    sw::output::empty_line();
    sw::output::empty_line();
    sw::output::blank_led_line("");
    sw::output::blank_led_line("x");
    sw::output::line("c");
    sw::output::console_line("only here");
    sw::output::file_line("only there");
    const std::string both = "ab\n\n \n x\nc\n";
    EXPECT_EQ(console(), both + "only here\n");
    EXPECT_EQ(file("pieces.LY"), both + "only there\n");
}

TEST_F(output_test, a_failed_write_is_reported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    sw::output::open_score("/dev/full", "test");
    EXPECT_THROW(
        {
            for (int k = 0; k < 100000; ++k) sw::output::file_line("filling the disk that is always full");
            sw::output::close_score("test");
        },
        sw::error);
}

}  // namespace
