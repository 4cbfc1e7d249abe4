#include "output.hpp"

#include <fcntl.h>
#ifdef __GLIBC__
#include <stdio_ext.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>

#include "fresh_file.hpp"
#include "short_copy.hpp"
#include "stavewright/stavewright.hpp"

namespace stavewright::output {
namespace {

// The score file's buffer. The library's pieces are copied straight into it (a handful of instructions for
// the short pieces that most calls write); it goes to the disk in blocks of its size, or when output::flush
// or close_score asks (before another process or a test reads the file). The calling program's own lines
// reach the same buffer through a std::ostream.
class score_buffer final : public std::streambuf {
  public:
    // Creates the file new, replacing a file or link of that name (never writing through the link). An old
    // score is deleted rather than cut to nothing, which also spares time: on ext4 a file cut to length 0 is
    // written out to the disk when it is closed, and the next run's cut waits for that write. A device that
    // bears the name is opened as it is.
    bool open(const std::string& path) {
        fd_ = fresh_file::create(path, 0666, O_RDWR);
        failed_ = false;
        handed_ = 0;
        path_ = path;
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return fd_ >= 0;
    }

    // Writes what is buffered and closes the file; false when any write to it failed.
    bool close() {
        drain();
        keep_under_its_name();
        if (fd_ >= 0 && ::close(fd_) != 0) failed_ = true;
        fd_ = -1;
        return !failed_;
    }

    void put(std::string_view text) {
        if (static_cast<std::size_t>(epptr() - pptr()) >= text.size()) {
            short_copy::copy(pptr(), text.data(), text.size());
            pbump(static_cast<int>(text.size()));
        } else {
            put_large(text);
        }
    }

    // Copies the piece into the buffer when it fits and no write has failed; false otherwise (put then
    // writes it, or it reports the failed write).
    bool put_if_room(std::string_view text) {
        if (failed_ || static_cast<std::size_t>(epptr() - pptr()) < text.size()) return false;
        short_copy::copy(pptr(), text.data(), text.size());
        pbump(static_cast<int>(text.size()));
        return true;
    }

    bool failed() const { return failed_; }

