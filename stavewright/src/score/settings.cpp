// Score settings: time signatures, tempo marks, clef and staff lines, style switches.
//
// Each routine checks every argument before it writes anything, so that a refused call leaves the score file
// and the scratch files as they were.

#include <array>
#include <string>
#include <vector>

#include "fixed_width.hpp"
#include "musicxml.hpp"
#include "output.hpp"
#include "scratch.hpp"
#include "stavewright/stavewright.hpp"
#include "text.hpp"

namespace stavewright {
namespace {

using scratch::file;

[[noreturn]] void refuse(std::string_view routine, const std::string& what) {
    throw error(std::string(routine) + ": " + what);
}

/// A flag record as the scratch files hold it.
std::string_view flag_text(bool value) {
    return value ? "T" : "F";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Time signatures

namespace {

/// "numerator/denominator", each in the columns its size asks for. Refused where LilyPond would get asterisks
/// or a meter it cannot take (a negative number, or no beats at all, which stalls it).
std::string meter_text(int numerator, int denominator, std::string_view routine) {
    if (numerator < 1) refuse(routine, "numerator " + std::to_string(numerator) + " is below 1");
    std::string text = fixed_width::checked_integer(numerator,
                                                    numerator <= 9    ? 1
                                                    : numerator <= 99 ? 2
                                                                      : 3,
                                                    routine, "numerator");
    text += '/';
    text += fixed_width::checked_integer(denominator, denominator <= 9 ? 1 : 2, routine, "denominator");
    return text;
}

}  // namespace

void timesig(int numerator, int denominator, const TimesigOptions& options) {
    constexpr std::string_view routine = "timesig";
    output::require_score(routine);
    if (denominator < 0) refuse(routine, "denominator " + std::to_string(denominator) + " is negative");
    // The numerator counts only when a meter is written.
    const std::string meter = denominator != 0 ? meter_text(numerator, denominator, routine) : std::string();

    const bool first = scratch::first_flag(file::timesig_first, routine);
    bool free_meter = first ? false : scratch::first_flag(file::korvath, routine);
    const bool free_meter_style = scratch::first_flag(file::style_free_meter, routine);

    // Whenever hidden_all is given, it alone decides what is hidden.
    const bool hidden = options.hidden_all ? false : options.hidden;
    const bool hidden_all = options.hidden_all.value_or(false);

    if (!first) {
        if (options.bar_line) {
            // A double bar line announces a new meter that is shown; a hidden one, or a free meter after a
            // free meter, gets a single one.
            const bool nothing_new_shown = hidden || hidden_all || (denominator == 0 && free_meter);
            barline(nothing_new_shown ? bar::single_bar : bar::double_bar);
        } else {
            output::empty_line();
        }
    } else {
        scratch::overwrite(file::timesig_first, flag_text(false));
    }

    if (free_meter_style) output::line("  \\cadenzaOff");
    if (denominator != 0) {
        if (hidden) output::line("  \\once \\override Staff.TimeSignature.stencil = ##f");
        if (hidden_all) output::line("  \\once \\override Score.TimeSignature.stencil = ##f");
        free_meter = false;
        output::line("  \\time " + meter);
    } else if (free_meter_style) {
        free_meter = true;
        output::line("  \\cadenzaOn");
        output::line("  \\once \\override Staff.TimeSignature.stencil = ##f");
    } else {
        output::line("  \\time 4/4");
    }
    scratch::renew(file::korvath, flag_text(free_meter));
    if (musicxml::on()) musicxml::time_signature(numerator, denominator, hidden || hidden_all);
}

void partial(std::string_view duration) {
    constexpr std::string_view routine = "partial";
    output::require_score(routine);
    const auto value = strings::duration(duration, routine);
    output::line("  \\partial " + std::string(value));
    if (musicxml::on()) musicxml::pickup(value);
}

// ---------------------------------------------------------------------------------------------------------------
// Tempo marks

namespace {

constexpr std::size_t max_tempo_duration = 9;

/// The trimmed duration text, refused unless LilyPond takes it both after \tempo and, in the markup form, as
/// the duration of \note: a power of two from 1 to 256 and any number of dots; the plain form also takes
/// \breve and \longa. Anything else stops LilyPond, and 512 and shorter crash it.
std::string_view tempo_duration(std::string_view duration, bool markup_form, std::string_view routine) {
    const auto kept = strings::without_trailing_blanks(duration);
    const auto refused = [&](std::string_view why) {
        refuse(routine, "the duration \"" + std::string(kept) + "\" " + std::string(why));
    };
    if (kept.empty()) refused("is empty");
    if (kept.size() > max_tempo_duration) refused("has more than 9 characters");

    const auto dots = kept.find_last_not_of('.');
    const auto value = kept.substr(0, dots == std::string_view::npos ? 0 : dots + 1);
    static constexpr std::array<std::string_view, 9> note_values = {"1",  "2",  "4",   "8",  "16",
                                                                    "32", "64", "128", "256"};
    bool known = false;
    for (const auto v : note_values) known = known || value == v;
    if (!markup_form) known = known || value == "\\breve" || value == "\\longa";
    if (!known) {
        refused(markup_form
                    ? "is not a note value 1, 2, 4 ... 256 with dots (the markup form draws it as a note)"
                    : "is not a note value 1, 2, 4 ... 256, \\breve or \\longa with dots");
    }
    return kept;
}

/// Beats per minute in a field of `width` columns; LilyPond stops at 0 (a division by zero) and cannot read a
/// negative tempo.
std::string beats(int value, int width, std::string_view routine, std::string_view what) {
    if (value < 1) refuse(routine, std::string(what) + " " + std::to_string(value) + " is below 1");
    return fixed_width::checked_integer(value, width, routine, what);
}

/// The quarters a minute that LilyPond's MIDI file gets from `count` beats of `note_value` (a checked tempo
/// duration) a minute: it keeps whole quarters only, dropping the rest.
long long midi_quarters_per_minute(std::string_view note_value, int count) {
    const auto dots = static_cast<int>(note_value.size() - note_value.find_last_not_of('.') - 1);
    const auto value = note_value.substr(0, note_value.size() - static_cast<std::size_t>(dots));
    // The beat in quarters is 4 / value * (2 - 2^-dots): 4 * (2^(dots+1) - 1) / (value * 2^dots), with
    // \breve and \longa the values 1/2 and 1/4.
    long long numerator = 4 * ((2LL << dots) - 1) * count;
    long long denominator = 1LL << dots;
    if (value == "\\breve") {
        numerator *= 2;
    } else if (value == "\\longa") {
        numerator *= 4;
    } else {
        denominator *= std::stoll(std::string(value));
    }
    return numerator / denominator;
}

/// The beats a minute that LilyPond plays for a range: the middle, rounded to even as Scheme rounds.
int range_middle(int low, int high) {
    const int sum = low + high;
    return sum % 2 == 0 || (sum / 2) % 2 == 0 ? sum / 2 : sum / 2 + 1;
}

/// The line that follows a tempo mark too slow for a MIDI file, or nothing. The file holds the length of a
/// quarter in 24 bits of microseconds (16.7 s), LilyPond writes it from whole quarters a minute, and under
/// one a minute it stops with a division by zero: the MIDI tempo is held at 4 quarters a minute (15 s a
/// quarter, one whole), the slowest that LilyPond writes within the format. The printed mark stays as it is.
std::string slowest_midi_tempo(std::string_view note_value, int count) {
    constexpr long long slowest = 4;
    if (midi_quarters_per_minute(note_value, count) >= slowest) return {};
    return "  \\set Score.tempoWholesPerMinute = #(ly:make-moment 1/1)";
}

/// The markup form gives a number 2 columns up to 99 and 3 above.
int markup_width(int value) {
    return value <= 99 ? 2 : 3;
}

}  // namespace

void tempo(std::string_view duration, int bpm, const TempoOptions& options) {
    constexpr std::string_view routine = "tempo";
    output::require_score(routine);
    const bool markup_form = options.circa || options.straight_flag;
    const auto note_value = tempo_duration(duration, markup_form, routine);

    const std::string tempo_line =
        "  \\tempo " + std::string(note_value) + " = " + beats(bpm, 3, routine, "bpm");
    std::string range;
    if (options.bpm_upper != 0) {
        range = markup_form ? fixed_width::checked_integer(options.bpm_upper, markup_width(options.bpm_upper),
                                                           routine, "bpm_upper")
                            : beats(options.bpm_upper, 3, routine, "bpm_upper");
    }
    const std::string grob = markup_form ? "Score.RehearsalMark" : "Score.MetronomeMark";
    std::string padding_line;
    if (options.padding) {
        padding_line = "  \\once \\override " + grob + ".padding = #" +
                       fixed_width::checked_real(*options.padding, 3, 1, routine, "padding");
    }
    std::string offset_line;
    if (options.x_offset || options.y_offset) {
        offset_line =
            "  \\once \\override " + grob + ".extra-offset = #'(" +
            fixed_width::checked_real(options.x_offset.value_or(0.0), 4, 1, routine, "x_offset") + " . " +
            fixed_width::checked_real(options.y_offset.value_or(0.0), 4, 1, routine, "y_offset") + ")";
    }
    // The markup form's hidden mark plays bpm, the plain one the middle of its range.
    const std::string slowest = slowest_midi_tempo(
        note_value, markup_form || options.bpm_upper == 0 ? bpm : range_middle(bpm, options.bpm_upper));
    const bool first = scratch::first_flag(file::tempo_first, routine);

    if (!first) barline(bar::double_bar);
    scratch::renew(file::tempo_first, " F");
    if (!padding_line.empty()) output::line(padding_line);
    if (!offset_line.empty()) output::line(offset_line);
    if (musicxml::on()) musicxml::metronome(note_value, bpm, options.bpm_upper, !markup_form);

    if (!markup_form) {
        output::line(range.empty() ? tempo_line : tempo_line + "-" + range);
        if (!slowest.empty()) output::line(slowest);
        return;
    }
    output::line("  \\once \\set Score.tempoHideNote = ##t");
    output::line(tempo_line);
    if (!slowest.empty()) output::line(slowest);
    output::line("  \\once \\override Score.RehearsalMark.self-alignment-X = #LEFT");
    output::line("  \\mark \\markup {");
    if (options.straight_flag) output::line("    \\override #'(flag-style . modern-straight-flag)");
    output::line("    \\concat { \\small {");
    output::fragment("      \\general-align #Y #DOWN \\note #\"");
    output::fragment(strings::escaped(note_value));
    output::fragment(options.circa ? "\" #1 \\larger \" = ca. " : "\" #1 \\larger \" = ");
    output::fragment(fixed_width::integer(bpm, markup_width(bpm)));
    if (!range.empty()) output::fragment(" - " + range);
    output::line("\" }");
    output::line("    }");
    output::line("  }");
}

namespace {

/// Beats per minute of a tempo mark with words, in as many columns as the value takes.
std::string words_beats(int value, std::string_view routine, std::string_view what) {
    return beats(value, value <= 9 ? 1 : value <= 99 ? 2 : 3, routine, what);
}

}  // namespace

void tempo_text(std::string_view words, const TempoTextOptions& options) {
    constexpr std::string_view routine = "tempo_text";
    output::require_score(routine);
    const auto kept = strings::significant_text(words, routine, "text");
    // The mark: LilyPond prints tempo words bold; a change of tempo reads as the italic text it usually is.
    std::string mark = "  \\tempo ";
    mark += options.change ? "\\markup { \\normal-text \\italic " + strings::quoted(kept) + " }"
                           : strings::quoted(kept);

    const bool metronome = options.duration.has_value() || options.bpm != 0;
    std::string slowest;
    if (metronome) {
        if (!options.duration) refuse(routine, "a metronome value needs the duration of its beat");
        if (options.bpm == 0) refuse(routine, "a metronome value needs bpm");
        const auto beat = tempo_duration(*options.duration, false, routine);
        mark += " " + std::string(beat) + " = " + words_beats(options.bpm, routine, "bpm");
        if (options.bpm_upper != 0) {
            if (options.bpm_upper <= options.bpm) {
                refuse(routine, "bpm_upper " + std::to_string(options.bpm_upper) + " is not above bpm " +
                                    std::to_string(options.bpm));
            }
            mark += "-" + words_beats(options.bpm_upper, routine, "bpm_upper");
        }
        slowest = slowest_midi_tempo(
            beat, options.bpm_upper != 0 ? range_middle(options.bpm, options.bpm_upper) : options.bpm);
    } else if (options.bpm_upper != 0 || options.hide_metronome) {
        refuse(routine, options.bpm_upper != 0 ? "bpm_upper needs bpm and duration"
                                               : "hide_metronome needs a metronome value to hide");
    }
    if (options.hide_metronome) output::line("  \\once \\set Score.tempoHideNote = ##t");
    output::line(mark);
    if (!slowest.empty()) output::line(slowest);
    if (musicxml::on()) musicxml::tempo_words(kept, options);
}

// ---------------------------------------------------------------------------------------------------------------
// Clef and staff lines

void clef(int clef_type, std::optional<bool> hidden) {
    output::require_score("clef");
    static constexpr std::array<std::string_view, 5> clef_lines = {
        "  \\clef treble", "  \\clef bass", "  \\clef alto", "  \\clef tenor", "  \\clef percussion",
    };
    if (hidden)
        output::line(*hidden ? "  \\override Staff.Clef.stencil = ##f" : "  \\revert Staff.Clef.stencil");
    if (clef_type >= 1 && clef_type <= 5) output::line(clef_lines[static_cast<std::size_t>(clef_type - 1)]);
    if (musicxml::on()) musicxml::clef(clef_type, hidden);
}

void staff_no_of_lines(std::optional<int> lines) {
    constexpr std::string_view routine = "staff_no_of_lines";
    output::require_score(routine);
    if (lines && *lines <= -2) return;
    std::string count_line;
    if (lines && *lines >= 1) {
        count_line = "  \\override Staff.StaffSymbol.line-count = #" +
                     fixed_width::checked_integer(*lines, 1, routine, "line count");
    }

    output::empty_line();
    if (!lines) {
        output::line("  \\stopStaff");
        output::line("  \\revert Staff.StaffSymbol.line-count");
        output::line("  \\startStaff");
    } else if (*lines >= 1) {
        output::line("  \\stopStaff");
        output::line(count_line);
        output::line("  \\startStaff");
    } else if (*lines == 0) {
        output::line("  \\stopStaff");
    } else {
        output::line("  \\startStaff");
    }
    if (musicxml::on()) musicxml::staff_lines(lines);
}

// ---------------------------------------------------------------------------------------------------------------
// Style switches

namespace {

/// One line of style(): an on/off switch writes `on` or `off`; a real writes `on` followed by its value.
struct style_line {
    std::optional<bool> StyleOptions::*flag = nullptr;
    std::optional<double> StyleOptions::*value = nullptr;
    std::string_view on;
    std::string_view off;
};

// Every switch but free_meter (which writes no line) and dynamics_spacing (which may break the line first),
// in the order of StyleOptions.
constexpr std::array<style_line, 18> style_lines = {{
    {&StyleOptions::bar_numbers, nullptr, "  \\set Score.barNumberVisibility = #all-bar-numbers-visible",
     "  \\override Score.BarNumber.stencil = ##f"},
    {&StyleOptions::auto_beam, nullptr, "  \\autoBeamOn", "  \\autoBeamOff"},
    {&StyleOptions::dodecaphonic, nullptr, "  \\accidentalStyle Score.dodecaphonic",
     "  \\accidentalStyle Score.default"},
    {&StyleOptions::tied_accidentals, nullptr,
     "  \\override Accidental.hide-tied-accidental-after-break = ##f",
     "  \\override Accidental.hide-tied-accidental-after-break = ##t"},
    {&StyleOptions::pedal_mixed, nullptr, "  \\set Staff.pedalSustainStyle = #'mixed",
     "  \\set Staff.pedalSustainStyle = #'text"},
    {&StyleOptions::count_percent, nullptr, "  \\set countPercentRepeats = ##t",
     "  \\set countPercentRepeats = ##f"},
    {&StyleOptions::numeric_time, nullptr, "  \\numericTimeSignature", "  \\defaultTimeSignature"},
    {&StyleOptions::compress_rests, nullptr, "  \\compressFullBarRests", "  \\expandFullBarRests"},
    {&StyleOptions::straight_flags, nullptr, "  \\override Flag.stencil = #modern-straight-flag",
     "  \\revert Flag.stencil"},
    {&StyleOptions::stemlets, nullptr, "  \\override Staff.Stem.stemlet-length = 0.75",
     "  \\override Staff.Stem.stemlet-length = ##f"},
    {&StyleOptions::knee_gap, nullptr, "  \\override Beam.auto-knee-gap = 5.5",
     "  \\override Beam.auto-knee-gap = ##f"},
    {&StyleOptions::trill_to_barline, nullptr, "  \\override Score.TrillSpanner.to-barline = ##t",
     "  \\revert Score.TrillSpanner.to-barline"},
    {&StyleOptions::breakable_beams, nullptr, "  \\override Score.Beam.breakable = ##t",
     "  \\override Score.Beam.breakable = ##f"},
    {nullptr, &StyleOptions::dynamics_padding, "  \\override DynamicLineSpanner.staff-padding = ", ""},
    {&StyleOptions::hide_barlines, nullptr, "  \\override Staff.BarLine.stencil = ##f",
     "  \\revert Staff.BarLine.stencil"},
    {&StyleOptions::hide_timesig, nullptr, "  \\override Staff.TimeSignature.stencil = ##f",
     "  \\revert Staff.TimeSignature.stencil"},
    {nullptr, &StyleOptions::spacing, "  \\override Score.SpacingSpanner.spacing-increment = ", ""},
    {&StyleOptions::text_length, nullptr, "  \\textLengthOn", "  \\textLengthOff"},
}};

/// A real of style() in its 4 columns.
std::string style_real(double value, std::string_view routine, std::string_view what) {
    return fixed_width::checked_real(value, 4, 1, routine, what);
}

}  // namespace

void style(const StyleOptions& options) {
    constexpr std::string_view routine = "style";
    output::require_score(routine);
    if (musicxml::on()) musicxml::left_out("the engraving switches of style()");
    std::vector<std::string> lines;
    for (const auto& entry : style_lines) {
        if (entry.flag != nullptr) {
            if (const auto& on = options.*entry.flag) lines.emplace_back(*on ? entry.on : entry.off);
        } else if (const auto& value = options.*entry.value) {
            const std::string_view what =
                entry.value == &StyleOptions::spacing ? "spacing" : "dynamics_padding";
            std::string field = style_real(*value, routine, what);
            // LilyPond discards a negative spacing increment as insane, with a programming error.
            if (entry.value == &StyleOptions::spacing && *value < 0.0)
                refuse(routine, "spacing " + std::to_string(*value) + " is negative");
            lines.emplace_back(std::string(entry.on) + field);
        }
    }

    if (options.free_meter) scratch::renew(file::style_free_meter, *options.free_meter ? " T" : " F");
    for (const auto& text : lines) output::line(text);
    if (options.dynamics_spacing) {
        if (*options.dynamics_spacing) {
            output::line("  \\override Staff.DynamicText.extra-spacing-width = #'(-0.5 . 0.5)");
        } else {
            line_break();
            output::line("  \\override Staff.DynamicText.extra-spacing-width = #'(+inf.0 . -inf.0)");
        }
    }
}

}  // namespace stavewright
