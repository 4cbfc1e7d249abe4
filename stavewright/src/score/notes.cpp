// Notes and chords: pitch spelling, attachments, notes, chords and markup.
//
// A note is composed as one piece of text per channel and then written: the console copy and the score file
// copy differ only in the tremolo, which the console never shows.

#include "notes.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "fixed_width.hpp"
#include "musicxml.hpp"
#include "output.hpp"
#include "scratch.hpp"
#include "short_copy.hpp"
#include "sounding.hpp"
#include "spelling.hpp"
#include "stavewright/stavewright.hpp"
#include "text.hpp"

namespace stavewright {
namespace {

using scratch::file;

constexpr std::array<std::string_view, 12> sharp_names = {"c",   "cis", "d",   "dis", "e",   "f",
                                                          "fis", "g",   "gis", "a",   "ais", "b"};
constexpr std::array<std::string_view, 12> flat_names = {"c",   "des", "d",   "ees", "e",   "f",
                                                         "ges", "g",   "aes", "a",   "bes", "b"};
constexpr int highest_pitch = 127;

constexpr std::array<std::string_view, 13> dyn_char = {
    "", "\\pppp", "\\ppp", "\\pp", "\\p", "\\mp", "\\mf", "\\f", "\\ff", "\\fff", "\\ffff", "\\sfz", "\\fp"};
constexpr std::array<std::string_view, 4> hairpin_char = {"", "\\<", "\\>", "\\!"};
constexpr std::array<std::string_view, 8> art_char = {"", "-.", "->", "--", "-_", "-!", "-^", "-+"};
constexpr std::array<std::string_view, 4> pedal_char = {"", "\\sustainOn", "\\sustainOff",
                                                        "\\sustainOff\\sustainOn"};

constexpr std::size_t pending_padding = 256;

// Every pitch 1 to 127 in its four spellings (sharp or flat, with or without a quarter tone), spelled once when
// the library is compiled: the name, the quarter-tone ending and the octave marks, e.g. "cisih''".
struct flag_spelling {
    std::array<char, 15> text{};
    unsigned char size = 0;

    constexpr void add(std::string_view part) {
        for (const char c : part) text[size++] = c;
    }
    constexpr std::string_view view() const { return {text.data(), size}; }
};

constexpr std::size_t spelling_index(int pitch, bool sharp_flag, bool quarter_tone_flag) {
    return static_cast<std::size_t>(pitch) * 4 + (sharp_flag ? 2U : 0U) + (quarter_tone_flag ? 1U : 0U);
}

constexpr std::array<flag_spelling, (highest_pitch + 1) * 4> make_spellings() {
    std::array<flag_spelling, (highest_pitch + 1) * 4> table{};
    for (int pitch = 1; pitch <= highest_pitch; ++pitch) {
        for (const bool sharp : {false, true}) {
            for (const bool quarter : {false, true}) {
                flag_spelling& s = table[spelling_index(pitch, sharp, quarter)];
                const auto pitch_class = static_cast<std::size_t>(pitch % 12);
                s.add(sharp ? sharp_names[pitch_class] : flat_names[pitch_class]);
                if (quarter) s.add(sharp ? "ih" : "eh");
                s.add(spelling::octave_marks[static_cast<std::size_t>(pitch / 12)]);  // octave index + 1
            }
        }
    }
    return table;
}

constexpr auto spellings = make_spellings();

// A quarter tone raises a sharp name and lowers a flat one.
constexpr int quarter_tone_of(bool sharp_flag, bool quarter_tone_flag) {
    return !quarter_tone_flag ? 0 : sharp_flag ? 1 : -1;
}

[[noreturn, gnu::noinline]] void no_pitch(int pitch, std::string_view routine) {
    throw error(std::string(routine) + ": pitch " + std::to_string(pitch) + " lies outside -1 to 127");
}

// "r" for 0, "s" for -1, else the spelling of a MIDI pitch; throws for a number outside -1 to 127, naming the
// routine that the caller called (the speller serves every writer of pitches).
inline std::string_view spelled(int pitch, bool sharp_flag, bool quarter_tone_flag,
                                std::string_view routine) {
    if (pitch >= 1 && pitch <= highest_pitch) {
        return spellings[spelling_index(pitch, sharp_flag, quarter_tone_flag)].view();
    }
    if (pitch == 0) return "r";
    if (pitch == -1) return "s";
    no_pitch(pitch, routine);
}

// The text of the event being written, composed in place. It grows to the longest event written and never
// shrinks, so that a note costs no allocation; appending is a copy and a length check.
class event_text {
  public:
    void clear() { size_ = 0; }
    event_text& operator+=(char c) {
        *room(1) = c;
        ++size_;
        return *this;
    }
    event_text& operator+=(std::string_view text) {
        if (!text.empty()) {
            short_copy::copy(room(text.size()), text.data(), text.size());
            size_ += text.size();
        }
        return *this;
    }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {buffer_.get(), size_}; }

