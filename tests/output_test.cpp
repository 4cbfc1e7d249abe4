// Output pieces and fixed-width numbers.

#include "output.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "fixed_width.hpp"
#include "fresh_file.hpp"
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

// A file stream holds small pieces back and lets a piece that fills its buffer through at once; either way
// the file has every byte in order, and a full disk shows in the stream's state.
TEST_F(output_test, a_fresh_file_stream_keeps_pieces_of_every_size_in_order) {
    std::string expected;
    {
        sw::fresh_file::stream out("pieces.xml");
        for (const std::size_t size :
             {std::size_t{10}, std::size_t{65536}, std::size_t{3}, std::size_t{65530}, std::size_t{7},
              std::size_t{200000}, std::size_t{1}}) {
            const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
            out << piece;
            expected += piece;
        }
        out << 'z';
        expected += 'z';
        out.flush();
        EXPECT_TRUE(out.good());
    }
    EXPECT_EQ(file("pieces.xml"), expected);
    if (!std::filesystem::exists("/dev/full")) return;
    sw::fresh_file::stream full("/dev/full");
    full << std::string(10, 'x') << std::string(100000, 'y');
    full.flush();
    EXPECT_FALSE(full.good());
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

// The echo goes into standard output's own buffer, so that a program's printf and std::cout lines stay in
// their places among it, whatever the buffering of standard output; a line-buffered console (a terminal) has
// every line as soon as it ends. Each mode runs in a child process whose standard output is a file.
TEST_F(output_test, the_echo_keeps_its_place_among_the_programs_own_output_in_every_buffering_mode) {
    const std::string long_piece(10000, 'x');  // larger than standard output's buffer
    const std::string expected = " c'4[printf] d'4\n[cout] e'4" + long_piece + "[printf]\n f'4 g'4\n";
    for (const int mode : {_IOFBF, _IOLBF, _IONBF}) {
        const std::string captured = "console_" + std::to_string(mode) + ".txt";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // In the child: every failed check is an exit status of its own.
            const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(10);
            std::fflush(stdout);
            if (std::setvbuf(stdout, nullptr, mode, 4096) != 0) _exit(11);
            sw::output::redirect_console(nullptr);
            sw::output::open_score("order.LY", "test");
            sw::output::fragment(" c'4");
            std::printf("[printf]");
            sw::output::line(" d'4");
            // A line-buffered console has the finished line already; a fully buffered one holds it.
            const auto on_disk = testing_support::read_file(captured);
            if (mode == _IOLBF && on_disk != " c'4[printf] d'4\n") _exit(12);
            if (mode == _IOFBF && !on_disk.empty()) _exit(13);
            std::cout << "[cout]";
            sw::output::fragment(" e'4");
            sw::output::fragment(long_piece);
            std::printf("[printf]\n");
            sw::output::fragment(" f'4");
            sw::output::blank_led_line("g'4");
            std::cout.flush();
            std::fflush(stdout);
            sw::output::close_score("test");
            _exit(testing_support::read_file(captured) == expected ? 0 : 14);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "buffering mode " << mode << "\n" << file(captured);
    }
}

}  // namespace
