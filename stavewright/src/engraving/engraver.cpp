// The platform side of the footer: the score converted where needed (finding, versioning and converting for
// LilyPond are in the lilypond module) and engraved, the PDF opened. The programs are started through the
// processes module, never through a shell.

#include "engraver.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "engraving_directory.hpp"
#include "engraving_service.hpp"
#include "fresh_file.hpp"
#include "lilypond.hpp"
#include "message_relay.hpp"
#include "native_conversion.hpp"
#include "page_images.hpp"
#include "processes.hpp"
#include "stavewright/stavewright.hpp"

namespace stavewright::engraver {
namespace {

using processes::child_process;
using processes::finished;
using processes::run;
using namespace lilypond;

result failed(std::string detail) {
    return {result::outcome::failed, std::move(detail)};
}

/// Writes `content` as the whole of the new file `path`.
bool keep_whole(const std::string& path, const std::string& content) {
    fresh_file::stream file(path);
    file << content;
    file.flush();
    return file.is_open() && file.good();
}

/// While this process writes to LilyPond, a LilyPond that stops reading (it crashed) must not end the
/// caller's program with SIGPIPE: the signal is blocked meanwhile, and one that a write raised is taken back.
/// LilyPond's own end is read from its exit status.
class pipe_signal_blocked {
  public:
    pipe_signal_blocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
        was_pending_ = pending();
    }
    pipe_signal_blocked(const pipe_signal_blocked&) = delete;
    pipe_signal_blocked& operator=(const pipe_signal_blocked&) = delete;
    ~pipe_signal_blocked() {
        if (!was_pending_ && pending()) {
            const timespec now{};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

  private:
    static bool pending() {
        sigset_t signals;
        sigpending(&signals);
        return sigismember(&signals, SIGPIPE) == 1;
    }

    sigset_t pipe_{};
    sigset_t previous_{};
    bool was_pending_ = false;
};

/// Engraves a converted copy of the score. LilyPond starts first and reads its input from standard input,
/// which it reads only once it has started up (a second or more); convert-ly (a Python start-up and the
/// conversion, a few tenths of a second) runs meanwhile, or the native converter gives its result at once, and
/// the converted text, mended by the rules for what convert-ly leaves incompatible, goes to LilyPond when it is
/// ready. LilyPond's messages wait until
/// convert-ly's are in the log. `problem` says why nothing was engraved when the conversion failed. With
/// `keep_copy` the copy holds that text too, for a second pass that includes it.
finished engrave_while_converting(const std::string& lilypond, const std::vector<std::string>& lilypond_args,
                                  const std::string& score, const std::string& copy,
                                  const lily_version& installed, message_relay& conversion,
                                  const std::function<void(std::string_view)>& messages,
                                  std::optional<std::string>& problem, bool keep_copy = false) {
    const auto convert_ly = search_path("convert-ly");
    if (!convert_ly.executable) {
        problem = "convert-ly failed: " + missing_tool("convert-ly", convert_ly);
        return {};
    }
    std::string content;
    if ((problem = copy_score(score, copy, content))) return {};
    const auto declared = declared_version(content);

    const pipe_signal_blocked no_pipe_signal;
    child_process engraving(lilypond, lilypond_args, true, true);
    if (!engraving.started()) return engraving.wait();
    fcntl(engraving.input(), F_SETFL, O_NONBLOCK);
    // Where the native converter vouches for the text, convert-ly is not started (see native_conversion.hpp).
    auto native = native_conversion::convert_file(*convert_ly.executable, copy, conversion_start(declared));
    std::optional<child_process> converting;
    if (!native) {
        converting.emplace(*convert_ly.executable,
                           std::vector<std::string>{"--from=" + conversion_start(declared), "-e", copy}, true,
                           false);
        if (!converting->started()) {
            problem = "convert-ly failed: " + ending_phrase("convert-ly", converting->wait());
            return {};
        }
    }

    std::string held;  // LilyPond's messages, until convert-ly's are all in the log
    bool converted = false;
    bool discarded = false;  // LilyPond's messages after a failed conversion say nothing about the score
    std::string input;
    std::size_t fed = 0;
    const auto from_lilypond = [&](std::string_view chunk) {
        if (discarded) return;
        if (converted) {
            messages(chunk);
        } else {
            held.append(chunk);
        }
    };
    const auto conversion_ended = [&] {
        std::string converted_text;
        if (native) {
            conversion(native->messages);
            conversion.finish();
            converted_text = std::move(native->text);
        } else {
            const finished outcome = converting->wait();
            conversion.finish();
            if (!succeeded(outcome)) {
                problem = "convert-ly failed: " + failure(conversion, "convert-ly", outcome);
            } else if (!read_whole(copy, converted_text)) {
                problem = "cannot read the converted copy " + copy;
            }
        }
        if (problem) {
            discarded = true;
            engraving.close_input();
            engraving.terminate();
            return;
        }
        input = apply_compatibility_rules(declared ? converted_text : keep_line_numbers(converted_text),
                                          installed);
        if (keep_copy && !keep_whole(copy, input)) {
            problem = "cannot write the converted copy " + copy;
            discarded = true;
            engraving.close_input();
            engraving.terminate();
            return;
        }
        converted = true;
        messages(held);
        held.clear();
        if (input.empty()) engraving.close_input();
    };

    if (native) conversion_ended();
    const auto converting_messages = [&converting] { return converting ? converting->messages() : -1; };
    while (converting_messages() >= 0 || engraving.messages() >= 0 || (converted && engraving.input() >= 0)) {
        std::array<pollfd, 3> watched{{{converting_messages(), POLLIN, 0},
                                       {engraving.messages(), POLLIN, 0},
                                       {converted ? engraving.input() : -1, POLLOUT, 0}}};
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            problem = std::string("cannot follow LilyPond and convert-ly: ") + std::strerror(errno);
            if (converting) converting->terminate();
            engraving.terminate();
            break;
        }
        if (watched[0].revents != 0 && !converting->read_messages(std::ref(conversion))) conversion_ended();
        if (watched[1].revents != 0) engraving.read_messages(from_lilypond);
        if (watched[2].revents != 0 && engraving.input() >= 0) {
            const ssize_t n = ::write(engraving.input(), input.data() + fed, input.size() - fed);
            if (n > 0) fed += static_cast<std::size_t>(n);
            if (fed == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) engraving.close_input();
        }
    }
    engraving.close_input();
    return engraving.wait();
}

/// The engraving through the service (see engraving_service.hpp): the copy converted here, then engraved by a
/// child of the service's LilyPond in the engraving's own directory. convert-ly's messages and LilyPond's
/// wait until the service has answered, so that a service that fails midway leaves nothing in the log and on
/// the screen: the engraving is then done here as without a service.
struct served {
    std::string conversion_log;          ///< convert-ly's messages, for the log
    std::string conversion_errors;       ///< their error lines, for a failed conversion
    std::optional<std::string> problem;  ///< why nothing was engraved (the conversion failed)
    engraving_service::answer answer;
};

std::optional<served> engrave_through_service(engraving_service::connection& service,
                                              const std::string& score, const engraving_directory& own,
                                              const lily_version& installed, const std::string& formats) {
    served result;
    std::ostringstream held;
    message_relay conversion(&held, false, {{own.copy(), score}});
    std::string content;
    result.problem = copy_score(score, own.copy(), content);
    if (!result.problem) {
        const auto declared = declared_version(content);
        result.problem = convert_in_place(own.copy(), conversion_start(declared), declared.has_value(),
                                          installed, conversion);
    }
    conversion.finish();
    result.conversion_log = held.str();
    if (result.problem) {
        result.conversion_errors = conversion.error_lines();
        return result;
    }
    std::error_code error;
    const std::string directory = std::filesystem::absolute(own.path(), error).string();
    auto answer = error ? std::nullopt : service.engrave(directory, own.name() + ".ly", formats);
    if (!answer) {
        std::filesystem::remove(own.copy(), error);
        return std::nullopt;
    }
    result.answer = std::move(*answer);
    return result;
}

/// What LilyPond writes under the output name of ours, until it has succeeded: a failed or crashed run must
/// leave the PDF and MIDI file of the previous engraving of this score as they were, and none of its own.
class engraving_output {
  public:
    engraving_output(std::string output, std::string base_name)
        : output_(std::move(output)), base_name_(std::move(base_name)) {}

