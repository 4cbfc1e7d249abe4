// The score file frame: the document head, the staves, the score blocks, the footer and the text routines.

#include "frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "directory_lock.hpp"
#include "engraver.hpp"
#include "fixed_width.hpp"
#include "lilypond_messages.hpp"
#include "notes.hpp"
#include "output.hpp"
#include "scratch.hpp"
#include "sounding.hpp"
#include "spelling.hpp"
#include "stavewright/stavewright.hpp"
#include "text.hpp"

namespace stavewright {
namespace {

using scratch::file;

constexpr int max_staves = 26;
constexpr int lowest_transposition = 1 - 60;
constexpr int highest_transposition = 127 - 60;
constexpr std::size_t max_base_source = 256;
constexpr std::string_view articulate_include = "\\include \"articulate.ly\"";

// Whether the head of the open score includes the articulation script (header writes it with a version).
// The MIDI block's \articulate needs it; without it the footer writes the include itself.
bool head_includes_articulate = false;

// Where the open score's file, PDF, MIDI and log lie: the caller's output directory, or "" for the working
// directory. Kept in memory for the footer, so that the scratch records stay as they are.
std::string output_directory;

/// A file of the open score, in its output directory.
std::string in_output_directory(const std::string& name) {
    return output_directory.empty() ? name : output_directory + "/" + name;
}

// The letter of the staff that staff_header opened and end_of_staff has not closed yet, or 0. A staff left
// open would hold the next staff or the score blocks, which LilyPond rejects.
char open_staff_letter = 0;

using strings::escaped;

// What the score in progress keeps beside its scratch files: the verses of lyrics each staff has, the key
// signatures each staff writes (counted in fifths: 0 none, -6 six flats), which the MIDI block checks against
// the staff's transposition, and each staff's voice group with the staff that leads it (whose MIDI
// transposition the group's notes sound with). Kept for the score of output::score_number() `score`, and
// stale under any other.
struct score_memory {
    unsigned long long score = 0;
    std::array<int, 27> verses{};                   // by staff number
    std::array<std::vector<int>, 27> key_fifths{};  // by staff number
    std::array<int, 27> voice_group{};              // by staff number
    std::array<char, 27> leader{};                  // by staff number: the letter of the group's first staff
    std::array<int, 27> sounding_transposition{};   // by staff number: the leader's transpose_midi
};
score_memory memory;

score_memory& remembered() {
    if (memory.score != output::score_number()) memory = {.score = output::score_number()};
    return memory;
}

constexpr std::array<std::string_view, 9> verse_names = {"One", "Two",   "Three", "Four", "Five",
                                                         "Six", "Seven", "Eight", "Nine"};

std::string verse_variable(char letter, int verse) {
    return std::string(1, letter) + "Verse" + std::string(verse_names[static_cast<std::size_t>(verse)]);
}

const char* flag(bool value) {
    return value ? "T" : "F";
}

// One staff as the staff records left it for the score blocks.
struct staff_record {
    char letter = 'A';
    bool show_name = true;
    int voice_group = 0;
    bool group_name = false;
    int transpose_score = 0;
    int transpose_midi = 0;
    std::string name = ".";
};

std::vector<staff_record> read_staff_records(int staff_count, std::string_view routine) {
    if (staff_count <= 0) return {};
    const auto refs = scratch::records(file::staff_ref_name, routine);
    const auto names = scratch::records(file::staff_name, routine);
    if (refs.size() < static_cast<std::size_t>(staff_count) ||
        names.size() < static_cast<std::size_t>(staff_count)) {
        throw error(std::string(routine) + ": the staff records hold fewer staves than temp_staff_no counts");
    }
    std::vector<staff_record> staves(static_cast<std::size_t>(staff_count));
    for (std::size_t i = 0; i < staves.size(); ++i) {
        auto& staff = staves[i];
        std::istringstream fields(refs[i]);
        std::string letter, show, group;
        fields >> letter >> show >> staff.voice_group >> group >> staff.transpose_score >>
            staff.transpose_midi;
        if (!fields || letter.size() != 1)
            throw error(std::string(routine) + ": a staff record cannot be read: " + refs[i]);
        staff.letter = letter[0];
        staff.show_name = show == "T";
        staff.group_name = group == "T";

        // Length in columns 1 and 2 (0 reads as 1), the name from column 4 on.
        const std::string& record = names[i];
        int length = 0;
        std::istringstream(record.substr(0, 2)) >> length;
        if (length < 1) length = 1;
        staff.name = record.size() > 3 ? record.substr(3, static_cast<std::size_t>(length)) : ".";
    }
    return staves;
}

bool is_group_code(int type) {
    return type != staff_type::single && type != staff_type::autochange;
}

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

std::string read_base_name() {
    const auto records = scratch::records(file::title, "footer");
    if (records.size() < 2) throw error("footer: the scratch file temp_title is incomplete");
    int length = 0;
    std::istringstream(records[0]) >> length;
    return records[1].substr(0, static_cast<std::size_t>(length < 0 ? 0 : length));
}

/// Where the closing messages point the user after a successful engraving.
std::string files_line(bool pdf, bool midi) {
    std::string where = "the same folder as your code";
    if (!output_directory.empty()) {
        std::error_code ignored;
        where =
            std::filesystem::weakly_canonical(std::filesystem::absolute(output_directory), ignored).string();
        if (where.empty()) where = output_directory;
    }
    if (pdf && midi) return "Your .PDF and .MID files are located in " + where;
    if (midi) return "Your .MID file is located in " + where;
    if (pdf) return "Your .PDF file is located in " + where;
    return {};
}

/// What the footer reports when LilyPond did not engrave the score.
std::string not_engraved(const engraver::result& engraved, const std::string& base_name) {
    const std::string score = base_name + ".LY";
    if (engraved.what == engraver::result::outcome::engraver_missing)
        return "footer: LilyPond was not found, so " + score +
               " was written but not engraved (install lilypond)";
    return "footer: LilyPond could not engrave " + score + ": " + engraved.detail;
}

void closing_messages(const std::string& outcome, bool wait_for_enter) {
    output::console_line(" Thank you for using the Stavewright v1.3");
    output::console_line("  ");
    if (!outcome.empty()) {
        output::console_line(" " + outcome);
        output::console_line("  ");
    } else {
        output::console_line("  ");
    }
    if (wait_for_enter) output::console_line(" Please hit <ENTER> to quit...");
    output::flush();
}

// "2.18" or "2.18.0": LilyPond refuses any other \version text, suffixes such as "-beta" included.
bool lilypond_version(std::string_view text) {
    int parts = 0;
    while (true) {
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        if (digits == 0 || digits > 3) return false;
        ++parts;
        text.remove_prefix(digits);
        if (text.empty()) return parts >= 2;
        if (text[0] != '.' || parts == 3) return false;
        text.remove_prefix(1);
    }
}

}  // namespace

namespace detail {

void abandon_score() {
    try {
        output::close_score("abandon_score");
    } catch (const error&) {
        // The score is being dropped; a failed write to it no longer matters.
    }
    open_staff_letter = 0;
    sounding::close_staff();
    scratch::remove_all();
    directory_lock::release();
}

}  // namespace detail

void abandon_score() {
    // Nothing to drop is no error, so that a program can call this wherever it gives up; but a score that
    // another thread writes is not this thread's to drop.
    if (output::score_open_anywhere()) output::require_score("abandon_score");
    detail::abandon_score();
}

std::string spaces_into_underlines(std::string_view text) {
    text = strings::without_trailing_blanks(text);
    std::string result;
    result.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        const bool kept =
            c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (kept || c < 32) {
            result += static_cast<char>(c);
        } else if (c == ' ') {
            if (k + 1 < text.size() && text[k + 1] == ' ') break;
            result += '_';
        } else {
            result += '_';
        }
    }
    return result;
}

