#pragma once
// Spelled pitches: a letter and an alteration as LilyPond names them, checked against the MIDI number that
// sounds. The note writers spell notes and chord pitches with it, the key writer spells tonics.

#include <array>
#include <string>
#include <string_view>

#include "stavewright/stavewright.hpp"

namespace stavewright::spelling {

/// Octave marks by octave index + 1 (the index of MIDI pitch p is p / 12 - 1): from ",,,," (MIDI 0 to 11) to
/// "''''''" (120 to 131; a spelled pitch's natural letter may lie above 127).
inline constexpr std::array<std::string_view, 11> octave_marks = {
    ",,,,", ",,,", ",,", ",", "", "'", "''", "'''", "''''", "'''''", "''''''"};

/// The name of a letter with its alteration, without octave marks: "bis", "eeses", "cisih". Throws
/// stavewright::error naming `routine` for a letter outside 0 to 6 or an alteration outside -4 to 4.
std::string_view name(const Spelling& spelled, std::string_view routine);

/// Appends the spelled name and the octave marks of the spelled pitch to `text`: 60 as B sharp "bis", 59 as
/// C flat "ces'". Throws stavewright::error naming `routine` where `pitch` does not sound as spelled (or is
/// a rest, a spacer or outside 1 to 127).
void append_spelled_pitch(std::string& text, int pitch, const Spelling& spelled, std::string_view routine);

/// The quarter tone that a spelling adds to its pitch: 1 for a quarter or three quarters sharp, -1 for a
/// quarter or three quarters flat, 0 otherwise.
constexpr int quarter_tone(const Spelling& spelled) {
    return spelled.alteration % 2 == 0 ? 0 : spelled.alteration > 0 ? 1 : -1;
}

/// The spelling of a pitch class (0 c to 11 b) as the MIDI numbers are named: the black keys with sharps
/// ("cis") or with flats ("des").
Spelling of_pitch_class(int pitch_class, bool sharp);

/// The signature of a major (mode 1) or minor key on the spelled tonic, in fifths: sharps above 0, flats
/// below. Throws stavewright::error naming `routine` for a quarter-tone tonic.
int key_fifths(const Spelling& tonic, int mode, std::string_view routine);

}  // namespace stavewright::spelling
