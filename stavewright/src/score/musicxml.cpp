// The MusicXML copy of a score. The calls hand their events and marks over as they write them; each staff
// keeps them in order, with their places in time. Only the footer lays them out in measures: the bar lines
// follow from the meters (and a pickup), a note across a bar line is split into tied pieces, and a piece
// that no single note value holds is split again into values with dots.

#include "musicxml.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fresh_file.hpp"
#include "midi_instruments.hpp"

namespace stavewright::musicxml {

// Starts writing out a repeat (a volta or percent repeat, a tremolo repeat).
void repeat_start_of(int times);

namespace {

// Ticks of a whole note: every value down to 1/1024 with dots, and tuplets of 3, 5, 7, 9, 11 and 13, fall on
// whole ticks. The file's divisions are reduced to what the score uses.
constexpr long long whole = 4096LL * 45045;

constexpr std::string_view step_letters = "CDEFGAB";
constexpr std::array<int, 7> natural_class = {0, 2, 4, 5, 7, 9, 11};
// Letters of the black and white keys as the MIDI numbers are named, with sharps and with flats.
constexpr std::array<int, 12> sharp_letter = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr std::array<int, 12> flat_letter = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};

constexpr std::array<const char*, 13> dynamic_names = {"",  "pppp", "ppp", "pp",   "p",   "mp", "mf",
                                                       "f", "ff",   "fff", "ffff", "sfz", "fp"};

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

struct written_pitch {
    int midi = 0;
    int step = 0;
    int alter_quarters = 0;  // quarter tones
    int octave = 4;
    int finger = 0;
    bool tie_stop = false;
};

// A part of a stored item that few items have, kept apart so that the many plain ones stay small (the lanes
// hold hundreds of thousands of items); copied with its item.
template <class T>
class rare {
  public:
    rare() = default;
    rare(const rare& other) : held_(other.held_ ? std::make_unique<T>(*other.held_) : nullptr) {}
    rare(rare&&) noexcept = default;
    rare& operator=(const rare& other) {
        if (this != &other) held_ = other.held_ ? std::make_unique<T>(*other.held_) : nullptr;
        return *this;
    }
    rare& operator=(rare&&) noexcept = default;
    ~rare() = default;

    /// What it holds, or an empty one.
    const T& get() const {
        static const T none{};
        return held_ ? *held_ : none;
    }
    /// What it holds, made on first use.
    T& make() {
        if (!held_) held_ = std::make_unique<T>();
        return *held_;
    }

  private:
    std::unique_ptr<T> held_;
};

// The pitches of an event: the first in place (most events are single notes), a chord's others beside it.
class pitch_list {
  public:
    void reserve(std::size_t count) {
        if (count > 1) others_.make().reserve(count - 1);
    }
    void push_back(const written_pitch& w) {
        if (count_ == 0)
            first_ = w;
        else
            others_.make().push_back(w);
        ++count_;
    }
    written_pitch& operator[](std::size_t k) { return k == 0 ? first_ : others_.make()[k - 1]; }
    const written_pitch& operator[](std::size_t k) const { return k == 0 ? first_ : others_.get()[k - 1]; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

  private:
    written_pitch first_{};
    std::uint32_t count_ = 0;
    rare<std::vector<written_pitch>> others_;
};

// A code as an event keeps it: the codes that mean anything are small; any other keeps a value of its own
// that matches none of them (and is not 0, so that it still counts as given).
std::int8_t code_kept(int code) {
    return code >= 0 && code < 100 ? static_cast<std::int8_t>(code) : std::int8_t{100};
}

// The marks that the layout still reads from an event (the others became its directions when it came).
struct kept_marks {
    std::int8_t articulation = 0, slur = 0, fingering_placement = 0, arpeggio = 0;
    std::int16_t tremolo = 0;  // 0, or 1 to 64 (the writers refuse any other)
    bool tie = false;