  private:
    char* room(std::size_t more) {
        if (capacity_ - size_ < more) grow(more);
        return buffer_.get() + size_;
    }

    void grow(std::size_t more) {
        const std::size_t capacity = std::max({capacity_ * 2, size_ + more, std::size_t{512}});
        auto larger = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) std::memcpy(larger.get(), buffer_.get(), size_);
        buffer_ = std::move(larger);
        capacity_ = capacity;
    }

    // No buffer until the first event, so that the object is ready before any code of the program runs.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

constinit event_text current_event;

// Appends "<c' e' g'>" for the pitches up to the first one that is not positive, to a std::string or an
// event_text. What "temp_CHORD" would hold for them lives only during the chord call, so the chord is spelled
// straight from them and that file never reaches the disk.
template <class Text>
void append_chord(Text& text, std::span<const int> pitches, const std::vector<int>& sharp_flags,
                  std::string_view routine) {
    const auto end = std::find_if(pitches.begin(), pitches.end(), [](int pitch) { return pitch <= 0; });
    const auto count = static_cast<std::size_t>(end - pitches.begin());
    if (count > detail::max_chord_pitches) {
        throw error(std::string(routine) + ": a chord holds at most 256 pitches");
    }
    for (std::size_t k = 0; k < count; ++k) sounding::check_note(pitches[k], 0, routine);
    scratch::remove(scratch::file::chord);  // as after any chord call (nothing to do when it is not open)
    text += '<';
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0) text += ' ';
        text += spelled(pitches[k], detail::sharp_at(sharp_flags, k), false, routine);
    }
    text += '>';
}

// ---------------------------------------------------------------------------------------------------------------
// Spelled pitches, fingering and arpeggios

constexpr std::array<std::string_view, 3> placement_signs = {"-", "^", "_"};

// "-3", "^3" or "_3" for a finger 1 to 9; nothing for 0.
void append_finger(std::string& text, int finger, int placement_code, std::string_view routine) {
    if (finger == 0) return;
    if (finger < 0 || finger > 9) {
        throw error(std::string(routine) + ": finger " + std::to_string(finger) + " lies outside 0 to 9");
    }
    if (placement_code < 0 || placement_code > 2) {
        throw error(std::string(routine) + ": fingering placement " + std::to_string(placement_code) +
                    " lies outside 0 to 2");
    }
    text += placement_signs[static_cast<std::size_t>(placement_code)];
    text += static_cast<char>('0' + finger);
}

// The arpeggio after a chord's duration; the kinds other than the plain wavy line tweak that one sign only.
void append_arpeggio(std::string& text, int code, std::string_view routine) {
    static constexpr std::array<std::string_view, 5> arpeggios = {
        "", "\\arpeggio", "-\\tweak arpeggio-direction #UP \\arpeggio",
        "-\\tweak arpeggio-direction #DOWN \\arpeggio",
        "-\\tweak stencil #ly:arpeggio::brew-chord-bracket \\arpeggio"};
    if (code < 0 || code > 4) {
        throw error(std::string(routine) + ": arpeggio " + std::to_string(code) + " lies outside 0 to 4");
    }
    text += arpeggios[static_cast<std::size_t>(code)];
}

// A chord whose pitches carry a spelling or a finger: each pitch is composed on its own.
void append_spelled_chord(event_text& text, std::span<const int> pitches, const ChordOptions& options,
                          std::string_view routine) {
    const auto end = std::find_if(pitches.begin(), pitches.end(), [](int pitch) { return pitch <= 0; });
    const auto count = static_cast<std::size_t>(end - pitches.begin());
    if (count > detail::max_chord_pitches) {
        throw error(std::string(routine) + ": a chord holds at most 256 pitches");
    }
    std::string chord = "<";
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0) chord += ' ';
        if (k < options.spellings.size()) {
            spelling::append_spelled_pitch(chord, pitches[k], options.spellings[k], routine);
            sounding::check_note(pitches[k], spelling::quarter_tone(options.spellings[k]), routine);
        } else {
            sounding::check_note(pitches[k], 0, routine);
            chord += spelled(pitches[k], detail::sharp_at(options.sharp_flags, k), false, routine);
        }
        if (k < options.fingerings.size()) {
            append_finger(chord, options.fingerings[k], options.fingering_placement, routine);
        }
    }
    chord += '>';
    scratch::remove(scratch::file::chord);
    text += chord;
}

