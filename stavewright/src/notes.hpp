#pragma once
// Internal routines of the notes and chords, reachable by the library's own tests.

#include <string>

namespace stavewright {

/// Writes the pending text that `text` left in "temp_TEXT" (up to its first two blanks in a row) and deletes
/// it.
void temp_reader_text();

namespace detail {

/// The most pitches one chord can hold.
inline constexpr std::size_t max_chord_pitches = 256;

/// Appends the spelling of a MIDI pitch ("cis'", "r", "s") to `text`.
void append_pitch(std::string& text, int pitch, bool sharp_flag, bool quarter_tone_flag);

}  // namespace detail
}  // namespace stavewright