    bool wrote(std::string_view extension) const {
        std::error_code ignored;
        return std::filesystem::exists(output_ + std::string(extension), ignored);
    }

    /// Moves every file LilyPond wrote to the base name, replacing the earlier ones (a link of that name is
    /// replaced, its target untouched). Returns what went wrong.
    std::optional<std::string> take() {
        for (const char* extension : {".pdf", ".midi"}) {
            if (!wrote(extension)) continue;
            std::error_code error;
            std::filesystem::rename(output_ + extension, base_name_ + extension, error);
            if (error) return "cannot rename the engraved " + base_name_ + extension + ": " + error.message();
        }
        return std::nullopt;
    }

    const std::string& output() const { return output_; }
    const std::string& base_name() const { return base_name_; }

  private:
    std::string output_;
    std::string base_name_;
};

/// The page images asked for, moved to the base name (the PDF and MIDI file are taken already): a kind that
/// was asked for and is missing, or cannot be moved, is the run's pages problem.
void take_pages(result& engraved, const engraving_output& output, const page_images::request& pages,
                const std::string& score) {
    const auto kind = [&](bool wanted, const char* extension, std::vector<std::string>& into,
                          const std::string& what) {
        if (!wanted || engraved.pages_problem) return;
        const auto written = page_images::written(output.output(), extension);
        if (written.empty()) {
            engraved.pages_problem = "LilyPond wrote no " + what + " of " + score;
            return;
        }
        into = page_images::take(written, output.output(), output.base_name(), extension,
                                 engraved.pages_problem);
    };
    kind(pages.svg, ".svg", engraved.svg_pages, "SVG pages");
    kind(pages.png_resolution.has_value(), ".png", engraved.png_pages, "PNG pages");
}

/// Whether LilyPond's failure lies in making the page images only: the PDF and MIDI file asked for are
/// there, and no error names a place in the score.
bool only_the_pages_failed(message_relay& messages, const engraving_output& output, bool expect_pdf,
                           bool expect_midi, const std::string& score) {
    if ((expect_pdf && !output.wrote(".pdf")) || (expect_midi && !output.wrote(".midi"))) return false;
    if (!expect_pdf && !expect_midi) return false;
    return messages.error_lines().find(score + ":") == std::string::npos;
}

}  // namespace

result engrave(const std::string& base_name, bool expect_pdf, bool expect_midi, const std::string& directory,
               const page_images::request& asked_pages) {
    const auto at = [&directory](const std::string& name) {
        return directory.empty() ? name : directory + "/" + name;
    };
    const auto found = search_path("lilypond");
    if (!found.executable) {
        if (found.not_executable) return failed(missing_tool("lilypond", found));
        return {result::outcome::engraver_missing, "lilypond was not found on PATH"};
    }
    const std::string& lilypond = *found.executable;
    const std::string score = at(base_name + ".LY");
    // Nothing is written where the score is not (its working directory removed, say).
    if (std::error_code ignored; !std::filesystem::is_regular_file(score, ignored)) {
        return failed("the score file " + score + " is no longer in the " +
                      (directory.empty() ? std::string("working directory") : "directory " + directory));
    }

    const auto installed = installed_version(lilypond);
    const bool converted = installed && newer_than_written_syntax(*installed);
    std::string start_line = "Engraving " + score + " with LilyPond";
    if (installed) start_line += " " + version_text(*installed);
    start_line += " (" + lilypond + ")";
    if (converted) start_line += ", from a copy converted to its syntax (the score file stays as written)";
    start_line += '\n';
    // LilyPond's own messages reach standard error only while it is a terminal, and stay whole in the log
    // beside the score.
    std::cerr << start_line << std::flush;
    fresh_file::stream log(at(base_name + ".log"));
    log << start_line;
    const bool show = isatty(STDERR_FILENO) != 0;

    // LilyPond names its output after the input and does not take ".LY" for its own extension, and it takes
    // the last "." of an output name for the start of an extension ("Op. 3." would come out as "Op. 3.pdf").
    // So it writes under a name of ours, in a directory of this engraving's own (LilyPond works from there),
    // and the files are renamed to the base name once it succeeded.
    // The directory lies beside the score, so that the renaming stays within one file system.
    // Page images come from the printed score; a PDF alone asks LilyPond for nothing more.
    page_images::request pages = asked_pages;
    if (!expect_pdf) pages = {.pdf = false};
    const bool with_pages = pages.any_pages();
    if (with_pages) expect_pdf = pages.pdf;
    // A service of this user's that runs this LilyPond engraves the converted copy, saving LilyPond's
    // start-up; its child names the copy "<name>.ly" where LilyPond here reads "-", and makes the page images
    // as LilyPond here would, the SVG pages in a second pass over the copy itself.
    std::optional<engraving_directory> own;
    std::optional<served> through_service;
    try {
        if (converted) {
            engraving_service::connection service(*installed);
            if (service.usable()) {
                own.emplace(directory, "footer");
                through_service = engrave_through_service(service, score, *own, *installed,
                                                          page_images::worker_formats(pages));
                // A service given up midway may still have a child at work in that directory (a stopped
                // service engraves on once it is resumed, until it finds its footer gone): the engraving
                // here writes in a directory of its own.
                if (!through_service) own.reset();
            }
        }
        if (!own) own.emplace(directory, "footer");
    } catch (const error& e) {
        return failed(e.what());
    }
    engraving_output output(own->output(), at(base_name));
    // The SVG pass is a second input of the same LilyPond; LilyPond moves into its output directory for the
    // first and would look for it again from there, so both go by absolute paths.
    std::string lilypond_output = own->output();
    std::vector<message_relay::renaming> pass_renamings;
    if (pages.svg_pass()) {
        std::error_code error;
        const std::string absolute = std::filesystem::absolute(own->path(), error).string();
        if (error)
            return failed("cannot find the engraving's directory " + own->path() + ": " + error.message());
        lilypond_output = absolute + "/" + own->name();
        pass_renamings = {{"Changing working directory to: `" + absolute + "'\n", ""},
                          {page_images::svg_pass_input(lilypond_output), score},
                          // The pass names the copy it includes by its whole path.
                          {lilypond_output + ".ly", score},
                          {lilypond_output, base_name},
                          {own->name() + ".ly", score}};
    }
    if (pages.svg) {
        for (auto& chatter : page_images::svg_pass_chatter(pages)) pass_renamings.emplace_back(chatter, "");
    }
    // LilyPond says that it moves into that directory; that is the library's business, and the line goes.
    std::vector<message_relay::renaming> renamings{
        {"Changing working directory to: `" + own->path() + "'\n", ""},
        {own->output(), base_name},
        {own->name(), base_name}};
    renamings.insert(renamings.begin(), pass_renamings.begin(), pass_renamings.end());
    std::vector<std::string> arguments{"--output=" + lilypond_output};
    for (auto& format : page_images::format_arguments(pages)) arguments.push_back(std::move(format));
    if (converted) {
        // LilyPond reads the converted text from its standard input, which it calls "-": its messages name
        // the score file instead. The PDF's point-and-click links would lead nowhere, so there are none.
        renamings.emplace_back("`-'", "`" + score + "'");
        renamings.emplace_back("\n-:", "\n" + score + ":");
        arguments.emplace_back("-dno-point-and-click");
        arguments.emplace_back("-");
    } else {
        arguments.push_back(as_argument(score));
    }
    if (pages.svg_pass() && !through_service) {
        // The converted text is kept in the copy (LilyPond finds it from its output directory); a score that
        // needs no conversion is included as it is.
        std::string included = own->name() + ".ly";
        if (!converted) {
            std::error_code error;
            included = std::filesystem::absolute(score, error).string();
        }
        const std::string pass_input = page_images::svg_pass_input(lilypond_output);
        if (!keep_whole(pass_input,
                        page_images::svg_pass_text(
                            version_text(installed ? *installed : lily_version{2, 18, 0}), included)))
            return failed("cannot write " + pass_input);
        arguments.push_back(pass_input);
    }
    if (through_service) {
        const std::string copy_name = own->name() + ".ly";
        renamings.emplace(renamings.begin(), "\"" + copy_name + "\"", "\"-\"");
        renamings.emplace(renamings.begin() + 1, copy_name, score);
        if (pages.svg_pass()) {
            // Both passes read the copy there; here the second reads the pass's input, which names the score.
            renamings.emplace(renamings.begin(), "\"" + copy_name + " " + copy_name + "\"",
                              "\"" + score + " -\"");
            // The worker's LilyPond was started for a PDF, which its SVG pass names as the format it ignores.
            for (auto& chatter : page_images::svg_pass_chatter({.pdf = true, .svg = true}))
                renamings.emplace_back(chatter, "");
        }
    }
    message_relay messages(log ? &log : nullptr, show, std::move(renamings));
    finished outcome;
    if (through_service) {
        log << through_service->conversion_log;
        if (through_service->problem) {
            std::cerr << through_service->conversion_errors << std::flush;
            return failed(std::move(*through_service->problem));
        }
        messages(through_service->answer.messages);
        outcome = through_service->answer.outcome;
    } else if (converted) {
        // convert-ly's messages are no progress of the engraving: they go to the log only.
        message_relay conversion(log ? &log : nullptr, false, {{own->copy(), score}});
        std::optional<std::string> problem;
        outcome = engrave_while_converting(lilypond, arguments, score, own->copy(), *installed, conversion,
                                           std::ref(messages), problem, pages.svg_pass());
        if (problem) {
            std::cerr << conversion.error_lines() << std::flush;
            return failed(std::move(*problem));
        }
    } else {
        outcome = run(lilypond, arguments, std::ref(messages));
    }
    messages.finish();
    const auto complaint = [&](std::string detail) {
        if (!messages.shown()) std::cerr << messages.error_lines() << std::flush;
        return failed(std::move(detail));
    };
    if (!succeeded(outcome)) {
        // Ghostscript failing on the PNG pages, say: the PDF and MIDI file of the run are good.
        if (with_pages && only_the_pages_failed(messages, output, expect_pdf, expect_midi, score)) {
            if (auto problem = output.take()) return failed(std::move(*problem));
            result engraved{result::outcome::engraved, {}, messages.warning_lines()};
            engraved.pages_problem = failure(messages, "LilyPond", outcome);
            return engraved;
        }
        return complaint(failure(messages, "LilyPond", outcome));
    }
    if (expect_pdf && !output.wrote(".pdf")) {
        if (messages.saw_no_music()) return failed("the score holds no music, so LilyPond engraved nothing");
        return complaint(reason(messages, "no PDF was written"));
    }
    if (expect_midi && !output.wrote(".midi")) return complaint(reason(messages, "no MIDI file was written"));
    if (auto problem = output.take()) return failed(std::move(*problem));
    result engraved{result::outcome::engraved, {}, messages.warning_lines(), through_service.has_value()};
    if (with_pages) take_pages(engraved, output, pages, score);
    return engraved;
}

void open_pdf(const std::string& base_name, const std::string& directory) {
#if defined(__APPLE__)
    constexpr std::string_view opener = "open";
    const bool desktop = true;
#else
    // Without a desktop, xdg-open falls back to text-mode programs that can hang a script on the terminal.
    constexpr std::string_view opener = "xdg-open";
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    const bool desktop = set("DISPLAY") || set("WAYLAND_DISPLAY");
#endif
    if (!desktop) return;
    const std::string pdf = directory.empty() ? base_name + ".pdf" : directory + "/" + base_name + ".pdf";
    if (!std::filesystem::exists(pdf)) return;
    const auto program = find_on_path(opener);
    if (!program) return;
    run(*program, {as_argument(pdf)}, nullptr, processes::tie::free);
}

void report_warnings(const std::vector<std::string>& warnings, const std::string& score,
                     const std::string& log) {
    if (warnings.empty()) return;
    std::cerr << lilypond_messages::report(warnings, score, log) << std::flush;
}

}  // namespace stavewright::engraver