std::string lcase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return result;
}

std::ostream& score_file() {
    output::require_score("score_file");
    return output::score_stream();
}

void header(std::string_view title, const HeaderOptions& options) {
    constexpr std::string_view routine = "header";
    if (output::score_open()) throw error("header: a score is already open; end it with footer first");
    if (output::score_open_anywhere()) output::require_score(routine);  // another thread's score

    const auto title_text = strings::significant_text(title, routine, "title");
    const auto text_of = [&](const std::optional<std::string>& value, std::string_view what) {
        return value ? std::optional<std::string>(strings::significant_text(*value, routine, what))
                     : std::nullopt;
    };
    const auto composer = text_of(options.composer, "composer");
    const auto subtitle = text_of(options.subtitle, "subtitle");
    const auto dedication = text_of(options.dedication, "dedication");
    const auto version = text_of(options.version, "version");
    if (version && !lilypond_version(*version)) {
        throw error("header: \"" + *version +
                    "\" is no LilyPond version (such as 2.18.0), which LilyPond requires");
    }
    const auto file_name = text_of(options.file_name, "file name");
    std::string directory;
    if (options.output_directory) {
        // A path, which may be longer than a text written at its own length, but is one line.
        directory = strings::without_trailing_blanks(*options.output_directory);
        if (directory.empty()) throw error("header: the output_directory is blank");
        strings::check_no_controls(directory, routine, "output_directory");
    }

    const std::string_view source = file_name ? std::string_view(*file_name) : title_text;
    const std::string base_name = spaces_into_underlines(source.substr(0, max_base_source));
    if (base_name.empty()) {
        throw error("header: \"" + std::string(source) + "\" gives no file name (it starts with two blanks)");
    }

    if (!directory.empty()) {
        std::error_code made, ignored;
        std::filesystem::create_directories(directory, made);
        if (!std::filesystem::is_directory(directory, ignored)) {
            const bool in_the_way =
                std::filesystem::exists(std::filesystem::symlink_status(directory, ignored));
            throw error("header: cannot make the output directory " + directory + ": " +
                        (in_the_way ? std::string("a file of that name is in the way") : made.message()));
        }
    }
    // The directories are this run's before anything in them is touched. Then whatever an interrupted
    // earlier run left goes; an old score of the same name is replaced.
    directory_lock::take(directory, routine);
    try {
        scratch::remove_all();
        if (!directory.empty()) scratch::remove_stale_engravings(directory);
        output_directory = directory;
        output::open_score(in_output_directory(base_name + ".LY"), routine);
    } catch (const error&) {
        directory_lock::release();
        throw;
    }
    output::set_echo(options.echo);
    head_includes_articulate = version.has_value();
    open_staff_letter = 0;
    sounding::close_staff();
    try {
        scratch::create(file::title);
        scratch::renew(file::staff_no, " 1");
        scratch::renew(file::repetiton_brackets, " F");
        scratch::renew(file::timesig_note, " F");
        scratch::renew(file::style_free_meter, " F");
        const auto length = static_cast<long long>(base_name.size());
        scratch::append(file::title, fixed_width::integer(length, length <= 9 ? 1 : 2));
        scratch::append(file::title, base_name);
    } catch (const error&) {
        // No half-begun score stays open: the caller can start again with header.
        detail::abandon_score();
        throw;
    }

    // The comment keeps the title as given; only LilyPond strings need escaping.
    if (!options.markup_title) output::line("% \"" + std::string(title_text) + "\"");
    if (composer) output::line("% by " + *composer);
    output::empty_line();
    if (version) {
        output::line("% Lilypond's version:");
        output::line("\\version " + strings::quoted(*version));
        output::line(articulate_include);
        output::empty_line();
    }
    output::line("\\header {");
    if (options.markup_title) {
        output::line("  title = \\markup { " + std::string(title_text) + " }");
    } else {
        output::line("  title = " + strings::quoted(title_text));
    }
    if (composer) output::line("  composer = " + strings::quoted(*composer));
    if (subtitle) output::line("  subtitle = " + strings::quoted(*subtitle));
    if (dedication) output::line("  dedication = " + strings::quoted(*dedication));
    output::line("  tagline = \"\"  % removed");
    output::line("}");
    output::empty_line();
}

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
}

