// Random but valid call sequences: every call is accepted, and the scores engrave with the real LilyPond
// without an error or a warning about the input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "call_generator.hpp"
#include "engraving_check.hpp"
#include "frame.hpp"
#include "library_fixture.hpp"
#include "midi_reader.hpp"
#include "stavewright/stavewright.hpp"

namespace {

using testing_support::library_test;

// Many sequences without the engraver: no valid call may be refused, and the footer completes every score.
TEST_F(library_test, generated_sequences_are_accepted_call_by_call) {
    for (std::uint32_t seed = 1000; seed < 1600; ++seed) {
        const auto score = generator::generate(seed);
        try {
            generator::run(score);
            footer_without_engraver(score.footer);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused: " << e.what() << "\n" << generator::listing(score);
            stavewright::detail::abandon_score();
        }
        console();
        std::filesystem::remove(score.base_name + ".LY");
    }
}

// The generator keeps away from what LilyPond itself mishandles in valid text: trill spans under `articulate`
// (the articulation script mistimes their notes in the MIDI block) and count brackets on an autochange
// staff (their start and end can go to different staves of the pair).
TEST(generated_sequences, avoid_lilypond_usage_limits) {
    int articulated = 0, autochange_staves = 0, transposing = 0, with_quarter_tones = 0;
    for (std::uint32_t seed = 1000; seed < 1600; ++seed) {
        const auto score = generator::generate(seed);
        if (score.footer.articulate) ++articulated;
        bool autochange_staff = false;
        bool transposes = false;
        bool quarter_tones = false;
        for (const auto& step : score.steps) {
            const std::string_view call = step.call;
            if (call.starts_with("staff_header(")) {
                autochange_staff = call.find(".staff_type = 4,") != std::string_view::npos;
                if (autochange_staff) ++autochange_staves;
                if (call.find(".transpose_score = 0, .transpose_midi = 0 ") == std::string_view::npos)
                    transposes = true;
            }
            if (call.find(".quarter_tone_flag = 1") != std::string_view::npos) quarter_tones = true;
            if (score.footer.articulate) {
                EXPECT_FALSE(call.starts_with("symbol(1,") || call.starts_with("symbol(1)") ||
                             call.starts_with("pitchedtrill_on("))
                    << "a trill span under articulate, seed " << seed << ": " << call;
            }
            if (autochange_staff) {
                EXPECT_FALSE(call.starts_with("start_bracket("))
                    << "a count bracket on an autochange staff, seed " << seed;
            }
        }
        // A quarter tone transposed may need an accidental LilyPond has no glyph for ("bisih"), and a staff
        // may transpose another staff's notes (taking them as voices): never both in one score.
        EXPECT_FALSE(transposes && quarter_tones) << "quarter tones and a transposition, seed " << seed;
        transposing += transposes;
        with_quarter_tones += quarter_tones;
    }
    // Both situations occur in the range, so the checks above are not idle.
    EXPECT_GT(articulated, 0);
    EXPECT_GT(autochange_staves, 0);
    EXPECT_GT(transposing, 0);
    EXPECT_GT(with_quarter_tones, 0);
}

// The generator reaches the edges of what a MIDI file holds: tempo marks too slow for it, transpositions
// near their limits, quarter tones next to 127 and 0.
TEST(generated_sequences, reach_the_edges_of_the_midi_range) {
    int slow = 0, far_transpositions = 0, quarter_tones_at_the_edges = 0;
    for (std::uint32_t seed = 1000; seed < 1600; ++seed) {
        const auto score = generator::generate(seed);
        slow += std::any_of(score.midi_tempos.begin(), score.midi_tempos.end(),
                            [](long micros) { return micros == 15000000; });
        for (const auto& step : score.steps) {
            const std::string_view call = step.call;
            const auto at = call.find(".transpose_midi = ");
            if (call.starts_with("staff_header(") && at != std::string_view::npos) {
                const int transposition = std::atoi(call.substr(at + 18).data());
                far_transpositions += transposition >= 40 || transposition <= -40;
            }
            const bool edge = call.starts_with("note(127,") || call.starts_with("note(126,") ||
                              call.starts_with("note(1,") || call.starts_with("note(2,");
            quarter_tones_at_the_edges +=
                edge && call.find(".quarter_tone_flag = 1") != std::string_view::npos;
        }
    }
    EXPECT_GT(slow, 0);
    EXPECT_GT(far_transpositions, 0);
    EXPECT_GT(quarter_tones_at_the_edges, 0);
}

// The engraved sample reaches the pickups, the endings (a shorter last one among them) and the lyrics.
TEST(generated_sequences, sample_reaches_pickups_endings_and_lyrics) {
    std::map<std::string, int> seen;
    for (std::uint32_t seed = 1; seed < 25; ++seed) {
        for (const auto& step : generator::generate(seed).steps) {
            for (const char* routine : {"partial(", "start_ending(", "stop_ending(true)", "lyrics("}) {
                if (step.call.starts_with(routine)) ++seen[routine];
            }
        }
    }
    for (const char* routine : {"partial(", "start_ending(", "stop_ending(true)", "lyrics("})
        EXPECT_GT(seen[routine], 0) << routine;
}

class generated_score_engraves : public testing_support::fresh_directory,
                                 public ::testing::WithParamInterface<std::uint32_t> {};

// The MIDI file, read back by a reader as strict as any player's, holds only tempos that the score's marks
// give (LilyPond's opening one at its start), as the format holds them.
void expect_valid_midi(const generator::generated_score& score, const generator::engraving& result) {
    if (!result.midi) return;
    try {
        const auto midi = testing_support::read_midi(score.base_name + ".midi");
        for (const auto& tempo : midi.tempos) {
            const auto& allowed = score.midi_tempos;
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), tempo.micros_per_quarter), allowed.end())
                << "a MIDI tempo of " << tempo.micros_per_quarter << " microseconds a quarter at tick "
                << tempo.at << " that no mark gives\n"
                << generator::report(score, result);
        }
    } catch (const std::runtime_error& e) {
        ADD_FAILURE() << e.what() << "\n" << generator::report(score, result);
    }
}

