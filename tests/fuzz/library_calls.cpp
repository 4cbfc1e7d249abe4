// Fuzz target: the whole public API, called in any order with any argument values drawn from the input. Every
// call returns or throws stavewright::error; anything else, a sanitizer report or a broken invariant of the
// working directory aborts.
//
// The target works in a fresh directory of its own, <root>/box/work, with PATH at the empty directory
// <root>/path, so that footer finds no LilyPond and no PDF opener, and with an empty standard input, so that
// footer's wait for ENTER returns at once.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "fixed_width.hpp"
#include "frame.hpp"
#include "fuzz_input.hpp"
#include "grid.hpp"
#include "notes.hpp"
#include "output.hpp"
#include "stavewright/stavewright.hpp"

namespace {

namespace fs = std::filesystem;
namespace sw = stavewright;

using snapshot = std::map<std::string, std::string>;

// Turns one input into a script of library calls and checks the files they leave.
// LLVMFuzzerInitialize runs first: it sets these paths, redirects the console and keyboard, and
// records in fresh_scratch what one reference header writes. LLVMFuzzerTestOneInput then has call
// decode and make one call after another, while score_names gathers the files that successful
// headers may leave. Directory checks run after some calls and at the end of the input, and
// start_afresh then resets the library and the working directory, so that no input depends on the
// one before it.
fs::path root;
fs::path box;
fs::path work;
fs::path empty_path;
// Handed to the library by address in LLVMFuzzerInitialize, so it has to live as long as the
// process. It is emptied after each call to keep captured text from piling up.
std::string console_sink;
// An empty buffer that becomes the buffer of std::cin, so a read meets the end of input at once
// instead of waiting on a terminal.
std::stringbuf no_keyboard;
snapshot fresh_scratch;  // the scratch files of a fresh header, temp_title aside

// Aborts instead of throwing: a thrown exception could be caught on its way out, whereas an abort
// stops the fuzzer with the failing input at hand. The message goes straight to stderr, not
// through the redirected console.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "\nINVARIANT BROKEN: %s\n", what.c_str());
    std::abort();
}

bool is_scratch(const std::string& name) {
    return name.starts_with("temp_");
}

// Binary mode keeps the comparison of snapshots byte for byte. A file that cannot be opened reads
// as an empty string, just as an empty file does.
std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Looks at one level only and takes subdirectories by name like files, so a directory that a call
// created by mistake is noticed too.
std::set<std::string> directory_names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The scratch files in the working directory with their contents, score files aside.
snapshot scratch_files(const std::set<std::string>& score_files) {
    snapshot files;
    for (const auto& name : directory_names(work)) {
        // The prefix alone does not settle it: a score titled "temp_a" makes "temp_a.LY", which
        // also starts with "temp_". Leaving out the known score files keeps such a score from
        // being taken for a leftover scratch file.
        if (is_scratch(name) && !score_files.contains(name)) files[name] = read_file(work / name);
    }
    return files;
}

std::string listing(const snapshot& files) {
    std::string text;
    for (const auto& [name, content] : files) text += "  " + name + ": \"" + content + "\"\n";
    return text;
}

// What the calls of one input have made: the files each successful header may leave.
struct score_names {
    // "<base>.LY" and "<base>.log" of every score begun, and "<base>.LY.abandoned", the partial file of a
    // score that abandon_score dropped
    std::set<std::string> files;

    // Called only once a header has succeeded. A refused header adds no names, so a score file it
    // left behind is reported as unexpected unless an earlier score had the same base. Names stay
    // for the whole input, and a repeated base changes nothing because this is a set.
    void add(const std::string& base) {
        files.insert(base + ".LY");
        files.insert(base + ".LY.abandoned");
        files.insert(base + ".log");
    }
};

// Only scratch files and the files of the scores begun; nothing beside the working directory.
void check_directories(const score_names& scores) {
    for (const auto& name : directory_names(work)) {
        // Scratch files are allowed here because an input may end while a score is still open.
        // Whether they should be gone is tested separately by check_no_scratch_left.
        if (!is_scratch(name) && !scores.files.contains(name))
            fail("unexpected file in the working directory: " + name);
    }
    const auto beside = directory_names(box);
    // The box directory exists for this test. A file name such as "../x", which fuzz::input::text
    // can return, would put its score file here if it were used as a path unchanged.
    if (beside != std::set<std::string>{"work"}) fail("a file appeared beside the working directory");
    if (!directory_names(empty_path).empty()) fail("a file appeared in the PATH directory");
}

