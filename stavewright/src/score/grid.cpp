// Sixteenth-grid notes and chords, and bar rests.
//
// A grid call composes its whole text before it writes anything, so that every check has passed first; then
// the text goes out as one piece on both channels. The chord writers are the note writers with a chord in
// place of the pitch.

#include "grid.hpp"

#include <array>
#include <optional>
#include <string>

#include "fixed_width.hpp"
#include "musicxml.hpp"
#include "notes.hpp"
#include "output.hpp"
#include "scratch.hpp"
#include "stavewright/stavewright.hpp"

namespace stavewright {

// ---------------------------------------------------------------------------------------------------------------
// Sixteenth-grid notes

namespace {

using scratch::file;

constexpr int whole = 16;

// How a count of 1 to 16 sixteenths is written: one note value, or a first and a last piece; and the spacer
// voice beside the last piece whose last spacer ends a hairpin (one sixteenth before the end of a last piece
// of 3 sixteenths or more).
struct grid_value {
    std::string_view first;
    std::string_view last;  // empty for a single value
    int last_sixteenths;
    std::string_view spacer;
};

constexpr std::array<grid_value, whole + 1> grid_values = {{
    {"", "", 0, ""},
    {"16", "", 0, " {s32. s128\\!} >>"},
    {"8", "", 0, " {s16. s32\\!} >>"},
    {"8.", "", 0, " {s8 s16\\!} >>"},
    {"4", "", 0, " {s8. s16\\!} >>"},
    {"4", "16", 1, " {s32. s128\\!} >>"},
    {"4.", "", 0, " {s4 s16 s16\\!} >>"},
    {"4..", "", 0, " {s4. s16\\!} >>"},
    {"2", "", 0, " {s4.. s16\\!} >>"},
    {"2", "16", 1, " {s32. s128\\!} >>"},
    {"2", "8", 2, " {s16. s32\\!} >>"},
    {"2", "8.", 3, " {s8 s16\\!} >>"},
    {"2.", "", 0, " {s2 s8 s16 s16\\!} >>"},
    {"2.", "16", 1, " {s32. s128\\!} >>"},
    {"2..", "", 0, " {s2. s16 s16\\!} >>"},
    {"2", "4..", 7, " {s4. s16\\!} >>"},
    {"1", "", 0, " {s2... s16\\!} >>"},
}};

// A note and its spacer voice side by side. As the first music of a staff (also right after a time signature,
// or at the start of a repeat that opens the staff) no Voice exists yet, and each of the two would start one
// of its own: the hairpin and a slur or tie from the note would never end. "\context Voice" keeps both in the
// staff's one Voice, and it is that Voice itself wherever one exists already. Where a first piece comes
// before the "<<", that piece has started the Voice.
constexpr std::string_view beside_spacer = "\\context Voice <<";

enum class sound { note, rest, spacer };

// What an event repeats in each of its pieces: the pitch, chord, "r" or "s".
struct head {
    std::string text;
    sound kind;
};

struct marks {
    int dynamic = 0;
    int articulation_code = 0;
    int hairpin = 0;
    int slur_code = 0;
    int pedal = 0;
};

template <class Options>
marks marks_of(const Options& o) {
    return {o.dynamic, o.articulation_code, o.hairpin, o.slur_code, o.pedal};
}

// The marks for the MusicXML copy, with what the routine adds: a tie to the next event, or a hairpin that
// ends shortly before the event does (lastnote16, lastchord16).
musicxml::marks for_musicxml(const marks& m, bool tie = false, bool hairpin_ends_within = false) {
    return {.dynamic = m.dynamic,
            .articulation = m.articulation_code,
            .hairpin = m.hairpin,
            .slur = m.slur_code,
            .pedal = m.pedal,
            .tie = tie,
            .hairpin_ends_within = hairpin_ends_within};
}

// The checks of the attachment tables, made before anything is composed: a rest drops its dynamic mark and
// the later notes of a run drop theirs, but a code that cannot be written is an error wherever it lands.
void check_marks(const marks& m, std::string_view routine) {
    std::string unused;
    detail::append_dynamics(unused, m.dynamic, m.hairpin, routine);
    detail::append_articulation(unused, m.articulation_code, routine);
}

void check_sixteenths(int sixteenths, std::string_view routine) {
    if (sixteenths < 1) {
        throw error(std::string(routine) + ": " + std::to_string(sixteenths) +
                    " sixteenths cannot be written; a duration holds 1 sixteenth or more");
    }
}

void check_within_bar(int sixteenths, std::string_view routine) {
    if (sixteenths < 1 || sixteenths > whole) {
        throw error(std::string(routine) + ": " + std::to_string(sixteenths) +
                    " sixteenths lie outside 1 to 16");
    }
}

void check_pitch(int pitch, std::string_view routine) {
    if (pitch < -1) {
        throw error(std::string(routine) + ": pitch " + std::to_string(pitch) +
                    " is below -1 (0 is a rest, -1 a spacer rest)");
    }
}

head note_head(int pitch, bool sharp_flag, std::string_view routine) {
    check_pitch(pitch, routine);
    head h{"", pitch == 0 ? sound::rest : pitch == -1 ? sound::spacer : sound::note};
    detail::append_pitch(h.text, pitch, sharp_flag, false, routine);
    return h;
}

// A grid chord's head. A list of one pitch, or one that starts with a rest or spacer, is written as a note,
// as chord() writes it. The chord text passes through "temp_CHORD", which lives only during this.
head chord_head(std::span<const int> pitches, const std::vector<int>& sharp_flags, std::string_view routine) {
    if (pitches.empty()) throw error(std::string(routine) + ": the pitch list is empty");
    if (pitches[0] <= 0 || pitches.size() == 1 || pitches[1] <= 0) {
        return note_head(pitches[0], detail::sharp_at(sharp_flags, 0), routine);
    }
    return {detail::chord_text(pitches, sharp_flags, routine), sound::note};
}

// The text of one grid call. The pending text goes to the first piece written with a duration; "temp_TEXT"
// is deleted only when the text is written.
class grid_text {
  public:
    explicit grid_text(std::string_view routine) : routine_(routine) {
        if (scratch::exists(file::text)) pending_ = detail::pending_text(routine);
    }

