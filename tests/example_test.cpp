// The example programs end to end: each whole score file against its golden file, and a real engraving.

#include <filesystem>
#include <set>
#include <utility>

#include "midi_reader.hpp"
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
                                           example{NOTATION_EXAMPLE, "Notation_Example", false},
                                           example{PIANO_PIECE_EXAMPLE, "Piano_Piece_Example", false}),
                         [](const auto& sample) { return std::string(sample.param.base_name); });

// The piano piece's MIDI file, read back: the pickup sounds from the start, the body twice, the first ending
// after the first time and the second after the second; the spelled D sharps and G sharps sound at their MIDI
// numbers, and the chord under the 8vb bracket at the pitches it was given.
using piano_piece_midi = fresh_directory;

TEST_F(piano_piece_midi, pickup_endings_and_spelled_pitches_sound_as_asked) {
    REQUIRE_TOOL("lilypond");
    const auto result = run_program(PIANO_PIECE_EXAMPLE, {}, "\n", directory());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto midi = testing_support::read_midi("Piano_Piece_Example.midi");
    // (pitch, start in sixteenths) of every note.
    std::set<std::pair<int, long long>> onsets;
    const long long sixteenth = midi.ticks_per_quarter / 4;
    for (const auto& n : midi.notes) onsets.insert({n.pitch, n.start / sixteenth});
    for (const auto& key : midi.keys) EXPECT_TRUE(key.fifths == 0 && key.minor) << key.fifths;
    // A bar of 3/8 is 6 sixteenths; bar 1 starts after the pickup of 2, the first ending after 7 bars, the
    // body again after it, the second ending 7 bars later, the close after that.
    constexpr long long bar = 6, body = 2, first_ending = body + 7 * bar, again = first_ending + bar,
                        second_ending = again + 7 * bar, close = second_ending + bar;
    // clang-format off
    const std::pair<int, long long> expected[] = {
        // The upbeat, D sharp as 75; bar 1; bar 3 with G sharp as 68; the left hand, G sharp as 56.
        {76, 0}, {75, 1}, {76, body}, {75, body + 1}, {71, body + 3}, {68, body + 2 * bar + 4},
        {45, body + bar}, {56, body + 2 * bar + 2},
        // The first ending, the body once more, the second ending, the close.
        {69, first_ending}, {76, first_ending + 4}, {75, first_ending + 5}, {76, again}, {75, again + 1},
        {69, second_ending}, {71, second_ending + 3}, {74, second_ending + 5}, {69, close}, {72, close},
        {76, close}, {33, close}, {45, close}};
    // clang-format on
    for (const auto& note : expected) {
        EXPECT_TRUE(onsets.count(note)) << "no " << note.first << " at sixteenth " << note.second;
    }
    // Nothing of the first ending sounds where the second belongs, and the other way round.
    EXPECT_FALSE(onsets.count({71, first_ending + 3}));
    EXPECT_FALSE(onsets.count({75, second_ending + 5}));
    // The piece lasts exactly that long: nothing starts after the close.
    for (const auto& n : midi.notes) EXPECT_LE(n.start / sixteenth, close) << n.pitch;
}

}  // namespace
