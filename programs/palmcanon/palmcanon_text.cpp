/*
 * Builds the text version of the phase piece in two separate stages. The dialogue settles a size
 * of at least 1 and collects one character per element into a string; phase_text then needs
 * nothing but that string, touching no stream and keeping no state. Every prompt is flushed before
 * the read that answers it, so it is visible while the program waits.
 */
#include "palmcanon_text.hpp"

#include <istream>
#include <ostream>

#include "console/console.hpp"

namespace palmcanon {
namespace {

constexpr std::size_t element_columns = 2;

/// `value` right-aligned in `width` columns, or `width` asterisks when it does not fit.
std::string right_aligned(std::size_t value, std::size_t width) {
    const std::string digits = std::to_string(value);
    if (digits.size() > width) return std::string(width, '*');
    return std::string(width - digits.size(), ' ') + digits;
}

int read_pattern_size(std::istream& in, std::ostream& out) {
    out << " Please input the pattern size (Dulmare's pattern is size 12)\n" << std::flush;
    int size = console::read_int(in, out);
    while (size < 1) {
        out << " The pattern size must be at least 1. Please enter it again\n" << std::flush;
        size = console::read_int(in, out);
    }
    return size;
}

}  // namespace

std::string element_prompt(std::size_t element) {
    return " Please enter the element no.: " + right_aligned(element, element_columns);
}

std::string read_pattern(std::istream& in, std::ostream& out) {
    // The size is at least 1 here, so the cast to an unsigned type cannot wrap.
    const auto size = static_cast<std::size_t>(read_pattern_size(in, out));
    out << "\n"
        << " Please input your pattern using x for claps and - for rests, one element at a time\n"
        << " (Dulmare's pattern is x x x - x x - x - x x -)\n";
    // No reserve: a large size typed by mistake must not allocate before its elements arrive.
    std::string pattern;
    for (std::size_t element = 1; element <= size; ++element) {
        out << element_prompt(element) << '\n' << std::flush;
        pattern += console::read_char(in);
    }
    return pattern;
}

std::string phase_text(std::string_view pattern) {
    const std::size_t size = pattern.size();
    const std::size_t bars = size + 1;
    std::string text;
    text.reserve(bars * (2 * size + 5));
    for (std::size_t bar = 1; bar <= bars; ++bar) {
        text.append(pattern).append(" |\n");
        // For "x-x" the four bars shift by 0, 1, 2 and 0, so the last bar brings both lines
        // together again. The test for 0 keeps an empty pattern, which still gives one bar, from a
        // remainder by zero.
        const std::size_t shift = size == 0 ? 0 : (bar - 1) % size;
        text.append(pattern.substr(shift)).append(pattern.substr(0, shift)).append(" |\n\n");
    }
    return text;
}

}  // namespace palmcanon
