#pragma once
// Internal routines of the sixteenth-grid writers, reachable by the library's own tests.

#include <initializer_list>
#include <span>

#include "stavewright/stavewright.hpp"

namespace stavewright {

/// Writes one note, rest (pitch 0) or spacer rest (-1) of 1 to 16 sixteenths: " c'4~c'16", " r4 r16".
void note_aux16(int pitch, int sixteenths, const GridNoteOptions& options = {});

/// Writes one chord of 1 to 16 sixteenths: " <c' e'>4~<c' e'>16"; a list of one pitch, or one that starts
/// with 0 or -1, as note_aux16 writes it.
void chord_aux16(std::span<const int> pitches, int sixteenths, const GridChordOptions& options = {});
void chord_aux16(std::initializer_list<int> pitches, int sixteenths, const GridChordOptions& options = {});

}  // namespace stavewright
