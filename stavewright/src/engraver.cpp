// The platform side of the footer: LilyPond found, its version known, the score converted where needed and
// engraved, the PDF opened. The programs are started through the processes module, never through a shell.

#include "engraver.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <compare>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "fresh_file.hpp"
#include "lilypond_messages.hpp"
#include "output.hpp"
#include "processes.hpp"
#include "scratch.hpp"
#include "stavewright/stavewright.hpp"

namespace stavewright::engraver {
namespace {

using processes::child_process;
using processes::finished;
using processes::run;

struct lily_version {
    int major = 0;
    int minor = 0;
    int patch = 0;
    friend auto operator<=>(const lily_version&, const lily_version&) = default;
};

// The library writes the syntax of this LilyPond; a newer one gets a converted copy.
constexpr lily_version written_syntax{2, 18, 0};

// What convert-ly leaves incompatible in the text the library writes. Each rule holds from the LilyPond
// version where the old form stopped working.
struct compatibility_rule {
    lily_version from;
    std::string_view old_text;
    std::string_view new_text;
};

constexpr std::array compatibility_rules{
    // The time-signature-note definition: markup's \note takes a duration instead of a string from 2.21 on.
    // convert-ly mends the \note command in markup but not this Scheme form, and the string stops LilyPond
    // with a fatal error as soon as a time signature is drawn.
    compatibility_rule{
        {2, 21, 0}, "#:note (number->string den) DOWN", "#:note (ly:make-duration (ly:intlog2 den) 0) DOWN"},
};

/// The first "major.minor[.patch]" in the text.
std::optional<lily_version> parse_version(const std::string& text) {
    static const std::regex numbers(R"((\d{1,9})\.(\d{1,9})(?:\.(\d{1,9}))?)");
    std::smatch found;
    if (!std::regex_search(text, found, numbers)) return std::nullopt;
    const auto part = [&found](std::size_t k) { return found[k].matched ? std::stoi(found[k].str()) : 0; };
    return lily_version{part(1), part(2), part(3)};
}

/// Whether LilyPond of this version reads the written syntax only after conversion (any 2.18 reads it).
bool newer_than_written_syntax(const lily_version& installed) {
    return std::pair(installed.major, installed.minor) >
           std::pair(written_syntax.major, written_syntax.minor);
}

std::string version_text(const lily_version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch);
}

/// Where a tool lies on PATH: the first executable of that name, or else the first file of that name that
/// cannot be run (so that the user hears why it was not taken).
struct tool_search {
    std::optional<std::string> executable;
    std::optional<std::string> not_executable;
};

/// Looks for `tool` in the PATH directories in order. Empty entries (the working directory) are skipped: the
/// working directory holds the user's files, not the tools.
tool_search search_path(std::string_view tool) {
    tool_search found;
    const char* path = std::getenv("PATH");
    if (path == nullptr) return found;
    std::string_view dirs(path);
    while (true) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        if (!dir.empty()) {
            std::string candidate(dir);
            candidate += '/';
            candidate += tool;
            struct stat info {};
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                if (access(candidate.c_str(), X_OK) == 0) {
                    found.executable = std::move(candidate);
                    return found;
                }
                if (!found.not_executable) found.not_executable = std::move(candidate);
            }
        }
        if (colon == std::string_view::npos) return found;
        dirs.remove_prefix(colon + 1);
    }
}

std::optional<std::string> find_on_path(std::string_view tool) {
    return search_path(tool).executable;
}

/// Why `tool` cannot be run, for a search that found no executable.
std::string missing_tool(std::string_view tool, const tool_search& found) {
    if (found.not_executable)
        return std::string(tool) + " at " + *found.not_executable + " is not executable";
    return std::string(tool) + " was not found on PATH";
}

/// A file name as a program argument: a name that begins with "-" would be read as an option.
std::string as_argument(const std::string& file_name) {
    return file_name.starts_with('-') ? "./" + file_name : file_name;
}

/// Where a tool's messages go: whole into the log beside the score, and to standard error only while that
/// is a terminal (standard output carries the score echo). The names of the converted copy and of the output
/// before its renaming are the library's own business, so they become the score file's and the output's own
/// names everywhere before anything is shown or kept. The error
/// lines are kept for the result: LilyPond writes them as "<place>: error: ..." and "fatal error: ...";
/// looking for "error:" rather than the bare word keeps a file named "Terror_Suite.LY" in the progress lines
/// from counting as one.
class message_relay {
  public:
    using renaming = std::pair<std::string, std::string>;  ///< the internal name, the name the user knows

