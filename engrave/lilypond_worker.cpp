#include "lilypond_worker.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "message_relay.hpp"

namespace stavewright::engrave {
namespace {

namespace fs = std::filesystem;
using processes::finished;

/// A Scheme string literal of the text.
std::string scheme_string(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

/// What the worker's Scheme says at the end of a score, after a unit separator (character 31):
/// "stavewright-engrave: exit <status>" or "stavewright-engrave: signal <number>".
constexpr char report_mark = '\x1f';

std::optional<finished> parse_report(const std::string& line) {
    finished outcome;
    int number = 0;
    if (std::sscanf(line.c_str(), "stavewright-engrave: exit %d", &number) == 1) {
        outcome.exit_code = number;
        return outcome;
    }
    if (std::sscanf(line.c_str(), "stavewright-engrave: signal %d", &number) == 1) {
        outcome.signal = number;
        return outcome;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> scheme_file() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    const fs::path file =
        self.parent_path().parent_path() / "share" / "stavewright" / "stavewright-engrave.scm";
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    return file.string();
}

bool fits_request(const std::string& directory, const std::string& file) {
    const auto plain = [](const std::string& text) {
        return !text.empty() && text.find_first_of("\t\n") == std::string::npos;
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
          true, true)) {}

std::string lilypond_worker::died() {
    return lilypond::ending_phrase("LilyPond", lilypond_->wait());
}

bool lilypond_worker::take(const std::string& directory, const std::string& file) {
    const std::string request = directory + "\t" + file + "\n";
    busy_ = true;
    std::size_t written = 0;
    while (written < request.size()) {
        const ssize_t n = ::write(lilypond_->input(), request.data() + written, request.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

bool lilypond_worker::read(const std::function<void(std::string_view)>& message,
                           const std::function<void(const finished&)>& ended) {
    return lilypond_->read_messages([&](std::string_view chunk) {
        received_.append(chunk);
        while (!received_.empty()) {
            const std::size_t mark = received_.find(report_mark);
            if (mark != 0) {
                const std::size_t count = std::min(mark, received_.size());
                if (busy_) message(std::string_view(received_).substr(0, count));
                received_.erase(0, count);
                continue;
            }
            const std::size_t end = received_.find('\n');
            if (end == std::string::npos) return;  // the rest of the report is on its way
            const auto outcome = parse_report(received_.substr(1, end - 1));
            received_.erase(0, end + 1);
            if (outcome && busy_) {
                busy_ = false;
                ended(*outcome);
            }
        }
    });
}

}  // namespace stavewright::engrave
