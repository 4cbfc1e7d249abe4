// Scratch files and the score file as they stand on disk: rewinds, replacement, blocks beyond the buffer.

#include "scratch.hpp"

#include <filesystem>
#include <string>

#include "library_fixture.hpp"
#include "output.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;
using testing_support::write_file;

namespace {

using scratch_test = library_test;

TEST_F(scratch_test, a_rewind_leaves_exactly_the_new_record_whatever_its_length) {
    sw::header("Sonata");
    using scratch_file = sw::scratch::file;
    // The steps act on one file in turn, so each starts from what the last one left, and their
    // order matters. If the second step only rewound without cutting the file, " T\n" over "a long
    // first record\n" would leave " T\nong first record\n".
    const struct {
        void (*operation)(scratch_file, std::string_view);
        const char* record;
    } steps[] = {
        {sw::scratch::overwrite, "a long first record"},
        {sw::scratch::overwrite, " T"},
        {sw::scratch::overwrite, " T"},
        {sw::scratch::renew, "a record longer than the one before"},
        {sw::scratch::renew, "F"},
        {sw::scratch::overwrite, " 12"},
    };
    for (const auto& step : steps) {
        step.operation(scratch_file::korvath, step.record);
        // The operations add the line end themselves; the records are passed without one.
        const std::string expected = std::string(step.record) + "\n";
        EXPECT_EQ(file("temp_KORVATH"), expected) << step.record;
        EXPECT_EQ(sw::scratch::content(scratch_file::korvath, "test"), expected) << step.record;
    }
    // An append after a rewind has to go behind the short record, not to where a longer one once
    // ended.
    sw::scratch::append(scratch_file::korvath, "next");
    EXPECT_EQ(file("temp_KORVATH"), " 12\nnext\n");
}

TEST_F(scratch_test, the_score_keeps_its_pieces_in_order_beyond_the_buffer) {
    sw::header("Sonata");
    const std::string head = file("Sonata.LY");
    std::string expected = head;
    // 20000 fragments of 4 characters make 80000, written in small pieces; the later block of
    // 100000 goes out in a single call.
    for (int k = 0; k < 20000; ++k) {
        sw::output::fragment(" c'8");
        expected += " c'8";
    }
    // The program's own text goes through the stream between two library calls and must land
    // exactly between their pieces.
    sw::score_file() << "\n  % a line of the program's own\n";
    expected += "\n  % a line of the program's own\n";
    const std::string large(100000, 'x');
    sw::output::line(large);
    expected += large + "\n";
    sw::output::line("}");
    expected += "}\n";
    // No footer has run here, so the pieces are compared while the score is still open.
    EXPECT_EQ(file("Sonata.LY"), expected);
}

// A link that bears the score's name is replaced by the new score file; its target is never written.
TEST_F(scratch_test, header_replaces_a_link_that_bears_the_score_name_and_leaves_its_target) {
    write_file("elsewhere.LY", "an old score\n");
    std::filesystem::create_symlink("elsewhere.LY", "Sonata.LY");
    sw::header("Sonata");
    EXPECT_FALSE(std::filesystem::is_symlink("Sonata.LY"));
    EXPECT_EQ(file("elsewhere.LY"), "an old score\n");
    EXPECT_EQ(file("Sonata.LY"),
              "% \"Sonata\"\n\n\\header {\n  title = \"Sonata\"\n  tagline = \"\"  % removed\n}\n\n");
}

}  // namespace
