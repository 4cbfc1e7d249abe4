#pragma once
// Internal routines of the notes and chords, reachable by the library's own tests.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stavewright {

/// Writes the pending text that `text` left in "temp_TEXT" (up to its first two blanks in a row) and deletes
/// it.
void temp_reader_text();

namespace detail {

/// The most pitches one chord can hold.
inline constexpr std::size_t max_chord_pitches = 256;

/// Appends the spelling of a MIDI pitch ("cis'", "r", "s") to `text`. Throws stavewright::error naming
/// `routine` for a number outside -1 to 127.
void append_pitch(std::string& text, int pitch, bool sharp_flag, bool quarter_tone_flag,
                  std::string_view routine);

/// The accidental choice for chord pitch `k`: sharp unless `sharp_flags` holds a 0 there.
bool sharp_at(const std::vector<int>& sharp_flags, std::size_t k);

// The attachment appenders: each appends its table entry to `text`. Codes that have no entry write nothing,
// except a dynamic outside 0 to 12, a hairpin outside 0 to 3 and a negative articulation, which cannot be
// written: these throw stavewright::error naming `routine` before anything is appended.
void append_dynamics(std::string& text, int dynamic, int hairpin, std::string_view routine);
void append_articulation(std::string& text, int code, std::string_view routine);
void append_slur(std::string& text, int code);
void append_pedal(std::string& text, int code);

/// The pending text that "temp_TEXT" holds, as a note writer copies it (up to its first two blanks in a row);
/// the file stays, and the writer deletes it once the text is written.
std::string pending_text(std::string_view routine);

/// The chord text "<c' e' g'>" of a pitch list (up to its first entry that is 0 or negative), passed through
/// "temp_CHORD", which exists only during this call. Throws stavewright::error naming `routine` for more
/// than 256 pitches or a pitch above 127.
std::string chord_text(std::span<const int> pitches, const std::vector<int>& sharp_flags,
                       std::string_view routine);

}  // namespace detail
}  // namespace stavewright
