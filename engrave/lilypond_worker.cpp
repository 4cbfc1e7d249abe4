/*
 * Feeds scores one at a time to a LilyPond process that stays running between them, and turns what
 * comes back into messages and outcomes. A request goes out as one tab-separated line on the
 * process's input; `read` then takes messages from one pipe and short reports from another until
 * an "exit" or "signal" report closes the score. `busy_` spans that time, and `child_group_` holds
 * the process group of the score in hand once "started" has named it. Stopping a score relies on
 * both.
 */
#include "lilypond_worker.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "engraving_service.hpp"
#include "message_relay.hpp"

namespace stavewright::engrave {
namespace {

namespace fs = std::filesystem;
using processes::finished;

/// A Scheme string literal of the text.
std::string scheme_string(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Quotes and backslashes are escaped so that neither ends the literal early: `a"b` becomes
        // `"a\"b"`.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

/// A number of a report, digits only.
std::optional<int> report_number(std::string_view text, int largest) {
    int number = 0;
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), number);
    // `from_chars` takes a minus sign and stops at the first character it can't use, hence the
    // tests of the sign and of `end`: "12x" is refused, and so is a number too large for an int.
    if (text.empty() || text.front() == '-' || text.front() == '+' || fault != std::errc() ||
        end != text.data() + text.size() || number > largest)
        return std::nullopt;
    return number;
}

}  // namespace

std::optional<std::string> scheme_file() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    // A program at /opt/x/bin/prog finds /opt/x/share/stavewright/stavewright-engrave.scm.
    const fs::path file =
        self.parent_path().parent_path() / "share" / "stavewright" / "stavewright-engrave.scm";
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    return file.string();
}

std::chrono::seconds silence_limit() {
    constexpr auto by_default = std::chrono::seconds(300);
    const char* value = std::getenv("STAVEWRIGHT_ENGRAVE_SILENCE_LIMIT");
    const auto seconds = value == nullptr ? std::nullopt : engraving_service::number_in(value, 7 * 24 * 3600);
    // Zero counts as unset, so the variable can change the limit but not switch it off.
    return seconds && *seconds > 0 ? std::chrono::seconds(static_cast<std::chrono::seconds::rep>(*seconds))
                                   : by_default;
}

std::string silenced(std::chrono::seconds limit) {
    return "LilyPond said nothing for " + std::to_string(limit.count()) + " s, so its score was stopped";
}

// Tab separates the fields of a request and newline ends it, so either inside a name would break
// the request apart. The explicit length 3 keeps the NUL in the set of refused characters.
bool fits_request(const std::string& directory, const std::string& file) {
    const auto plain = [](const std::string& text) {
        return !text.empty() && text.find_first_of(std::string_view("\t\n\0", 3)) == std::string::npos;
    };
    return plain(directory) && plain(file) && directory.starts_with('/') &&
           file.find('/') == std::string::npos;
}

lilypond_worker::lilypond_worker(const std::string& lilypond, const std::string& scheme)
    : lilypond_(std::make_unique<processes::child_process>(
          lilypond,
          // The copy that LilyPond reads is gone once the score is engraved, so the PDF's point-and-click
          // links would lead nowhere: there are none.
          std::vector<std::string>{"-dno-point-and-click", "-e", "(load " + scheme_string(scheme) + ")"},
          true, true, processes::tie::tied, true)) {
    if (!lilypond_->started()) return;
    // One epoll descriptor covers both pipes, so a single wait notices either.
    ready_ = ::epoll_create1(EPOLL_CLOEXEC);
    for (const int fd : {lilypond_->messages(), lilypond_->reports()}) {
        epoll_event watched{};
        watched.events = EPOLLIN;
        watched.data.fd = fd;
        ::epoll_ctl(ready_, EPOLL_CTL_ADD, fd, &watched);
    }
}

lilypond_worker::~lilypond_worker() {
    // The score in hand does not outlive its worker.
    if (busy_ && child_group_ > 0) ::kill(-child_group_, SIGKILL);
    if (ready_ >= 0) ::close(ready_);
}

// Ends the score but leaves `busy_` set: the outcome still arrives through `read`. Before
// "started" is read there is no group to signal, and `kill` with 0 would hit the caller's own
// group, so the whole LilyPond is terminated instead.
void lilypond_worker::end_score() {
    if (!busy_) return;
    if (child_group_ > 0) {
        ::kill(-child_group_, SIGKILL);
    } else {
        lilypond_->terminate();
    }
}

