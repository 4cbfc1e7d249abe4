// Notation controls: spanning groups, repeats and measure brackets, inline marks, note-head and ornament
// switches.

#include <array>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixed_width.hpp"
#include "frame.hpp"
#include "musicxml.hpp"
#include "notes.hpp"
#include "output.hpp"
#include "scratch.hpp"
#include "spelling.hpp"
#include "stavewright/stavewright.hpp"
#include "text.hpp"

namespace stavewright {
namespace {

// A count in 1 column up to 9 and in 2 columns up to 99; anything that would turn into asterisks is refused.
std::string count_field(int value, std::string_view routine, std::string_view what) {
    return fixed_width::checked_integer(value, value <= 9 ? 1 : 2, routine, what);
}

// The text of a code from a table that starts at code `first`, or empty for a code outside it.
template <std::size_t N>
std::string_view table_entry(const std::array<std::string_view, N>& table, int code, int first) {
    if (code < first || code - first >= static_cast<int>(N)) return {};
    return table[static_cast<std::size_t>(code - first)];
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Spanning groups

namespace {

void close_group(std::string_view routine) {
    output::require_score(routine);
    output::fragment(" }");
}

}  // namespace

void start_grace(int grace_type) {
    output::require_score("start_grace");
    static constexpr std::array<std::string_view, 4> commands = {"  \\grace ", "  \\slashedGrace ",
                                                                 "  \\appoggiatura ", "  \\acciaccatura "};
    output::fragment(std::string(table_entry(commands, grace_type, 1)) + "{");
    if (musicxml::on()) musicxml::grace(true, grace_type);
}

void stop_grace() {
    close_group("stop_grace");
    if (musicxml::on()) musicxml::group_closed();
}

void start_tuplet(int numerator, int denominator, int span) {
    constexpr std::string_view routine = "start_tuplet";
    output::require_score(routine);
    // The group lasts a whole, half, quarter, eighth or sixteenth note; any other span has no duration of its
    // own (3 sixteenths would write the group duration "5", which LilyPond cannot read).
    if (span != 1 && span != 2 && span != 4 && span != 8 && span != 16) {
        throw error("start_tuplet: span " + std::to_string(span) + " is none of 1, 2, 4, 8, 16 sixteenths");
    }
    // A zero in the fraction leaves notes without duration (or a score LilyPond skips).
    if (numerator < 1 || denominator < 1) {
        throw error("start_tuplet: the tuplet " + std::to_string(numerator) + "/" +
                    std::to_string(denominator) + " needs a numerator and a denominator of at least 1");
    }
    const std::string fraction =
        count_field(numerator, routine, "numerator") + "/" + count_field(denominator, routine, "denominator");
    output::fragment("  \\tuplet " + fraction + " " + std::to_string(16 / span) + " {");
    if (musicxml::on()) musicxml::tuplet(true, numerator, denominator);
}

void stop_tuplet() {
    close_group("stop_tuplet");
    if (musicxml::on()) musicxml::group_closed();
}

void start_trem(int times) {
    constexpr std::string_view routine = "start_trem";
    output::require_score(routine);
    // Repeated no times, the notes would take no time at all and every later bar check would fail.
    if (times < 1) throw error("start_trem: times " + std::to_string(times) + " is below 1");
    output::fragment("  \\repeat tremolo " + count_field(times, routine, "times") + " {");
    if (musicxml::on()) musicxml::tremolo_group(times);
}

void stop_trem() {
    close_group("stop_trem");
    if (musicxml::on()) musicxml::group_closed();
}

void stop_any() {
    close_group("stop_any");
    if (musicxml::on()) musicxml::group_closed();
}

void bar_check() {
    output::require_score("bar_check");
    output::line(" |");
}

// ---------------------------------------------------------------------------------------------------------------
// Repeats and measure brackets

namespace {

// "temp_REPEATS" holds one record per repeat or measure-counter bracket that is open, in the order they were
// opened: " T" a percent repeat, " F" a volta repeat, " F B" a volta repeat that opened its own bracket, " B"
// a bracket that start_bracket opened by itself. The first field is the percent flag that stop_repeat needs;
// each stop_repeat takes the record of the repeat it closes, so that nested repeats do not lose each other's
// state.
constexpr std::string_view percent_record = " T";
constexpr std::string_view volta_record = " F";
constexpr std::string_view bracketed_volta_record = " F B";
constexpr std::string_view bracket_record = " B";

std::vector<std::string> open_spans(std::string_view routine) {
    if (!scratch::exists(scratch::file::repeats)) return {};
    return scratch::records(scratch::file::repeats, routine);
}

void keep_open_spans(const std::vector<std::string>& spans) {
    scratch::create(scratch::file::repeats);
    for (const auto& span : spans) scratch::append(scratch::file::repeats, span);
}

// The span that holds the open bracket, if there is one (LilyPond counts one passage at a time).
std::optional<std::size_t> open_bracket(const std::vector<std::string>& spans) {
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].ends_with('B')) return i;
    }
    return std::nullopt;
}

void refuse_second_bracket(const std::vector<std::string>& spans, std::string_view routine) {
    if (open_bracket(spans)) {
        throw error(std::string(routine) +
                    ": a measure-counter bracket is already open; stop it before another one starts");
    }
}

// The count stays set for every measure of the passage (LilyPond draws one counter per measure) until the
// bracket stops.
void write_bracket_start(const std::string& count) {
    output::line("  \\override Staff.MeasureCounter.count-from = " + count);
    output::line("  \\startMeasureCount");
}

void write_bracket_stop() {
    output::line("  \\stopMeasureCount");
    output::line("  \\revert Staff.MeasureCounter.count-from");
}

// The alternative endings. "temp_REPEATS" says which repeats are open; how many times each is played, and
// where the endings stand, is kept here for the score in progress (the records stay as they are).
struct ending_state {
    unsigned long long score = 0;  // output::score_number() of the score this belongs to
    std::vector<int> times{};      // of each open repeat, in the order of their records
    // The volta repeat that stop_repeat closed last, and where in the score file: its endings start right
    // there or never.
    std::optional<std::pair<int, unsigned long long>> closed_volta{};
    struct endings {
        int times = 2;                 // of the repeat they belong to
        int count = 0;                 // endings begun so far
        bool open = false;             // the ending `count` is open
        std::size_t repeats_open = 0;  // repeats open around the endings
        unsigned long long at = 0;     // where the ending `count` closed
    };
    std::vector<endings> open_endings{};
};
ending_state endings_kept;

ending_state& ending_state_now() {
    if (endings_kept.score != output::score_number()) endings_kept = {.score = output::score_number()};
    return endings_kept;
}

std::size_t repeats_in(const std::vector<std::string>& spans) {
    std::size_t count = 0;
    for (const auto& span : spans) count += span != bracket_record;
    return count;
}

// A repeat cannot close across the endings of an inner one, nor can another repeat open between two endings
// (LilyPond would take it for one more ending).
void refuse_across_endings(const ending_state& state, std::size_t repeats_after, std::string_view routine) {
    if (state.open_endings.empty()) return;
    const auto& inner = state.open_endings.back();
    if (!inner.open) {
        throw error(std::string(routine) +
                    ": the endings of a repeat are still open; start the next one or close the last with "
                    "stop_ending(true)");
    }
    if (repeats_after < inner.repeats_open) {
        throw error(std::string(routine) + ": an ending is still open; close it with stop_ending first");
    }
}

}  // namespace

