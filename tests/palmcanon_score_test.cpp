// palmcanon_score in-process: the random numbers, the pattern dialogue, the rotated bars and their beams.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "local_module.hpp"
#include "phase_score.hpp"

namespace {

using palmcanon_score::ask_for_pattern;

// ---------------------------------------------------------------------------------------------------------------
// Random numbers

TEST(palmcanon_random, the_seed_array_steps_by_37_from_the_clock_count) {
    // With a clock count of 1000, element i is 1000 + 37 * i, counted from 0, so the fourth
    // element is 1000 + 111 = 1111.
    EXPECT_EQ(local_module::seed_array(1000, 4), (std::vector<std::int64_t>{1000, 1037, 1074, 1111}));
    const auto seed = local_module::seed_array(local_module::clock_count(), local_module::seed_size());
    ASSERT_EQ(seed.size(), local_module::seed_size());
    // The clock count of this run is unknown to the test, so the loop compares distances from the
    // first element and not the values themselves.
    for (std::size_t i = 1; i < seed.size(); ++i)
        EXPECT_EQ(seed[i] - seed[0], 37 * static_cast<std::int64_t>(i));
}

// The expected result is floor(r * value_count) + lowest_value: r = 0 gives lowest_value, and the
// largest r below 1 gives lowest_value + value_count - 1 for the small ranges.
TEST(palmcanon_random, draws_are_scaled_and_floored_into_their_range) {
    struct example {
        float r;
        int value_count;
        int lowest_value;
        int expected;
    };
    // The largest float below 1, as 16777216 is 2^24 and a float has 24 significant bits. Times 13
    // it stays a little under 13, which floors to 12, and 12 + 3 gives 15.
    const float just_below_1 = 1.0F - 1.0F / 16777216.0F;
    const example examples[] = {
        {0.0F, 13, 3, 3},
        {just_below_1, 13, 3, 15},
        {0.5F, 2, 0, 1},
        {0.4999F, 2, 0, 0},
        {just_below_1, 1, 7, 7},
        {0.0F, 1, 7, 7},
        {just_below_1, 2147483647, 0, 2147483519},
        // The product's fraction lies just below 1: in double precision it would round up to the next
        // whole number.
        {11184811.0F / 16777216.0F, 2147483645, 0, 1431655805},
    };
    // For 2147483647 values the exact product lies just above 2147483519. Float arithmetic would
    // round the count to 2147483648 and give 2147483520, so this case also catches lost precision.
    for (const auto& [r, value_count, lowest_value, expected] : examples)
        EXPECT_EQ(local_module::scaled_draw(r, value_count, lowest_value), expected)
            << r << " " << value_count;
}

// The result comes back through the first argument. Without a count and a lowest value the range
// is 0 and 1; a count of 1 leaves the lowest value as the sole result, here -5.
TEST(palmcanon_random, random_int_stays_in_its_range_and_reaches_both_ends) {
    local_module::init_random_seed();
    std::set<int> sizes, claps;
    for (int i = 0; i < 2000; ++i) {
        int size = 0, clap = 0, only = 0;
        local_module::random_int(size, 13, 3);
        local_module::random_int(clap);
        local_module::random_int(only, 1, -5);
        sizes.insert(size);
        claps.insert(clap);
        EXPECT_EQ(only, -5);
        // A draw of exactly 1 has to stay out: times 13 and moved up by 3 it would give 16, one
        // past the top of the range.
        const float r = local_module::uniform_draw();
        EXPECT_TRUE(r >= 0.0F && r < 1.0F) << r;
    }
    // A std::set is sorted, so its first and last elements are the smallest and largest draw. With
    // 13 distinct sizes between 3 and 15 there is no gap either.
    EXPECT_EQ(*sizes.begin(), 3);
    EXPECT_EQ(*sizes.rbegin(), 15);
    EXPECT_EQ(sizes.size(), 13u);
    EXPECT_EQ(claps, (std::set<int>{0, 1}));
}

TEST(palmcanon_random, seeds_taken_one_right_after_the_other_draw_different_sequences) {
    const auto draws = [] {
        local_module::init_random_seed();
        std::vector<float> values(8);
        for (float& value : values) value = local_module::uniform_draw();
        return values;
    };
    // The two seedings follow each other so closely that the clock may still show the same count;
    // the sequences have to differ even then.
    const auto first = draws();
    const auto second = draws();
    EXPECT_NE(first, second);
    // The same seed array draws the same sequence.
    const auto seed = local_module::seed_array(123456789, local_module::seed_size());
    // Seeding again with the same array must put the generator back to the same state, so the
    // first draw after it can be compared for exact equality, although it is a float.
    local_module::seed_generator(seed);
    const float a = local_module::uniform_draw();
    local_module::seed_generator(seed);
    EXPECT_EQ(local_module::uniform_draw(), a);
}

// ---------------------------------------------------------------------------------------------------------------
// The dialogue

const std::string banner =
    " Dulmare's Palmcanon (generalized algorithm)\n"
    " Stavewright v1.2\n"
    "\n"
    " by Vashkelmoor\n"
    "\n"
    " 02/11/2013\n"
    "\n"
    "\n"
    "                  * * *\n"
    "\n"
    "\n";
const std::string menu =
    " If you wish to use Dulmare's own pattern, type 1 and press <ENTER>\n"
    " If you wish to create your own pattern, type 2 and press <ENTER>\n"
    " If you wish to generate a score with a random pattern, type 3 and press <ENTER>\n"
    "\n";
// Kept apart from the notation text below, because the messages about a refused size appear
// between the two.
const std::string option_2_intro =
    " You have chosen option 2. Please enter the size of your pattern (in eighth\n"
    " notes):\n";
const std::string option_2_notation =
    "\n"
    " Now please enter your pattern using the following notation: a number 1\n"
    " represents a clap and a 0 represent a rest. Using this notation,\n"
    " Dulmare's own pattern would be writen as: 1 1 1 0 1 1 0 1 0 1 1 0\n"
    "\n";
const std::string value_refused = " The value must be 1 for a clap or 0 for a rest. Please enter it again\n";
const std::string size_refused = " The pattern size must be at least 1. Please enter it again\n";
// Answers an entry that cannot be read as a whole number; a number outside the permitted values
// gets one of the refusals above.
const std::string not_whole = " Please type a whole number\n";

// The dialogue in-process; each clearing of the screen shows as "<CLS>" in the console text.
struct dialogue_run {
    std::vector<int> pattern;
    std::string console_text;
};

// The callback for clearing the screen writes its marker into the same stream as the dialogue, so
// the console text also shows at which point the screen is cleared. If the dialogue throws, the
// exception passes through to the caller and the text written so far is lost.
dialogue_run run_dialogue(const std::string& typed) {
    std::istringstream in(typed);
    std::ostringstream out;
    dialogue_run run;
    run.pattern = ask_for_pattern(in, out, [&out] { out << "<CLS>"; });
    run.console_text = out.str();
    return run;
}

// Both ends are included and positions count from 1. The prompt comes without a line end, so it is
// added here.
std::string position_prompts(std::size_t first, std::size_t last) {
    std::string text;
    for (std::size_t k = first; k <= last; ++k) text += palmcanon_score::position_prompt(k) + "\n";
    return text;
}

TEST(palmcanon_score_dialogue, option_1_gives_dulmares_pattern) {
    const auto run = run_dialogue("1\n\n");
    EXPECT_EQ(run.pattern, (std::vector<int>{1, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0}));
    EXPECT_EQ(run.console_text,
              banner + menu + "<CLS> You have chosen option 1. Press <ENTER> to generate your score.\n<CLS>");
}

// The numbers 0 and 4 each clear the screen and bring the menu back, while "three" gets a message
// alone, with no clearing and no menu. The following 2 is the option, the next 2 the size, then
// come the values 1 and 0.
TEST(palmcanon_score_dialogue, an_invalid_option_clears_the_screen_and_shows_the_menu_again) {
    const auto run = run_dialogue("0\n4\nthree\n2\n2\n1\n0\n\n");
    EXPECT_EQ(run.pattern, (std::vector<int>{1, 0}));
    const std::string invalid = "<CLS> The option you selected is invalid. Please chose again.\n\n";
    EXPECT_EQ(run.console_text, banner + menu + invalid + menu + invalid + menu + not_whole + "<CLS>" +
                                    option_2_intro + option_2_notation + position_prompts(1, 2) +
                                    " Press <ENTER> to generate your score.\n<CLS>");
}

// Sizes 0, -3, 1000 and 1.5 are turned down before 3 is taken. At position 2 the entries 2, -1 and
// x are turned down before 0 is taken, and the position prompt is not repeated after a refusal.
TEST(palmcanon_score_dialogue, option_2_asks_again_for_sizes_and_values_that_make_no_piece) {
    const auto run = run_dialogue("2\n0\n-3\n1000\n1.5\n3\n1\n2\n-1\nx\n0\n1\n\n");
    EXPECT_EQ(run.pattern, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(run.console_text, banner + menu + "<CLS>" + option_2_intro + size_refused + size_refused +
                                    " The pattern size must be at most 999. Please enter it again\n" +
                                    not_whole + option_2_notation + position_prompts(1, 2) + value_refused +
                                    value_refused + not_whole + position_prompts(3, 3) +
                                    " Press <ENTER> to generate your score.\n<CLS>");
}

TEST(palmcanon_score_dialogue, a_size_of_1_is_a_piece) {
    EXPECT_EQ(run_dialogue("2\n1\n1\n\n").pattern, std::vector<int>{1});
}

// A position below 10 has no padding, and from 100 on two asterisks stand for the number. Sizes up
// to 999 are accepted, so a long pattern does reach those prompts.
TEST(palmcanon_score_dialogue, position_numbers_from_10_take_two_columns) {
    EXPECT_EQ(palmcanon_score::position_prompt(9),
              " Please write the value corresponding to the position number 9:");
    EXPECT_EQ(palmcanon_score::position_prompt(10),
              " Please write the value corresponding to the position number 10:");
    EXPECT_EQ(palmcanon_score::position_prompt(100),
              " Please write the value corresponding to the position number **:");
    const auto run = run_dialogue("2\n13\n1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n1\n\n");
    EXPECT_EQ(run.pattern.size(), 13u);
    EXPECT_NE(run.console_text.find(position_prompts(8, 13)), std::string::npos);
}

TEST(palmcanon_score_dialogue, option_3_draws_a_pattern_of_3_to_15_claps_and_rests) {
    local_module::init_random_seed();
    std::set<std::size_t> sizes;
    // With 13 equally likely sizes, the chance that 300 runs miss 3 or 15 is below one in a
    // billion, so the checks on both ends do not fail by bad luck.
    for (int i = 0; i < 300; ++i) {
        const auto run = run_dialogue("3\n\n");
        EXPECT_EQ(
            run.console_text,
            banner + menu + "<CLS> You have chosen option 3. Press <ENTER> to generate your score.\n<CLS>");
        sizes.insert(run.pattern.size());
        EXPECT_TRUE(
            std::all_of(run.pattern.begin(), run.pattern.end(), [](int v) { return v == 0 || v == 1; }));
    }
    EXPECT_EQ(*sizes.begin(), 3u);
    EXPECT_EQ(*sizes.rbegin(), 15u);
}

// A refused entry does not count as an answer: after the 5 the dialogue still waits for position
// 2, and the end of the input there throws instead of returning a partial pattern.
TEST(palmcanon_score_dialogue, throws_when_the_input_ends_before_the_pattern_is_complete) {
    for (const std::string typed : {"", "0\n", "2\n", "2\n3\n1\n0\n", "2\n3\n1\n5\n", "words\n"})
        EXPECT_THROW(run_dialogue(typed), console::input_ended) << typed;
}

// The last value has no line end and no ENTER follows it, yet the pattern is complete by then, so
// the end of the input is no error here.
TEST(palmcanon_score_dialogue, the_final_enter_may_be_missing) {
    EXPECT_EQ(run_dialogue("2\n2\n1\n1").pattern, (std::vector<int>{1, 1}));
}

// ---------------------------------------------------------------------------------------------------------------
// Bars and beams

TEST(palmcanon_score_bars, performer_2_is_one_place_further_round_in_each_bar) {
    const std::vector<int> pattern(palmcanon_score::dulmare_pattern.begin(),
                                   palmcanon_score::dulmare_pattern.end());
    // Bars count from 1, and bar n is the pattern turned left by n - 1 places. In bar 2 the
    // leading 1 moves to the end; bar 13 has turned 12 places, a full circle.
    EXPECT_EQ(palmcanon_score::rotated_bar(pattern, 1), pattern);
    EXPECT_EQ(palmcanon_score::rotated_bar(pattern, 2),
              (std::vector<int>{1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(palmcanon_score::rotated_bar(pattern, 13), pattern);
    EXPECT_EQ(palmcanon_score::rotated_bar(std::vector<int>{1}, 2), std::vector<int>{1});
}

TEST(palmcanon_score_bars, runs_of_two_or_more_claps_are_beamed_inside_the_bar) {
    struct example {
        std::vector<int> bar;
        // One code per note: 1 opens a beam, 2 closes it, and 0 stands for the rest, including
        // notes inside a beam. A run of three claps is therefore 1, 0, 2.
        std::vector<int> beams;
    };
    const example examples[] = {
        // Dulmare's first bar: beams over notes 1-3, 5-6 and 10-11.
        {{1, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0}, {1, 0, 2, 0, 1, 2, 0, 0, 0, 1, 2, 0}},
        // A run at the end of the bar ends there; a single clap keeps its flag.
        {{1, 0, 1, 1}, {0, 0, 1, 2}},
        {{1}, {0}},
        {{0, 0}, {0, 0}},
        {{1, 1}, {1, 2}},
    };
    for (const auto& [bar, beams] : examples) EXPECT_EQ(palmcanon_score::beam_codes(bar), beams);
}

TEST(palmcanon_score_bars, the_repeat_text_writes_the_size_in_one_or_two_columns) {
    EXPECT_EQ(palmcanon_score::repeat_text(12), "Repeat each bar 12 times");
    EXPECT_EQ(palmcanon_score::repeat_text(9), "Repeat each bar 9 times");
    EXPECT_EQ(palmcanon_score::repeat_text(10), "Repeat each bar 10 times");
    // The dialogue accepts sizes above 99, but the text has two columns for the number, so it
    // shows asterisks.
    EXPECT_EQ(palmcanon_score::repeat_text(100), "Repeat each bar ** times");
}

}  // namespace