// What a note or a chord carries of its own, first after the duration (and the tremolo): a note's finger, a
// chord's arpeggio.
inline bool has_own_attachment(const NoteOptions& options) {
    return options.fingering != 0;
}
inline bool has_own_attachment(const ChordOptions& options) {
    return options.arpeggio != 0;
}
void append_own_attachment(std::string& text, const NoteOptions& options, std::string_view routine) {
    append_finger(text, options.fingering, options.fingering_placement, routine);
}
void append_own_attachment(std::string& text, const ChordOptions& options, std::string_view routine) {
    append_arpeggio(text, options.arpeggio, routine);
}

// The strokes of a tremolo are a note value: LilyPond takes 1, 2, 4 ... 64 after the colon and nothing else.
void check_tremolo(int value, std::string_view routine) {
    if (value <= 0) return;
    if (value > 64 || (value & (value - 1)) != 0) {
        throw error(std::string(routine) + ": tremolo " + std::to_string(value) +
                    " is no note value (1, 2, 4, 8, 16, 32 or 64)");
    }
}

void append_tremolo(std::string& text, int value) {
    if (value <= 0) return;
    text += ':';
    text += fixed_width::integer(value, value <= 9 ? 1 : 2);
}

// The pending text is the whole record that `text` stored, without the blanks that pad it. (Stopping at the
// first two blanks in a row would cut an offset written with a leading blank, or words holding two blanks,
// and leave an unclosed markup.)
std::string_view pending_text_of(std::string_view record) {
    return strings::without_trailing_blanks(record.substr(0, record.find('\n')));
}

// Most events carry nothing after their duration: no attachment, no tie, no tremolo.
template <class Options>
[[gnu::always_inline]] inline bool nothing_attached(const Options& a) {
    return !a.tie_flag && !has_own_attachment(a) &&
           (a.dynamic | a.hairpin | a.articulation_code | a.slur_code | a.pedal | a.tremolo_value) == 0;
}

// Writes the event whose head (blank and pitch or chord) `event` holds: its duration, then what follows in the
// order the writers attach it. `Options` is NoteOptions or ChordOptions, which share the attachment members.
// The tremolo goes into the file copy only.
// Always inlined: the NoteOptions form serves note and a chord of one pitch, and a note must cost no call.
template <class Options>
[[gnu::always_inline]] inline void write_event(event_text& event, std::string_view duration, const Options& a,
                                               std::string_view routine) {
    event += duration;
    const bool pending_text = scratch::exists(file::text);
    if (!pending_text && nothing_attached(a)) {
        output::fragment(event.view());
        return;
    }

    check_tremolo(a.tremolo_value, routine);
    static std::string after;
    after.clear();
    append_own_attachment(after, a, routine);
    detail::append_dynamics(after, a.dynamic, a.hairpin, routine);
    detail::append_articulation(after, a.articulation_code, routine);
    detail::append_slur(after, a.slur_code);
    detail::append_pedal(after, a.pedal);
    if (pending_text) {
        after += detail::pending_text(routine);
        scratch::remove(file::text);
    }
    if (a.tie_flag) after += '~';

    const std::size_t tremolo_at = event.size();
    event += after;
    if (a.tremolo_value > 0) {
        std::string in_file(event.view().substr(0, tremolo_at));
        append_tremolo(in_file, a.tremolo_value);
        in_file += after;
        output::console_fragment(event.view());
        output::file_fragment(in_file);
    } else {
        output::fragment(event.view());
    }
}

}  // namespace

