#pragma once
// palmcanon_score without its process: the pattern dialogue, the bars of the phase piece and the score that
// the library writes for them.

#include <array>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace palmcanon_score {

/// Dulmare's own pattern, option 1: 1 is a clap, 0 a rest.
inline constexpr std::array<int, 12> dulmare_pattern{1, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0};

/// The largest pattern size: the hidden time signature of the score holds at most three digits.
inline constexpr int largest_pattern_size = 999;

/// `value` right-aligned in 1 column up to 9 and in 2 columns from 10, "**" from 100 on.
std::string one_or_two_columns(std::size_t value);

/// The prompt for the value at `position`, without its end of line:
/// " Please write the value corresponding to the position number 7:".
std::string position_prompt(std::size_t position);

/// The text under the first note: "Repeat each bar 12 times".
std::string repeat_text(std::size_t pattern_size);

/// Runs the dialogue on `out`, reading from `in`, and returns the chosen pattern (one 0 or 1 per eighth
/// note). `clear_screen` clears the screen between the stages. Option 3 draws from local_module's
/// generator, which must be seeded first. Throws console::input_ended when the input ends before the
/// pattern is complete.
std::vector<int> ask_for_pattern(std::istream& in, std::ostream& out,
                                 const std::function<void()>& clear_screen);

/// The pattern of bar `bar` (1 to size + 1) for performer 2: rotated left by bar - 1 places.
std::vector<int> rotated_bar(std::span<const int> pattern, std::size_t bar);

/// The manual-beam code after each note of a bar: stavewright::beam::start on the first clap of a run of two
/// or more, stavewright::beam::end on the last, 0 for none. No beam crosses the bar line.
std::vector<int> beam_codes(std::span<const int> bar);

/// Writes the two-staff phase score for `pattern` through the library and has the footer engrave it; with
/// `musicxml`, also its MusicXML copy "Palmcanon.musicxml".
void write_score(std::span<const int> pattern, bool musicxml = false);

}  // namespace palmcanon_score
