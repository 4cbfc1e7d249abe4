// stavewright-engrave: engraves many score files (the library's .LY files or any LilyPond file) with one
// LilyPond start-up per worker instead of one per score. Each worker is a LilyPond that has loaded the
// Scheme in share/stavewright/stavewright-engrave.scm: a template that forks a fresh copy of itself for each
// score it is given, so that LilyPond's start-up (most of a small score's time) is paid once per worker,
// every score is engraved as if it were alone and a crash stays in its copy. Each score is
// handled as the footer handles it: a converted copy when the installed LilyPond is newer than the score's
// syntax, its messages in "<base>.log" beside it, and its PDF and MIDI renamed to the base name only when it
// succeeded, so that a failed score keeps those of its previous engraving. LilyPond's warnings on each score
// are told as the footer tells them, and judged alike: a score with warnings about its input is "engraved
// with input warnings", which --strict makes the batch's fault.
//
// Usage: stavewright-engrave [-j N] [--strict] [--json] [--svg] [--png=DPI] [--no-pdf] SCORE...

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engraving_directory.hpp"
#include "fresh_file.hpp"
#include "lilypond.hpp"
#include "lilypond_messages.hpp"
#include "lilypond_worker.hpp"
#include "message_relay.hpp"
#include "page_images.hpp"
#include "processes.hpp"
#include "service.hpp"
#include "stavewright/stavewright.hpp"

namespace {

namespace fs = std::filesystem;
using namespace stavewright::lilypond;
using stavewright::processes::child_process;
using stavewright::processes::finished;

constexpr std::string_view program_name = "stavewright-engrave";

using clock_type = std::chrono::steady_clock;

/// One score on its way through: made ready (log opened, copy written) before a worker takes it.
struct score_job {
    std::size_t index = 0;  ///< its place among the scores named
    clock_type::time_point started = clock_type::now();
    std::string score;      ///< the file as the user named it
    std::string directory;  ///< where it lies; empty for the working directory
    std::string base_name;  ///< its name without the ".ly" or ".LY" extension
    std::unique_ptr<stavewright::engraving_directory> own;
    /// The log, written in the engraving's directory and renamed beside the score once the score is done, so
    /// that an interrupted run leaves the log of the score's previous engraving as it was.
    std::unique_ptr<stavewright::fresh_file::stream> log;
    bool log_kept = false;
    std::unique_ptr<message_relay> messages;
    std::optional<std::string> problem;  ///< why it failed before LilyPond saw it
    bool silenced = false;               ///< stopped for saying nothing for too long

    std::string at(const std::string& name) const {
        return directory.empty() ? name : directory + "/" + name;
    }
    std::string log_name() const { return at(base_name + ".log"); }
    std::string log_being_written() const { return own->path() + "/" + own->name() + ".log"; }

