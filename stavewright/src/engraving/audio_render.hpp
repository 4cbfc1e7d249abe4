#pragma once
// The MIDI file of an engraving rendered to audio with FluidSynth, linked in (where the build found it).
// Loading a General MIDI SoundFont takes most of a render (FluidR3_GM is 148 MB), so the synthesizer and its
// SoundFont stay for the life of the process: a program that engraves many scores, or the service, loads it
// once. FluidSynth's messages, and the GLib lines of the libraries it works with, never reach the console;
// their warnings and errors come back in the problem text.

#include <optional>
#include <string>

namespace stavewright::audio_render {

enum class format { wav, flac, ogg };

/// The file extension of `kind`, with its dot.
const char* extension(format kind);

/// Debian's General MIDI SoundFont (package fluid-soundfont-gm).
constexpr const char* standard_soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

/// Whether this library was built with FluidSynth.
bool available();

/// Renders the MIDI file `midi` into `audio` with the SoundFont `soundfont`, faster than real time, with the
/// MIDI file's program changes and its drum channel. The audio is written under a temporary name beside
/// `audio` and renamed to it only when it is complete: a failed render leaves an earlier `audio` as it was.
/// The same MIDI file and SoundFont render to the same bytes, first render or later. Returns what went
/// wrong, or nothing.
std::optional<std::string> render(const std::string& midi, const std::string& audio, format kind,
                                  const std::string& soundfont);

/// How many times this process has loaded a SoundFont, for the checks that a second render reuses it.
int soundfont_loads();

}  // namespace stavewright::audio_render
