// What the two programs make of a searched counterpoint: the note-name lines of counterpoint, and the pitches
// and staff order of counterpoint_score, with their two raised-note rules side by side.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "score_pitches.hpp"
#include "text_lines.hpp"

namespace {

using counterpoint::voices;

// Checks how a finished counterpoint is rendered, by calling the output functions on fixed notes
// without running a search. Notes are staff steps, where 1 is c', 8 is c'' and -2 is the low g,
// and each voices value holds the cantus firmus first. The shared examples go through output_text
// for the note-name lines and through score_pitches for MIDI numbers; the parameterised suite then
// puts three-note voices to both raised-note rules. A raised penultimate note shows as a # in the
// text and as one semitone more in the pitches.
const voices first_example{{2, 4, 3, 2, 5, 4, 6, 5, 4, 3, 2}, {9, 13, 12, 11, 10, 11, 11, 10, 9, 8, 9}};
// This pair has no raised note: the counterpoint falls 2, 1 to its final, and the cantus firmus
// rises 7, 8 from b' to c'', which is already a semitone.
const voices second_example{{8, 7, 9, 10, 9, 8, 9, 7, 8}, {8, 5, 4, 5, 4, 3, 2, 2, 1}};
// Ending g' a': the counterpoint's penultimate note lies a step above a''.
const voices above_the_range{{6, 5, 6}, {13, 14, 13}};

TEST(counterpoint_text_lines, the_worked_examples_align_note_under_note) {
    // Each note takes five columns: the name padded to three, the # or a blank, then a blank. A
    // marked c'' is therefore as wide as a plain d'', and the two lines stay aligned.
    EXPECT_EQ(counterpoint::output_text(first_example),
              "CP: d''  a''  g''  f''  e''  f''  f''  e''  d''  c''# d''  ||\n"
              "CF: d'   f'   e'   d'   g'   f'   a'   g'   f'   e'   d'   ||\n");
    EXPECT_EQ(counterpoint::output_text(second_example),
              "CP: c''  g'   f'   g'   f'   e'   d'   d'   c'   ||\n"
              "CF: c''  b'   d''  e''  d''  c''  d''  b'   c''  ||\n");
}

TEST(counterpoint_text_lines, a_penultimate_note_above_the_range_is_b_two_octaves_up) {
    // The cantus firmus rises a second to a final on a, and the counterpoint's first note is an a: marked.
    EXPECT_EQ(counterpoint::output_text(above_the_range),
              "CP: a''  b''  a''  ||\n"
              "CF: a'   g' # a'   ||\n");
    // The low g and a have no tick and get two blanks of padding instead. The f' stays unmarked
    // although it rises by step to the final.
    EXPECT_EQ(counterpoint::output_text({{-2, -1, -2}, {5, 4, 5}}),
              "CP: g'   f'   g'   ||\n"
              "CF: g    a    g    ||\n");
}

TEST(counterpoint_score_pitches, the_worked_examples) {
    // The bindings follow the member order, cantus firmus first, but score_pitches takes the voice
    // to convert, then the other voice, then the cantus firmus for its final. Swapping the first
    // two arguments converts the wrong voice.
    const auto& [cf, cp] = first_example;
    // The penultimate 8 is c'', normally 72; it leads up to a final on d and so becomes 73.
    EXPECT_EQ(counterpoint::score_pitches(cp, cf, cf),
              (std::vector<int>{74, 81, 79, 77, 76, 77, 77, 76, 74, 73, 74}));
    EXPECT_EQ(counterpoint::score_pitches(cf, cp, cf),
              (std::vector<int>{62, 65, 64, 62, 67, 65, 69, 67, 65, 64, 62}));
    const auto& [cf2, cp2] = second_example;
    EXPECT_EQ(counterpoint::score_pitches(cp2, cf2, cf2),
              (std::vector<int>{72, 67, 65, 67, 65, 64, 62, 62, 60}));
    EXPECT_EQ(counterpoint::score_pitches(cf2, cp2, cf2),
              (std::vector<int>{72, 71, 74, 76, 74, 72, 74, 71, 72}));
}

TEST(counterpoint_score_pitches, the_note_table_runs_from_g_to_b_two_octaves_up) {
    const std::vector<int> every_value{-2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    // Nothing is raised over a final on c, so the pitches are the table itself.
    const std::vector<int> ending_on_c(every_value.size(), 8);
    EXPECT_EQ(counterpoint::score_pitches(every_value, every_value, ending_on_c),
              (std::vector<int>{55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83}));
    const auto& [cf, cp] = above_the_range;
    EXPECT_EQ(counterpoint::score_pitches(cp, cf, cf), (std::vector<int>{81, 83, 81}));
    // The table gives 67 for step 5, but here g' leads to a' and becomes 68. The counterpoint's 14
    // falls to its final and keeps 83.
    EXPECT_EQ(counterpoint::score_pitches(cf, cp, cf), (std::vector<int>{69, 68, 69}));
}

TEST(counterpoint_score_pitches, the_counterpoint_takes_the_upper_staff_unless_it_starts_lower) {
    EXPECT_TRUE(counterpoint::counterpoint_on_top(first_example));
    EXPECT_TRUE(counterpoint::counterpoint_on_top(second_example));  // a unison at the start
    EXPECT_FALSE(counterpoint::counterpoint_on_top({{8, 7, 8}, {1, 2, 1}}));
}

// The voice is the one tested; `other` supplies the note two before the end; the cantus firmus, the final.
struct raising_case {
    // Also the source of the test's name, so it must stay distinct once punctuation has been
    // replaced.
    const char* what;
    std::vector<int> voice;
    // The middle 0 is a filler in each case, while a 0 in first place is the note b.
    std::vector<int> other;
    std::vector<int> cantus_firmus;
    bool in_text;
    // The stricter of the two results: no case here is raised in the score yet unmarked in the
    // text.
    bool in_score;
};

class counterpoint_raised_note : public ::testing::TestWithParam<raising_case> {};

TEST_P(counterpoint_raised_note, follows_each_programs_own_rule) {
    const auto& c = GetParam();
    EXPECT_EQ(counterpoint::marked_in_text(c.voice, c.other, c.cantus_firmus), c.in_text);
    EXPECT_EQ(counterpoint::raised_in_score(c.voice, c.other, c.cantus_firmus), c.in_score);
}

// Each voice rises by step to its final after a second unless its case says otherwise.
INSTANTIATE_TEST_SUITE_P(
    counterpoint, counterpoint_raised_note,
    ::testing::Values(
        raising_case{"final d, other e", {9, 8, 9}, {3, 0, 2}, {2, 0, 2}, true, true},
        raising_case{
            "final d, other c: the score alone excludes it", {9, 8, 9}, {1, 0, 2}, {2, 0, 2}, true, false},
        raising_case{"final d, other g", {9, 8, 9}, {5, 0, 2}, {2, 0, 2}, false, false},
        raising_case{
            "final g, other f: the score alone excludes it", {5, 4, 5}, {11, 0, 5}, {5, 0, 5}, true, false},
        raising_case{"final g, other c", {5, 4, 5}, {8, 0, 5}, {5, 0, 5}, false, false},
        raising_case{"final g, other a", {5, 4, 5}, {6, 0, 5}, {5, 0, 5}, true, true},
        raising_case{
            "final a, other g: the score alone excludes it", {6, 5, 6}, {12, 0, 6}, {6, 0, 6}, true, false},
        raising_case{"final a, other d", {6, 5, 6}, {9, 0, 6}, {6, 0, 6}, false, false},
        raising_case{"final a'', other b", {13, 12, 13}, {0, 0, 13}, {13, 0, 13}, true, true},
        raising_case{"final on the low a has no letter", {-1, -2, -1}, {0, 0, -1}, {-1, 0, -1}, false, false},
        raising_case{"approached by a third", {6, 8, 9}, {3, 0, 2}, {2, 0, 2}, true, true},
        raising_case{"approached by a sixth", {13, 8, 9}, {3, 0, 2}, {2, 0, 2}, true, true},
        raising_case{"approached by a fourth", {5, 8, 9}, {3, 0, 2}, {2, 0, 2}, false, false},
        raising_case{"approached by a fifth", {12, 8, 9}, {3, 0, 2}, {2, 0, 2}, false, false},
        raising_case{"approached by an octave", {1, 8, 9}, {3, 0, 2}, {2, 0, 2}, false, false},
        raising_case{"approached by a repeated note", {8, 8, 9}, {3, 0, 2}, {2, 0, 2}, false, false},
        raising_case{"falls to its final", {7, 10, 9}, {3, 0, 2}, {2, 0, 2}, false, false},
        raising_case{"final c'", {1, 0, 1}, {3, 0, 1}, {1, 0, 1}, false, false},
        raising_case{"final e'", {3, 2, 3}, {5, 0, 3}, {3, 0, 3}, false, false},
        raising_case{"final f'", {4, 3, 4}, {6, 0, 4}, {4, 0, 4}, false, false},
        raising_case{"final b'", {7, 6, 7}, {2, 0, 7}, {7, 0, 7}, false, false},
        raising_case{"final c''", {8, 7, 8}, {3, 0, 8}, {8, 0, 8}, false, false},
        raising_case{"final e''", {10, 9, 10}, {5, 0, 10}, {10, 0, 10}, false, false},
        raising_case{"final f''", {11, 10, 11}, {6, 0, 11}, {11, 0, 11}, false, false}),
    [](const ::testing::TestParamInfo<raising_case>& param_info) {
        // GoogleTest accepts only letters, digits and underscores in these names and requires them
        // to be unique. The number of ticks keeps "final c'" (final_c_) apart from "final c''"
        // (final_c__).
        std::string name;
        // The cast to unsigned char is needed because isalnum is undefined for negative char
        // values.
        for (const char* p = param_info.param.what; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

}  // namespace
