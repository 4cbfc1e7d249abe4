#pragma once
// What a pitch sounds as in the MIDI file: the written pitch, a quarter tone above or below, moved by the
// MIDI transposition of the staff being written. A MIDI note is a number from 0 to 127, and LilyPond writes
// whatever number it gets (128 and up break the file), so every writer of a pitch asks here first. The staff
// writer tells which staff is open and how far the MIDI block transposes it.

#include <string_view>

namespace stavewright::sounding {

/// The staff `letter` is open and sounds `transpose_midi` semitones from its written pitches: its own
/// transposition, or that of `leader`, the first staff of the voice group it joins (the MIDI block transposes
/// the group as one staff). `leader` is `letter` for a staff of its own.
void open_staff(char letter, char leader, int transpose_midi);

/// No staff is open (end_of_staff, a new score, an abandoned one).
void close_staff();

namespace detail {
// The open staff's MIDI transposition, read by every note: kept where the check inlines it.
inline int open_transposition = 0;
}  // namespace detail

/// The MIDI transposition of the open staff, 0 when none is open.
inline int transposition() {
    return detail::open_transposition;
}

/// Throws stavewright::error naming `routine` when note `pitch` (1 to 127; rests and spacers pass), raised
/// (`quarter_tone` 1) or lowered (-1) by a quarter tone, would sound outside 0 to 127 in the open staff.
void check(int pitch, int quarter_tone, std::string_view routine);

/// The same for a pitch whose check is a branch on nothing in the common case: no transposition, no quarter
/// tone, a pitch that a speller takes (1 to 127) always sounds within range.
inline void check_note(int pitch, int quarter_tone, std::string_view routine) {
    if (quarter_tone != 0 || transposition() != 0) check(pitch, quarter_tone, routine);
}

}  // namespace stavewright::sounding