void start_repeat(int times, bool percent) {
    constexpr std::string_view routine = "start_repeat";
    output::require_score(routine);

    const std::string count = count_field(times, routine, "times");
    const bool brackets = scratch::first_flag(scratch::file::repetiton_brackets, routine);
    auto spans = open_spans(routine);
    const bool is_percent = percent;
    const bool bracketed = brackets && !is_percent;
    if (bracketed) refuse_second_bracket(spans, routine);
    auto& state = ending_state_now();
    refuse_across_endings(state, repeats_in(spans) + 1, routine);

    if (bracketed) write_bracket_start(count);
    if (!is_percent && !brackets && times > 2) {
        output::fragment("  \\mark \\markup {\"");
        output::fragment(count);
        output::fragment("x\"} \\repeat");
        output::fragment(" ");
    } else {
        output::fragment("  \\repeat ");
    }
    output::fragment(is_percent ? "percent " : "volta ");
    output::fragment(count + " {");

    spans.emplace_back(is_percent ? percent_record : bracketed ? bracketed_volta_record : volta_record);
    keep_open_spans(spans);
    state.times.resize(repeats_in(spans) - 1, 2);
    state.times.push_back(times);
    state.closed_volta.reset();
    if (musicxml::on()) musicxml::repeat_start(times);
}

