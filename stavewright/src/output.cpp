#include "output.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "stavewright/stavewright.hpp"

namespace stavewright::output {
namespace {

// The score file of the score in progress. The console is the C standard output, which std::cout shares as
// long as it is synchronised with stdio (its default), so the library's echo and a program's own lines stay
// in order.
struct score_channel {
    std::ofstream file;
    // The file's buffer: its writes reach the disk in blocks of this size, or when output::flush or
    // close_score asks (before another process or a test reads the file).
    std::array<char, std::size_t{1} << 16> buffer{};
    std::string path;
    bool open = false;
};

score_channel& score() {
    static score_channel channel;
    return channel;
}

std::string* console_sink = nullptr;

void to_console(std::string_view text) {
    if (console_sink) {
        console_sink->append(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
}

void to_file(std::string_view text) {
    auto& channel = score();
    if (!channel.open) throw error("stavewright: no score is open (call header first)");
    // Straight into the file's buffer: the stream's own checks around each piece cost more than the copy.
    const auto size = static_cast<std::streamsize>(text.size());
    if (channel.file.rdbuf()->sputn(text.data(), size) != size) {
        channel.file.setstate(std::ios::badbit);
        throw error("stavewright: cannot write the score file " + channel.path);
    }
}

}  // namespace

void open_score(const std::string& path, std::string_view routine) {
    auto& channel = score();
    // An old score is deleted before the new one is created, rather than cut to nothing: on ext4 a file cut
    // to length 0 is written out to the disk when it is closed, and the next run's cut waits for that write.
    // Only a plain file goes; whatever else bears the name (a device, a link) is opened as it is.
    struct stat old {};
    if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::unlink(path.c_str());
    channel.file = std::ofstream();
    channel.file.rdbuf()->pubsetbuf(channel.buffer.data(),
                                    static_cast<std::streamsize>(channel.buffer.size()));
    channel.file.open(path, std::ios::binary | std::ios::trunc);
    if (!channel.file) throw error(std::string(routine) + ": cannot create the score file " + path);
    channel.path = path;
    channel.open = true;
}

void close_score(std::string_view routine) {
    auto& channel = score();
    if (!channel.open) return;
    channel.open = false;
    channel.file.close();
    if (!channel.file) throw error(std::string(routine) + ": cannot write the score file " + channel.path);
}

bool score_open() {
    return score().open;
}

void require_score(std::string_view routine) {
    if (!score().open) {
        throw error(std::string(routine) +
                    ": no score is open (call header first; nothing may follow footer)");
    }
}

std::ostream& score_stream() {
    return score().file;
}

void fragment(std::string_view text) {
    to_console(text);
    to_file(text);
}

void line(std::string_view text) {
    to_console(text);
    to_console("\n");
    to_file(text);
    to_file("\n");
}

void empty_line() {
    to_console("\n");
    to_file("\n");
}

void blank_led_line(std::string_view text) {
    to_console(" ");
    console_line(text);
    to_file(" ");
    file_line(text);
}

void console_fragment(std::string_view text) {
    to_console(text);
}

void console_line(std::string_view text) {
    to_console(text);
    to_console("\n");
}

void file_fragment(std::string_view text) {
    to_file(text);
}

void file_line(std::string_view text) {
    to_file(text);
    to_file("\n");
}

void block(std::string_view lines) {
    to_console(lines);
    to_file(lines);
}

void flush() {
    std::fflush(stdout);
    if (score().open) score().file.flush();
}

void redirect_console(std::string* sink) {
    console_sink = sink;
}

void check_score(std::string_view routine) {
    auto& channel = score();
    if (channel.open && !channel.file) {
        throw error(std::string(routine) + ": cannot write the score file " + channel.path);
    }
}

}  // namespace stavewright::output