void staff_header(const StaffOptions& options) {
    constexpr std::string_view routine = "staff_header";
    output::require_score(routine);

    const long long number = scratch::first_integer(file::staff_no, routine);
    if (number > max_staves) throw error("staff_header: a score holds at most 26 staves (A to Z)");
    constexpr std::array valid_types = {staff_type::single,
                                        staff_type::piano,
                                        staff_type::second_piano,
                                        staff_type::staff_group,
                                        staff_type::second_staff_group,
                                        staff_type::autochange,
                                        staff_type::grand_staff,
                                        staff_type::second_grand_staff};
    if (std::find(valid_types.begin(), valid_types.end(), options.staff_type) == valid_types.end()) {
        throw error("staff_header: staff_type " + std::to_string(options.staff_type) +
                    " is none of 1, 2, 22, 3, 33, 4, 5, 55");
    }
    if (options.voice_group < -9 || options.voice_group > 99) {
        throw error("staff_header: voice_group must lie between -9 and 99");
    }
    // The target of a transposition is the pitch 60 + t, which must be a note (not a rest, not beyond 127).
    for (int transposition : {options.transpose_score, options.transpose_midi}) {
        if (transposition != 0 &&
            (transposition < lowest_transposition || transposition > highest_transposition)) {
            throw error(
                "staff_header: a transposition must lie between -59 and 67 semitones (c' to g'''''')");
        }
    }
    // A blank name counts as no name; a name that is there is written at its own length.
    std::optional<std::string> name;
    if (options.name && !strings::without_trailing_blanks(*options.name).empty()) {
        name = strings::significant_text(*options.name, routine, "name");
    }
    std::optional<std::string> midi_instrument;
    if (options.midi_instrument) {
        midi_instrument = strings::significant_text(*options.midi_instrument, routine, "midi_instrument");
    }
    const bool repeat_brackets = scratch::first_flag(file::repetiton_brackets, routine);
    const bool timesig_note = scratch::first_flag(file::timesig_note, routine);

    scratch::append(file::staff_type, fixed_width::blank_led_integer(options.staff_type));
    scratch::overwrite(file::tempo_first, " T");
    scratch::overwrite(file::timesig_first, "T");
    const char letter = static_cast<char>(64 + number);
    scratch::append(file::staff_ref_name, std::string(1, letter) + " " + flag(options.show_name) + " " +
                                              fixed_width::integer(options.voice_group, 2) + " " +
                                              flag(options.group_name) + " " +
                                              fixed_width::integer(options.transpose_score, 3) + " " +
                                              fixed_width::integer(options.transpose_midi, 3));
    scratch::append(
        file::staff_name,
        name ? fixed_width::integer(static_cast<long long>(name->size()), 2) + " " + *name : " 0 .");

    output::line(std::string(1, letter) + " = {");
    if (name && options.show_name && options.staff_type != staff_type::piano && !options.group_name) {
        output::line("  \\set Staff.instrumentName = #\"" + escaped(*name) + " \"");
    }
    if (midi_instrument || name) {
        output::line("  \\set Staff.midiInstrument = #" +
                     strings::quoted(lcase(midi_instrument ? *midi_instrument : *name)));
    }
    if (repeat_brackets) {
        output::line("  \\override Staff.MeasureCounter.font-encoding = #'latin1");
        output::line("  \\override Staff.MeasureCounter.font-size = 0");
        output::line("  \\override Staff.MeasureCounter.stencil = #repeat-stencil");
        output::line("  \\override Staff.MeasureCounter.outside-staff-horizontal-padding = #0");
    }
    if (timesig_note) output::line("  \\override Staff.TimeSignature.stencil = #format-time-sig-note");
    scratch::renew(file::staff_no, fixed_width::integer(number + 1, 2));
    open_staff_letter = letter;
    // The notes that follow sound with the MIDI transposition of the voice group's first staff, where this
    // staff joins the group of the staff before it (the MIDI block transposes them as one staff).
    auto& kept = remembered();
    const auto k = static_cast<std::size_t>(number);
    const bool joins = options.voice_group != 0 && k > 1 && kept.voice_group[k - 1] == options.voice_group;
    kept.voice_group[k] = options.voice_group;
    kept.leader[k] = joins ? kept.leader[k - 1] : letter;
    kept.sounding_transposition[k] = joins ? kept.sounding_transposition[k - 1] : options.transpose_midi;
    sounding::open_staff(letter, kept.leader[k], kept.sounding_transposition[k]);
}