void stop_repeat() {
    constexpr std::string_view routine = "stop_repeat";
    output::require_score(routine);

    auto spans = open_spans(routine);
    auto repeat = spans.end();
    for (auto it = spans.begin(); it != spans.end(); ++it) {
        if (*it != bracket_record) repeat = it;
    }
    if (repeat == spans.end()) throw error("stop_repeat: no repeat is open");
    const bool closes_bracket = *repeat == bracketed_volta_record;
    const bool volta = *repeat != percent_record;
    auto& state = ending_state_now();
    const std::size_t repeats = repeats_in(spans);
    refuse_across_endings(state, repeats - 1, routine);
    const int times = repeats <= state.times.size() ? state.times[repeats - 1] : 2;

    output::fragment(" }");
    if (closes_bracket) write_bracket_stop();

    spans.erase(repeat);
    keep_open_spans(spans);
    state.times.resize(repeats - 1, 2);
    state.closed_volta.reset();
    // The count bracket of a repeat stops after its closing brace, where endings could no longer follow.
    if (volta && !closes_bracket) state.closed_volta = {times, output::position()};
    if (musicxml::on()) musicxml::repeat_stop();
}

void start_ending() {
    constexpr std::string_view routine = "start_ending";
    output::require_score(routine);

    auto& state = ending_state_now();
    const auto here = output::position();
    if (state.closed_volta && state.closed_volta->second == here) {
        const int times = state.closed_volta->first;
        // The first ending is played on the first times through: a repeat of fewer than 2 times has
        // no place for two endings.
        if (times < 2) {
            throw error("start_ending: a repeat played " + std::to_string(times) +
                        " times takes no endings (2 times at least)");
        }
        output::fragment(" \\alternative { {");
        state.closed_volta.reset();
        state.open_endings.push_back({.times = times,
                                      .count = 1,
                                      .open = true,
                                      .repeats_open = repeats_in(open_spans(routine)),
                                      .at = 0});
        if (musicxml::on()) musicxml::ending_start();
        return;
    }
    if (!state.open_endings.empty() && !state.open_endings.back().open &&
        state.open_endings.back().at == here) {
        auto& endings = state.open_endings.back();
        if (endings.count == endings.times) {
            throw error("start_ending: a repeat played " + std::to_string(endings.times) +
                        " times takes at most " + std::to_string(endings.times) + " endings");
        }
        output::fragment(" {");
        ++endings.count;
        endings.open = true;
        if (musicxml::on()) musicxml::ending_start();
        return;
    }
    throw error(
        "start_ending: an ending follows stop_repeat of a volta repeat without a count bracket, or the "
        "stop_ending of the ending before it, with nothing in between");
}

void stop_ending(bool last) {
    constexpr std::string_view routine = "stop_ending";
    output::require_score(routine);

    auto& state = ending_state_now();
    if (state.open_endings.empty() || !state.open_endings.back().open)
        throw error("stop_ending: no ending is open");
    auto& endings = state.open_endings.back();
    if (repeats_in(open_spans(routine)) > endings.repeats_open)
        throw error("stop_ending: a repeat inside the ending is still open; close it with stop_repeat first");
    if (last && endings.count < 2) throw error("stop_ending: a repeat takes 2 endings at least");

    output::fragment(last ? " } }" : " }");
    state.closed_volta.reset();
    if (last) {
        state.open_endings.pop_back();
    } else {
        endings.open = false;
        endings.at = output::position();
    }
    if (musicxml::on()) musicxml::ending_stop(last);
}

void start_bracket(int times) {
    constexpr std::string_view routine = "start_bracket";
    output::require_score(routine);
    if (musicxml::on()) musicxml::left_out("measure-counter brackets");
    const std::string count = count_field(times, routine, "times");
    auto spans = open_spans(routine);
    refuse_second_bracket(spans, routine);

    write_bracket_start(count);

    spans.emplace_back(bracket_record);
    keep_open_spans(spans);
}

void stop_bracket() {
    constexpr std::string_view routine = "stop_bracket";
    output::require_score(routine);
    if (musicxml::on()) musicxml::left_out("measure-counter brackets");
    auto spans = open_spans(routine);
    const auto bracket = open_bracket(spans);
    if (!bracket) throw error("stop_bracket: no measure-counter bracket is open");

    write_bracket_stop();

    // A repeat whose bracket stops early stays open as a plain volta repeat.
    auto& span = spans[*bracket];
    if (span == bracket_record) {
        spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(*bracket));
    } else {
        span = volta_record;
    }
    keep_open_spans(spans);
}

// ---------------------------------------------------------------------------------------------------------------
// Inline marks

void tie() {
    output::require_score("tie");
    output::fragment("~");
    if (musicxml::on()) musicxml::attach({.tie = true});
}

void tie_type(int tie_style) {
    output::require_score("tie_type");
    if (musicxml::on()) musicxml::left_out("tie styles (all ties are solid)");
    static constexpr std::array<std::string_view, 5> styles = {" \\tieSolid", " \\tieDashed", " \\tieDotted",
                                                               " \\tieHalfDashed", " \\tieHalfSolid"};
    if (const auto text = table_entry(styles, tie_style, 0); !text.empty()) output::fragment(text);
}

