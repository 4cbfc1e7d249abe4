// Random but valid call sequences: every call is accepted, and the scores engrave with the real LilyPond
// without an error or a warning about the input.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "call_generator.hpp"
#include "engraving_check.hpp"
#include "frame.hpp"
#include "library_fixture.hpp"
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

class generated_score_engraves : public testing_support::fresh_directory,
                                 public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(generated_score_engraves, without_complaint) {
    REQUIRE_TOOL("lilypond");
    const auto score = generator::generate(GetParam());
    const auto result = generator::engrave(score);
    EXPECT_TRUE(generator::clean(score, result)) << generator::report(score, result);
}

// A fixed sample, a few seconds of LilyPond each; `make generated-scores` engraves as many as asked for.
INSTANTIATE_TEST_SUITE_P(sample, generated_score_engraves, ::testing::Range<std::uint32_t>(1, 25),
                         [](const auto& sample) { return "seed_" + std::to_string(sample.param); });

}  // namespace