void end_of_staff(int bar) {
    output::require_score("end_of_staff");
    if (open_staff_letter == 0) throw error("end_of_staff: no staff is open (call staff_header first)");
    // Without its closing brace the next staff would open inside this one.
    if (bar < 0 || bar > 7) throw error("end_of_staff: bar " + std::to_string(bar) + " lies outside 0 to 7");
    static constexpr std::array<std::string_view, 8> bar_texts = {
        "",
        " \\bar \"|\"",
        " \\bar \"||\"",
        " \\bar \".|:\"",
        " \\bar \":|.\"",
        " \\bar \":..:\"",
        " \\bar \"|.\"",
        " \\bar \"\"",
    };
    std::string closing(bar_texts[static_cast<std::size_t>(bar)]);
    closing += "\n}\n";
    output::block(closing);
    output::empty_line();
    open_staff_letter = 0;
    sounding::close_staff();
}

namespace {

bool plain_syllable(std::string_view syllable) {
    const auto letter = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
    };
    if (!letter(static_cast<unsigned char>(syllable[0]))) return false;
    return std::all_of(syllable.begin(), syllable.end(), [&](char c) {
        return letter(static_cast<unsigned char>(c)) || c == '\'' || c == ',' || c == '.' || c == '!' ||
               c == '?' || c == ';';
    });
}