    /// Puts the finished log in place of the earlier one (or of a link of that name); false when there is
    /// none to put, or when the name is held by something else (a FIFO is left as it is).
    bool keep_log() {
        if (!log || !own) return false;
        log->flush();
        std::error_code error;
        const auto held_by = fs::symlink_status(log_name(), error).type();
        if (held_by != fs::file_type::not_found && held_by != fs::file_type::regular &&
            held_by != fs::file_type::symlink)
            return false;
        if (!log->good() || (fs::rename(log_being_written(), log_name(), error), error)) return false;
        return log_kept = true;
    }
};

/// What the batch knows of the installed LilyPond.
struct engraver_setup {
    std::string lilypond;
    std::optional<lily_version> installed;
    std::string scheme;
    stavewright::page_images::request pages;  ///< the PDF, or page images beside it or instead of it
};

/// Whether the score is engraved from a converted copy: the library's own .LY files as the footer converts
/// them (from their declared version, never later than the syntax the library writes); any other LilyPond
/// file from the version it declares, when that is older than the installed LilyPond, and as it is when it
/// declares none (LilyPond then takes it for its own syntax).
std::optional<std::string> conversion_from(const score_job& job, const std::string& content,
                                           const engraver_setup& setup) {
    if (!setup.installed) return std::nullopt;
    const auto declared = declared_version(content);
    if (fs::path(job.score).extension() == ".LY") {
        if (!newer_than_written_syntax(*setup.installed)) return std::nullopt;
        return conversion_start(declared);
    }
    if (!declared || std::pair(declared->major, declared->minor) >=
                         std::pair(setup.installed->major, setup.installed->minor))
        return std::nullopt;
    return version_text(*declared);
}

/// Writes the text LilyPond is to engrave into the engraving's own directory: the converted copy, or the
/// score itself. convert-ly's messages go to the log only.
std::optional<std::string> write_copy(score_job& job, const engraver_setup& setup) {
    std::string content;
    const std::string copy = job.own->copy();
    if (auto problem = copy_score(job.score, copy, content)) return problem;
    const auto from = conversion_from(job, content, setup);
    if (!from) return std::nullopt;
    message_relay conversion(job.log->good() ? job.log.get() : nullptr, false, {{copy, job.score}});
    return convert_in_place(copy, *from, declared_version(content).has_value(), *setup.installed, conversion);
}

/// Opens the score's log, makes the engraving's directory beside the score and writes the copy there.
score_job prepare(std::size_t index, const std::string& score, const engraver_setup& setup) {
    score_job job;
    job.index = index;
    job.score = score;
    const fs::path path(score);
    job.directory = path.parent_path().string();
    const std::string extension = path.extension().string();
    job.base_name =
        extension == ".ly" || extension == ".LY" ? path.stem().string() : path.filename().string();
    if (std::error_code ignored; !fs::is_regular_file(score, ignored)) {
        job.problem = "there is no score file " + score;
        return job;
    }
    // LilyPond takes an empty file without a word and makes nothing of it; the plain reason is told instead
    // (a writer killed before anything of its score reached the disk leaves such a file).
    if (std::error_code ignored; fs::file_size(score, ignored) == 0) {
        job.problem = "the score file is empty";
        return job;
    }
    try {
        job.own = std::make_unique<stavewright::engraving_directory>(job.directory, program_name);
    } catch (const stavewright::error& e) {
        // The line that tells it already begins with the program's name.
        job.problem = std::string(e.what()).substr(program_name.size() + 2);
        return job;
    }
    job.log = std::make_unique<stavewright::fresh_file::stream>(job.log_being_written());
    std::string start_line = "Engraving " + score + " with LilyPond";
    if (setup.installed) start_line += " " + version_text(*setup.installed);
    start_line += " (" + setup.lilypond + ") in " + std::string(program_name) + "\n";
    *job.log << start_line;
    // The worker's child engraves "<name>.ly" in the engraving's directory; its messages name the score file
    // and the base name instead.
    const std::string& name = job.own->name();
    if (!stavewright::engrave::fits_request(fs::absolute(job.own->path()).string(), name + ".ly")) {
        job.problem = "the path of " + job.own->path() +
                      " holds a tab or a new line, which the workers "
                      "cannot be given";
        return job;
    }
    std::vector<message_relay::renaming> renamings{
        {name + ".ly", score}, {job.own->output(), job.base_name}, {name, job.base_name}};
    if (setup.pages.svg) {
        // The SVG pages' pass reads the copy again, and names the PDF that the worker's LilyPond was started
        // for as a format it ignores.
        renamings.emplace(renamings.begin(), "\"" + name + ".ly " + name + ".ly\"", "\"" + score + "\"");
        for (auto& chatter : stavewright::page_images::svg_pass_chatter({.pdf = true, .svg = true}))
            renamings.emplace_back(chatter, "");
    }
    job.messages = std::make_unique<message_relay>(job.log->good() ? job.log.get() : nullptr, false,
                                                   std::move(renamings));
    job.problem = write_copy(job, setup);
    return job;
}

/// Moves what LilyPond wrote to the base name, replacing the earlier files (and the earlier pages of the
/// kinds asked for), and names each in `made`. Returns what went wrong.
std::optional<std::string> take_output(const score_job& job, const stavewright::page_images::request& pages,
                                       std::vector<std::string>& made) {
    namespace page_images = stavewright::page_images;
    // The pages first: a score without them has failed, and keeps its earlier PDF and MIDI file.
    std::vector<std::pair<std::string, std::vector<std::string>>> pages_written;
    for (const auto& [wanted, extension, what] :
         {std::tuple(pages.svg, ".svg", "SVG pages"),
          std::tuple(pages.png_resolution.has_value(), ".png", "PNG pages")}) {
        if (!wanted) continue;
        pages_written.emplace_back(extension, page_images::written(job.own->output(), extension));
        if (pages_written.back().second.empty()) return std::string("LilyPond wrote no ") + what;
    }
    for (const char* extension : {".pdf", ".midi"}) {
        std::error_code error;
        const std::string written = job.own->output() + extension;
        if (!fs::exists(written, error)) continue;
        const std::string kept = job.at(job.base_name + extension);
        fs::rename(written, kept, error);
        if (error) return "cannot rename the engraved " + kept + ": " + error.message();
        made.push_back(kept);
    }
    for (const auto& [extension, kind] : pages_written) {
        std::optional<std::string> problem;
        for (auto& page :
             page_images::take(kind, job.own->output(), job.at(job.base_name), extension, problem))
            made.push_back(std::move(page));
        if (problem) return problem;
    }
    return std::nullopt;
}

/// The verdict on a score that a worker's child engraved: empty when it succeeded (the files it made are
/// then in `made`).
std::optional<std::string> verdict(score_job& job, const finished& outcome,
                                   const stavewright::page_images::request& pages,
                                   std::vector<std::string>& made) {
    message_relay& messages = *job.messages;
    messages.finish();
    if (job.silenced) return stavewright::engrave::silenced(stavewright::engrave::silence_limit());
    if (!succeeded(outcome)) return failure(messages, "LilyPond", outcome);
    std::error_code ignored;
    const bool pdf = fs::exists(job.own->output() + ".pdf", ignored);
    const bool midi = fs::exists(job.own->output() + ".midi", ignored);
    const bool pages_made =
        !stavewright::page_images::written(job.own->output(), pages.svg ? ".svg" : ".png").empty();
    if (!pdf && !midi && !(pages.any_pages() && pages_made)) {
        if (messages.saw_no_music()) return "the score holds no music, so LilyPond engraved nothing";
        return reason(messages, pages.pdf ? "LilyPond wrote neither a PDF nor a MIDI file"
                                          : "LilyPond wrote neither page images nor a MIDI file");
    }
    return take_output(job, pages, made);
}

/// What became of one score, for the summary.
struct score_result {
    enum class outcome { engraved, with_input_warnings, failed };
    outcome what = outcome::failed;
    std::vector<std::string> made;  ///< the PDF, MIDI file and page images it made
    std::optional<std::string> log;
    std::optional<std::string> problem;  ///< why it failed
    std::vector<std::string> warnings;   ///< LilyPond's warning lines, each once
    double seconds = 0;
};

std::string_view outcome_text(score_result::outcome what) {
    switch (what) {
        case score_result::outcome::engraved:
            return "engraved";
        case score_result::outcome::with_input_warnings:
            return "engraved with input warnings";
        case score_result::outcome::failed:
            break;
    }
    return "failed";
}

/// The counts so far, and the bar that shows them while standard error is a terminal.
class progress {
  public:
    explicit progress(std::size_t total) : total_(total), shown_(isatty(STDERR_FILENO) != 0) { draw(); }