    /// A renaming whose internal name begins with a new line applies at the start of every line, the first
    /// included.
    message_relay(std::ostream* log, bool show, std::vector<renaming> renamings)
        : log_(log), show_(show), renamings_(std::move(renamings)) {
        for (const auto& [internal, known] : renamings_) {
            if (internal.starts_with('\n')) before_first_line_ = true;
        }
        if (before_first_line_) unnamed_ = "\n";
    }
    message_relay(const message_relay&) = delete;
    message_relay& operator=(const message_relay&) = delete;
    ~message_relay() { finish(); }

    void operator()(std::string_view chunk) {
        unnamed_.append(chunk);
        rename();
        // A tail that could be the start of an internal name waits for the next chunk.
        std::size_t held = 0;
        for (const auto& [internal, known] : renamings_) {
            for (std::size_t n = std::min(unnamed_.size(), internal.size() - 1); n > held; --n) {
                if (std::string_view(unnamed_).ends_with(std::string_view(internal).substr(0, n))) {
                    held = n;
                    break;
                }
            }
        }
        pass_on(unnamed_.size() - held);
    }

    /// Passes on what is still held back; called when the tool has ended.
    void finish() {
        pass_on(unnamed_.size());
        if (!pending_.empty()) consider(std::exchange(pending_, {}));
        if (log_) log_->flush();
    }

    /// True when LilyPond skipped a score block because it holds no music.
    bool saw_no_music() {
        finish();
        return no_music_;
    }

    /// The first error line, including an unfinished last line; empty when there was none.
    std::string first_error_line() {
        finish();
        return error_lines_.empty() ? std::string() : error_lines_.front();
    }

    /// Every error line, each ending in a new line.
    std::string error_lines() {
        finish();
        std::string text;
        for (const auto& line : error_lines_) text += line + '\n';
        return text;
    }

    /// Every warning line, in the order LilyPond gave them.
    std::vector<std::string> warning_lines() {
        finish();
        return warning_lines_;
    }

    /// Whether the messages reached standard error as they came.
    bool shown() const { return show_; }

  private:
    void rename() {
        for (const auto& [internal, known] : renamings_) {
            for (auto at = unnamed_.find(internal); at != std::string::npos;
                 at = unnamed_.find(internal, at + known.size()))
                unnamed_.replace(at, internal.size(), known);
        }
    }

    void pass_on(std::size_t count) {
        if (count == 0) return;
        if (before_first_line_) {
            // The new line put before the first line, only for the renamings at line starts.
            unnamed_.erase(0, 1);
            before_first_line_ = false;
            if (--count == 0) return;
        }
        const std::string_view text(unnamed_.data(), count);
        if (log_) log_->write(text.data(), static_cast<std::streamsize>(text.size()));
        if (show_) {
            std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
            std::cerr.flush();
        }
        pending_.append(text);
        unnamed_.erase(0, count);
        std::size_t end_of_line;
        while ((end_of_line = pending_.find('\n')) != std::string::npos) {
            consider(pending_.substr(0, end_of_line));
            pending_.erase(0, end_of_line + 1);
        }
    }

    void consider(std::string line) {
        if (line.ends_with('\r')) line.pop_back();
        if (line.find("skipping zero-duration score") != std::string::npos) no_music_ = true;
        if (lilypond_messages::is_warning(line)) warning_lines_.push_back(line);
        if (line.find("error:") != std::string::npos) error_lines_.push_back(std::move(line));
    }

    std::ostream* log_;
    bool show_;
    std::vector<renaming> renamings_;
    bool before_first_line_ = false;
    std::string unnamed_;  ///< received, not yet passed on (an internal name may be cut between two chunks)
    std::string pending_;  ///< passed on, not yet a whole line
    std::vector<std::string> error_lines_;
    std::vector<std::string> warning_lines_;
    bool no_music_ = false;
};

/// What the program said went wrong, or the phrase when it said nothing.
std::string reason(message_relay& messages, const std::string& phrase) {
    std::string line = messages.first_error_line();
    return line.empty() ? phrase : line;
}

std::string ending_phrase(std::string_view program, const finished& outcome) {
    if (outcome.spawn_error != 0)
        return std::string(program) + " could not be started: " + std::strerror(outcome.spawn_error);
    if (outcome.signal != 0) {
        return std::string(program) + " was stopped by signal " + std::to_string(outcome.signal) + " (" +
               strsignal(outcome.signal) + ")";
    }
    return std::string(program) + " exited with status " + std::to_string(outcome.exit_code);
}

/// Why a program that ran did not succeed: a signal says more than any line before it (a crashed program
/// may have said nothing, or something that reads as harmless); otherwise its first error line.
std::string failure(message_relay& messages, std::string_view program, const finished& outcome) {
    if (outcome.signal != 0) return ending_phrase(program, outcome);
    return reason(messages, ending_phrase(program, outcome));
}

bool succeeded(const finished& outcome) {
    return outcome.spawn_error == 0 && outcome.exit_code == 0;
}

