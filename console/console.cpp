#include "console/console.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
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
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            throw std::runtime_error("cannot write " + partial.string());
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::filesystem::remove(partial, error);
        throw std::runtime_error("cannot replace " + path.string());
    }
}

}  // namespace console
