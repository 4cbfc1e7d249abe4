// The staves of the score file frame: a staff's head and end, the staff records that the score blocks read
// back, and the verses of lyrics that follow a staff.

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "fixed_width.hpp"
#include "frame.hpp"
#include "frame_parts.hpp"
#include "midi_instruments.hpp"
#include "musicxml.hpp"
#include "output.hpp"
#include "scratch.hpp"
#include "sounding.hpp"
#include "stavewright/stavewright.hpp"
#include "text.hpp"

namespace stavewright {
namespace frame {
namespace {

// Holds one score at a time and is reached through remembered(), which empties it once the score
// number has moved on.
score_memory memory;

// Verse 0 is "One". An unquoted LilyPond variable name takes no digits, so the number is spelled
// as a word; the size of this table is also the number of verses that lyrics() accepts for a
// staff.
constexpr std::array<std::string_view, 9> verse_names = {"One", "Two",   "Three", "Four", "Five",
                                                         "Six", "Seven", "Eight", "Nine"};

// The limit is tied to the letters A to Z and to the arrays of 27 in score_memory, which are
// indexed by staff number from 1 and leave slot 0 unused.
constexpr int max_staves = 26;
// Solved from 1 <= 60 + t <= 127: t = -59 gives pitch 1 and t = 67 gives pitch 127. The error text
// in staff_header repeats both bounds as words, so they change together.
constexpr int lowest_transposition = 1 - 60;
constexpr int highest_transposition = 127 - 60;

using scratch::file;
using strings::escaped;

// read_staff_records compares with "T" exactly and takes anything else as false, so writer and
// reader must keep the same letters.
const char* flag(bool value) {
    return value ? "T" : "F";
}

}  // namespace

// The reset happens at the first call after the score number changes. The assignment sets every
// member but the number back to its default, so verse counts, key signatures and voice groups all
// start empty together.
score_memory& remembered() {
    if (memory.score != output::score_number()) memory = {.score = output::score_number()};
    return memory;
}

// The caller keeps `verse` within 0 to 8, since the table is indexed unchecked; lyrics() tests its
// count first. Staff 'B' with verse 2 gives "BVerseThree".
std::string verse_variable(char letter, int verse) {
    return std::string(1, letter) + "Verse" + std::string(verse_names[static_cast<std::size_t>(verse)]);
}

// Joins two parallel scratch files: line i of each describes the same staff, because staff_header
// appends one line to both per staff. Records beyond `staff_count` are ignored, and a count of
// zero or less gives an empty list without touching the files.
std::vector<staff_record> read_staff_records(int staff_count, std::string_view routine) {
    if (staff_count <= 0) return {};
    const auto refs = scratch::records(file::staff_ref_name, routine);
    const auto names = scratch::records(file::staff_name, routine);
    // Both files are indexed up to `staff_count` below, so each must be long enough on its own.
    if (refs.size() < static_cast<std::size_t>(staff_count) ||
        names.size() < static_cast<std::size_t>(staff_count)) {
        throw error(std::string(routine) + ": the staff records hold fewer staves than temp_staff_no counts");
    }
    std::vector<staff_record> staves(static_cast<std::size_t>(staff_count));
    for (std::size_t i = 0; i < staves.size(); ++i) {
        auto& staff = staves[i];
        std::istringstream fields(refs[i]);
        std::string letter, show, group;
        // Extraction skips blanks, so the padding of the fixed-width numbers does not matter; only
        // the order of the six fields does.
        fields >> letter >> show >> staff.voice_group >> group >> staff.transpose_score >>
            staff.transpose_midi;
        // A failed extraction leaves the stream failed for those after it, so this one test covers
        // a missing or malformed field anywhere in the record.
        if (!fields || letter.size() != 1)
            throw error(std::string(routine) + ": a staff record cannot be read: " + refs[i]);
        staff.letter = letter[0];
        staff.show_name = show == "T";
        staff.group_name = group == "T";

        // Length in columns 1 and 2 (0 reads as 1), the name from column 4 on.
        const std::string& record = names[i];
        // Stays 0 when the columns hold no number. The record " 0 ." of a nameless staff thus
        // reads as length 1 and gives the name ".".
        int length = 0;
        std::istringstream(record.substr(0, 2)) >> length;
        if (length < 1) length = 1;
        staff.name = record.size() > 3 ? record.substr(3, static_cast<std::size_t>(length)) : ".";
    }
    return staves;
}

}  // namespace frame

using namespace frame;

// Checks the options and reads the flags first, then appends the staff's records, writes the head
// of its block and advances the counter. Its own refusals all come before the first write, so a
// refused staff leaves no half record behind.
void staff_header(const StaffOptions& options) {
    constexpr std::string_view routine = "staff_header";
    output::require_score(routine);

    // The counter holds the number of the staff about to be written, from 1, not the number
    // already written.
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
    // The staff record gives the voice group two columns, and -9 and 99 are the outermost numbers
    // that fit.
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

    // The type, reference and name files each gain one line per staff. They must stay in step,
    // since readers match them by position.
    scratch::append(file::staff_type, fixed_width::blank_led_integer(options.staff_type));
    scratch::overwrite(file::tempo_first, " T");
    scratch::overwrite(file::timesig_first, "T");
    // 64 lies one below 'A' in ASCII, so staff 1 becomes 'A' and staff 26 becomes 'Z'.
    const char letter = static_cast<char>(64 + number);
    scratch::append(file::staff_ref_name, std::string(1, letter) + " " + flag(options.show_name) + " " +
                                              fixed_width::integer(options.voice_group, 2) + " " +
                                              flag(options.group_name) + " " +
                                              fixed_width::integer(options.transpose_score, 3) + " " +
                                              fixed_width::integer(options.transpose_midi, 3));
    // The length in front tells the reader how many characters to take, so a name may hold blanks
    // of its own.
    scratch::append(
        file::staff_name,
        name ? fixed_width::integer(static_cast<long long>(name->size()), 2) + " " + *name : " 0 .");

    output::line(std::string(1, letter) + " = {");
    // Where the name is not set here, it still stands in the staff records for the score blocks to
    // read.
    if (name && options.show_name && options.staff_type != staff_type::piano && !options.group_name) {
        output::line("  \\set Staff.instrumentName = #\"" + escaped(*name) + " \"");
    }
    // A name stands for the MIDI instrument only where LilyPond knows it as one ("Violin"); any other name
    // ("Melody") would make LilyPond warn in every score and sound the default instrument all the same.
    if (midi_instrument) {
        output::line("  \\set Staff.midiInstrument = #" + strings::quoted(lcase(*midi_instrument)));
    } else if (name && midi_instruments::known(lcase(*name))) {
        output::line("  \\set Staff.midiInstrument = #" + strings::quoted(lcase(*name)));
    }
    // The stencils named here and below are Scheme names, which LilyPond must already know when it
    // reads these lines.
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
    // Only the staff directly before counts. If A has voice group 2 and transpose_midi -12, a
    // following B in group 2 gets leader A and -12, whatever its own option says. With groups 2,
    // 0, 2 the third staff leads itself. The test k > 1 keeps the first staff from joining the
    // unused slot 0.
    const auto k = static_cast<std::size_t>(number);
    const bool joins = options.voice_group != 0 && k > 1 && kept.voice_group[k - 1] == options.voice_group;
    kept.voice_group[k] = options.voice_group;
    kept.leader[k] = joins ? kept.leader[k - 1] : letter;
    kept.sounding_transposition[k] = joins ? kept.sounding_transposition[k - 1] : options.transpose_midi;
    sounding::open_staff(letter, kept.leader[k], kept.sounding_transposition[k]);
    if (musicxml::on()) {
        // The instrument is chosen as for the score file above; an empty string stands for a staff
        // where neither source gives one.
        musicxml::staff(options, letter,
                        midi_instrument                                 ? lcase(*midi_instrument)
                        : name && midi_instruments::known(lcase(*name)) ? lcase(*name)
                                                                        : std::string());
    }
}

// Writes the chosen bar line and the closing brace, then marks the staff as closed, which is what
// lyrics() waits for.
void end_of_staff(int bar) {
    output::require_score("end_of_staff");
    if (open_staff_letter == 0) throw error("end_of_staff: no staff is open (call staff_header first)");
    // Without its closing brace the next staff would open inside this one.
    if (bar < 0 || bar > 7) throw error("end_of_staff: bar " + std::to_string(bar) + " lies outside 0 to 7");
    // Indexed by `bar`. Entry 0 writes no command and leaves the bar line to LilyPond, while entry
    // 7 writes an empty \bar, which prints nothing but allows a line break there.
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
    // From here on lyrics() accepts verses for this staff, and record_key_signature ignores calls
    // until the next staff opens.
    open_staff_letter = 0;
    sounding::close_staff();
    if (musicxml::on()) musicxml::end_staff(bar);
}

namespace {

// Expects at least one character, which the splitting in lyric_text ensures. Bytes from 0x80 up
// count as letters, so UTF-8 accented letters pass. "Lord," is plain, while "'tis" (no letter
// first), "2." and "well-known" are not and get quoted.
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
    // Splits at blanks; a run of blanks yields no empty token. The tokens are views into
    // `syllables` and copy nothing.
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
    // Also true for an empty list, so a blank verse is refused just like one made only of "_"
    // skips.
    if (std::none_of(tokens.begin(), tokens.end(), is_word))
        throw error(std::string(routine) + ": the verse holds no syllable");
    std::string text;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const auto token = tokens[k];
        // The position tests come before the neighbours are read, so no index leaves the list. "A
        // -- men" passes; "A --" and "A -- _" are refused, as a skip is no syllable.
        if (token == "--" &&
            (k == 0 || !is_word(tokens[k - 1]) || k + 1 == tokens.size() || !is_word(tokens[k + 1]))) {
            throw error(std::string(routine) + ": a hyphen \"--\" stands between two syllables");
        }
        // Only the token before matters, so an extender may end the verse: "men __" passes and "_
        // __" does not.
        if (token == "__" && (k == 0 || !is_word(tokens[k - 1]))) {
            throw error(std::string(routine) + ": an extender \"__\" follows a syllable");
        }
        // Every token brings its own leading blank, so the caller adds one only before the closing
        // brace.
        text += ' ';
        text += is_word(token) && !plain_syllable(token) ? strings::quoted(token) : std::string(token);
    }
    return text;
}

}  // namespace

