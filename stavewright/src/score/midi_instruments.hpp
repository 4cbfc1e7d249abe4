#pragma once
// The MIDI instruments that LilyPond knows by name, as its scm/midi.scm lists them: the General MIDI programs
// and the drum kits, in lower case. A staff whose name is none of them prints its name and sounds with
// LilyPond's default instrument, instead of a "no such MIDI instrument" warning in every score; the MusicXML
// copy names the same program.

#include <optional>
#include <string_view>

namespace stavewright::midi_instruments {

/// Whether `name` (in lower case) is one of LilyPond's MIDI instrument names.
bool known(std::string_view name);

/// The General MIDI program (1 to 128) of a melodic instrument `name`; empty for a drum kit or a name
/// LilyPond does not know.
std::optional<int> program(std::string_view name);

/// Whether `name` is one of LilyPond's drum kits, which play on the drum channel.
bool drum_kit(std::string_view name);

}  // namespace stavewright::midi_instruments
