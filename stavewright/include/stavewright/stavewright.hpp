#pragma once
// Stavewright: write LilyPond scores from plain calls.
//
// A program calls header(), then for every staff staff_header(), the staff's notes, chords and markings, and
// end_of_staff(); last footer(), which completes the score file and has LilyPond engrave it into a PDF and a
// MIDI file. Every call writes LilyPond text into the score file "<base name>.LY" in the working directory
// and echoes the same text on standard output. State passes between calls through scratch files "temp_..." in
// the working directory, so one directory holds one score in progress at a time: header locks the directory
// until the footer is done (a second header there, from any process, throws). The library writes one score at
// a time, from one thread: every call from a thread other than the one that called header throws.

#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The shared library exports the public API only: it is built with hidden visibility, and this namespace body
// (the whole public API) is marked visible. Internal modules live in other bodies of the namespace and stay
// hidden. The attribute is in the standard [[...]] form, which both GCC and clang take before a namespace's
// name.
#if defined(__GNUC__) || defined(__clang__)
#define STAVEWRIGHT_API [[gnu::visibility("default")]]
#else
#define STAVEWRIGHT_API
#endif

namespace STAVEWRIGHT_API stavewright {

/// Thrown for a broken calling order, a missing scratch file, a text that cannot be written, a 27th staff, a
/// code outside its table, a pitch list that is too long, or a failed write. The message of a refused call
/// begins with the name of the routine that the program called, also where the fault is found in a step
/// that routine shares with others (spelling a pitch, an attachment, a duration): "note: pitch 200 lies
/// outside -1 to 127".
class error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------------------------
// Score file frame

struct HeaderOptions {
    std::optional<std::string> composer{};
    std::optional<std::string> subtitle{};
    std::optional<std::string> dedication{};
    std::optional<std::string>
        version{};  ///< LilyPond version, e.g. "2.18.0"; also brings \include "articulate.ly"
    std::optional<std::string> file_name{};  ///< base name of the score file instead of the title
    bool markup_title = false;               ///< the title is LilyPond markup: title = \markup { <title> }
};

/// Starts a score: locks the working directory for it (throws when another score is in progress there, naming
/// the process that writes it), removes stale scratch files, creates "<base name>.LY" anew (a file or link of
/// that name is replaced; a link's target is never written) and writes the document head. A header after a
/// footer or abandon_score starts the next score.
void header(std::string_view title, const HeaderOptions& options = {});

struct StaffOptions {
    std::optional<std::string> name{};  ///< instrument name; also the MIDI instrument when none is given
    int staff_type = 1;  ///< 1 own staff, 2/22 piano staff, 3/33 staff group, 4 autochange, 5/55 grand staff
    bool show_name = true;  ///< print instrument names for this staff (and a group it opens)
    std::optional<std::string> midi_instrument{};  ///< General MIDI instrument name
    int voice_group = 0;      ///< staves with the same non-zero number share one staff as voices
    bool group_name = false;  ///< the name labels the group this staff opens
    int transpose_score = 0;  ///< semitones, printed score
    int transpose_midi = 0;   ///< semitones, MIDI score
};

/// Opens the next staff variable, "A = {" for the first: writes its instrument and MIDI lines and records it.
void staff_header(const StaffOptions& options = {});

/// Closes the staff variable with a bar line (0 none, 1 "|", 2 "||", 3 ".|:", 4 ":|.", 5 ":..:", 6 "|.", 7
/// "").
void end_of_staff(int bar = 6);

struct FooterOptions {
    bool split_notes = false;  ///< completion engravers split notes and rests at bar lines
    bool pdf = true;           ///< write the printed score block
    bool midi = true;          ///< write the MIDI score block
    bool polymetric = false;   ///< timing per staff, so that staves can carry different meters
    bool articulate = false;   ///< \articulate in the MIDI block (needs a version in header)
    bool open_pdf = true;      ///< open the engraved PDF with the desktop's opener
};

/// Completes the score file with the score blocks and the trailer, removes the scratch files, engraves the
/// score with LilyPond, tells the user where the files are and waits for ENTER (or end of input). Throws
/// stavewright::error when LilyPond is missing, fails or crashes; the score file is then complete, no scratch
/// file is left, and the PDF and MIDI file of an earlier engraving stay as they were. Throws before it writes
/// anything while a staff is open (the score stays open: close the staff with end_of_staff and call footer
/// again). The working directory is free for the next score once the engraving is over; a program killed
/// meanwhile leaves no LilyPond running.
void footer(const FooterOptions& options = {});

/// Drops the score in progress after an error, for a program that goes on with its next score: closes the
/// score file and leaves it where it is, as far as it was written (it is the caller's; it is no complete
/// score), removes the scratch files and unlocks the working directory. Nothing is engraved. Without a score
/// in progress it does nothing; the next header starts afresh.
void abandon_score();

// Paper block

struct PaperOptions {
    std::optional<int> paper_size{};  ///< 1 letter, 2 ledger, 3 A3, 4 A4; omitted: none (A4 when landscape)
    double top_margin = 2.0;          ///< cm, 0.0 to 9.9
    double bottom_margin = 2.0;       ///< cm, 0.0 to 9.9
    double left_margin = 1.7;         ///< cm, 0.0 to 9.9
    double right_margin = 1.7;        ///< cm, 0.0 to 9.9
    bool indent = true;               ///< false: the first system is not indented
    bool page_numbers = true;
    bool fill_last_page = true;              ///< spread the last page's systems over the page
    bool separator = false;                  ///< a slash separator between systems
    double system_distance = 12.0;           ///< staff spaces, up to 99.9
    double system_padding = 1.0;             ///< staff spaces, up to 9.9
    std::optional<int> first_page_number{};  ///< written when greater than 1 (up to 99)
    bool ragged_last = false;                ///< the last system keeps its natural width
    std::optional<int> staff_size{};         ///< global staff size in points, 1 to 99
    std::optional<int> max_systems{};        ///< systems per page, 0 to 9
    bool landscape = false;
    bool double_separator = false;  ///< a double slash separator (wins over separator)
};

/// Writes the page layout between header and the first staff_header: "#(set-global-staff-size 18)",
/// "#(set-default-paper-size "a4" )" and a "\paper { ... }" block of margins, numbering and spacing.
void paper(const PaperOptions& options = {});

/// The open score file, for lines of the program's own between header() and footer().
std::ostream& score_file();

/// The file base name made from a title: letters, digits and "." kept, other characters become "_", and the
/// text ends at the first two blanks in a row.
std::string spaces_into_underlines(std::string_view text);

/// The text with "A" to "Z" lowered; every other byte unchanged.
std::string lcase(std::string_view text);

// ---------------------------------------------------------------------------------------------------------------
// Notes and chords

/// Writes a MIDI pitch as a LilyPond pitch in absolute octaves: 60 "c'", 61 "cis'" (or "des'"), 0 "r", -1
/// "s".
void midi_pitch_to_lp(int pitch, bool sharp_flag = true, bool quarter_tone_flag = false);

/// Writes the chord that "temp_CHORD" holds, "<c' e' g'>"; sharp_flags[k] chooses the spelling of pitch k
/// (missing elements count as sharp).
void midi_chord_to_lp(const std::vector<int>& sharp_flags = {});

/// Writes a dynamic mark (1 "\pppp" ... 10 "\ffff", 11 "\sfz", 12 "\fp") and a hairpin (1 "\<", 2 "\>", 3
/// "\!").
void dynamics(int dynamic, int hairpin);

/// Writes an articulation: 1 "-." 2 "->" 3 "--" 4 "-_" 5 "-!" 6 "-^" 7 "-+" 8 "->-."; above 8 nothing.
void articulation(int articulation_code);

/// Writes "(" for 1, ")" for 2, nothing otherwise.
void slur(int slur_code);

/// Writes "\sustainOn" for 1, "\sustainOff" for 2, "\sustainOff\sustainOn" for 3, nothing otherwise.
void ped(int pedal);

/// Writes ":<value>" into the score file only (not echoed); nothing for 0 or less.
void tremolo(int tremolo_value);

struct NoteOptions {
    int dynamic = 0;
    int articulation_code = 0;
    int hairpin = 0;
    int slur_code = 0;
    int pedal = 0;
    int tremolo_value = 0;
    bool sharp_flag = true;
    bool tie_flag = false;
    bool quarter_tone_flag = false;
};

/// Writes one note, rest (pitch 0) or spacer rest (-1) with its attachments: " d'8.\mp-.(".
void note(int pitch, std::string_view duration, const NoteOptions& options = {});

struct ChordOptions {
    int dynamic = 0;
    int articulation_code = 0;
    int hairpin = 0;
    int slur_code = 0;
    int pedal = 0;
    int tremolo_value = 0;
    std::vector<int> sharp_flags{};  ///< per chord pitch; missing elements count as sharp
    bool tie_flag = false;
};

/// Writes a chord " <c' e' g'>2"; the list ends at its first entry that is 0 or negative (at most 256
/// pitches). A list with one pitch, or one that starts with 0 or -1, is written as a note or rest.
void chord(std::span<const int> pitches, std::string_view duration, const ChordOptions& options = {});
/// The same for a braced list of pitches, e.g. {60, 64, 67}.
void chord(std::initializer_list<int> pitches, std::string_view duration, const ChordOptions& options = {});

struct TextOptions {
    int position = 1;  ///< 1 above ("^"), 2 below ("_"); any other value leaves no text pending
    bool italic = false;
    bool bold = false;
    std::optional<double> x_offset{};
    std::optional<double> y_offset{};
};

/// Leaves a text markup pending for the next note or chord: ^\markup { "Solo" }.
void text(std::string_view markup_text, const TextOptions& options = {});

struct MarkMarkupOptions {
    std::optional<double> hspace{};
    bool italic = false;
    bool bold = false;
    std::optional<double> x_offset{};
    std::optional<double> y_offset{};
};

/// Writes a rehearsal mark on a line of its own: \mark \markup { \hspace#2.5 \bold "Coda"}.
void mark_markup(std::string_view markup_text, const MarkMarkupOptions& options = {});

// ---------------------------------------------------------------------------------------------------------------
// Sixteenth-grid notes and chords

struct Note16Options {
    int dynamic = 0;
    int articulation_code = 0;
    int hairpin = 0;
    int slur_code = 0;
    int pedal = 0;
    bool sharp_flag = true;
    bool tie_flag = false;  ///< a tie after the note; a rest or spacer is never tied
};

/// Writes a note, rest (pitch 0) or spacer rest (-1) of any number of sixteenths (1 up), in tied pieces:
/// 5 " c'4~c'16", 36 " c'1~ c'1~ c'4"; rests join their pieces untied: " r4 r16".
void note16(int pitch, int sixteenths, const Note16Options& options = {});

struct Noten16Options {
    int dynamic = 0;            ///< on the first note
    int articulation_code = 0;  ///< on every note
    int hairpin = 0;            ///< starts on the first note and ends ("\!") on the last
    bool slur_flag = false;     ///< a slur from the first note to the last
    bool pedal_flag = false;    ///< the pedal down on the first note and up on the last
    bool sharp_flag = true;
};

/// Writes a run of `count` equal notes of `sixteenths` each: " g'8\mf\<-.( g'8-. g'8\!-.)"; a count below 1
/// writes nothing.
void noten16(int count, int pitch, int sixteenths, const Noten16Options& options = {});

struct GridNoteOptions {
    int dynamic = 0;
    int articulation_code = 0;
    int hairpin = 0;
    int slur_code = 0;
    int pedal = 0;
    bool sharp_flag = true;
};

/// Writes a note of 1 to 16 sixteenths beside a spacer voice whose last spacer ends the hairpin shortly
/// before the note ends: " \context Voice << c'2\> {s4.. s16\!} >>", "  c'4~<< c'16 {s32. s128\!} >>".
void lastnote16(int pitch, int sixteenths, const GridNoteOptions& options = {});

struct Chord16Options {
    int dynamic = 0;
    int articulation_code = 0;
    int hairpin = 0;
    int slur_code = 0;
    int pedal = 0;
    std::vector<int> sharp_flags{};  ///< per chord pitch; missing elements count as sharp
    bool tie_flag = false;
};

/// Writes a chord of any number of sixteenths, like note16: 20 gives " <c' e' g'>1~ <c' e' g'>4". The list
/// is that of chord(); one that holds one pitch or starts with 0 or -1 is written by note16.
void chord16(std::span<const int> pitches, int sixteenths, const Chord16Options& options = {});
/// The same for a braced list of pitches, e.g. {60, 64, 67}.
void chord16(std::initializer_list<int> pitches, int sixteenths, const Chord16Options& options = {});

struct Chordn16Options {
    int dynamic = 0;
    int articulation_code = 0;
    int hairpin = 0;
    bool slur_flag = false;
    bool pedal_flag = false;
    std::vector<int> sharp_flags{};
};

/// Writes a run of `count` equal chords, like noten16: " <c' e'>8\p\<( <c' e'>8\!)".
void chordn16(int count, std::span<const int> pitches, int sixteenths, const Chordn16Options& options = {});
/// The same for a braced list of pitches, e.g. {60, 64, 67}.
void chordn16(int count, std::initializer_list<int> pitches, int sixteenths,
              const Chordn16Options& options = {});

struct GridChordOptions {
    int dynamic = 0;
    int articulation_code = 0;
    int hairpin = 0;
    int slur_code = 0;
    int pedal = 0;
    std::vector<int> sharp_flags{};
};

/// Writes a chord of 1 to 16 sixteenths whose hairpin ends shortly before it ends, like lastnote16:
/// " \context Voice << <c' g'>2\> {s4.. s16\!} >>".
void lastchord16(std::span<const int> pitches, int sixteenths, const GridChordOptions& options = {});
/// The same for a braced list of pitches, e.g. {60, 64, 67}.
void lastchord16(std::initializer_list<int> pitches, int sixteenths, const GridChordOptions& options = {});

// ---------------------------------------------------------------------------------------------------------------
// Bar rests

struct BarrestOptions {
    int bars = 1;
    std::optional<int> numerator{};    ///< meter of the bars; takes effect only with the denominator
    std::optional<int> denominator{};  ///< meter of the bars; takes effect only with the numerator
    bool spacer_flag = false;          ///< an invisible spacer instead of a rest
    bool fermata_flag = false;         ///< a fermata over the rest (never over a spacer)
};

/// Writes a rest of whole bars: " R1", " R1*3", " R1*6/4" (2 bars of 3/4), " R1*6/8\fermataMarkup", or the
/// spacer " s1*6/4".
void barrest(const BarrestOptions& options = {});

// ---------------------------------------------------------------------------------------------------------------
// Scheme snippets

/// Defines format-time-sig-note, a time signature drawn as its numerator over a note of the denominator's
/// value; staves that start afterwards use it ("  \override Staff.TimeSignature.stencil =
/// #format-time-sig-note").
void timesig_note();

/// Defines the music function slash and redefines startSlashedGraceMusic and startAcciaccaturaMusic, so that
/// slashed grace notes and acciaccaturas are drawn with a slash through the stem.
void slashed_graces_snippet();

/// Defines repeat-stencil, which draws a measure counter as "3x" between two brackets; staves that start
/// afterwards use it, the repeat routines open such brackets and the printed score block counts measures.
void repetiton_brackets_snippet();

// ---------------------------------------------------------------------------------------------------------------
// Spanning groups

/// Opens a grace group: 1 "  \grace {", 2 "  \slashedGrace {", 3 "  \appoggiatura {", 4 "  \acciaccatura {";
/// any other kind only "{".
void start_grace(int grace_type = 1);
/// Closes a grace group: " }".
void stop_grace();

/// Opens a tuplet group of `span` sixteenths (1, 2, 4, 8 or 16): "  \tuplet 3/2 4 {".
void start_tuplet(int numerator = 3, int denominator = 2, int span = 4);
/// Closes a tuplet group: " }".
void stop_tuplet();

/// Opens a tremolo repeat (1 to 99 times): "  \repeat tremolo 2 {".
void start_trem(int times = 2);
/// Closes a tremolo repeat: " }".
void stop_trem();

/// Closes whatever group is open: " }".
void stop_any();

/// Ends the current line with a bar check: " |".
void bar_check();

// ---------------------------------------------------------------------------------------------------------------
// Repeats and measure brackets

/// Opens a volta repeat, "  \repeat volta 2 {", or (percent) a percent repeat, "  \repeat percent 4
/// {", for 0 to 99 times; a volta repeat shows its count as a bracket "3x" after
/// repetiton_brackets_snippet(), else above 2 times as a mark: "  \mark \markup {"3x"} \repeat volta 3 {".
void start_repeat(int times = 2, bool percent = false);
/// Closes the most recently opened repeat that is still open, " }", and the bracket it opened:
/// " }  \stopMeasureCount".
void stop_repeat();

/// Opens a measure-counter bracket that reads the count (0 to 99) over every measure until stop_bracket():
/// "  \override Staff.MeasureCounter.count-from = 3", "  \startMeasureCount"; one bracket at a time.
void start_bracket(int times);
/// Closes the open bracket: "  \stopMeasureCount", "  \revert Staff.MeasureCounter.count-from".
void stop_bracket();

// ---------------------------------------------------------------------------------------------------------------
// Inline marks

/// Ties the preceding note to the next: "~".
void tie();

/// Sets the tie style: 0 " \tieSolid", 1 " \tieDashed", 2 " \tieDotted", 3 " \tieHalfDashed", 4
/// " \tieHalfSolid"; any other value writes nothing.
void tie_type(int tie_style);

/// Sets the stem direction: 0 " \stemNeutral", 1 " \stemUp", 2 " \stemDown"; any other value writes nothing.
void stem(int direction = 0);

/// Moves the following notes to the staff named by one printable character: " \change Staff = "B"".
void change_staff(std::string_view staff_ref);

/// Writes the key line for the pitch class of `pitch` (a MIDI pitch will do), major for mode 1, minor
/// otherwise: "  \key des \major", "  \key cis \minor"; a negative pitch that is no multiple of 12 writes
/// nothing.
void key(int pitch, int mode = 1);

/// Opens a passage of two voices with the upper one: "  << {".
void start_top_voice();
/// Ends the upper voice and opens the lower one: " } \\ {".
void stop_top_start_bottom_voice();
/// Ends the lower voice and the passage, and the line: " } >>".
void stop_bottom_voice();

/// Ends the pending line and writes the line "  \break".
void line_break();

/// Writes a bar line and ends the line: 1 " \bar "|" ", 2 "||", 3 ".|:", 4 ":|.", 5 ":..:", 6 "|.", 7 ""
/// (invisible, a break point); any other value writes nothing and leaves the line open.
void barline(int bar_type);

// ---------------------------------------------------------------------------------------------------------------
// Note-head and ornament switches

/// Circled hairpin tips: 1 "  \override Hairpin.circled-tip = ##t", anything else "  \revert
/// Hairpin.circled-tip"; ends the line.
void al_niente(int on = 0);

/// Opens a pitched trill before its note: " \pitchedTrill".
void pitchedtrill_on();

/// Writes the auxiliary pitch of a pitched trill (a note, not a rest) after "\startTrillSpan": " d'".
void pitchedtrill_note(int pitch, bool sharp_flag = true);

/// Writes an ornament or spanner sign, after a placement sign (0 "-", 1 "^", 2 "_") when one is given:
/// 1 "\startTrillSpan" 2 "\stopTrillSpan" 3 "\fermata" 4 "\flageolet" 5 "\snappizzicato" 6 "\shortfermata"
/// 7 "\longfermata" 8 "\upbow" 9 "\downbow" 10 "\trill" 11 "\espressivo" 12 "\startTextSpan"
/// 13 "\stopTextSpan"; a code outside the table writes nothing, not even the placement.
void symbol(int symbol_code, std::optional<int> placement = {});

/// Starts a manual beam after its first note, "[" for 1, or ends it after its last, "]" for 2.
void manual_beam(int beam);

/// Note heads invisible (1) or visible again: an empty line, then "  \override Staff.NoteHead.transparent  =
/// ##t" or "  \revert Staff.NoteHead.transparent".
void hide_notehead(int on = 0);

/// Cross note heads: 1 " \xNotesOn", anything else " \xNotesOff".
void xnote(int on = 0);

/// Sets the note-head style and ends the line: 0 "  \revert NoteHead.style", 1 harmonic, 2 harmonic-mixed,
/// 3 cross, 4 xcircle ("  \override NoteHead.style = #'cross"); any other value writes nothing.
void notehead(int head_style = 0);

// ---------------------------------------------------------------------------------------------------------------
// Time signatures

struct TimesigOptions {
    bool hidden = false;    ///< hide this signature in the current staff
    bool bar_line = false;  ///< a bar line before a change of meter ("||", or "|" where nothing new is shown)
    std::optional<bool> hidden_all{};  ///< hide this signature in all staves; when given, `hidden` is ignored
};

/// Writes a time signature, "  \time 3/4"; a change of meter first ends the pending line, with a bar line on
/// request. A denominator of 0 opens a free-meter passage ("  \cadenzaOn") under the free-meter style and
/// writes "  \time 4/4" otherwise.
void timesig(int numerator, int denominator, const TimesigOptions& options = {});

// ---------------------------------------------------------------------------------------------------------------
// Tempo marks

struct TempoOptions {
    int bpm_upper = 0;                 ///< upper end of a range; 0 means no range
    std::optional<double> padding{};   ///< padding of the mark
    bool circa = false;                ///< the mark reads "ca." before the number (markup form)
    std::optional<double> x_offset{};  ///< horizontal extra offset; 0.0 when only y_offset is given
    std::optional<double> y_offset{};  ///< vertical extra offset; 0.0 when only x_offset is given
    bool straight_flag = false;        ///< the note of the mark has modern straight flags (markup form)
};

/// Writes a metronome mark, "  \tempo 4 = 120" or "  \tempo 4 =  60- 80"; with `circa` or `straight_flag`
/// a hidden \tempo and a \mark \markup that draws the note. A later mark of the staff follows " \bar "||"".
void tempo(std::string_view duration, int bpm, const TempoOptions& options = {});

// ---------------------------------------------------------------------------------------------------------------
// Clef and staff lines

/// Writes "  \clef treble" (1), "bass" (2), "alto" (3), "tenor" (4), "percussion" (5), nothing for another
/// code; `hidden` first hides ("  \override Staff.Clef.stencil = ##f") or shows the clef again ("\revert").
void clef(int clef_type = 1, std::optional<bool> hidden = {});

/// Ends the pending line and redraws the staff: 1 to 9 lines ("  \override Staff.StaffSymbol.line-count =
/// #5" between "  \stopStaff" and "  \startStaff"), 0 stops the staff lines, -1 starts them again, omitted
/// returns to the default count; -2 or less writes nothing.
void staff_no_of_lines(std::optional<int> lines = {});

// ---------------------------------------------------------------------------------------------------------------
// Style switches

/// The engraving switches of style(), in their order; an omitted switch writes nothing.
struct StyleOptions {
    std::optional<bool> bar_numbers{};       ///< every bar number shown / bar numbers hidden
    std::optional<bool> auto_beam{};         ///< \autoBeamOn / \autoBeamOff
    std::optional<bool> dodecaphonic{};      ///< accidental style dodecaphonic / default
    std::optional<bool> tied_accidentals{};  ///< accidentals of tied notes shown / hidden after a line break
    std::optional<bool> pedal_mixed{};       ///< pedal sustain style mixed / text
    std::optional<bool> count_percent{};     ///< percent repeats counted / not counted
    std::optional<bool> numeric_time{};      ///< \numericTimeSignature / \defaultTimeSignature
    std::optional<bool> compress_rests{};    ///< \compressFullBarRests / \expandFullBarRests
    std::optional<bool> straight_flags{};    ///< modern straight flags / default flags
    std::optional<bool> stemlets{};          ///< stemlets of length 0.75 / none
    std::optional<bool> knee_gap{};          ///< auto-knee gap 5.5 / no kneed beams
    std::optional<bool> free_meter{};        ///< no line: a denominator of 0 in timesig() opens a free meter
    std::optional<bool> trill_to_barline{};  ///< trill spanners end at the bar line / default
    std::optional<bool> breakable_beams{};   ///< beams may cross a line break / may not
    std::optional<double> dynamics_padding{};  ///< staff padding of dynamics, -9.9 to 99.9
    std::optional<bool> hide_barlines{};       ///< bar lines hidden / shown
    std::optional<bool> hide_timesig{};        ///< time signatures hidden / shown
    std::optional<double> spacing{};           ///< spacing increment of the notes, 0.0 to 99.9
    std::optional<bool> text_length{};         ///< \textLengthOn / \textLengthOff
    std::optional<bool> dynamics_spacing{};    ///< dynamics take their width / none (after a line break)
};

/// Writes one line per given switch, "  \autoBeamOff", in the order of StyleOptions; `free_meter` is kept
/// for timesig() in "temp_STYLE_FREE_METER" instead.
void style(const StyleOptions& options);

}  // namespace stavewright
