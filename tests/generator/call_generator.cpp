#include "call_generator.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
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

struct duration_choice {
    const char* text;
    int value;  ///< the note value
    int dots;
    bool scaled;
};
const std::vector<duration_choice> durations = {
    {"1", 1, 0, false},   {"2", 2, 0, false},  {"4", 4, 0, false},  {"8", 8, 0, false},
    {"16", 16, 0, false}, {"2.", 2, 1, false}, {"4.", 4, 1, false}, {"8.", 8, 1, false},
    {"4..", 4, 2, false}, {"4", 4, 0, false},  {"8", 8, 0, false},  {"4*2/3", 4, 0, true},
    {"16", 16, 0, false}};

// A tremolo repeats strokes of its note value over the note: LilyPond wants a whole number of them, and
// strokes shorter than the note and no longer than an eighth.
bool tremolo_fits(int strokes, const duration_choice& d) {
    if (d.scaled || strokes <= d.value || strokes < 8) return false;
    // strokes / value * (2 - 2^-dots) must be whole: (strokes / value) * (2^(dots+1) - 1) / 2^dots.
    const int whole = strokes / d.value * ((2 << d.dots) - 1);
    return whole % (1 << d.dots) == 0;
}

// ---------------------------------------------------------------------------------------------------------------
// What the sequence so far has opened, so that every later call keeps the score whole.

struct event_shape {
    std::vector<int> pitches;  ///< one pitch for a note, rest (0) or spacer (-1); several for a chord
    std::vector<int> sharp_flags;
    bool sharp_flag = true;
    bool quarter_tone = false;
};

struct staff_state {
    int number = 1;
    int type = 1;
    bool voices = false;         ///< shares a staff with others as a voice
    bool slur_open = false;      ///< a slur started on an earlier event
    bool hairpin_open = false;   ///< a hairpin started on an earlier event
    bool hairpin_fresh = false;  ///< ... on the event written last (it cannot end there)
    bool slur_fresh = false;
    bool pedal_down = false;
    bool pedal_fresh = false;         ///< the pedal went down or changed on the event written last
    bool dynamic_fresh = false;       ///< the event written last carries a dynamic mark
    std::optional<event_shape> tied;  ///< the event written last carries a tie: the same pitches must follow
    bool plain_end = false;           ///< the text written last ends in a pitch or duration
    bool last_sounds = false;         ///< the event written last is a note or chord
    const duration_choice* last_duration = nullptr;  ///< of the event written last
    bool attachable = false;  ///< nothing but the event and its attachments has been written since it
    int events = 0;
    bool mark_since_event = false;
};

struct score_state {
    dice d;
    generated_score score;
    std::vector<staff_state> staves;
    bool any_event = false;
    bool autochange = false;
    std::ostringstream call;

    explicit score_state(std::uint32_t seed) : d(seed) { score.seed = seed; }
    staff_state& staff() { return staves.back(); }

