// The cantus firmus dialogue in-process: its exact console text, each rejection, and the entries it refuses.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "counterpoint_search/counterpoint_search.hpp"

namespace {

// Drives the cantus firmus dialogue with typed text from a string and captures what it prints.
// run_dialogue wires both streams and returns the two voices together with the whole console text,
// which the tests compare or search. The dialogue repeats until a cantus firmus is accepted, so
// the typed text must end with a valid one; otherwise input_ended is thrown out of the helper. The
// parameterized suite feeds one rejected entry at a time, followed by accepted_after, and the
// remaining tests look at single entries, their limits and the end of input.
struct dialogue_run {
    counterpoint::voices result;
    std::string console;
};

dialogue_run run_dialogue(const std::string& typed) {
    std::istringstream in(typed);
    std::ostringstream out;
    // The console text stays empty here, because the output is complete only when the dialogue has
    // returned.
    dialogue_run run{counterpoint::ask_for_voices(in, out), {}};
    run.console = out.str();
    return run;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes one character after each match, so overlapping matches would count too.
    // The position npos ends the loop.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

const std::string first_and_last_differ =
    " The first and the last notes of the cantus firmus are not the same. Please try again\n";
const std::string no_second_before_last =
    " The note before the last is not a second above or below the last note (Brenholt style). Please try "
    "again\n";
const std::string too_few_notes = " The cantus firmus needs at least 3 notes. Please try again\n";
const std::string no_counterpoint =
    " No first-species counterpoint fits this cantus firmus. Please try again\n";
const std::string ask_for_count = " Please enter the number of notes in the cantus firmus\n";

// A cantus firmus that always passes, typed after a rejected one so that the dialogue can end.
const std::string accepted_after = "3\n2\n3\n2\n";

TEST(counterpoint_dialogue, a_rejection_starts_again_and_a_success_returns_both_voices) {
    // The first entry is 2, 4, 1, which fails because 2 and 1 differ. The count is asked again,
    // and 2, 3, 2 passes.
    const auto run = run_dialogue("3\n2\n4\n1\n" + accepted_after);
    EXPECT_EQ(run.console,
              " Please enter the number of notes in the cantus firmus\n"
              " Use the following notation of diatonic values to write the cantus firmus:\n"
              " c' = 1, d' = 2, ... a'' = 13\n"
              " b = 0, a = -1, g = -2\n"
              " (Range = -2 until 13)\n"
              "\n"
              " Please enter the cantus firmus' note no.  1\n"
              " Please enter the cantus firmus' note no.  2\n"
              " Please enter the cantus firmus' note no.  3\n"
              " The first and the last notes of the cantus firmus are not the same. Please try again\n"
              "\n"
              " Please enter the number of notes in the cantus firmus\n"
              " Use the following notation of diatonic values to write the cantus firmus:\n"
              " c' = 1, d' = 2, ... a'' = 13\n"
              " b = 0, a = -1, g = -2\n"
              " (Range = -2 until 13)\n"
              "\n"
              " Please enter the cantus firmus' note no.  1\n"
              " Please enter the cantus firmus' note no.  2\n"
              " Please enter the cantus firmus' note no.  3\n");
    EXPECT_EQ(run.result.cantus_firmus, (std::vector<int>{2, 3, 2}));
    // Against 2, 3, 2 the upper voice lies 7, 5 and 7 diatonic steps higher: an octave, a sixth
    // and an octave.
    EXPECT_EQ(run.result.counterpoint, (std::vector<int>{9, 8, 9}));
}

TEST(counterpoint_dialogue, the_example_is_accepted_with_the_searched_counterpoint) {
    const auto run = run_dialogue("11\n2\n4\n3\n2\n5\n4\n6\n5\n4\n3\n2\n");
    EXPECT_EQ(run.result.cantus_firmus, (std::vector<int>{2, 4, 3, 2, 5, 4, 6, 5, 4, 3, 2}));
    EXPECT_EQ(run.result.counterpoint, (std::vector<int>{9, 13, 12, 11, 10, 11, 11, 10, 9, 8, 9}));
    // Note numbers are right-aligned in two columns, so 9 is preceded by one more blank than 10.
    EXPECT_NE(run.console.find(" Please enter the cantus firmus' note no.  9\n"
                               " Please enter the cantus firmus' note no. 10\n"),
              std::string::npos);
    EXPECT_TRUE(run.console.ends_with(" Please enter the cantus firmus' note no. 11\n"));
}

struct rejection {
    std::string typed;    // count and notes of the rejected cantus firmus
    std::string message;  // the one message it gets
};

class counterpoint_dialogue_rejections : public ::testing::TestWithParam<rejection> {};

// The accepted entry typed afterwards lets the dialogue end. Its result proves that nothing of the
// rejected notes is carried over.
TEST_P(counterpoint_dialogue_rejections, get_one_message_an_empty_line_and_the_count_asked_again) {
    const auto& [typed, message] = GetParam();
    const auto run = run_dialogue(typed + accepted_after);
    // Joining the three parts into one search text checks their order and the empty line between
    // them, not merely that each appears.
    EXPECT_NE(run.console.find(message + "\n" + ask_for_count), std::string::npos) << run.console;
    // The four messages are all counted, the expected one once and the others zero times, so an
    // entry that breaks two rules cannot report both.
    for (const auto& other : {first_and_last_differ, no_second_before_last, too_few_notes, no_counterpoint})
        EXPECT_EQ(occurrences(run.console, other), other == message ? 1u : 0u) << other;
    EXPECT_EQ(run.result.cantus_firmus, (std::vector<int>{2, 3, 2}));
}

// In the first row the ends are 2 and 1, so they differ. In the second the ends agree on 2, but
// the note before the last is 4, two steps away instead of one.
INSTANTIATE_TEST_SUITE_P(
    counterpoint, counterpoint_dialogue_rejections,
    ::testing::Values(rejection{"11\n2\n4\n3\n2\n5\n4\n6\n5\n4\n3\n1\n", first_and_last_differ},
                      rejection{"11\n2\n4\n3\n2\n5\n4\n6\n5\n4\n4\n2\n", no_second_before_last},
                      // A repeated note before the last is no second either.
                      rejection{"4\n2\n3\n2\n2\n", no_second_before_last},
                      // Two notes: equal ones are never a second apart, different ones differ.
                      rejection{"2\n5\n5\n", no_second_before_last},
                      rejection{"2\n5\n6\n", first_and_last_differ},
                      // Failing both tests gets only the first message.
                      rejection{"4\n2\n4\n4\n1\n", first_and_last_differ},
                      // Fewer notes leave nothing to test; no notes are asked for.
                      rejection{"1\n", too_few_notes}, rejection{"0\n", too_few_notes},
                      rejection{"-7\n", too_few_notes},
                      // Passes both tests, but no line of the search fits it.
                      rejection{"4\n3\n-2\n2\n3\n", no_counterpoint}));

TEST(counterpoint_dialogue, a_count_below_two_is_refused_before_the_notation_help) {
    const auto run = run_dialogue("1\n" + accepted_after);
    // The refusal directly follows the question, and the notation help first appears in the second
    // round, once a usable count has been typed.
    EXPECT_TRUE(run.console.starts_with(ask_for_count + too_few_notes + "\n" + ask_for_count +
                                        " Use the following notation"))
        << run.console;
}

TEST(counterpoint_dialogue, a_different_count_may_follow_a_rejection) {
    // After the rejected three notes the new count of 5 asks for five. The entry 4, 3, 5, 5, 4
    // passes: its ends agree, 5 is a second above 4, and a repeated note inside the line is
    // allowed.
    const auto run = run_dialogue("3\n2\n4\n1\n5\n4\n3\n5\n5\n4\n");
    EXPECT_EQ(run.result.cantus_firmus, (std::vector<int>{4, 3, 5, 5, 4}));
    EXPECT_EQ(occurrences(run.console, " Please enter the cantus firmus' note no.  5\n"), 1u);
}

// Only the wrong note is asked again. The first note is kept, so the typed text goes on with note
// 2 and the result is still 2, 3, 2.
TEST(counterpoint_dialogue, a_note_outside_the_range_is_asked_again_under_the_same_number) {
    for (const std::string wrong : {"14", "-3", "1000"}) {
        const auto run = run_dialogue("3\n2\n" + wrong + "\n3\n2\n");
        EXPECT_NE(run.console.find(" Please enter the cantus firmus' note no.  2\n"
                                   " The note must lie between -2 and 13. Please enter it again\n"
                                   " Please enter the cantus firmus' note no.  2\n"
                                   " Please enter the cantus firmus' note no.  3\n"),
                  std::string::npos)
            << run.console;
        EXPECT_EQ(run.result.cantus_firmus, (std::vector<int>{2, 3, 2}));
    }
}

// Each limit is used for both outer notes, with its only neighbour inside the range between them:
// -1 next to -2, and 12 next to 13.
TEST(counterpoint_dialogue, the_range_ends_are_accepted) {
    EXPECT_EQ(run_dialogue("3\n-2\n-1\n-2\n").result.cantus_firmus, (std::vector<int>{-2, -1, -2}));
    EXPECT_EQ(run_dialogue("3\n13\n12\n13\n").result.cantus_firmus, (std::vector<int>{13, 12, 13}));
}

TEST(counterpoint_dialogue, an_entry_that_is_no_whole_number_is_read_again) {
    // Three lines are refused: the word at the count, then 2.5 and the empty line at note 2.
    // Unlike a note out of range, they do not bring the question back, and 2.5 is not cut down to
    // 2.
    const auto run = run_dialogue("three\n3\n2\n2.5\n\n3\n2\n");
    EXPECT_EQ(occurrences(run.console, " Please type a whole number\n"), 3u) << run.console;
    EXPECT_NE(run.console.find(" Please enter the cantus firmus' note no.  2\n Please type a whole number\n"
                               " Please type a whole number\n Please enter the cantus firmus' note no.  3\n"),
              std::string::npos)
        << run.console;
    EXPECT_EQ(run.result.cantus_firmus, (std::vector<int>{2, 3, 2}));
}

TEST(counterpoint_dialogue, note_numbers_above_99_show_as_asterisks) {
    std::string typed = "101\n";
    // Odd positions get 2 and even ones 3. With 101 notes the line begins and ends on 2 with a 3
    // before the last, so it passes the tests on its ending.
    for (int k = 1; k <= 101; ++k) typed += k % 2 == 1 ? "2\n" : "3\n";
    const auto run = run_dialogue(typed);
    // 100 and 101 do not fit the two columns and are printed as two asterisks; the notes
    // themselves are still read and kept.
    EXPECT_NE(run.console.find(" Please enter the cantus firmus' note no. 99\n"
                               " Please enter the cantus firmus' note no. **\n"
                               " Please enter the cantus firmus' note no. **\n"),
              std::string::npos);
    EXPECT_EQ(run.result.counterpoint.size(), 101u);
}

TEST(counterpoint_dialogue, input_that_ends_early_throws) {
    // The input stops before the count, before the first note, before the last note, after a
    // rejection that asks for a new count, and after an entry that is no number. Asking again must
    // not turn into an endless loop in these cases.
    for (const std::string typed : {"", "3\n", "3\n2\n3\n", "3\n2\n4\n1\n", "x\n"}) {
        std::istringstream in(typed);
        std::ostringstream out;
        EXPECT_THROW(counterpoint::ask_for_voices(in, out), console::input_ended) << typed;
    }
}

}  // namespace