    kept_marks& operator=(const marks& m) {
        articulation = code_kept(m.articulation);
        slur = code_kept(m.slur);
        fingering_placement = static_cast<std::int8_t>(std::clamp(m.fingering_placement, 0, 2));
        arpeggio = code_kept(m.arpeggio);
        tremolo = static_cast<std::int16_t>(std::clamp(m.tremolo, 0, 0x7fff));
        tie = m.tie;
        return *this;
    }
};

// What an event rarely carries.
struct event_extras {
    std::string before;                  // directions before the event (dynamics, hairpins, pedal, words)
    std::string after;                   // directions after it (a hairpin that ends before the event does)
    std::vector<std::string> notations;  // ornaments, fermatas: elements of <notations> on the first piece
    std::vector<std::string> lyrics;     // per verse: the <lyric> element (without number)
};

// One note, rest, spacer or chord, with what it carries. `length` is its time; a tuplet's notes look
// `actual` : `normal` shorter than their values.
struct event_item {
    pitch_list pitches;  // empty: a rest
    long long length = 0;
    long long actual = 1, normal = 1;
    rare<event_extras> extras;
    kept_marks m{};
    std::int8_t grace = 0;
    std::int8_t stem = 0;
    std::int8_t head = 0;
    bool spacer = false;
    bool tuplet_start = false, tuplet_stop = false;
    bool measure_rest = false;
};

enum class kind : std::uint8_t { event, direction, key, clef, time, barline, system_break, staff_details };

// What a mark carries.
struct mark_extras {
    std::string xml;  // its element
    int numerator = 4, denominator = 4;
    int bar = 0;
};

struct item {
    long long at = 0;
    event_item event{};
    rare<mark_extras> mark;
    kind what = kind::event;
};

// One voice of a part on one of its staves, in time order. Positions may jump ahead (the lower voice of a
// passage that is longer than the upper, a voice group's staff that starts later): the gap is skipped with a
// forward when the measures are laid out.
struct lane {
    int voice = 1;
    int staff = 1;
    long long position = 0;
    std::deque<item> items{};     // a deque: a long lane grows without moving what it holds
    std::vector<int> tie_from{};  // pitches tied from the event before
    bool wedge_open = false;      // a hairpin runs in this voice
};

// A repeat being written, for writing it out once it closes.
struct repeat_frame {
    std::size_t lane = 0;
    std::size_t first_item = 0;
    long long start = 0;
    int times = 2;
};

// A volta repeat whose endings follow: the body and each ending as they were written, once.
struct segment {
    std::size_t first_item = 0, end_item = 0;
    long long start = 0, end = 0;
};
struct endings_frame {
    std::size_t lane = 0;
    int times = 2;
    segment body;
    std::vector<segment> endings;
    bool open = false;  // an ending is being written
};

struct part {
    char letter = 'A';
    std::string name;
    bool show_name = true;
    int staff_type = 1;
    int program = 0;  // 1 to 128; 0 none
    bool drums = false;
    int transpose_score = 0, transpose_midi = 0;
    int voice_group = 0;
    int staves = 1;  // 2: an autochange part, events from middle C up on the upper staff
    std::vector<lane> lanes{lane{}};
    std::size_t lane_now = 0;
    std::size_t voices_from = 0;  // the lane that a passage of two voices started in
    long long fork = 0;           // where that passage started
    std::vector<repeat_frame> repeats;
    std::optional<endings_frame> endings;
    long long partial = -1;
    int octave_shift = 0;
    std::string pending_words;
    int stem = 0, head = 0;
    std::vector<std::vector<std::string>> verses;
};

struct group_frame {
    enum { grace, tuplet, tremolo, other } what;
    long long actual = 1, normal = 1;
    std::size_t first_event = 0;
};

struct duration_memory {
    long long ticks = 0, actual = 1, normal = 1;
};

struct score_memory {
    std::string path;
    std::string title, composer, subtitle, dedication;
    std::vector<part> parts;
    std::vector<group_frame> groups;
    int grace_kind = 0;
    long long actual = 1, normal = 1;
    std::optional<duration_memory> last_duration;    // of the last note or chord, for a pitch without one
    std::set<std::pair<std::string, bool>> notices;  // what was left out, and whether the music differs
};

score_memory score;

part* current() {
    return score.parts.empty() ? nullptr : &score.parts.back();
}

lane& here(part& p) {
    return p.lanes[p.lane_now];
}

long long end_of(const part& p) {
    long long end = 0;
    for (const lane& l : p.lanes) end = std::max(end, l.position);
    return end;
}

// A mark of the staff (a meter, key, clef, bar line) goes to the part's first lane, where the measures take
// their attributes from, at the place the lane being written has reached.
void insert_mark(part& p, item i) {
    i.at = here(p).position;
    auto& items = p.lanes[0].items;
    const auto after =
        std::find_if(items.rbegin(), items.rend(), [&i](const item& j) { return j.at <= i.at; });
    items.insert(after.base(), std::move(i));
}

// ---------------------------------------------------------------------------------------------------------------
// Durations

long long value_ticks(std::string_view& text) {
    if (text.starts_with("\\breve")) return text.remove_prefix(6), whole * 2;
    if (text.starts_with("\\longa")) return text.remove_prefix(6), whole * 4;
    if (text.starts_with("\\maxima")) return text.remove_prefix(7), whole * 8;
    long long value = 0;
    while (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        value = value * 10 + (text[0] - '0');
        text.remove_prefix(1);
    }
    return value > 0 ? whole / value : 0;
}

long long number(std::string_view& text) {
    long long value = 0;
    while (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        value = value * 10 + (text[0] - '0');
        text.remove_prefix(1);
    }
    return value;
}

struct duration {
    long long ticks = 0;
    long long actual = 1, normal = 1;  // a factor below 1 shows as a time modification
};

// "4.", "8*2/3", "1*3": the LilyPond durations the routines take.
duration parse_duration(std::string_view text) {
    const long long value = value_ticks(text);
    long long ticks = value;
    for (long long dot = value / 2; !text.empty() && text[0] == '.'; dot /= 2) {
        ticks += dot;
        text.remove_prefix(1);
    }
    long long factor_num = 1, factor_den = 1;
    while (!text.empty() && text[0] == '*') {
        text.remove_prefix(1);
        factor_num *= std::max(1LL, number(text));
        if (!text.empty() && text[0] == '/') {
            text.remove_prefix(1);
            factor_den *= std::max(1LL, number(text));
        }
    }
    duration d;
    d.ticks = ticks * factor_num / factor_den;
    if (factor_num < factor_den) {
        const long long g = std::gcd(factor_num, factor_den);
        d.actual = factor_den / g;
        d.normal = factor_num / g;
    }
    return d;
}

// One written note of an event: its value and dots, its time modification, and the time it takes.
struct piece {
    long long value = 0;
    int dots = 0;
    long long actual = 1, normal = 1;
    long long ticks = 0;
    bool whole_measure = false;
};

// Written notes that take `ticks` under the time modification `actual` : `normal`: note values with dots,
// longest first, where up to four of them add up to it; otherwise one note of the next longer value,
// shortened by a time modification of its own (a piece of a tuplet note that a bar line cuts, or a note that
// a lone
// "*2/3" has moved off the beat).
// Up to four pieces, held in place: every event asks for them.
struct piece_list {
    std::array<piece, 4> held{};
    std::size_t count = 0;
    std::size_t size() const { return count; }
    void push_back(const piece& p) { held[count++] = p; }
    void clear() { count = 0; }
    const piece& front() const { return held[0]; }
    const piece* begin() const { return held.data(); }
    const piece* end() const { return held.data() + count; }
};

piece_list pieces_of(long long ticks, long long actual, long long normal) {
    piece_list pieces;
    if (ticks * actual % normal == 0) {
        long long nominal = ticks * actual / normal;
        while (nominal > 0 && pieces.size() < 4) {
            long long value = whole * 8;
            while (value > nominal && value > 1) value /= 2;
            if (value * 1024 < whole) break;
            long long taken = value;
            int dots = 0;
            while (dots < 3 && value % (2LL << dots) == 0 && taken + (value >> (dots + 1)) <= nominal) {
                taken += value >> (dots + 1);
                ++dots;
            }
            if (taken * normal % actual != 0) break;
            pieces.push_back({value, dots, actual, normal, taken * normal / actual});
            nominal -= taken;
        }
        if (nominal == 0) return pieces;
    }
    pieces.clear();
    long long value = whole / 1024;
    while (value < ticks) value *= 2;
    const long long g = std::gcd(value, ticks);
    pieces.push_back({value, 0, value / g, ticks / g, ticks});
    return pieces;
}

const char* type_name(long long value) {
    static constexpr std::array<const char*, 14> names = {"maxima",  "long",   "breve", "whole", "half",
                                                          "quarter", "eighth", "16th",  "32nd",  "64th",
                                                          "128th",   "256th",  "512th", "1024th"};
    std::size_t k = 0;
    for (long long v = whole * 8; v > value && k + 1 < names.size(); v /= 2) ++k;
    return names[k];
}

// ---------------------------------------------------------------------------------------------------------------
// Pitches

written_pitch spell(const pitch_choice& choice) {
    written_pitch w;
    w.midi = choice.pitch;
    w.finger = choice.finger;
    if (choice.spelling) {
        w.step = choice.spelling->letter;
        w.alter_quarters = choice.spelling->alteration;
        const int natural = choice.pitch - choice.spelling->alteration / 2;
        w.octave = natural / 12 - 1;
        // The natural letter lies in the octave of the note: b sharp below its c, c flat above its b.
        if (natural % 12 != natural_class[static_cast<std::size_t>(w.step)]) {
            const int below = (natural - natural_class[static_cast<std::size_t>(w.step)] + 132) / 12 - 11;
            w.octave = below - 1;
        }
        return w;
    }
    const int pitch_class = choice.pitch % 12;
    w.step = (choice.sharp ? sharp_letter : flat_letter)[static_cast<std::size_t>(pitch_class)];
    w.alter_quarters = 2 * (pitch_class - natural_class[static_cast<std::size_t>(w.step)]);
    if (choice.quarter_tone) w.alter_quarters += choice.sharp ? 1 : -1;
    w.octave = choice.pitch / 12 - 1;
    return w;
}

// The printed pitch of a staff that the printed score transposes: moved by the interval from c' to the
// target, which is spelled with flats (as the score block writes it).
written_pitch transposed(written_pitch w, int semitones) {
    if (semitones == 0) return w;
    const int octaves = (semitones >= 0 ? semitones : semitones - 11) / 12;
    const int within = semitones - 12 * octaves;
    const int letters = flat_letter[static_cast<std::size_t>(within)] + 7 * octaves;
    const int letter_index = w.octave * 7 + w.step + letters;
    w.step = (letter_index % 7 + 7) % 7;
    w.octave = (letter_index - w.step) / 7;
    const int target = w.midi + semitones;
    const int natural = (w.octave + 1) * 12 + natural_class[static_cast<std::size_t>(w.step)];
    w.alter_quarters = 2 * (target - natural) + w.alter_quarters % 2;
    w.midi = target;
    return w;
}

const char* accidental_name(int quarters) {
    switch (quarters) {
        case -4:
            return "flat-flat";
        case -3:
            return "three-quarters-flat";
        case -2:
            return "flat";
        case -1:
            return "quarter-flat";
        case 1:
            return "quarter-sharp";
        case 2:
            return "sharp";
        case 3:
            return "three-quarters-sharp";
        case 4:
            return "double-sharp";
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Collecting

void not_shown(std::string_view kind_name);

void repeat_dots() {
    not_shown("the dots of repeat bar lines (drawn as plain heavy bar lines: readers would play a repeat)");
}

// What the music itself loses: the MusicXML's notes then differ from the score file's.
void not_written(std::string_view kind_name) {
    score.notices.insert({std::string(kind_name), true});
}

// What only the page loses.
void not_shown(std::string_view kind_name) {
    score.notices.insert({std::string(kind_name), false});
}

void add_mark(kind what, std::string xml) {
    part* p = current();
    if (p == nullptr) return;
    item i;
    i.what = what;
    i.mark.make().xml = std::move(xml);
    if (what == kind::direction) {
        i.at = here(*p).position;
        here(*p).items.push_back(std::move(i));
    } else {
        insert_mark(*p, std::move(i));
    }
}

void add_direction(std::string_view type, std::string_view placement = "above", std::string_view sound = "") {
    std::string xml = "<direction";
    if (!placement.empty()) xml += " placement=\"" + std::string(placement) + "\"";
    xml += "><direction-type>" + std::string(type) + "</direction-type>";
    if (!sound.empty()) xml += sound;
    xml += "</direction>";
    add_mark(kind::direction, std::move(xml));
}

event_item* last_event() {
    part* p = current();
    if (p == nullptr) return nullptr;
    for (auto it = here(*p).items.rbegin(); it != here(*p).items.rend(); ++it) {
        if (it->what == kind::event) return &it->event;
    }
    return nullptr;
}

// Hairpins and slurs are numbered by their voice, which each has its own.
std::string wedge(const char* type, int voice) {
    return std::string("<direction placement=\"below\"><direction-type><wedge type=\"") + type +
           "\" number=\"" + std::to_string(voice) + "\"/></direction-type></direction>";
}

// The directions that the marks put before their event: the end of a running hairpin, the dynamic, a new
// hairpin, the pedal.
void mark_directions(lane& p, const marks& m, std::string& before) {
    const bool new_wedge = m.hairpin == hairpin::crescendo || m.hairpin == hairpin::decrescendo;
    if (p.wedge_open && (m.hairpin != 0 || m.dynamic != 0)) {
        before += wedge("stop", p.voice);
        p.wedge_open = false;
    }
    if (m.dynamic > 0 && m.dynamic < static_cast<int>(dynamic_names.size())) {
        before += std::string("<direction placement=\"below\"><direction-type><dynamics><") +
                  dynamic_names[static_cast<std::size_t>(m.dynamic)] +
                  "/></dynamics></direction-type></direction>";
    }
    if (new_wedge) {
        before += wedge(m.hairpin == hairpin::crescendo ? "crescendo" : "diminuendo", p.voice);
        p.wedge_open = true;
    }
    static constexpr std::array<const char*, 4> pedals = {"", "start", "stop", "change"};
    if (m.pedal >= 1 && m.pedal <= 3) {
        before += std::string("<direction placement=\"below\"><direction-type><pedal type=\"") +
                  pedals[static_cast<std::size_t>(m.pedal)] +
                  "\" line=\"yes\"/></direction-type></direction>";
    }
}

void add_to_lane(part& p, lane& l, std::span<const pitch_choice> pitches, long long ticks, long long actual,
                 long long normal, const marks& given, bool directions);

void add_event(std::span<const pitch_choice> pitches, long long ticks, long long actual, long long normal,
               const marks& given) {
    part* p = current();
    if (p == nullptr) return;
    if (p->staves == 1 || pitches.empty() || pitches[0].pitch <= 0) {
        add_to_lane(*p, here(*p), pitches, ticks, actual, normal, given, true);
        if (p->staves == 2) p->lanes[1].position = p->lanes[0].position;
        return;
    }
    // An autochange part: an event whose first pitch lies from middle C up sounds on the upper staff, any
    // other on the lower (a chord stays whole, as LilyPond moves it); the other staff gets a gap.
    lane& target = p->lanes[pitches[0].pitch >= 60 ? 0 : 1];
    add_to_lane(*p, target, pitches, ticks, actual, normal, given, true);
    for (lane& l : p->lanes) {
        if (&l != &target) {
            l.tie_from.clear();
            l.position = target.position;
        }
    }
}

void add_to_lane(part& owner, lane& l, std::span<const pitch_choice> pitches, long long ticks,
                 long long actual, long long normal, const marks& given, bool directions) {
    part* p = &owner;
    item& i = l.items.emplace_back();
    i.what = kind::event;
    i.at = l.position;
    event_item& e = i.event;
    marks m = given;
    const bool sounds = !pitches.empty() && pitches[0].pitch > 0;
    if (sounds) {
        e.pitches.reserve(pitches.size());
        for (const auto& choice : pitches) {
            if (choice.pitch <= 0) break;
            written_pitch w = transposed(spell(choice), p->transpose_score);
            w.midi = choice.pitch;
            w.tie_stop = std::find(l.tie_from.begin(), l.tie_from.end(), choice.pitch) != l.tie_from.end();
            if (p->octave_shift != 0) {
                // The staff prints the notes one or two octaves nearer; they keep sounding where they are.
                w.octave -= p->octave_shift;
            }
            e.pitches.push_back(w);
        }
    } else {
        e.spacer = !pitches.empty() && pitches[0].pitch == -1;
        m.articulation = m.slur = 0;
        m.tie = false;
        m.tremolo = 0;
    }
    l.tie_from.clear();
    if (m.tie) {
        for (std::size_t k = 0; k < e.pitches.size(); ++k) l.tie_from.push_back(e.pitches[k].midi);
    }
    e.m = m;
    e.actual = actual * score.actual;
    e.normal = normal * score.normal;
    e.length = ticks * score.normal / score.actual;
    e.grace = static_cast<std::int8_t>(score.grace_kind);
    if (e.grace != 0) e.length = ticks;  // a grace note takes no time; its value is kept for printing
    e.stem = static_cast<std::int8_t>(p->stem);
    e.head = static_cast<std::int8_t>(p->head);
    if (directions) {
        std::string before;
        mark_directions(l, m, before);
        before += p->pending_words;
        p->pending_words.clear();
        if (!before.empty()) e.extras.make().before = std::move(before);
    }
    if (!score.groups.empty() && score.groups.back().what == group_frame::tuplet) {
        auto& group = score.groups.back();
        if (group.first_event == 0) {
            e.tuplet_start = true;
            group.first_event = 1;
        }
    }
    if (e.grace == 0) l.position += e.length;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The frame

void begin(const std::string& path, std::string_view title, const HeaderOptions& options) {
    score = score_memory{};
    score.path = path;
    score.title = title;
    score.composer = options.composer.value_or("");
    score.subtitle = options.subtitle.value_or("");
    score.dedication = options.dedication.value_or("");
    if (options.markup_title) not_shown("a title in LilyPond markup (written as its text)");
    detail::writing = true;
}

int next_voice(const part& p) {
    int voice = 0;
    for (const lane& l : p.lanes) voice = std::max(voice, l.voice);
    return voice + 1;
}

void staff(const StaffOptions& options, char letter, std::string_view midi_instrument) {
    score.groups.clear();
    score.actual = score.normal = 1;
    score.grace_kind = 0;
    // A staff that joins the voice group of the staff before it is a voice of that staff's part.
    if (part* before = current();
        before && options.voice_group != 0 && before->voice_group == options.voice_group) {
        before->lanes.push_back({.voice = next_voice(*before)});
        before->lane_now = before->lanes.size() - 1;
        before->repeats.clear();
        before->endings.reset();
        return;
    }
    part p;
    p.voice_group = options.voice_group;
    p.letter = letter;
    p.name = options.name.value_or("");
    p.show_name = options.show_name;
    p.staff_type = options.staff_type;
    p.transpose_score = options.transpose_score;
    p.transpose_midi = options.transpose_midi;
    p.program = midi_instruments::program(midi_instrument).value_or(0);
    p.drums = midi_instruments::drum_kit(midi_instrument);
    if (p.drums) not_shown("a drum kit as MIDI instrument (the staff sounds with its default instrument)");
    if (options.staff_type == staff_type::autochange) {
        p.staves = 2;
        p.lanes.push_back({.voice = 5, .staff = 2});
    }
    score.parts.push_back(std::move(p));
}

void voices(int step) {
    part* p = current();
    if (p == nullptr) return;
    if (p->staves == 2) {
        not_written("two voices of an autochange staff");
        return;
    }
    if (step == 0) {
        p->voices_from = p->lane_now;
        p->fork = here(*p).position;
    } else if (step == 1) {
        // The lower voice: a lane of its own, from where the upper one began.
        const long long fork = p->fork;
        p->lanes.push_back({.voice = next_voice(*p), .position = fork});
        p->lane_now = p->lanes.size() - 1;
    } else {
        // The passage lasts as long as its longer voice.
        const long long end = here(*p).position;
        p->lane_now = p->voices_from;
        here(*p).position = std::max(here(*p).position, end);
        here(*p).tie_from.clear();
    }
}

namespace {

std::deque<item> shifted(const lane& l, const segment& seg, long long to) {
    std::deque<item> copy(l.items.begin() + static_cast<std::ptrdiff_t>(seg.first_item),
                          l.items.begin() + static_cast<std::ptrdiff_t>(seg.end_item));
    for (item& i : copy) i.at = i.at - seg.start + to;
    return copy;
}

// Replaces what the lane holds from `from` on by the segments in the order they are played.
void write_out(lane& l, std::size_t from_item, long long from, const std::vector<segment>& played) {
    std::deque<item> items(l.items.begin(), l.items.begin() + static_cast<std::ptrdiff_t>(from_item));
    long long at = from;
    for (const segment& seg : played) {
        auto copy = shifted(l, seg, at);
        items.insert(items.end(), copy.begin(), copy.end());
        at += seg.end - seg.start;
    }
    l.items = std::move(items);
    l.position = at;
}

}  // namespace

void repeat_start(int times) {
    not_shown("repeat signs and endings (the repeats are written out as they are played)");
    repeat_start_of(times);
}

void repeat_start_of(int times) {
    part* p = current();
    if (p == nullptr) return;
    p->endings.reset();
    p->repeats.push_back({p->lane_now, here(*p).items.size(), here(*p).position, std::max(1, times)});
}

void repeat_stop() {
    part* p = current();
    if (p == nullptr || p->repeats.empty()) return;
    const repeat_frame r = p->repeats.back();
    p->repeats.pop_back();
    lane& l = p->lanes[r.lane];
    const segment body{r.first_item, l.items.size(), r.start, l.position};
    // Written out at once; endings that follow take the copies back and write the repeat out with them.
    p->endings = endings_frame{r.lane, r.times, body, {}, false};
    write_out(l, r.first_item, r.start, std::vector<segment>(static_cast<std::size_t>(r.times), body));
}

void ending_start() {
    part* p = current();
    if (p == nullptr || !p->endings) return;
    auto& e = *p->endings;
    lane& l = p->lanes[e.lane];
    if (e.endings.empty()) {
        // The body once: the copies go again.
        l.items.resize(e.body.end_item);
        l.position = e.body.end;
    }
    e.endings.push_back({l.items.size(), l.items.size(), l.position, l.position});
    e.open = true;
}

void ending_stop(bool last) {
    part* p = current();
    if (p == nullptr || !p->endings || !p->endings->open) return;
    auto& e = *p->endings;
    lane& l = p->lanes[e.lane];
    e.endings.back().end_item = l.items.size();
    e.endings.back().end = l.position;
    e.open = false;
    if (!last) return;
    // Time k (from 1) plays the body and ending max(1, k - (times - endings)): the first ending on the first
    // times through, the last on the last time.
    std::vector<segment> played;
    const int count = static_cast<int>(e.endings.size());
    for (int k = 1; k <= e.times; ++k) {
        played.push_back(e.body);
        played.push_back(e.endings[static_cast<std::size_t>(std::max(1, k - (e.times - count)) - 1)]);
    }
    write_out(l, e.body.first_item, e.body.start, played);
    p->endings.reset();
}

void end_staff(int bar) {
    if (bar >= bar::start_repeat && bar <= bar::double_repeat) repeat_dots();
    // An ottava bracket left open ends with its staff (a reader drops one that never ends).
    if (part* p = current(); p && p->octave_shift != 0) ottava(0);
    if (part* p = current()) {
        if (bar != bar::none) {
            item i;
            i.what = kind::barline;
            i.mark.make().bar = bar;
            insert_mark(*p, i);
        }
        for (lane& l : p->lanes) l.wedge_open = false;
    }
}

void lyrics(std::string_view syllables) {
    part* p = current();
    if (p == nullptr) return;
    std::vector<std::string> words;
    std::istringstream in{std::string(syllables)};
    for (std::string word; in >> word;) words.push_back(word);
    p->verses.push_back(std::move(words));
}

void drop() {
    detail::writing = false;
    score = score_memory{};
}

// ---------------------------------------------------------------------------------------------------------------
// Events

void event(std::span<const pitch_choice> pitches, std::string_view text, const marks& m) {
    const duration d = parse_duration(text);
    add_event(pitches, d.ticks, d.actual, d.normal, m);
    score.last_duration = duration_memory{d.ticks, d.actual, d.normal};
}

void grid_event(std::span<const pitch_choice> pitches, int sixteenths, const marks& m) {
    add_event(pitches, static_cast<long long>(sixteenths) * (whole / 16), 1, 1, m);
    // The grid writes its durations in pieces of its own, whose last one a pitch without a duration takes.
    score.last_duration.reset();
}

void pitch_alone(int pitch, bool sharp, bool quarter_tone) {
    // LilyPond gives a pitch without a duration the duration written last.
    if (!score.last_duration) {
        not_written("pitches written by midi_pitch_to_lp after a grid note or chord");
        return;
    }
    const pitch_choice choice{.pitch = pitch, .sharp = sharp, .quarter_tone = quarter_tone};
    add_event(std::span(&choice, 1), score.last_duration->ticks, score.last_duration->actual,
              score.last_duration->normal, {});
}

void note(int pitch, std::string_view duration, const NoteOptions& options) {
    const pitch_choice choice{.pitch = pitch,
                              .sharp = options.sharp_flag,
                              .quarter_tone = options.quarter_tone_flag,
                              .spelling = pitch > 0 ? options.spelling : std::nullopt,
                              .finger = options.fingering};
    event(std::span(&choice, 1), duration,
          {.dynamic = options.dynamic,
           .articulation = options.articulation_code,
           .hairpin = options.hairpin,
           .slur = options.slur_code,
           .pedal = options.pedal,
           .tremolo = options.tremolo_value,
           .tie = options.tie_flag,
           .fingering_placement = options.fingering_placement});
}

namespace {

// The pitches of a chord list up to its first that is no note; a list led by a rest or spacer is that rest.
std::vector<pitch_choice> choices_of(std::span<const int> pitches, const std::vector<int>& sharp_flags,
                                     const std::vector<Spelling>& spellings,
                                     const std::vector<int>& fingers) {
    std::vector<pitch_choice> choices;
    if (!pitches.empty() && pitches[0] <= 0) {
        choices.push_back({.pitch = pitches[0]});
        return choices;
    }
    for (std::size_t k = 0; k < pitches.size() && pitches[k] > 0; ++k) {
        pitch_choice c{.pitch = pitches[k], .sharp = k >= sharp_flags.size() || sharp_flags[k] != 0};
        if (k < spellings.size()) c.spelling = spellings[k];
        if (k < fingers.size()) c.finger = fingers[k];
        choices.push_back(c);
    }
    return choices;
}

}  // namespace

void chord(std::span<const int> pitches, std::string_view duration, const ChordOptions& options) {
    const auto choices = choices_of(pitches, options.sharp_flags, options.spellings, options.fingerings);
    event(choices, duration,
          {.dynamic = options.dynamic,
           .articulation = options.articulation_code,
           .hairpin = options.hairpin,
           .slur = options.slur_code,
           .pedal = options.pedal,
           .tremolo = options.tremolo_value,
           .tie = options.tie_flag,
           .fingering_placement = options.fingering_placement,
           .arpeggio = choices.size() > 1 ? options.arpeggio : 0});
}

void grid(std::span<const int> pitches, const std::vector<int>& sharp_flags, int sixteenths, const marks& m) {
    const auto choices = choices_of(pitches, sharp_flags, {}, {});
    marks kept = m;
    if (choices[0].pitch <= 0) kept.dynamic = 0;  // a grid rest carries a hairpin sign only
    grid_event(choices, sixteenths, kept);
    if (m.hairpin_ends_within) hairpin_end_after_event();
}

void grid_run(int count, std::span<const int> pitches, const std::vector<int>& sharp_flags, int sixteenths,
              const marks& m, bool slur, bool pedal) {
    if (count < 1) return;
    if (count == 1) {
        grid(pitches, sharp_flags, sixteenths,
             {.dynamic = m.dynamic,
              .articulation = m.articulation,
              .hairpin = m.hairpin == hairpin::end ? 0 : m.hairpin,
              .slur = slur ? slurs::start : 0,
              .pedal = pedal ? pedal::sustain_on : 0});
        return;
    }
    grid(pitches, sharp_flags, sixteenths,
         {.dynamic = m.dynamic,
          .articulation = m.articulation,
          .hairpin = m.hairpin == hairpin::end ? 0 : m.hairpin,
          .slur = slur ? slurs::start : 0,
          .pedal = pedal ? pedal::sustain_on : 0});
    for (int k = 2; k < count; ++k) grid(pitches, sharp_flags, sixteenths, {.articulation = m.articulation});
    grid(pitches, sharp_flags, sixteenths,
         {.articulation = m.articulation,
          .hairpin = m.hairpin != 0 ? hairpin::end : 0,
          .slur = slur ? slurs::end : 0,
          .pedal = pedal ? pedal::sustain_off : 0});
}

void hairpin_end_after_event() {
    part* p = current();
    event_item* e = last_event();
    if (p == nullptr || e == nullptr || !here(*p).wedge_open) return;
    e->extras.make().after += wedge("stop", here(*p).voice);
    here(*p).wedge_open = false;
}

void bar_rest(const BarrestOptions& options) {
    part* p = current();
    if (p == nullptr) return;
    int numerator = 4, denominator = 4;
    if (options.numerator && options.denominator) {
        numerator = *options.numerator;
        denominator = *options.denominator;
    }
    const long long bar = whole * numerator / std::max(1, denominator);
    const pitch_choice rest{.pitch = options.spacer_flag ? -1 : 0};
    for (int k = 0; k < options.bars; ++k) {
        add_event(std::span(&rest, 1), bar, 1, 1, {});
        auto& e = here(*p).items.back().event;
        e.measure_rest = !options.spacer_flag;
        if (options.fermata_flag && !options.spacer_flag && k == 0)
            e.extras.make().notations.push_back("<fermata/>");
    }
}

void attach(const marks& m) {
    part* p = current();
    event_item* e = last_event();
    if (p == nullptr || e == nullptr) return;
    std::string before;
    mark_directions(here(*p), m, before);
    if (!before.empty()) e->extras.make().before += before;
    if (m.articulation != 0 && e->m.articulation == 0) e->m.articulation = code_kept(m.articulation);
    if (m.slur != 0) e->m.slur = code_kept(m.slur);
    if (m.tie && !e->pitches.empty()) {
        e->m.tie = true;
        // The lane that the event went to: an autochange part's by its first pitch.
        auto& tied = p->staves == 2 ? p->lanes[e->pitches[0].midi >= 60 ? 0 : 1].tie_from : here(*p).tie_from;
        tied.clear();
        for (std::size_t k = 0; k < e->pitches.size(); ++k) tied.push_back(e->pitches[k].midi);
    }
}

void pending_text(std::string_view words, const TextOptions& options) {
    part* p = current();
    if (p == nullptr) return;
    if ((options.position != placement::above && options.position != placement::below) || words.empty()) {
        p->pending_words.clear();
        return;
    }
    std::string style;
    if (options.italic) style += " font-style=\"italic\"";
    if (options.bold) style += " font-weight=\"bold\"";
    p->pending_words =
        std::string("<direction placement=\"") + (options.position == placement::above ? "above" : "below") +
        "\"><direction-type><words" + style + ">" + escaped(words) + "</words></direction-type></direction>";
}

// ---------------------------------------------------------------------------------------------------------------
// Settings and inline marks

void time_signature(int numerator, int denominator, bool hidden) {
    part* p = current();
    if (p == nullptr) return;
    if (denominator == 0) {
        not_shown("a free meter (written as 4/4)");
        numerator = denominator = 4;
    }
    item i;
    i.what = kind::time;
    mark_extras& mark = i.mark.make();
    mark.numerator = numerator;
    mark.denominator = denominator;
    mark.xml = std::string("<time") + (hidden ? " print-object=\"no\"" : "") + "><beats>" +
               std::to_string(numerator) + "</beats><beat-type>" + std::to_string(denominator) +
               "</beat-type></time>";
    insert_mark(*p, std::move(i));
}

void pickup(std::string_view text) {
    part* p = current();
    if (p == nullptr) return;
    if (here(*p).position != 0) {
        not_shown("a pickup after the first notes of a staff");
        return;
    }
    p->partial = parse_duration(text).ticks;
}

void key_signature(int fifths, int mode) {
    // A staff that the printed score transposes prints its keys transposed, by an interval spelled with
    // flats.
    static constexpr std::array<int, 12> fifths_of_interval = {0, -5, 2, -3, 4, -1, -6, 1, -4, 3, -2, 5};
    if (const part* p = current(); p && p->transpose_score != 0) {
        fifths += fifths_of_interval[static_cast<std::size_t>((p->transpose_score % 12 + 12) % 12)];
    }
    add_mark(kind::key, "<key><fifths>" + std::to_string(fifths) + "</fifths><mode>" +
                            (mode == mode::major ? "major" : "minor") + "</mode></key>");
}

void clef(int clef_type, std::optional<bool> hidden) {
    static constexpr std::array<const char*, 6> signs = {"",
                                                         "<sign>G</sign><line>2</line>",
                                                         "<sign>F</sign><line>4</line>",
                                                         "<sign>C</sign><line>3</line>",
                                                         "<sign>C</sign><line>4</line>",
                                                         "<sign>percussion</sign>"};
    if (clef_type < 1 || clef_type > 5) return;
    add_mark(kind::clef, std::string("<clef") + (hidden.value_or(false) ? " print-object=\"no\"" : "") + ">" +
                             signs[static_cast<std::size_t>(clef_type)] + "</clef>");
}

namespace {

// A metronome's beat as MusicXML names it, and how many quarters it holds.
std::optional<std::pair<std::string, double>> beat_unit(std::string_view beat) {
    const duration d = parse_duration(beat);
    if (d.ticks <= 0) return std::nullopt;
    std::string_view rest = beat;
    long long value = value_ticks(rest);
    std::string unit = std::string("<beat-unit>") + type_name(value) + "</beat-unit>";
    for (const char c : rest) {
        if (c == '.') unit += "<beat-unit-dot/>";
    }
    return std::pair{unit, static_cast<double>(d.ticks) / static_cast<double>(whole / 4)};
}

std::string quarters_text(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

void metronome(std::string_view beat, int bpm, int bpm_upper, bool plays_middle) {
    const auto unit = beat_unit(beat);
    if (!unit) return;
    std::string per_minute = std::to_string(bpm);
    double playing = bpm;
    if (bpm_upper > 0) {
        per_minute += "-" + std::to_string(bpm_upper);
        if (plays_middle) playing = std::nearbyint((bpm + bpm_upper) / 2.0);
    }
    const double quarters = std::max(4.0, playing * unit->second);
    add_direction("<metronome>" + unit->first + "<per-minute>" + per_minute + "</per-minute></metronome>",
                  "above", "<sound tempo=\"" + quarters_text(quarters) + "\"/>");
}

void tempo_words(std::string_view words, const TempoTextOptions& options) {
    std::string type = std::string("<words") +
                       (options.change ? " font-style=\"italic\"" : " font-weight=\"bold\"") + ">" +
                       escaped(words) + "</words>";
    std::string sound;
    if (options.duration && options.bpm > 0) {
        if (const auto unit = beat_unit(*options.duration)) {
            double playing = options.bpm;
            std::string per_minute = std::to_string(options.bpm);
            if (options.bpm_upper > 0) {
                per_minute += "-" + std::to_string(options.bpm_upper);
                playing = std::nearbyint((options.bpm + options.bpm_upper) / 2.0);
            }
            if (!options.hide_metronome) {
                type += "</direction-type><direction-type><metronome>" + unit->first + "<per-minute>" +
                        per_minute + "</per-minute></metronome>";
            }
            sound = "<sound tempo=\"" + quarters_text(std::max(4.0, playing * unit->second)) + "\"/>";
        }
    }
    add_direction(type, "above", sound);
}

void rehearsal(std::string_view words, bool italic, bool bold) {
    std::string style;
    if (italic) style += " font-style=\"italic\"";
    if (bold) style += " font-weight=\"bold\"";
    add_direction("<rehearsal" + style + ">" + escaped(words) + "</rehearsal>");
}

void bar_line(int bar_type) {
    part* p = current();
    if (p == nullptr || bar_type < 1 || bar_type > 7) return;
    if (bar_type >= bar::start_repeat && bar_type <= bar::double_repeat) repeat_dots();
    item i;
    i.what = kind::barline;
    i.mark.make().bar = bar_type;
    insert_mark(*p, i);
}

void new_system() {
    add_mark(kind::system_break, "");
}

void ottava(int octaves) {
    part* p = current();
    if (p == nullptr) return;
    if (p->octave_shift != 0)
        add_direction("<octave-shift type=\"stop\" size=\"" +
                      std::to_string(std::abs(p->octave_shift) * 7 + 1) + "\"/>");
    p->octave_shift = octaves;
    if (octaves != 0) {
        // MusicXML names the shift by where the notes are printed: "down" for a bracket above (8va).
        add_direction(std::string("<octave-shift type=\"") + (octaves > 0 ? "down" : "up") + "\" size=\"" +
                          std::to_string(std::abs(octaves) * 7 + 1) + "\"/>",
                      octaves > 0 ? "above" : "below");
    }
}

void staff_lines(std::optional<int> lines) {
    const int count = lines.value_or(5);
    if (count < -1) return;
    if (count <= 0) {
        not_shown("staff lines stopped and started again");
        return;
    }
    add_mark(kind::staff_details,
             "<staff-details><staff-lines>" + std::to_string(count) + "</staff-lines></staff-details>");
}

void symbol(int code, std::optional<int> placement) {
    event_item* e = last_event();
    const std::string place = !placement || *placement == placement::neutral ? ""
                              : *placement == placement::above               ? " placement=\"above\""
                                                                             : " placement=\"below\"";
    switch (code) {
        case symbols::fermata:
            if (e)
                e->extras.make().notations.push_back(
                    placement == placement::below ? "<fermata type=\"inverted\"/>" : "<fermata/>");
            break;
        case symbols::shortfermata:
            if (e) e->extras.make().notations.push_back("<fermata>angled</fermata>");
            break;
        case symbols::longfermata:
            if (e) e->extras.make().notations.push_back("<fermata>square</fermata>");
            break;
        case symbols::trill:
            if (e) e->extras.make().notations.push_back("<ornaments><trill-mark" + place + "/></ornaments>");
            break;
        case symbols::start_trill_span:
            if (e)
                e->extras.make().notations.push_back("<ornaments><trill-mark" + place +
                                                     "/><wavy-line type=\"start\"/></ornaments>");
            break;
        case symbols::stop_trill_span:
            if (e) e->extras.make().notations.push_back("<ornaments><wavy-line type=\"stop\"/></ornaments>");
            break;
        case symbols::upbow:
            if (e) e->extras.make().notations.push_back("<technical><up-bow" + place + "/></technical>");
            break;
        case symbols::downbow:
            if (e) e->extras.make().notations.push_back("<technical><down-bow" + place + "/></technical>");
            break;
        case symbols::flageolet:
            if (e) e->extras.make().notations.push_back("<technical><harmonic" + place + "/></technical>");
            break;
        case symbols::snappizzicato:
            if (e)
                e->extras.make().notations.push_back("<technical><snap-pizzicato" + place + "/></technical>");
            break;
        case symbols::espressivo:
            not_shown("the espressivo sign");
            break;
        case symbols::start_text_span:
        case symbols::stop_text_span:
            not_shown("text spanners");
            break;
        default:
            break;
    }
}

void grace(bool open, int kind_code) {
    if (!open) return;
    // A kind outside the table opens a plain group, whose notes are no grace notes.
    if (kind_code < grace::plain || kind_code > grace::acciaccatura) {
        score.groups.push_back({group_frame::other});
        return;
    }
    score.groups.push_back({group_frame::grace});
    score.grace_kind = kind_code;
}

void tuplet(bool open, int numerator, int denominator) {
    if (!open) return;
    score.groups.push_back({group_frame::tuplet, numerator, denominator, 0});
    score.actual *= numerator;
    score.normal *= denominator;
}

void tremolo_group(int times) {
    not_shown("tremolo repeats (their notes are written out as they are played)");
    score.groups.push_back({group_frame::tremolo});
    repeat_start_of(times);
}

void stem(int direction) {
    if (part* p = current(); p && direction >= 0 && direction <= 2) p->stem = direction;
}

void head(int style) {
    if (part* p = current(); p && style >= 0 && style <= 4) p->head = style;
}

void group_closed() {
    if (score.groups.empty()) return;
    const group_frame g = score.groups.back();
    score.groups.pop_back();
    if (g.what == group_frame::grace) {
        score.grace_kind = 0;
        for (const auto& open : score.groups) {
            if (open.what == group_frame::grace) score.grace_kind = grace::plain;
        }
    } else if (g.what == group_frame::tremolo) {
        repeat_stop();
    } else if (g.what == group_frame::tuplet) {
        score.actual /= g.actual;
        score.normal /= g.normal;
        if (event_item* e = last_event(); e && g.first_event != 0) e->tuplet_stop = true;
    }
}

void left_out(std::string_view kind_name, bool music_differs) {
    if (music_differs)
        not_written(kind_name);
    else
        not_shown(kind_name);
}

// ---------------------------------------------------------------------------------------------------------------
// Laying out and writing

namespace {

struct meter_change {
    long long at;
    long long bar;
};

// Where the measures of a part begin: from the pickup and the meters, up to `end`.
std::vector<long long> bar_lines(const part& p, const std::vector<meter_change>& meters, long long end) {
    std::vector<long long> starts = {0};
    long long at = 0;
    if (p.partial > 0) {
        at = p.partial;
        starts.push_back(at);
    }
    std::size_t next = 0;
    long long bar = whole;
    while (at < end) {
        while (next < meters.size() && meters[next].at <= at) bar = meters[next++].bar;
        long long until = at + bar;
        if (next < meters.size() && meters[next].at < until) until = meters[next].at;
        at = until;
        starts.push_back(at);
    }
    if (starts.size() == 1) starts.push_back(whole);
    return starts;
}

// Text that grows by appending: the layout's measures and the file's lines. A constant piece is copied at
// the length the compiler knows, and the room is kept when the text is cleared, so that writing a note
// measures nothing and asks for no memory.
class text {
  public:
    template <std::size_t N>
    [[gnu::always_inline]] text& operator+=(const char (&piece)[N]) {
        constexpr std::size_t size = N - 1;
        if (room_.size() - used_ < size) grow(size);
        std::memcpy(room_.data() + used_, piece, size);
        used_ += size;
        return *this;
    }
    text& operator+=(std::string_view piece) {
        append(piece.data(), piece.size());
        return *this;
    }
    text& operator+=(char c) {
        if (room_.size() == used_) grow(1);
        room_[used_++] = c;
        return *this;
    }
    text& operator+=(const text& piece) {
        append(piece.room_.data(), piece.used_);
        return *this;
    }
    void append(const char* data, std::size_t size) {
        if (room_.size() - used_ < size) grow(size);
        std::memcpy(room_.data() + used_, data, size);
        used_ += size;
    }
    const char* data() const { return room_.data(); }
    std::size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    void clear() { used_ = 0; }
    /// Drops what was appended after `size`.
    void cut(std::size_t size) { used_ = std::min(used_, size); }

  private:
    [[gnu::noinline]] void grow(std::size_t size) {
        room_.resize(std::max(2 * room_.size(), used_ + size + 256));
    }

    std::string room_;
    std::size_t used_ = 0;
};

// What one lane writes in one measure.
struct lane_measure {
    text content;
    long long filled = 0;
};

struct measure {
    std::string attributes;
    text done;           // the lanes finished so far, with a backup before each after the first
    long long time = 0;  // where the lanes finished so far end in the measure
    std::vector<lane_measure> lanes;
    std::string left_barline, right_barline;
    bool new_system = false;
    long long length = 0;
};

// Makes `divisor` the greatest that also divides `ticks`.
void narrow(long long& divisor, long long ticks) {
    if (ticks % divisor != 0) divisor = std::gcd(divisor, ticks);
}

void append_number(text& out, long long value) {
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

// Lays a part out in measures and hands each over as soon as no lane can add to it any more, so that a part
// never stands in memory as a whole. The lanes go through the measures side by side; a lane whose items are
// not in time order (which nothing writes, but a lane could come out so) goes through all of them first, and
// the measures are handed over at the end.
class part_writer {
  public:
    // `opening`: what the first lane places before its own items.
    part_writer(const part& p, std::span<const item> opening, std::vector<long long> starts,
                long long divisor, long long* shared = nullptr)
        : p_(p), opening_(opening), starts_(std::move(starts)), divisor_(divisor), shared_(shared) {}

    // `hand_over(n, m)` gets measure n (from 0), complete.
    template <class Hand>
    void lay_out(std::size_t measure_count, Hand&& hand_over) {
        measures(measure_count);
        lanes_.clear();
        bool in_order = true;
        for (const lane& l : p_.lanes) {
            lanes_.push_back({&l, std::to_string(l.voice), 0, l.items.begin()});
            in_order = in_order &&
                       std::is_sorted(l.items.begin(), l.items.end(),
                                      [](const item& a, const item& b) { return a.at < b.at; }) &&
                       (l.items.empty() || l.items.front().at >= 0);
        }
        const auto hand_first = [&] {
            if (asked_measure_ == base_) asked_measure_ = std::size_t(-1);
            hand_over(base_, window_.front());
            spare_.push_back(std::move(window_.front()));
            window_.pop_front();
            ++base_;
        };
        if (in_order) {
            for (std::size_t k = 0; k < count_; ++k) {
                for (std::size_t n = 0; n < lanes_.size(); ++n) advance(n, k);
                for (std::size_t n = 0; n < lanes_.size(); ++n) finish_lane(k, n);
                // A bar line at the start of this measure may still have closed the one before.
                if (k > 0) hand_first();
            }
        } else {
            for (std::size_t n = 0; n < lanes_.size(); ++n) {
                advance(n, count_ - 1);
                for (std::size_t k = 0; k < count_; ++k) finish_lane(k, n);
            }
        }
        while (!window_.empty()) hand_first();
    }

    // The divisor that laying the part out with a divisor of 1 would leave in `shared`, where a look at its
    // events and places settles it; returns false where it does not. Every duration written is a piece of an
    // event or a distance between two places that a lane reaches (the starts of measures, the places of
    // items, the ends of events), so the divisor divides the common divisor of the pieces and is divided by
    // that of the pieces and places together: where these two agree, it is found.
    bool settle_divisor(std::size_t measure_count, long long& shared) {
        measures(measure_count);
        long long of_pieces = whole / 4;
        long long of_all = whole / 4;
        for (std::size_t k = 0; k <= count_; ++k) narrow(of_all, starts_[k]);
        for (const lane& l : p_.lanes) {
            for (const item& i : l.items) {
                if (i.at < 0) return false;
                narrow(of_all, i.at);
                if (i.what != kind::event || i.event.grace != 0) continue;
                narrow(of_all, i.at + i.event.length);
                split(i);
                for (const auto& held : pieces_) narrow(of_pieces, held.second.ticks);
            }
        }
        if (std::gcd(of_all, of_pieces) != of_pieces) return false;
        shared = std::gcd(shared, of_pieces);
        return true;
    }

  private:
    struct lane_state {
        const lane* l = nullptr;
        std::string voice_text;
        std::size_t next = 0;                    // the item of the opening to place next
        std::deque<item>::const_iterator own{};  // then the lane's own
        long long cursor = 0;                    // where the lane has reached
    };

    measure& at(std::size_t k) {
        // Most questions are about the measure asked about last.
        if (k == asked_measure_) return *answer_;
        while (base_ + window_.size() <= k) {
            const std::size_t index = base_ + window_.size();
            if (spare_.empty()) {
                window_.emplace_back();
            } else {
                window_.push_back(std::move(spare_.back()));
                spare_.pop_back();
                measure& m = window_.back();
                m.attributes.clear();
                m.done.clear();
                m.time = 0;
                m.left_barline.clear();
                m.right_barline.clear();
                m.new_system = false;
            }
            measure& m = window_.back();
            m.length = starts_[index + 1] - starts_[index];
            m.lanes.resize(lanes_.size());
            for (lane_measure& l : m.lanes) {
                l.content.clear();
                l.filled = 0;
            }
        }
        asked_measure_ = k;
        answer_ = &window_[k - base_];
        return *answer_;
    }

    lane_measure& of(std::size_t k) { return at(k).lanes[lane_n_]; }

    // Places the lane's items that fall in measures up to `k`; where its next item lies beyond, skips to the
    // end of measure k, as placing that item would.
    void advance(std::size_t n, std::size_t k) {
        lane_n_ = n;
        lane_ = &lanes_[n];
        const std::size_t lead = n == 0 ? opening_.size() : 0;
        const auto end = lane_->l->items.end();
        const auto next_item = [&]() -> const item* {
            if (lane_->next < lead) return &opening_[lane_->next];
            return lane_->own == end ? nullptr : &*lane_->own;
        };
        for (const item* i = next_item(); i != nullptr && measure_at(i->at) <= k; i = next_item()) {
            if (lane_->next < lead)
                ++lane_->next;
            else
                ++lane_->own;
            place(*i);
        }
        if (const item* i = next_item(); i != nullptr && k + 1 < count_)
            skip_to(std::min(i->at, starts_[k + 1]));
    }

    // Measures that the first lane leaves empty or short get rests up to their bar lines, so that the parts
    // keep step; the later lanes only fill what they began.
    void finish_lane(std::size_t k, std::size_t n) {
        lane_n_ = n;
        lane_ = &lanes_[n];
        measure& m = at(k);
        lane_measure& l = m.lanes[n];
        if (n == 0 && l.filled == 0 && m.length > 0) {
            l.content += "<note><rest measure=\"yes\"/><duration>";
            put_duration(l.content, m.length);
            l.content += "</duration>";
            voice_staff(l.content);
            l.content += "</note>";
            l.filled = m.length;
        } else if (l.filled < m.length && (n == 0 || !l.content.empty()) && k + 1 < count_) {
            forward(l.content, m.length - l.filled);
            l.filled = m.length;
        }
        if (!l.content.empty() || n == 0) {
            if (n > 0 && m.time > 0) {
                m.done += "<backup><duration>";
                put_duration(m.done, m.time);
                m.done += "</duration></backup>";
            }
            m.done += l.content;
            m.time = l.filled;
        }
        l.content.clear();
        l.filled = 0;
    }

    void voice_staff(text& out) const {
        out += "<voice>";
        out += lane_->voice_text;
        out += "</voice>";
        if (p_.staves > 1) {
            out += "<staff>";
            append_number(out, lane_->l->staff);
            out += "</staff>";
        }
    }

    void forward(text& out, long long ticks) {
        out += "<forward><duration>";
        put_duration(out, ticks);
        out += "</duration>";
        voice_staff(out);
        out += "</forward>";
    }

    // Skips from where the lane has reached to `to`, measure by measure.
    void skip_to(long long to) {
        long long& cursor = lane_->cursor;
        while (cursor < to) {
            const std::size_t k = measure_at(cursor);
            const long long room = k + 1 < starts_.size() ? starts_[k + 1] - cursor : to - cursor;
            const long long taken = std::min(to - cursor, room > 0 ? room : to - cursor);
            lane_measure& l = of(k);
            forward(l.content, taken);
            l.filled += taken;
            cursor += taken;
        }
    }

    // A duration in the file's divisions; a first pass with the divisor 1 finds the divisor that every
    // duration of the score shares.
    void put_duration(text& out, long long ticks) {
        if (shared_ != nullptr) share(ticks);
        // Durations repeat: the digits of the last one are kept.
        if (ticks != duration_ticks_) {
            duration_ticks_ = ticks;
            duration_digits_.clear();
            append_number(duration_digits_, ticks / divisor_);
        }
        out += duration_digits_;
    }

    std::size_t measure_at(long long when) const {
        // Most questions are about the measure asked about last.
        if (hint_ < count_ && starts_[hint_] <= when && (when < starts_[hint_ + 1] || hint_ + 1 == count_))
            return hint_;
        const auto it = std::upper_bound(starts_.begin(), starts_.end(), when);
        const auto k = static_cast<std::size_t>(it - starts_.begin());
        hint_ = std::min(k == 0 ? 0 : k - 1, count_ - 1);
        return hint_;
    }

    void place(const item& i) {
        skip_to(i.at);
        const std::size_t k = measure_at(i.at);
        measure& m = at(k);
        lane_measure& l = m.lanes[lane_n_];
        const bool at_start = i.at == starts_[k] && l.filled == 0;
        switch (i.what) {
            case kind::event:
                place_event(i);
                break;
            case kind::direction:
                l.content += i.mark.get().xml;
                break;
            case kind::key:
            case kind::clef:
            case kind::time:
            case kind::staff_details:
                if (at_start) {
                    attribute(m.attributes, i);
                } else {
                    std::string a;
                    attribute(a, i);
                    l.content += "<attributes>" + a + "</attributes>";
                }
                break;
            case kind::barline:
                barline(i);
                break;
            case kind::system_break:
                if (at_start)
                    m.new_system = true;
                else if (k + 1 < count_)
                    at(k + 1).new_system = true;
                break;
        }
    }

    // The attributes in MusicXML's order: key, time, staves, clef, staff details; a later one of a kind
    // replaces an earlier one at the same place.
    static void attribute(std::string& attributes, const item& i) {
        static constexpr std::array<std::pair<kind, const char*>, 4> order = {
            {{kind::key, "<key"},
             {kind::time, "<time"},
             {kind::clef, "<clef"},
             {kind::staff_details, "<staff-details"}}};
        std::size_t rank = 0;
        while (order[rank].first != i.what) ++rank;
        // Drop an earlier element of the same kind.
        if (const auto at = attributes.find(order[rank].second); at != std::string::npos) {
            const std::string tag = std::string(order[rank].second).substr(1);
            const auto end = attributes.find("</" + tag + ">", at);
            attributes.erase(at, end == std::string::npos ? 0 : end + tag.size() + 3 - at);
        }
        // Insert before the first element of a later kind.
        std::size_t insert = attributes.size();
        for (std::size_t later = rank + 1; later < order.size(); ++later) {
            if (const auto at = attributes.find(order[later].second); at != std::string::npos) {
                insert = std::min(insert, at);
            }
        }
        attributes.insert(insert, i.mark.get().xml);
    }

    void barline(const item& i) {
        const std::size_t k = measure_at(i.at);
        std::string* target = nullptr;
        std::string location = "right";
        if (i.at == starts_[k] && k > 0 && at(k).lanes[lane_n_].filled == 0) {
            target = &at(k - 1).right_barline;
        } else if (i.at == starts_[k + 1] || (k + 1 == count_ && i.at >= starts_[k])) {
            target = &at(k).right_barline;
        } else if (i.at == starts_[k]) {
            target = &at(k).left_barline;
            location = "left";
        } else {
            return;  // a bar line inside a measure: MusicXML draws bar lines between measures only
        }
        static constexpr std::array<const char*, 8> styles = {
            "", "regular", "light-light", "heavy-light", "light-heavy", "light-heavy", "light-heavy", "none"};
        // A repeat bar line of the score is a sign only (the score file's repeats are its own routines'): a
        // repeat element here would make a reader play the music again.
        std::string xml = "<barline location=\"" + location + "\"><bar-style>" +
                          styles[static_cast<std::size_t>(i.mark.get().bar)] + "</bar-style></barline>";
        *target = xml;
    }

    void place_event(const item& i) {
        const event_item& e = i.event;
        if (e.grace != 0) {
            lane_measure& l = of(measure_at(i.at));
            l.content += e.extras.get().before;
            write_piece(l, e, pieces_for(e.length, e.actual, e.normal).front(), true, true);
            l.content += e.extras.get().after;
            return;
        }
        split(i);
        lane_->cursor = i.at + e.length;
        for (std::size_t n = 0; n < pieces_.size(); ++n) {
            lane_measure& l = of(pieces_[n].first);
            if (n == 0) l.content += e.extras.get().before;
            write_piece(l, e, pieces_[n].second, n == 0, n + 1 == pieces_.size());
            if (n + 1 == pieces_.size()) l.content += e.extras.get().after;
        }
    }

    // The pieces that an event (no grace note) is written in, into pieces_ with their measures: split at the
    // bar lines, then into note values.
    void split(const item& i) {
        const event_item& e = i.event;
        pieces_.clear();
        long long when = i.at;
        long long left = e.length;
        while (left > 0) {
            const std::size_t k = measure_at(when);
            const long long room = k + 1 < starts_.size() ? starts_[k + 1] - when : left;
            const long long taken = std::min(left, room > 0 ? room : left);
            if (e.measure_rest && taken == starts_[k + 1] - starts_[k]) {
                pieces_.push_back({k, {.ticks = taken, .whole_measure = true}});
            } else {
                for (const auto& v : pieces_for(taken, e.actual, e.normal)) pieces_.push_back({k, v});
            }
            when += taken;
            left -= taken;
        }
    }

    // The bar lines of `measure_count` measures: a part whose own end earlier goes on in its last meter.
    void measures(std::size_t measure_count) {
        while (starts_.size() - 1 < measure_count)
            starts_.push_back(starts_.back() + (starts_.back() - starts_[starts_.size() - 2]));
        count_ = starts_.size() - 1;
    }

    // The pieces of the value asked about last are kept: events of one value follow each other.
    const piece_list& pieces_for(long long ticks, long long actual, long long normal) {
        if (ticks != asked_.ticks || actual != asked_.actual || normal != asked_.normal) {
            asked_ = {ticks, actual, normal};
            answered_ = pieces_of(ticks, actual, normal);
        }
        return answered_;
    }

    void share(long long ticks) { narrow(*shared_, ticks); }

    void write_piece(lane_measure& l, const event_item& e, const piece& value, bool first, bool last) {
        const bool whole_measure = value.whole_measure;
        const long long ticks = value.ticks;
        if (e.grace == 0) l.filled += ticks;
        if (shared_ != nullptr) {
            // The first pass wants the durations only.
            if (e.grace == 0) share(ticks);
            return;
        }
        text& out = l.content;
        const std::size_t count = std::max<std::size_t>(1, e.pitches.size());
        for (std::size_t k = 0; k < count; ++k) {
            out += e.spacer ? "<note print-object=\"no\">" : "<note>";
            if (e.grace != 0) {
                out += e.grace == grace::slashed || e.grace == grace::acciaccatura ? "<grace slash=\"yes\"/>"
                                                                                   : "<grace/>";
            }
            if (k > 0) out += "<chord/>";
            const written_pitch* w = e.pitches.empty() ? nullptr : &e.pitches[k];
            if (w == nullptr) {
                out += whole_measure ? "<rest measure=\"yes\"/>" : "<rest/>";
            } else {
                out += "<pitch><step>";
                out += step_letters[static_cast<std::size_t>(w->step)];
                out += "</step>";
                if (w->alter_quarters / 2 != 0) {
                    // Whole semitones: the quarter tone is left to the accidental (as MuseScore 3 reads it).
                    out += "<alter>";
                    append_number(out, w->alter_quarters / 2);
                    out += "</alter>";
                }
                out += "<octave>";
                if (w->octave >= 0 && w->octave <= 9)
                    out += static_cast<char>('0' + w->octave);
                else
                    append_number(out, w->octave);
                out += "</octave></pitch>";
            }
            if (e.grace == 0) {
                out += "<duration>";
                put_duration(out, ticks);
                out += "</duration>";
            }
            const bool tie_stop = w != nullptr && (!first || w->tie_stop);
            const bool tie_start = w != nullptr && (!last || e.m.tie);
            if (tie_stop) out += "<tie type=\"stop\"/>";
            if (tie_start) out += "<tie type=\"start\"/>";
            out += "<voice>";
            out += lane_->voice_text;
            out += "</voice>";
            if (!whole_measure) {
                out += "<type>";
                if (value.value != named_value_) {
                    named_value_ = value.value;
                    name_ = type_name(value.value);
                }
                out += name_;
                out += "</type>";
                for (int d = 0; d < value.dots; ++d) out += "<dot/>";
            }
            if (w != nullptr && (w->alter_quarters % 2 != 0 || std::abs(w->alter_quarters) == 4)) {
                out += "<accidental>";
                out += accidental_name(w->alter_quarters);
                out += "</accidental>";
            }
            if (!whole_measure && value.actual != value.normal) {
                out += "<time-modification><actual-notes>";
                append_number(out, value.actual);
                out += "</actual-notes><normal-notes>";
                append_number(out, value.normal);
                out += "</normal-notes></time-modification>";
            }
            if (e.stem == direction::up) out += "<stem>up</stem>";
            if (e.stem == direction::down) out += "<stem>down</stem>";
            static constexpr std::array<const char*, 5> heads = {"", "diamond", "diamond", "x", "circle-x"};
            if (e.head > 0) {
                out += "<notehead>";
                out += heads[static_cast<std::size_t>(e.head)];
                out += "</notehead>";
            }
            if (p_.staves > 1) {
                out += "<staff>";
                append_number(out, lane_->l->staff);
                out += "</staff>";
            }
            notations(out, e, w, k, first, last, tie_stop, tie_start, value.value);
            if (w != nullptr && k == 0 && first && e.grace == 0) {
                const auto& lyrics = e.extras.get().lyrics;
                for (std::size_t verse = 0; verse < lyrics.size(); ++verse) {
                    if (lyrics[verse].empty()) continue;
                    out += "<lyric number=\"";
                    append_number(out, static_cast<long long>(verse + 1));
                    out += "\">";
                    out += lyrics[verse];
                    out += "</lyric>";
                }
            }
            out += "</note>";
        }
    }

    // The <notations> of a written note, where it has any.
    void notations(text& out, const event_item& e, const written_pitch* w, std::size_t k, bool first,
                   bool last, bool tie_stop, bool tie_start, long long value) const {
        const std::size_t opened = out.size();
        out += "<notations>";
        const std::size_t inner = out.size();
        if (tie_stop) out += "<tied type=\"stop\"/>";
        if (tie_start) out += "<tied type=\"start\"/>";
        if (w != nullptr && k == 0) {
            if (first && e.m.slur == slurs::start) {
                out += "<slur type=\"start\" number=\"";
                out += lane_->voice_text;
                out += "\"/>";
            }
            if (last && e.m.slur == slurs::end) {
                out += "<slur type=\"stop\" number=\"";
                out += lane_->voice_text;
                out += "\"/>";
            }
        }
        if (k == 0 && first && e.tuplet_start) out += "<tuplet type=\"start\"/>";
        if (k == 0 && last && e.tuplet_stop) out += "<tuplet type=\"stop\"/>";
        // The sign on the chord's lowest note stands for the chord (MuseScore 3 takes it from there).
        if (w != nullptr && first && k == 0 && e.m.arpeggio != 0) {
            if (e.m.arpeggio == arpeggio::bracket) {
                out += "<non-arpeggiate type=\"bottom\"/>";
            } else {
                out += "<arpeggiate";
                out += e.m.arpeggio == arpeggio::up     ? " direction=\"up\""
                       : e.m.arpeggio == arpeggio::down ? " direction=\"down\""
                                                        : "";
                out += "/>";
            }
        }
        if (k == 0 && first) {
            for (const auto& sign : e.extras.get().notations) out += sign;
        }
        if (w != nullptr && k == 0 && first) {
            static constexpr std::array<const char*, 9> signs = {"",
                                                                 "<staccato/>",
                                                                 "<accent/>",
                                                                 "<tenuto/>",
                                                                 "<detached-legato/>",
                                                                 "<staccatissimo/>",
                                                                 "<strong-accent/>",
                                                                 "",
                                                                 "<accent/><staccato/>"};
            if (e.m.articulation >= 1 && e.m.articulation <= 8 &&
                e.m.articulation != articulations::stopped) {
                out += "<articulations>";
                out += signs[static_cast<std::size_t>(e.m.articulation)];
                out += "</articulations>";
            }
            if (e.m.articulation == articulations::stopped) out += "<technical><stopped/></technical>";
            if (e.m.tremolo > 0) {
                // Strokes through the stem beyond the note's own flags.
                int strokes = 0;
                for (long long v = whole / e.m.tremolo; v < whole / 4 && v < value; v *= 2) ++strokes;
                out += "<ornaments><tremolo type=\"single\">";
                append_number(out, std::clamp(strokes, 1, 8));
                out += "</tremolo></ornaments>";
            }
        }
        if (w != nullptr && first && w->finger != 0) {
            static constexpr std::array<const char*, 3> places = {"", " placement=\"above\"",
                                                                  " placement=\"below\""};
            out += "<technical><fingering";
            out += places[static_cast<std::size_t>(e.m.fingering_placement)];
            out += ">";
            append_number(out, w->finger);
            out += "</fingering></technical>";
        }
        if (out.size() == inner)
            out.cut(opened);
        else
            out += "</notations>";
    }

    const part& p_;
    std::span<const item> opening_;
    std::vector<long long> starts_;
    long long divisor_;
    long long* shared_;
    std::size_t count_ = 0;         // measures
    mutable std::size_t hint_ = 0;  // the measure asked about last
    std::vector<lane_state> lanes_;
    std::size_t lane_n_ = 0;  // the lane being laid out
    lane_state* lane_ = nullptr;
    std::deque<measure> window_;  // the measures not handed over yet, from base_ on
    std::size_t asked_measure_ = std::size_t(-1);
    measure* answer_ = nullptr;
    std::size_t base_ = 0;
    std::vector<measure> spare_;  // handed over, for reuse
    std::vector<std::pair<std::size_t, piece>> pieces_;
    duration asked_{-1, 0, 0};
    piece_list answered_;
    long long named_value_ = -1;  // the note value named last, and its name
    std::string_view name_;
    long long duration_ticks_ = -1;  // the duration written last, and its digits
    text duration_digits_;
};

// The verses of a part go to its notes in order: a tied-to note and a rest take no syllable, "_" skips a
// note, "--" joins two syllables, "__" draws an extender.
void give_lyrics(part& p) {
    for (std::size_t verse = 0; verse < p.verses.size(); ++verse) {
        const auto& words = p.verses[verse];
        std::size_t w = 0;
        bool continues = false;  // a hyphen came before the syllable
        for (item& i : p.lanes[0].items) {
            if (w >= words.size()) break;
            if (i.what != kind::event || i.event.pitches.empty() || i.event.grace != 0) continue;
            if (i.event.pitches[0].tie_stop) continue;
            auto& lyrics = i.event.extras.make().lyrics;
            lyrics.resize(p.verses.size());
            while (w < words.size() && (words[w] == "--" || words[w] == "__")) ++w;
            if (w >= words.size()) break;
            const std::string syllable = words[w++];
            if (syllable == "_") continue;
            const bool hyphen_after = w < words.size() && words[w] == "--";
            const bool extender = w < words.size() && words[w] == "__";
            const char* syllabic =
                continues ? (hyphen_after ? "middle" : "end") : (hyphen_after ? "begin" : "single");
            std::string text;
            for (const char c : syllable) text += c == '~' ? ' ' : c;
            lyrics[verse] = std::string("<syllabic>") + syllabic + "</syllabic><text>" + escaped(text) +
                            "</text>" + (extender ? "<extend/>" : "");
            continues = hyphen_after;
        }
    }
}

// A measure of a part as the file holds it; the first one opens with the part's divisions, its staves and its
// transposition.
void write_measure(text& out, const part& p, std::size_t n, const measure& m, long long divisor) {
    out += "    <measure number=\"";
    append_number(out, static_cast<long long>(p.partial > 0 ? n : n + 1));
    out += "\"";
    if (n == 0 && p.partial > 0) out += " implicit=\"yes\"";
    out += ">";
    if (m.new_system && n > 0) out += "<print new-system=\"yes\"/>";
    out += m.left_barline;
    if (n > 0) {
        if (!m.attributes.empty()) {
            out += "<attributes>";
            out += m.attributes;
            out += "</attributes>";
        }
    } else {
        std::string attributes =
            "<divisions>" + std::to_string(whole / 4 / divisor) + "</divisions>" + m.attributes;
        if (p.staves == 2) {
            // The upper staff's clef is the part's own; the lower one reads the bass clef.
            const auto clef_at = attributes.find("<clef");
            const auto clef_end = attributes.find("</clef>", clef_at) + 7;
            attributes.insert(clef_end, "<clef number=\"2\"><sign>F</sign><line>4</line></clef>");
            attributes.insert(clef_at, "<staves>2</staves>");
        }
        if (p.transpose_midi != p.transpose_score) {
            const int chromatic = p.transpose_midi - p.transpose_score;
            const int octaves = (chromatic >= 0 ? chromatic : chromatic - 11) / 12;
            const int within = chromatic - 12 * octaves;
            attributes +=
                "<transpose><diatonic>" + std::to_string(flat_letter[static_cast<std::size_t>(within)]) +
                "</diatonic><chromatic>" + std::to_string(within) + "</chromatic>" +
                (octaves != 0 ? "<octave-change>" + std::to_string(octaves) + "</octave-change>" : "") +
                "</transpose>";
        }
        out += "<attributes>";
        out += attributes;
        out += "</attributes>";
    }
    out += m.done;
    out += m.right_barline;
    out += "</measure>\n";
}

void write_part_list(std::ostream& out) {
    out << "  <part-list>\n";
    const auto group_of = [](int type) {
        return type == staff_type::piano || type == staff_type::second_piano               ? 1
               : type == staff_type::staff_group || type == staff_type::second_staff_group ? 2
               : type == staff_type::grand_staff || type == staff_type::second_grand_staff ? 3
                                                                                           : 0;
    };
    int group_number = 0;
    for (std::size_t k = 0; k < score.parts.size(); ++k) {
        const part& p = score.parts[k];
        const int type = p.staff_type;
        const bool starts = group_of(type) != 0 && (k == 0 || score.parts[k - 1].staff_type != type);
        if (starts) {
            ++group_number;
            out << "    <part-group type=\"start\" number=\"" << group_number << "\"><group-symbol>"
                << (group_of(type) == 2 ? "bracket" : "brace") << "</group-symbol>"
                << (group_of(type) == 3 || group_of(type) == 1 ? "<group-barline>yes</group-barline>" : "")
                << "</part-group>\n";
        }
        out << "    <score-part id=\"P" << k + 1 << "\"><part-name"
            << (p.show_name && !p.name.empty() ? "" : " print-object=\"no\"") << ">" << escaped(p.name)
            << "</part-name>";
        out << "<score-instrument id=\"P" << k + 1 << "-I1\"><instrument-name>" << escaped(p.name)
            << "</instrument-name></score-instrument>";
        out << "<midi-instrument id=\"P" << k + 1 << "-I1\"><midi-channel>"
            << (k % 15 + 1 + (k % 15 >= 9 ? 1 : 0)) << "</midi-channel><midi-program>"
            << (p.program == 0 ? 1 : p.program) << "</midi-program></midi-instrument></score-part>\n";
        const bool ends =
            group_of(type) != 0 && (k + 1 == score.parts.size() || score.parts[k + 1].staff_type != type);
        if (ends) out << "    <part-group type=\"stop\" number=\"" << group_number << "\"/>\n";
    }
    out << "  </part-list>\n";
}

}  // namespace

std::string finish(const FooterOptions& options) {
    detail::writing = false;
    if (options.polymetric)
        not_shown("polymetric staves (every part's measures follow the meters of the first staff with any)");
    // Meters: a staff without any follows those of the first staff that has some (the staves share their
    // timing), and so does its pickup.
    const auto has_meter = [](const part& p) {
        return std::any_of(p.lanes[0].items.begin(), p.lanes[0].items.end(),
                           [](const item& i) { return i.what == kind::time; });
    };
    const auto leading = std::find_if(score.parts.begin(), score.parts.end(), has_meter);
    long long end = 0;
    for (part& p : score.parts) {
        if (leading != score.parts.end() && &p != &*leading) {
            if (options.polymetric) {
                auto& items = p.lanes[0].items;
                items.erase(std::remove_if(items.begin(), items.end(),
                                           [](const item& i) { return i.what == kind::time; }),
                            items.end());
            }
            if (!has_meter(p)) {
                auto& items = p.lanes[0].items;
                for (const item& t : leading->lanes[0].items) {
                    if (t.what != kind::time) continue;
                    const auto at = std::find_if(items.begin(), items.end(),
                                                 [&t](const item& i) { return i.at >= t.at; });
                    items.insert(at, t);
                }
            }
            if (p.partial < 0) p.partial = leading->partial;
        }
        end = std::max(end, end_of(p));
    }
    // What every part opens with unless it says otherwise: no key, 4/4, the treble clef; the first lane of
    // every part places these before its own items.
    std::array<item, 3> opening;
    for (std::size_t k = 0; const auto& [what, xml] :
                            {std::pair{kind::key, "<key><fifths>0</fifths></key>"},
                             std::pair{kind::time, "<time><beats>4</beats><beat-type>4</beat-type></time>"},
                             std::pair{kind::clef, "<clef><sign>G</sign><line>2</line></clef>"}}) {
        opening[k].what = what;
        opening[k++].mark.make().xml = xml;
    }
    std::vector<std::vector<meter_change>> meters(score.parts.size());
    for (std::size_t k = 0; k < score.parts.size(); ++k) {
        meters[k].push_back({0, whole * opening[1].mark.get().numerator / opening[1].mark.get().denominator});
        for (const item& i : score.parts[k].lanes[0].items) {
            if (i.what == kind::time)
                meters[k].push_back({i.at, whole * i.mark.get().numerator / i.mark.get().denominator});
        }
    }
    std::vector<std::vector<long long>> starts;
    std::size_t measure_count = 1;
    for (std::size_t k = 0; k < score.parts.size(); ++k) {
        starts.push_back(bar_lines(score.parts[k], meters[k], std::max(end, end_of(score.parts[k]))));
        measure_count = std::max(measure_count, starts.back().size() - 1);
    }
    for (part& p : score.parts) give_lyrics(p);
    long long divisor = whole / 4;
    for (std::size_t k = 0; k < score.parts.size(); ++k) {
        part_writer trial(score.parts[k], opening, starts[k], 1, &divisor);
        if (!trial.settle_divisor(measure_count, divisor))
            trial.lay_out(measure_count, [](std::size_t, const measure&) {});
    }

    const std::string temporary = score.path + ".part" + std::to_string(::getpid());
    {
        fresh_file::stream out(temporary);
        if (!out.is_open()) throw error("footer: cannot write the MusicXML file " + score.path);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
               "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
               "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
               "<score-partwise version=\"4.0\">\n";
        out << "  <work><work-title>" << escaped(score.title) << "</work-title></work>\n";
        out << "  <identification>";
        if (!score.composer.empty())
            out << "<creator type=\"composer\">" << escaped(score.composer) << "</creator>";
        out << "<encoding><software>Stavewright</software></encoding></identification>\n";
        if (!score.subtitle.empty() || !score.dedication.empty()) {
            if (!score.subtitle.empty()) {
                out << "  <credit page=\"1\"><credit-type>subtitle</credit-type><credit-words>"
                    << escaped(score.subtitle) << "</credit-words></credit>\n";
            }
        }
        write_part_list(out);
        for (std::size_t k = 0; k < score.parts.size(); ++k) {
            const part& p = score.parts[k];
            out << "  <part id=\"P" << k + 1 << "\">\n";
            part_writer writer(p, opening, starts[k], divisor);
            text line;
            writer.lay_out(measure_count, [&](std::size_t n, const measure& m) {
                line.clear();
                write_measure(line, p, n, m, divisor);
                out.write(line.data(), static_cast<std::streamsize>(line.size()));
            });
            out << "  </part>\n";
        }
        out << "</score-partwise>\n";
        out.flush();
        if (!out) throw error("footer: cannot write the MusicXML file " + score.path);
    }
    std::error_code failed;
    std::filesystem::rename(temporary, score.path, failed);
    if (failed) {
        std::filesystem::remove(temporary, failed);
        throw error("footer: cannot write the MusicXML file " + score.path);
    }
    for (const auto& [notice, music_differs] : score.notices) {
        std::cerr << (music_differs ? "MusicXML: not written (its notes differ from the score's): "
                                    : "MusicXML: left out: ")
                  << notice << "\n";
    }
    return score.path;
}

std::vector<std::pair<std::string, bool>> notices() {
    return {score.notices.begin(), score.notices.end()};
}

}  // namespace stavewright::musicxml
