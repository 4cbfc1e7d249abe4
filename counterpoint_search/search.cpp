#include <array>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "counterpoint_search/counterpoint_search.hpp"

namespace counterpoint {
namespace {

// Steps from the following counterpoint note, in the order they are tried: CP(i) = CP(i+1) + step.
constexpr std::size_t attempts = 12;
using attempt_table = std::array<int, attempts>;
constexpr attempt_table attempt_values_up{1, -1, 0, 2, -2, 3, -3, 4, -4, 5, 7, -7};
constexpr attempt_table attempt_values_down{-1, 1, 0, -2, 2, -3, 3, -4, 4, 5, -7, 7};

// Both voices numbered 1 to n, as the rules count them; the counterpoint is filled from the end.
class two_voices {
  public:
    explicit two_voices(std::span<const int> cantus_firmus)
        : cf_(cantus_firmus), cp_(cantus_firmus.size() + 1, 0) {}

    int n() const { return static_cast<int>(cf_.size()); }
    int cf(int k) const { return cf_[static_cast<std::size_t>(k - 1)]; }
    int cp(int k) const { return cp_[static_cast<std::size_t>(k)]; }
    void set_cp(int k, int value) { cp_[static_cast<std::size_t>(k)] = value; }
    std::vector<int> counterpoint() const { return {cp_.begin() + 1, cp_.end()}; }

    // The interval class of note k: 0 unison or octave, 2 third or tenth, 4 fifth, 5 sixth.
    int interval_class(int k) const { return std::abs(cp(k) - cf(k)) % 7; }

  private:
    std::span<const int> cf_;
    std::vector<int> cp_;
};

void check_cantus_firmus(std::span<const int> cf) {
    if (cf.size() < 3) throw std::invalid_argument("a cantus firmus needs at least 3 notes");
    for (int value : cf) {
        if (value < lowest_value || value > highest_value)
            throw std::invalid_argument("a cantus firmus note lies outside -2 to 13");
    }
    if (cf.front() != cf.back())
        throw std::invalid_argument("the first and last notes of the cantus firmus differ");
    if (std::abs(cf[cf.size() - 2] - cf.back()) != 1)
        throw std::invalid_argument("the note before the last is not a second from the last");
}

// The final an octave away (above where it fits) and the penultimate note a step away against the cantus
// firmus. A cantus firmus ending g' a' puts the penultimate note at 14 (b''), above the range of the others.
void fix_last_two(two_voices& v) {
    const int n = v.n();
    int last = v.cf(n) + 7;
    if (last > highest_value) last = v.cf(n) - 7;
    v.set_cp(n, last);
    v.set_cp(n - 1, v.cf(n - 1) < v.cf(n) ? last + 1 : last - 1);
}

// Moves by step with the cantus firmus when it steps (rising when it repeats a note), against it when it
// leaps.
const attempt_table& table_for(const two_voices& v, int i) {
    const int d = std::abs(v.cf(i) - v.cf(i + 1));
    if (v.cf(i) > v.cf(i + 1)) return d <= 1 ? attempt_values_up : attempt_values_down;
    return d <= 1 ? attempt_values_down : attempt_values_up;
}

// Range, no three equal notes, no two repeated pairs in a row: the tests every searched note shares.
bool melodic_basics_hold(const two_voices& v, int i) {
    const int x = v.cp(i);
    if (x < lowest_value || x > highest_value) return false;
    if (x == v.cp(i + 1) && x == v.cp(i + 2)) return false;
    if (i + 3 <= v.n() && x == v.cp(i + 1) && v.cp(i + 2) == v.cp(i + 3)) return false;
    return true;
}

bool is_f(int value) {
    return value == 4 || value == 11;
}
bool is_b(int value) {
    return value == 0 || value == 7;
}

// The interval class of a middle note whose candidate passes every test, or nothing when it is rejected.
// `next_class` is the class the search remembers for the note after.
std::optional<int> middle_note_class(const two_voices& v, int i, int next_class) {
    if (!melodic_basics_hold(v, i)) return std::nullopt;
    const int x = v.cp(i);
    if (is_f(x) && (is_b(v.cp(i + 1)) || is_b(v.cf(i + 1)))) return std::nullopt;
    if (is_b(x) && (is_f(v.cp(i + 1)) || is_f(v.cf(i + 1)))) return std::nullopt;
    const int width = std::abs(x - v.cf(i));
    if (width > 9) return std::nullopt;
    const int c = width % 7;
    const int own_letter = letter(x);
    const int cf_letter = letter(v.cf(i));
    if ((own_letter == 0 && cf_letter == 4) || (own_letter == 4 && cf_letter == 0)) return std::nullopt;
    if (c != 0 && c != 2 && c != 4 && c != 5) return std::nullopt;
    if ((c == 0 || c == 4) && c == next_class) return std::nullopt;
    if (next_class != 0 && next_class != 4) return c;
    // A perfect consonance after this note may only be reached by contrary or oblique motion.
    const bool contrary_or_oblique =
        (v.cf(i + 1) >= v.cf(i) && v.cp(i + 1) <= x) || (v.cf(i + 1) <= v.cf(i) && v.cp(i + 1) >= x);
    return contrary_or_oblique ? std::optional<int>(c) : std::nullopt;
}

// The first note opens on a unison or octave, or on a fifth above the cantus firmus, without parallels.
bool first_note_fits(const two_voices& v, int next_class) {
    if (!melodic_basics_hold(v, 1)) return false;
    const int width = std::abs(v.cp(1) - v.cf(1));
    if (width > 9) return false;
    const int c = width % 7;
    if (c == 0 && next_class != 0) return true;
    return c == 4 && v.cp(1) > v.cf(1) && next_class != 4;
}

// Tells exactly whether the backward search has come back to a state it was in before (Brent's cycle
// finding). A state is the position, the attempt index, both remembered values and every counterpoint note;
// the search is deterministic, so a repeated state repeats for ever. Notes below the position are part of the
// state although the search overwrites them before it reads them: that can only delay the detection by one
// round of the loop.
class repeat_detector {
  public:
    struct state {
        int position = 0;
        int attempt = 0;
        int remembered_attempt = 0;
        int remembered_class = 0;
    };