// The verse as LilyPond's lyric mode reads it: words of letters as they are, any other syllable quoted (so
// that digits, braces or backslashes are printed, not read as durations or commands); "--", "__" and "_" as
// the hyphen, the extender and the skip. Refused where a hyphen or an extender has no syllable to hang on.
std::string lyric_text(std::string_view syllables, std::string_view routine) {
    strings::check_no_controls(syllables, routine, "syllables");
    std::vector<std::string_view> tokens;
    for (std::size_t at = 0; at < syllables.size();) {
        if (syllables[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(syllables.find(' ', at), syllables.size());
        tokens.push_back(syllables.substr(at, end - at));
        at = end;
    }
    const auto is_word = [](std::string_view token) {
        return token != "--" && token != "__" && token != "_";
    };
    if (std::none_of(tokens.begin(), tokens.end(), is_word))
        throw error(std::string(routine) + ": the verse holds no syllable");
    std::string text;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const auto token = tokens[k];
        if (token == "--" &&
            (k == 0 || !is_word(tokens[k - 1]) || k + 1 == tokens.size() || !is_word(tokens[k + 1]))) {
            throw error(std::string(routine) + ": a hyphen \"--\" stands between two syllables");
        }
        if (token == "__" && (k == 0 || !is_word(tokens[k - 1]))) {
            throw error(std::string(routine) + ": an extender \"__\" follows a syllable");
        }
        text += ' ';
        text += is_word(token) && !plain_syllable(token) ? strings::quoted(token) : std::string(token);
    }
    return text;
}

}  // namespace

void lyrics(std::string_view syllables) {
    constexpr std::string_view routine = "lyrics";
    output::require_score(routine);
    if (open_staff_letter != 0) {
        throw error(std::string("lyrics: staff ") + open_staff_letter +
                    " is still open; its lyrics follow its end_of_staff");
    }
    const long long number = scratch::first_integer(file::staff_no, routine) - 1;
    if (number < 1)
        throw error("lyrics: no staff has been written yet (lyrics follow their staff's end_of_staff)");
    const auto staves = read_staff_records(static_cast<int>(number), routine);
    const auto& staff = staves.back();
    const auto types = scratch::records(file::staff_type, routine);
    if (staff.voice_group != 0) {
        throw error(std::string("lyrics: staff ") + staff.letter +
                    " shares a staff with others as a voice (voice_group); its notes take no lyrics");
    }
    if (!types.empty() && std::stoi(types.back()) == staff_type::autochange) {
        throw error(std::string("lyrics: staff ") + staff.letter +
                    " spreads over two staves (autochange); its notes take no lyrics");
    }
    auto& verses = remembered().verses[static_cast<std::size_t>(number)];
    if (verses >= static_cast<int>(verse_names.size()))
        throw error(std::string("lyrics: staff ") + staff.letter + " has 9 verses already");
    const std::string text = lyric_text(syllables, routine);

    output::line(verse_variable(staff.letter, verses) + " = \\lyricmode {" + text + " }");
    output::empty_line();
    ++verses;
}

namespace detail {

void record_key_signature(int fifths) {
    if (open_staff_letter == 0) return;
    remembered().key_fifths[static_cast<std::size_t>(open_staff_letter - 64)].push_back(fifths);
}

}  // namespace detail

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