    // Everything written so far, read back from the file once the buffer went to it; false when a write
    // failed or the file cannot be read (a device that bears the score's name).
    bool read_back(std::string& into) {
        if (!drain() || fd_ < 0) return false;
        into.resize(static_cast<std::size_t>(handed_));
        for (std::size_t at = 0; at < into.size();) {
            const ssize_t n = ::pread(fd_, into.data() + at, into.size() - at, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    // In a forked child: the buffered text and the file are the parent's; the child lets go of both
    // without writing anything.
    void forget() {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // How many bytes the file has been given so far, those still in the buffer included.
    unsigned long long position() const {
        return handed_ + static_cast<unsigned long long>(pptr() - pbase());
    }

  protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize size) override {
        put(std::string_view(text, static_cast<std::size_t>(size)));
        return failed_ ? 0 : size;
    }

    int sync() override { return drain() ? 0 : -1; }

  private:
    // A piece that does not fit: what is buffered goes first, then the piece is buffered, or written at
    // once when it is larger than the whole buffer.
    void put_large(std::string_view text) {
        if (!drain()) return;
        if (text.size() < buffer_.size()) {
            put(text);
        } else {
            write_all(text);
        }
    }

    bool drain() {
        const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        if (!pending.empty()) write_all(pending);
        return !failed_;
    }

    void write_all(std::string_view text) {
        handed_ += text.size();
        write_all(fd_, text);
    }

    void write_all(int fd, std::string_view text) {
        if (fd < 0 && !text.empty()) failed_ = true;  // no file to write to
        while (!failed_ && !text.empty()) {
            const ssize_t n = ::write(fd, text.data(), text.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                failed_ = true;
            } else {
                text.remove_prefix(static_cast<std::size_t>(n));
            }
        }
    }

    // The score is the caller's: when its name was taken from it while it was written (removed, or replaced
    // by another file or a link), the score is written anew under its name from what this run wrote, so that
    // nothing is lost and the engraving reads this score, not the other file. A link's target is not written.
    void keep_under_its_name() {
        struct stat written {};
        struct stat named {};
        if (fd_ < 0 || failed_ || ::fstat(fd_, &written) != 0 || !S_ISREG(written.st_mode)) return;
        if (::lstat(path_.c_str(), &named) == 0 && named.st_dev == written.st_dev &&
            named.st_ino == written.st_ino)
            return;
        // Where the name cannot be made again (the working directory is gone) the engraving says so.
        const int fresh = fresh_file::create(path_);
        if (fresh < 0) return;
        // Copied through the buffer, which drain() has emptied.
        for (off_t at = 0; !failed_;) {
            const ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = n < 0;
                break;
            }
            write_all(fresh, std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
            at += n;
        }
        ::close(fd_);
        fd_ = fresh;
    }

    std::array<char, std::size_t{1} << 16> buffer_{};
    std::string path_;
    int fd_ = -1;
    bool failed_ = false;
    unsigned long long handed_ = 0;  // bytes that left the buffer for the file
};

// The score file of the score in progress. The console is the C standard output, which std::cout shares as
// long as it is synchronised with stdio (its default), so the library's echo and a program's own lines stay
// in order.
struct score_channel {
    score_buffer buffer;
    std::ostream stream{&buffer};
    std::string path;
};

score_channel& score() {
    static score_channel channel;
    return channel;
}

// How many scores this process has opened, the open one included.
unsigned long long scores_opened = 0;

// The open score's buffer, or nullptr; the pieces reach it without asking score() each time.
score_buffer* open_buffer = nullptr;

// Where the console channel goes instead of standard output: a test's string, or nowhere while the echo is
// off (the sink is then `no_echo`, which takes nothing). The echo on standard output pays for neither.
std::string* redirected = nullptr;
std::string no_echo;
std::string* console_sink = nullptr;

void aim_console(bool echo) {
    console_sink = echo ? redirected : &no_echo;
}

// The echo of a piece that does not take the common way below: a test's string, no echo, or standard output
// through stdio.
[[gnu::noinline]] void to_console_through_stdio(std::string_view text) {
    if (console_sink) {
        if (console_sink != &no_echo) console_sink->append(text);
        return;
    }
#ifdef __GLIBC__
    fwrite_unlocked(text.data(), 1, text.size(), stdout);
#else
    std::fwrite(text.data(), 1, text.size(), stdout);
#endif
}

[[gnu::always_inline]] inline void to_console(std::string_view text) {
#ifdef __GLIBC__
    // The library writes from one thread. A piece that fits in the room left in standard output's buffer is
    // copied there, as fwrite copies it into a fully buffered stream and putc_unlocked puts one character
    // (the same two pointers of the stream). A line-buffered stream (a terminal) takes every piece through
    // stdio, which finds its line ends: glibc mostly leaves no room in it, but a stream made line-buffered
    // by setvbuf after its buffer was set up keeps the room it had. glibc leaves no room in an unbuffered
    // one. Otherwise stdio without the stream's lock, which costs more than the copy.
    if (console_sink == nullptr) {
        FILE* out = stdout;
        const std::ptrdiff_t room = out->_IO_write_end - out->_IO_write_ptr;
        if (!text.empty() && room >= static_cast<std::ptrdiff_t>(text.size()) && __flbf(out) == 0) {
            short_copy::copy(out->_IO_write_ptr, text.data(), text.size());
            out->_IO_write_ptr += text.size();
            return;
        }
    }
#endif
    to_console_through_stdio(text);
}

// Where the pieces for the score file go while a capture lives (the score's buffer is then set aside, so
// that they all come this way), and what the capture set aside.
std::string* captured = nullptr;
score_buffer* set_aside_buffer = nullptr;
std::string* set_aside_console = nullptr;

// A piece for the score file that does not fit in the buffer's room, or that finds no score open, a failed
// write or a capture.
[[gnu::noinline]] void to_file_otherwise(std::string_view text) {
    if (captured != nullptr) {
        captured->append(text);
        return;
    }
    if (open_buffer == nullptr) {
        throw error(std::string(detail::current_routine) + ": no score is open (call header first)");
    }
    open_buffer->put(text);
    if (open_buffer->failed()) {
        auto& channel = score();
        channel.stream.setstate(std::ios::badbit);
        throw error(std::string(detail::current_routine) + ": cannot write the score file " + channel.path);
    }
}

[[gnu::always_inline]] inline void to_file(std::string_view text) {
    if (open_buffer != nullptr && open_buffer->put_if_room(text)) return;
    to_file_otherwise(text);
}

}  // namespace

constinit thread_local bool detail::owns_score = false;

namespace {

// Lives as long as a thread that has claimed a score: a thread that ends with its score in progress leaves
// it to the others, which may then drop it (abandon_score) or start anew (header).
struct owner_watch {
    owner_watch() = default;
    owner_watch(const owner_watch&) = delete;
    owner_watch& operator=(const owner_watch&) = delete;
    ~owner_watch() {
        if (!detail::owns_score) return;
        detail::owns_score = false;
        detail::owner_ended.store(true);
    }
};

void become_owner() {
    [[maybe_unused]] static thread_local owner_watch watch;
    detail::owns_score = true;
}

}  // namespace

void claim_score(std::string_view routine) {
    if (detail::owns_score)
        throw error(std::string(routine) +
                    ": a score is already open; finish it with footer, or drop it with abandon_score");
    std::thread::id none{};
    if (!detail::score_owner.compare_exchange_strong(none, std::this_thread::get_id()))
        detail::no_score(routine);
    become_owner();
}

void unclaim_score() {
    if (!detail::owns_score) return;
    detail::owns_score = false;
    detail::score_owner.store(std::thread::id{});
}

bool take_over_orphaned_score() {
    bool ended = true;
    if (!detail::owner_ended.compare_exchange_strong(ended, false)) return false;
    detail::score_owner.store(std::this_thread::get_id());
    become_owner();
    return true;
}

void open_score(const std::string& path, std::string_view routine) {
    if (open_buffer != nullptr) {
        throw error(std::string(routine) +
                    ": a score is already open; finish it with footer, or drop it with abandon_score");
    }
    const bool claimed_here = !detail::owns_score;
    if (claimed_here) claim_score(routine);
    auto& channel = score();
    channel.stream.clear();
    if (!channel.buffer.open(path)) {
        if (claimed_here) unclaim_score();
        throw error(std::string(routine) + ": cannot create the score file " + path);
    }
    channel.path = path;
    open_buffer = &channel.buffer;
    detail::forked_from_score = false;
    ++scores_opened;
    detail::current_routine = routine;
}

void close_score(std::string_view routine, claim after) {
    if (!score_open()) return;
    if (after == claim::given_up) unclaim_score();
    score_buffer* const buffer = std::exchange(open_buffer, nullptr);
    aim_console(true);
    if (buffer != nullptr && (!buffer->close() || !score().stream)) {
        throw error(std::string(routine) + ": cannot write the score file " + score().path);
    }
}

void forget_after_fork() {
    if (detail::score_owner.load() == std::thread::id{}) return;
    detail::owns_score = false;
    detail::owner_ended.store(false);
    detail::score_owner.store(std::thread::id{});
    detail::forked_from_score = true;
    // What the parent has buffered is the parent's to write: the child's exit must not write its copy into
    // the shared score file, nor a second copy of the echo (and of the program's own lines) to standard
    // output.
    if (open_buffer != nullptr) open_buffer->forget();
    open_buffer = nullptr;
#ifdef __GLIBC__
    __fpurge(stdout);
#endif
}

void set_echo(bool on) {
    aim_console(on);
}

void detail::no_score(std::string_view routine) {
    if (forked_from_score) {
        throw error(std::string(routine) +
                    ": the score in progress belongs to the parent process (a forked child cannot write it)");
    }
    if (owner_ended.load()) {
        throw error(std::string(routine) +
                    ": the score in progress belongs to a thread that has ended (abandon_score drops it, and "
                    "header starts a new one)");
    }
    if (score_open_anywhere()) {
        throw error(std::string(routine) +
                    ": the score in progress belongs to another thread (the library writes one score at a "
                    "time, from the thread that called header)");
    }
    throw error(std::string(routine) + ": no score is open (call header first; nothing may follow footer)");
}

std::ostream& score_stream() {
    return score().stream;
}

const std::string& score_path() {
    return score().path;
}

unsigned long long position() {
    return score().buffer.position();
}

unsigned long long score_number() {
    return scores_opened;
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
    if (score_open()) score().stream.flush();
}

void clear_screen() {
    if (isatty(STDOUT_FILENO) == 0) return;
    console_fragment("\033[H\033[2J");
    flush();
}

void redirect_console(std::string* sink) {
    redirected = sink;
    aim_console(console_sink != &no_echo);
}

void check_score(std::string_view routine) {
    auto& channel = score();
    if (score_open() && (!channel.stream || channel.buffer.failed())) {
        throw error(std::string(routine) + ": cannot write the score file " + channel.path);
    }
}

std::string score_text(std::string_view routine) {
    auto& channel = score();
    std::string text;
    if (!score_open() || open_buffer == nullptr) detail::no_score(routine);
    if (!channel.stream.flush() || !channel.buffer.read_back(text)) {
        throw error(std::string(routine) + ": cannot read back the score file " + channel.path);
    }
    return text;
}

capture::capture(std::string& text) {
    captured = &text;
    set_aside_buffer = std::exchange(open_buffer, nullptr);
    set_aside_console = std::exchange(console_sink, &no_echo);
}

capture::~capture() {
    captured = nullptr;
    open_buffer = set_aside_buffer;
    console_sink = set_aside_console;
}

}  // namespace stavewright::output
