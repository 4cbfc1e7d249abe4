#pragma once
// The engraving service: a stavewright-engrave kept running (`stavewright-engrave --serve`) whose LilyPond
// workers have started up once, reached through a Unix socket that only its own user can reach. The footer
// hands it a converted copy of the score and waits for LilyPond's messages and its outcome; where there is no
// such service for this user and this LilyPond, the footer starts LilyPond itself.
//
// The conversation, one score per connection:
//   service: "stavewright-engrave <protocol> lilypond <major.minor.patch>\n"
//   footer:  "engrave <n> <m>\n" followed by the n bytes of the absolute directory and the m bytes of the
//            LilyPond file's name in it; "engrave <n> <m> <formats>\n" where page images are asked for, the
//            formats as page_images::worker_formats writes them ("pdf,svg", "png150", ...)
//   service: any number of "message <n>\n" each followed by n bytes of LilyPond's messages, and "alive\n"
//            every second while the score waits for a worker or is engraved; then "exit <status>\n" or
//            "signal <number>\n" when the child that engraved the score has ended, or "refused <reason>\n".
// Every number is decimal digits and nothing else. LilyPond's messages travel only inside their counted
// blocks, so nothing a score prints can end, forge or move an answer. A footer that hangs up cancels its
// score: the service ends the child's whole process group. Both ends check the other's user with the
// socket's peer credentials.
//
// Protocol 2 added the keep-alive lines and the cancelling; a footer of protocol 1 would take "alive" for a
// broken answer, so the number changed. Protocol 3 added the page images; a service of protocol 2 would
// refuse the formats.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lilypond.hpp"
#include "processes.hpp"

namespace stavewright::engraving_service {

/// The protocol's number in the greeting; a service that speaks another is not used.
constexpr int protocol = 3;

/// How long the footer waits for each step before it gives the service up and engraves by itself (it
/// connects without waiting: a stopped service whose backlog is full refuses at once). A running service
/// greets at once; one that systemd starts for the connection greets once the program has started, which
/// takes no LilyPond start-up (its workers start up behind it). A live service says "alive" every
/// `keep_alive_ms`, so a silence of `silence_limit_ms` means a service that is stopped or stuck, not a long
/// engraving.
constexpr int greeting_limit_ms = 2000;
constexpr int keep_alive_ms = 1000;
constexpr int silence_limit_ms = 10000;

/// A request is two paths and a line; anything longer is no request.
constexpr std::size_t longest_request = 16384;

/// Setting STAVEWRIGHT_ENGRAVING_SERVICE=off in the environment keeps the footer from the service.
constexpr const char* switch_variable = "STAVEWRIGHT_ENGRAVING_SERVICE";

/// The service's directory, "$XDG_RUNTIME_DIR/stavewright"; none without XDG_RUNTIME_DIR (the service is then
/// not used).
std::optional<std::string> directory();

/// The socket in that directory.
std::string socket_in(const std::string& directory);

/// Why `path` is no directory that only this user can reach (owned by this user, a directory and no link, no
/// access for group or others); empty when it is one.
std::string private_directory_fault(const std::string& path);

/// Whether the peer at the other end of the connected Unix socket runs as this user.
bool peer_is_own_user(int socket);

/// The greeting of a service running `lilypond`.
std::string greeting(const lilypond::lily_version& lilypond);

/// Writes all of `text`; false when the connection failed.
bool send_all(int socket, std::string_view text);

/// A count or status of the conversation: decimal digits only, no sign, no leading zero, at most `largest`.
std::optional<std::uint64_t> number_in(std::string_view digits, std::uint64_t largest);

/// A footer's request as the service reads it from the bytes that have arrived so far.
struct request {
    enum class state { incomplete, whole, refused } now = state::incomplete;
    std::string directory;
    std::string file;
    std::string formats;  ///< the page images asked for; empty for a PDF alone
};
request read_request(std::string_view received);

/// What the service said about one score: LilyPond's messages, unchanged, and how the engraving ended.
struct answer {
    std::string messages;
    processes::finished outcome;
};

/// The footer's reading of the service's answer, fed as it arrives in pieces of any size.
class answer_reader {
  public:
    enum class state { reading, whole, broken };
    /// Takes the next bytes of the answer; broken by anything the service does not say (a refusal
    /// included), after which nothing more is read.
    state feed(std::string_view bytes);
    state now() const { return now_; }
    answer& result() { return result_; }

  private:
    state line(std::string_view text);

    std::string pending_;             ///< the start of a line not yet whole
    std::uint64_t message_left_ = 0;  ///< bytes still to come of the message block in hand
    answer result_;
    state now_ = state::reading;
};

/// A connection to the service that greeted with this protocol and the installed LilyPond's version.
class connection {
  public:
    /// Connects when the service is there for this user and this LilyPond; `usable()` tells. Nothing is
    /// said when it is not: the footer then engraves as it does without one.
    explicit connection(const lilypond::lily_version& installed);
    ~connection();
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    bool usable() const { return socket_ >= 0; }

    /// Has the service engrave `file` in `directory` (absolute); empty when the service did not answer as it
    /// should or fell silent (the connection then is of no more use). A signal that would end this program
    /// while it waits cancels the score: the answer is then what LilyPond said so far and that signal, as
    /// from a LilyPond of our own that the signal ended.
    /// `formats` names the page images to make beside the PDF or instead of it (page_images::worker_formats).
    std::optional<answer> engrave(const std::string& directory, const std::string& file,
                                  const std::string& formats = {});

  private:
    /// Reads one line (without its end); false when the connection ended first or stayed silent longer
    /// than `limit_ms`.
    bool read_line(std::string& line, int limit_ms);
    /// Waits up to `limit_ms` for more bytes; false when the connection ended, stayed silent or the watch
    /// caught a signal.
    bool fill(int limit_ms, const processes::interruption_watch* watch = nullptr);
    void close();

    int socket_ = -1;
    std::string received_;
};

}  // namespace stavewright::engraving_service