    void done(score_result::outcome what) {
        ++(what == score_result::outcome::failed ? failed_ : engraved_);
        if (what == score_result::outcome::with_input_warnings) ++with_input_warnings_;
        draw();
    }

    /// A line of its own, the bar drawn again below it.
    void say(const std::string& line) {
        clear();
        std::cerr << line << '\n';
        draw();
    }

    void clear() {
        if (shown_) std::cerr << "\r\033[K" << std::flush;
    }

    std::size_t engraved() const { return engraved_; }
    std::size_t failed() const { return failed_; }
    std::size_t with_input_warnings() const { return with_input_warnings_; }

  private:
    void draw() {
        if (!shown_) return;
        constexpr std::size_t width = 40;
        const std::size_t finished_count = engraved_ + failed_;
        const std::size_t filled = total_ == 0 ? width : width * finished_count / total_;
        std::cerr << "\r[" << std::string(filled, '#') << std::string(width - filled, ' ') << "] "
                  << finished_count << "/" << total_;
        if (failed_ > 0) std::cerr << ", " << failed_ << " failed";
        std::cerr << std::flush;
    }

    std::size_t total_;
    bool shown_;
    std::size_t engraved_ = 0;
    std::size_t failed_ = 0;
    std::size_t with_input_warnings_ = 0;
};

/// One LilyPond worker and the score it is engraving.
class worker {
  public:
    explicit worker(const engraver_setup& setup)
        : formats_(stavewright::page_images::worker_formats(setup.pages)),
          lilypond_(setup.lilypond, setup.scheme) {}

