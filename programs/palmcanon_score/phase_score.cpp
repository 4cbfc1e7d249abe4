/*
 * Carries a clapping pattern from the console dialogue to an engraved score of two staves. The
 * dialogue yields a vector of 0 and 1, and both staves are derived from it: one repeats it
 * unchanged, the other takes a rotated copy for each bar, and both get their beams from the same
 * run detection. The drawing calls go to the library in sequence and return nothing here, so their
 * order is the order of the music. Dialogue and score share no state but the pattern passed
 * between them, though a random one also depends on the generator in local_module.
 */
#include "phase_score.hpp"

#include <istream>
#include <ostream>
#include <string_view>

#include "console/console.hpp"
#include "local_module.hpp"
#include "stavewright/stavewright.hpp"

namespace palmcanon_score {
namespace {

namespace sw = stavewright;

// Both performers clap on this one pitch; only the rhythm tells their parts apart.
constexpr int clap_pitch = 60;

void line(std::ostream& out, std::string_view text) {
    out << ' ' << text << '\n';
}

void empty_line(std::ostream& out) {
    out << '\n';
}

void banner(std::ostream& out) {
    line(out, "Dulmare's Palmcanon (generalized algorithm)");
    line(out, "Stavewright v1.2");
    empty_line(out);
    line(out, "by Vashkelmoor");
    empty_line(out);
    line(out, "02/11/2013");
    empty_line(out);
    empty_line(out);
    line(out, "                 * * *");
    empty_line(out);
    empty_line(out);
}

void option_menu(std::ostream& out) {
    line(out, "If you wish to use Dulmare's own pattern, type 1 and press <ENTER>");
    line(out, "If you wish to create your own pattern, type 2 and press <ENTER>");
    line(out, "If you wish to generate a score with a random pattern, type 3 and press <ENTER>");
    empty_line(out);
    out << std::flush;
}

// Returns 1, 2 or 3 only. After a wrong choice the screen is cleared first and the message written
// afterwards, or the clearing would wipe it, and the whole menu is shown again.
int read_option(std::istream& in, std::ostream& out, const std::function<void()>& clear_screen) {
    option_menu(out);
    int option = console::read_int(in, out);
    while (option < 1 || option > 3) {
        clear_screen();
        line(out, "The option you selected is invalid. Please chose again.");
        empty_line(out);
        option_menu(out);
        option = console::read_int(in, out);
    }
    return option;
}

// The prompt for ENTER, the wait and the clearing that close every option's stage.
void wait_and_clear(std::istream& in, std::ostream& out, const std::function<void()>& clear_screen) {
    // The line asking for ENTER ends in a plain newline, which need not flush, so it is pushed out
    // before the program blocks.
    out << std::flush;
    console::wait_for_enter(in);
    clear_screen();
}

// A size below 1 leaves no piece, and one above the largest leaves a time signature LilyPond cannot read.
int read_pattern_size(std::istream& in, std::ostream& out) {
    // Left only with a size in range or by an exception from the read, so callers need no check of
    // their own.
    for (;;) {
        const int size = console::read_int(in, out);
        if (size < 1) {
            line(out, "The pattern size must be at least 1. Please enter it again");
        } else if (size > largest_pattern_size) {
            line(out, "The pattern size must be at most " + std::to_string(largest_pattern_size) +
                          ". Please enter it again");
        } else {
            return size;
        }
        out << std::flush;
    }
}

// Only 0 and 1 are pattern values: anything else would be engraved as a rest but counted as a clap by the
// beams.
int read_pattern_value(std::istream& in, std::ostream& out) {
    for (;;) {
        const int value = console::read_int(in, out);
        if (value == 0 || value == 1) return value;
        line(out, "The value must be 1 for a clap or 0 for a rest. Please enter it again");
        out << std::flush;
    }
}

// Leaves its closing request for ENTER unanswered: the wait itself is in wait_and_clear, which
// ask_for_pattern calls for all three options.
std::vector<int> typed_pattern(std::istream& in, std::ostream& out) {
    line(out, "You have chosen option 2. Please enter the size of your pattern (in eighth");
    line(out, "notes):");
    out << std::flush;
    const auto size = static_cast<std::size_t>(read_pattern_size(in, out));
    empty_line(out);
    line(out, "Now please enter your pattern using the following notation: a number 1");
    line(out, "represents a clap and a 0 represent a rest. Using this notation,");
    line(out, "Dulmare's own pattern would be writen as: 1 1 1 0 1 1 0 1 0 1 1 0");
    empty_line(out);
    std::vector<int> pattern;
    for (std::size_t position = 1; position <= size; ++position) {
        out << position_prompt(position) << '\n' << std::flush;
        pattern.push_back(read_pattern_value(in, out));
    }
    line(out, "Press <ENTER> to generate your score.");
    return pattern;
}

// The size comes from 13 values starting at 3, so it runs from 3 to 15: a draw of 0.5 gives
// floor(6.5) + 3 = 9. Each element then uses the default range of random_int, 0 or 1. The size is
// drawn before the elements, so changing that order changes the pattern a given seed produces.
std::vector<int> random_pattern() {
    int size = 0;
    local_module::random_int(size, 13, 3);
    std::vector<int> pattern(static_cast<std::size_t>(size));
    for (int& value : pattern) local_module::random_int(value);
    return pattern;
}

// ---------------------------------------------------------------------------------------------------------------
// The score

void beam(int code) {
    // In beam_codes 0 means that the note neither starts nor ends a beam, so nothing is sent for
    // it.
    if (code != 0) sw::manual_beam(code);
}

// Performer 1 claps the pattern unchanged in every bar, between repeat bar lines; the repeat text rides below
// the first note.
void first_performer(std::span<const int> pattern) {
    const std::size_t size = pattern.size();
    sw::staff_header();
    sw::style({.bar_numbers = false});
    sw::tempo("4", 160, {.bpm_upper = 184, .padding = 6.0});
    sw::staff_no_of_lines(1);
    sw::clef(sw::clefs::percussion, true);
    sw::timesig(static_cast<int>(size), 8, {.hidden = true});
    sw::stem(sw::direction::up);
    sw::barline(sw::bar::start_repeat);
    const std::vector<int> beams = beam_codes(pattern);
    // The bar count must match the one in second_performer, or the two staves would differ in
    // length.
    for (std::size_t bar = 1; bar <= size + 1; ++bar) {
        for (std::size_t k = 0; k < size; ++k) {
            if (bar == 1 && k == 0)
                sw::text(repeat_text(size), {.position = sw::placement::below, .y_offset = -2.0});
            sw::note(pattern[k] == 1 ? clap_pitch : sw::pitch::rest, "8");
            beam(beams[k]);
        }
        // Every bar but the last ends by closing its own repeat and opening the next. The last is
        // closed by end_of_staff below, so it must not get a double repeat as well: a pattern of
        // 12 has 12 double repeats and 13 repeated bars.
        if (bar <= size) sw::barline(sw::bar::double_repeat);
    }
    sw::end_of_staff(sw::bar::end_repeat);
}

// Performer 2 claps the pattern one eighth note further round in each bar, until both are in phase again.
void second_performer(std::span<const int> pattern) {
    const std::size_t size = pattern.size();
    sw::staff_header();
    sw::style({.bar_numbers = false});
    sw::staff_no_of_lines(1);
    sw::clef(sw::clefs::percussion, true);
    sw::timesig(static_cast<int>(size), 8, {.hidden = true});
    sw::stem(sw::direction::neutral);
    for (std::size_t bar = 1; bar <= size + 1; ++bar) {
        // The beams are worked out anew for each bar because rotation moves and splits the runs.
        // The pattern 1 1 0 1 has a beam on its first two notes; in bar 2 it becomes 1 0 1 1, with
        // the beam on the last two.
        const std::vector<int> sequence = rotated_bar(pattern, bar);
        const std::vector<int> beams = beam_codes(sequence);
        for (std::size_t k = 0; k < size; ++k) {
            sw::note(sequence[k] == 1 ? clap_pitch : sw::pitch::rest, "8");
            beam(beams[k]);
        }
        // Only the bar's end is marked here; the repeat bar lines are written in first_performer.
        sw::bar_check();
    }
    sw::end_of_staff(sw::bar::none);
}

}  // namespace

std::string one_or_two_columns(std::size_t value) {
    if (value >= 100) return "**";
    const std::string digits = std::to_string(value);
    return value <= 9 ? digits : std::string(2 - digits.size(), ' ') + digits;
}

std::string position_prompt(std::size_t position) {
    return " Please write the value corresponding to the position number " + one_or_two_columns(position) +
           ":";
}

std::string repeat_text(std::size_t pattern_size) {
    return "Repeat each bar " + one_or_two_columns(pattern_size) + " times";
}

std::vector<int> ask_for_pattern(std::istream& in, std::ostream& out,
                                 const std::function<void()>& clear_screen) {
    banner(out);
    const int option = read_option(in, out, clear_screen);
    clear_screen();
    std::vector<int> pattern;
    // read_option lets only 1 to 3 through, so the default case is option 3. Its pattern stays
    // empty until ENTER has been pressed and the screen cleared, and is drawn only then.
    switch (option) {
        case 1:
            line(out, "You have chosen option 1. Press <ENTER> to generate your score.");
            pattern.assign(dulmare_pattern.begin(), dulmare_pattern.end());
            break;
        case 2:
            pattern = typed_pattern(in, out);
            break;
        default:
            line(out, "You have chosen option 3. Press <ENTER> to generate your score.");
            break;
    }
    wait_and_clear(in, out, clear_screen);
    if (option == 3) pattern = random_pattern();
    return pattern;
}

// Bars count from 1; bar 0 would wrap the unsigned index at k = 0. With size 4, bar 2 takes its
// last value from (3 + 2 - 1) % 4 = 0, the pattern's first element, and bar 5 gives the pattern
// itself again. An empty pattern never reaches the remainder.
std::vector<int> rotated_bar(std::span<const int> pattern, std::size_t bar) {
    const std::size_t size = pattern.size();
    std::vector<int> sequence(size);
    for (std::size_t k = 0; k < size; ++k) sequence[k] = pattern[(k + bar - 1) % size];
    return sequence;
}

// Each clap is judged by its two neighbours, and a missing neighbour at either end of the bar
// counts as a rest. A lone clap and a clap inside a run both keep 0. Dulmare's pattern 1 1 1 0 1 1
// 0 1 0 1 1 0 gives start, 0, end, 0, start, end, 0, 0, 0, start, end, 0.
std::vector<int> beam_codes(std::span<const int> bar) {
    const std::size_t size = bar.size();
    std::vector<int> codes(size, 0);
    for (std::size_t k = 0; k < size; ++k) {
        if (bar[k] != 1) continue;
        const bool clap_before = k > 0 && bar[k - 1] == 1;
        const bool clap_after = k + 1 < size && bar[k + 1] == 1;
        if (clap_after && !clap_before) codes[k] = sw::beam::start;
        if (clap_before && !clap_after) codes[k] = sw::beam::end;
    }
    return codes;
}

// The pattern is not checked here: its size becomes the numerator of the time signature, so it
// must lie between 1 and largest_pattern_size, as ask_for_pattern ensures. The header and paper
// settings come before the staves, performer 1's staff before performer 2's, and the footer last,
// since it engraves what has been written.
void write_score(std::span<const int> pattern, bool musicxml) {
    sw::header("Palmcanon", {.composer = "Dulmare",
                             .subtitle = "generalized algorithm",
                             .version = "2.17.95",
                             .musicxml = musicxml});
    sw::paper({.indent = false, .fill_last_page = false, .system_distance = 16.0, .ragged_last = true});
    first_performer(pattern);
    second_performer(pattern);
    sw::footer();
}

}  // namespace palmcanon_score
