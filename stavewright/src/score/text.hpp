#pragma once
// Small text helpers that several subsystems share: trimming, the checks on a caller's text, and writing a
// caller's text inside a quoted LilyPond string.

#include <string>
#include <string_view>

namespace stavewright::strings {

/// The most significant characters a text written at its own length may hold.
inline constexpr std::size_t max_text = 99;

/// The text without its trailing blanks (texts given to the library are used without them).
std::string_view without_trailing_blanks(std::string_view text);

/// Throws stavewright::error naming `routine` and `what` when the text holds a line break or another control
/// character: it would split a line of the score file (and a scratch record).
void check_no_controls(std::string_view text, std::string_view routine, std::string_view what);

/// The text without its trailing blanks, checked to hold 1 to 99 characters and no control character; throws
/// stavewright::error naming `routine` and `what` otherwise.
std::string_view significant_text(std::string_view text, std::string_view routine, std::string_view what);

/// The most characters of a duration (without trailing blanks).
inline constexpr std::size_t max_duration = 9;

/// A LilyPond duration text without its trailing blanks: a note value (1, 2, 4 ... 1024, \breve, \longa,
/// \maxima), any number of dots, and optional factors "*n" or "*n/m"; 1 to 9 characters. Throws
/// stavewright::error naming `routine` for anything else ("3", "", "4*"), which LilyPond would reject.
std::string_view duration(std::string_view text, std::string_view routine);

/// The text inside a LilyPond string, with `"` written as `\"` and `\` as `\\`, so that LilyPond prints
/// exactly the caller's text. Without the surrounding quotes.
std::string escaped(std::string_view text);

/// The text as a quoted LilyPond string: `"` + escaped(text) + `"`.
std::string quoted(std::string_view text);

}  // namespace stavewright::strings
