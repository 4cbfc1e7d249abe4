#pragma once
// Stavewright: write LilyPond scores from plain calls.
//
// A program calls header(), then for every staff staff_header(), the staff's notes, chords and markings, and
// end_of_staff(); last footer(), which completes the score file and has LilyPond engrave it into a PDF and a
// MIDI file. Every call writes LilyPond text into the score file "<base name>.LY" in the working directory
// and echoes the same text on standard output. State passes between calls through scratch files "temp_..." in
// the working directory, so one directory holds one score in progress at a time: header locks the directory
// until the footer is done (a second header there, from any process, throws), unless every score there keeps
// its scratch files in a directory of its own (HeaderOptions::private_scratch). The library writes one score at
// a time, from one thread: every call from a thread other than the one that called header throws (but
// abandon_score, which leaves another thread's score alone; a score whose thread has ended may be dropped or
// replaced from any thread). A child process forked in mid-score cannot write its parent's score.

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
// Numeric codes
//
// The routines take their codes as plain numbers, as the tables below give them; these names say what a
// number stands for at the call: note(62, "8.", {.dynamic = dynamic::mp, .slur_code = slurs::start}). A
// namespace is named after what its numbers name, in LilyPond's words where LilyPond has them. Where a
// routine already has that name (articulation, slur, symbol, clef), the namespace takes the plural; where a
// C++ keyword is in the way, the name carries its namespace's noun (bar::double_bar,
// head_style::default_style).

/// Pitches that are no notes, for `pitch` in note(), note16(), midi_pitch_to_lp() and the head of a chord
/// list.
namespace pitch {
constexpr int rest = 0;     ///< "r"
constexpr int spacer = -1;  ///< "s", an invisible rest that only takes time
}  // namespace pitch

/// How the score block places a staff: StaffOptions::staff_type. Staves in a row with the same group code
/// form one group; a second_ code starts a separate group of the same kind right after one.
namespace staff_type {
constexpr int single = 1;               ///< a staff of its own, outside any group
constexpr int piano = 2;                ///< in a piano staff labelled "Piano ", without a name of its own
constexpr int second_piano = 22;        ///< in a piano staff, with its own name
constexpr int staff_group = 3;          ///< in a staff group (bracket)
constexpr int second_staff_group = 33;  ///< in a staff group
constexpr int autochange = 4;           ///< a piano staff that spreads its part over two staves itself
constexpr int grand_staff = 5;          ///< in a grand staff (brace)
constexpr int second_grand_staff = 55;  ///< in a grand staff
}  // namespace staff_type

/// Audio files that footer renders the MIDI file into (FooterOptions::audio).
namespace audio_format {
constexpr int none = 0;  ///< no audio file
constexpr int wav = 1;   ///< "<base name>.wav", 16-bit PCM
constexpr int flac = 2;  ///< "<base name>.flac", 16-bit FLAC
constexpr int ogg = 3;   ///< "<base name>.ogg", Ogg Vorbis
}  // namespace audio_format

/// Bar lines: end_of_staff() and barline().
namespace bar {
constexpr int none = 0;           ///< no bar line (end_of_staff still closes the staff)
constexpr int single_bar = 1;     ///< "|"
constexpr int double_bar = 2;     ///< "||"
constexpr int start_repeat = 3;   ///< ".|:"
constexpr int end_repeat = 4;     ///< ":|."
constexpr int double_repeat = 5;  ///< ":..:", the end of one repeat and the start of the next
constexpr int final_bar = 6;      ///< "|."
constexpr int invisible_bar = 7;  ///< "", a place where the line may break
}  // namespace bar

/// Paper sizes: PaperOptions::paper_size.
namespace paper_size {
constexpr int letter = 1;
constexpr int ledger = 2;
constexpr int a3 = 3;
constexpr int a4 = 4;
}  // namespace paper_size

/// Dynamic marks: `dynamic` of dynamics() and of the note and chord options.
namespace dynamic {
constexpr int pppp = 1;
constexpr int ppp = 2;
constexpr int pp = 3;
constexpr int p = 4;
constexpr int mp = 5;
constexpr int mf = 6;
constexpr int f = 7;
constexpr int ff = 8;
constexpr int fff = 9;
constexpr int ffff = 10;
constexpr int sfz = 11;
constexpr int fp = 12;
}  // namespace dynamic

/// Hairpins: `hairpin` of dynamics() and of the note and chord options.
namespace hairpin {
constexpr int crescendo = 1;    ///< "\<"
constexpr int decrescendo = 2;  ///< "\>"
constexpr int end = 3;          ///< "\!"
}  // namespace hairpin

/// Articulations: articulation() and `articulation_code` of the note and chord options.
namespace articulations {
constexpr int staccato = 1;         ///< "-."
constexpr int accent = 2;           ///< "->"
constexpr int tenuto = 3;           ///< "--"
constexpr int portato = 4;          ///< "-_"
constexpr int staccatissimo = 5;    ///< "-!"
constexpr int marcato = 6;          ///< "-^"
constexpr int stopped = 7;          ///< "-+"
constexpr int accent_staccato = 8;  ///< "->-."
}  // namespace articulations

/// Slurs: slur() and `slur_code` of the note and chord options.
namespace slurs {
constexpr int start = 1;  ///< "("
constexpr int end = 2;    ///< ")"
}  // namespace slurs

/// The sustain pedal: ped() and `pedal` of the note and chord options.
namespace pedal {
constexpr int sustain_on = 1;   ///< "\sustainOn"
constexpr int sustain_off = 2;  ///< "\sustainOff"
constexpr int change = 3;       ///< "\sustainOff\sustainOn", up and down again at once
}  // namespace pedal