TEST_P(generated_score_engraves, without_complaint) {
    REQUIRE_TOOL("lilypond");
    const auto score = generator::generate(GetParam());
    const auto result = generator::engrave(score);
    EXPECT_TRUE(generator::clean(score, result)) << generator::report(score, result);
    expect_valid_midi(score, result);
}

// A fixed sample, a few seconds of LilyPond each; `make generated-scores` engraves as many as asked for.
INSTANTIATE_TEST_SUITE_P(sample, generated_score_engraves, ::testing::Range<std::uint32_t>(1, 25),
                         [](const auto& sample) { return "seed_" + std::to_string(sample.param); });
// Seeds that once found a fault of ours (while the generator draws them as it does now): 1060, a count
// bracket whose measure had an empty break alignment, which gave repeat-stencil an infinite width.
INSTANTIATE_TEST_SUITE_P(regressions, generated_score_engraves, ::testing::Values(1060u),
                         [](const auto& sample) { return "seed_" + std::to_string(sample.param); });

}  // namespace

namespace {

using generator::step;
namespace sw = stavewright;

// What once made LilyPond refuse a score of valid calls, engraved for real: the whole pending text (an offset
// with a leading blank, words with two blanks), quotes and backslashes in every caller's text, octave marks
// up to pitch 127, transpositions spelled with flats to their extremes, \articulate without a version in the
// head, voice groups across staff groups, and staves of different meters in both blocks.
class mended_faults : public testing_support::fresh_directory {};

TEST_F(mended_faults, engrave_without_complaint) {
    REQUIRE_TOOL("lilypond");
    generator::generated_score score;
    score.base_name = "The__Big__Song.";
    const auto add = [&score](std::function<void()> run) { score.steps.push_back({"", std::move(run)}); };
    add([] { sw::header("The \"Big\" Song.", {.composer = "A \\ B", .dedication = "for \"C\""}); });
    add([] { sw::staff_header({.name = "Vl. \"1\"", .midi_instrument = "violin", .transpose_score = -2}); });
    add([] { sw::timesig(3, 4); });
    add([] { sw::key(62); });
    add([] { sw::text("above", {.y_offset = 3.0}); });
    add([] { sw::note(62, "4"); });
    add([] { sw::text("two  \"blanks\" \\o/", {.position = 2}); });
    add([] { sw::note(66, "4"); });
    add([] { sw::mark_markup("\"Fine\" \\ Coda"); });
    add([] { sw::note(108, "4"); });
    add([] { sw::chord({120, 127}, "2."); });
    add([] { sw::end_of_staff(); });
    add([] { sw::staff_header({.staff_type = 5, .voice_group = 25, .transpose_score = -59}); });
    add([] { sw::timesig(4, 4); });
    add([] { sw::note(72, "1"); });
    add([] { sw::end_of_staff(); });
    add([] { sw::staff_header({.staff_type = 2, .voice_group = 25, .transpose_midi = 67}); });
    add([] { sw::note(55, "1"); });
    add([] { sw::end_of_staff(); });
    add([] { sw::staff_header({.name = "Grp \\", .staff_type = 2, .transpose_score = 67}); });
    add([] { sw::timesig(4, 4); });
    add([] { sw::note(48, "1"); });
    add([] { sw::bar_check(); });
    add([] { sw::end_of_staff(); });
    score.footer = {.polymetric = true, .articulate = true, .open_pdf = false};
    const auto result = generator::engrave(score);
    EXPECT_TRUE(generator::clean(score, result)) << generator::report(score, result) << result.messages;
}

}  // namespace