std::string lilypond_worker::died() {
    return lilypond::ending_phrase("LilyPond", lilypond_->wait());
}

// Directory and file must satisfy `fits_request`. When writing fails, `busy_` stays set with no
// child group, so a following `end_score` terminates the worker.
bool lilypond_worker::take(const std::string& directory, const std::string& file,
                           const std::string& formats) {
    std::string request = directory + "\t" + file;
    if (!formats.empty()) request += "\t" + formats;
    request += "\n";
    busy_ = true;
    child_group_ = 0;
    std::size_t written = 0;
    // A pipe may accept only part of the request, so the rest is sent from where the last write
    // stopped.
    while (written < request.size()) {
        const ssize_t n = ::write(lilypond_->input(), request.data() + written, request.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads whole pieces until at least `at_most` bytes have come: with 100, pieces of 60 and 50 leave
// 40, then 0. Text that arrives while no score is in hand is still drained, but dropped.
bool lilypond_worker::read_messages(const std::function<void(std::string_view)>& message,
                                    std::size_t at_most) {
    while (at_most > 0 && lilypond_->messages() >= 0) {
        std::size_t got = 0;
        const bool open = lilypond_->read_messages([&](std::string_view text) {
            got = text.size();
            if (busy_) message(text);
        });
        if (!open) return false;
        at_most -= std::min(at_most, got);
    }
    return lilypond_->messages() >= 0;
}

bool lilypond_worker::read(const std::function<void(std::string_view)>& message,
                           const std::function<void(const finished&)>& ended) {
    const auto readable = [](int fd) {
        // The zero timeout makes this a check without waiting; a closed pipe also counts, so its
        // end gets noticed.
        pollfd watched{fd, POLLIN, 0};
        return fd >= 0 && ::poll(&watched, 1, 0) > 0;
    };
    // One piece of messages at a time, so that a score that writes without end holds up nobody.
    if (readable(lilypond_->messages()) && !read_messages(message, 1)) return false;
    if (!readable(lilypond_->reports())) return true;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(lilypond_->reports(), buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    // The reports end with the worker's LilyPond (its child closed them); its messages may not, while a
    // child that outlived it holds them.
    if (n <= 0) return false;
    // A read may stop in the middle of a report, so the unfinished tail stays in `reported_` for
    // the next call.
    reported_.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = reported_.find('\n')) != std::string::npos) {
        const std::string line = reported_.substr(0, end);
        reported_.erase(0, end + 1);
        const std::string_view text(line);
        // For "exit 1" the word is "exit" and the number starts at index 5. A line without a space
        // gives an empty word, and `min` keeps `substr` from throwing on an empty line.
        const auto word = text.substr(0, text.find(' ') == std::string_view::npos ? 0 : text.find(' '));
        const auto number = report_number(text.substr(std::min(text.size(), word.size() + 1)),
                                          word == "started" ? std::numeric_limits<int>::max()
                                          : word == "exit"  ? 255
                                                            : 127);
        if (!number || !busy_) continue;
        // "started 0" is not accepted, since a group of 0 means none is known.
        if (word == "started" && *number > 0) {
            child_group_ = *number;
            continue;
        }
        if (word != "exit" && word != "signal") continue;
        // The child has ended: every message it wrote is in the pipe now, and goes before its outcome.
        int waiting = 0;
        // FIONREAD gives the bytes waiting now, and just that much is drained: the pipe stays open
        // between scores, so reading to its end would block. `busy_` must still be set here, or
        // these messages would be dropped.
        if (lilypond_->messages() >= 0 && ::ioctl(lilypond_->messages(), FIONREAD, &waiting) == 0 &&
            !read_messages(message, static_cast<std::size_t>(waiting)))
            return false;
        finished outcome;
        if (word == "exit") {
            outcome.exit_code = *number;
        } else {
            outcome.signal = *number;
        }
        // The score's state is cleared before the callback, so `ended` may hand over the next
        // score without having it wiped afterwards.
        busy_ = false;
        child_group_ = 0;
        ended(outcome);
    }
    return true;
}

}  // namespace stavewright::engrave