/// Which side of the staff a sign or text goes: `placement` of symbol(), TextOptions::position.
namespace placement {
constexpr int neutral = 0;  ///< "-", LilyPond chooses (symbol() only)
constexpr int above = 1;    ///< "^"
constexpr int below = 2;    ///< "_"
}  // namespace placement

/// Kinds of grace notes: start_grace().
namespace grace {
constexpr int plain = 1;         ///< "\grace"
constexpr int slashed = 2;       ///< "\slashedGrace"
constexpr int appoggiatura = 3;  ///< "\appoggiatura"
constexpr int acciaccatura = 4;  ///< "\acciaccatura"
}  // namespace grace

/// Tie styles: tie_type().
namespace tie_style {
constexpr int solid = 0;        ///< "\tieSolid"
constexpr int dashed = 1;       ///< "\tieDashed"
constexpr int dotted = 2;       ///< "\tieDotted"
constexpr int half_dashed = 3;  ///< "\tieHalfDashed"
constexpr int half_solid = 4;   ///< "\tieHalfSolid"
}  // namespace tie_style

/// Stem directions: stem().
namespace direction {
constexpr int neutral = 0;  ///< "\stemNeutral"
constexpr int up = 1;       ///< "\stemUp"
constexpr int down = 2;     ///< "\stemDown"
}  // namespace direction

/// Modes of a key: key(); every number but 1 is minor.
namespace mode {
constexpr int minor = 0;
constexpr int major = 1;
}  // namespace mode

/// Ornament and spanner signs: symbol().
namespace symbols {
constexpr int start_trill_span = 1;  ///< "\startTrillSpan"
constexpr int stop_trill_span = 2;   ///< "\stopTrillSpan"
constexpr int fermata = 3;           ///< "\fermata"
constexpr int flageolet = 4;         ///< "\flageolet"
constexpr int snappizzicato = 5;     ///< "\snappizzicato"
constexpr int shortfermata = 6;      ///< "\shortfermata"
constexpr int longfermata = 7;       ///< "\longfermata"
constexpr int upbow = 8;             ///< "\upbow"
constexpr int downbow = 9;           ///< "\downbow"
constexpr int trill = 10;            ///< "\trill"
constexpr int espressivo = 11;       ///< "\espressivo"
constexpr int start_text_span = 12;  ///< "\startTextSpan"
constexpr int stop_text_span = 13;   ///< "\stopTextSpan"
}  // namespace symbols

/// Manual beams: manual_beam().
namespace beam {
constexpr int start = 1;  ///< "["
constexpr int end = 2;    ///< "]"
}  // namespace beam

/// Note-head styles: notehead().
namespace head_style {
constexpr int default_style = 0;  ///< LilyPond's own heads again
constexpr int harmonic = 1;
constexpr int harmonic_mixed = 2;
constexpr int cross = 3;
constexpr int xcircle = 4;
}  // namespace head_style

/// The denominator of timesig() that asks for a free meter.
namespace meter {
constexpr int free = 0;  ///< "\cadenzaOn" under the free-meter style, else 4/4
}  // namespace meter

/// Clefs: clef().
namespace clefs {
constexpr int treble = 1;
constexpr int bass = 2;
constexpr int alto = 3;
constexpr int tenor = 4;
constexpr int percussion = 5;
}  // namespace clefs

/// Staff lines switched off and on: staff_no_of_lines(); a number from 1 up is a count of lines.
namespace staff_lines {
constexpr int stop = 0;    ///< the staff lines stop here ("\stopStaff")
constexpr int start = -1;  ///< they start again ("\startStaff")
}  // namespace staff_lines

// Spelled pitches, fingering, arpeggios, ottavas and tempo marks with words.

/// Letters of a spelled pitch: Spelling::letter.
namespace letter {
constexpr int c = 0;
constexpr int d = 1;
constexpr int e = 2;
constexpr int f = 3;
constexpr int g = 4;
constexpr int a = 5;
constexpr int b = 6;
}  // namespace letter

/// Alterations of a spelled pitch, in quarter tones: Spelling::alteration.
namespace alteration {
constexpr int double_flat = -4;         ///< "ceses", "eeses"
constexpr int three_quarter_flat = -3;  ///< "ceseh"
constexpr int flat = -2;                ///< "ces", "ees"
constexpr int quarter_flat = -1;        ///< "ceh"
constexpr int natural = 0;              ///< "c"
constexpr int quarter_sharp = 1;        ///< "cih"
constexpr int sharp = 2;                ///< "cis"
constexpr int three_quarter_sharp = 3;  ///< "cisih"
constexpr int double_sharp = 4;         ///< "cisis"
}  // namespace alteration

/// Arpeggio signs before a chord: ChordOptions::arpeggio.
namespace arpeggio {
constexpr int none = 0;
constexpr int plain = 1;    ///< "\arpeggio", a wavy line
constexpr int up = 2;       ///< the wavy line with an arrow up
constexpr int down = 3;     ///< the wavy line with an arrow down
constexpr int bracket = 4;  ///< a bracket instead of the wavy line
}  // namespace arpeggio

/// Ottava brackets: ottava().
namespace ottavas {
constexpr int end = 0;                  ///< "\ottava #0", the bracket ends
constexpr int alta = 1;                 ///< "\ottava #1", 8va: played an octave higher than printed
constexpr int bassa = -1;               ///< "\ottava #-1", 8vb: an octave lower
constexpr int quindicesima = 2;         ///< "\ottava #2", 15ma: two octaves higher
constexpr int quindicesima_bassa = -2;  ///< "\ottava #-2", 15mb: two octaves lower
}  // namespace ottavas

