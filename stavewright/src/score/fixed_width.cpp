/*
 * Turns numbers into fixed-width text fields. The integer and real writers make the digits and
 * hand them to one shared helper, which pads on the left or fills the field with asterisks. The
 * fit checks and the throwing variants format the value and look for an asterisk, so they follow
 * the same rounding and fitting rules as the writers.
 */
#include "fixed_width.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "stavewright/stavewright.hpp"

namespace stavewright::fixed_width {
namespace {

std::string right_aligned(std::string_view digits, int width) {
    const auto columns = static_cast<std::size_t>(width < 0 ? 0 : width);
    // The overflow field keeps the asked width, so later columns stay in place: 1234 in 3 columns
    // gives "***".
    if (digits.size() > columns) return std::string(columns, '*');
    std::string field(columns - digits.size(), ' ');
    field += digits;
    return field;
}

}  // namespace

std::string integer(long long value, int width) {
    // The longest long long takes 20 characters with its sign, so to_chars cannot run out of room;
    // it writes no terminator, hence the length from `end`.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return right_aligned(std::string_view(digits, static_cast<std::size_t>(end - digits)), width);
}

std::string real(double value, int width, int decimals) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string_view digits(text, length < 0 ? 0 : static_cast<std::size_t>(length));
    // Measured after rounding: 9.96 with 1 decimal becomes "10.0" and needs 4 columns.
    if (digits.size() > static_cast<std::size_t>(width)) {
        // A leading zero before the decimal point is the one thing that may go to make the value fit.
        if (digits.starts_with("0.")) {
            digits.remove_prefix(1);
        } else if (digits.starts_with("-0.")) {
            // The sign moves over the zero, then the view drops the old sign: "-0.5" becomes
            // "--.5", read as "-.5".
            text[1] = '-';
            digits.remove_prefix(1);
        }
    }
    return right_aligned(digits, width);
}

std::string blank_led_integer(long long value) {
    std::string field(1, ' ');
    // -2147483648 fills the 11 columns exactly; anything longer becomes asterisks after the blank.
    field += integer(value, 11);
    return field;
}

bool fits(long long value, int width) {
    return integer(value, width).find('*') == std::string::npos;
}

bool fits(double value, int width, int decimals) {
    // Infinity and NaN print as words without an asterisk, so the search alone would accept them.
    return std::isfinite(value) && real(value, width, decimals).find('*') == std::string::npos;
}

std::string checked_integer(long long value, int width, std::string_view routine, std::string_view what) {
    std::string field = integer(value, width);
    if (field.find('*') != std::string::npos) {
        throw error(std::string(routine) + ": " + std::string(what) + " " + std::to_string(value) +
                    " does not fit its " + std::to_string(width) + " columns");
    }
    return field;
}

std::string checked_real(double value, int width, int decimals, std::string_view routine,
                         std::string_view what) {
    if (!fits(value, width, decimals)) {
        throw error(std::string(routine) + ": " + std::string(what) + " " + std::to_string(value) +
                    " does not fit its " + std::to_string(width) + " columns");
    }
    return real(value, width, decimals);
}

}  // namespace stavewright::fixed_width
