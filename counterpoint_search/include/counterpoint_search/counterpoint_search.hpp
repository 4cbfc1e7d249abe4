#pragma once
// The cantus firmus dialogue and the first-species counterpoint search that counterpoint and
// counterpoint_score share. Notes are diatonic values: 1 = c', 2 = d', ... 13 = a''; 0 = b, -1 = a, -2 = g.

#include <iosfwd>
#include <optional>
#include <span>
#include <vector>

namespace counterpoint {

/// The lowest and highest diatonic values a cantus firmus may use (g and a'').
inline constexpr int lowest_value = -2;
inline constexpr int highest_value = 13;

/// The letter of a diatonic value: the remainder after division by 7 with the value's sign, so 0 b, 1 c, 2 d,
/// 4 f, 5 g, 6 a, while the low a and g (-1, -2) keep -1 and -2 and match no letter.
int letter(int value);

/// How the backward search ended.
enum class outcome {
    completed,  ///< note 1 was placed
    failed,     ///< a return reached the penultimate note, which has no alternative
    looped,     ///< the search came back to a state it had already been in, so it would run for ever
};

struct search_result {
    outcome how = outcome::failed;
    std::vector<int> counterpoint;  ///< one note per cantus firmus note; meaningful only when completed
};

/// The search as the counterpoint rules state it: the final an octave from the cantus firmus, the penultimate
/// note by step in contrary motion, then the other notes backwards from the fixed candidate tables, with one
/// remembered attempt index and interval class for the whole search. The cantus firmus needs at least 3 notes
/// within the range, equal first and last notes and a second between the last two (std::invalid_argument
/// otherwise).
search_result backward_search(std::span<const int> cantus_firmus);

/// The first counterpoint in the backward search's own order, found by a complete depth-first search that
/// keeps each note's attempt index and interval class; empty when no counterpoint fits. Same preconditions.
std::optional<std::vector<int>> exhaustive_search(std::span<const int> cantus_firmus);

/// The counterpoint the programs write: the backward search's where it completes, the exhaustive search's
/// where it fails or loops; empty when none fits. Same preconditions.
std::optional<std::vector<int>> find_counterpoint(std::span<const int> cantus_firmus);

/// True when a voice rises to its last note and reaches its penultimate note by a second, a third or a sixth:
/// the shape in which both programs may raise the penultimate note as a leading note.
bool leads_to_final(std::span<const int> voice);

/// True when the voice's penultimate note is a leading note: the voice leads to its final (leads_to_final),
/// the cantus firmus ends on d, g or a, and the other voice two notes before the end is none of the first
/// `clashing_letters` letters that clash with the raised note (g, then c against d; c, then f against g; d,
/// then g against a). The score program excludes both letters, the text program only the first.
bool leading_note(std::span<const int> voice, std::span<const int> other, std::span<const int> cantus_firmus,
                  int clashing_letters);

struct voices {
    std::vector<int> cantus_firmus;
    std::vector<int> counterpoint;
};

/// The console dialogue: asks for the number of notes and the notes of a cantus firmus until one passes the
/// checks and has a counterpoint, and returns both voices. Throws console::input_ended when `in` ends first.
voices ask_for_voices(std::istream& in, std::ostream& out);

}  // namespace counterpoint