/// How a pitch is named: its letter and alteration. The MIDI number beside it stays what sounds, and the
/// octave follows the spelled pitch: 60 spelled {letter::b, alteration::sharp} is "bis" (B sharp 3), 59
/// spelled {letter::c, alteration::flat} is "ces'". Quarter tones count as their MIDI number as the
/// quarter-tone flag does: a quarter sharp above it, a quarter flat below ("cih'" and "ceh'" are 60).
struct Spelling {
    int letter = 0;      ///< a letter:: code, c (0) to b (6)
    int alteration = 0;  ///< an alteration:: code, double_flat (-4) to double_sharp (4)
};

// ---------------------------------------------------------------------------------------------------------------
// Score file frame

struct HeaderOptions {
    std::optional<std::string> composer{};    ///< printed at the right below the titles
    std::optional<std::string> subtitle{};    ///< printed under the title
    std::optional<std::string> dedication{};  ///< printed above the title
    std::optional<std::string>
        version{};  ///< LilyPond version, e.g. "2.18.0"; also brings \include "articulate.ly"
    std::optional<std::string> file_name{};  ///< base name of the score file instead of the title
    bool markup_title = false;               ///< the title is LilyPond markup: title = \markup { <title> }
    /// Where the score file, its PDF, MIDI file and log go, relative to the working directory or absolute;
    /// made when missing. The scratch files stay in the working directory. Many writers share one output
    /// directory: only the score's name is locked there, so only two scores of one name at once conflict.
    std::optional<std::string> output_directory{};
    bool echo = true;  ///< false: the score text is not echoed on standard output (the score file is the same)
    /// The scratch files go into a directory of the score's own in the working directory
    /// ("temp_SCRATCH-XXXXXX", removed with the score) instead of lying there under their fixed names, so
    /// that several scores of different names are written in one working directory at once (by other
    /// processes, or Dask tasks); a score with the fixed names has the working directory to itself.
    bool private_scratch = false;
    /// Also write "<base name>.musicxml" beside the score file: a MusicXML 4.0 score of the same calls, for
    /// notation editors. What it cannot hold is named on standard error, one line per kind, by footer.
    bool musicxml = false;
};

/// Starts a score: locks the working directory for it (throws when another score is in progress there, naming
/// the process that writes it; with private_scratch, only when that score's scratch files lie in the
/// directory itself) and the score's name in the output directory (throws when a score of that name is being
/// written there), removes stale scratch files, creates "<base name>.LY" anew (a file or link of that name is
/// replaced; a link's target is never written) and writes the document head. A header after a footer or
/// abandon_score starts the next score; while this thread's score is open it throws (finish that one with
/// footer, or drop it with abandon_score).
void header(std::string_view title, const HeaderOptions& options = {});

struct StaffOptions {
    /// instrument name; also the MIDI instrument when none is given, where LilyPond knows the name (lowered)
    /// as one of its General MIDI names ("Violin", "Flute"; "Piano" is none, "Acoustic Grand" is)
    std::optional<std::string> name{};
    int staff_type = staff_type::single;  ///< a staff_type:: code: own staff, or which group it joins
    bool show_name = true;                ///< print instrument names for this staff (and a group it opens)
    std::optional<std::string> midi_instrument{};  ///< General MIDI instrument name
    int voice_group = 0;      ///< staves with the same non-zero number share one staff as voices
    bool group_name = false;  ///< the name labels the group this staff opens
    int transpose_score = 0;  ///< semitones, printed score
    /// semitones, MIDI score (for a staff that joins a voice group, the group's first staff's counts): every
    /// note of the staff must then still sound within MIDI's 0 to 127, or its writer refuses it
    int transpose_midi = 0;
};

/// Opens the next staff variable, "A = {" for the first: writes its instrument and MIDI lines and records it.
/// Where the MIDI transposition takes one of the staff's keys beyond 7 sharps or flats, that staff's track of
/// the MIDI file carries no key signatures (its notes are the same).
void staff_header(const StaffOptions& options = {});

/// Closes the staff variable with a bar line, a bar:: code (0 none, 1 "|", 2 "||", 3 ".|:", 4 ":|.", 5
/// ":..:", 6 "|.", 7 "").
void end_of_staff(int bar = bar::final_bar);

/// Adds a verse of lyrics under the staff that end_of_staff() has just closed, aligned to its notes one
/// syllable per note (rests and tied notes take none). Syllables are separated by blanks; "--" between two
/// syllables draws a hyphen, "__" after a syllable an extender line over the notes it holds, and "_" skips a
/// note. Each call adds the next verse (up to 9): "AVerseOne = \lyricmode { Für E -- li -- se __ }", which
/// the printed score block puts under the staff ("\A \addlyrics \AVerseOne"). Not for a staff that shares a
/// staff as a voice (voice_group) or spreads over two (autochange); a staff without a note gives the verse
/// nothing to align to (LilyPond warns that it cannot find the staff).
void lyrics(std::string_view syllables);

