#pragma once
// The MusicXML copy of a score: with HeaderOptions::musicxml, the calls that write the score file also tell
// this module what they wrote, as events (notes, chords, rests with their durations and attachments) and
// marks (keys, clefs, meters, tempos, bar lines), and the footer writes "<base name>.musicxml" beside the
// score file, a MusicXML 4.0 partwise score with one part per staff. The LilyPond text is never read back.
//
// Every hook in the writers is one branch on on(): with the option off nothing here runs. What has no
// MusicXML counterpart, or is not written yet, gives one notice per kind on standard error when the file is
// written, so that nothing is left out silently.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stavewright/stavewright.hpp"

namespace stavewright::musicxml {

namespace detail {
inline bool writing = false;
}  // namespace detail

/// True while the score in progress also writes MusicXML.
inline bool on() {
    return detail::writing;
}

// ---- the frame

/// Starts the MusicXML copy of a score whose file will be `path`.
void begin(const std::string& path, std::string_view title, const HeaderOptions& options);
/// A staff opens: a part of its own (a voice group's later staves become voices of the first one's part).
void staff(const StaffOptions& options, char letter, std::string_view midi_instrument);
/// The staff closes with a bar:: code.
void end_staff(int bar);
/// A verse of lyrics for the staff that has just closed.
void lyrics(std::string_view syllables);
/// The footer: writes the file (fresh, under a temporary name first) and the notices. Returns its path.
std::string finish(const FooterOptions& options);
/// The score is dropped: nothing is written.
void drop();

// ---- events

/// What an event carries besides its pitches and duration, as the note and chord options give it.
struct marks {
    int dynamic = 0;
    int articulation = 0;
    int hairpin = 0;
    int slur = 0;
    int pedal = 0;
    int tremolo = 0;
    bool tie = false;
    int fingering_placement = 0;
    int arpeggio = 0;
    bool hairpin_ends_within = false;  ///< the hairpin ends shortly before the event does
};

/// One pitch of an event as the call spells it.
struct pitch_choice {
    int pitch = 0;  ///< MIDI; 0 a rest, -1 a spacer
    bool sharp = true;
    bool quarter_tone = false;
    std::optional<Spelling> spelling{};
    int finger = 0;
};

/// A note, rest, spacer or chord of a LilyPond duration text ("8.", "4*2/3").
void event(std::span<const pitch_choice> pitches, std::string_view duration, const marks& m);
/// The same of a number of sixteenths (the grid writers; tied pieces are the module's own business).
void grid_event(std::span<const pitch_choice> pitches, int sixteenths, const marks& m);
/// The note and chord routines, as their options give the pitches and marks.
void note(int pitch, std::string_view duration, const NoteOptions& options);
void chord(std::span<const int> pitches, std::string_view duration, const ChordOptions& options);
/// The grid routines: a note or chord of `sixteenths` (a list of one pitch, or led by a rest, is a note).
void grid(std::span<const int> pitches, const std::vector<int>& sharp_flags, int sixteenths, const marks& m);
/// A run of `count` equal grid events (noten16, chordn16).
void grid_run(int count, std::span<const int> pitches, const std::vector<int>& sharp_flags, int sixteenths,
              const marks& m, bool slur, bool pedal);
/// A pitch without a duration of its own (midi_pitch_to_lp): LilyPond gives it the duration written last.
void pitch_alone(int pitch, bool sharp, bool quarter_tone);
/// A hairpin that ends shortly before the last event ends (lastnote16, lastchord16).
void hairpin_end_after_event();
/// Whole-bar rests (or spacers) of the meter given, or of the staff's meter.
void bar_rest(const BarrestOptions& options);

/// Marks that attach to the event written last: dynamics(), articulation(), slur(), ped(), tie().
void attach(const marks& m);
/// A text that waits for the next event.
void pending_text(std::string_view words, const TextOptions& options);

// ---- settings and inline marks

void time_signature(int numerator, int denominator, bool hidden);
void pickup(std::string_view duration);
void key_signature(int fifths, int mode);
void clef(int clef_type, std::optional<bool> hidden);
/// A metronome mark; a range plays its middle where `plays_middle`, else its lower end.
void metronome(std::string_view beat, int bpm, int bpm_upper, bool plays_middle);
void tempo_words(std::string_view words, const TempoTextOptions& options);
void rehearsal(std::string_view words, bool italic, bool bold);
void bar_line(int bar_type);
void new_system();
void ottava(int octaves);
void staff_lines(std::optional<int> lines);
void symbol(int code, std::optional<int> placement);
void grace(bool open, int kind);
void tuplet(bool open, int numerator, int denominator);
void stem(int direction);
void head(int style);
/// A passage of two voices: 0 opens it with the upper voice, 1 starts the lower voice, 2 closes it.
void voices(int step);
/// Repeats are written out as they are played (a volta repeat with its endings, a percent repeat).
void repeat_start(int times);
void repeat_stop();
void ending_start();
void ending_stop(bool last);
/// A tremolo repeat opens (its notes are not written as such).
void tremolo_group(int times);
/// The group opened last (grace, tuplet, tremolo) closes.
void group_closed();

/// A call whose MusicXML is not written: one notice for its kind when the file is written. `music_differs`:
/// the notes themselves are not what the score file holds (not built yet), else only the page loses it.
void left_out(std::string_view kind, bool music_differs = false);

/// What the last score's MusicXML left out, as the notices name it, and whether its notes differ (for the
/// tests).
std::vector<std::pair<std::string, bool>> notices();

}  // namespace stavewright::musicxml