    // One event of 1 to 16 sixteenths (note_aux16). A note or chord in two pieces is tied; a rest or spacer
    // rest is never tied (LilyPond would keep the tie for the next notes), its pieces stand side by side. A
    // rest carries a hairpin sign but no dynamic mark, no articulation and no slur. On two pieces only slur
    // and pedal codes 1 (on the first) and 2 (on the last) are written.
    void event(const head& h, int sixteenths, const marks& m) {
        const grid_value& value = grid_values[static_cast<std::size_t>(sixteenths)];
        const bool rest = h.kind == sound::rest;
        const bool two = !value.last.empty();
        text_ += ' ';
        text_ += h.text;
        text_ += value.first;
        detail::append_dynamics(text_, rest ? 0 : m.dynamic, m.hairpin, routine_);
        if (!rest) {
            detail::append_articulation(text_, m.articulation_code, routine_);
            detail::append_slur(text_, two && m.slur_code != slurs::start ? 0 : m.slur_code);
        }
        detail::append_pedal(text_, two && m.pedal != pedal::sustain_on ? 0 : m.pedal);
        add_pending_text();
        if (!two) return;
        text_ += h.kind == sound::note ? "~" : " ";
        text_ += h.text;
        text_ += value.last;
        if (!rest && m.slur_code == slurs::end) detail::append_slur(text_, slurs::end);
        if (m.pedal == pedal::sustain_off) detail::append_pedal(text_, pedal::sustain_off);
    }

    // One event of any number of sixteenths (note16): whole pieces while more than 16 remain, then the
    // remainder. The first piece carries the marks, the last one the ends of slur and pedal.
    void tied_event(const head& h, int sixteenths, const marks& m, bool tie_flag) {
        if (sixteenths <= whole) {
            event(h, sixteenths, m);
        } else {
            event(h, whole,
                  {m.dynamic, m.articulation_code, m.hairpin, m.slur_code == slurs::end ? 0 : m.slur_code,
                   m.pedal == pedal::sustain_off ? 0 : m.pedal});
            for (sixteenths -= whole; sixteenths > whole; sixteenths -= whole) {
                tie(h);
                event(h, whole, {});
            }
            tie(h);
            event(h, sixteenths,
                  {.slur_code = m.slur_code == slurs::end ? slurs::end : 0,
                   .pedal = m.pedal == pedal::sustain_off ? pedal::sustain_off : 0});
        }
        if (tie_flag) tie(h);
    }

    // A run of equal events (noten16): the dynamic and the hairpin's start on the first, the articulation on
    // each, the hairpin's end on the last; slur and pedal from the first to the last.
    void run(int count, const head& h, int sixteenths, const marks& m, bool slur_flag, bool pedal_flag) {
        if (count < 1) return;
        tied_event(h, sixteenths,
                   {m.dynamic, m.articulation_code, m.hairpin == hairpin::end ? 0 : m.hairpin,
                    slur_flag ? slurs::start : 0, pedal_flag ? pedal::sustain_on : 0},
                   false);
        if (count == 1) return;
        for (int k = 2; k < count; ++k)
            tied_event(h, sixteenths, {.articulation_code = m.articulation_code}, false);
        tied_event(h, sixteenths,
                   {0, m.articulation_code, m.hairpin != 0 ? hairpin::end : 0, slur_flag ? slurs::end : 0,
                    pedal_flag ? pedal::sustain_off : 0},
                   false);
    }