    bool started() const { return lilypond_.started(); }
    bool busy() const { return current_.has_value(); }
    int messages() const { return lilypond_.messages(); }
    std::string died() { return lilypond_.died(); }

    /// Gives the worker a score; false when LilyPond no longer takes any.
    bool take(score_job job) {
        const std::string directory = fs::absolute(job.own->path()).string();
        const std::string file = job.own->name() + ".ly";
        current_ = std::move(job);
        heard_ = clock_type::now();
        return lilypond_.take(directory, file, formats_);
    }

    /// Stops the score in hand when its LilyPond has said nothing for `limit`; true when it did so now.
    bool stop_if_silent(std::chrono::seconds limit) {
        if (!current_ || current_->silenced || clock_type::now() - heard_ <= limit) return false;
        current_->silenced = true;
        lilypond_.end_score();
        return true;
    }

    /// Reads what LilyPond said; calls `ended` with the score and its outcome when the child has ended.
    /// False when the worker's LilyPond itself has ended.
    bool read(const std::function<void(score_job&, const finished&)>& ended) {
        return lilypond_.read(
            [&](std::string_view text) {
                heard_ = clock_type::now();
                if (current_ && current_->messages) (*current_->messages)(text);
            },
            [&](const finished& outcome) {
                if (!current_) return;
                score_job job = std::move(*current_);
                current_.reset();
                ended(job, outcome);
            });
    }

    /// The score it was engraving when its LilyPond ended.
    std::optional<score_job> orphan() { return std::exchange(current_, std::nullopt); }

    void stop() { lilypond_.stop(); }