// Each call adds one verse to the staff written last. All checks, including those on the text, run
// before the variable is written and counted, so a refused verse does not use up a number.
void lyrics(std::string_view syllables) {
    constexpr std::string_view routine = "lyrics";
    output::require_score(routine);
    if (open_staff_letter != 0) {
        throw error(std::string("lyrics: staff ") + open_staff_letter +
                    " is still open; its lyrics follow its end_of_staff");
    }
    // The counter already points to the next staff, so one less is the staff just closed; before
    // the first staff this gives 0.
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
    // The last type line belongs to the same staff as staves.back(), as both files grow together.
    // std::stoi skips the leading blank of the record.
    if (!types.empty() && std::stoi(types.back()) == staff_type::autochange) {
        throw error(std::string("lyrics: staff ") + staff.letter +
                    " spreads over two staves (autochange); its notes take no lyrics");
    }
    // A reference into the score's memory: the count of verses so far is also the index of the
    // next one, so the first verse is written as 0 and the increment below makes room for the
    // second.
    auto& verses = remembered().verses[static_cast<std::size_t>(number)];
    if (verses >= static_cast<int>(verse_names.size()))
        throw error(std::string("lyrics: staff ") + staff.letter + " has 9 verses already");
    const std::string text = lyric_text(syllables, routine);

    output::line(verse_variable(staff.letter, verses) + " = \\lyricmode {" + text + " }");
    output::empty_line();
    ++verses;
    // Gets the caller's syllables as they came, without the LilyPond quoting.
    if (musicxml::on()) musicxml::lyrics(syllables);
}

namespace detail {

// Outside a staff there is nothing to assign the signature to, so it is ignored.
void record_key_signature(int fifths) {
    if (open_staff_letter == 0) return;
    // Undoes the letter made in staff_header: 'C' is 67, which gives staff 3. Signatures are kept
    // in the order they come, repeats included.
    remembered().key_fifths[static_cast<std::size_t>(open_staff_letter - 64)].push_back(fifths);
}

}  // namespace detail

}  // namespace stavewright
