#pragma once
// The clapping-phase text program without its console: the pattern dialogue and the text of output.TXT.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace palmcanon {

/// The prompt line for element `element` (without its end of line): " Please enter the element no.: " and the
/// number right-aligned in 2 columns, "**" from 100 on.
std::string element_prompt(std::size_t element);

/// Asks for the pattern size on `out` and reads it from `in` until it is a whole number of at least 1, then
/// reads one element per line, keeping the first character of each. Returns the pattern. Throws
/// console::input_ended when the input ends before the pattern is complete.
std::string read_pattern(std::istream& in, std::ostream& out);

/// The phase piece for `pattern`, one block per bar for pattern size + 1 bars: performer 1's line (the
/// pattern and " |"), performer 2's line (the pattern rotated left by one place more in each bar, and " |")
/// and an empty line.
std::string phase_text(std::string_view pattern);

}  // namespace palmcanon
