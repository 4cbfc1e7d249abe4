// Notation controls: spanning groups, repeats and measure brackets, inline marks, note-head and ornament
// switches.

#include <array>
#include <string>

#include "output.hpp"
#include "stavewright/stavewright.hpp"

namespace stavewright {

// ---------------------------------------------------------------------------------------------------------------
// Spanning groups

// ---------------------------------------------------------------------------------------------------------------
// Repeats and measure brackets

// ---------------------------------------------------------------------------------------------------------------
// Inline marks

void line_break() {
    output::require_score("line_break");
    output::empty_line();
    output::line("  \\break");
}

void barline(int bar_type) {
    output::require_score("barline");
    static constexpr std::array<std::string_view, 7> bar_texts = {
        " \\bar \"|\" ",    " \\bar \"||\" ", " \\bar \".|:\" ", " \\bar \":|.\" ",
        " \\bar \":..:\" ", " \\bar \"|.\" ", " \\bar \"\" ",
    };
    if (bar_type >= 1 && bar_type <= 7) output::line(bar_texts[static_cast<std::size_t>(bar_type - 1)]);
}

// ---------------------------------------------------------------------------------------------------------------
// Note-head and ornament switches

}  // namespace stavewright