void check_no_scratch_left(const score_names& scores, const std::string& after) {
    // The names in scores must be up to date, or a score file whose name starts with "temp_"
    // counts as a leftover.
    const snapshot left = scratch_files(scores.files);
    if (!left.empty()) fail("scratch files left after " + after + ":\n" + listing(left));
}

// After a successful header the scratch files are those of a fresh header, whatever came before.
void check_fresh_header(const std::string& base, const score_names& scores) {
    snapshot expected = fresh_scratch;
    const auto length = static_cast<long long>(base.size());
    // Rebuilds the one scratch file that depends on the title: the length of the base name on one
    // line, the name on the next. "Reference" has 9 characters and gets 1 as the second argument
    // of integer; a name of 12 gets 2. The length counts bytes, so "Café" in UTF-8 counts as 5.
    expected["temp_title"] = sw::fixed_width::integer(length, length <= 9 ? 1 : 2) + "\n" + base + "\n";
    const snapshot actual = scratch_files(scores.files);
    // Compares names and contents together, so a missing file, an extra one and a changed one all
    // fail. A scratch file that survived from an earlier score shows up here as an extra or
    // altered entry.
    if (actual != expected) {
        fail("the scratch files after header differ from a fresh header's:\nexpected\n" + listing(expected) +
             "actual\n" + listing(actual));
    }
    if (!fs::exists(work / (base + ".LY"))) fail("header made no score file " + base + ".LY");
}

void clear_working_directory() {
    // Removes the entries but not the directory itself, which is the current directory of the
    // process and has to exist for the next input.
    for (const auto& entry : fs::directory_iterator(work)) fs::remove_all(entry.path());
}

// ---------------------------------------------------------------------------------------------------------------
// The calls

// No version, one of the versions LilyPond takes or refuses, or any text.
void header_version_pick(fuzz::input& in, std::optional<std::string>& version) {
    static const std::array<std::string, 6> versions = {"2.18.0",   "2.24", "2.17.95",
                                                        "2.18.0.1", "1.x",  "2.-1"};
    const std::uint8_t pick = in.byte();
    // Half of the byte values, 0 to 127, leave the version out; 128 to 199 take one from the table
    // and 200 to 255 draw free text. For example, 130 gives 130 % 6 = 4, which is "1.x".
    if (pick < 128) {
        version = std::nullopt;
    } else if (pick < 200) {
        version = versions[pick % versions.size()];
    } else {
        version = in.text();
    }
}

// A run of grid notes writes what it is asked for: billions of sixteenths are gigabytes of text. Calls beyond
// this many pieces are left out, so that each input stays quick.
constexpr long long most_pieces = 512;

long long pieces(int count, int sixteenths) {
    // Rounds up to whole groups of 16: 16 sixteenths count as 1 piece, 17 as (17 + 15) / 16 = 2
    // and 33 as 3. The cast comes before the addition because INT_MAX + 15 would overflow an int.
    const long long per_event = sixteenths > 16 ? (static_cast<long long>(sixteenths) + 15) / 16 : 1;
    // A count of zero or less is taken as 1, so the product cannot fall to zero or below and hide
    // a huge length. 16 notes of 512 sixteenths make 16 * 32 = 512 pieces and still run; 17 such
    // notes make 544 and are left out.
    return std::max(count, 1) * per_event;
}

std::vector<int> sharp_flags(fuzz::input& in) {
    return in.integers();
}

void header(fuzz::input& in, score_names& scores) {
    // The order of the draws is the input format: each one takes the next bytes, so moving, adding
    // or removing a draw changes what saved inputs mean. This holds for the other routines that
    // draw options as well.
    const std::string title = in.text();
    sw::HeaderOptions options;
    options.composer = in.maybe_text();
    options.subtitle = in.maybe_text();
    options.dedication = in.maybe_text();
    header_version_pick(in, options.version);
    options.file_name = in.maybe_text();
    options.markup_title = in.flag();
    sw::header(title, options);
    // Works out the base name of the score files apart from the header call: the file name if one
    // was given, even an empty one, otherwise the title. The check that follows fails if the
    // library settled on another name.
    const std::string base = sw::spaces_into_underlines(options.file_name ? *options.file_name : title);
    // Has to come before the check, which uses these names to tell the new score file from scratch
    // files. If header throws, neither line is reached.
    scores.add(base);
    check_fresh_header(base, scores);
}

