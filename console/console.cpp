#include "console/console.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <istream>
#include <ostream>
#include <system_error>

namespace console {
namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The first value typed on the line; like a free-form read, blanks around it are ignored and the rest of the
// line is discarded.
std::string_view first_value(std::string_view line) {
    line = trimmed(line);
    return line.substr(0, line.find_first_of(" \t"));
}

bool parse_int(std::string_view text, int& value) {
    text = first_value(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

int read_int(std::istream& in, std::ostream& out) {
    std::string line;
    while (std::getline(in, line)) {
        int value = 0;
        if (parse_int(line, value)) return value;
        out << " Please type a whole number\n" << std::flush;
    }
    throw input_ended();
}

char read_char(std::istream& in) {
    // A free-form read skips blanks and empty lines and takes the first character of the value typed.
    std::string line;
    while (std::getline(in, line)) {
        const auto value = first_value(line);
        if (!value.empty()) return value.front();
    }
    throw input_ended();
}

void wait_for_enter(std::istream& in) {
    std::string line;
    std::getline(in, line);
}

void clear_screen(std::ostream& out, bool on_terminal) {
    if (!on_terminal) return;
    out << "\033[H\033[2J" << std::flush;
}

void clear_screen() {
    std::cout << std::flush;
    clear_screen(std::cout, isatty(STDOUT_FILENO) != 0);
}

void replace_file(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::path partial = path;
    partial += ".partial";
    // The partial file is this run's own: whatever bears its name (a link, a file) goes first, and it is
    // created exclusively, never through a link, so that no link's target is written.
    std::error_code gone;
    if (std::filesystem::is_symlink(partial, gone) || std::filesystem::is_regular_file(partial, gone))
        std::filesystem::remove(partial, gone);
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool written = fd >= 0;
    for (std::string_view rest = content; written && !rest.empty();) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) {
        std::error_code ignored;
        if (fd >= 0) std::filesystem::remove(partial, ignored);
        throw std::runtime_error("cannot write " + partial.string());
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::filesystem::remove(partial, error);
        throw std::runtime_error("cannot replace " + path.string());
    }
}

}  // namespace console