namespace detail {

void append_dynamics(std::string& text, int dynamic, int hairpin, std::string_view routine) {
    if (dynamic < 0 || dynamic >= static_cast<int>(dyn_char.size())) {
        throw error(std::string(routine) + ": dynamic " + std::to_string(dynamic) + " lies outside 0 to 12");
    }
    if (hairpin < 0 || hairpin >= static_cast<int>(hairpin_char.size())) {
        throw error(std::string(routine) + ": hairpin " + std::to_string(hairpin) + " lies outside 0 to 3");
    }
    text += dyn_char[static_cast<std::size_t>(dynamic)];
    text += hairpin_char[static_cast<std::size_t>(hairpin)];
}

void append_articulation(std::string& text, int code, std::string_view routine) {
    if (code < 0)
        throw error(std::string(routine) + ": articulation " + std::to_string(code) + " is negative");
    if (code == articulations::accent_staccato) {
        text += art_char[articulations::accent];
        text += art_char[articulations::staccato];
    } else if (code < articulations::accent_staccato) {
        text += art_char[static_cast<std::size_t>(code)];
    }
}

void append_slur(std::string& text, int code) {
    if (code == slurs::start) text += '(';
    if (code == slurs::end) text += ')';
}

void append_pedal(std::string& text, int code) {
    if (code >= 1 && code <= 3) text += pedal_char[static_cast<std::size_t>(code)];
}

std::string pending_text(std::string_view routine) {
    return std::string(pending_text_of(scratch::content(file::text, routine)));
}

bool sharp_at(const std::vector<int>& sharp_flags, std::size_t k) {
    return k >= sharp_flags.size() || sharp_flags[k] != 0;
}

void append_pitch(std::string& text, int pitch, bool sharp_flag, bool quarter_tone_flag,
                  std::string_view routine) {
    const auto pitch_text = spelled(pitch, sharp_flag, quarter_tone_flag, routine);
    sounding::check_note(pitch, quarter_tone_of(sharp_flag, quarter_tone_flag), routine);
    text += pitch_text;
}

}  // namespace detail

void midi_pitch_to_lp(int pitch, bool sharp_flag, bool quarter_tone_flag) {
    constexpr std::string_view routine = "midi_pitch_to_lp";
    output::require_score(routine);
    std::string text;
    detail::append_pitch(text, pitch, sharp_flag, quarter_tone_flag, routine);
    output::fragment(text);
    if (musicxml::on()) musicxml::pitch_alone(pitch, sharp_flag, quarter_tone_flag);
}

namespace {

// "<c' e' g'>" for the chord whose records (one pitch each, ended by -1) are `records`: the content of
// "temp_CHORD" for midi_chord_to_lp.
std::string chord_of_records(const std::string& records, const std::vector<int>& sharp_flags,
                             std::string_view routine) {
    std::vector<int> pitches;
    std::size_t start = 0;
    while (start < records.size()) {
        auto end = records.find('\n', start);
        if (end == std::string::npos) end = records.size();
        const int pitch = std::stoi(records.substr(start, end - start));
        if (pitch == -1) break;
        if (pitches.size() == detail::max_chord_pitches) {
            throw error(std::string(routine) + ": a chord holds at most 256 pitches");
        }
        pitches.push_back(pitch);
        start = end + 1;
    }
    for (const int pitch : pitches) sounding::check_note(pitch, 0, routine);
    std::string text = "<";
    for (std::size_t k = 0; k < pitches.size(); ++k) {
        if (pitches[k] != 0) {
            detail::append_pitch(text, pitches[k], detail::sharp_at(sharp_flags, k), false, routine);
        }
        if (k + 1 < pitches.size()) text += ' ';
    }
    text += '>';
    return text;
}

}  // namespace

void midi_chord_to_lp(const std::vector<int>& sharp_flags) {
    constexpr std::string_view routine = "midi_chord_to_lp";
    output::require_score(routine);
    output::fragment(chord_of_records(scratch::content(file::chord, routine), sharp_flags, routine));
    if (musicxml::on()) musicxml::left_out("chords written by midi_chord_to_lp", true);
}

std::string detail::chord_text(std::span<const int> pitches, const std::vector<int>& sharp_flags,
                               std::string_view routine) {
    std::string text;
    append_chord(text, pitches, sharp_flags, routine);
    return text;
}

void dynamics(int dynamic, int hairpin) {
    output::require_score("dynamics");
    std::string text;
    detail::append_dynamics(text, dynamic, hairpin, "dynamics");
    if (!text.empty()) output::fragment(text);
    if (musicxml::on()) musicxml::attach({.dynamic = dynamic, .hairpin = hairpin});
}

