// The first-species search: the worked examples, the search's own failures (a loop, a return to the
// penultimate note) and the complete search that takes over from it, checked against a brute force over short
// cantus firmi.

#include "counterpoint_search/counterpoint_search.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using counterpoint::backward_search;
using counterpoint::exhaustive_search;
using counterpoint::find_counterpoint;
using counterpoint::outcome;

struct worked_example {
    std::vector<int> cantus_firmus;
    std::vector<int> counterpoint;
};

class counterpoint_search_examples : public ::testing::TestWithParam<worked_example> {};

TEST_P(counterpoint_search_examples, backward_search_completes_with_the_known_counterpoint) {
    const auto& example = GetParam();
    const auto result = backward_search(example.cantus_firmus);
    EXPECT_EQ(result.how, outcome::completed);
    EXPECT_EQ(result.counterpoint, example.counterpoint);
    EXPECT_EQ(find_counterpoint(example.cantus_firmus), example.counterpoint);
}

INSTANTIATE_TEST_SUITE_P(
    counterpoint, counterpoint_search_examples,
    ::testing::Values(
        // d' f' e' d' g' f' a' g' f' e' d': the counterpoint an octave above at the end.
        worked_example{{2, 4, 3, 2, 5, 4, 6, 5, 4, 3, 2}, {9, 13, 12, 11, 10, 11, 11, 10, 9, 8, 9}},
        // Ending on c'': an octave below at the end, a unison at the start.
        worked_example{{8, 7, 9, 10, 9, 8, 9, 7, 8}, {8, 5, 4, 5, 4, 3, 2, 2, 1}},
        // Three notes: only the final, the penultimate and the first note.
        worked_example{{2, 3, 2}, {9, 8, 9}}, worked_example{{5, 4, 5}, {12, 13, 12}},
        worked_example{{8, 7, 8}, {1, 2, 1}},
        // Ending g' a': the penultimate note stands at 14, one above the range of the searched notes.
        worked_example{{6, 5, 6}, {13, 14, 13}}, worked_example{{6, 8, 7, 5, 6}, {13, 13, 12, 14, 13}}));

TEST(counterpoint_search, a_search_that_comes_back_to_an_earlier_state_is_stopped_and_replaced) {
    const std::vector<int> cantus_firmus{10, -2, 2, 9, 10};
    EXPECT_EQ(backward_search(cantus_firmus).how, outcome::looped);
    const std::vector<int> expected{10, 3, 4, 4, 3};
    EXPECT_EQ(exhaustive_search(cantus_firmus), expected);
    EXPECT_EQ(find_counterpoint(cantus_firmus), expected);
}

TEST(counterpoint_search, a_return_to_the_penultimate_note_fails_and_the_complete_search_finds_none) {
    const std::vector<int> cantus_firmus{3, -2, 2, 3};
    EXPECT_EQ(backward_search(cantus_firmus).how, outcome::failed);
    EXPECT_EQ(exhaustive_search(cantus_firmus), std::nullopt);
    EXPECT_EQ(find_counterpoint(cantus_firmus), std::nullopt);
}