void stem(int direction) {
    output::require_score("stem");
    static constexpr std::array<std::string_view, 3> directions = {" \\stemNeutral", " \\stemUp",
                                                                   " \\stemDown"};
    if (const auto text = table_entry(directions, direction, 0); !text.empty()) output::fragment(text);
    if (musicxml::on()) musicxml::stem(direction);
}

void change_staff(std::string_view staff_ref) {
    output::require_score("change_staff");
    const auto ref = strings::without_trailing_blanks(staff_ref);
    const bool printable = ref.size() == 1 && ref[0] > ' ' && ref[0] < 127;
    if (!printable) {
        throw error("change_staff: the staff reference \"" + std::string(staff_ref) +
                    "\" is not one printable character");
    }
    output::fragment(" \\change Staff = " + strings::quoted(ref));
    if (musicxml::on()) musicxml::left_out("notes moved to another staff by change_staff", true);
}

void line_break() {
    output::require_score("line_break");
    output::block("\n  \\break\n");
    if (musicxml::on()) musicxml::new_system();
}

void key(int pitch, int mode) {
    constexpr std::string_view routine = "key";
    output::require_score(routine);
    const int remainder = pitch % 12;  // negative for a negative pitch, which names no key
    if (remainder < 0) return;
    // Major keys on a black key take the flat name ("des"), minor keys the sharp one ("cis").
    const Spelling tonic = spelling::of_pitch_class(remainder, mode != mode::major);
    detail::record_key_signature(spelling::key_fifths(tonic, mode, routine));
    output::line("  \\key " + std::string(spelling::name(tonic, routine)) +
                 (mode == mode::major ? " \\major" : " \\minor"));
    if (musicxml::on()) musicxml::key_signature(spelling::key_fifths(tonic, mode, routine), mode);
}

void spelled_key(const Spelling& tonic, int mode) {
    constexpr std::string_view routine = "spelled_key";
    output::require_score(routine);
    const auto name = spelling::name(tonic, routine);
    const int fifths = spelling::key_fifths(tonic, mode, routine);
    if (fifths < -7 || fifths > 7) {
        throw error(std::string(routine) + ": the key of " + std::string(name) +
                    (mode == mode::major ? " major" : " minor") + " needs " +
                    std::to_string(std::abs(fifths)) + (fifths > 0 ? " sharps" : " flats") +
                    "; a key holds at most 7");
    }
    detail::record_key_signature(fifths);
    output::line("  \\key " + std::string(name) + (mode == mode::major ? " \\major" : " \\minor"));
    if (musicxml::on()) musicxml::key_signature(fifths, mode);
}

void ottava(int octaves) {
    output::require_score("ottava");
    if (octaves < -2 || octaves > 2) {
        throw error("ottava: " + std::to_string(octaves) + " octaves lie outside -2 to 2");
    }
    output::fragment(" \\ottava #" + fixed_width::integer(octaves, octaves < 0 ? 2 : 1));
    if (musicxml::on()) musicxml::ottava(octaves);
}

void barline(int bar_type) {
    output::require_score("barline");
    static constexpr std::array<std::string_view, 7> bar_texts = {
        " \\bar \"|\" ",    " \\bar \"||\" ", " \\bar \".|:\" ", " \\bar \":|.\" ",
        " \\bar \":..:\" ", " \\bar \"|.\" ", " \\bar \"\" ",
    };
    if (const auto text = table_entry(bar_texts, bar_type, 1); !text.empty()) output::line(text);
    if (musicxml::on()) musicxml::bar_line(bar_type);
}

namespace {

// The letter of the staff being written when it shares a staff with others as voices (a voice group), or 0.
// The score block joins such staves with "\\\\", which names their voices "1" and "2"; a passage of two
// voices of their own, written with "\\\\" too, would land in the same two voices (a tie in one staff tying
// the other's notes). Their own voices get names of their own instead.
char merged_staff_letter(std::string_view routine) {
    if (!scratch::exists(scratch::file::staff_ref_name)) return 0;
    const auto records = scratch::records(scratch::file::staff_ref_name, routine);
    if (records.empty()) return 0;
    std::istringstream fields(records.back());
    std::string letter, show;
    int voice_group = 0;
    fields >> letter >> show >> voice_group;
    return fields && voice_group != 0 && letter.size() == 1 ? letter[0] : 0;
}

std::string own_voice(char letter, std::string_view number, std::string_view setting) {
    return "\\context Voice = \"" + std::string(1, letter) + std::string(number) + "\" { \\" +
           std::string(setting);
}

}  // namespace