    // An event of 1 to 16 sixteenths whose last piece has the hairpin-ending spacer voice beside it
    // (lastnote16).
    void hairpin_end(const head& h, int sixteenths, const marks& m) {
        const grid_value& value = grid_values[static_cast<std::size_t>(sixteenths)];
        text_ += ' ';
        if (value.last.empty()) {
            text_ += beside_spacer;
            event(h, sixteenths, m);
        } else {
            event(h, sixteenths - value.last_sixteenths,
                  {m.dynamic, m.articulation_code, m.hairpin, m.slur_code == slurs::start ? slurs::start : 0,
                   m.pedal == pedal::sustain_on ? pedal::sustain_on : 0});
            text_ += h.kind == sound::note ? "~<<" : " <<";
            event(h, value.last_sixteenths,
                  {.slur_code = m.slur_code == slurs::end ? slurs::end : 0,
                   .pedal = m.pedal == pedal::sustain_off ? pedal::sustain_off : 0});
        }
        text_ += value.spacer;
    }

    void write() {
        if (pending_written_) scratch::remove(file::text);
        if (!text_.empty()) output::fragment(text_);
    }

  private:
    // Whole pieces of a note or chord are tied; those of a rest or spacer rest are not.
    void tie(const head& h) {
        if (h.kind == sound::note) text_ += '~';
    }

    void add_pending_text() {
        if (!pending_ || pending_written_) return;
        text_ += *pending_;
        pending_written_ = true;
    }

