/*
 * Trims and validates callers' text and escapes it for quoted LilyPond strings. A failed check
 * throws error with the routine's name in front; the trimming functions return a view into the
 * caller's own characters, which must outlive it. A duration is first compared with one remembered
 * text shared by all calls, and only a mismatch leads to the full parse, which then refills that
 * memory if the text fits.
 */
#include "text.hpp"

#include <algorithm>
#include <array>

#include "stavewright/stavewright.hpp"

namespace stavewright::strings {

// Only the space counts as blank, so a trailing tab stays and is left for the checks in
// significant_text and duration to refuse.
std::string_view without_trailing_blanks(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

void check_no_controls(std::string_view text, std::string_view routine, std::string_view what) {
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 128 up are negative and would count as below 32
        // without the cast.
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code == 127) {
            throw error(std::string(routine) + ": the " + std::string(what) +
                        " holds a line break or another control character");
        }
    }
}

std::string_view significant_text(std::string_view text, std::string_view routine, std::string_view what) {
    // Trimming comes first, so 99 letters with five blanks after them still pass the length limit.
    const auto kept = without_trailing_blanks(text);
    if (kept.empty()) throw error(std::string(routine) + ": the " + std::string(what) + " is blank");
    if (kept.size() > max_text) {
        throw error(std::string(routine) + ": the " + std::string(what) + " has " +
                    std::to_string(kept.size()) + " characters; at most 99 can be written");
    }
    check_no_controls(kept, routine, what);
    return kept;
}

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a positive whole number at `at`; false when there is none.
bool positive_number(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    unsigned long long value = 0;
    // Stops after six digits, which keeps the value from overflowing; a seventh digit then fails
    // the return below, as in "1*1234567".
    while (at < text.size() && is_digit(text[at]) && at - start < 6)
        value = value * 10 + static_cast<unsigned>(text[at++] - '0');
    return at > start && value > 0 && (at == text.size() || !is_digit(text[at]));
}

bool valid_duration(std::string_view text) {
    std::size_t at = 0;
    constexpr std::array<std::string_view, 3> long_values = {"\\breve", "\\longa", "\\maxima"};
    bool value = false;
    // None of these names begins another, so at most one matches and the loop needs no break.
    for (const auto name : long_values) {
        if (text.starts_with(name)) {
            at = name.size();
            value = true;
        }
    }
    if (!value) {
        // Longest match first: "16" before "1".
        constexpr std::array<std::string_view, 11> note_values = {"1024", "512", "256", "128", "64", "32",
                                                                  "16",   "8",   "4",   "2",   "1"};
        for (const auto name : note_values) {
            if (text.starts_with(name)) {
                at = name.size();
                value = true;
                break;
            }
        }
        if (!value || (at < text.size() && is_digit(text[at]))) return false;
    }
    while (at < text.size() && text[at] == '.') ++at;
    // Factors may repeat: "4*2/3*5" is read as *2/3 and then *5, while a second slash within one
    // factor fails.
    while (at < text.size()) {
        if (text[at++] != '*' || !positive_number(text, at)) return false;
        if (at < text.size() && text[at] == '/') {
            ++at;
            if (!positive_number(text, at)) return false;
        }
    }
    return true;
}

// A piece gives most of its notes the duration of the one before: the last text that passed, as given, is
// kept with the length of its duration, so that the same text again needs no second look.
struct last_duration {
    std::array<char, 16> text{};
    // Length as given, trailing blanks included, while kept leaves them out: "4. " gives 3 and 2.
    std::size_t size = 0;
    std::size_t kept = 0;  // 0: nothing kept yet
};
last_duration last;

[[gnu::noinline]] std::string_view checked_duration(std::string_view text, std::string_view routine) {
    const auto kept = without_trailing_blanks(text);
    if (kept.empty() || kept.size() > max_duration || !valid_duration(kept)) {
        throw error(std::string(routine) + ": \"" + std::string(kept) +
                    "\" is no LilyPond duration of 1 to 9 characters (such as 4, 8., 2.. or 4*2/3)");
    }
    // Reached only once the text has passed, so a refused one leaves the memory as it was. A valid
    // text longer than 16 characters, blanks included, is returned but not remembered.
    if (text.size() <= last.text.size()) {
        std::copy(text.begin(), text.end(), last.text.begin());
        last.size = text.size();
        last.kept = kept.size();
    }
    return kept;
}

}  // namespace

std::string_view duration(std::string_view text, std::string_view routine) {
    // Compared character by character: a duration is a few characters, fewer than a call to memcmp costs.
    if (text.size() == last.size && last.kept != 0) {
        std::size_t k = 0;
        while (k < text.size() && text[k] == last.text[k]) ++k;
        // Cut from the caller's text, not from last.text, which a later call may overwrite.
        if (k == text.size()) return text.substr(0, last.kept);
    }
    return checked_duration(text, routine);
}

std::string escaped(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    for (const char c : text) {
        // The added backslash goes into the result alone, so it is not escaped again.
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
