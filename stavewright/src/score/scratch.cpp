#include "scratch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "engraving_directory.hpp"
#include "fresh_file.hpp"
#include "output.hpp"
#include "stavewright/stavewright.hpp"

namespace stavewright::scratch {
namespace {

constexpr std::size_t file_count = 15;

constexpr std::array<std::string_view, file_count> names = {
    "temp_title",
    "temp_staff_no",
    "temp_staff_type",
    "temp_staff_ref_name",
    "temp_staff_name",
    "temp_TIMESIG_first",
    "temp_KORVATH",
    "temp_TEMPO_first",
    "temp_STYLE_FREE_METER",
    "temp_REPETITON_BRACKETS",
    "temp_TIMESIG_NOTE",
    "temp_REPEATS",
    "temp_CHORD",
    "temp_TEXT",
    "temp_SPACES_INTO_UNDERLINES",
};

// The converted copy of older releases had a fixed name, which header still sweeps away.
constexpr std::string_view old_copy_name = "temp_ENGRAVE.ly";

// An open scratch file: its descriptor, and the content it holds, so that reading back needs no system call.
// Every write goes straight through to the disk, so the file in the working directory always shows the state.
// Writes are positioned (the content's size is the end of the file): a rewind writes over the old record at
// the start instead of cutting the file to nothing first. On ext4 a file cut to length 0 is written out to
// the disk when it is closed, and its deletion then waits for the disk, milliseconds per file.
struct open_file {
    int fd = -1;
    std::string content;
};

// A score with private scratch files keeps them, under their fixed names, in a directory of its own in the
// working directory, locked while the score lasts so that a sweep removes only what a killed run left.
std::unique_ptr<engraving_directory> private_place;

// Where the file lies: its fixed name, in the score's private directory where it has one.
std::string path(file f) {
    if (!private_place) return std::string(name(f));
    return private_place->path() + "/" + std::string(name(f));
}

std::array<open_file, file_count>& files() {
    static std::array<open_file, file_count> table;
    return table;
}

unsigned bit(file f) {
    return 1U << static_cast<unsigned>(f);
}

open_file& slot(file f) {
    return files()[static_cast<std::size_t>(f)];
}

[[noreturn]] void fail(file f, std::string_view what) {
    throw error(std::string(output::detail::current_routine) + ": cannot " + std::string(what) +
                " the scratch file " + std::string(name(f)) + ": " + std::strerror(errno));
}

// Writes `text` at `offset` of the file.
void write_at(file f, std::string_view text, std::size_t offset) {
    auto& s = slot(f);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n =
            ::pwrite(s.fd, text.data() + done, text.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(f, "write");
        }
        done += static_cast<std::size_t>(n);
    }
}

void write_through(file f, std::string_view text) {
    auto& s = slot(f);
    write_at(f, text, s.content.size());
    s.content += text;
}

// A record as it stands in the file: the text and the end of the record.
std::string record_line(std::string_view record) {
    std::string line;
    line.reserve(record.size() + 1);
    line += record;
    line += '\n';
    return line;
}

void unlink_quietly(std::string_view file_name) {
    ::unlink(std::string(file_name).c_str());
}

}  // namespace

std::string_view name(file f) {
    return names[static_cast<std::size_t>(f)];
}

const std::vector<file>& catalogue() {
    static const std::vector<file> order = {
        file::korvath,
        file::timesig_first,
        file::chord,
        file::title,
        file::text,
        file::staff_ref_name,
        file::staff_no,
        file::staff_type,
        file::tempo_first,
        file::repeats,
        file::repetiton_brackets,
        file::timesig_note,
        file::style_free_meter,
        file::staff_name,
        file::spaces_into_underlines,
    };
    return order;
}

void create(file f) {
    remove(f);
    auto& s = slot(f);
    s.fd = fresh_file::create(path(f), 0644);
    if (s.fd < 0) fail(f, "create");
    detail::open_files |= bit(f);
    s.content.clear();
}

void write(file f, std::string_view text) {
    if (!exists(f)) create(f);
    write_through(f, text);
}

void append(file f, std::string_view record) {
    if (!exists(f)) create(f);
    write_through(f, record_line(record));
}

