#pragma once
// The two output channels (console and score file) and the pieces of text every routine writes through.
// Console first, then the score file, unless a piece says otherwise.

#include <ostream>
#include <string>
#include <string_view>

namespace stavewright::output {

/// Opens the score file, replacing a file of that name. Throws stavewright::error when it cannot be created.
void open_score(const std::string& path, std::string_view routine);

/// Flushes and closes the score file; throws stavewright::error when a write to it failed.
void close_score(std::string_view routine);

/// True between open_score and close_score.
bool score_open();

namespace detail {
// Whether a score is open; inline, because every routine asks at its start.
inline bool score_is_open = false;
[[noreturn]] void no_score(std::string_view routine);
}  // namespace detail

/// Throws stavewright::error naming `routine` when no score is open (before header or after footer).
inline void require_score(std::string_view routine) {
    if (!detail::score_is_open) detail::no_score(routine);
}

/// The open score file itself, for the calling program's own lines.
std::ostream& score_stream();

/// Text that continues the current line, on both channels.
void fragment(std::string_view text);
/// Text that ends the current line, on both channels.
void line(std::string_view text);
/// Ends the current line (an empty line when nothing is pending), on both channels.
void empty_line();
/// One blank, the text, end of line, on both channels.
void blank_led_line(std::string_view text);

/// The same pieces on one channel only.
void console_fragment(std::string_view text);
void console_line(std::string_view text);
void file_fragment(std::string_view text);
void file_line(std::string_view text);

/// A block of lines (each ending in '\n') written whole to the console, then whole to the score file.
void block(std::string_view lines);

/// Makes everything written so far reach the console and the file (before another process looks at them).
void flush();

/// Sends the console channel into `sink` instead of standard output (nullptr restores standard output); for
/// the library's own tests, which compare the console text exactly.
void redirect_console(std::string* sink);

/// Checks that no write to the score file has failed so far; throws stavewright::error naming `routine`.
void check_score(std::string_view routine);

}  // namespace stavewright::output