struct FooterOptions {
    bool split_notes = false;  ///< completion engravers split notes and rests at bar lines
    bool pdf = true;           ///< write the printed score block
    bool midi = true;          ///< write the MIDI score block
    bool polymetric = false;   ///< timing per staff, so that staves can carry different meters
    bool articulate = false;   ///< \articulate in the MIDI block (needs a version in header)
    bool open_pdf = true;      ///< open the engraved PDF with the desktop's opener
    bool clear_screen = true;  ///< clear the screen (a terminal only) before the closing messages
    /// End with "Please hit <ENTER> to quit..." and wait for ENTER; false for a program that makes many
    /// scores, which then runs without input.
    bool wait_for_enter = true;
    /// LilyPond's warnings about the input (a failed bar check; a slur, tie, hairpin or pedal left open; a
    /// construct it does not know or skips) make footer throw once the score is engraved; layout warnings (a
    /// compressed page, a beam slope, a hairpin too small) are only counted.
    bool strict = false;
    /// false: complete the score file and engrave nothing (a write-only score, for stavewright-engrave or the
    /// engraving service to engrave with many others in one go); the closing lines then point to the score
    /// file.
    bool engrave = true;
    /// Leave out the closing lines ("Thank you for using ...", where the files are, the ENTER prompt); the
    /// wait for ENTER still follows wait_for_enter.
    bool quiet = false;
    /// false with svg_pages or png_resolution: the printed score becomes page images instead of a PDF.
    bool pdf_file = true;
    /// SVG pages of the printed score as LilyPond names them: "<base name>.svg" for one page,
    /// "<base name>-1.svg", "<base name>-2.svg", ... for several. LilyPond makes them in the same run as
    /// the PDF (a second pass through the score, without a second start-up).
    bool svg_pages = false;
    /// PNG pages of the printed score at this many dots per inch (10 to 2400), drawn by Ghostscript:
    /// "<base name>.png" for one page, "<base name>-page1.png", ... for several.
    std::optional<int> png_resolution{};
    /// An audio_format:: code: render the MIDI file into "<base name>.wav" (".flac", ".ogg") with FluidSynth,
    /// honouring the MIDI file's instruments and its drum channel. Needs midi and a library built with
    /// FluidSynth. The SoundFont stays loaded for the life of the process, so that later scores render
    /// without loading it again.
    int audio = audio_format::none;
    /// The SoundFont for audio; omitted: Debian's General MIDI one, /usr/share/sounds/sf2/FluidR3_GM.sf2
    /// (package fluid-soundfont-gm).
    std::optional<std::string> soundfont{};
};

/// One of LilyPond's warnings on a score, counted once (LilyPond reads the music once for the printed score
/// and once for the MIDI file, and gives most warnings twice).
struct Warning {
    std::string file;           ///< the file LilyPond names (the score file), "" where it names none
    int line = 0;               ///< 0 where LilyPond gives no place
    int column = 0;             ///< 0 where LilyPond gives no place
    bool about_input = false;   ///< a warning about the input, which FooterOptions::strict refuses
    std::string text;           ///< what LilyPond says after "warning: "
};

/// What an engraving made: the paths as the program can open them (in the output directory where header was
/// given one), LilyPond's warnings and how long the engraving took.
struct Engraving {
    std::string score_file;           ///< "<base name>.LY"
    std::optional<std::string> pdf;   ///< "<base name>.pdf", where one was engraved
    std::optional<std::string> midi;  ///< "<base name>.midi", where one was engraved
    std::optional<std::string> log;   ///< "<base name>.log", every message of the run
    std::optional<std::string> musicxml;  ///< "<base name>.musicxml", where header asked for one
    std::vector<Warning> warnings;    ///< LilyPond's warnings, in their order
    bool engraved = false;            ///< false for a write-only score (FooterOptions::engrave false)
    bool through_service = false;     ///< the engraving service engraved it
    double seconds = 0;               ///< the engraving's wall time, conversion included
    std::vector<std::string> svg_pages;  ///< the SVG pages (FooterOptions::svg_pages), in page order
    std::vector<std::string> png_pages;  ///< the PNG pages (FooterOptions::png_resolution), in page order
    std::optional<std::string> audio;    ///< the audio file (FooterOptions::audio), where one was rendered
    double audio_seconds = 0;            ///< the audio rendering's wall time
};

/// Completes the score file with the score blocks and the trailer, removes the scratch files, engraves the
/// score with LilyPond, tells the user where the files are and waits for ENTER (or end of input). When
/// LilyPond warns, standard error shows how many warnings it gave and the first few, after the screen is
/// cleared, whatever standard error is connected to (all of them are in the log). Throws
/// stavewright::error when LilyPond is missing, fails or crashes; the score file is then complete, no scratch
/// file is left, and the PDF and MIDI file of an earlier engraving stay as they were. Page images and the
/// audio file replace those of an earlier engraving only when they were made; where LilyPond engraved the PDF
/// and MIDI file but the pages (Ghostscript) or the audio (a missing SoundFont, a library built without
/// FluidSynth) failed, it throws naming the option, and keeps the PDF and MIDI file. Throws before it writes
/// anything while a staff is open (the score stays open: close the staff with end_of_staff and call footer
/// again). The working directory is free for the next score once the engraving is over; a program killed
/// meanwhile leaves no LilyPond running. Returns what was made.
Engraving footer(const FooterOptions& options = {});

/// Drops the score in progress after an error, for a program that goes on with its next score: closes the
/// score file and keeps it, as far as it was written, as "<base name>.LY.abandoned" beside where it was
/// (replacing an older one; it is no complete score, and no tool that engraves "*.LY" takes it for one),
/// removes the scratch files and unlocks the working directory. Nothing is engraved. Without a score
/// of the calling thread's in progress it does nothing (another thread's score, or a forked child's parent's,
/// stays as it is); a score whose thread ended without footer is dropped from any thread. The next header
/// starts afresh.
void abandon_score();

