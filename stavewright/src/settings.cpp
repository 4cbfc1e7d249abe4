// Score settings: time signatures, tempo marks, clef and staff lines, style switches.

#include <string>

#include "output.hpp"
#include "stavewright/stavewright.hpp"

namespace stavewright {

// ---------------------------------------------------------------------------------------------------------------
// Time signatures

// ---------------------------------------------------------------------------------------------------------------
// Tempo marks

// ---------------------------------------------------------------------------------------------------------------
// Clef and staff lines

// ---------------------------------------------------------------------------------------------------------------
// Style switches

}  // namespace stavewright