void articulation(int articulation_code) {
    output::require_score("articulation");
    std::string text;
    detail::append_articulation(text, articulation_code, "articulation");
    if (!text.empty()) output::fragment(text);
    if (musicxml::on()) musicxml::attach({.articulation = articulation_code});
}

void slur(int slur_code) {
    output::require_score("slur");
    std::string text;
    detail::append_slur(text, slur_code);
    if (!text.empty()) output::fragment(text);
    if (musicxml::on()) musicxml::attach({.slur = slur_code});
}

void ped(int pedal) {
    output::require_score("ped");
    std::string text;
    detail::append_pedal(text, pedal);
    if (!text.empty()) output::fragment(text);
    if (musicxml::on()) musicxml::attach({.pedal = pedal});
}

void tremolo(int tremolo_value) {
    output::require_score("tremolo");
    check_tremolo(tremolo_value, "tremolo");
    std::string text;
    append_tremolo(text, tremolo_value);
    if (!text.empty()) output::file_fragment(text);
    if (musicxml::on()) musicxml::attach({.tremolo = tremolo_value});
}

void temp_reader_text() {
    constexpr std::string_view routine = "temp_reader_text";
    output::require_score(routine);
    const std::string words = detail::pending_text(routine);
    scratch::remove(file::text);
    if (!words.empty()) output::fragment(words);
    if (musicxml::on()) musicxml::left_out("pending text written by temp_reader_text");
}

namespace {

// A note, rest or spacer rest whose duration has passed its check. `routine` is the routine the caller
// called: note, or chord for a list that comes down to one pitch or a rest.
[[gnu::noinline]] void write_spelled_note(int pitch, std::string_view duration, const NoteOptions& options,
                                          std::string_view routine);

[[gnu::always_inline]] inline void write_note(int pitch, std::string_view duration,
                                              const NoteOptions& options, std::string_view routine) {
    if (options.spelling) {
        write_spelled_note(pitch, duration, options, routine);
        return;
    }
    const auto pitch_text = spelled(pitch, options.sharp_flag, options.quarter_tone_flag, routine);
    sounding::check_note(pitch, quarter_tone_of(options.sharp_flag, options.quarter_tone_flag), routine);
    // A note with nothing after its duration, the common one, is composed on the stack: a blank, at most 14
    // characters of pitch and 9 of duration.
    if (!scratch::exists(file::text) && nothing_attached(options)) {
        std::array<char, 1 + sizeof(flag_spelling::text) + strings::max_duration> text;
        text[0] = ' ';
        short_copy::copy(text.data() + 1, pitch_text.data(), pitch_text.size());
        short_copy::copy(text.data() + 1 + pitch_text.size(), duration.data(), duration.size());
        output::fragment(std::string_view(text.data(), 1 + pitch_text.size() + duration.size()));
        return;
    }
    if (options.fingering != 0 && pitch <= 0) {
        throw error(std::string(routine) + ": a rest or spacer takes no finger");
    }
    auto& event = current_event;
    event.clear();
    event += ' ';
    event += pitch_text;
    write_event(event, duration, options, routine);
}

void write_spelled_note(int pitch, std::string_view duration, const NoteOptions& options,
                        std::string_view routine) {
    std::string pitch_text;
    spelling::append_spelled_pitch(pitch_text, pitch, *options.spelling, routine);
    sounding::check_note(pitch, spelling::quarter_tone(*options.spelling), routine);
    auto& event = current_event;
    event.clear();
    event += ' ';
    event += pitch_text;
    write_event(event, duration, options, routine);
}

}  // namespace

void note(int pitch, std::string_view duration, const NoteOptions& options) {
    constexpr std::string_view routine = "note";
    output::require_score(routine);
    write_note(pitch, strings::duration(duration, routine), options, routine);
    if (musicxml::on()) musicxml::note(pitch, duration, options);
}

namespace {

// A chord whose list comes down to one pitch or a rest, written as a note; out of chord's own way.
[[gnu::noinline]] void write_chord_as_note(int pitch, std::string_view duration, const ChordOptions& options,
                                           std::string_view routine) {
    write_note(pitch, duration,
               {.dynamic = options.dynamic,
                .articulation_code = options.articulation_code,
                .hairpin = options.hairpin,
                .slur_code = options.slur_code,
                .pedal = options.pedal,
                .tremolo_value = options.tremolo_value,
                .sharp_flag = detail::sharp_at(options.sharp_flags, 0),
                .tie_flag = options.tie_flag,
                .fingering = options.fingerings.empty() ? 0 : options.fingerings[0],
                .fingering_placement = options.fingering_placement,
                .spelling = options.spellings.empty() || pitch <= 0 ? std::optional<Spelling>()
                                                                    : options.spellings[0]},
               routine);
}

}  // namespace