  private:
    // The score's directory goes after its LilyPond has been stopped and waited for: nothing writes into it
    // while it is removed.
    std::optional<score_job> current_;
    clock_type::time_point heard_;  ///< when the score's LilyPond last said something
    std::string formats_;           ///< the page images of every score, as the workers take them
    stavewright::engrave::lilypond_worker lilypond_;
};

struct options {
    unsigned jobs = 0;
    bool serve = false;
    bool strict = false;  ///< a score engraved with input warnings is the batch's fault (exit status 3)
    bool json = false;    ///< the summary as JSON on standard output
    stavewright::page_images::request pages;  ///< --svg, --png=DPI, --no-pdf
    std::vector<std::string> scores;
};

// The exit statuses of a batch.
constexpr int all_engraved = 0;
constexpr int some_failed = 1;
constexpr int wrong_call = 2;
constexpr int input_warnings_under_strict = 3;

void usage(std::ostream& out) {
    out << "Usage: " << program_name
        << " [-j N] [--strict] [--json] [--svg] [--png=DPI] [--no-pdf] SCORE...\n"
        << "       " << program_name << " --serve [-j N]\n"
        << "Engraves each score file (the library's .LY files or any LilyPond file) into a PDF and MIDI "
           "file\n"
        << "beside it, with N LilyPond workers (default: the number of cores). Each score's messages are in\n"
        << "<base>.log beside it; a score that fails keeps its previous PDF and MIDI.\n"
        << "LilyPond's warnings are told per score; a score with warnings about its input (a failed bar\n"
        << "check, an open slur) is engraved with input warnings, which --strict makes exit status 3 (1\n"
        << "when a score failed).\n"
        << "--json: the summary as JSON on standard output (per score and in total), the last line on\n"
        << "standard error.\n"
        << "--svg, --png=DPI: SVG pages, PNG pages at DPI dots per inch (10 to 2400) beside the PDF, named\n"
        << "as LilyPond names them (<base>.svg or <base>-1.svg, ...; <base>.png or <base>-page1.png, ...);\n"
        << "--no-pdf: the pages instead of the PDF.\n"
        << "With --serve, runs as the engraving service that the footer hands its scores to, listening on\n"
        << "$XDG_RUNTIME_DIR/stavewright/engrave.socket (or on the socket that systemd passes).\n";
}

std::optional<options> parse_arguments(int argc, char** argv) {
    options parsed;
    bool files_only = false;
    bool no_pdf = false;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        std::string count;
        if (files_only || arg == "-" || !arg.starts_with('-')) {
            parsed.scores.push_back(arg);
            continue;
        }
        if (arg == "--") {
            files_only = true;
            continue;
        }
        if (arg == "--serve") {
            parsed.serve = true;
            continue;
        }
        if (arg == "--strict" || arg == "--json") {
            (arg == "--strict" ? parsed.strict : parsed.json) = true;
            continue;
        }
        if (arg == "--svg" || arg == "--no-pdf") {
            (arg == "--svg" ? parsed.pages.svg : no_pdf) = true;
            continue;
        }
        if (arg.starts_with("--png=")) {
            const std::string dpi = arg.substr(6);
            char* end = nullptr;
            const long n = std::strtol(dpi.c_str(), &end, 10);
            if (dpi.empty() || *end != '\0' || n < stavewright::page_images::min_png_resolution ||
                n > stavewright::page_images::max_png_resolution)
                return std::nullopt;
            parsed.pages.png_resolution = static_cast<int>(n);
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            usage(std::cout);
            std::exit(0);
        }
        if (arg == "-j" || arg == "--jobs") {
            if (++k == argc) return std::nullopt;
            count = argv[k];
        } else if (arg.starts_with("--jobs=")) {
            count = arg.substr(7);
        } else if (arg.starts_with("-j")) {
            count = arg.substr(2);
        } else {
            return std::nullopt;
        }
        char* end = nullptr;
        const long n = std::strtol(count.c_str(), &end, 10);
        if (count.empty() || *end != '\0' || n < 1 || n > 256) return std::nullopt;
        parsed.jobs = static_cast<unsigned>(n);
    }
    if (parsed.scores.empty() != parsed.serve || (parsed.serve && (parsed.strict || parsed.json)))
        return std::nullopt;
    // The pages of the service's scores are each footer's to ask for; --no-pdf needs pages to engrave into.
    if (parsed.serve && parsed.pages.any_pages()) return std::nullopt;
    if (no_pdf && (parsed.serve || !parsed.pages.any_pages())) return std::nullopt;
    parsed.pages.pdf = !no_pdf;
    if (parsed.jobs == 0) parsed.jobs = std::max(1U, std::thread::hardware_concurrency());
    return parsed;
}

// ----- interruption: SIGINT, SIGTERM or SIGHUP stop the batch, which then removes its engravings'
// directories (the scores in progress keep their earlier files and logs) and ends by the signal.

volatile sig_atomic_t stopping_signal = 0;
int interruption[2] = {-1, -1};  // written by the handler, so that the waiting loop wakes up

bool interrupted() {
    return stopping_signal != 0;
}

void on_interruption(int signal_number) {
    const int saved_errno = errno;
    stopping_signal = signal_number;
    [[maybe_unused]] const ssize_t ignored = ::write(interruption[1], "!", 1);
    errno = saved_errno;
}

