// The Scheme snippets: long blocks of fixed LilyPond and Scheme text, and the flags that tell later calls
// they were written.

#include <string>

#include "output.hpp"
#include "stavewright/stavewright.hpp"

namespace stavewright {}  // namespace stavewright