    explicit repeat_detector(const two_voices& v)
        : weights_(static_cast<std::size_t>(v.n() + 1)), saved_notes_(weights_.size()) {
        // Fixed pseudo-random weights per position (splitmix64), so that the fingerprint of the notes is a
        // weighted sum that one changed note updates in constant time.
        std::uint64_t seed = 0;
        for (auto& weight : weights_) {
            seed += 0x9e3779b97f4a7c15u;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
            weight = z ^ (z >> 31);
        }
        for (int k = 1; k <= v.n(); ++k) fingerprint_ += weight(k) * static_cast<std::uint64_t>(v.cp(k));
    }

    // Sets a counterpoint note and keeps the fingerprint in step.
    void place(two_voices& v, int k, int value) {
        fingerprint_ += weight(k) * (static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(v.cp(k)));
        v.set_cp(k, value);
    }

    bool seen_before(const state& now, const two_voices& v) {
        if (same_as_saved(now, v)) return true;
        if (steps_ == power_) {
            saved_ = now;
            saved_fingerprint_ = fingerprint_;
            for (int k = 1; k <= v.n(); ++k) saved_notes_[static_cast<std::size_t>(k)] = v.cp(k);
            has_saved_ = true;
            power_ *= 2;
            steps_ = 0;
        }
        ++steps_;
        return false;
    }

  private:
    std::uint64_t weight(int k) const { return weights_[static_cast<std::size_t>(k)]; }

    bool same_as_saved(const state& now, const two_voices& v) const {
        if (!has_saved_ || fingerprint_ != saved_fingerprint_) return false;
        if (now.position != saved_.position || now.attempt != saved_.attempt ||
            now.remembered_attempt != saved_.remembered_attempt ||
            now.remembered_class != saved_.remembered_class)
            return false;
        for (int k = 1; k <= v.n(); ++k) {
            if (saved_notes_[static_cast<std::size_t>(k)] != v.cp(k)) return false;
        }
        return true;
    }