void watch_interruptions() {
    if (::pipe2(interruption, O_CLOEXEC | O_NONBLOCK) != 0) return;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction ours {};
        ::sigaction(signal_number, nullptr, &ours);
        if (ours.sa_handler == SIG_IGN) continue;  // as the caller asked: nohup keeps the batch going
        ours.sa_handler = on_interruption;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = 0;
        ::sigaction(signal_number, &ours, nullptr);
    }
}

/// After an interruption, once everything of the batch is gone: the signal ends the program as it would have.
[[noreturn]] void end_by_the_signal() {
    const int signal_number = stopping_signal;
    std::cerr << program_name << ": stopped by signal " << signal_number << " (" << ::strsignal(signal_number)
              << "); the scores not engraved keep their earlier files" << std::endl;
    std::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    std::_Exit(128 + signal_number);
}

/// Refuses two scores that would be engraved into the same files (dup.ly and dup.LY, or one file named
/// twice), before anything is engraved. Returns the complaint.
std::optional<std::string> same_output(const std::vector<std::string>& scores) {
    std::vector<std::pair<std::string, std::string>> seen;  // output (directory and base name), score
    for (const auto& score : scores) {
        const fs::path path(score);
        const std::string extension = path.extension().string();
        const std::string base =
            extension == ".ly" || extension == ".LY" ? path.stem().string() : path.filename().string();
        std::error_code ignored;
        const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
        const std::string output = (fs::weakly_canonical(fs::absolute(parent), ignored) / base).string();
        const auto earlier =
            std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == output; });
        if (earlier != seen.end()) {
            const std::string into = path.parent_path().empty() ? base : (path.parent_path() / base).string();
            return earlier->second + " and " + score + " would both be engraved into " + into + ".pdf, " +
                   into + ".midi and " + into +
                   ".log (name each score once, and no two of one base name in one "
                   "directory)";
        }
        seen.emplace_back(output, score);
    }
    return std::nullopt;
}

