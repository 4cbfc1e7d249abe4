#pragma once
// The two lines that the counterpoint program writes: the voices as note names, note under note.

#include <span>
#include <string>

#include "counterpoint_search/counterpoint_search.hpp"

namespace counterpoint {

/// True when the text program marks the voice's penultimate note with "#": the voice leads to its final, on
/// d, g or a, and the other voice two notes before the end is not the one letter that would clash with the
/// raised note (g against d, c against g, d against a). The score program excludes a second letter as well.
bool marked_in_text(std::span<const int> voice, std::span<const int> other,
                    std::span<const int> cantus_firmus);

/// One line: the label ("CP:" or "CF:"), a blank, each note's name in 3 columns followed by two blanks or by
/// "#" and a blank, then "||" and the end of the line.
std::string voice_line(std::string_view label, std::span<const int> voice, bool penultimate_marked);

/// The whole content of "output.TXT": the counterpoint line, then the cantus firmus line.
std::string output_text(const voices& result);

}  // namespace counterpoint
