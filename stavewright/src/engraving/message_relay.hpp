#pragma once
// LilyPond's and convert-ly's messages on their way to the user: the library's internal names turned into
// the names the user knows, the whole text kept in the score's log, shown while standard error is a
// terminal, and the error and warning lines picked out for the result. The footer and stavewright-engrave
// relay the same way.

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lilypond_messages.hpp"
#include "processes.hpp"

namespace stavewright::lilypond {

using processes::finished;

/// Where a tool's messages go: whole into the log beside the score, as they came, and to standard error only
/// while that is a terminal (standard output carries the score echo), with the control characters that the
/// terminal would act on made visible (lilypond_messages::visible). The names of the converted copy and of
/// the output before its renaming are the library's own business, so they become the score file's and the
/// output's own names everywhere before anything is shown or kept. The error lines are kept for the result:
/// LilyPond writes them as "<place>: error: ..." and "fatal error: ..."; looking for "error:" rather than the
/// bare word keeps a file named "Terror_Suite.LY" in the progress lines from counting as one.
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
        // A tail that could be the start of an internal name waits for the next chunk, as it came: a shorter
        // name inside it must not be renamed before the longer one is whole.
        std::size_t held = 0;
        for (const auto& [internal, known] : renamings_) {
            for (std::size_t n = std::min(unnamed_.size(), internal.size() - 1); n > held; --n) {
                if (std::string_view(unnamed_).ends_with(std::string_view(internal).substr(0, n))) {
                    held = n;
                    break;
                }
            }
        }
        pass_on(rename(unnamed_.size() - held));
    }

    /// Passes on what is still held back; called when the tool has ended.
    void finish() {
        pass_on(rename(unnamed_.size()));
        show(unshown_.size());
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

    /// Every warning line, in the order LilyPond gave them, each once.
    std::vector<std::string> warning_lines() {
        finish();
        return warning_lines_;
    }

    /// Whether the messages reached standard error as they came.
    bool shown() const { return show_; }

  private:
    /// Renames every internal name that begins in the first `ready` characters; returns how many characters
    /// the renamed text before the held tail now has.
    std::size_t rename(std::size_t ready) {
        for (const auto& [internal, known] : renamings_) {
            for (auto at = unnamed_.find(internal); at != std::string::npos && at < ready;
                 at = unnamed_.find(internal, at + known.size())) {
                unnamed_.replace(at, internal.size(), known);
                ready = at + internal.size() <= ready ? ready - internal.size() + known.size()
                                                      : at + known.size();
            }
        }
        return ready;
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
            unshown_.append(text);
            // A C1 control is two bytes, which a chunk may cut between.
            show(unshown_.size() - (unshown_.ends_with('\xc2') ? 1 : 0));
        }
        pending_.append(text);
        unnamed_.erase(0, count);
        std::size_t end_of_line;
        while ((end_of_line = pending_.find('\n')) != std::string::npos) {
            consider(pending_.substr(0, end_of_line));
            pending_.erase(0, end_of_line + 1);
        }
    }

    /// Shows the first `count` characters of what is still unshown on standard error.
    void show(std::size_t count) {
        if (count == 0) return;
        const std::string told = lilypond_messages::visible(std::string_view(unshown_).substr(0, count));
        unshown_.erase(0, count);
        std::cerr.write(told.data(), static_cast<std::streamsize>(told.size()));
        std::cerr.flush();
    }

    void consider(std::string line) {
        if (line.ends_with('\r')) line.pop_back();
        if (line.find("skipping zero-duration score") != std::string::npos) no_music_ = true;
        // LilyPond reads the music once for the printed score and once for the MIDI file, and gives most
        // warnings twice, word for word: each counts once.
        if (lilypond_messages::is_warning(line) &&
            std::find(warning_lines_.begin(), warning_lines_.end(), line) == warning_lines_.end()) {
            warning_lines_.push_back(line);
        }
        if (line.find("error:") != std::string::npos) error_lines_.push_back(std::move(line));
    }

    std::ostream* log_;
    bool show_;
    std::vector<renaming> renamings_;
    bool before_first_line_ = false;
    std::string unnamed_;  ///< received, not yet passed on (an internal name may be cut between two chunks)
    std::string pending_;  ///< passed on, not yet a whole line
    std::string
        unshown_;  ///< passed on, not yet shown (the first byte of a C1 control, waiting for its second)
    std::vector<std::string> error_lines_;
    std::vector<std::string> warning_lines_;
    bool no_music_ = false;
};

/// What the program said went wrong, or the phrase when it said nothing.
inline std::string reason(message_relay& messages, const std::string& phrase) {
    std::string line = messages.first_error_line();
    return line.empty() ? phrase : line;
}

inline std::string ending_phrase(std::string_view program, const finished& outcome) {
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
inline std::string failure(message_relay& messages, std::string_view program, const finished& outcome) {
    if (outcome.signal != 0) return ending_phrase(program, outcome);
    return reason(messages, ending_phrase(program, outcome));
}

inline bool succeeded(const finished& outcome) {
    return outcome.spawn_error == 0 && outcome.exit_code == 0;
}

}  // namespace stavewright::lilypond
