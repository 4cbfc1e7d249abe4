#include "text_lines.hpp"

#include <array>
#include <string_view>

namespace counterpoint {
namespace {

// Names of the diatonic values -2 to 14, filled to 3 columns. The last, b'', serves only a penultimate
// counterpoint note a step above a final a''.
constexpr std::array<std::string_view, 17> scale{"g  ", "a  ", "b  ", "c' ", "d' ", "e' ",
                                                 "f' ", "g' ", "a' ", "b' ", "c''", "d''",
                                                 "e''", "f''", "g''", "a''", "b''"};

std::string_view name_of(int value) {
    return scale[static_cast<std::size_t>(value - lowest_value)];
}

}  // namespace

bool marked_in_text(std::span<const int> voice, std::span<const int> other,
                    std::span<const int> cantus_firmus) {
    return leading_note(voice, other, cantus_firmus, 1);
}

std::string voice_line(std::string_view label, std::span<const int> voice, bool penultimate_marked) {
    std::string line(label);
    line += ' ';
    for (std::size_t k = 0; k < voice.size(); ++k) {
        line += name_of(voice[k]);
        line += penultimate_marked && k + 2 == voice.size() ? "# " : "  ";
    }
    line += "||\n";
    return line;
}

std::string output_text(const voices& result) {
    const auto& cf = result.cantus_firmus;
    const auto& cp = result.counterpoint;
    return voice_line("CP:", cp, marked_in_text(cp, cf, cf)) +
           voice_line("CF:", cf, marked_in_text(cf, cp, cf));
}

}  // namespace counterpoint