void overwrite(file f, std::string_view record) {
    if (!exists(f)) {
        append(f, record);
        return;
    }
    auto& s = slot(f);
    std::string line = record_line(record);
    // A flag rewritten with the value it holds (every staff_header sets two of them) leaves the disk alone.
    if (line == s.content) return;
    write_at(f, line, 0);
    // Only a shorter record leaves old text behind; the cut never goes to length 0 (see open_file).
    if (line.size() < s.content.size() && ::ftruncate(s.fd, static_cast<off_t>(line.size())) != 0) {
        fail(f, "rewind");
    }
    s.content = std::move(line);
}

void renew(file f, std::string_view record) {
    // An open file is emptied in place: the same name and content on disk as after deleting and creating it,
    // without the two slow changes to the directory.
    if (exists(f)) {
        overwrite(f, record);
        return;
    }
    create(f);
    append(f, record);
}

const std::string& content(file f, std::string_view routine) {
    if (!exists(f)) {
        throw error(std::string(routine) + ": the scratch file " + std::string(name(f)) +
                    " is missing (is the calling order header, staves, footer?)");
    }
    return slot(f).content;
}

namespace {

std::vector<std::string> split_records(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return lines;
}

/// The base name in a temp_title that a killed run left in the working directory, where there is one.
std::optional<std::string> left_base_name() {
    if (exists(file::title)) return std::nullopt;  // this run's own
    const int fd =
        ::open(std::string(name(file::title)).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Two short records; anything larger is no title of the library's.
    std::array<char, 1024> text{};
    struct stat named {};
    ssize_t n = -1;
    if (::fstat(fd, &named) == 0 && S_ISREG(named.st_mode)) {
        while ((n = ::read(fd, text.data(), text.size())) < 0 && errno == EINTR) {
        }
    }
    ::close(fd);
    if (n <= 0 || static_cast<std::size_t>(n) == text.size()) return std::nullopt;
    return recorded_base_name(std::string_view(text.data(), static_cast<std::size_t>(n)));
}

}  // namespace

std::vector<std::string> records(file f, std::string_view routine) {
    return split_records(content(f, routine));
}

std::optional<std::string> recorded_base_name(std::string_view title_content) {
    const auto records = split_records(title_content);
    if (records.size() < 2) return std::nullopt;
    int length = 0;
    std::istringstream(records[0]) >> length;
    return records[1].substr(0, static_cast<std::size_t>(length < 0 ? 0 : length));
}

long long first_integer(file f, std::string_view routine) {
    std::string_view text = content(f, routine);
    text = text.substr(0, text.find('\n'));
    const auto first = text.find_first_not_of(' ');
    long long value = 0;
    if (first == std::string_view::npos ||
        std::from_chars(text.data() + first, text.data() + text.size(), value).ec != std::errc{}) {
        throw error(std::string(routine) + ": the scratch file " + std::string(name(f)) + " holds no number");
    }
    return value;
}

bool first_flag(file f, std::string_view routine) {
    std::string_view text = content(f, routine);
    const auto first = text.find_first_not_of(' ');
    return first != std::string_view::npos && text[first] == 'T';
}

void remove(file f) {
    auto& s = slot(f);
    if (s.fd >= 0) {
        ::close(s.fd);
        s.fd = -1;
        detail::open_files &= ~bit(f);
        s.content.clear();
        unlink_quietly(path(f));
    }
}

std::optional<std::string> begin(bool private_files, std::string_view routine) {
    if (!private_files) {
        auto killed = left_base_name();
        remove_all();
        engraving_directory::remove_stale(".", engraving_directory::scratch_prefix);
        return killed;
    }
    remove_open();
    engraving_directory::remove_stale(".", engraving_directory::scratch_prefix);
    engraving_directory::remove_stale(".");
    private_place = std::make_unique<engraving_directory>("", routine, engraving_directory::scratch_prefix);
    return std::nullopt;
}

void remove_all() {
    if (private_place) {
        // Nothing of this score lies under the fixed names of the working directory.
        remove_open();
        return;
    }
    for (file f : catalogue()) {
        if (exists(f)) {
            remove(f);
        } else {
            unlink_quietly(name(f));
        }
    }
    unlink_quietly(old_copy_name);
    engraving_directory::remove_stale(".");
}

void remove_open() {
    for (file f : catalogue()) remove(f);
    private_place.reset();
}

void forget_after_fork() {
    for (auto& s : files()) {
        if (s.fd >= 0) ::close(s.fd);
        s.fd = -1;
        s.content.clear();
    }
    detail::open_files = 0;
    if (private_place) private_place->forget();
    private_place.reset();
}

}  // namespace stavewright::scratch
