#pragma once
// Internal routines of the score file frame, reachable by the library's own tests.

#include <span>
#include <string>
#include <string_view>

namespace stavewright {

/// Writes the staff list of one score block from the staff records; `for_midi` picks the MIDI transpositions.
void score_instr(std::span<const int> staff_types, bool split_notes, std::span<const int> group_starts,
                 std::span<const int> group_ends, int staff_count, bool for_midi);

/// Writes the voice block whose completion engravers split notes and rests at bar lines.
void note_split();

namespace detail {
/// Notes a key signature of the open staff, in fifths (-7 seven flats to 7 seven sharps), for the MIDI block,
/// which keeps key signatures out of the MIDI file where a transposition takes one beyond 7.
void record_key_signature(int fifths);

/// Forgets a score in progress without completing it: closes the score file and deletes the scratch files.
/// `set_aside`: the partial score file is renamed "<base name>.LY.abandoned" (replacing an older one), so
/// that no tool that engraves "*.LY" takes it for a score.
void abandon_score(bool set_aside = false);

}  // namespace detail
}  // namespace stavewright