struct ShowOptions {
    /// SVG pages of the score so far: "<base name>-preview.svg" for one page, "<base name>-preview-1.svg",
    /// "<base name>-preview-2.svg", ... for several.
    bool svg_pages = true;
    /// PNG pages at this many dots per inch (10 to 2400), beside the SVG pages or, with svg_pages false,
    /// instead of them: "<base name>-preview.png", "<base name>-preview-page1.png", ...
    std::optional<int> png_resolution{};
    bool split_notes = false;  ///< as footer's: completion engravers split notes and rests at bar lines
    bool polymetric = false;   ///< as footer's: timing per staff, so that staves can carry different meters
};

/// Engraves the score so far for a look while it is being written: the score file as it stands, completed
/// with the printed score block and the trailer that footer would write now, is engraved from a copy in a
/// directory of its own ("<base name>.LY" and the scratch files are not touched, and nothing is echoed).
/// The pages go beside the score file, in header's output_directory, and replace the preview pages of an
/// earlier show of that kind; "<base name>-preview.log" holds LilyPond's messages. The Engraving names the
/// score file in progress, whose lines the warnings' line numbers match. Throws stavewright::error before
/// header, after footer, while a staff is open and before the first staff is closed; when LilyPond is missing
/// or fails, it throws and the earlier preview pages stay. The score stays open in every case.
Engraving show(const ShowOptions& options = {});

// Paper block