void footer(const FooterOptions& options) {
    constexpr std::string_view routine = "footer";
    output::require_score(routine);
    // A score whose scratch files are gone or broken (a working directory removed, say) cannot be completed:
    // it is dropped, so that the next header starts a clean one.
    const auto or_abandon = [](const auto& step) {
        try {
            return step();
        } catch (...) {
            detail::abandon_score();
            throw;
        }
    };
    // A score whose file could not be written is reported as such, and dropped.
    or_abandon([&] {
        output::check_score(routine);
        return 0;
    });
    // The score blocks cannot go inside a staff. The score stays open, so that the caller can close the staff
    // and call footer again.
    if (open_staff_letter != 0) {
        throw error(std::string("footer: staff ") + open_staff_letter +
                    " is still open; close it with end_of_staff before footer");
    }

    const bool repeat_brackets =
        or_abandon([&] { return scratch::first_flag(file::repetiton_brackets, routine); });
    const std::vector<int> types = or_abandon([&] {
        const long long next_staff = scratch::first_integer(file::staff_no, routine);
        const int n = static_cast<int>(next_staff - 1);
        std::vector<int> codes;
        if (n > 0) {
            const auto records = scratch::records(file::staff_type, routine);
            if (records.size() < static_cast<std::size_t>(n))
                throw error("footer: fewer staff types than staves");
            for (int i = 0; i < n; ++i) codes.push_back(std::stoi(records[static_cast<std::size_t>(i)]));
        }
        return codes;
    });
    const int n = static_cast<int>(types.size());
    // Polymetric timing lives in each staff, but the two staves that an autochange staff spreads one part
    // over must share one meter; LilyPond would give a time signature to one of them only. The score stays
    // open, so that the caller can end it with other switches.
    if ((options.pdf || options.midi) && options.polymetric &&
        std::find(types.begin(), types.end(), staff_type::autochange) != types.end()) {
        throw error("footer: polymetric cannot be combined with an autochange staff (staff_type 4)");
    }
    std::vector<int> starts(types.size()), ends(types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        const bool grouped = is_group_code(types[i]);
        starts[i] = grouped && (i == 0 || types[i] != types[i - 1]);
        ends[i] = grouped && (i + 1 == types.size() || types[i] != types[i + 1]);
    }

    // From here on the score ends, whatever happens: a failed write leaves the file as far as it got, and no
    // scratch file behind.
    const std::string base_name = or_abandon([&] {
        if (options.pdf) {
            printed_block(types, starts, ends, n, options.split_notes, options.polymetric, repeat_brackets,
                          routine);
        }
        if (options.midi) {
            midi_block(types, starts, ends, n, options.split_notes, options.articulate, options.polymetric,
                       routine);
        }
        output::empty_line();
        output::block("% Generated with Stavewright v1.3\n% by Vashkelmoor\n");
        std::string name = read_base_name();
        output::flush();
        output::close_score(routine);
        return name;
    });
    scratch::remove_open();
    // The directory is free again once the engraving is over, whatever its outcome; the wait for ENTER
    // holds no file.
    struct unlock_at_end {
        ~unlock_at_end() { directory_lock::release(); }
    } unlock;

    // A score that was not engraved is a failure of the call: the caller hears it as an error (a program ends
    // with a non-zero status), and the closing messages, which point to the engraved files, are left out.
    const auto engraved = engraver::engrave(base_name, options.pdf, options.midi, output_directory);
    if (engraved.what != engraver::result::outcome::engraved) {
        throw error(not_engraved(engraved, in_output_directory(base_name)));
    }
    if (options.pdf && options.open_pdf) engraver::open_pdf(base_name, output_directory);
    if (options.clear_screen) engraver::clear_screen();
    // After the clearing, so that they stay in sight.
    const std::string score = in_output_directory(base_name + ".LY");
    engraver::report_warnings(engraved.warnings, score, in_output_directory(base_name + ".log"));
    if (options.strict) {
        for (const auto& warning : engraved.warnings) {
            if (!lilypond_messages::no_judgement_of_input(warning))
                throw error("footer: LilyPond warned about the input of " + score + ": " + warning);
        }
    }
    closing_messages(files_line(options.pdf, options.midi), options.wait_for_enter);
    directory_lock::release();
    if (!options.wait_for_enter) return;
    std::string ignored;
    std::getline(std::cin, ignored);
}

}  // namespace stavewright