result failed(std::string detail) {
    return {result::outcome::failed, std::move(detail)};
}

/// The version that LilyPond's own files name. LilyPond keeps them in <prefix>/share/lilypond/<its version>,
/// its program lying in <prefix>/bin, and looks for them there itself: when that directory holds the files of
/// exactly one version, that is the installed LilyPond's, and nobody has to start LilyPond to ask (some 25 ms
/// before every engraving of a program, 1% of a small score's).
std::optional<lily_version> version_of_data_files(const std::string& lilypond) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::canonical(lilypond, error);
    if (error || program.parent_path().filename() != "bin") return std::nullopt;
    static const std::regex version_name(R"(\d{1,9}\.\d{1,9}\.\d{1,9})");
    std::optional<lily_version> found;
    for (fs::directory_iterator entry(program.parent_path().parent_path() / "share" / "lilypond", error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!std::regex_match(name, version_name) || !entry->is_directory(error)) continue;
        if (found) return std::nullopt;  // more than one: only LilyPond knows
        found = parse_version(name);
    }
    if (error) return std::nullopt;
    return found;
}

/// The installed LilyPond's version, found once per program (and again only if PATH leads to another one):
/// from its data files, or else by asking LilyPond.
std::optional<lily_version> installed_version(const std::string& lilypond) {
    static std::optional<std::pair<std::string, std::optional<lily_version>>> known;
    if (!known || known->first != lilypond) {
        std::optional<lily_version> version = version_of_data_files(lilypond);
        if (!version) {
            std::string said;
            const finished outcome =
                run(lilypond, {"--version"}, [&said](std::string_view chunk) { said.append(chunk); });
            if (succeeded(outcome)) version = parse_version(said.substr(0, said.find('\n')));
        }
        known.emplace(lilypond, version);
    }
    return known->second;
}

bool read_whole(const std::string& path, std::string& content) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    content = std::move(text).str();
    return !file.bad();
}

/// The version the score declares in its \version line, if it declares one.
std::optional<lily_version> declared_version(const std::string& content) {
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 8, "\\version") != 0) continue;
        const std::size_t open = line.find('"', start);
        const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) return std::nullopt;
        return parse_version(line.substr(open + 1, close - open - 1));
    }
    return std::nullopt;
}

/// The version to convert from: the declared one, but never later than the syntax the library writes,
/// whatever a caller declared (a score that declares 2.24 still holds the library's 2.18 text); the written
/// syntax where the score declares none.
std::string conversion_start(const std::optional<lily_version>& declared) {
    return version_text(declared ? std::min(*declared, written_syntax) : written_syntax);
}

/// convert-ly gives a score without a \version line one, as a line of its own at the top. Joined to the
/// first line, it leaves every line at its number, so that LilyPond's messages point to the right line of
/// the score file (its first line is the library's title comment).
std::string keep_line_numbers(std::string converted) {
    if (converted.starts_with("\\version \"")) {
        if (const std::size_t end = converted.find('\n'); end != std::string::npos) converted[end] = ' ';
    }
    return converted;
}

std::string apply_compatibility_rules(std::string content, const lily_version& installed) {
    for (const auto& rule : compatibility_rules) {
        if (installed < rule.from) continue;
        for (std::size_t at = content.find(rule.old_text); at != std::string::npos;
             at = content.find(rule.old_text, at + rule.new_text.size()))
            content.replace(at, rule.old_text.size(), rule.new_text);
    }
    return content;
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
/// conversion, a few tenths of a second) runs meanwhile, and the converted text, mended by the rules for what
/// convert-ly leaves incompatible, goes to LilyPond when it is ready. LilyPond's messages wait until
/// convert-ly's are in the log. `problem` says why nothing was engraved when the conversion failed.
finished engrave_while_converting(const std::string& lilypond, const std::vector<std::string>& lilypond_args,
                                  const std::string& score, const std::string& copy,
                                  const lily_version& installed, message_relay& conversion,
                                  const std::function<void(std::string_view)>& messages,
                                  std::optional<std::string>& problem) {
    const auto convert_ly = search_path("convert-ly");
    if (!convert_ly.executable) {
        problem = "convert-ly failed: " + missing_tool("convert-ly", convert_ly);
        return {};
    }
    std::string content;
    if (!read_whole(score, content)) {
        problem = "cannot read the score file " + score;
        return {};
    }
    std::error_code error;
    std::filesystem::copy_file(score, copy, error);
    if (error) {
        problem = "cannot copy the score file to " + copy + ": " + error.message();
        return {};
    }
    const auto declared = declared_version(content);

    const pipe_signal_blocked no_pipe_signal;
    child_process engraving(lilypond, lilypond_args, true, true);
    if (!engraving.started()) return engraving.wait();
    fcntl(engraving.input(), F_SETFL, O_NONBLOCK);
    child_process converting(*convert_ly.executable, {"--from=" + conversion_start(declared), "-e", copy},
                             true, false);
    if (!converting.started()) {
        problem = "convert-ly failed: " + ending_phrase("convert-ly", converting.wait());
        return {};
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
        const finished outcome = converting.wait();
        conversion.finish();
        std::string converted_text;
        if (!succeeded(outcome)) {
            problem = "convert-ly failed: " + failure(conversion, "convert-ly", outcome);
        } else if (!read_whole(copy, converted_text)) {
            problem = "cannot read the converted copy " + copy;
        }
        if (problem) {
            discarded = true;
            engraving.close_input();
            engraving.terminate();
            return;
        }
        input = apply_compatibility_rules(declared ? converted_text : keep_line_numbers(converted_text),
                                          installed);
        converted = true;
        messages(held);
        held.clear();
        if (input.empty()) engraving.close_input();
    };

    while (converting.messages() >= 0 || engraving.messages() >= 0 || (converted && engraving.input() >= 0)) {
        std::array<pollfd, 3> watched{{{converting.messages(), POLLIN, 0},
                                       {engraving.messages(), POLLIN, 0},
                                       {converted ? engraving.input() : -1, POLLOUT, 0}}};
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            problem = std::string("cannot follow LilyPond and convert-ly: ") + std::strerror(errno);
            converting.terminate();
            engraving.terminate();
            break;
        }
        if (watched[0].revents != 0 && !converting.read_messages(std::ref(conversion))) conversion_ended();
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

  private:
    std::string output_;
    std::string base_name_;
};

}  // namespace

