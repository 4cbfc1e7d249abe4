#pragma once
// The two output channels (console and score file) and the pieces of text every routine writes through.
// Console first, then the score file, unless a piece says otherwise.

#include <atomic>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

namespace stavewright::output {

/// Makes the calling thread the owner of the next score, before header touches the working directory: of two
/// threads that start a score at once, one goes on and the other touches nothing. A score whose owning thread
/// has ended is dropped first (the directory lock, the scratch files, the score file as far as it was
/// written). Throws stavewright::error when a living thread's score is in progress.
void claim_score(std::string_view routine);

/// Gives the claim back when header could not open the score.
void unclaim_score();

/// Opens the score file for the thread that claimed the score, replacing a file or link of that name with a
/// new file. Throws stavewright::error when it cannot be created.
void open_score(const std::string& path, std::string_view routine);

/// Makes the calling thread the owner of a score whose owning thread has ended, so that it can drop it; false
/// when there is none (no score, or one of a living thread).
bool take_over_orphaned_score();

/// Whether closing the score file ends the thread's ownership of the score too, or keeps it until the
/// scratch files and the directory lock are given back (unclaim_score then ends it).
enum class claim { given_up, kept };

/// Flushes and closes the score file; throws stavewright::error when a write to it failed. The echo is on
/// again afterwards.
void close_score(std::string_view routine, claim after = claim::given_up);

/// In a child process forked while a score was in progress: the child owns no score, and lets go of the
/// parent's score file and of what stdio holds for standard output without writing either.
void forget_after_fork();

/// Switches the echo of the open score on standard output off (or on again); the score file is the same
/// either way. The footer's closing messages are no echo: they come after the score is closed.
void set_echo(bool on);

namespace detail {
// The thread that opened the score in progress, or no thread (a default id) while none is open: what other
// threads ask (a second header, abandon_score) before they are refused.
inline std::atomic<std::thread::id> score_owner{};
// Whether the calling thread opened the score in progress. Every routine asks at its start, so it costs one
// load of the thread's own flag: the library writes one score at a time, from the thread that called header,
// and a call from any other thread is refused before it touches anything.
extern constinit thread_local bool owns_score [[gnu::tls_model("initial-exec")]];
// Set when the owning thread ended with its score in progress: any thread may then drop it or start anew.
inline std::atomic<bool> owner_ended{false};
// Set in a child process forked while its parent had a score in progress, until the child opens a score of
// its own: the parent's score is not the child's to write.
inline bool forked_from_score = false;
// The public routine the program called last, for the messages of a failed write, which the buffers find
// wherever a write happens to reach the disk. Only the owner's thread sets it.
inline std::string_view current_routine = "stavewright";
[[noreturn]] void no_score(std::string_view routine);
}  // namespace detail

/// True between open_score and close_score, asked from the thread that opened the score.
inline bool score_open() {
    return detail::owns_score;
}

/// True while any thread has a score open.
inline bool score_open_anywhere() {
    return detail::score_owner.load(std::memory_order_relaxed) != std::thread::id{};
}

/// True while the score in progress belongs to a thread that has ended.
inline bool owner_ended() {
    return detail::owner_ended.load(std::memory_order_relaxed);
}

/// Throws stavewright::error naming `routine` when the calling thread has no score open (before header, after
/// footer, or a score that another thread opened).
inline void require_score(std::string_view routine) {
    if (!score_open()) detail::no_score(routine);
    detail::current_routine = routine;
}

/// The open score file itself, for the calling program's own lines.
std::ostream& score_stream();

/// The path of the score file opened last (the open one while a score is in progress).
const std::string& score_path();

/// How much the score file holds so far (the program's own lines included): two calls that find the same
/// position have nothing written between them.
unsigned long long position();
/// Which score this is of those the process has opened: state kept in memory for one score belongs to the
/// score of this number and is stale under any other.
unsigned long long score_number();
/// Text that continues the current line, on both channels.
void fragment(std::string_view text);
/// Text that ends the current line, on both channels.
void line(std::string_view text);
/// Ends the current line (an empty line when nothing is pending), on both channels.
void empty_line();
/// One blank, the text, end of line, on both channels.
void blank_led_line(std::string_view text);

/// The same pieces on one channel only.
void console_fragment(std::string_view text);
void console_line(std::string_view text);
void file_fragment(std::string_view text);
void file_line(std::string_view text);

/// A block of lines (each ending in '\n') written whole to the console, then whole to the score file.
void block(std::string_view lines);

/// Makes everything written so far reach the console and the file (before another process looks at them).
void flush();

/// "CLS": clears the screen, only when standard output is a terminal.
void clear_screen();

/// Sends the console channel into `sink` instead of standard output (nullptr restores standard output); for
/// the library's own tests, which compare the console text exactly.
void redirect_console(std::string* sink);

/// Checks that no write to the score file has failed so far; throws stavewright::error naming `routine`.
void check_score(std::string_view routine);

/// Everything the score file holds so far (the program's own lines included), read back from the file after
/// the buffer went to it; throws stavewright::error naming `routine` when a write or the reading failed.
std::string score_text(std::string_view routine);

/// While one lives, the pieces meant for the score file go into `text` instead and the console gets none:
/// text that would complete the score, written by the same routines, without touching the score file or
/// the echo. One at a time, from the thread that owns the score.
class capture {
  public:
    explicit capture(std::string& text);
    ~capture();
    capture(const capture&) = delete;
    capture& operator=(const capture&) = delete;
};

}  // namespace stavewright::output
