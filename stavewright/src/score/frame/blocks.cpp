// The paper block and the score blocks of the score file frame: the staff list, the layout and MIDI
// sections, and the voice block that splits notes at bar lines.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fixed_width.hpp"
#include "frame.hpp"
#include "frame_parts.hpp"
#include "musicxml.hpp"
#include "notes.hpp"
#include "output.hpp"
#include "scratch.hpp"
#include "spelling.hpp"
#include "stavewright/stavewright.hpp"
#include "text.hpp"

namespace stavewright {

using namespace frame;
using scratch::file;

// ---------------------------------------------------------------------------------------------------------------
// Paper block

namespace {

constexpr std::array<std::string_view, 4> paper_size_names = {"letter", "ledger", "a3", "a4"};

// A margin in its 3 columns. A negative margin is refused: for one at the side LilyPond throws away the
// paper settings and falls back to its defaults.
std::string margin_field(double value, std::string_view what) {
    if (std::signbit(value) && !std::isnan(value)) {
        throw error("paper: " + std::string(what) + " " + std::to_string(value) + " is negative");
    }
    return fixed_width::checked_real(value, 3, 1, "paper", what);
}

std::string small_number(int value, std::string_view what) {
    return fixed_width::checked_integer(value, value <= 9 ? 1 : 2, "paper", what);
}

}  // namespace

void paper(const PaperOptions& options) {
    constexpr std::string_view routine = "paper";
    output::require_score(routine);

    // Every value is checked before the first line goes out.
    if (scratch::first_integer(file::staff_no, routine) != 1) {
        throw error("paper: the paper block belongs before the first staff_header");
    }
    if (options.paper_size && (*options.paper_size < 1 || *options.paper_size > 4)) {
        throw error("paper: paper_size " + std::to_string(*options.paper_size) + " is none of 1 to 4");
    }
    const std::string top = margin_field(options.top_margin, "top_margin");
    const std::string bottom = margin_field(options.bottom_margin, "bottom_margin");
    const std::string left = margin_field(options.left_margin, "left_margin");
    const std::string right = margin_field(options.right_margin, "right_margin");
    const std::string distance =
        fixed_width::checked_real(options.system_distance, 4, 1, routine, "system_distance");
    const std::string padding =
        fixed_width::checked_real(options.system_padding, 3, 1, routine, "system_padding");
    std::optional<std::string> staff_size;
    if (options.staff_size) {
        // LilyPond never finishes a score drawn at size 0.
        if (*options.staff_size < 1) {
            throw error("paper: staff_size " + std::to_string(*options.staff_size) + " is below 1");
        }
        staff_size = small_number(*options.staff_size, "staff_size");
    }
    std::optional<std::string> first_page;
    if (options.first_page_number && *options.first_page_number > 1) {
        first_page = small_number(*options.first_page_number, "first_page_number");
    }
    std::optional<std::string> max_systems;
    if (options.max_systems) {
        max_systems = fixed_width::checked_integer(*options.max_systems, 1, routine, "max_systems");
    }

    if (staff_size) output::line("#(set-global-staff-size " + *staff_size + ")");
    if (options.paper_size || options.landscape) {
        std::string size(options.paper_size
                             ? paper_size_names[static_cast<std::size_t>(*options.paper_size - 1)]
                             : paper_size_names[paper_size::a4 - 1]);
        if (options.landscape) size += "landscape";
        output::line("#(set-default-paper-size \"" + size + "\" )");
    }
    output::empty_line();
    output::line("\\paper {");
    output::line("  top-margin = " + top + "\\cm");
    output::line("  bottom-margin = " + bottom + "\\cm");
    output::line("  left-margin = " + left + "\\cm");
    output::line("  right-margin = " + right + "\\cm");
    if (!options.indent) output::line("  indent = 0\\cm");
    output::line(options.page_numbers ? "  print-page-number = ##t" : "  print-page-number = ##f");
    output::line(options.fill_last_page ? "  ragged-last-bottom = ##f" : "  ragged-last-bottom = ##t");
    output::line(options.ragged_last ? "  ragged-last = ##t" : "  ragged-last = ##f");
    if (options.double_separator) {
        output::line("  system-separator-markup = ");
        output::line("\\markup { \\fill-line { \\slashSeparator \\slashSeparator }}");
    } else if (options.separator) {
        output::line("  system-separator-markup = \\slashSeparator");
    } else {
        output::line("  system-separator-markup = ##f");
    }
    if (first_page) output::line("  first-page-number = " + *first_page);
    output::line("  system-system-spacing = #'((basic-distance . " + distance + ") (padding . " + padding +
                 "))");
    if (max_systems) output::line("  max-systems-per-page = " + *max_systems);
    output::line("}");
    output::empty_line();
    if (musicxml::on()) musicxml::left_out("the page layout of paper()");
}

namespace {

using strings::escaped;

void open_group(int type, const staff_record& staff) {
    switch (type) {
        case staff_type::piano:
        case staff_type::second_piano:
            output::line("    \\new PianoStaff <<");
            if (staff.show_name) output::line("      \\set PianoStaff.instrumentName = #\"Piano \"");
            break;
        case staff_type::staff_group:
        case staff_type::second_staff_group:
            output::line("    \\new StaffGroup <<");
            if (staff.show_name && staff.group_name) {
                output::line("      \\set StaffGroup.instrumentName = #\"" + escaped(staff.name) + " \"");
            }
            break;
        case staff_type::grand_staff:
        case staff_type::second_grand_staff:
            output::line("    \\new GrandStaff <<");
            if (staff.show_name && staff.group_name) {
                output::line("      \\set GrandStaff.instrumentName = #\"" + escaped(staff.name) + " \"");
            }
            break;
        default:
            break;
    }
}

// A staff of the MIDI block whose transposed keys go beyond 7 sharps or flats leaves its key signatures out:
// LilyPond would write them into the MIDI file as they are (fes major, 8 flats), which the format does not
// allow and strict readers refuse. Only that staff's track loses them; the notes are the same. The two staves
// that autochange makes cannot be reached from the score block, so such a staff is one staff there: in the
// MIDI file the parts sound the same on one track.
constexpr std::string_view without_keys = " \\with { \\remove \"Key_performer\" }";

void open_staff(int type, char letter, bool keyless) {
    const std::string name(1, letter);
    const std::string_view with = keyless ? without_keys : std::string_view();
    if (type == staff_type::single || (type == staff_type::autochange && keyless)) {
        output::line("    \\new Staff = \"" + name + "\"" + std::string(with));
    } else if (type == staff_type::autochange) {
        output::line("    \\new PianoStaff = \"" + name + "\"");
        output::line("      \\autochange");
    } else {
        output::line("      \\new Staff = \"" + name + "\"" + std::string(with));
    }
}

// Whether a staff of the MIDI block, transposed, would carry a key of more than 7 sharps or flats, by staff
// (for a voice group, at its first staff: the group is one staff, transposed as its first staff is).
std::vector<bool> keyless_staves(const std::vector<staff_record>& staves, std::string_view routine) {
    const auto& kept = remembered();
    std::vector<bool> keyless(staves.size());
    std::size_t leader = 0;
    for (std::size_t i = 0; i < staves.size(); ++i) {
        const bool joins =
            i > 0 && staves[i].voice_group != 0 && staves[i].voice_group == staves[i - 1].voice_group;
        if (!joins) leader = i;
        const int transposition = staves[leader].transpose_midi;
        if (transposition == 0) continue;
        // The transposition goes from c' to its target spelled with flats: it adds the target's fifths.
        const int shift =
            spelling::key_fifths(spelling::of_pitch_class(60 + transposition, false), mode::major, routine);
        for (const int fifths : kept.key_fifths[static_cast<std::size_t>(staves[i].letter - 64)]) {
            if (fifths + shift > 7 || fifths + shift < -7) keyless[leader] = true;
        }
    }
    return keyless;
}

// The staff list of one score block. `routine` is the routine the caller called: footer, which writes both
// blocks, or score_instr itself.
void staff_list(std::span<const int> staff_types, bool split_notes, std::span<const int> group_starts,
                std::span<const int> group_ends, int staff_count, bool for_midi, std::string_view routine) {
    const auto n = static_cast<std::size_t>(staff_count < 0 ? 0 : staff_count);
    if (staff_types.size() < n || group_starts.size() < n || group_ends.size() < n) {
        throw error(std::string(routine) + ": fewer staff types or group flags than staves");
    }
    const auto staves = read_staff_records(staff_count, routine);
    const auto keyless = for_midi ? keyless_staves(staves, routine) : std::vector<bool>(staves.size());
    std::size_t skip_to = 0;  // staves up to this index were written as voices of an earlier staff
    // A group opens at a group staff where none is open, and closes after the staff (with its voices) whose
    // next written staff is of another code. Without voice groups this is where group_starts and group_ends
    // say; with them, a voice group may have taken the staff that starts or ends a group, and every group
    // that opens must still close once.
    bool group_open = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (i < skip_to) continue;
        const auto& staff = staves[i];
        const int type = staff_types[i];
        if (is_group_code(type) && !group_open) {
            open_group(type, staff);
            group_open = true;
        }
        open_staff(type, staff.letter, keyless[i]);
        if (split_notes) note_split();

        output::fragment("      ");
        const int transposition = for_midi ? staff.transpose_midi : staff.transpose_score;
        if (transposition != 0) {
            // Spelled with flats: two semitones down is a major second (bes), not a diminished third (ais).
            std::string target = "\\transpose c' ";
            detail::append_pitch(target, 60 + transposition, false, false, routine);
            output::fragment(target);
        }
        std::size_t voices = 0;
        if (staff.voice_group == 0) {
            std::string music = std::string(" \\") + staff.letter;
            const int verses =
                for_midi ? 0 : remembered().verses[static_cast<std::size_t>(staff.letter - 64)];
            for (int verse = 0; verse < verses; ++verse)
                music += " \\addlyrics \\" + verse_variable(staff.letter, verse);
            output::line(music);
        } else {
            while (i + voices + 1 < n && staves[i + voices + 1].voice_group == staff.voice_group) ++voices;
            skip_to = i + voices + 1;
            output::fragment(" <<");
            for (std::size_t j = i; j < i + voices; ++j)
                output::fragment(std::string(" \\") + staves[j].letter + " \\\\");
            output::line(std::string(" \\") + staves[i + voices].letter + " >>");
        }
        const std::size_t next = i + voices + 1;
        if (group_open && (next >= n || staff_types[next] != type)) {
            output::blank_led_line("    >>");
            group_open = false;
        }
    }
}

// The endings of "  \layout { " by polymetric timing and measure-counter brackets.
constexpr std::string_view polymetric_contexts =
    "    \\context {\n"
    "      \\Score\n"
    "      \\remove \"Timing_translator\"\n"
    "      \\remove \"Default_bar_line_engraver\"\n"
    "      \\remove \"Repeat_acknowledge_engraver\"\n"
    "    }\n"
    "    \\context {\n"
    "      \\Staff\n"
    "      \\consists \"Timing_translator\"\n"
    "      \\consists \"Default_bar_line_engraver\"\n"
    "      \\consists \"Repeat_acknowledge_engraver\"\n";
constexpr std::string_view measure_counter = "      \\consists #Measure_counter_engraver\n";

void layout_section(bool polymetric, bool repeat_brackets) {
    output::fragment("  \\layout { ");
    if (!polymetric && !repeat_brackets) {
        output::line("}");
        return;
    }
    std::string ending = "\n";
    if (polymetric) {
        ending += polymetric_contexts;
    } else {
        ending += "    \\context {\n      \\Staff\n";
    }
    if (repeat_brackets) ending += measure_counter;
    ending += "    }\n  }\n";
    output::block(ending);
}

}  // namespace