void staff_header(fuzz::input& in) {
    static const std::array<int, 8> types = {1, 2, 22, 3, 33, 4, 5, 55};
    sw::StaffOptions options;
    options.name = in.maybe_text();
    // Half of the draws pick a code from the table, the other half take any integer, so that valid
    // staff types stay frequent while odd ones are still tried.
    options.staff_type = in.flag() ? types[in.byte() % types.size()] : in.integer();
    options.show_name = in.flag();
    options.midi_instrument = in.maybe_text();
    options.voice_group = in.integer();
    options.group_name = in.flag();
    options.transpose_score = in.integer();
    options.transpose_midi = in.integer();
    sw::staff_header(options);
}

void footer(fuzz::input& in, const score_names& scores) {
    sw::FooterOptions options;
    options.split_notes = in.flag();
    options.pdf = in.flag();
    options.midi = in.flag();
    options.polymetric = in.flag();
    options.articulate = in.flag();
    options.open_pdf = in.flag();
    // std::cin outlives the call, and a read that met the end leaves its end and fail flags set.
    // Clearing them gives each footer the same starting state, whichever footers ran before it.
    std::cin.clear();
    try {
        sw::footer(options);
    } catch (const sw::error&) {
        // A footer that throws may leave the score open, and then its scratch files may stay for
        // later calls. Only when the score has been closed must they be gone.
        if (!sw::output::score_open())
            check_no_scratch_left(scores, "a footer that failed after closing the score");
        // Passed on so that the loop in LLVMFuzzerTestOneInput treats it like any other refused
        // call.
        throw;
    }
    check_no_scratch_left(scores, "footer");
}

void paper(fuzz::input& in) {
    sw::PaperOptions o;
    o.paper_size = in.maybe_integer();
    o.top_margin = in.real();
    o.bottom_margin = in.real();
    o.left_margin = in.real();
    o.right_margin = in.real();
    o.indent = in.flag();
    o.page_numbers = in.flag();
    o.fill_last_page = in.flag();
    o.separator = in.flag();
    o.system_distance = in.real();
    o.system_padding = in.real();
    o.first_page_number = in.maybe_integer();
    o.ragged_last = in.flag();
    o.staff_size = in.maybe_integer();
    o.max_systems = in.maybe_integer();
    o.landscape = in.flag();
    o.double_separator = in.flag();
    sw::paper(o);
}

void note(fuzz::input& in) {
    const int pitch = in.integer();
    const std::string duration = in.duration();
    sw::NoteOptions o;
    o.dynamic = in.integer();
    o.articulation_code = in.integer();
    o.hairpin = in.integer();
    o.slur_code = in.integer();
    o.pedal = in.integer();
    o.tremolo_value = in.integer();
    o.sharp_flag = in.flag();
    o.tie_flag = in.flag();
    o.quarter_tone_flag = in.flag();
    sw::note(pitch, duration, o);
}

sw::Spelling spelling(fuzz::input& in) {
    const int letter = in.integer();
    return {letter, in.integer()};
}

void spelled_note(fuzz::input& in) {
    const int pitch = in.integer();
    const std::string duration = in.duration();
    sw::NoteOptions o;
    o.dynamic = in.integer();
    o.tie_flag = in.flag();
    o.fingering = in.integer();
    o.fingering_placement = in.integer();
    // The flag decides whether the option is touched at all, so both the default spelling and
    // arbitrary letter and alteration values are tried.
    if (in.flag()) o.spelling = spelling(in);
    sw::note(pitch, duration, o);
}

sw::ChordOptions chord_options(fuzz::input& in) {
    sw::ChordOptions o;
    o.dynamic = in.integer();
    o.articulation_code = in.integer();
    o.hairpin = in.integer();
    o.slur_code = in.integer();
    o.pedal = in.integer();
    o.tremolo_value = in.integer();
    o.sharp_flags = sharp_flags(in);
    o.tie_flag = in.flag();
    return o;
}