/// Engraves every score; returns what became of each, in the order they were named.
std::vector<score_result> engrave_all(const options& opts, const engraver_setup& setup, progress& bar) {
    std::vector<score_result> results(opts.scores.size());
    std::deque<std::size_t> waiting;
    for (std::size_t k = 0; k < opts.scores.size(); ++k) waiting.push_back(k);
    const auto report = [&](score_job& job, const std::optional<std::string>& problem,
                            std::vector<std::string> made = {}) {
        if (interrupted()) return;  // the score was stopped with the batch, and keeps its earlier files
        job.keep_log();
        score_result& result = results[job.index];
        result.seconds = std::chrono::duration<double>(clock_type::now() - job.started).count();
        if (job.log_kept) result.log = job.log_name();
        if (job.messages) result.warnings = job.messages->warning_lines();
        if (problem) {
            result.problem = problem;
        } else {
            result.made = std::move(made);
            result.what = stavewright::lilypond_messages::first_about_input(result.warnings)
                              ? score_result::outcome::with_input_warnings
                              : score_result::outcome::engraved;
        }
        if (!result.warnings.empty()) {
            std::string told = stavewright::lilypond_messages::report(
                result.warnings, job.score, job.log_kept ? job.log_name() : job.log_being_written());
            told.pop_back();
            bar.say(std::string(program_name) + ": " + told);
        }
        if (problem) {
            std::string line = std::string(program_name) + ": " + job.score + ": " + *problem;
            if (job.log_kept) line += " (every message is in " + job.log_name() + ")";
            bar.say(line);
            if (job.messages && !job.messages->error_lines().empty() &&
                job.messages->first_error_line() != *problem)
                bar.say(job.messages->error_lines().substr(0, job.messages->error_lines().size() - 1));
        }
        bar.done(result.what);
    };
    // The next score ready for a worker; one that failed before LilyPond saw it is told at once.
    const auto next_ready = [&]() -> std::optional<score_job> {
        while (!waiting.empty() && !interrupted()) {
            score_job job = prepare(waiting.front(), opts.scores[waiting.front()], setup);
            waiting.pop_front();
            if (!job.problem) return job;
            report(job, job.problem);
        }
        return std::nullopt;
    };

    std::vector<std::unique_ptr<worker>> workers;
    const auto give_work = [&](worker& w) {
        // A worker whose LilyPond is gone fails the score when its messages end.
        if (auto job = next_ready()) {
            w.take(std::move(*job));
            return;
        }
        w.stop();
    };
    const std::size_t count = std::min<std::size_t>(opts.jobs, waiting.size());
    for (std::size_t k = 0; k < count; ++k) {
        workers.push_back(std::make_unique<worker>(setup));
        if (!workers.back()->started()) {
            bar.say(std::string(program_name) + ": LilyPond could not be started: " + workers.back()->died());
            workers.pop_back();
            continue;
        }
        give_work(*workers.back());
    }
    if (workers.empty()) {
        while (!waiting.empty()) {
            score_job job;
            job.index = waiting.front();
            job.score = opts.scores[job.index];
            waiting.pop_front();
            report(job, std::string("no LilyPond worker could be started"));
        }
    }

    // A score that neither progresses nor ends is stopped and fails alone, as in the service.
    const auto limit = stavewright::engrave::silence_limit();
    while (!workers.empty() && !interrupted()) {
        std::vector<pollfd> watched;
        for (const auto& w : workers) watched.push_back({w->messages(), POLLIN, 0});
        watched.push_back({interruption[0], POLLIN, 0});
        if (poll(watched.data(), watched.size(), 1000) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (const auto& w : workers) w->stop_if_silent(limit);
        for (std::size_t k = 0; k < workers.size() && !interrupted(); ++k) {
            if (watched[k].revents == 0) continue;
            worker& w = *workers[k];
            const bool alive = w.read([&](score_job& job, const finished& outcome) {
                std::vector<std::string> made;
                auto problem = verdict(job, outcome, setup.pages, made);
                report(job, problem, std::move(made));
                give_work(w);
            });
            if (alive) continue;
            // The worker's LilyPond itself ended: the score it had fails, and a new worker takes the rest.
            const std::string why = w.died();
            if (auto job = w.orphan()) report(*job, why);
            workers[k].reset();
            if (waiting.empty()) continue;
            auto fresh = std::make_unique<worker>(setup);
            if (!fresh->started()) continue;
            give_work(*fresh);
            if (fresh->busy()) workers[k] = std::move(fresh);
        }
        std::erase_if(workers, [](const auto& w) { return !w; });
        // A worker with nothing more to do has its input closed and reads on until its LilyPond ends.
    }
    return results;
}

/// A JSON string: the text with its quotes, backslashes and control characters escaped.
std::string json_text(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string json_seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

/// The summary as one JSON document: each score as named, with what became of it, and the totals.
std::string json_summary(const options& opts, const std::vector<score_result>& results, const progress& bar,
                         double seconds, std::size_t workers, int status) {
    std::string json = "{\n  \"scores\": [";
    std::size_t warnings = 0;
    for (std::size_t k = 0; k < results.size(); ++k) {
        const score_result& r = results[k];
        json += k == 0 ? "\n" : ",\n";
        json += "    {\"input\": " + json_text(opts.scores[k]) +
                ", \"outcome\": " + json_text(outcome_text(r.what));
        json += ", \"outputs\": [";
        for (std::size_t m = 0; m < r.made.size(); ++m) json += (m == 0 ? "" : ", ") + json_text(r.made[m]);
        json += "], \"log\": " + (r.log ? json_text(*r.log) : std::string("null"));
        if (r.problem) json += ", \"problem\": " + json_text(*r.problem);
        json += ", \"warnings\": [";
        for (std::size_t m = 0; m < r.warnings.size(); ++m) {
            const auto w = stavewright::lilypond_messages::as_record(r.warnings[m]);
            json += (m == 0 ? "" : ", ");
            json += "{\"file\": " + json_text(w.file) + ", \"line\": " + std::to_string(w.line) +
                    ", \"column\": " + std::to_string(w.column) +
                    ", \"about_input\": " + (w.about_input ? "true" : "false") +
                    ", \"text\": " + json_text(w.text) + "}";
        }
        warnings += r.warnings.size();
        json += "], \"seconds\": " + json_seconds(r.seconds) + "}";
    }
    json += results.empty() ? "],\n" : "\n  ],\n";
    json += "  \"totals\": {\"scores\": " + std::to_string(results.size()) +
            ", \"engraved\": " + std::to_string(bar.engraved()) +
            ", \"with_input_warnings\": " + std::to_string(bar.with_input_warnings()) +
            ", \"failed\": " + std::to_string(bar.failed()) + ", \"warnings\": " + std::to_string(warnings) +
            ", \"seconds\": " + json_seconds(seconds) + ", \"workers\": " + std::to_string(workers) + "},\n";
    json += std::string("  \"strict\": ") + (opts.strict ? "true" : "false") +
            ",\n  \"exit_status\": " + std::to_string(status) + "\n}\n";
    return json;
}

/// "1 score", "2 scores".
std::string scores(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " score" : " scores");
}

}  // namespace

