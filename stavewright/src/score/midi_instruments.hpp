#pragma once
// The MIDI instruments that LilyPond knows by name: the General MIDI programs and drum kits as LilyPond
// spells them (its scm/midi.scm), in lower case. A staff whose name is none of them prints its name and
// sounds with LilyPond's default instrument, instead of a "no such MIDI instrument" warning in every score.

#include <string_view>

namespace stavewright::midi_instruments {

/// Whether `name` (in lower case) is one of LilyPond's MIDI instrument names.
bool known(std::string_view name);

}  // namespace stavewright::midi_instruments