// Fills the option structs of all the grid calls from one routine. The first three fields must
// exist in each struct; the others are set only if the struct has them. A missing field draws no
// bytes, so adding or removing a field in the library shifts the meaning of the bytes after it.
template <class Options>
Options grid_marks(fuzz::input& in) {
    Options o;
    o.dynamic = in.integer();
    o.articulation_code = in.integer();
    o.hairpin = in.integer();
    if constexpr (requires { o.slur_code; }) o.slur_code = in.integer();
    if constexpr (requires { o.pedal; }) o.pedal = in.integer();
    if constexpr (requires { o.slur_flag; }) o.slur_flag = in.flag();
    if constexpr (requires { o.pedal_flag; }) o.pedal_flag = in.flag();
    if constexpr (requires { o.sharp_flag; }) o.sharp_flag = in.flag();
    if constexpr (requires { o.sharp_flags; }) o.sharp_flags = sharp_flags(in);
    if constexpr (requires { o.tie_flag; }) o.tie_flag = in.flag();
    return o;
}

void text(fuzz::input& in) {
    const std::string markup = in.text();
    sw::TextOptions o;
    o.position = in.integer();
    o.italic = in.flag();
    o.bold = in.flag();
    o.x_offset = in.maybe_real();
    o.y_offset = in.maybe_real();
    sw::text(markup, o);
}

void mark_markup(fuzz::input& in) {
    const std::string markup = in.text();
    sw::MarkMarkupOptions o;
    o.hspace = in.maybe_real();
    o.italic = in.flag();
    o.bold = in.flag();
    o.x_offset = in.maybe_real();
    o.y_offset = in.maybe_real();
    sw::mark_markup(markup, o);
}

void barrest(fuzz::input& in) {
    sw::BarrestOptions o;
    o.bars = in.integer();
    o.numerator = in.maybe_integer();
    o.denominator = in.maybe_integer();
    o.spacer_flag = in.flag();
    o.fermata_flag = in.flag();
    sw::barrest(o);
}

void timesig(fuzz::input& in) {
    const int numerator = in.integer();
    const int denominator = in.integer();
    sw::TimesigOptions o;
    o.hidden = in.flag();
    o.bar_line = in.flag();
    o.hidden_all = in.maybe_flag();
    sw::timesig(numerator, denominator, o);
}

void tempo(fuzz::input& in) {
    const std::string duration = in.duration();
    const int bpm = in.integer();
    sw::TempoOptions o;
    o.bpm_upper = in.integer();
    o.padding = in.maybe_real();
    o.circa = in.flag();
    o.x_offset = in.maybe_real();
    o.y_offset = in.maybe_real();
    o.straight_flag = in.flag();
    sw::tempo(duration, bpm, o);
}

void style(fuzz::input& in) {
    sw::StyleOptions o;
    o.bar_numbers = in.maybe_flag();
    o.auto_beam = in.maybe_flag();
    o.dodecaphonic = in.maybe_flag();
    o.tied_accidentals = in.maybe_flag();
    o.pedal_mixed = in.maybe_flag();
    o.count_percent = in.maybe_flag();
    o.numeric_time = in.maybe_flag();
    o.compress_rests = in.maybe_flag();
    o.straight_flags = in.maybe_flag();
    o.stemlets = in.maybe_flag();
    o.knee_gap = in.maybe_flag();
    o.free_meter = in.maybe_flag();
    o.trill_to_barline = in.maybe_flag();
    o.breakable_beams = in.maybe_flag();
    o.dynamics_padding = in.maybe_real();
    o.hide_barlines = in.maybe_flag();
    o.hide_timesig = in.maybe_flag();
    o.spacing = in.maybe_real();
    o.text_length = in.maybe_flag();
    o.dynamics_spacing = in.maybe_flag();
    sw::style(o);
}