void chord(std::span<const int> pitches, std::string_view duration, const ChordOptions& options) {
    constexpr std::string_view routine = "chord";
    output::require_score(routine);
    if (pitches.empty()) throw error("chord: the pitch list is empty");
    const auto kept = strings::duration(duration, routine);

    // A rest, a spacer rest or a single pitch is written as a note.
    if (pitches[0] <= 0 || pitches.size() == 1 || pitches[1] <= 0) {
        if (options.arpeggio != arpeggio::none) {
            throw error("chord: an arpeggio needs a chord of two pitches or more");
        }
        write_chord_as_note(pitches[0], kept, options, routine);
        if (musicxml::on()) musicxml::chord(pitches, duration, options);
        return;
    }

    auto& event = current_event;
    event.clear();
    event += ' ';
    if (options.spellings.empty() && options.fingerings.empty()) {
        append_chord(event, pitches, options.sharp_flags, routine);
    } else {
        append_spelled_chord(event, pitches, options, routine);
    }
    write_event(event, kept, options, routine);
    if (musicxml::on()) musicxml::chord(pitches, duration, options);
}

void chord(std::initializer_list<int> pitches, std::string_view duration, const ChordOptions& options) {
    chord(std::span<const int>(pitches.begin(), pitches.size()), duration, options);
}

namespace {

std::string offset_pair(const std::optional<double>& x, const std::optional<double>& y,
                        std::string_view routine) {
    return fixed_width::checked_real(x.value_or(0.0), 4, 1, routine, "x_offset") + " . " +
           fixed_width::checked_real(y.value_or(0.0), 4, 1, routine, "y_offset") + ")";
}

// Blank words are allowed here (they leave a pending text that writes nothing); other words are checked as
// any caller's text.
std::string_view words_of(std::string_view markup_text, std::string_view routine) {
    const auto words = strings::without_trailing_blanks(markup_text);
    return words.empty() ? words : strings::significant_text(words, routine, "text");
}

}  // namespace

void text(std::string_view markup_text, const TextOptions& options) {
    constexpr std::string_view routine = "text";
    output::require_score(routine);
    const auto words = words_of(markup_text, routine);
    const bool placed = options.position == 1 || options.position == 2;

    // The record is made first, so that a value that cannot be written leaves the older pending text alone.
    std::string pending;
    if (placed && !words.empty()) {
        if (options.x_offset || options.y_offset) {
            pending += "-\\tweak extra-offset #'(" + offset_pair(options.x_offset, options.y_offset, routine);
        }
        pending += options.position == 1 ? "^" : "_";
        pending += "\\markup { ";
        if (options.italic) pending += "\\italic ";
        if (options.bold) pending += "\\bold ";
        pending += strings::quoted(words);
        pending += " }";
    }
    pending.append(pending_padding, ' ');

    scratch::remove(file::text);
    if (musicxml::on()) musicxml::pending_text(words, options);
    if (!placed) return;
    scratch::create(file::text);
    scratch::write(file::text, pending);
}

void mark_markup(std::string_view markup_text, const MarkMarkupOptions& options) {
    constexpr std::string_view routine = "mark_markup";
    output::require_score(routine);
    const auto words = strings::significant_text(markup_text, routine, "text");

    std::string mark;
    if (options.x_offset || options.y_offset) {
        mark += "  \\once \\override Score.RehearsalMark.extra-offset = #'(" +
                offset_pair(options.x_offset, options.y_offset, routine);
    }
    mark += "  \\mark \\markup { ";
    if (options.hspace) {
        const double space = *options.hspace;
        mark += "\\hspace#" +
                fixed_width::checked_real(space, space >= 0.0 && space < 10.0 ? 3 : 4, 1, routine, "hspace") +
                " ";
    }
    if (options.italic) mark += "\\italic ";
    if (options.bold) mark += "\\bold ";
    mark += strings::quoted(words);
    mark += "}";
    output::empty_line();
    output::line(mark);
    if (musicxml::on()) musicxml::rehearsal(words, options.italic, options.bold);
}

}  // namespace stavewright