result engrave(const std::string& base_name, bool expect_pdf, bool expect_midi,
               const std::string& directory) {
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
    // The echo so far comes first, then this line; LilyPond's own messages reach standard error only while it
    // is a terminal, and stay whole in the log beside the score.
    output::flush();
    std::cerr << start_line << std::flush;
    fresh_file::stream log(at(base_name + ".log"));
    log << start_line;
    const bool show = isatty(STDERR_FILENO) != 0;

    // LilyPond names its output after the input and does not take ".LY" for its own extension, and it takes
    // the last "." of an output name for the start of an extension ("Op. 3." would come out as "Op. 3.pdf").
    // So it writes under a name of ours, in a directory of this engraving's own (LilyPond works from there),
    // and the files are renamed to the base name once it succeeded.
    // The directory lies beside the score, so that the renaming stays within one file system.
    std::optional<scratch::engraving_directory> own;
    try {
        own.emplace(directory, "footer");
    } catch (const error& e) {
        return failed(e.what());
    }
    engraving_output output(own->output(), at(base_name));
    // LilyPond says that it moves into that directory; that is the library's business, and the line goes.
    std::vector<message_relay::renaming> renamings{
        {"Changing working directory to: `" + own->path() + "'\n", ""},
        {own->output(), base_name},
        {own->name(), base_name}};
    std::vector<std::string> arguments{"--output=" + own->output()};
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
    message_relay messages(log ? &log : nullptr, show, std::move(renamings));
    finished outcome;
    if (converted) {
        // convert-ly's messages are no progress of the engraving: they go to the log only.
        message_relay conversion(log ? &log : nullptr, false, {{own->copy(), score}});
        std::optional<std::string> problem;
        outcome = engrave_while_converting(lilypond, arguments, score, own->copy(), *installed, conversion,
                                           std::ref(messages), problem);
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
    if (!succeeded(outcome)) return complaint(failure(messages, "LilyPond", outcome));
    if (expect_pdf && !output.wrote(".pdf")) {
        if (messages.saw_no_music()) return failed("the score holds no music, so LilyPond engraved nothing");
        return complaint(reason(messages, "no PDF was written"));
    }
    if (expect_midi && !output.wrote(".midi")) return complaint(reason(messages, "no MIDI file was written"));
    if (auto problem = output.take()) return failed(std::move(*problem));
    return {result::outcome::engraved, {}, messages.warning_lines()};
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
    constexpr std::size_t shown = 5;
    std::string text = "LilyPond gave " + std::to_string(warnings.size()) +
                       (warnings.size() == 1 ? " warning" : " warnings") + " on " + score +
                       " (every message is in " + log + "):\n";
    for (std::size_t k = 0; k < warnings.size() && k < shown; ++k) text += "  " + warnings[k] + "\n";
    if (warnings.size() > shown) text += "  ... and " + std::to_string(warnings.size() - shown) + " more\n";
    output::flush();
    std::cerr << text << std::flush;
}

void clear_screen() {
    if (isatty(STDOUT_FILENO) == 0) return;
    output::console_fragment("\033[H\033[2J");
    output::flush();
}

}  // namespace stavewright::engraver
