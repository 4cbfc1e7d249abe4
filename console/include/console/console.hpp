#pragma once
// Small helpers shared by the console programs: reading typed entries, waiting for ENTER, and replacing a
// result file only once its new content is complete.

#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace console {

/// Thrown when standard input ends before a dialogue is complete.
class input_ended : public std::runtime_error {
  public:
    input_ended() : std::runtime_error("the input ended before the dialogue was complete") {}
};

/// Reads one integer, the first value typed on a line (blanks around it are ignored, the rest of the line is
/// discarded). An entry that is not a whole number gets the line " Please type a whole number" on `out` and
/// is read again. Throws input_ended at end of input.
int read_int(std::istream& in, std::ostream& out);

/// Returns the first character of the first value typed (blanks and empty lines are skipped). Throws
/// input_ended at end of input.
char read_char(std::istream& in);

/// Reads one line and discards it; returns quietly at end of input, so scripts never hang here.
void wait_for_enter(std::istream& in);

/// Clears the screen with ANSI codes (cursor home, erase the display) when `on_terminal`; writes nothing
/// otherwise, so that piped or redirected output stays free of control codes.
void clear_screen(std::ostream& out, bool on_terminal);

/// Clears the screen of standard output, only when standard output is a terminal.
void clear_screen();

/// Writes `content` to a file beside `path` and renames it over `path` once it is complete, so that an
/// interrupted run leaves the previous file as it was. Throws std::runtime_error when the file cannot be
/// written.
void replace_file(const std::filesystem::path& path, std::string_view content);

}  // namespace console