// One call, chosen by the next byte: the public routines by the byte modulo 72; the bytes from 252 up and one
// more byte choose the spelled notes and chords, fingering and arpeggios, spelled keys and ottavas, and tempo
// marks with words, or pickups, endings and lyrics (kept apart so that the earlier inputs of the corpus still
// choose what they chose).
void call(fuzz::input& in, score_names& scores) {
    const std::uint8_t pick = in.byte();
    // Bytes up to 251 choose by remainder: 251 gives 35, start_tuplet. Since 252 is three and a
    // half times 72, cases 0 to 35 have four byte values each and cases 36 to 71 three. From 252
    // up a second byte is drawn, whose lowest bit selects between two groups of four: 254 followed
    // by 5 gives 72 + 2 + 4 = 78, stop_ending.
    switch (pick < 252 ? pick % 72 : 72 + (pick - 252) + 4 * (in.byte() % 2)) {
        case 0:
            header(in, scores);
            break;
        case 1:
            staff_header(in);
            break;
        case 2:
            sw::end_of_staff(in.integer());
            break;
        case 3:
            footer(in, scores);
            break;
        case 4:
            paper(in);
            break;
        case 5:
            sw::score_file() << in.text() << '\n';
            break;
        case 6: {
            const std::string source = in.text();
            // The result may be shorter than the source, so only growth is an error; lcase below
            // has to keep the length exactly.
            if (sw::spaces_into_underlines(source).size() > source.size())
                fail("spaces_into_underlines grew");
            break;
        }
        case 7: {
            const std::string source = in.text();
            if (sw::lcase(source).size() != source.size()) fail("lcase changed the length");
            break;
        }
        case 8: {
            // Drawn into locals because C++ leaves the order in which arguments are evaluated
            // open. With a single draw left in the call, the same bytes give the same arguments
            // under any compiler.
            const int pitch = in.integer();
            const bool sharp = in.flag();
            sw::midi_pitch_to_lp(pitch, sharp, in.flag());
            break;
        }
        case 9:
            sw::midi_chord_to_lp(sharp_flags(in));
            break;
        case 10: {
            const int dynamic = in.integer();
            sw::dynamics(dynamic, in.integer());
            break;
        }
        case 11:
            sw::articulation(in.integer());
            break;
        case 12:
            sw::slur(in.integer());
            break;
        case 13:
            sw::ped(in.integer());
            break;
        case 14:
            sw::tremolo(in.integer());
            break;
        case 15:
            note(in);
            break;
        case 16: {
            const std::vector<int> pitches = in.integers();
            const std::string duration = in.duration();
            sw::chord(pitches, duration, chord_options(in));
            break;
        }
        case 17: {
            // Passes a fixed number of pitches as a braced list, while the case above passes a
            // vector, which may also be empty. The declarators on this line are evaluated from
            // left to right, so the draws keep their order.
            const int a = in.integer(), b = in.integer(), c = in.integer();
            const std::string duration = in.duration();
            sw::chord({a, b, c}, duration, chord_options(in));
            break;
        }
        case 18:
            text(in);
            break;
        case 19:
            mark_markup(in);
            break;
        case 20: {
            const int pitch = in.integer();
            const int sixteenths = in.integer();
            // The marks are drawn before the size is tested, so a call that is left out uses up
            // the same bytes as one that runs, and the calls after it are decoded alike. The other
            // limited grid calls do the same.
            const auto o = grid_marks<sw::Note16Options>(in);
            if (pieces(1, sixteenths) <= most_pieces) sw::note16(pitch, sixteenths, o);
            break;
        }
        case 21: {
            const int count = in.integer();
            const int pitch = in.integer();
            const int sixteenths = in.integer();
            const auto o = grid_marks<sw::Noten16Options>(in);
            if (pieces(count, sixteenths) <= most_pieces) sw::noten16(count, pitch, sixteenths, o);
            break;
        }
        case 22: {
            const int pitch = in.integer();
            const int sixteenths = in.integer();
            sw::lastnote16(pitch, sixteenths, grid_marks<sw::GridNoteOptions>(in));
            break;
        }
        case 23: {
            const std::vector<int> pitches = in.integers();
            const int sixteenths = in.integer();
            const auto o = grid_marks<sw::Chord16Options>(in);
            if (pieces(1, sixteenths) <= most_pieces) sw::chord16(pitches, sixteenths, o);
            break;
        }
        case 24: {
            const int a = in.integer(), b = in.integer();
            const int sixteenths = in.integer();
            const auto o = grid_marks<sw::Chord16Options>(in);
            if (pieces(1, sixteenths) <= most_pieces) sw::chord16({a, b}, sixteenths, o);
            break;
        }
        case 25: {
            const int count = in.integer();
            const std::vector<int> pitches = in.integers();
            const int sixteenths = in.integer();
            const auto o = grid_marks<sw::Chordn16Options>(in);
            if (pieces(count, sixteenths) <= most_pieces) sw::chordn16(count, pitches, sixteenths, o);
            break;
        }
        case 26: {
            const int count = in.integer();
            const int a = in.integer(), b = in.integer(), c = in.integer();
            const int sixteenths = in.integer();
            const auto o = grid_marks<sw::Chordn16Options>(in);
            if (pieces(count, sixteenths) <= most_pieces) sw::chordn16(count, {a, b, c}, sixteenths, o);
            break;
        }
        case 27: {
            const std::vector<int> pitches = in.integers();
            const int sixteenths = in.integer();
            sw::lastchord16(pitches, sixteenths, grid_marks<sw::GridChordOptions>(in));
            break;
        }
        case 28: {
            const int a = in.integer(), b = in.integer();
            const int sixteenths = in.integer();
            sw::lastchord16({a, b}, sixteenths, grid_marks<sw::GridChordOptions>(in));
            break;
        }
        case 29:
            barrest(in);
            break;
        case 30:
            sw::timesig_note();
            break;
        case 31:
            sw::slashed_graces_snippet();
            break;
        case 32:
            sw::repetiton_brackets_snippet();
            break;
        case 33:
            sw::start_grace(in.integer());
            break;
        case 34:
            sw::stop_grace();
            break;
        case 35: {
            const int numerator = in.integer();
            const int denominator = in.integer();
            sw::start_tuplet(numerator, denominator, in.integer());
            break;
        }
        case 36:
            sw::stop_tuplet();
            break;
        case 37:
            sw::start_trem(in.integer());
            break;
        case 38:
            sw::stop_trem();
            break;
        case 39:
            sw::stop_any();
            break;
        case 40:
            sw::bar_check();
            break;
        case 41: {
            const int times = in.integer();
            sw::start_repeat(times, in.flag());
            break;
        }
        case 42:
            sw::stop_repeat();
            break;
        case 43:
            sw::start_bracket(in.integer());
            break;
        case 44:
            sw::stop_bracket();
            break;
        case 45:
            sw::tie();
            break;
        case 46:
            sw::tie_type(in.integer());
            break;
        case 47:
            sw::stem(in.integer());
            break;
        case 48:
            sw::change_staff(in.text());
            break;
        case 49: {
            const int pitch = in.integer();
            sw::key(pitch, in.integer());
            break;
        }
        case 50:
            sw::start_top_voice();
            break;
        case 51:
            sw::stop_top_start_bottom_voice();
            break;
        case 52:
            sw::stop_bottom_voice();
            break;
        case 53:
            sw::line_break();
            break;
        case 54:
            sw::barline(in.integer());
            break;
        case 55:
            sw::al_niente(in.integer());
            break;
        case 56:
            sw::pitchedtrill_on();
            break;
        case 57: {
            const int pitch = in.integer();
            sw::pitchedtrill_note(pitch, in.flag());
            break;
        }
        case 58: {
            const int code = in.integer();
            sw::symbol(code, in.maybe_integer());
            break;
        }
        case 59:
            sw::manual_beam(in.integer());
            break;
        case 60:
            sw::hide_notehead(in.integer());
            break;
        case 61:
            sw::xnote(in.integer());
            break;
        case 62:
            sw::notehead(in.integer());
            break;
        case 63:
            timesig(in);
            break;
        case 64:
            tempo(in);
            break;
        case 65: {
            const int type = in.integer();
            sw::clef(type, in.maybe_flag());
            break;
        }
        case 66:
            sw::staff_no_of_lines(in.maybe_integer());
            break;
        case 67:
            style(in);
            break;
        case 68:
            sw::start_grace();
            break;
        case 69:
            sw::start_tuplet();
            break;
        case 70:
            sw::start_repeat();
            break;
        case 71:
            sw::abandon_score();
            // Holds whether or not a score was open: after abandon_score no scratch file may
            // remain.
            check_no_scratch_left(scores, "abandon_score");
            break;
        case 72:
            spelled_note(in);
            break;
        case 73: {
            const auto pitches = in.integers();
            const std::string duration = in.duration();
            auto o = chord_options(in);
            o.fingerings = in.integers();
            o.fingering_placement = in.integer();
            o.arpeggio = in.integer();
            // Only the length of this drawn list is used, as the number of spellings. Fingerings
            // and spellings are drawn independently of the pitches, so lists longer or shorter
            // than the chord reach the library.
            const auto count = in.integers().size();
            for (std::size_t k = 0; k < count; ++k) o.spellings.push_back(spelling(in));
            sw::chord(pitches, duration, o);
            break;
        }
        case 74:
            if (in.flag()) {
                sw::spelled_key(spelling(in), in.integer());
            } else {
                sw::ottava(in.integer());
            }
            break;
        case 75: {
            const std::string words = in.text();
            sw::TempoTextOptions o;
            o.duration = in.maybe_text();
            // May replace the text drawn just before, so the duration can be absent, arbitrary
            // text or one of the LilyPond-like values.
            if (in.flag()) o.duration = in.duration();
            o.bpm = in.integer();
            o.bpm_upper = in.integer();
            o.hide_metronome = in.flag();
            o.change = in.flag();
            sw::tempo_text(words, o);
            break;
        }
        case 76:
            sw::partial(in.duration());
            break;
        case 77:
            sw::start_ending();
            break;
        case 78:
            sw::stop_ending(in.flag());
            break;
        case 79:
            sw::lyrics(in.text());
            break;
        default:
            sw::end_of_staff();
            break;
    }
}