struct PaperOptions {
    std::optional<int> paper_size{};         ///< a paper_size:: code; omitted: none (A4 when landscape)
    double top_margin = 2.0;                 ///< cm, 0.0 to 9.9
    double bottom_margin = 2.0;              ///< cm, 0.0 to 9.9
    double left_margin = 1.7;                ///< cm, 0.0 to 9.9
    double right_margin = 1.7;               ///< cm, 0.0 to 9.9
    bool indent = true;                      ///< false: the first system is not indented
    bool page_numbers = true;                ///< print page numbers
    bool fill_last_page = true;              ///< spread the last page's systems over the page
    bool separator = false;                  ///< a slash separator between systems
    double system_distance = 12.0;           ///< staff spaces, up to 99.9
    double system_padding = 1.0;             ///< staff spaces, up to 9.9
    std::optional<int> first_page_number{};  ///< written when greater than 1 (up to 99)
    bool ragged_last = false;                ///< the last system keeps its natural width
    std::optional<int> staff_size{};         ///< global staff size in points, 1 to 99
    std::optional<int> max_systems{};        ///< systems per page, 0 to 9
    bool landscape = false;                  ///< the paper turned sideways
    bool double_separator = false;           ///< a double slash separator (wins over separator)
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
//
// Every routine that writes a pitch (the notes, chords, grid notes and chords, grace notes, the pitch of a
// pitched trill, the two spellers) refuses one that would sound outside MIDI's 0 to 127 in the MIDI file,
// with stavewright::error naming the staff's transpose_midi: the written pitch moved by that transposition,
// a quarter tone up or down (127 a quarter tone up, 127.5, has no MIDI note).

/// Writes a MIDI pitch as a LilyPond pitch in absolute octaves: 60 "c'", 61 "cis'" (or "des'"); pitch::rest
/// (0) "r", pitch::spacer (-1) "s".
void midi_pitch_to_lp(int pitch, bool sharp_flag = true, bool quarter_tone_flag = false);

/// Writes the chord that "temp_CHORD" holds, "<c' e' g'>"; sharp_flags[k] chooses the spelling of pitch k
/// (missing elements count as sharp).
void midi_chord_to_lp(const std::vector<int>& sharp_flags = {});

/// Writes a dynamic mark, a dynamic:: code (1 "\pppp" ... 10 "\ffff", 11 "\sfz", 12 "\fp"), and a hairpin, a
/// hairpin:: code (1 "\<", 2 "\>", 3 "\!"); 0 writes neither.
void dynamics(int dynamic, int hairpin);

/// Writes an articulation, an articulations:: code: 1 "-." 2 "->" 3 "--" 4 "-_" 5 "-!" 6 "-^" 7 "-+" 8
/// "->-."; 0 and above 8 nothing.
void articulation(int articulation_code);

/// Writes a slurs:: code: "(" for 1, ")" for 2, nothing otherwise.
void slur(int slur_code);

/// Writes a pedal:: code: "\sustainOn" for 1, "\sustainOff" for 2, "\sustainOff\sustainOn" for 3, nothing
/// otherwise.
void ped(int pedal);

/// Writes ":<value>" into the score file only (not echoed); nothing for 0 or less.
void tremolo(int tremolo_value);

struct NoteOptions {
    int dynamic = 0;                 ///< a dynamic:: mark; 0 none
    int articulation_code = 0;       ///< an articulations:: code; 0 none
    int hairpin = 0;                 ///< a hairpin:: code; 0 none
    int slur_code = 0;               ///< slurs::start or slurs::end; 0 none
    int pedal = 0;                   ///< a pedal:: code; 0 none
    int tremolo_value = 0;           ///< tremolo strokes, a note value: 16 ":16" (not echoed); 0 none
    bool sharp_flag = true;          ///< black keys with sharp names ("cis"); false: flat names ("des")
    bool tie_flag = false;           ///< a tie "~" to the next note
    bool quarter_tone_flag = false;  ///< a quarter tone up with sharp names ("cih"), down with flat ("ceh")
    int fingering = 0;               ///< a finger, 1 to 9, first after the duration ("-3"); 0 none
    int fingering_placement = placement::neutral;  ///< the side of the fingering, a placement:: code
    /// The letter and alteration of the note, checked against `pitch`; sharp_flag and quarter_tone_flag
    /// then count for nothing. Empty: spelled by the flags.
    std::optional<Spelling> spelling{};
};

/// Writes one note, rest (pitch::rest) or spacer rest (pitch::spacer) with its attachments: " d'8.\mp-.(";
/// spelled, " bis4" for 60 as B sharp; fingered, " c'4-1" or " c'4^1". A rest takes no spelling and no
/// finger.
void note(int pitch, std::string_view duration, const NoteOptions& options = {});

struct ChordOptions {
    int dynamic = 0;                 ///< a dynamic:: mark; 0 none
    int articulation_code = 0;       ///< an articulations:: code; 0 none
    int hairpin = 0;                 ///< a hairpin:: code; 0 none
    int slur_code = 0;               ///< slurs::start or slurs::end; 0 none
    int pedal = 0;                   ///< a pedal:: code; 0 none
    int tremolo_value = 0;           ///< tremolo strokes, a note value: 16 ":16" (not echoed); 0 none
    std::vector<int> sharp_flags{};  ///< per chord pitch; missing elements count as sharp
    bool tie_flag = false;           ///< a tie "~" to the next chord
    std::vector<int> fingerings{};   ///< a finger (1 to 9) per chord pitch, "<c'-1 e'-3>"; 0 or missing: none
    int fingering_placement = placement::neutral;  ///< the side of the fingerings, a placement:: code
    int arpeggio = arpeggio::none;                 ///< an arpeggio:: sign before the chord
    /// The letter and alteration per chord pitch, each checked against its pitch; missing elements are
    /// spelled by sharp_flags.
    std::vector<Spelling> spellings{};
};

/// Writes a chord " <c' e' g'>2"; the list ends at its first entry that is 0 or negative (at most 256
/// pitches). A list with one pitch, or one that starts with 0 or -1, is written as a note or rest (which
/// takes no arpeggio). Fingerings sit inside the chord, "<c'-1 e'-3 g'-5>2", an arpeggio after the duration:
/// "<c' e' g'>2\arpeggio", "<c' e' g'>2-\tweak arpeggio-direction #UP \arpeggio".
void chord(std::span<const int> pitches, std::string_view duration, const ChordOptions& options = {});
/// The same for a braced list of pitches, e.g. {60, 64, 67}.
void chord(std::initializer_list<int> pitches, std::string_view duration, const ChordOptions& options = {});

struct TextOptions {
    int position = placement::above;  ///< placement::above or placement::below; other values: no text pending
    bool italic = false;              ///< the words in italics
    bool bold = false;                ///< the words in bold
    std::optional<double> x_offset{};  ///< horizontal extra offset; 0.0 when only y_offset is given
    std::optional<double> y_offset{};  ///< vertical extra offset; 0.0 when only x_offset is given
};

/// Leaves a text markup pending for the next note or chord: ^\markup { "Solo" }.
void text(std::string_view markup_text, const TextOptions& options = {});

struct MarkMarkupOptions {
    std::optional<double> hspace{};    ///< horizontal space before the words, "\hspace#2.5" (also 0.0)
    bool italic = false;               ///< the words in italics
    bool bold = false;                 ///< the words in bold
    std::optional<double> x_offset{};  ///< horizontal extra offset; 0.0 when only y_offset is given
    std::optional<double> y_offset{};  ///< vertical extra offset; 0.0 when only x_offset is given
};

/// Writes a rehearsal mark on a line of its own: \mark \markup { \hspace#2.5 \bold "Coda"}.
void mark_markup(std::string_view markup_text, const MarkMarkupOptions& options = {});

// ---------------------------------------------------------------------------------------------------------------
// Sixteenth-grid notes and chords

struct Note16Options {
    int dynamic = 0;            ///< a dynamic:: mark; 0 none
    int articulation_code = 0;  ///< an articulations:: code; 0 none
    int hairpin = 0;            ///< a hairpin:: code; 0 none
    int slur_code = 0;          ///< slurs::start or slurs::end; 0 none
    int pedal = 0;              ///< a pedal:: code; 0 none
    bool sharp_flag = true;     ///< black keys with sharp names ("cis"); false: flat names ("des")
    bool tie_flag = false;      ///< a tie after the note; a rest or spacer is never tied
};

/// Writes a note, rest (pitch::rest) or spacer rest (pitch::spacer) of any number of sixteenths (1 up), in
/// tied pieces: 5 " c'4~c'16", 36 " c'1~ c'1~ c'4"; rests join their pieces untied: " r4 r16".
void note16(int pitch, int sixteenths, const Note16Options& options = {});

struct Noten16Options {
    int dynamic = 0;            ///< a dynamic:: mark on the first note; 0 none
    int articulation_code = 0;  ///< an articulations:: code on every note; 0 none
    int hairpin = 0;            ///< a hairpin:: code from the first note, ended ("\!") on the last; 0 none
    bool slur_flag = false;     ///< a slur from the first note to the last
    bool pedal_flag = false;    ///< the pedal down on the first note and up on the last
    bool sharp_flag = true;     ///< black keys with sharp names ("cis"); false: flat names ("des")
};

/// Writes a run of `count` equal notes of `sixteenths` each: " g'8\mf\<-.( g'8-. g'8\!-.)"; a count below 1
/// writes nothing.
void noten16(int count, int pitch, int sixteenths, const Noten16Options& options = {});

struct GridNoteOptions {
    int dynamic = 0;            ///< a dynamic:: mark; 0 none
    int articulation_code = 0;  ///< an articulations:: code; 0 none
    int hairpin = 0;            ///< a hairpin:: code, ended by the spacer voice; 0 none
    int slur_code = 0;          ///< slurs::start or slurs::end; 0 none
    int pedal = 0;              ///< a pedal:: code; 0 none
    bool sharp_flag = true;     ///< black keys with sharp names ("cis"); false: flat names ("des")
};

/// Writes a note of 1 to 16 sixteenths beside a spacer voice whose last spacer ends the hairpin shortly
/// before the note ends: " \context Voice << c'2\> {s4.. s16\!} >>", "  c'4~<< c'16 {s32. s128\!} >>".
void lastnote16(int pitch, int sixteenths, const GridNoteOptions& options = {});

struct Chord16Options {
    int dynamic = 0;                 ///< a dynamic:: mark; 0 none
    int articulation_code = 0;       ///< an articulations:: code; 0 none
    int hairpin = 0;                 ///< a hairpin:: code; 0 none
    int slur_code = 0;               ///< slurs::start or slurs::end; 0 none
    int pedal = 0;                   ///< a pedal:: code; 0 none
    std::vector<int> sharp_flags{};  ///< per chord pitch; missing elements count as sharp
    bool tie_flag = false;           ///< a tie after the chord
};

/// Writes a chord of any number of sixteenths, like note16: 20 gives " <c' e' g'>1~ <c' e' g'>4". The list
/// is that of chord(); one that holds one pitch or starts with 0 or -1 is written by note16.
void chord16(std::span<const int> pitches, int sixteenths, const Chord16Options& options = {});
/// The same for a braced list of pitches, e.g. {60, 64, 67}.
void chord16(std::initializer_list<int> pitches, int sixteenths, const Chord16Options& options = {});

struct Chordn16Options {
    int dynamic = 0;            ///< a dynamic:: mark on the first chord; 0 none
    int articulation_code = 0;  ///< an articulations:: code on every chord; 0 none
    int hairpin = 0;            ///< a hairpin:: code from the first chord, ended ("\!") on the last; 0 none
    bool slur_flag = false;     ///< a slur from the first chord to the last
    bool pedal_flag = false;    ///< the pedal down on the first chord and up on the last
    std::vector<int> sharp_flags{};  ///< per chord pitch; missing elements count as sharp
};

/// Writes a run of `count` equal chords, like noten16: " <c' e'>8\p\<( <c' e'>8\!)".
void chordn16(int count, std::span<const int> pitches, int sixteenths, const Chordn16Options& options = {});
/// The same for a braced list of pitches, e.g. {60, 64, 67}.
void chordn16(int count, std::initializer_list<int> pitches, int sixteenths,
              const Chordn16Options& options = {});

struct GridChordOptions {
    int dynamic = 0;                 ///< a dynamic:: mark; 0 none
    int articulation_code = 0;       ///< an articulations:: code; 0 none
    int hairpin = 0;                 ///< a hairpin:: code, ended by the spacer voice; 0 none
    int slur_code = 0;               ///< slurs::start or slurs::end; 0 none
    int pedal = 0;                   ///< a pedal:: code; 0 none
    std::vector<int> sharp_flags{};  ///< per chord pitch; missing elements count as sharp
};

/// Writes a chord of 1 to 16 sixteenths whose hairpin ends shortly before it ends, like lastnote16:
/// " \context Voice << <c' g'>2\> {s4.. s16\!} >>".
void lastchord16(std::span<const int> pitches, int sixteenths, const GridChordOptions& options = {});
/// The same for a braced list of pitches, e.g. {60, 64, 67}.
void lastchord16(std::initializer_list<int> pitches, int sixteenths, const GridChordOptions& options = {});

// ---------------------------------------------------------------------------------------------------------------
// Bar rests

struct BarrestOptions {
    int bars = 1;                      ///< how many bars the rest lasts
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

/// Opens a grace group of a grace:: kind: 1 "  \grace {", 2 "  \slashedGrace {", 3 "  \appoggiatura {",
/// 4 "  \acciaccatura {"; any other kind only "{".
void start_grace(int grace_type = grace::plain);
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

/// Opens the next alternative ending of the volta repeat that stop_repeat() has just closed: the first right
/// after that stop_repeat, " \alternative { {", every later one right after the stop_ending() of the one
/// before, " {". The first ending is played on the first times through, the last on the last time.
void start_ending();
/// Closes the open ending, " }"; the last ending (`last`) closes the endings as well, " } }". A repeat takes
/// 2 endings up to as many as its times; the last may be shorter than the others.
void stop_ending(bool last = false);

// ---------------------------------------------------------------------------------------------------------------
// Inline marks

/// Ties the preceding note to the next: "~".
void tie();

/// Sets the tie style, a tie_style:: code: 0 " \tieSolid", 1 " \tieDashed", 2 " \tieDotted", 3
/// " \tieHalfDashed", 4 " \tieHalfSolid"; any other value writes nothing.
void tie_type(int tie_style);

/// Sets the stem direction, a direction:: code: 0 " \stemNeutral", 1 " \stemUp", 2 " \stemDown"; any other
/// value writes nothing.
void stem(int direction = direction::neutral);

/// Moves the following notes to the staff named by one printable character: " \change Staff = "B"".
void change_staff(std::string_view staff_ref);

/// Writes the key line for the pitch class of `pitch` (a MIDI pitch will do), major for mode::major (1),
/// minor for any other mode: "  \key des \major", "  \key cis \minor"; a negative pitch that is no multiple
/// of 12 writes nothing.
void key(int pitch, int mode = mode::major);

/// Opens a passage of two voices with the upper one: "  << {".
void start_top_voice();
/// Ends the upper voice and opens the lower one: " } \\ {".
void stop_top_start_bottom_voice();
/// Ends the lower voice and the passage, and the line: " } >>".
void stop_bottom_voice();

/// Ends the pending line and writes the line "  \break".
void line_break();

/// Writes a bar line, a bar:: code, and ends the line: 1 " \bar "|" ", 2 "||", 3 ".|:", 4 ":|.", 5 ":..:",
/// 6 "|.", 7 "" (invisible, a break point); any other value writes nothing and leaves the line open.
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

/// Writes an ornament or spanner sign, a symbols:: code, after a placement:: sign (0 "-", 1 "^", 2 "_") when
/// one is given: 1 "\startTrillSpan" 2 "\stopTrillSpan" 3 "\fermata" 4 "\flageolet" 5 "\snappizzicato" 6
/// "\shortfermata" 7 "\longfermata" 8 "\upbow" 9 "\downbow" 10 "\trill" 11 "\espressivo" 12 "\startTextSpan"
/// 13 "\stopTextSpan"; a code outside the table writes nothing, not even the placement.
void symbol(int symbol_code, std::optional<int> placement = {});

/// Starts a manual beam after its first note, "[" for beam::start (1), or ends it after its last, "]" for
/// beam::end (2).
void manual_beam(int beam);

/// Note heads invisible (1) or visible again: an empty line, then "  \override Staff.NoteHead.transparent  =
/// ##t" or "  \revert Staff.NoteHead.transparent".
void hide_notehead(int on = 0);

/// Cross note heads: 1 " \xNotesOn", anything else " \xNotesOff".
void xnote(int on = 0);

/// Sets the note-head style, a head_style:: code, and ends the line: 0 "  \revert NoteHead.style",
/// 1 harmonic, 2 harmonic-mixed, 3 cross, 4 xcircle ("  \override NoteHead.style = #'cross"); any other value
/// writes nothing.
void notehead(int head_style = head_style::default_style);

// ---------------------------------------------------------------------------------------------------------------
// Time signatures

struct TimesigOptions {
    bool hidden = false;    ///< hide this signature in the current staff
    bool bar_line = false;  ///< a bar line before a change of meter ("||", or "|" where nothing new is shown)
    std::optional<bool> hidden_all{};  ///< hide this signature in all staves; when given, `hidden` is ignored
};

/// Writes a time signature, "  \time 3/4"; a change of meter first ends the pending line, with a bar line on
/// request. A denominator of meter::free (0) opens a free-meter passage ("  \cadenzaOn") under the free-meter
/// style and writes "  \time 4/4" otherwise.
void timesig(int numerator, int denominator, const TimesigOptions& options = {});

/// Makes the next bar a pickup (an upbeat) of the duration, a LilyPond duration text ("8", "4.", "4*3"):
/// "  \partial 8". Mostly the first bar of the staff; the bars after it are whole.
void partial(std::string_view duration);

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
/// A mark that plays under 4 quarters a minute (the middle of a range, bpm alone in the markup form), which
/// no MIDI file holds, is followed by "  \set Score.tempoWholesPerMinute = #(ly:make-moment 1/1)": it is
/// printed as written and the MIDI file plays 4 quarters a minute.
void tempo(std::string_view duration, int bpm, const TempoOptions& options = {});

// ---------------------------------------------------------------------------------------------------------------
// Clef and staff lines

/// Writes the clef of a clefs:: code, "  \clef treble" (1), "bass" (2), "alto" (3), "tenor" (4),
/// "percussion" (5), nothing for another code; `hidden` first hides the clef
/// ("  \override Staff.Clef.stencil = ##f") or shows it again ("\revert").
void clef(int clef_type = clefs::treble, std::optional<bool> hidden = {});

/// Ends the pending line and redraws the staff: 1 to 9 lines ("  \override Staff.StaffSymbol.line-count =
/// #5" between "  \stopStaff" and "  \startStaff"), staff_lines::stop (0) stops the staff lines, and
/// staff_lines::start (-1) starts them again; omitted returns to the default count; below -1 nothing.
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
    std::optional<bool> free_meter{};        ///< no line: meter::free in timesig() opens a free meter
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

// ---------------------------------------------------------------------------------------------------------------
// Spelled keys, ottavas and tempo marks with words

/// Writes the key line of a spelled tonic, major for mode::major (1), minor for any other mode:
/// "  \key fis \minor", "  \key ces \major". Refused for a quarter-tone tonic and for a key of more than
/// seven sharps or flats, which a MIDI file cannot hold.
void spelled_key(const Spelling& tonic, int mode = mode::major);

/// Starts or ends an ottava bracket, an ottavas:: code: " \ottava #1" (8va), " \ottava #-1" (8vb),
/// " \ottava #2" (15ma), " \ottava #-2" (15mb), " \ottava #0" ends it. The notes keep their sounding
/// pitches; the staff prints them one or two octaves nearer.
void ottava(int octaves);

struct TempoTextOptions {
    std::optional<std::string> duration{};  ///< the beat of a metronome value, e.g. "4" or "4."; with bpm
    int bpm = 0;                  ///< beats per minute (the lower end of a range); 0: the words alone
    int bpm_upper = 0;            ///< upper end of a range; 0 means no range
    bool hide_metronome = false;  ///< the value sets the MIDI tempo and is not printed
    bool change = false;          ///< a change of tempo, "rit.", "a tempo": italic, not bold
};

/// Writes a tempo mark with words above the system: "  \tempo "Poco moto"", "  \tempo "Allegro" 4 = 120"
/// (which prints both), "  \tempo "Allegro" 4 = 120-132"; a change "  \tempo \markup { \normal-text
/// \italic "rit." }". A metronome value sets the MIDI tempo (a range: its middle, as LilyPond plays it); the
/// words alone leave it. Under 4 quarters a minute the MIDI tempo is held at 4, as tempo() holds it.
void tempo_text(std::string_view words, const TempoTextOptions& options = {});

}  // namespace stavewright
