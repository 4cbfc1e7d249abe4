// The MusicXML copies that the examples and the two score programs write, read by MuseScore 3: each imports
// without an error and plays back into a MIDI file.

#include <filesystem>
#include <string>

#include "test_support.hpp"

using testing_support::fresh_directory;
using testing_support::read_file;
using testing_support::run_program;

namespace {

// MuseScore's faults of an import, one per line ("Error at line ..."), less the one that it gives for every
// plain arpeggio: it reads <arpeggiate/> without a direction as the plain wavy line it is, and says "unknown
// arpeggio type none" all the same (the sign is there, and plays rolled).
std::string import_errors(const std::string& said) {
    std::string errors;
    std::size_t from = 0;
    while (from < said.size()) {
        auto end = said.find('\n', from);
        if (end == std::string::npos) end = said.size();
        const std::string line = said.substr(from, end - from);
        if (line.find("Error") != std::string::npos &&
            line.find("unknown arpeggio type none") == std::string::npos) {
            errors += line + "\n";
        }
        from = end + 1;
    }
    return errors;
}

struct writer {
    const char* name;
    const char* program;
    const char* argument;  ///< "" for none
    const char* typed;
    const char* base_name;
};

class musicxml_reader : public fresh_directory, public ::testing::WithParamInterface<writer> {};

TEST_P(musicxml_reader, musescore_imports_the_copy_without_an_error) {
    REQUIRE_TOOL("lilypond");
    REQUIRE_TOOL("mscore3");
    const writer& w = GetParam();
    const auto made = run_program(
        w.program, *w.argument ? std::vector<std::string>{w.argument} : std::vector<std::string>{}, w.typed,
        directory());
    ASSERT_EQ(made.exit_status, 0) << made.err;
    const std::string copy = std::string(w.base_name) + ".musicxml";
    ASSERT_TRUE(std::filesystem::exists(copy)) << made.err;
    EXPECT_NE(read_file(copy).find("<score-partwise version=\"4.0\">"), std::string::npos);
    // MuseScore names every fault of its import on standard error ("Error at line ...").
    const auto read =
        run_program("/bin/sh", {"-c", "QT_QPA_PLATFORM=offscreen exec mscore3 -o played.mid '" + copy + "'"},
                    "", directory());
    EXPECT_EQ(read.exit_status, 0) << read.err;
    EXPECT_EQ(import_errors(read.err + read.out), "");
    EXPECT_TRUE(std::filesystem::exists("played.mid"));
}

INSTANTIATE_TEST_SUITE_P(
    writers, musicxml_reader,
    ::testing::Values(writer{"two_staff_example", TWO_STAFF_EXAMPLE, "", "\n", "Two_Staff_Example"},
                      writer{"controls_example", CONTROLS_EXAMPLE, "", "\n", "Controls_Example"},
                      writer{"grid_example", GRID_EXAMPLE, "", "\n", "Grid_Example"},
                      writer{"notation_example", NOTATION_EXAMPLE, "", "\n", "Notation_Example"},
                      writer{"piano_piece_example", PIANO_PIECE_EXAMPLE, "", "\n", "Piano_Piece_Example"},
                      writer{"counterpoint_score", COUNTERPOINT_SCORE_PATH, "--musicxml",
                             "11\n2\n4\n3\n2\n5\n4\n6\n5\n4\n3\n2\n\n", "First_Species_Counterpoint"},
                      writer{"palmcanon_score", PALMCANON_SCORE_PATH, "--musicxml", "1\n\n\n", "Palmcanon"}),
    [](const auto& sample) { return std::string(sample.param.name); });

}  // namespace