    std::string_view routine_;
    std::string text_;
    std::optional<std::string> pending_;
    bool pending_written_ = false;
};

}  // namespace

void note_aux16(int pitch, int sixteenths, const GridNoteOptions& options) {
    constexpr std::string_view routine = "note_aux16";
    output::require_score(routine);
    check_within_bar(sixteenths, routine);
    const marks m = marks_of(options);
    check_marks(m, routine);
    grid_text text(routine);
    text.event(note_head(pitch, options.sharp_flag, routine), sixteenths, m);
    text.write();
    if (musicxml::on())
        musicxml::grid(std::span(&pitch, 1), {options.sharp_flag ? 1 : 0}, sixteenths, for_musicxml(m));
}

void note16(int pitch, int sixteenths, const Note16Options& options) {
    constexpr std::string_view routine = "note16";
    output::require_score(routine);
    check_sixteenths(sixteenths, routine);
    const marks m = marks_of(options);
    check_marks(m, routine);
    grid_text text(routine);
    text.tied_event(note_head(pitch, options.sharp_flag, routine), sixteenths, m, options.tie_flag);
    text.write();
    if (musicxml::on())
        musicxml::grid(std::span(&pitch, 1), {options.sharp_flag ? 1 : 0}, sixteenths,
                       for_musicxml(m, options.tie_flag));
}

void noten16(int count, int pitch, int sixteenths, const Noten16Options& options) {
    constexpr std::string_view routine = "noten16";
    output::require_score(routine);
    check_sixteenths(sixteenths, routine);
    const marks m{options.dynamic, options.articulation_code, options.hairpin};
    check_marks(m, routine);
    grid_text text(routine);
    text.run(count, note_head(pitch, options.sharp_flag, routine), sixteenths, m, options.slur_flag,
             options.pedal_flag);
    text.write();
    if (musicxml::on())
        musicxml::grid_run(count, std::span(&pitch, 1), {options.sharp_flag ? 1 : 0}, sixteenths,
                           for_musicxml(m), options.slur_flag, options.pedal_flag);
}

void lastnote16(int pitch, int sixteenths, const GridNoteOptions& options) {
    constexpr std::string_view routine = "lastnote16";
    output::require_score(routine);
    check_within_bar(sixteenths, routine);
    const marks m = marks_of(options);
    check_marks(m, routine);
    grid_text text(routine);
    text.hairpin_end(note_head(pitch, options.sharp_flag, routine), sixteenths, m);
    text.write();
    if (musicxml::on())
        musicxml::grid(std::span(&pitch, 1), {options.sharp_flag ? 1 : 0}, sixteenths,
                       for_musicxml(m, false, true));
}

// ---------------------------------------------------------------------------------------------------------------
// Sixteenth-grid chords

void chord_aux16(std::span<const int> pitches, int sixteenths, const GridChordOptions& options) {
    constexpr std::string_view routine = "chord_aux16";
    output::require_score(routine);
    check_within_bar(sixteenths, routine);
    const marks m = marks_of(options);
    check_marks(m, routine);
    grid_text text(routine);
    text.event(chord_head(pitches, options.sharp_flags, routine), sixteenths, m);
    text.write();
    if (musicxml::on()) musicxml::grid(pitches, options.sharp_flags, sixteenths, for_musicxml(m));
}

void chord_aux16(std::initializer_list<int> pitches, int sixteenths, const GridChordOptions& options) {
    chord_aux16(std::span<const int>(pitches.begin(), pitches.size()), sixteenths, options);
}

void chord16(std::span<const int> pitches, int sixteenths, const Chord16Options& options) {
    constexpr std::string_view routine = "chord16";
    output::require_score(routine);
    check_sixteenths(sixteenths, routine);
    const marks m = marks_of(options);
    check_marks(m, routine);
    grid_text text(routine);
    text.tied_event(chord_head(pitches, options.sharp_flags, routine), sixteenths, m, options.tie_flag);
    text.write();
    if (musicxml::on())
        musicxml::grid(pitches, options.sharp_flags, sixteenths, for_musicxml(m, options.tie_flag));
}

void chord16(std::initializer_list<int> pitches, int sixteenths, const Chord16Options& options) {
    chord16(std::span<const int>(pitches.begin(), pitches.size()), sixteenths, options);
}

void chordn16(int count, std::span<const int> pitches, int sixteenths, const Chordn16Options& options) {
    constexpr std::string_view routine = "chordn16";
    output::require_score(routine);
    check_sixteenths(sixteenths, routine);
    const marks m{options.dynamic, options.articulation_code, options.hairpin};
    check_marks(m, routine);
    grid_text text(routine);
    text.run(count, chord_head(pitches, options.sharp_flags, routine), sixteenths, m, options.slur_flag,
             options.pedal_flag);
    text.write();
    if (musicxml::on())
        musicxml::grid_run(count, pitches, options.sharp_flags, sixteenths, for_musicxml(m),
                           options.slur_flag, options.pedal_flag);
}

void chordn16(int count, std::initializer_list<int> pitches, int sixteenths, const Chordn16Options& options) {
    chordn16(count, std::span<const int>(pitches.begin(), pitches.size()), sixteenths, options);
}

void lastchord16(std::span<const int> pitches, int sixteenths, const GridChordOptions& options) {
    constexpr std::string_view routine = "lastchord16";
    output::require_score(routine);
    check_within_bar(sixteenths, routine);
    const marks m = marks_of(options);
    check_marks(m, routine);
    grid_text text(routine);
    text.hairpin_end(chord_head(pitches, options.sharp_flags, routine), sixteenths, m);
    text.write();
    if (musicxml::on())
        musicxml::grid(pitches, options.sharp_flags, sixteenths, for_musicxml(m, false, true));
}

void lastchord16(std::initializer_list<int> pitches, int sixteenths, const GridChordOptions& options) {
    lastchord16(std::span<const int>(pitches.begin(), pitches.size()), sixteenths, options);
}

// ---------------------------------------------------------------------------------------------------------------
// Bar rests

namespace {

// A number of the multiplier: 1 column up to 9, 2 columns above; a value that would be asterisks (above 99,
// or negative) is an error.
std::string multiplier_number(long long value, std::string_view routine, std::string_view what) {
    return fixed_width::checked_integer(value, value <= 9 ? 1 : 2, routine, what);
}

}  // namespace

void barrest(const BarrestOptions& options) {
    constexpr std::string_view routine = "barrest";
    output::require_score(routine);
    int numerator = 4;
    int denominator = 4;
    if (options.numerator && options.denominator) {
        numerator = *options.numerator;
        denominator = *options.denominator;
    }

    std::string text = options.spacer_flag ? " s1" : " R1";
    if (numerator == denominator) {
        // A bar lasts a whole note.
        if (options.bars != 1) text += "*" + multiplier_number(options.bars, routine, "the number of bars");
    } else {
        if (denominator == 0) throw error("barrest: a meter with the denominator 0 cannot be written");
        text += "*" + multiplier_number(static_cast<long long>(options.bars) * numerator, routine,
                                        "the bars times the numerator");
        text += "/" + multiplier_number(denominator, routine, "the denominator");
    }
    if (options.fermata_flag && !options.spacer_flag) text += "\\fermataMarkup";
    output::fragment(text);
    if (musicxml::on()) musicxml::bar_rest(options);
}

}  // namespace stavewright