    std::vector<std::uint64_t> weights_;
    std::uint64_t fingerprint_ = 0;
    std::vector<int> saved_notes_;
    state saved_;
    std::uint64_t saved_fingerprint_ = 0;
    bool has_saved_ = false;
    std::uint64_t power_ = 1;
    std::uint64_t steps_ = 1;
};

// Memo of the exhaustive search: whether the notes before note i+1 can be placed depends only on i, the value
// of note i+1 and two equalities with the notes after it (for the repetition tests); its interval class
// follows from its value.
class dead_ends {
  public:
    explicit dead_ends(int notes) : known_(static_cast<std::size_t>(notes + 1) * values * 4, false) {}

    std::size_t key(const two_voices& v, int i) const {
        const bool next_repeats = v.cp(i + 1) == v.cp(i + 2);
        const bool pair_after = i + 3 <= v.n() && v.cp(i + 2) == v.cp(i + 3);
        const auto value = static_cast<std::size_t>(v.cp(i + 1) - lowest_value);
        return ((static_cast<std::size_t>(i) * values + value) * 2 + next_repeats) * 2 + pair_after;
    }
    bool known(std::size_t key) const { return known_[key]; }
    void mark(std::size_t key) { known_[key] = true; }

  private:
    // Note values -2 to 14: the penultimate note may stand one above the range.
    static constexpr std::size_t values = highest_value - lowest_value + 2;
    std::vector<bool> known_;
};

}  // namespace

int letter(int value) {
    return value % 7;
}

search_result backward_search(std::span<const int> cantus_firmus) {
    check_cantus_firmus(cantus_firmus);
    two_voices v(cantus_firmus);
    fix_last_two(v);
    const int n = v.n();
    repeat_detector detector(v);
    int i = n - 2;
    int j = 1;
    int remembered_attempt = 0;
    int remembered_class = v.interval_class(n - 1);

    while (i > 0) {
        if (detector.seen_before({i, j, remembered_attempt, remembered_class}, v))
            return {outcome::looped, v.counterpoint()};
        const attempt_table& table = table_for(v, i);
        bool placed = false;
        for (; j <= static_cast<int>(attempts); ++j) {
            detector.place(v, i, v.cp(i + 1) + table[static_cast<std::size_t>(j - 1)]);
            if (i == 1) {
                placed = first_note_fits(v, remembered_class);
            } else if (const auto c = middle_note_class(v, i, remembered_class)) {
                placed = true;
                remembered_class = *c;
                remembered_attempt = j;
            }
            if (placed) break;
        }
        if (placed) {
            j = 1;
            --i;
            continue;
        }
        // Returns to the note after, resuming it from the index that the latest acceptance remembered. The
        // penultimate note has no alternative, so a return there means the search has failed.
        j = remembered_attempt + 1;
        ++i;
        if (i == n - 1) return {outcome::failed, v.counterpoint()};
    }
    return {outcome::completed, v.counterpoint()};
}

std::optional<std::vector<int>> exhaustive_search(std::span<const int> cantus_firmus) {
    check_cantus_firmus(cantus_firmus);
    two_voices v(cantus_firmus);
    fix_last_two(v);
    const int n = v.n();
    dead_ends memo(n);
    std::vector<std::size_t> next_attempt(static_cast<std::size_t>(n + 1), 0);

    int i = n - 2;
    while (i < n - 1) {
        const std::size_t key = memo.key(v, i);
        const attempt_table& table = table_for(v, i);
        const int next_class = v.interval_class(i + 1);
        auto& attempt = next_attempt[static_cast<std::size_t>(i)];
        bool placed = false;
        while (!placed && !memo.known(key) && attempt < attempts) {
            v.set_cp(i, v.cp(i + 1) + table[attempt++]);
            placed =
                i == 1 ? first_note_fits(v, next_class) : middle_note_class(v, i, next_class).has_value();
        }
        if (placed) {
            if (i == 1) return v.counterpoint();
            --i;
            next_attempt[static_cast<std::size_t>(i)] = 0;
        } else {
            memo.mark(key);
            ++i;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<int>> find_counterpoint(std::span<const int> cantus_firmus) {
    search_result written = backward_search(cantus_firmus);
    if (written.how == outcome::completed) return std::move(written.counterpoint);
    return exhaustive_search(cantus_firmus);
}

}  // namespace counterpoint