TEST(counterpoint_search, refuses_a_cantus_firmus_that_the_dialogue_would_not_accept) {
    const std::vector<std::vector<int>> refused{
        {2, 3},           // too short
        {2, 4, 3, 1},     // first and last differ
        {2, 4, 4, 2},     // the note before the last is no second away
        {2, 14, 3, 2},    // above a''
        {-2, -3, -1, -2}  // below g
    };
    for (const auto& cantus_firmus : refused) {
        EXPECT_THROW(backward_search(cantus_firmus), std::invalid_argument);
        EXPECT_THROW(exhaustive_search(cantus_firmus), std::invalid_argument);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// A brute force over whole counterpoints, written from the rules as conditions on a finished line rather than
// as a search: every combination of candidate indices, in the order the search tries them (the note nearest
// the end varies slowest), checked note by note. The first line that passes is the one a complete depth-first
// search must find.

constexpr std::array<int, 12> steps_up{1, -1, 0, 2, -2, 3, -3, 4, -4, 5, 7, -7};
constexpr std::array<int, 12> steps_down{-1, 1, 0, -2, 2, -3, 3, -4, 4, 5, -7, 7};

struct line_rules {
    const std::vector<int>& cf;
    const std::vector<int>& cp;
    int n() const { return static_cast<int>(cf.size()); }
    int CF(int k) const { return cf[static_cast<std::size_t>(k - 1)]; }
    int CP(int k) const { return cp[static_cast<std::size_t>(k - 1)]; }
    int interval(int k) const { return std::abs(CP(k) - CF(k)); }

    bool note_holds(int i) const {
        const int x = CP(i);
        const int next_class = interval(i + 1) % 7;
        if (x < -2 || x > 13) return false;
        if (x == CP(i + 1) && x == CP(i + 2)) return false;
        if (i + 3 <= n() && x == CP(i + 1) && CP(i + 2) == CP(i + 3)) return false;
        if (interval(i) > 9) return false;
        const int c = interval(i) % 7;
        if (i == 1) return (c == 0 && next_class != 0) || (c == 4 && x > CF(1) && next_class != 4);
        const auto b = [](int v) { return v == 0 || v == 7; };
        const auto f = [](int v) { return v == 4 || v == 11; };
        if (f(x) && (b(CP(i + 1)) || b(CF(i + 1)))) return false;
        if (b(x) && (f(CP(i + 1)) || f(CF(i + 1)))) return false;
        if ((x % 7 == 0 && CF(i) % 7 == 4) || (x % 7 == 4 && CF(i) % 7 == 0)) return false;
        if (c != 0 && c != 2 && c != 4 && c != 5) return false;
        if ((c == 0 || c == 4) && c == next_class) return false;
        if (next_class != 0 && next_class != 4) return true;
        return (CF(i + 1) >= CF(i) && CP(i + 1) <= x) || (CF(i + 1) <= CF(i) && CP(i + 1) >= x);
    }
};

std::optional<std::vector<int>> brute_force(const std::vector<int>& cf) {
    const int n = static_cast<int>(cf.size());
    std::vector<int> cp(cf.size());
    cp[cf.size() - 1] = cf.back() + 7 > 13 ? cf.back() - 7 : cf.back() + 7;
    cp[cf.size() - 2] = cf[cf.size() - 2] < cf.back() ? cp.back() + 1 : cp.back() - 1;
    std::vector<std::size_t> index(cf.size(), 0);  // index[i - 1] for note i
    const line_rules rules{cf, cp};
    for (;;) {
        for (int i = n - 2; i >= 1; --i) {
            const int d = std::abs(cf[i - 1] - cf[i]);
            const bool falls = cf[i - 1] > cf[i];
            const auto& table = (falls == (d <= 1)) ? steps_up : steps_down;
            cp[static_cast<std::size_t>(i - 1)] = cp[static_cast<std::size_t>(i)] + table[index[i - 1]];
        }
        bool holds = true;
        for (int i = n - 2; i >= 1 && holds; --i) holds = rules.note_holds(i);
        if (holds) return cp;
        int k = 1;  // the first note varies fastest
        while (k <= n - 2 && ++index[static_cast<std::size_t>(k - 1)] == 12)
            index[static_cast<std::size_t>(k++ - 1)] = 0;
        if (k > n - 2) return std::nullopt;
    }
}

// Every valid cantus firmus of `n` notes whose middle notes run through all values (n = 3 or 4).
std::vector<std::vector<int>> every_cantus_firmus(int n) {
    std::vector<std::vector<int>> all;
    for (int end = -2; end <= 13; ++end) {
        for (int before : {end - 1, end + 1}) {
            if (before < -2 || before > 13) continue;
            if (n == 3) all.push_back({end, before, end});
            for (int middle = -2; n == 4 && middle <= 13; ++middle) all.push_back({end, middle, before, end});
        }
    }
    return all;
}

std::vector<std::vector<int>> random_cantus_firmi(int n, int count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> value(-2, 13);
    std::vector<std::vector<int>> all;
    while (static_cast<int>(all.size()) < count) {
        std::vector<int> cf(static_cast<std::size_t>(n));
        for (auto& note : cf) note = value(generator);
        cf.back() = cf.front();
        cf[cf.size() - 2] = cf.front() + ((generator() & 1) != 0 ? 1 : -1);
        if (cf[cf.size() - 2] >= -2 && cf[cf.size() - 2] <= 13) all.push_back(cf);
    }
    return all;
}

void expect_searches_agree_with_brute_force(const std::vector<int>& cf) {
    const auto expected = brute_force(cf);
    EXPECT_EQ(exhaustive_search(cf), expected) << ::testing::PrintToString(cf);
    const auto written = backward_search(cf);
    if (written.how == outcome::completed) {
        // Where the search as written completes, its line stands, even where a return resumed a note with the
        // class of another one.
        EXPECT_EQ(find_counterpoint(cf), written.counterpoint) << ::testing::PrintToString(cf);
    } else {
        EXPECT_EQ(find_counterpoint(cf), expected) << ::testing::PrintToString(cf);
    }
}

TEST(counterpoint_search,
     complete_search_finds_the_first_line_in_search_order_for_every_short_cantus_firmus) {
    for (int n : {3, 4}) {
        for (const auto& cf : every_cantus_firmus(n)) expect_searches_agree_with_brute_force(cf);
    }
}

TEST(counterpoint_search, complete_search_finds_the_first_line_in_search_order_for_sampled_cantus_firmi) {
    for (int n : {5, 6}) {
        for (const auto& cf : random_cantus_firmi(n, 300, 1234u + static_cast<unsigned>(n)))
            expect_searches_agree_with_brute_force(cf);
    }
}

// Long stepwise lines make the search as written loop more often than not; the memoised search must still
// give a line that keeps the fixed ending.
TEST(counterpoint_search, long_cantus_firmi_get_a_counterpoint_or_a_clear_none) {
    std::mt19937 generator(99);
    std::uniform_int_distribution<int> step(-3, 3);
    int looped = 0;
    for (int run = 0; run < 20; ++run) {
        std::vector<int> cf(2000);
        cf[0] = 5;
        for (std::size_t k = 1; k + 2 < cf.size(); ++k) {
            int next = cf[k - 1] + step(generator);
            cf[k] = next < -2 || next > 13 ? cf[k - 1] : next;
        }
        cf[cf.size() - 2] = 4;
        cf.back() = 5;
        if (backward_search(cf).how == outcome::looped) ++looped;
        const auto found = find_counterpoint(cf);
        if (!found) continue;
        ASSERT_EQ(found->size(), cf.size());
        EXPECT_EQ(found->back(), 12);
        EXPECT_EQ((*found)[cf.size() - 2], 13);
    }
    EXPECT_GT(looped, 0) << "no long line exercised the replacement search";
}

TEST(counterpoint_search, letters_keep_the_sign_of_the_low_notes) {
    const std::vector<std::pair<int, int>> cases{{0, 0}, {7, 0},  {1, 1},   {8, 1},  {2, 2},
                                                 {9, 2}, {4, 4},  {11, 4},  {5, 5},  {12, 5},
                                                 {6, 6}, {13, 6}, {-1, -1}, {-2, -2}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(counterpoint::letter(value), expected) << value;
}

TEST(counterpoint_search, a_voice_leads_to_its_final_when_it_rises_by_step_after_a_second_third_or_sixth) {
    struct shape {
        std::vector<int> voice;
        bool leads;
    };
    const std::vector<shape> shapes{
        {{7, 8, 9}, true},   {{6, 8, 9}, true},
        {{3, 8, 9}, true},   {{13, 8, 9}, true},  // second, third, sixth
        {{5, 8, 9}, false},  {{4, 8, 9}, false},
        {{1, 8, 9}, false},  {{8, 8, 9}, false},  // fourth, fifth, octave, unison
        {{7, 10, 9}, false},                      // falls to the final
    };
    for (const auto& s : shapes)
        EXPECT_EQ(counterpoint::leads_to_final(s.voice), s.leads) << ::testing::PrintToString(s.voice);
}

}  // namespace