namespace frame {

void printed_block(std::span<const int> types, std::span<const int> starts, std::span<const int> ends, int n,
                   bool split_notes, bool polymetric, bool repeat_brackets, std::string_view routine) {
    output::empty_line();
    output::line("\\score {");
    output::line("  <<");
    staff_list(types, split_notes, starts, ends, n, false, routine);
    output::line("  >>");
    layout_section(polymetric, repeat_brackets);
    output::line("}");
}

}  // namespace frame

namespace {

// The MIDI block keeps timing per staff as well when the staves carry different meters: with one timing
// for the whole score, each staff's meter would overrule the others' and their bar checks would fail.
constexpr std::string_view polymetric_midi =
    "\n"
    "    \\context {\n"
    "      \\Score\n"
    "      \\remove \"Timing_translator\"\n"
    "    }\n"
    "    \\context {\n"
    "      \\Staff\n"
    "      \\consists \"Timing_translator\"\n"
    "    }\n"
    "  }\n";

}  // namespace

namespace frame {

void midi_block(std::span<const int> types, std::span<const int> starts, std::span<const int> ends, int n,
                bool split_notes, bool articulate, bool polymetric, std::string_view routine) {
    output::empty_line();
    if (articulate && !head_includes_articulate) output::line(articulate_include);
    output::line("\\score {");
    output::line("  \\unfoldRepeats");
    if (articulate) output::line("  \\articulate");
    output::line("  <<");
    staff_list(types, split_notes, starts, ends, n, true, routine);
    output::line("  >>");
    if (polymetric) {
        output::fragment("  \\midi { ");
        output::block(polymetric_midi);
    } else {
        output::line("  \\midi { }");
    }
    output::line("}");
}

bool is_group_code(int type) {
    return type != staff_type::single && type != staff_type::autochange;
}

}  // namespace frame

void note_split() {
    output::block(
        "        \\new Voice \\with {\n"
        "          \\remove \"Note_heads_engraver\"\n"
        "          \\consists \"Completion_heads_engraver\"\n"
        "          \\remove \"Rest_engraver\"\n"
        "          \\consists \"Completion_rest_engraver\"\n"
        "        }\n");
}

void score_instr(std::span<const int> staff_types, bool split_notes, std::span<const int> group_starts,
                 std::span<const int> group_ends, int staff_count, bool for_midi) {
    constexpr std::string_view routine = "score_instr";
    output::require_score(routine);
    staff_list(staff_types, split_notes, group_starts, group_ends, staff_count, for_midi, routine);
}

}  // namespace stavewright
