#include "call_generator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>

namespace generator {
namespace {

namespace sw = stavewright;

// ---------------------------------------------------------------------------------------------------------------
// Drawing values

class dice {
  public:
    explicit dice(std::uint32_t seed) : engine_(seed) {}

    int range(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
    double real(double low, double high) {
        // One decimal, as the offsets are written.
        return static_cast<double>(range(static_cast<int>(low * 10), static_cast<int>(high * 10))) / 10.0;
    }
    template <class T>
    const T& pick(const std::vector<T>& values) {
        return values[static_cast<std::size_t>(range(0, static_cast<int>(values.size()) - 1))];
    }

  private:
    std::mt19937 engine_;
};

// Printable text as a user might type it: ASCII with quotes and backslashes, now and then a word in UTF-8.
std::string printable_text(dice& d, int shortest, int longest) {
    static const std::vector<std::string> words = {"Allegro", "dolce", "Café", "Größe",
                                                   "piú",     "Ä",     "ñ",    "«x»"};
    std::string text;
    const int length = d.range(shortest, longest);
    while (static_cast<int>(text.size()) < length) {
        if (d.chance(0.1)) {
            const std::string& word = d.pick(words);
            if (text.size() + word.size() > 99) break;
            text += word;
        } else {
            text += static_cast<char>(d.range(32, 126));
        }
    }
    // The first character is not a blank, so that the text is never blank (and a title never starts with
    // two).
    if (text.empty() || text[0] == ' ') text.insert(text.begin(), 'T');
    while (text.size() > 99) text.pop_back();
    return text;
}

std::string quoted_for_listing(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string vector_listing(const std::vector<int>& values) {
    std::string out = "{";
    for (std::size_t k = 0; k < values.size(); ++k) out += (k ? ", " : "") + std::to_string(values[k]);
    return out + "}";
}

// ---------------------------------------------------------------------------------------------------------------
// Time, counted in ticks of a whole note: enough for 1/256 notes, triplets, quintuplets and septuplets.

constexpr long long whole = 26880;
constexpr long long sixteenth = whole / 16;

struct duration_choice {
    const char* text;
    int value;  ///< the note value
    int dots;
    bool scaled;  ///< "*2/3"
    long long ticks;
};
const std::vector<duration_choice> durations = {{"1", 1, 0, false, whole},
                                                {"2", 2, 0, false, whole / 2},
                                                {"4", 4, 0, false, whole / 4},
                                                {"8", 8, 0, false, whole / 8},
                                                {"16", 16, 0, false, whole / 16},
                                                {"2.", 2, 1, false, whole * 3 / 4},
                                                {"4.", 4, 1, false, whole * 3 / 8},
                                                {"8.", 8, 1, false, whole * 3 / 16},
                                                {"4..", 4, 2, false, whole * 7 / 16},
                                                {"4", 4, 0, false, whole / 4},
                                                {"8", 8, 0, false, whole / 8},
                                                {"4*2/3", 4, 0, true, whole / 6},
                                                {"16", 16, 0, false, whole / 16}};
const std::vector<duration_choice> short_durations = {
    {"8", 8, 0, false, whole / 8}, {"16", 16, 0, false, whole / 16}, {"8", 8, 0, false, whole / 8}};

// A tremolo repeats strokes of its note value over the note: LilyPond wants a whole number of them, and
// strokes shorter than the note and no longer than an eighth.
bool tremolo_fits(int strokes, const duration_choice& d) {
    if (d.scaled || strokes <= d.value || strokes < 8) return false;
    // strokes / value * (2 - 2^-dots) must be whole: (strokes / value) * (2^(dots+1) - 1) / 2^dots.
    const int whole_strokes = strokes / d.value * ((2 << d.dots) - 1);
    return whole_strokes % (1 << d.dots) == 0;
}

struct meter {
    int numerator = 4;
    int denominator = 4;
    long long bar() const { return denominator == 0 ? 0 : whole * numerator / denominator; }
};

// ---------------------------------------------------------------------------------------------------------------
// What the sequence so far has opened, so that every later call keeps the score whole.

struct event_shape {
    std::vector<int> pitches{};  ///< one pitch for a note, rest (0) or spacer (-1); several for a chord
    std::vector<int> sharp_flags{};
    bool sharp_flag = true;
    bool quarter_tone = false;
    std::vector<sw::Spelling> spellings{};  ///< per pitch, where the event is spelled (a tie repeats it)
    bool sounds() const { return pitches[0] > 0; }
};

struct staff_state {
    int number = 1;
    int type = 1;
    int voice_group = 0;
    bool voices = false;  ///< shares a staff with others as a voice
    bool key_since_event = false;
    bool slur_open = false;     ///< a slur started on an earlier event
    bool slur_fresh = false;    ///< ... on the event written last (it cannot end there)
    bool hairpin_open = false;  ///< the same for hairpins
    bool hairpin_fresh = false;
    bool pedal_down = false;
    bool pedal_fresh = false;    ///< the pedal went down or changed on the event written last
    bool dynamic_fresh = false;  ///< the event written last carries a dynamic mark
    int span_open = 0;           ///< 1 a trill span, 12 a text span runs
    bool span_fresh = false;
    std::optional<event_shape> tied;  ///< the event written last carries a tie: the same pitches must follow
    std::optional<event_shape> last_shape;
    const duration_choice* last_duration = nullptr;  ///< of the event written last
    bool plain_end = false;                          ///< the text written last ends in a pitch or duration
    bool attachable = false;  ///< nothing but the event and its attachments has been written since it
    int events = 0;
    bool mark_since_event = false;
    long long position = 0;   ///< ticks from the start of the staff
    bool exact = true;        ///< the position is known exactly
    long long bar_start = 0;  ///< where the current meter began
    meter current{};
    bool free_meter = false;     ///< a free-meter passage runs (no bars)
    bool lines_stopped = false;  ///< staff_no_of_lines(0) stopped the staff lines and nothing restarted them
    bool ottava_open = false;    ///< an ottava bracket runs
    long long tuplet_scale_num = 1, tuplet_scale_den = 1;   ///< inside a tuplet group
    std::vector<std::pair<long long, long long>> sounding;  ///< where the staff has notes (ticks)

    bool spans_open() const {
        return slur_open || hairpin_open || pedal_down || span_open != 0 || tied.has_value();
    }
    // At a bar line of a known meter.
    bool at_bar() const {
        return exact && !free_meter && current.bar() > 0 && (position - bar_start) % current.bar() == 0 &&
               tuplet_scale_den == 1;
    }
};

struct finished_staff {
    int type;
    int voice_group;
    char letter;
    long long length;
    bool exact;
    std::vector<std::pair<long long, long long>> sounding;
    bool silent(long long from, long long to) const {
        return std::none_of(sounding.begin(), sounding.end(),
                            [&](const auto& notes) { return notes.first < to && from < notes.second; });
    }
};

struct score_state {
    dice d;
    generated_score score;
    std::vector<staff_state> staves;
    std::vector<finished_staff> finished;
    bool any_event = false;
    bool autochange = false;
    bool polymetric = false;
    bool free_meter_style = false;
    int staff_count = 1;
    bool repeat_brackets = false;
    bool quarter_tones = false;   ///< a quarter-tone note was written
    bool transpositions = false;  ///< a staff transposes
    meter shared{};               ///< the meter every staff keeps where the staves share their timing
    meter voices_meter{};         ///< the opening meter of the staff that the current voice group shares

    // The spelled pitches and keys, fingering, arpeggios, ottavas and tempo marks with words draw their own
    // dice, so that every older draw (and so every older seed's other calls) stays as it was.
    dice notation;
    bool double_alterations = false;  ///< a double sharp or flat was spelled
    // The same for the pickups, endings and lyrics.
    dice later;
    // The same for the edges of what a MIDI file holds: slow tempos, transpositions near their limits,
    // quarter tones at the top.
    dice edges;

    explicit score_state(std::uint32_t seed)
        : d(seed), notation(seed ^ 0x5eedU), later(seed ^ 0x9e3779b9U), edges(seed ^ 0x3d6e9a1bU) {
        score.seed = seed;
    }
    staff_state& staff() { return staves.back(); }
    const staff_state& staff() const { return staves.back(); }

    void add(std::string text, std::function<void()> run) {
        score.steps.push_back({std::move(text), std::move(run)});
    }
    // Meters change within a staff only where that staff keeps its own timing and shares it with no voice.
    bool own_meter() const { return (polymetric || staff_count == 1) && !staff().voices; }
};

void advance(staff_state& st, long long ticks, bool sounds) {
    const long long scaled = ticks * st.tuplet_scale_num;
    if (scaled % st.tuplet_scale_den != 0) st.exact = false;
    const long long end = st.position + scaled / st.tuplet_scale_den;
    if (sounds) st.sounding.emplace_back(st.position, std::max(end, st.position + 1));
    st.position = end;
}

// ---------------------------------------------------------------------------------------------------------------
// Events: notes, rests, spacers and chords with their attachments

// The attachments of one event, drawn so that every span that opens also closes on a later event.
struct attachments {
    int dynamic = 0, articulation_code = 0, hairpin = 0, slur_code = 0, pedal = 0, tremolo_value = 0;
    bool tie = false;
};

enum class mode { free, closing, plain };

// Pedal lines are drawn per staff: none where the staff's notes are spread over two staves or share a staff
// with other voices. LilyPond's articulation script (the footer's `articulate`) loses the start of a pedal
// line after a pedal change now and then, in the MIDI block only; pedals are left to scores without it.
bool pedals_usable(const score_state& s) {
    const auto& st = s.staff();
    return st.type != 4 && !st.voices && !s.score.footer.articulate;
}

attachments draw_attachments(score_state& s, bool sounds, const duration_choice& dur, mode m) {
    auto& st = s.staff();
    auto& d = s.d;
    attachments a;
    if (m == mode::plain) return a;
    const bool closing_only = m == mode::closing;
    if (d.chance(0.2)) a.dynamic = d.range(1, 12);
    // A hairpin ends on a later event, by "\!" or by a dynamic; a new one starts only when none runs.
    if (st.hairpin_open && !st.hairpin_fresh && (closing_only || d.chance(0.4))) {
        a.hairpin = 3;
        if (d.chance(0.3)) a.dynamic = d.range(1, 12);
    } else if (st.hairpin_open && !st.hairpin_fresh && a.dynamic != 0) {
        a.hairpin = 3;
    } else if (st.hairpin_open) {
        a.dynamic = 0;
    } else if (!closing_only && d.chance(0.15)) {
        a.hairpin = d.range(1, 2);
    }
    if (sounds) {
        if (d.chance(0.25)) a.articulation_code = d.range(0, 10);
        if (st.slur_open && !st.slur_fresh && (closing_only || d.chance(0.35))) {
            a.slur_code = 2;
        } else if (!st.slur_open && !closing_only && d.chance(0.15)) {
            a.slur_code = 1;
        } else if (d.chance(0.05)) {
            a.slur_code = d.range(3, 9);  // no slur sign at all
        }
        if (pedals_usable(s)) {
            if (st.pedal_down && !st.pedal_fresh && (closing_only || d.chance(0.3))) {
                a.pedal = closing_only ? 2 : d.range(2, 3);
            } else if (!st.pedal_down && !closing_only && d.chance(0.1)) {
                a.pedal = 1;
            }
        }
        // Split at a bar line, a note may become a piece too short for its strokes: no tremolo then.
        if (!s.score.footer.split_notes && d.chance(0.08)) {
            std::vector<int> strokes;
            for (int v : {8, 16, 32, 64})
                if (tremolo_fits(v, dur)) strokes.push_back(v);
            if (!strokes.empty()) a.tremolo_value = d.pick(strokes);
        }
        a.tie = !closing_only && d.chance(0.12);
    }
    return a;
}

void after_event(score_state& s, const attachments& a, const event_shape& e, const duration_choice& dur) {
    auto& st = s.staff();
    st.hairpin_fresh = false;
    st.slur_fresh = false;
    st.span_fresh = false;
    st.pedal_fresh = a.pedal != 0;
    st.dynamic_fresh = a.dynamic != 0;
    if (a.hairpin == 3) st.hairpin_open = false;
    if (a.hairpin == 1 || a.hairpin == 2) st.hairpin_open = st.hairpin_fresh = true;
    if (a.slur_code == 1) st.slur_open = st.slur_fresh = true;
    if (a.slur_code == 2) st.slur_open = false;
    if (a.pedal == 1) st.pedal_down = true;
    if (a.pedal == 2) st.pedal_down = false;
    st.last_shape = e;
    st.last_duration = &dur;
    st.attachable = true;
    st.plain_end =
        a.dynamic == 0 && a.hairpin == 0 && a.articulation_code == 0 && a.pedal == 0 && a.tremolo_value == 0;
    ++st.events;
    st.mark_since_event = false;
    st.key_since_event = false;
    st.tied.reset();
    if (a.tie) st.tied = e;
    s.any_event = true;
}

event_shape draw_shape(dice& d) {
    event_shape e;
    const int kind = d.range(0, 9);
    if (kind == 0) {
        e.pitches = {0};
    } else if (kind == 1) {
        e.pitches = {-1};
    } else if (kind <= 3) {
        const int count = d.range(2, 5);
        int pitch = d.range(40, 72);
        for (int k = 0; k < count; ++k) {
            e.pitches.push_back(pitch);
            e.sharp_flags.push_back(d.chance(0.5) ? 1 : 0);
            pitch += d.range(1, 7);
        }
        if (d.chance(0.3)) e.sharp_flags.resize(static_cast<std::size_t>(d.range(0, count)));
    } else {
        e.pitches = {d.range(36, 96)};
        e.sharp_flag = d.chance(0.6);
        e.quarter_tone = d.chance(0.05);
    }
    return e;
}

event_shape single_note(dice& d) {
    event_shape e;
    e.pitches = {d.range(48, 84)};
    e.sharp_flag = d.chance(0.6);
    return e;
}

// The MIDI tempo of `count` beats of `beat` a minute, in microseconds a quarter: LilyPond keeps whole
// quarters a minute, and a mark under 4 of them holds the MIDI tempo at 4 (the slowest it can write within
// the format's 24 bits).
long midi_tempo(const std::string& beat, int count) {
    static const std::vector<std::pair<std::string, std::pair<int, int>>> quarters = {
        {"32", {1, 8}}, {"16", {1, 4}},  {"8", {1, 2}}, {"8.", {3, 4}}, {"4", {1, 1}},
        {"4.", {3, 2}}, {"4..", {7, 4}}, {"2", {2, 1}}, {"2.", {3, 1}}, {"1", {4, 1}}};
    for (const auto& [text, q] : quarters) {
        if (text == beat) return 60000000L / std::max(4L, static_cast<long>(count) * q.first / q.second);
    }
    std::abort();  // a beat the generator does not draw
}

// The beats a minute that LilyPond plays for a range: its middle, rounded to even.
int range_middle(int low, int high) {
    return static_cast<int>(std::nearbyint((low + high) / 2.0));
}

std::string spelling_listing(const sw::Spelling& spelled) {
    return "{" + std::to_string(spelled.letter) + ", " + std::to_string(spelled.alteration) + "}";
}

std::string note_listing(int pitch, const std::string& duration, const sw::NoteOptions& o) {
    std::ostringstream out;
    out << "note(" << pitch << ", \"" << duration << "\", {.dynamic = " << o.dynamic
        << ", .articulation_code = " << o.articulation_code << ", .hairpin = " << o.hairpin
        << ", .slur_code = " << o.slur_code << ", .pedal = " << o.pedal
        << ", .tremolo_value = " << o.tremolo_value << ", .sharp_flag = " << o.sharp_flag
        << ", .tie_flag = " << o.tie_flag << ", .quarter_tone_flag = " << o.quarter_tone_flag;
    if (o.fingering != 0)
        out << ", .fingering = " << o.fingering << ", .fingering_placement = " << o.fingering_placement;
    if (o.spelling) out << ", .spelling = sw::Spelling" << spelling_listing(*o.spelling);
    out << "});";
    return out.str();
}

// ---------------------------------------------------------------------------------------------------------------
// Spelled pitches and keys, fingering, arpeggios, ottavas and tempo marks with words (the notation dice)

// Every letter and alteration (naturals, sharps, flats, doubles) that sounds as `pitch`. A transposition may
// add a sharp or a flat to a spelled pitch, and LilyPond has no triple ones: doubles only where no staff
// transposes, which the last staff knows (a staff that takes it as a voice comes before it).
std::vector<sw::Spelling> spellings_of(int pitch, bool doubles) {
    static constexpr int natural_class[] = {0, 2, 4, 5, 7, 9, 11};
    std::vector<sw::Spelling> found;
    for (int letter = 0; letter < 7; ++letter) {
        for (const int alteration : {-4, -2, 0, 2, 4}) {
            if (!doubles && (alteration == -4 || alteration == 4)) continue;
            if ((pitch - alteration / 2) % 12 == natural_class[letter]) found.push_back({letter, alteration});
        }
    }
    return found;
}

void spell_now_and_then(score_state& s, event_shape& e) {
    if (e.quarter_tone || !e.sounds() || !s.notation.chance(0.15)) return;
    for (const int pitch : e.pitches) {
        const auto choices = spellings_of(pitch, !s.transpositions && s.staff().number == s.staff_count);
        e.spellings.push_back(s.notation.pick(choices));
        if (std::abs(e.spellings.back().alteration) == 4) s.double_alterations = true;
    }
}

int finger_now_and_then(score_state& s) {
    return s.notation.chance(0.1) ? s.notation.range(1, 5) : 0;
}

// Writes one note or chord (`note` or `chord`, or their grid twins now and then).
// The shape is taken by value: it may be the pending tie's, which this event replaces.
void write_event(score_state& s, const event_shape e, mode m, const duration_choice* chosen = nullptr,
                 bool grid_allowed = true) {
    auto& st = s.staff();
    const bool in_group = st.tuplet_scale_den != 1;
    const auto& dur = chosen ? *chosen : in_group ? s.d.pick(short_durations) : s.d.pick(durations);
    const attachments a = draw_attachments(s, e.sounds(), dur, st.tied ? mode::closing : m);
    const std::string duration = dur.text;
    // The grid writers take whole sixteenths; a tremolo is theirs to leave out.
    const bool grid_drawn = grid_allowed && !in_group && a.tremolo_value == 0 && !e.quarter_tone &&
                            dur.ticks % sixteenth == 0 && s.d.chance(0.3);
    // The grid writers take no spelling: a spelled event leaves them, without a throw of the dice of its own.
    const bool grid = grid_drawn && e.spellings.empty();
    const int sixteenths = static_cast<int>(dur.ticks / sixteenth);
    if (e.pitches.size() == 1 && grid) {
        const sw::Note16Options o{.dynamic = a.dynamic,
                                  .articulation_code = a.articulation_code,
                                  .hairpin = a.hairpin,
                                  .slur_code = a.slur_code,
                                  .pedal = a.pedal,
                                  .sharp_flag = e.sharp_flag,
                                  .tie_flag = a.tie};
        const int pitch = e.pitches[0];
        s.add("note16(" + std::to_string(pitch) + ", " + std::to_string(sixteenths) + ", {...});",
              [pitch, sixteenths, o] { sw::note16(pitch, sixteenths, o); });
    } else if (e.pitches.size() == 1) {
        sw::NoteOptions o{.dynamic = a.dynamic,
                          .articulation_code = a.articulation_code,
                          .hairpin = a.hairpin,
                          .slur_code = a.slur_code,
                          .pedal = a.pedal,
                          .tremolo_value = a.tremolo_value,
                          .sharp_flag = e.sharp_flag,
                          .tie_flag = a.tie,
                          .quarter_tone_flag = e.quarter_tone};
        if (e.sounds()) {
            o.fingering = finger_now_and_then(s);
            o.fingering_placement = s.notation.range(0, 2);
        }
        if (!e.spellings.empty()) o.spelling = e.spellings[0];
        const int pitch = e.pitches[0];
        s.add(note_listing(pitch, duration, o), [pitch, duration, o] { sw::note(pitch, duration, o); });
    } else if (grid) {
        const sw::Chord16Options o{.dynamic = a.dynamic,
                                   .articulation_code = a.articulation_code,
                                   .hairpin = a.hairpin,
                                   .slur_code = a.slur_code,
                                   .pedal = a.pedal,
                                   .sharp_flags = e.sharp_flags,
                                   .tie_flag = a.tie};
        const std::vector<int> list = e.pitches;
        s.add("chord16(" + vector_listing(list) + ", " + std::to_string(sixteenths) + ", {...});",
              [list, sixteenths, o] { sw::chord16(list, sixteenths, o); });
    } else {
        sw::ChordOptions o{.dynamic = a.dynamic,
                           .articulation_code = a.articulation_code,
                           .hairpin = a.hairpin,
                           .slur_code = a.slur_code,
                           .pedal = a.pedal,
                           .tremolo_value = a.tremolo_value,
                           .sharp_flags = e.sharp_flags,
                           .tie_flag = a.tie,
                           .spellings = e.spellings};
        std::vector<int> list = e.pitches;
        // An end mark the writer stops at.
        if (!grid_drawn && s.d.chance(0.5)) list.push_back(s.d.range(-3, 0));
        auto& n = s.notation;
        if (n.chance(0.1)) {
            for (std::size_t k = 0, count = static_cast<std::size_t>(n.range(0, 5)); k < count; ++k)
                o.fingerings.push_back(n.range(0, 5));
            o.fingering_placement = n.range(0, 2);
        }
        if (n.chance(0.12)) o.arpeggio = n.range(1, 4);
        std::string more;
        if (!o.fingerings.empty()) more += ", .fingerings = " + vector_listing(o.fingerings);
        if (o.arpeggio != 0) more += ", .arpeggio = " + std::to_string(o.arpeggio);
        for (const auto& spelled : o.spellings)
            more += (&spelled == &o.spellings[0] ? ", .spellings = {" : ", ") + spelling_listing(spelled);
        if (!o.spellings.empty()) more += "}";
        s.add("chord(" + vector_listing(list) + ", \"" + duration + "\", {.sharp_flags = " +
                  vector_listing(e.sharp_flags) + ", .tie_flag = " + std::to_string(a.tie) + more + " ...});",
              [list, duration, o] { sw::chord(list, duration, o); });
    }
    after_event(s, a, e, dur);
    advance(st, dur.ticks, e.sounds());
}

void plain_note(score_state& s) {
    write_event(s, single_note(s.d), mode::plain, &s.d.pick(short_durations));
}

// ---------------------------------------------------------------------------------------------------------------
// The routines a staff's contents are drawn from. Each entry says when its routine may be called and adds the
// call; a later routine joins the generator here.

struct routine_entry {
    const char* name;
    int weight;
    bool (*usable)(const score_state&);
    void (*add)(score_state&);
};

bool always(const score_state&) {
    return true;
}
bool after_a_sounding_event(const score_state& s) {
    const auto& st = s.staff();
    return st.last_shape && st.last_shape->sounds() && st.attachable && !st.tied;
}
bool after_a_plain_event(const score_state& s) {
    return after_a_sounding_event(s) && s.staff().plain_end;
}
bool between_events(const score_state& s) {
    return s.staff().events > 0 && !s.staff().tied;
}
// Groups, voices and passages on another staff start where nothing runs across them.
bool nothing_open(const score_state& s) {
    return between_events(s) && !s.staff().spans_open() && s.staff().tuplet_scale_den == 1;
}
// Rehearsal and tempo marks belong to the score: one staff writes them, and two at one moment would clash.
bool first_staff_between_marks(const score_state& s) {
    return s.staves.size() == 1 && s.finished.empty() && !s.staff().mark_since_event && !s.staff().tied;
}

// A key of any spelling up to seven sharps or flats, as a MIDI file holds them.
void add_spelled_key(score_state& s) {
    auto& st = s.staff();
    if (st.voices || st.key_since_event) return;  // as key(): one key change at a time, none among voices
    sw::Spelling tonic;
    int mode = 0, fifths = 99;
    static constexpr int letter_fifths[] = {0, 2, 4, -1, 1, 3, 5};
    while (fifths < -7 || fifths > 7) {
        tonic = {s.notation.range(0, 6), 2 * s.notation.range(-1, 1)};
        mode = s.notation.range(0, 1);
        fifths = letter_fifths[tonic.letter] + 7 * (tonic.alteration / 2) - (mode == 1 ? 0 : 3);
    }
    s.add("spelled_key(" + spelling_listing(tonic) + ", " + std::to_string(mode) + ");",
          [tonic, mode] { sw::spelled_key(tonic, mode); });
    st.key_since_event = true;
}

// An ottava bracket starts, or the one that runs ends (a staff's last one ends in close_staff). Staves that
// share a staff as voices, or spread over two, leave them alone: the bracket is the whole staff's.
void add_ottava(score_state& s) {
    auto& st = s.staff();
    if (st.voices || st.type == 4) return;
    int octaves = 0;
    if (!st.ottava_open) {
        static const std::vector<int> kinds = {1, -1, 2, -2};
        octaves = s.notation.pick(kinds);
    }
    st.ottava_open = octaves != 0;
    s.add("ottava(" + std::to_string(octaves) + ");", [octaves] { sw::ottava(octaves); });
}

void add_tempo_text_call(score_state& s, const std::string& words, const sw::TempoTextOptions& o) {
    std::ostringstream listing;
    listing << "tempo_text(" << quoted_for_listing(words) << ", {.duration = \"" << o.duration.value_or("")
            << "\", .bpm = " << o.bpm << ", .bpm_upper = " << o.bpm_upper
            << ", .hide_metronome = " << o.hide_metronome << ", .change = " << o.change << "});";
    s.add(listing.str(), [words, o] { sw::tempo_text(words, o); });
    if (o.duration) {
        s.score.midi_tempos.push_back(
            midi_tempo(*o.duration, o.bpm_upper != 0 ? range_middle(o.bpm, o.bpm_upper) : o.bpm));
    }
    s.staff().mark_since_event = true;
}

// A tempo mark with words, where a tempo mark may go.
void add_tempo_text(score_state& s) {
    auto& n = s.notation;
    static const std::vector<std::string> marks = {"Poco moto", "Allegro", "Andante con moto", "Lento"};
    static const std::vector<std::string> changes = {"rit.", "a tempo", "rall.", "accel.", "poco rit."};
    sw::TempoTextOptions o;
    o.change = n.chance(0.4);
    std::string words = n.chance(0.1) ? printable_text(n, 1, 30) : o.change ? n.pick(changes) : n.pick(marks);
    if (n.chance(0.6)) {
        static const std::vector<std::string> values = {"4", "8", "2", "4.", "2."};
        o.duration = n.pick(values);
        o.bpm = n.range(30, 240);
        if (n.chance(0.3)) o.bpm_upper = o.bpm + n.range(1, 40);
        o.hide_metronome = n.chance(0.3);
    }
    add_tempo_text_call(s, words, o);
}

// Before an event of the staff's own line: now and then one of the marks above. The event that follows
// leaves the staff's state as it would without them.
void notation_marks_before_event(score_state& s) {
    auto& n = s.notation;
    if (!n.chance(0.12)) return;
    switch (n.range(0, 2)) {
        case 0:
            add_spelled_key(s);
            break;
        case 1:
            add_ottava(s);
            break;
        default:
            if (first_staff_between_marks(s) && s.staff().tuplet_scale_den == 1) add_tempo_text(s);
            break;
    }
}

// A transposition can carry a quarter-tone accidental beyond three quarters ("bisih"), which LilyPond has no
// glyph for. A staff's notes may be transposed by another staff too (one that takes it as a voice, before or
// after it), so a score holds quarter tones or transpositions, never both. The dice are thrown either way, so
// that the rule changes no other draw.
event_shape draw_shape_for_staff(score_state& s) {
    auto e = draw_shape(s.d);
    if (s.transpositions) e.quarter_tone = false;
    if (e.quarter_tone) s.quarter_tones = true;
    spell_now_and_then(s, e);
    return e;
}

void add_tempo_call(score_state& s, const std::string& duration, int bpm, const sw::TempoOptions& o);

// Now and then, where a tempo mark may go, one too slow for a MIDI file: under 4 quarters a minute, under one
// for the shortest beats. The event that follows leaves the staff's state as it would without it.
void slow_tempo_before_event(score_state& s) {
    auto& e = s.edges;
    if (!e.chance(0.04) || !first_staff_between_marks(s) || s.staff().tuplet_scale_den != 1) return;
    static const std::vector<std::pair<std::string, int>> slow = {
        {"16", 3}, {"16", 15}, {"32", 20}, {"8", 7}, {"8.", 5}, {"4", 3}, {"4", 1}, {"4..", 2}, {"2.", 1}};
    const auto& [beat, bpm] = e.pick(slow);
    if (e.chance(0.5)) {
        sw::TempoTextOptions o{.duration = beat, .bpm = bpm};
        if (e.chance(0.3)) o.bpm_upper = bpm + 1;
        o.hide_metronome = e.chance(0.3);
        add_tempo_text_call(s, e.chance(0.5) ? "Lento" : "Grave", o);
    } else {
        sw::TempoOptions o;
        o.circa = e.chance(0.3);
        if (e.chance(0.3)) o.bpm_upper = bpm + 2;
        add_tempo_call(s, beat, bpm, o);
    }
}

void add_event(score_state& s) {
    notation_marks_before_event(s);
    slow_tempo_before_event(s);
    write_event(s, draw_shape_for_staff(s), mode::free);
}

void add_dynamics(score_state& s) {
    auto& st = s.staff();
    if (st.dynamic_fresh) return;  // one dynamic mark per note
    const int dynamic = s.d.range(1, 12);
    int hairpin = 0;
    if (st.hairpin_open && !st.hairpin_fresh) {
        hairpin = s.d.chance(0.5) ? 3 : 0;
        st.hairpin_open = false;  // a dynamic ends it as well
    } else if (st.hairpin_open) {
        return;
    }
    s.add("dynamics(" + std::to_string(dynamic) + ", " + std::to_string(hairpin) + ");",
          [dynamic, hairpin] { sw::dynamics(dynamic, hairpin); });
    st.plain_end = false;
    st.dynamic_fresh = true;
}

void add_articulation(score_state& s) {
    const int code = s.d.range(0, 10);
    s.add("articulation(" + std::to_string(code) + ");", [code] { sw::articulation(code); });
    s.staff().plain_end = s.staff().plain_end && code > 8;
}

void add_slur(score_state& s) {
    auto& st = s.staff();
    int code = s.d.range(3, 5);  // writes nothing
    if (st.slur_open && !st.slur_fresh) code = 2;
    if (!st.slur_open) code = 1;
    if (code == 1) st.slur_open = st.slur_fresh = true;
    if (code == 2) st.slur_open = false;
    s.add("slur(" + std::to_string(code) + ");", [code] { sw::slur(code); });
}

void add_ped(score_state& s) {
    auto& st = s.staff();
    if (!pedals_usable(s) || st.pedal_fresh) return;
    const int code = st.pedal_down ? s.d.range(2, 3) : 1;
    st.pedal_down = code != 2;
    st.pedal_fresh = true;
    s.add("ped(" + std::to_string(code) + ");", [code] { sw::ped(code); });
    st.plain_end = false;
}

void add_tremolo(score_state& s) {
    auto& st = s.staff();
    std::vector<int> strokes = {0, -2};
    for (int v : {8, 16, 32, 64})
        if (!s.score.footer.split_notes && tremolo_fits(v, *st.last_duration)) strokes.push_back(v);
    const int value = s.d.pick(strokes);
    s.add("tremolo(" + std::to_string(value) + ");", [value] { sw::tremolo(value); });
    if (value > 0) st.plain_end = false;
}

void add_text(score_state& s) {
    sw::TextOptions o;
    o.position = s.d.chance(0.9) ? s.d.range(1, 2) : s.d.range(3, 5);
    o.italic = s.d.chance(0.3);
    o.bold = s.d.chance(0.3);
    if (s.d.chance(0.3)) o.x_offset = s.d.real(-9.9, 99.9);
    if (s.d.chance(0.3)) o.y_offset = s.d.real(-9.9, 99.9);
    const std::string words = s.d.chance(0.05) ? std::string("   ") : printable_text(s.d, 1, 40);
    std::ostringstream listing;
    listing << "text(" << quoted_for_listing(words) << ", {.position = " << o.position
            << ", .italic = " << o.italic << ", .bold = " << o.bold
            << ", .x_offset = " << o.x_offset.value_or(0.0) << ", .y_offset = " << o.y_offset.value_or(0.0)
            << "});";
    s.add(listing.str(), [words, o] { sw::text(words, o); });
}

void leave_the_event(staff_state& st) {
    st.plain_end = st.attachable = false;
}

void add_mark_markup(score_state& s) {
    sw::MarkMarkupOptions o;
    if (s.d.chance(0.4)) o.hspace = s.d.real(-9.9, 99.9);
    o.italic = s.d.chance(0.3);
    o.bold = s.d.chance(0.3);
    if (s.d.chance(0.3)) o.x_offset = s.d.real(-9.9, 99.9);
    if (s.d.chance(0.3)) o.y_offset = s.d.real(-9.9, 99.9);
    const std::string words = printable_text(s.d, 1, 30);
    s.add("mark_markup(" + quoted_for_listing(words) + ", {...});",
          [words, o] { sw::mark_markup(words, o); });
    s.staff().mark_since_event = true;
    leave_the_event(s.staff());
}

void add_barline(score_state& s) {
    const int bar = s.d.range(1, 9);  // 8 and 9 write nothing
    s.add("barline(" + std::to_string(bar) + ");", [bar] { sw::barline(bar); });
    if (bar <= 7) leave_the_event(s.staff());
}

void add_line_break(score_state& s) {
    s.add("line_break();", [] { sw::line_break(); });
    leave_the_event(s.staff());
}

// A bare pitch after an event whose text ends in its duration: LilyPond reads it as one more note of the same
// value.
void add_midi_pitch_to_lp(score_state& s) {
    auto& st = s.staff();
    const int pitch = s.d.range(36, 96);
    const bool sharp = s.d.chance(0.5);
    s.add("midi_pitch_to_lp(" + std::to_string(pitch) + ", " + std::to_string(sharp) + ");",
          [pitch, sharp] { sw::midi_pitch_to_lp(pitch, sharp); });
    ++st.events;
    st.mark_since_event = false;
    st.plain_end = false;  // "f" then "g" would read "fg"
    st.last_shape = event_shape{.pitches = {pitch}, .sharp_flag = sharp};
    st.hairpin_fresh = st.slur_fresh = st.pedal_fresh = st.dynamic_fresh = st.span_fresh = false;
    advance(st, st.last_duration->ticks, true);
}

void add_own_line(score_state& s) {
    s.add("score_file() << \"  % a line of the program's own\\n\";",
          [] { sw::score_file() << "  % a line of the program's own\n"; });
    leave_the_event(s.staff());
}

// Inline marks and switches that sit between events.
void add_mark_between(score_state& s) {
    auto& d = s.d;
    switch (d.range(0, 8)) {
        case 0: {
            const int style = d.range(0, 6);
            s.add("tie_type(" + std::to_string(style) + ");", [style] { sw::tie_type(style); });
            break;
        }
        case 1: {
            const int direction = d.range(0, 3);
            s.add("stem(" + std::to_string(direction) + ");", [direction] { sw::stem(direction); });
            break;
        }
        case 2: {
            // One key change at a time in a staff: two at one moment clash.
            if (s.staff().voices || s.staff().key_since_event) break;
            s.staff().key_since_event = true;
            const int pitch = d.range(-24, 96), mode = d.range(0, 2);
            s.add("key(" + std::to_string(pitch) + ", " + std::to_string(mode) + ");",
                  [pitch, mode] { sw::key(pitch, mode); });
            break;
        }
        case 3: {
            const int on = d.range(0, 1);
            s.add("al_niente(" + std::to_string(on) + ");", [on] { sw::al_niente(on); });
            break;
        }
        case 4: {
            const int on = d.range(0, 1);
            s.add("hide_notehead(" + std::to_string(on) + ");", [on] { sw::hide_notehead(on); });
            break;
        }
        case 5: {
            const int on = d.range(0, 2);
            s.add("xnote(" + std::to_string(on) + ");", [on] { sw::xnote(on); });
            break;
        }
        case 6: {
            const int style = d.range(0, 5);
            s.add("notehead(" + std::to_string(style) + ");", [style] { sw::notehead(style); });
            break;
        }
        case 7: {
            const int type = d.range(1, 6);
            std::optional<bool> hidden;
            if (d.chance(0.3)) hidden = d.chance(0.5);
            s.add("clef(" + std::to_string(type) + ", ...);", [type, hidden] { sw::clef(type, hidden); });
            break;
        }
        default: {
            sw::StyleOptions o;
            const auto maybe = [&d](std::optional<bool>& member) {
                if (d.chance(0.15)) member = d.chance(0.5);
            };
            maybe(o.bar_numbers), maybe(o.auto_beam), maybe(o.dodecaphonic), maybe(o.tied_accidentals);
            // The pedal style changes only while the pedal is up.
            if (!s.staff().pedal_down) maybe(o.pedal_mixed);
            maybe(o.count_percent), maybe(o.numeric_time), maybe(o.compress_rests);
            maybe(o.straight_flags), maybe(o.stemlets), maybe(o.knee_gap), maybe(o.trill_to_barline);
            maybe(o.breakable_beams), maybe(o.hide_barlines), maybe(o.hide_timesig), maybe(o.text_length);
            maybe(o.dynamics_spacing);
            if (d.chance(0.15)) o.dynamics_padding = d.real(-9.9, 99.9);
            if (d.chance(0.15)) o.spacing = d.real(0.0, 20.0);
            s.add("style({...});", [o] { sw::style(o); });
            break;
        }
    }
    leave_the_event(s.staff());
}

// The staff-line count: a staff that shares nothing with another keeps its lines to itself.
void add_staff_lines(score_state& s) {
    std::optional<int> lines;
    if (s.d.chance(0.8)) lines = s.d.range(-3, 9);
    s.add("staff_no_of_lines(" + (lines ? std::to_string(*lines) : std::string("{}")) + ");",
          [lines] { sw::staff_no_of_lines(lines); });
    if (!lines || *lines >= -1) s.staff().lines_stopped = lines && *lines == 0;
    leave_the_event(s.staff());
}
bool staff_of_its_own(const score_state& s) {
    return between_events(s) && s.staff().type != 4 && !s.staff().voices;
}

// With `articulate` on, LilyPond's articulation script (2.24.1) mistimes notes under a trill span (the note
// that starts it often plays twice as long), and bar checks fail in the MIDI block: trill spans (plain or
// pitched) are left to scores without it. The trill sign alone (symbol 10) is unaffected.
bool trill_span_usable(const score_state& s) {
    return !s.score.footer.articulate;
}

// Signs behind an event: ornaments, and the start or end of a trill or text span.
void add_symbol(score_state& s) {
    auto& st = s.staff();
    std::optional<int> placement;
    if (s.d.chance(0.5)) placement = s.d.range(0, 2);
    int code = s.d.range(3, 11);
    if (s.d.chance(0.1)) code = s.d.chance(0.5) ? 0 : 14;  // outside the table: nothing
    if (st.span_open != 0 && !st.span_fresh && s.d.chance(0.5)) {
        code = st.span_open + 1;
        st.span_open = 0;
    } else if (st.span_open == 0 && s.d.chance(0.3)) {
        code = s.d.chance(0.5) && trill_span_usable(s) ? 1 : 12;
        st.span_open = code;
        st.span_fresh = true;
    }
    s.add("symbol(" + std::to_string(code) + ", " + (placement ? std::to_string(*placement) : "{}") + ");",
          [code, placement] { sw::symbol(code, placement); });
    st.plain_end = false;
}

void add_tie(score_state& s) {
    s.add("tie();", [] { sw::tie(); });
    s.staff().tied = s.staff().last_shape;
    s.staff().plain_end = false;
}

// A pitched trill: the trill, its note, the start of its span and the auxiliary pitch.
void add_pitched_trill(score_state& s) {
    auto& st = s.staff();
    s.add("pitchedtrill_on();", [] { sw::pitchedtrill_on(); });
    write_event(s, single_note(s.d), mode::plain, &s.d.pick(durations), false);
    s.add("symbol(1);", [] { sw::symbol(1); });
    const int pitch = st.last_shape->pitches[0] + s.d.range(1, 2);
    s.add("pitchedtrill_note(" + std::to_string(pitch) + ");", [pitch] { sw::pitchedtrill_note(pitch); });
    st.span_open = 1;
    st.span_fresh = true;
    leave_the_event(st);  // the auxiliary pitch is no event: nothing may attach to it
}
bool trill_usable(const score_state& s) {
    return !s.staff().tied && s.staff().span_open == 0 && trill_span_usable(s);
}

void add_beamed_run(score_state& s) {
    auto& st = s.staff();
    plain_note(s);
    s.add("manual_beam(1);", [] { sw::manual_beam(1); });
    const int more = s.d.range(1, 3);
    for (int k = 0; k < more; ++k) plain_note(s);
    s.add("manual_beam(2);", [] { sw::manual_beam(2); });
    st.plain_end = false;
}

// Grace notes take no time; a main note follows them.
void add_grace(score_state& s) {
    const int kind = s.d.range(1, 5);
    s.add("start_grace(" + std::to_string(kind) + ");", [kind] { sw::start_grace(kind); });
    auto& st = s.staff();
    const long long before = st.position;
    const int notes = s.d.range(1, 3);
    for (int k = 0; k < notes; ++k) plain_note(s);
    if (kind >= 1 && kind <= 4) st.position = before;  // a plain group ("{" only) does take its time
    if (s.d.chance(0.5)) {
        s.add("stop_grace();", [] { sw::stop_grace(); });
    } else {
        s.add("stop_any();", [] { sw::stop_any(); });
    }
    plain_note(s);
}
// With `articulate` on, LilyPond's articulation script upsets the MIDI block's timing around grace notes; and
// a count bracket that ends where another staff has grace notes on the downbeat is never ended.
bool grace_usable(const score_state& s) {
    return nothing_open(s) && !s.score.footer.articulate && !s.repeat_brackets;
}

void add_tuplet(score_state& s) {
    static const std::vector<std::pair<int, int>> ratios = {{3, 2}, {5, 4}, {2, 3}, {7, 4}, {3, 2}};
    const auto [numerator, denominator] = s.d.pick(ratios);
    static const std::vector<int> spans = {1, 2, 4, 8, 16};
    const int span = s.d.pick(spans);
    s.add("start_tuplet(" + std::to_string(numerator) + ", " + std::to_string(denominator) + ", " +
              std::to_string(span) + ");",
          [numerator, denominator, span] { sw::start_tuplet(numerator, denominator, span); });
    auto& st = s.staff();
    st.tuplet_scale_num = denominator;
    st.tuplet_scale_den = numerator;
    const int notes = s.d.range(1, 5);
    for (int k = 0; k < notes; ++k) write_event(s, draw_shape_for_staff(s), mode::plain);
    st.tuplet_scale_num = st.tuplet_scale_den = 1;
    if (s.d.chance(0.5)) {
        s.add("stop_tuplet();", [] { sw::stop_tuplet(); });
    } else {
        s.add("stop_any();", [] { sw::stop_any(); });
    }
    leave_the_event(st);
}

void add_tremolo_repeat(score_state& s) {
    const int times = s.d.pick(std::vector<int>{2, 4, 8});
    s.add("start_trem(" + std::to_string(times) + ");", [times] { sw::start_trem(times); });
    auto& st = s.staff();
    const long long before = st.position;
    const int notes = s.d.range(1, 2);
    static const duration_choice stroke = {"16", 16, 0, false, whole / 16};
    for (int k = 0; k < notes; ++k) write_event(s, single_note(s.d), mode::plain, &stroke);
    st.position = before + (st.position - before) * times;
    st.sounding.emplace_back(before, st.position);
    s.add("stop_trem();", [] { sw::stop_trem(); });
    leave_the_event(st);
}

// Split at a bar line, the repeated notes may become pieces too short for their strokes.
bool tremolo_repeat_usable(const score_state& s) {
    return nothing_open(s) && !s.score.footer.split_notes;
}

void add_two_voices(score_state& s) {
    auto& st = s.staff();
    const long long start = st.position;
    s.add("start_top_voice();", [] { sw::start_top_voice(); });
    const int top = s.d.range(1, 3);
    for (int k = 0; k < top; ++k) plain_note(s);
    const long long top_end = st.position;
    st.position = start;
    s.add("stop_top_start_bottom_voice();", [] { sw::stop_top_start_bottom_voice(); });
    const int bottom = s.d.range(1, 3);
    for (int k = 0; k < bottom; ++k) plain_note(s);
    st.position = std::max(top_end, st.position);
    s.add("stop_bottom_voice();", [] { sw::stop_bottom_voice(); });
    leave_the_event(st);
}
// Not while the staff lines are stopped: LilyPond 2.24.1 crashes (a segmentation fault) on two voices whose
// notes touch (the upper voice one staff position above the lower) in a staff without its staff symbol.
bool voices_usable(const score_state& s) {
    return nothing_open(s) && !s.staff().voices && !s.staff().lines_stopped;
}

// A passage on another staff of the same piano staff, which must still be there when the passage ends.
const finished_staff* change_target(const score_state& s) {
    const auto& st = s.staff();
    if ((st.type != 2 && st.type != 22) || st.voice_group != 0 || !st.exact) return nullptr;
    for (auto it = s.finished.rbegin(); it != s.finished.rend(); ++it) {
        if (it->type != st.type) return nullptr;  // the piano staff ends here
        // The notes that move over must not meet the other staff's own: they would collide there.
        if (it->voice_group == 0 && it->exact && it->length >= st.position + whole &&
            it->silent(st.position, st.position + whole / 4))
            return &*it;
    }
    return nullptr;
}
bool staff_change_usable(const score_state& s) {
    return nothing_open(s) && change_target(s) != nullptr;
}
void add_staff_change(score_state& s) {
    const std::string there(1, change_target(s)->letter);
    const std::string here(1, static_cast<char>('A' + s.staff().number - 1));
    s.add("change_staff(\"" + there + "\");", [there] { sw::change_staff(there); });
    plain_note(s);
    if (s.d.chance(0.5)) plain_note(s);
    s.add("change_staff(\"" + here + "\");", [here] { sw::change_staff(here); });
    leave_the_event(s.staff());
}

// A bar check where the staff's position is at a bar line.
bool at_bar(const score_state& s) {
    return between_events(s) && s.staff().at_bar() && s.staff().tuplet_scale_den == 1;
}
void add_bar_check(score_state& s) {
    s.add("bar_check();", [] { sw::bar_check(); });
    leave_the_event(s.staff());
}

void add_barrest(score_state& s) {
    auto& st = s.staff();
    sw::BarrestOptions o;
    o.bars = s.d.range(1, 3);
    if (st.current.numerator != 4 || st.current.denominator != 4 || s.d.chance(0.3)) {
        o.numerator = st.current.numerator;
        o.denominator = st.current.denominator;
    }
    o.spacer_flag = s.d.chance(0.3);
    o.fermata_flag = s.d.chance(0.3);
    s.add("barrest({.bars = " + std::to_string(o.bars) + ", ...});", [o] { sw::barrest(o); });
    st.position += st.current.bar() * o.bars;
    leave_the_event(st);
    st.last_shape.reset();
    ++st.events;
}
bool barrest_usable(const score_state& s) {
    return s.staff().at_bar() && !s.staff().spans_open();
}

// A change of meter at a bar line, in a staff that keeps its own timing; a free-meter passage (a
// denominator of 0 under the free-meter style) runs until the next one.
void add_timesig_change(score_state& s) {
    auto& st = s.staff();
    static const std::vector<meter> meters = {{2, 4}, {3, 4}, {4, 4}, {6, 8}, {5, 8}, {3, 8}, {2, 2}, {7, 8}};
    meter next = s.d.pick(meters);
    const bool free = s.free_meter_style && s.d.chance(0.2) && !st.free_meter;
    if (free) next = {s.d.range(1, 9), 0};
    sw::TimesigOptions o;
    o.hidden = s.d.chance(0.2);
    o.bar_line = s.d.chance(0.5);
    if (s.d.chance(0.1)) o.hidden_all = s.d.chance(0.5);
    const int numerator = next.numerator, denominator = next.denominator;
    s.add("timesig(" + std::to_string(numerator) + ", " + std::to_string(denominator) + ", {...});",
          [numerator, denominator, o] { sw::timesig(numerator, denominator, o); });
    st.free_meter = free;
    if (!free) {
        st.current = next;
        st.bar_start = st.position;
    }
    leave_the_event(st);
}
bool meter_change_usable(const score_state& s) {
    const auto& st = s.staff();
    return s.own_meter() && st.exact && (st.at_bar() || st.free_meter) && !st.tied &&
           st.tuplet_scale_den == 1;
}

void add_tempo(score_state& s) {
    static const std::vector<std::string> values = {"4", "8", "2", "4.", "8.", "2.", "16"};
    const std::string duration = s.d.pick(values);
    const int bpm = s.d.range(30, 240);
    sw::TempoOptions o;
    if (s.d.chance(0.3)) o.bpm_upper = bpm + s.d.range(1, 40);
    if (s.d.chance(0.3)) o.padding = s.d.real(-0.9, 9.9);
    o.circa = s.d.chance(0.2);
    if (s.d.chance(0.2)) o.x_offset = s.d.real(-9.9, 99.9);
    if (s.d.chance(0.2)) o.y_offset = s.d.real(-9.9, 99.9);
    o.straight_flag = s.d.chance(0.2);
    add_tempo_call(s, duration, bpm, o);
}

void add_tempo_call(score_state& s, const std::string& duration, int bpm, const sw::TempoOptions& o) {
    s.add("tempo(\"" + duration + "\", " + std::to_string(bpm) + ", {.bpm_upper = " +
              std::to_string(o.bpm_upper) + ", .circa = " + std::to_string(o.circa) + " ...});",
          [duration, bpm, o] { sw::tempo(duration, bpm, o); });
    // The markup form plays bpm, the plain one the middle of its range.
    const bool markup_form = o.circa || o.straight_flag;
    s.score.midi_tempos.push_back(
        midi_tempo(duration, markup_form || o.bpm_upper == 0 ? bpm : range_middle(bpm, o.bpm_upper)));
    s.staff().mark_since_event = true;
    leave_the_event(s.staff());
}
// A later tempo mark comes after a double bar line, which must not fall inside a tied note.
bool tempo_usable(const score_state& s) {
    return first_staff_between_marks(s) && s.staff().tuplet_scale_den == 1;
}

// Grid runs and hairpins that end inside a note.
void add_grid_run(score_state& s) {
    auto& st = s.staff();
    const int count = s.d.range(2, 5);
    const int sixteenths = s.d.pick(std::vector<int>{1, 2, 4, 2, 3});
    const bool free = !st.spans_open();
    const bool chords = s.d.chance(0.4);
    std::vector<int> pitches = {s.d.range(48, 80)};
    if (chords) pitches.push_back(pitches[0] + s.d.range(3, 9));
    const int dynamic = !st.hairpin_open && s.d.chance(0.3) ? s.d.range(1, 12) : 0;
    const int articulation = s.d.chance(0.3) ? s.d.range(0, 9) : 0;
    const int hairpin = free && s.d.chance(0.3) ? s.d.range(1, 2) : 0;
    const bool slur = free && s.d.chance(0.3);
    const bool pedal = free && pedals_usable(s) && s.d.chance(0.3);
    if (chords) {
        const sw::Chordn16Options o{.dynamic = dynamic,
                                    .articulation_code = articulation,
                                    .hairpin = hairpin,
                                    .slur_flag = slur,
                                    .pedal_flag = pedal};
        s.add("chordn16(" + std::to_string(count) + ", " + vector_listing(pitches) + ", " +
                  std::to_string(sixteenths) + ", {...});",
              [count, pitches, sixteenths, o] { sw::chordn16(count, pitches, sixteenths, o); });
    } else {
        const sw::Noten16Options o{.dynamic = dynamic,
                                   .articulation_code = articulation,
                                   .hairpin = hairpin,
                                   .slur_flag = slur,
                                   .pedal_flag = pedal};
        const int pitch = pitches[0];
        s.add("noten16(" + std::to_string(count) + ", " + std::to_string(pitch) + ", " +
                  std::to_string(sixteenths) + ", {...});",
              [count, pitch, sixteenths, o] { sw::noten16(count, pitch, sixteenths, o); });
    }
    if (dynamic != 0 && st.hairpin_open && !st.hairpin_fresh) st.hairpin_open = false;
    st.hairpin_fresh = st.slur_fresh = st.pedal_fresh = st.span_fresh = false;
    st.dynamic_fresh = false;
    st.last_shape = event_shape{.pitches = pitches};
    static const duration_choice* by_sixteenths[] = {nullptr, &durations[4], &durations[3], &durations[7],
                                                     &durations[2]};
    st.last_duration = by_sixteenths[sixteenths];
    st.attachable = true;
    st.plain_end = false;
    st.events += count;
    st.mark_since_event = false;
    s.any_event = true;
    advance(st, sixteenth * sixteenths * count, true);
}
bool grid_usable(const score_state& s) {
    return !s.staff().tied && s.staff().tuplet_scale_den == 1;
}

// A note or chord whose hairpin (running, or started on it) ends shortly before it ends.
void add_hairpin_end(score_state& s) {
    auto& st = s.staff();
    const int sixteenths = s.d.range(1, 16);
    const int hairpin = st.hairpin_open ? 0 : s.d.range(1, 2);
    const bool chord = s.d.chance(0.4);
    std::vector<int> pitches = {s.d.range(48, 80)};
    if (chord) pitches.push_back(pitches[0] + s.d.range(3, 9));
    if (chord) {
        const sw::GridChordOptions o{.hairpin = hairpin};
        s.add("lastchord16(" + vector_listing(pitches) + ", " + std::to_string(sixteenths) +
                  ", {.hairpin = " + std::to_string(hairpin) + "});",
              [pitches, sixteenths, o] { sw::lastchord16(pitches, sixteenths, o); });
    } else {
        const sw::GridNoteOptions o{.hairpin = hairpin};
        const int pitch = pitches[0];
        s.add("lastnote16(" + std::to_string(pitch) + ", " + std::to_string(sixteenths) +
                  ", {.hairpin = " + std::to_string(hairpin) + "});",
              [pitch, sixteenths, o] { sw::lastnote16(pitch, sixteenths, o); });
    }
    st.hairpin_open = st.hairpin_fresh = false;
    st.slur_fresh = st.pedal_fresh = st.span_fresh = st.dynamic_fresh = false;
    st.last_shape.reset();  // its text ends in the spacer voice: nothing attaches to it
    leave_the_event(st);
    ++st.events;
    st.mark_since_event = false;
    s.any_event = true;
    advance(st, sixteenth * sixteenths, true);
}
bool hairpin_end_usable(const score_state& s) {
    const auto& st = s.staff();
    return !st.tied && st.tuplet_scale_den == 1 && (!st.hairpin_open || !st.hairpin_fresh);
}

// Plain grid notes of so many sixteenths in all.
void fill_sixteenths(score_state& s, long long remaining);

// Whole bars of plain grid notes from a bar line: the content of repeats and brackets.
void fill_bars(score_state& s, int bars) {
    fill_sixteenths(s, s.staff().current.bar() * bars / sixteenth);
}

void fill_sixteenths(score_state& s, long long remaining) {
    auto& st = s.staff();
    while (remaining > 0) {
        const int sixteenths =
            static_cast<int>(std::min<long long>(remaining, s.d.pick(std::vector<int>{2, 4, 8, 3})));
        const int pitch = s.d.range(48, 84);
        s.add("note16(" + std::to_string(pitch) + ", " + std::to_string(sixteenths) + ");",
              [pitch, sixteenths] { sw::note16(pitch, sixteenths); });
        advance(st, sixteenth * sixteenths, true);
        remaining -= sixteenths;
        ++st.events;
    }
    st.last_shape.reset();
    st.hairpin_fresh = st.slur_fresh = st.pedal_fresh = st.span_fresh = st.dynamic_fresh = false;
    st.mark_since_event = st.key_since_event = false;
    leave_the_event(st);
    s.any_event = true;
}

void write_endings(score_state& s, int times);

// Now and then alternative endings after a volta repeat (one without a count bracket, which would stop
// between the repeat and its endings): 2 up to its times, each of a bar or two, the last one at times shorter
// than a bar. Drawn with the later dice, the notes too.
void add_endings(score_state& s, int times) {
    if (!s.later.chance(0.35)) return;
    std::swap(s.d, s.later);
    write_endings(s, times);
    std::swap(s.d, s.later);
}

// The endings themselves, drawn with s.d.
void write_endings(score_state& s, int times) {
    auto& st = s.staff();
    const int endings = s.d.range(2, times);
    for (int ending = 1; ending <= endings; ++ending) {
        const bool last = ending == endings;
        s.add("start_ending();", [] { sw::start_ending(); });
        const long long bar = st.current.bar() / sixteenth;
        if (last && bar > 1 && s.d.chance(0.3)) {
            fill_sixteenths(s, s.d.range(1, static_cast<int>(bar) - 1));
        } else {
            fill_bars(s, s.d.range(1, 2));
        }
        s.add(last ? "stop_ending(true);" : "stop_ending();", [last] { sw::stop_ending(last); });
    }
}

// A volta or percent repeat of whole bars from a bar line, now and then holding a percent repeat of its own.
// A volta repeat of more than 2 times shows its count as a rehearsal mark where no count bracket does: the
// first staff writes such marks, one at a time.
void add_repeat(score_state& s) {
    auto& st = s.staff();
    const bool percent = s.d.chance(0.4);
    const bool marked = !percent && !s.repeat_brackets;
    int times = s.d.range(2, 4);
    if (marked && !first_staff_between_marks(s)) times = 2;
    s.add("start_repeat(" + std::to_string(times) + ", " + std::to_string(percent) + ");",
          [times, percent] { sw::start_repeat(times, percent); });
    if (times > 2 && marked) st.mark_since_event = true;
    const long long start = st.position;
    const int bars = s.d.range(1, 2);
    fill_bars(s, bars);
    if (!percent && s.d.chance(0.3)) {
        const int inner = s.d.range(2, 3);
        s.add("start_repeat(" + std::to_string(inner) + ", true);",
              [inner] { sw::start_repeat(inner, true); });
        const long long inner_start = st.position;
        fill_bars(s, 1);
        st.position = inner_start + (st.position - inner_start) * inner;
        s.add("stop_repeat();", [] { sw::stop_repeat(); });
    }
    if (percent) st.position = start + (st.position - start) * times;
    s.add("stop_repeat();", [] { sw::stop_repeat(); });
    if (!percent && !s.repeat_brackets) add_endings(s, times);
}
bool repeat_usable(const score_state& s) {
    return s.staff().at_bar() && !s.staff().spans_open() && s.staff().tuplet_scale_den == 1;
}

// A volta repeat with its endings, drawn wholly with the later dice between two contents of a staff: repeats
// come too seldom for their endings alone to show in a small sample.
void add_volta_with_endings(score_state& s) {
    if (!repeat_usable(s) || s.repeat_brackets || !s.later.chance(0.03)) return;
    std::swap(s.d, s.later);
    const int times = first_staff_between_marks(s) ? s.d.range(2, 3) : 2;
    s.add("start_repeat(" + std::to_string(times) + ", false);", [times] { sw::start_repeat(times, false); });
    if (times > 2) s.staff().mark_since_event = true;
    fill_bars(s, s.d.range(1, 2));
    s.add("stop_repeat();", [] { sw::stop_repeat(); });
    write_endings(s, times);
    std::swap(s.d, s.later);
}

// A count bracket over whole bars.
void add_bracket(score_state& s) {
    const int times = s.d.range(2, 12);
    s.add("start_bracket(" + std::to_string(times) + ");", [times] { sw::start_bracket(times); });
    fill_bars(s, s.d.range(1, 2));
    s.add("stop_bracket();", [] { sw::stop_bracket(); });
}
// Not on an autochange staff: the bracket's start and end go to the staff that holds the notes at their
// moment, and where that is the upper staff at one end and the lower at the other, LilyPond leaves the
// bracket open
// ("measure count left unfinished").
bool bracket_usable(const score_state& s) {
    return repeat_usable(s) && s.staff().type != 4;
}

const routine_entry contents[] = {
    {"note or chord", 60, always, add_event},
    {"dynamics", 4, after_a_sounding_event, add_dynamics},
    {"articulation", 4, after_a_sounding_event, add_articulation},
    {"slur", 3, after_a_sounding_event, add_slur},
    {"ped", 3, after_a_sounding_event, add_ped},
    {"tremolo", 3, after_a_plain_event, add_tremolo},
    {"text", 6, always, add_text},
    {"mark_markup", 2, first_staff_between_marks, add_mark_markup},
    {"tempo", 2, tempo_usable, add_tempo},
    {"barline", 3, between_events, add_barline},
    {"line_break", 2, between_events, add_line_break},
    {"midi_pitch_to_lp", 2, after_a_plain_event, add_midi_pitch_to_lp},
    {"score_file", 1, between_events, add_own_line},
    {"inline marks, note heads, clef, style", 8, between_events, add_mark_between},
    {"staff_no_of_lines", 1, staff_of_its_own, add_staff_lines},
    {"symbol", 3, after_a_sounding_event, add_symbol},
    {"tie", 2, after_a_sounding_event, add_tie},
    {"pitched trill", 1, trill_usable, add_pitched_trill},
    {"manual_beam", 2, nothing_open, add_beamed_run},
    {"grace", 2, grace_usable, add_grace},
    {"tuplet", 2, nothing_open, add_tuplet},
    {"tremolo repeat", 1, tremolo_repeat_usable, add_tremolo_repeat},
    {"two voices", 2, voices_usable, add_two_voices},
    {"change_staff", 3, staff_change_usable, add_staff_change},
    {"bar_check", 3, at_bar, add_bar_check},
    {"barrest", 2, barrest_usable, add_barrest},
    {"timesig", 2, meter_change_usable, add_timesig_change},
    {"noten16, chordn16", 4, grid_usable, add_grid_run},
    {"lastnote16, lastchord16", 2, hairpin_end_usable, add_hairpin_end},
    {"start_repeat, stop_repeat", 3, repeat_usable, add_repeat},
    {"start_bracket, stop_bracket", 2, bracket_usable, add_bracket},
};

void add_content(score_state& s) {
    auto& st = s.staff();
    if (st.tied) {  // a tie is followed by the same pitches
        write_event(s, *st.tied, mode::closing);
        return;
    }
    int total = 0;
    for (const auto& entry : contents)
        if (entry.usable(s)) total += entry.weight;
    int roll = s.d.range(1, total);
    for (const auto& entry : contents) {
        if (!entry.usable(s)) continue;
        roll -= entry.weight;
        if (roll <= 0) {
            entry.add(s);
            return;
        }
    }
}

// Whatever is still open is closed on one more event (two where a span began on the last one).
void close_staff(score_state& s) {
    auto& st = s.staff();
    for (int round = 0; round < 3 && st.spans_open(); ++round) {
        write_event(s, st.tied ? *st.tied : single_note(s.d), mode::closing);
        if (st.span_open != 0 && !st.span_fresh) {
            const int code = st.span_open + 1;
            s.add("symbol(" + std::to_string(code) + ");", [code] { sw::symbol(code); });
            st.span_open = 0;
        }
    }
    if (st.ottava_open) {
        s.add("ottava(0);", [] { sw::ottava(0); });
        st.ottava_open = false;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Frame: header, paper, staves, footer

const std::vector<int> staff_types = {1, 1, 1, 2, 22, 3, 33, 4, 5, 55, 2, 2};
const std::vector<std::string> instruments = {"Acoustic Grand", "violin",     "Flute",    "cello",
                                              "Trumpet",        "choir aahs", "Xylophone"};

void add_header(score_state& s) {
    sw::HeaderOptions o;
    std::string title;
    if (s.d.chance(0.15)) {
        static const std::vector<std::string> markups = {"\\bold Sonata", "\\italic { Two Songs }",
                                                         "Suite \\smaller No. 2", "\\caps Etude"};
        title = s.d.pick(markups);
        o.markup_title = true;
    } else {
        title = printable_text(s.d, 1, 60);
    }
    if (s.d.chance(0.5)) o.composer = printable_text(s.d, 1, 40);
    if (s.d.chance(0.3)) o.subtitle = printable_text(s.d, 1, 40);
    if (s.d.chance(0.3)) o.dedication = printable_text(s.d, 1, 40);
    if (s.d.chance(0.5)) {
        static const std::vector<std::string> versions = {"2.18.0", "2.18.2", "2.17.95", "2.19.82",
                                                          "2.22.0", "2.24.0", "2.18"};
        o.version = s.d.pick(versions);
    }
    if (s.d.chance(0.2) || sw::spaces_into_underlines(title.substr(0, 256)).empty()) {
        o.file_name = "score " + std::to_string(s.score.seed);
    }
    s.score.base_name = sw::spaces_into_underlines(o.file_name ? *o.file_name : title.substr(0, 256));
    s.add("header(" + quoted_for_listing(title) + ", {...});", [title, o] {
        auto with = o;
        with.musicxml = musicxml_copy;
        sw::header(title, with);
    });
}

void add_paper(score_state& s) {
    auto& d = s.d;
    sw::PaperOptions o;
    if (d.chance(0.5)) o.paper_size = d.range(1, 4);
    o.top_margin = d.real(0.0, 4.0);
    o.bottom_margin = d.real(0.0, 4.0);
    o.left_margin = d.real(0.0, 3.0);
    o.right_margin = d.real(0.0, 3.0);
    o.indent = d.chance(0.5);
    o.page_numbers = d.chance(0.5);
    o.fill_last_page = d.chance(0.5);
    o.separator = d.chance(0.3);
    o.system_distance = d.real(0.0, 20.0);
    o.system_padding = d.real(0.0, 5.0);
    if (d.chance(0.3)) o.first_page_number = d.range(1, 99);
    o.ragged_last = d.chance(0.5);
    if (d.chance(0.4)) o.staff_size = d.range(14, 24);
    if (d.chance(0.3)) o.max_systems = d.range(2, 9);
    o.landscape = d.chance(0.2);
    o.double_separator = d.chance(0.1);
    s.add("paper({...});", [o] { sw::paper(o); });
}

// Now and then a pickup bar at the start of a staff that keeps its own timing (where staves share it, one
// staff's pickup would shift the others' bars) and is not spread over two staves: the staff's bars then
// begin after the pickup.
void add_pickup(score_state& s) {
    auto& st = s.staff();
    const long long bar = st.current.bar();
    if (!s.later.chance(0.2) || !s.own_meter() || st.type == 4 || bar == 0) return;
    std::vector<const duration_choice*> shorter;
    for (const auto& choice : durations)
        if (!choice.scaled && choice.ticks < bar) shorter.push_back(&choice);
    const auto& pickup = *s.later.pick(shorter);
    const std::string text = pickup.text;
    s.add("partial(\"" + text + "\");", [text] { sw::partial(text); });
    st.bar_start = pickup.ticks - bar;
}

// Now and then a verse or two under a staff just ended, of syllables, hyphens, extenders and skips, more or
// fewer than the staff has notes. Not under a staff merged as a voice or spread over two staves, nor under
// one without notes.
void add_lyrics(score_state& s) {
    const auto& st = s.staff();
    // A verse under a staff without a note has nothing to align to (LilyPond cannot find its staff).
    if (st.voice_group != 0 || st.type == 4 || st.sounding.empty() || !s.later.chance(0.25)) return;
    static const std::vector<std::string> syllables = {
        "la", "Für", "E", "li", "se", "Grö", "ße", "don't", "1.", "{x}", "a\\b", "\"q\"", "Ä", "oh,", "ñ"};
    const int verses = s.later.range(1, 2);
    for (int verse = 0; verse < verses; ++verse) {
        std::string text = s.later.pick(syllables);
        const int count = s.later.range(0, 12);
        for (int k = 0; k < count; ++k) {
            const int kind = s.later.range(0, 9);
            if (kind == 0) text += " --";
            if (kind == 1) text += " __";
            if (kind == 2) text += " _";
            text += " " + s.later.pick(syllables);
        }
        s.add("lyrics(" + quoted_for_listing(text) + ");", [text] { sw::lyrics(text); });
    }
}

void add_staff(score_state& s, int number, int type, int voice_group) {
    sw::StaffOptions o;
    o.staff_type = type;
    if (s.d.chance(0.6)) o.name = s.d.chance(0.1) ? std::string("   ") : printable_text(s.d, 1, 24);
    if (o.name && s.d.chance(0.2)) o.name = sw::lcase(*o.name);
    o.show_name = s.d.chance(0.8);
    if (s.d.chance(0.3)) o.midi_instrument = s.d.pick(instruments);
    o.voice_group = voice_group;
    o.group_name = s.d.chance(0.3);
    if (s.d.chance(0.2)) o.transpose_score = s.d.range(-24, 24);
    if (s.d.chance(0.2)) o.transpose_midi = s.d.range(-24, 24);
    // Quarter tones and transpositions never meet in one score (see draw_shape_for_staff), nor double
    // sharps or flats and transpositions (see spellings_of).
    if (s.quarter_tones || s.double_alterations) o.transpose_score = o.transpose_midi = 0;
    if (o.transpose_score != 0 || o.transpose_midi != 0) s.transpositions = true;
    s.add("staff_header({.name = " + (o.name ? quoted_for_listing(*o.name) : std::string("{}")) +
              ", .staff_type = " + std::to_string(type) + ", .voice_group = " + std::to_string(voice_group) +
              ", .transpose_score = " + std::to_string(o.transpose_score) +
              ", .transpose_midi = " + std::to_string(o.transpose_midi) + " ...});",
          [o] { sw::staff_header(o); });
    staff_state st;
    st.number = number;
    st.type = type;
    st.voice_group = voice_group;
    st.voices = voice_group != 0;
    st.current = s.shared;
    s.staves = {st};
    // Where the staves share their timing, every staff may open with the score's meter (the first one must).
    // Where each keeps its own, every staff opens with a meter of its own: LilyPond lets a staff that sets
    // none take another staff's opening meter now and then. Staves joined as voices are one staff, whose
    // first voice sets its meter.
    meter opening = s.shared;
    bool written = s.shared.numerator != 4 || s.shared.denominator != 4 ? number == 1 || s.d.chance(0.5)
                                                                        : s.d.chance(0.2);
    if (s.polymetric) {
        const bool first_voice =
            voice_group == 0 || s.finished.empty() || s.finished.back().voice_group != voice_group;
        if (first_voice) {
            static const std::vector<meter> meters = {{4, 4}, {3, 4}, {6, 8}, {2, 4}, {5, 8}, {7, 8}};
            s.voices_meter = s.d.pick(meters);
        }
        opening = s.voices_meter;
        written = first_voice;
    }
    s.staff().current = opening;
    if (written) {
        const int numerator = opening.numerator, denominator = opening.denominator;
        s.add("timesig(" + std::to_string(numerator) + ", " + std::to_string(denominator) + ");",
              [numerator, denominator] { sw::timesig(numerator, denominator); });
    }
    add_pickup(s);
}

void add_end_of_staff(score_state& s) {
    const int bar = s.d.chance(0.5) ? 6 : s.d.range(0, 7);
    s.add("end_of_staff(" + std::to_string(bar) + ");", [bar] { sw::end_of_staff(bar); });
    const auto& st = s.staff();
    s.finished.push_back({st.type, st.voice_group, static_cast<char>('A' + st.number - 1), st.position,
                          st.exact, st.sounding});
    add_lyrics(s);
}

// Now and then a last staff at the edges of what a MIDI file holds, drawn with the edge dice only: notes that
// sound at or next to 127 or 0 through a transposition near its limits (with a key that the transposition may
// take beyond 7 flats or sharps), or, in a score without transpositions, quarter tones at the top and the
// bottom. Every writer of a pitch takes its turn. It is a staff of its own, so that no other staff's notes
// move.
void add_edge_staff(score_state& s, int number) {
    auto& e = s.edges;
    if (number > 26 || !e.chance(0.25)) return;
    const bool transposed = !s.quarter_tones && !s.double_alterations && (s.transpositions || e.chance(0.6));
    if (!transposed && s.transpositions) return;
    sw::StaffOptions o;
    if (transposed) {
        o.transpose_midi = e.chance(0.5) ? e.range(40, 67) : e.range(-59, -40);
        if (e.chance(0.3)) o.transpose_score = e.range(-59, 67);
        s.transpositions = true;
    } else {
        s.quarter_tones = true;
    }
    s.add("staff_header({.name = {}, .staff_type = 1, .voice_group = 0, .transpose_score = " +
              std::to_string(o.transpose_score) + ", .transpose_midi = " + std::to_string(o.transpose_midi) +
              " ...});",
          [o] { sw::staff_header(o); });
    if (s.polymetric) s.add("timesig(4, 4);", [] { sw::timesig(4, 4); });
    if (transposed && e.chance(0.6)) {
        const int tonic = e.pick(std::vector<int>{66, 61, 71, 64});
        s.add("key(" + std::to_string(tonic) + ");", [tonic] { sw::key(tonic); });
    }
    // The pitches that sound within 0 to 127, and the one at the edge the transposition points to.
    const int lowest = std::max(1, -o.transpose_midi);
    const int highest = std::min(127, 127 - o.transpose_midi);
    const bool top = transposed ? o.transpose_midi >= 0 : e.chance(0.7);
    const auto near_edge = [&] { return top ? highest - e.range(0, 3) : lowest + e.range(0, 3); };
    const auto inside = [&](int pitch) { return top ? pitch - e.range(3, 12) : pitch + e.range(3, 12); };
    for (int k = 0, count = e.range(3, 6); k < count; ++k) {
        const int pitch = near_edge();
        switch (e.range(0, 4)) {
            case 0: {
                sw::NoteOptions n;
                if (!transposed) {
                    // A quarter tone that stays inside: down from the top, up from the bottom.
                    n.quarter_tone_flag = true;
                    n.sharp_flag = !top;
                }
                s.add(note_listing(pitch, "4", n), [pitch, n] { sw::note(pitch, "4", n); });
                break;
            }
            case 1: {
                const std::vector<int> list = {inside(pitch), pitch};
                s.add("chord(" + vector_listing(list) + ", \"4\");", [list] { sw::chord(list, "4"); });
                break;
            }
            case 2:
                s.add("note16(" + std::to_string(pitch) + ", 4);", [pitch] { sw::note16(pitch, 4); });
                break;
            case 3: {
                const std::vector<int> list = {inside(pitch), pitch};
                s.add("chord16(" + vector_listing(list) + ", 4);", [list] { sw::chord16(list, 4); });
                break;
            }
            default:
                s.add("start_grace(1); note(" + std::to_string(pitch) + ", \"16\"); stop_grace(); note(" +
                          std::to_string(pitch) + ", \"4\");",
                      [pitch] {
                          sw::start_grace(sw::grace::plain);
                          sw::note(pitch, "16");
                          sw::stop_grace();
                          sw::note(pitch, "4");
                      });
                break;
        }
    }
    s.add("end_of_staff();", [] { sw::end_of_staff(); });
}

}  // namespace

generated_score generate(std::uint32_t seed) {
    score_state s(seed);
    // Now and then a draft is begun and dropped first, as a program that gives up on a score after an error
    // does: the score that follows must start afresh. The seed decides, so that no draw of the dice changes.
    if (seed % 8 == 0) {
        const std::string draft = "Draft " + std::to_string(seed);
        s.add("header(\"" + draft + "\"); staff_header(); note(60, \"4\"); abandon_score();", [draft] {
            sw::header(draft);
            sw::staff_header();
            sw::note(60, "4");
            sw::abandon_score();
        });
    }
    auto& f = s.score.footer;
    f.articulate = s.d.chance(0.3);
    f.split_notes = s.d.chance(0.3);
    add_header(s);
    if (s.d.chance(0.3)) add_paper(s);
    if (s.d.chance(0.2)) s.add("timesig_note();", [] { sw::timesig_note(); });
    if (s.d.chance(0.2)) s.add("slashed_graces_snippet();", [] { sw::slashed_graces_snippet(); });
    if (s.d.chance(0.25)) {
        s.repeat_brackets = true;
        s.add("repetiton_brackets_snippet();", [] { sw::repetiton_brackets_snippet(); });
    }

    // Staff types and voice groups. Staves that share a voice group are mostly neighbours of the same kind,
    // and an autochange staff spreads one part of its own over two staves, so it shares with none.
    const int staff_count = s.d.chance(0.1) ? s.d.range(6, 10) : s.d.range(1, 4);
    s.staff_count = staff_count;
    std::vector<int> types, groups;
    for (int k = 0; k < staff_count; ++k) {
        types.push_back(s.d.pick(staff_types));
        groups.push_back(0);
        if (types.back() == 4) s.autochange = true;
    }
    for (int k = 0; k + 1 < staff_count; ++k) {
        if (types[k] != 4 && types[k + 1] != 4 && s.d.chance(0.2)) {
            const int group = groups[k] != 0 ? groups[k] : s.d.range(-9, 99);
            if (group == 0) continue;
            groups[k] = groups[k + 1] = group;
            if (s.d.chance(0.7)) types[k + 1] = types[k];
        }
    }
    f.polymetric = !s.autochange && s.d.chance(0.25);
    s.polymetric = f.polymetric;
    static const std::vector<meter> meters = {{4, 4}, {4, 4}, {3, 4}, {6, 8}, {2, 4}, {5, 8}};
    s.shared = s.d.pick(meters);
    if (s.d.chance(0.2)) {
        s.free_meter_style = true;
        s.add("style({.free_meter = true});", [] { sw::style({.free_meter = true}); });
    }

    for (int k = 0; k < staff_count; ++k) {
        add_staff(s, k + 1, types[k], groups[k]);
        const int length = s.d.chance(0.1) ? 0 : s.d.range(1, 40);
        for (int n = 0; n < length; ++n) {
            add_volta_with_endings(s);
            add_content(s);
        }
        close_staff(s);
        add_end_of_staff(s);
    }
    // A score without any music engraves nothing; one more staff gets a note.
    if (!s.any_event) {
        add_staff(s, staff_count + 1, 1, 0);
        add_event(s);
        close_staff(s);
        add_end_of_staff(s);
    }
    add_edge_staff(s, static_cast<int>(s.finished.size()) + 1);

    f.pdf = s.d.chance(0.85);
    f.midi = !f.pdf || s.d.chance(0.8);
    f.open_pdf = false;
    std::ostringstream listing;
    listing << "footer({.split_notes = " << f.split_notes << ", .pdf = " << f.pdf << ", .midi = " << f.midi
            << ", .polymetric = " << f.polymetric << ", .articulate = " << f.articulate
            << ", .open_pdf = 0});";
    s.score.footer_call = listing.str();
    return std::move(s.score);
}

void run(const generated_score& score) {
    for (const auto& step : score.steps) step.run();
}

std::string write_score_file(const generated_score& score) {
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    setenv("PATH", "/nonexistent", 1);
    run(score);
    auto footer = score.footer;
    footer.open_pdf = false;
    footer.clear_screen = false;
    footer.wait_for_enter = false;
    try {
        sw::footer(footer);
    } catch (const sw::error&) {
        // LilyPond is missing on purpose: the score file is complete, not engraved.
    }
    setenv("PATH", saved.c_str(), 1);
    return score.base_name + ".LY";
}

std::string listing(const generated_score& score) {
    std::string text = "// seed " + std::to_string(score.seed) + "\n";
    for (const auto& step : score.steps) text += step.call + "\n";
    return text + score.footer_call + "\n";
}

}  // namespace generator