// Drops whatever the input left: the open score and its scratch files, then every file of the directory.
void start_afresh(const score_names& scores) {
    // The library has to let go of its score before the files are removed, and the check has to
    // come before the clearing, which would otherwise wipe out the leftovers it looks for.
    sw::detail::abandon_score();
    check_no_scratch_left(scores, "abandon_score");
    clear_working_directory();
    console_sink.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A modifiable string, since mkdtemp overwrites the X characters in place with the name it has
    // created.
    std::string pattern = (fs::temp_directory_path() / "stavewright-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    root = pattern;
    box = root / "box";
    work = box / "work";
    empty_path = root / "path";
    // The directory goes when the fuzzer ends normally; after a finding it stays for a look.
    std::atexit([] {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing inside an exit handler,
        // which would end the process. The global root is still alive here, because handlers
        // registered after its construction run before its destruction.
        fs::remove_all(root, ignored);
    });
    // Also creates box on the way. Both directories must exist before the current directory is
    // changed and before the first check lists them.
    fs::create_directories(work);
    fs::create_directories(empty_path);
    // Points to an empty directory instead of being unset, because shells and some exec functions
    // fall back to a default search path when PATH is missing.
    setenv("PATH", empty_path.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Relative file names used by the library now land in work, the directory that the snapshots
    // read and clear.
    fs::current_path(work);
    std::cin.rdbuf(&no_keyboard);
    sw::output::redirect_console(&console_sink);

    // The scratch files that a header writes into an empty directory; each later header must leave the same.
    sw::header("Reference");
    // Taken from a header with default options, so the later comparison also demands that
    // composer, version and the other options leave the scratch files unchanged.
    fresh_scratch = scratch_files({"Reference.LY"});
    // Its content depends on the base name, so check_fresh_header builds it anew for each score.
    fresh_scratch.erase("temp_title");
    // Drops the reference score, so that the first input starts with no open score and an empty
    // directory, like those after it.
    start_afresh({});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::input in(data, size);
    score_names scores;
    // Each call draws at least the byte that picks it, so the loop ends with the input; the cap
    // bounds the time spent on long ones. If the bytes run out in the middle of a call, the
    // provider returns the lowest value for the remaining draws, so an integer becomes 0 - 20 =
    // -20, and the call still completes.
    for (int calls = 0; calls < 4096 && !in.empty(); ++calls) {
        try {
            call(in, scores);
        } catch (const sw::error&) {
            // A refused call is a defined outcome; the next call goes on from there.
        } catch (const std::exception& e) {
            // Also catches exceptions raised by the checks themselves, such as a directory that
            // can no longer be listed.
            fail(std::string("an exception other than stavewright::error: ") + e.what());
        }
        // Reached after refused calls too, since the catch above falls through to here.
        console_sink.clear();
    }
    // Files stay until the end of the input, so one look at the directories finds any that should not be
    // there.
    check_directories(scores);
    start_afresh(scores);
    // With an empty set of scores no score file is allowed any more, so this confirms that the
    // clearing worked and that nothing appeared beside the working directory meanwhile.
    check_directories({});
    return 0;
}
