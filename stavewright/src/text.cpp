/*
 * Prepares a caller's text for a LilyPond score in two independent ways: one trims it and throws
 * error when it is blank, too long or holds a control character, the other escapes and quotes it.
 * Quoting checks nothing, so a line break passes through it unchanged.
 */
#include "text.hpp"

#include "stavewright/stavewright.hpp"

namespace stavewright::strings {

std::string_view without_trailing_blanks(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

void check_no_controls(std::string_view text, std::string_view routine, std::string_view what) {
    for (const char c : text) {
        // The cast keeps UTF-8 bytes from 128 up out of the control range where char is signed.
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code == 127) {
            throw error(std::string(routine) + ": the " + std::string(what) +
                        " holds a line break or another control character");
        }
    }
}

std::string_view significant_text(std::string_view text, std::string_view routine, std::string_view what) {
    const auto kept = without_trailing_blanks(text);
    if (kept.empty()) throw error(std::string(routine) + ": the " + std::string(what) + " is blank");
    if (kept.size() > max_text) {
        throw error(std::string(routine) + ": the " + std::string(what) + " has " +
                    std::to_string(kept.size()) + " characters; at most 99 can be written");
    }
    // Runs on the trimmed text, whose length is already known to be 1 to 99.
    check_no_controls(kept, routine, what);
    return kept;
}

std::string escaped(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    for (const char c : text) {
        // A quote mark and a backslash each grow to two characters: a"b becomes a\"b.
        if (c == '"' || c == '\\') result += '\\';
        result += c;
    }
    return result;
}

std::string quoted(std::string_view text) {
    std::string result = "\"";
    result += escaped(text);
    result += '"';
    return result;
}

}  // namespace stavewright::strings
