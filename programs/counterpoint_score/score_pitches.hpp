#pragma once
// What the score program passes to the library: the MIDI pitches of each voice and the order of the staves.

#include <span>
#include <vector>

#include "counterpoint_search/counterpoint_search.hpp"

namespace counterpoint {

/// True when the score raises the voice's penultimate note by a semitone: the voice leads to its final, on d,
/// g or a, and the other voice two notes before the end is neither of the two letters that would clash with
/// the raised note (g or c against d, c or f against g, d or g against a). The text program excludes only the
/// first.
bool raised_in_score(std::span<const int> voice, std::span<const int> other,
                     std::span<const int> cantus_firmus);

/// The MIDI pitches of a voice, its penultimate note raised where raised_in_score says so.
std::vector<int> score_pitches(std::span<const int> voice, std::span<const int> other,
                               std::span<const int> cantus_firmus);

/// True when the counterpoint takes the upper staff: it starts no lower than the cantus firmus.
bool counterpoint_on_top(const voices& result);

}  // namespace counterpoint
