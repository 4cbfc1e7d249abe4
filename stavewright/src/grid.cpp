// Sixteenth-grid notes and chords, and bar rests.

#include <string>

#include "output.hpp"
#include "stavewright/stavewright.hpp"

namespace stavewright {

// ---------------------------------------------------------------------------------------------------------------
// Sixteenth-grid notes

// ---------------------------------------------------------------------------------------------------------------
// Sixteenth-grid chords

// ---------------------------------------------------------------------------------------------------------------
// Bar rests

}  // namespace stavewright