int main(int argc, char** argv) {
    // A worker whose LilyPond has died must not end this program when it is handed a score: the write fails
    // instead, and the worker's end is read from its messages. The children start with no signal blocked.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

    const auto opts = parse_arguments(argc, argv);
    if (!opts) {
        usage(std::cerr);
        return wrong_call;
    }
    engraver_setup setup;
    const auto found = search_path("lilypond");
    if (!found.executable) {
        std::cerr << program_name << ": " << missing_tool("lilypond", found) << '\n';
        return wrong_call;
    }
    setup.lilypond = *found.executable;
    setup.installed = installed_version(setup.lilypond);
    const auto scheme = stavewright::engrave::scheme_file();
    if (!scheme) {
        std::cerr << program_name
                  << ": cannot find share/stavewright/stavewright-engrave.scm beside its bin\n";
        return wrong_call;
    }
    setup.scheme = *scheme;
    setup.pages = opts->pages;
    if (opts->serve) {
        if (!setup.installed) {
            std::cerr << program_name << ": cannot tell the version of " << setup.lilypond
                      << ", which the footer must know to use the service\n";
            return wrong_call;
        }
        return stavewright::engrave::serve({setup.lilypond, *setup.installed, setup.scheme, opts->jobs});
    }

    if (const auto complaint = same_output(opts->scores)) {
        std::cerr << program_name << ": " << *complaint << '\n';
        return wrong_call;
    }
    // What killed runs left beside these scores goes; a live run's directories are locked and stay.
    std::vector<std::string> swept;
    for (const auto& score : opts->scores) {
        std::string directory = fs::path(score).parent_path().string();
        if (directory.empty()) directory = ".";
        if (std::find(swept.begin(), swept.end(), directory) != swept.end()) continue;
        stavewright::engraving_directory::remove_stale(directory);
        swept.push_back(std::move(directory));
    }

    watch_interruptions();
    const auto start = std::chrono::steady_clock::now();
    progress bar(opts->scores.size());
    const auto results = engrave_all(*opts, setup, bar);
    bar.clear();
    if (interrupted()) end_by_the_signal();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t workers = std::min<std::size_t>(opts->jobs, opts->scores.size());
    const int status = bar.failed() > 0                                ? some_failed
                       : opts->strict && bar.with_input_warnings() > 0 ? input_warnings_under_strict
                                                                       : all_engraved;
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", seconds);
    // "1 of 2 scores engraved", "1 of 1 score engraved"; the count is of the scores named.
    std::string summary = std::string(program_name) + ": " + std::to_string(bar.engraved()) + " of " +
                          scores(opts->scores.size()) + " engraved";
    if (bar.with_input_warnings() > 0)
        summary += " (" + std::to_string(bar.with_input_warnings()) + " with input warnings)";
    summary += ", " + std::to_string(bar.failed()) + " failed, in " + took + " s with " +
               std::to_string(workers) + (workers == 1 ? " LilyPond worker" : " LilyPond workers");
    if (opts->json) {
        std::cerr << summary << std::endl;
        std::cout << json_summary(*opts, results, bar, seconds, workers, status) << std::flush;
    } else {
        std::cout << summary << std::endl;
    }
    return status;
}