void start_top_voice() {
    constexpr std::string_view routine = "start_top_voice";
    output::require_score(routine);
    if (musicxml::on()) musicxml::voices(0);
    if (const char letter = merged_staff_letter(routine)) {
        output::fragment("  << " + own_voice(letter, "1", "voiceOne"));
        return;
    }
    output::fragment("  << {");
}

void stop_top_start_bottom_voice() {
    constexpr std::string_view routine = "stop_top_start_bottom_voice";
    output::require_score(routine);
    if (musicxml::on()) musicxml::voices(1);
    if (const char letter = merged_staff_letter(routine)) {
        output::fragment(" } " + own_voice(letter, "2", "voiceTwo"));
        return;
    }
    output::fragment(" } \\\\ {");
}

void stop_bottom_voice() {
    output::require_score("stop_bottom_voice");
    if (musicxml::on()) musicxml::voices(2);
    output::line(" } >>");
}

// ---------------------------------------------------------------------------------------------------------------
// Note-head and ornament switches

void al_niente(int on) {
    output::require_score("al_niente");
    output::line(on == 1 ? "  \\override Hairpin.circled-tip = ##t" : "  \\revert Hairpin.circled-tip");
    if (musicxml::on()) musicxml::left_out("circled hairpin tips");
}

void pitchedtrill_on() {
    output::require_score("pitchedtrill_on");
    output::fragment(" \\pitchedTrill");
    if (musicxml::on()) musicxml::left_out("pitched trills (their auxiliary note)");
}

void pitchedtrill_note(int pitch, bool sharp_flag) {
    constexpr std::string_view routine = "pitchedtrill_note";
    output::require_score(routine);
    // A rest or spacer in place of the auxiliary note would leave the trill without its pitch.
    if (pitch < 1) {
        throw error("pitchedtrill_note: pitch " + std::to_string(pitch) + " is no note (a pitch from 1 up)");
    }
    std::string text = " ";
    detail::append_pitch(text, pitch, sharp_flag, false, routine);
    output::fragment(text);
    if (musicxml::on()) musicxml::left_out("pitched trills (their auxiliary note)");
}

void symbol(int symbol_code, std::optional<int> placement) {
    output::require_score("symbol");
    static constexpr std::array<std::string_view, 13> signs = {
        "\\startTrillSpan", "\\stopTrillSpan", "\\fermata",      "\\flageolet", "\\snappizzicato",
        "\\shortfermata",   "\\longfermata",   "\\upbow",        "\\downbow",   "\\trill",
        "\\espressivo",     "\\startTextSpan", "\\stopTextSpan",
    };
    static constexpr std::array<std::string_view, 3> placements = {"-", "^", "_"};
    const auto sign = table_entry(signs, symbol_code, 1);
    // A placement sign without its sign would stand alone before the next event, which LilyPond rejects.
    if (sign.empty()) return;
    if (placement) {
        if (const auto where = table_entry(placements, *placement, 0); !where.empty())
            output::fragment(where);
    }
    output::fragment(sign);
    if (musicxml::on()) musicxml::symbol(symbol_code, placement);
}

void manual_beam(int beam) {
    output::require_score("manual_beam");
    if (beam == beam::start) output::fragment("[");
    if (beam == beam::end) output::fragment("]");
    if (musicxml::on()) musicxml::left_out("manual beams (beams follow the meter)");
}

void hide_notehead(int on) {
    output::require_score("hide_notehead");
    output::empty_line();
    output::line(on == 1 ? "  \\override Staff.NoteHead.transparent  = ##t"
                         : "  \\revert Staff.NoteHead.transparent");
    if (musicxml::on()) musicxml::left_out("hidden note heads");
}

void xnote(int on) {
    output::require_score("xnote");
    output::fragment(on == 1 ? " \\xNotesOn" : " \\xNotesOff");
    if (musicxml::on()) musicxml::head(on == 1 ? head_style::cross : head_style::default_style);
}

void notehead(int head_style) {
    output::require_score("notehead");
    static constexpr std::array<std::string_view, 5> styles = {
        "  \\revert NoteHead.style",
        "  \\override NoteHead.style = #'harmonic",
        "  \\override NoteHead.style = #'harmonic-mixed",
        "  \\override NoteHead.style = #'cross",
        "  \\override NoteHead.style = #'xcircle",
    };
    if (const auto text = table_entry(styles, head_style, 0); !text.empty()) output::line(text);
    if (musicxml::on()) musicxml::head(head_style);
}

}  // namespace stavewright