    void add(std::string text, std::function<void()> run) {
        score.steps.push_back({std::move(text), std::move(run)});
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Events: notes, rests, spacers and chords with their attachments

std::string options_listing(const sw::NoteOptions& o) {
    std::ostringstream out;
    out << "{.dynamic = " << o.dynamic << ", .articulation_code = " << o.articulation_code
        << ", .hairpin = " << o.hairpin << ", .slur_code = " << o.slur_code << ", .pedal = " << o.pedal
        << ", .tremolo_value = " << o.tremolo_value << ", .sharp_flag = " << o.sharp_flag
        << ", .tie_flag = " << o.tie_flag << ", .quarter_tone_flag = " << o.quarter_tone_flag << "}";
    return out.str();
}

std::string vector_listing(const std::vector<int>& values) {
    std::string out = "{";
    for (std::size_t k = 0; k < values.size(); ++k) out += (k ? ", " : "") + std::to_string(values[k]);
    return out + "}";
}

// The attachments of one event, drawn so that every span that opens also closes on a later event.
struct attachments {
    int dynamic = 0, articulation_code = 0, hairpin = 0, slur_code = 0, pedal = 0, tremolo_value = 0;
    bool tie = false;
};

// Pedal lines are drawn per staff: none where the staff's notes are spread over two staves or share a staff
// with other voices. LilyPond's articulation script (the footer's `articulate`) loses the start of a pedal
// line after a pedal change now and then, in the MIDI block only; pedals are left to scores without it.
bool pedals_usable(const score_state& s) {
    const auto& st = s.staves.back();
    return st.type != 4 && !st.voices && !s.score.footer.articulate;
}

attachments draw_attachments(score_state& s, bool sounds, const duration_choice& dur, bool closing_only) {
    auto& st = s.staff();
    auto& d = s.d;
    attachments a;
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
        const bool pedal_usable = pedals_usable(s);
        if (pedal_usable) {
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

void after_event(staff_state& st, const attachments& a, bool sounds, const duration_choice& dur) {
    st.hairpin_fresh = false;
    st.slur_fresh = false;
    st.pedal_fresh = a.pedal != 0;
    st.dynamic_fresh = a.dynamic != 0;
    if (a.hairpin == 3) st.hairpin_open = false;
    if (a.hairpin == 1 || a.hairpin == 2) st.hairpin_open = st.hairpin_fresh = true;
    if (a.slur_code == 1) st.slur_open = st.slur_fresh = true;
    if (a.slur_code == 2) st.slur_open = false;
    if (a.pedal == 1) st.pedal_down = true;
    if (a.pedal == 2) st.pedal_down = false;
    st.last_sounds = sounds;
    st.last_duration = &dur;
    st.attachable = true;
    st.plain_end =
        a.dynamic == 0 && a.hairpin == 0 && a.articulation_code == 0 && a.pedal == 0 && a.tremolo_value == 0;
    ++st.events;
    st.mark_since_event = false;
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

void write_event(score_state& s, const event_shape& e, bool closing_only) {
    auto& st = s.staff();
    const auto& dur = s.d.pick(durations);
    const bool sounds = e.pitches[0] > 0;
    const attachments a = draw_attachments(s, sounds, dur, closing_only || st.tied.has_value());
    const std::string duration = dur.text;
    if (e.pitches.size() == 1) {
        const sw::NoteOptions o{.dynamic = a.dynamic,
                                .articulation_code = a.articulation_code,
                                .hairpin = a.hairpin,
                                .slur_code = a.slur_code,
                                .pedal = a.pedal,
                                .tremolo_value = a.tremolo_value,
                                .sharp_flag = e.sharp_flag,
                                .tie_flag = a.tie,
                                .quarter_tone_flag = e.quarter_tone};
        const int pitch = e.pitches[0];
        s.add("note(" + std::to_string(pitch) + ", \"" + duration + "\", " + options_listing(o) + ");",
              [pitch, duration, o] { sw::note(pitch, duration, o); });
    } else {
        const sw::ChordOptions o{.dynamic = a.dynamic,
                                 .articulation_code = a.articulation_code,
                                 .hairpin = a.hairpin,
                                 .slur_code = a.slur_code,
                                 .pedal = a.pedal,
                                 .tremolo_value = a.tremolo_value,
                                 .sharp_flags = e.sharp_flags,
                                 .tie_flag = a.tie};
        std::vector<int> list = e.pitches;
        if (s.d.chance(0.5)) list.push_back(s.d.range(-3, 0));  // an end mark the writer stops at
        s.add("chord(" + vector_listing(list) + ", \"" + duration + "\", {.sharp_flags = " +
                  vector_listing(e.sharp_flags) + ", .tie_flag = " + std::to_string(a.tie) + " ...});",
              [list, duration, o] { sw::chord(list, duration, o); });
    }
    after_event(st, a, sounds, dur);
    st.tied.reset();
    if (a.tie) st.tied = e;
    s.any_event = true;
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
    const auto& st = s.staves.back();
    return st.last_sounds && st.attachable && !st.tied;
}

void add_event(score_state& s) {
    write_event(s, draw_shape(s.d), false);
}

void add_dynamics(score_state& s) {
    auto& st = s.staff();
    if (st.dynamic_fresh) return;  // one dynamic mark per note
    int dynamic = s.d.range(1, 12);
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

bool first_staff_after_an_event(const score_state& s) {
    // Rehearsal marks belong to the score: one staff writes them, and two at one moment would clash.
    return s.staves.size() == 1 && !s.staves.back().mark_since_event && !s.staves.back().tied;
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
    s.staff().plain_end = false;
    s.staff().attachable = false;
}

bool between_events(const score_state& s) {
    return s.staves.back().events > 0 && !s.staves.back().tied;
}

void add_barline(score_state& s) {
    const int bar = s.d.range(1, 9);  // 8 and 9 write nothing
    s.add("barline(" + std::to_string(bar) + ");", [bar] { sw::barline(bar); });
    if (bar <= 7) s.staff().plain_end = s.staff().attachable = false;
}

void add_line_break(score_state& s) {
    s.add("line_break();", [] { sw::line_break(); });
    s.staff().plain_end = s.staff().attachable = false;
}

bool after_a_plain_event(const score_state& s) {
    const auto& st = s.staves.back();
    return st.plain_end && st.attachable && st.last_sounds && !st.tied;
}

// A bare pitch after an event whose text ends in its duration or pitch: LilyPond reads it as one more note of
// the same value.
void add_midi_pitch_to_lp(score_state& s) {
    const int pitch = s.d.range(36, 96);
    const bool sharp = s.d.chance(0.5);
    s.add("midi_pitch_to_lp(" + std::to_string(pitch) + ", " + std::to_string(sharp) + ");",
          [pitch, sharp] { sw::midi_pitch_to_lp(pitch, sharp); });
    ++s.staff().events;
    s.staff().mark_since_event = false;
    s.staff().plain_end = false;  // "f" then "g" would read "fg"
}

void add_own_line(score_state& s) {
    s.add("score_file() << \"  % a line of the program's own\\n\";",
          [] { sw::score_file() << "  % a line of the program's own\n"; });
    s.staff().plain_end = s.staff().attachable = false;
}

const routine_entry contents[] = {
    {"note or chord", 60, always, add_event},
    {"dynamics", 4, after_a_sounding_event, add_dynamics},
    {"articulation", 4, after_a_sounding_event, add_articulation},
    {"slur", 3, after_a_sounding_event, add_slur},
    {"ped", 3, after_a_sounding_event, add_ped},
    {"tremolo", 3, after_a_plain_event, add_tremolo},
    {"text", 6, always, add_text},
    {"mark_markup", 2, first_staff_after_an_event, add_mark_markup},
    {"barline", 3, between_events, add_barline},
    {"line_break", 2, between_events, add_line_break},
    {"midi_pitch_to_lp", 2, after_a_plain_event, add_midi_pitch_to_lp},
    {"score_file", 1, between_events, add_own_line},
};

void add_content(score_state& s) {
    auto& st = s.staff();
    if (st.tied) {  // a tie is followed by the same pitches
        write_event(s, *st.tied, false);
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
    for (int round = 0; round < 3 && (st.tied || st.slur_open || st.hairpin_open || st.pedal_down); ++round) {
        event_shape e;
        if (st.tied) {
            e = *st.tied;
        } else {
            e.pitches = {s.d.range(48, 84)};
        }
        write_event(s, e, true);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Frame: header, staves, footer

const std::vector<int> staff_types = {1, 1, 1, 2, 22, 3, 33, 4, 5, 55};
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
    s.add("header(" + quoted_for_listing(title) + ", {...});", [title, o] { sw::header(title, o); });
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
    s.add("staff_header({.name = " + (o.name ? quoted_for_listing(*o.name) : std::string("{}")) +
              ", .staff_type = " + std::to_string(type) + ", .voice_group = " + std::to_string(voice_group) +
              ", .transpose_score = " + std::to_string(o.transpose_score) +
              ", .transpose_midi = " + std::to_string(o.transpose_midi) + " ...});",
          [o] { sw::staff_header(o); });
    staff_state st;
    st.number = number;
    st.type = type;
    st.voices = voice_group != 0;
    s.staves.push_back(st);
}

void add_end_of_staff(score_state& s) {
    const int bar = s.d.chance(0.5) ? 6 : s.d.range(0, 7);
    s.add("end_of_staff(" + std::to_string(bar) + ");", [bar] { sw::end_of_staff(bar); });
}

}  // namespace

generated_score generate(std::uint32_t seed) {
    score_state s(seed);
    s.score.footer.articulate = s.d.chance(0.3);
    s.score.footer.split_notes = s.d.chance(0.3);
    add_header(s);

    // Staff types and voice groups. Staves that share a voice group are neighbours of the same kind, and an
    // autochange staff spreads one part of its own over two staves, so it shares with none.
    const int staff_count = s.d.chance(0.1) ? s.d.range(6, 10) : s.d.range(1, 4);
    std::vector<int> types, groups;
    for (int k = 0; k < staff_count; ++k) {
        types.push_back(s.d.pick(staff_types));
        groups.push_back(0);
    }
    for (int k = 0; k + 1 < staff_count; ++k) {
        if (types[k] != 4 && types[k + 1] != 4 && s.d.chance(0.2)) {
            const int group = groups[k] != 0 ? groups[k] : s.d.range(-9, 99);
            if (group == 0) continue;
            groups[k] = groups[k + 1] = group;
            if (s.d.chance(0.7)) types[k + 1] = types[k];
        }
    }
    for (int k = 0; k < staff_count; ++k) {
        if (types[k] == 4) s.autochange = true;
        add_staff(s, k + 1, types[k], groups[k]);
        const int length = s.d.chance(0.1) ? 0 : s.d.range(1, 40);
        for (int n = 0; n < length; ++n) add_content(s);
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

    auto& f = s.score.footer;
    f.pdf = s.d.chance(0.85);
    f.midi = !f.pdf || s.d.chance(0.8);
    f.polymetric = !s.autochange && s.d.chance(0.25);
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

std::string listing(const generated_score& score) {
    std::string text = "// seed " + std::to_string(score.seed) + "\n";
    for (const auto& step : score.steps) text += step.call + "\n";
    return text + score.footer_call + "\n";
}

}  // namespace generator
