// The score file frame: the document head and the footer around the staves and score blocks (staves.cpp,
// blocks.cpp), the engraving that the footer starts, and the text routines.

#include "frame.hpp"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "audio_render.hpp"
#include "directory_lock.hpp"
#include "engraver.hpp"
#include "engraving_directory.hpp"
#include "fixed_width.hpp"
#include "frame_parts.hpp"
#include "fresh_file.hpp"
#include "lilypond_messages.hpp"
#include "musicxml.hpp"
#include "output.hpp"
#include "page_images.hpp"
#include "scratch.hpp"
#include "sounding.hpp"
#include "stavewright/stavewright.hpp"
#include "text.hpp"

namespace stavewright {
namespace frame {

std::string in_output_directory(const std::string& name) {
    return output_directory.empty() ? name : output_directory + "/" + name;
}

}  // namespace frame

using namespace frame;

namespace {

using scratch::file;

constexpr std::size_t max_base_source = 256;

std::string read_base_name(std::string_view routine) {
    auto name = scratch::recorded_base_name(scratch::content(file::title, routine));
    if (!name) throw error(std::string(routine) + ": the scratch file temp_title is incomplete");
    return std::move(*name);
}

/// The folder the closing messages name: the output directory, or the one the program ran in.
std::string where_the_files_are() {
    if (output_directory.empty()) return "the same folder as your code";
    std::error_code ignored;
    std::string where =
        std::filesystem::weakly_canonical(std::filesystem::absolute(output_directory), ignored).string();
    return where.empty() ? output_directory : where;
}

/// Where the closing messages point the user after a successful engraving.
std::string files_line(bool pdf, bool midi) {
    const std::string where = where_the_files_are();
    if (pdf && midi) return "Your .PDF and .MID files are located in " + where;
    if (midi) return "Your .MID file is located in " + where;
    if (pdf) return "Your .PDF file is located in " + where;
    return {};
}

/// Where the closing messages point the user after a write-only footer.
std::string score_file_line() {
    return "Your .LY file is located in " + where_the_files_are();
}

/// What the footer reports when LilyPond did not engrave the score.
std::string not_engraved(const engraver::result& engraved, const std::string& base_name) {
    const std::string score = base_name + ".LY";
    if (engraved.what == engraver::result::outcome::engraver_missing)
        return "footer: LilyPond was not found, so " + score +
               " was written but not engraved (install lilypond)";
    return "footer: LilyPond could not engrave " + score + ": " + engraved.detail;
}

/// The page images footer asks LilyPond for.
page_images::request pages_asked(const FooterOptions& options) {
    return {.pdf = options.pdf_file, .svg = options.svg_pages, .png_resolution = options.png_resolution};
}

void check_png_resolution(const std::optional<int>& resolution, std::string_view routine) {
    if (resolution &&
        (*resolution < page_images::min_png_resolution || *resolution > page_images::max_png_resolution)) {
        throw error(std::string(routine) + ": png_resolution " + std::to_string(*resolution) +
                    " is outside " + std::to_string(page_images::min_png_resolution) + " to " +
                    std::to_string(page_images::max_png_resolution) + " dots per inch");
    }
}

/// The footer's media options that cannot be met, before anything is written: the score stays open.
void check_media_options(const FooterOptions& options) {
    const bool pages = options.svg_pages || options.png_resolution;
    check_png_resolution(options.png_resolution, "footer");
    if (options.audio < audio_format::none || options.audio > audio_format::ogg)
        throw error("footer: audio " + std::to_string(options.audio) + " is no audio_format code");
    if (pages && !options.pdf)
        throw error("footer: svg_pages and png_resolution need pdf, the printed score block they show");
    if (!options.pdf_file && !pages)
        throw error(
            "footer: pdf_file false needs svg_pages or png_resolution to engrave the printed score into");
    if (options.audio != audio_format::none && !options.midi)
        throw error("footer: audio needs midi, the MIDI score block it renders");
    if ((pages || options.audio != audio_format::none || !options.pdf_file) && !options.engrave)
        throw error("footer: svg_pages, png_resolution, pdf_file and audio need engrave, which is off");
    if (options.soundfont && options.audio == audio_format::none)
        throw error("footer: soundfont is given but audio is off");
}

/// The MIDI file rendered to audio, where asked for: a failure names the option, and leaves the engraved
/// files as they are.
void render_audio(Engraving& made, const FooterOptions& options) {
    if (options.audio == audio_format::none) return;
    const auto kind = options.audio == audio_format::flac  ? audio_render::format::flac
                      : options.audio == audio_format::ogg ? audio_render::format::ogg
                                                           : audio_render::format::wav;
    const std::string midi = *made.midi;
    const std::string audio =
        midi.substr(0, midi.size() - std::string_view(".midi").size()) + audio_render::extension(kind);
    const std::string soundfont = options.soundfont.value_or(audio_render::standard_soundfont);
    const auto start = std::chrono::steady_clock::now();
    if (auto problem = audio_render::render(midi, audio, kind, soundfont)) {
        throw error("footer: audio" + std::string(options.soundfont ? " (soundfont)" : "") + ": " + *problem +
                    "; " + made.score_file + " was engraved, its MIDI file is " + midi);
    }
    made.audio_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    made.audio = audio;
}

/// The footer's engraving of the completed score file, into `made`: a score that was not engraved is a
/// failure of the call (a program ends with a non-zero status), and the closing messages, which point to the
/// engraved files, are left out.
void engrave_score(Engraving& made, const std::string& base_name, const FooterOptions& options) {
    constexpr std::string_view routine = "footer";
    // The echo so far reaches standard output before the engraving speaks on standard error.
    output::flush();
    const auto start = std::chrono::steady_clock::now();
    const auto engraved =
        engraver::engrave(base_name, options.pdf, options.midi, output_directory, pages_asked(options));
    made.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (engraved.what != engraver::result::outcome::engraved) {
        throw error(not_engraved(engraved, in_output_directory(base_name)));
    }
    made.engraved = true;
    made.through_service = engraved.through_service;
    const bool pdf_file = options.pdf && options.pdf_file;
    if (pdf_file) made.pdf = in_output_directory(base_name + ".pdf");
    if (options.midi) made.midi = in_output_directory(base_name + ".midi");
    made.log = in_output_directory(base_name + ".log");
    for (const auto& warning : engraved.warnings)
        made.warnings.push_back(lilypond_messages::as_record(warning));
    made.svg_pages = engraved.svg_pages;
    made.png_pages = engraved.png_pages;
    if (engraved.pages_problem) {
        const char* option =
            options.png_resolution && engraved.png_pages.empty() ? "png_resolution" : "svg_pages";
        throw error(std::string(routine) + ": " + option + ": the page images of " + made.score_file +
                    " were not made: " + *engraved.pages_problem + "; its PDF and MIDI file were engraved");
    }
    render_audio(made, options);
    if (pdf_file && options.open_pdf) engraver::open_pdf(base_name, output_directory);
    if (options.clear_screen) output::clear_screen();
    // After the clearing, so that they stay in sight.
    output::flush();
    engraver::report_warnings(engraved.warnings, made.score_file, *made.log);
    if (options.strict) {
        if (const auto warning = lilypond_messages::first_about_input(engraved.warnings))
            throw error(std::string(routine) + ": LilyPond warned about the input of " + made.score_file +
                        ": " + *warning);
    }
}

/// The staves as the score blocks list them, read off the scratch files: each staff's type code and where
/// the groups of staves start and end; and whether measure-counter brackets are in use.
struct staff_layout {
    bool repeat_brackets = false;
    std::vector<int> types;
    std::vector<int> starts;
    std::vector<int> ends;
    int count() const { return static_cast<int>(types.size()); }
};

staff_layout read_staff_layout(std::string_view routine) {
    staff_layout layout;
    layout.repeat_brackets = scratch::first_flag(file::repetiton_brackets, routine);
    const long long next_staff = scratch::first_integer(file::staff_no, routine);
    const int n = static_cast<int>(next_staff - 1);
    if (n > 0) {
        const auto records = scratch::records(file::staff_type, routine);
        if (records.size() < static_cast<std::size_t>(n))
            throw error(std::string(routine) + ": fewer staff types than staves");
        for (int i = 0; i < n; ++i) layout.types.push_back(std::stoi(records[static_cast<std::size_t>(i)]));
    }
    const auto& types = layout.types;
    layout.starts.resize(types.size());
    layout.ends.resize(types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        const bool grouped = is_group_code(types[i]);
        layout.starts[i] = grouped && (i == 0 || types[i] != types[i - 1]);
        layout.ends[i] = grouped && (i + 1 == types.size() || types[i] != types[i + 1]);
    }
    return layout;
}

// Polymetric timing lives in each staff, but the two staves that an autochange staff spreads one part over
// must share one meter; LilyPond would give a time signature to one of them only.
void check_polymetric(const staff_layout& layout, std::string_view routine) {
    if (std::find(layout.types.begin(), layout.types.end(), staff_type::autochange) != layout.types.end()) {
        throw error(std::string(routine) +
                    ": polymetric cannot be combined with an autochange staff (staff_type 4)");
    }
}

/// The printed score block of the score so far, as `routine` writes it.
void write_printed_block(const staff_layout& layout, bool split_notes, bool polymetric,
                         std::string_view routine) {
    printed_block(layout.types, layout.starts, layout.ends, layout.count(), split_notes, polymetric,
                  layout.repeat_brackets, routine);
}

/// The last lines of every score file, after its score blocks.
void write_trailer() {
    output::empty_line();
    output::block("% Generated with Stavewright v1.3\n% by Vashkelmoor\n");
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

void abandon_score(bool set_aside) {
    // The thread keeps its claim until the directory is free again, so that no other thread's header can
    // take the lock and sweep in between and then lose both to this drop.
    const bool was_open = output::score_open();
    try {
        output::close_score("abandon_score", output::claim::kept);
    } catch (const error&) {
        // The score is being dropped; a failed write to it no longer matters.
    }
    // While the name is still held: a later "stavewright-engrave *.LY" would take the partial file for a
    // score and fail on it. Only a file of this score's goes, never a device or link that bears the name.
    if (set_aside && was_open) {
        const std::string& partial = output::score_path();
        struct stat named {};
        if (::lstat(partial.c_str(), &named) == 0 && S_ISREG(named.st_mode))
            ::rename(partial.c_str(), (partial + ".abandoned").c_str());
    }
    open_staff_letter = 0;
    sounding::close_staff();
    scratch::remove_all();
    directory_lock::release();
    if (musicxml::on()) musicxml::drop();
    output::unclaim_score();
}

}  // namespace detail

namespace {

// A child forked in mid-score (os.fork in Python, fork in C++) shares the parent's score file and scratch
// files: it lets go of them without writing, and its calls are refused.
void forget_score_after_fork() {
    if (!output::score_open_anywhere()) return;
    output::forget_after_fork();
    scratch::forget_after_fork();
    directory_lock::forget_after_fork();
}

void watch_forks() {
    static const bool registered = ::pthread_atfork(nullptr, nullptr, &forget_score_after_fork) == 0;
    (void)registered;
}

}  // namespace

void abandon_score() {
    // Nothing to drop is no error, so that a program can call this wherever it gives up. Only the thread's
    // own score is dropped, or one whose thread has ended; a living thread's score is left to that thread.
    if (output::score_open() || output::take_over_orphaned_score()) detail::abandon_score(true);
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
    if (musicxml::on()) musicxml::left_out("the program's own lines through score_file()");
    return output::score_stream();
}

void header(std::string_view title, const HeaderOptions& options) {
    constexpr std::string_view routine = "header";
    if (output::score_open()) {
        throw error("header: a score is already open (" + output::score_path() +
                    "); finish it with footer, or drop it with abandon_score");
    }
    if (output::score_open_anywhere() && !output::owner_ended()) output::require_score(routine);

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
    // The score is this thread's, and then the directories are this run's, before anything in them is
    // touched (a score left by a thread that has ended is dropped first). Then whatever an interrupted
    // earlier run left goes; an old score of the same name is replaced.
    watch_forks();
    if (output::take_over_orphaned_score()) detail::abandon_score(true);
    output::claim_score(routine);
    try {
        directory_lock::take(directory, base_name, options.private_scratch, routine);
    } catch (const error&) {
        output::unclaim_score();
        throw;
    }
    try {
        // A run killed while it wrote its score here (its scratch files are swept now) may have left the
        // score file empty, before anything of it reached the disk; stavewright-engrave *.LY would take it
        // for a score. A killed run that held a name in an output folder is found by that name's lock file.
        if (const auto killed = scratch::begin(options.private_scratch, routine))
            directory_lock::remove_empty_score("", *killed);
        if (!directory.empty()) engraving_directory::remove_stale(directory);
        output_directory = directory;
        output::open_score(in_output_directory(base_name + ".LY"), routine);
    } catch (const error&) {
        scratch::remove_open();
        directory_lock::release();
        output::unclaim_score();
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
    if (options.musicxml) {
        musicxml::begin(in_output_directory(base_name + ".musicxml"), title_text, options);
    } else if (musicxml::on()) {
        musicxml::drop();
    }
}

Engraving footer(const FooterOptions& options) {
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

    const staff_layout layout = or_abandon([&] { return read_staff_layout(routine); });
    check_media_options(options);
    // The score stays open, so that the caller can end it with other switches.
    if ((options.pdf || options.midi) && options.polymetric) check_polymetric(layout, routine);

    // From here on the score ends, whatever happens: a failed write leaves the file as far as it got, and no
    // scratch file behind.
    const std::string base_name = or_abandon([&] {
        if (options.pdf) write_printed_block(layout, options.split_notes, options.polymetric, routine);
        if (options.midi) {
            midi_block(layout.types, layout.starts, layout.ends, layout.count(), options.split_notes,
                       options.articulate, options.polymetric, routine);
        }
        write_trailer();
        std::string name = read_base_name(routine);
        output::flush();
        output::close_score(routine);
        return name;
    });
    scratch::remove_open();
    // The directory is free again once the engraving is over, whatever its outcome; the wait for ENTER
    // holds no file. It is given back once: meanwhile another thread may have begun its score there.
    struct unlock_at_end {
        bool held = true;
        void now() {
            if (std::exchange(held, false)) directory_lock::release();
        }
        ~unlock_at_end() { now(); }
    } unlock;

    Engraving made;
    made.score_file = in_output_directory(base_name + ".LY");
    if (musicxml::on()) made.musicxml = musicxml::finish(options);
    if (options.engrave) {
        engrave_score(made, base_name, options);
    } else if (options.clear_screen) {
        output::clear_screen();
    }
    if (!options.quiet) {
        closing_messages(
            options.engrave ? files_line(options.pdf && options.pdf_file, options.midi) : score_file_line(),
            options.wait_for_enter);
    }
    unlock.now();
    if (options.wait_for_enter) {
        std::string ignored;
        std::getline(std::cin, ignored);
    }
    return made;
}

namespace {

/// The score so far, completed as footer would complete it now with the printed score block alone: the
/// completing text is written by footer's own routines, into a string, so the score file and the echo stay
/// as they were.
std::string completed_copy(const ShowOptions& options, std::string_view routine) {
    const staff_layout layout = read_staff_layout(routine);
    if (layout.count() == 0) {
        throw error("show: no staff is written yet; show draws the staves that end_of_staff has closed");
    }
    if (options.polymetric) check_polymetric(layout, routine);
    std::string completion;
    {
        const output::capture kept(completion);
        write_printed_block(layout, options.split_notes, options.polymetric, routine);
        write_trailer();
    }
    return output::score_text(routine) + completion;
}

/// A message of the engraving with the copy's path replaced by the score file's: the copy begins with the
/// score file's lines, so LilyPond's line numbers hold for both, and the copy is gone once show returns.
std::string naming_the_score(std::string text, const std::string& copy, const std::string& score) {
    for (std::size_t at = text.find(copy); at != std::string::npos; at = text.find(copy, at + score.size()))
        text.replace(at, copy.size(), score);
    return text;
}

}  // namespace

Engraving show(const ShowOptions& options) {
    constexpr std::string_view routine = "show";
    output::require_score(routine);
    output::check_score(routine);
    if (open_staff_letter != 0) {
        throw error(std::string("show: staff ") + open_staff_letter +
                    " is still open; close it with end_of_staff before show");
    }
    check_png_resolution(options.png_resolution, routine);
    if (!options.svg_pages && !options.png_resolution)
        throw error("show: svg_pages false needs png_resolution, the pages to draw the score on");
    const std::string text = completed_copy(options, routine);
    const std::string preview = read_base_name(routine) + "-preview";

    Engraving made;
    made.score_file = output::score_path();
    // The copy is engraved in a directory of its own beside the score, where no tool that engraves "*.LY"
    // looks; it goes when show returns (after a kill, with the next header's sweep). Base names hold no "-",
    // so the preview's files are no other score's.
    output::flush();
    const engraving_directory own(output_directory, routine);
    const std::string inside = own.path() + "/" + preview;
    const std::string copy = inside + ".LY";
    {
        fresh_file::stream file(copy);
        file << text;
        file.flush();
        if (!file.is_open() || !file.good()) throw error("show: cannot write the preview copy " + copy);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto engraved =
        engraver::engrave(preview, true, false, own.path(),
                          {.pdf = false, .svg = options.svg_pages, .png_resolution = options.png_resolution});
    made.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    made.through_service = engraved.through_service;
    const std::string beside = in_output_directory(preview);
    std::error_code no_log;
    std::filesystem::rename(inside + ".log", beside + ".log", no_log);
    if (!no_log) made.log = beside + ".log";
    const std::string see_log = made.log ? " (see " + *made.log + ")" : "";
    if (engraved.what == engraver::result::outcome::engraver_missing)
        throw error("show: LilyPond was not found, so the score so far was not drawn (install lilypond)");
    if (engraved.what != engraver::result::outcome::engraved) {
        throw error("show: LilyPond could not engrave the score so far: " +
                    naming_the_score(engraved.detail, copy, made.score_file) + see_log);
    }
    if (engraved.pages_problem) {
        throw error("show: the pages of the score so far were not made: " +
                    naming_the_score(*engraved.pages_problem, copy, made.score_file) + see_log);
    }
    // Each kind asked for replaces the earlier preview's pages of that kind; the other kind stays.
    std::optional<std::string> problem;
    if (options.svg_pages)
        made.svg_pages = page_images::take(engraved.svg_pages, inside, beside, ".svg", problem);
    if (options.png_resolution && !problem)
        made.png_pages = page_images::take(engraved.png_pages, inside, beside, ".png", problem);
    if (problem) throw error("show: " + *problem);
    made.engraved = true;
    for (const auto& warning : engraved.warnings)
        made.warnings.push_back(
            lilypond_messages::as_record(naming_the_score(warning, copy, made.score_file)));
    return made;
}

}  // namespace stavewright
