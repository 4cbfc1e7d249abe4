#pragma once
// The engraving service: a stavewright-engrave kept running (`stavewright-engrave --serve`) whose LilyPond
// workers have started up once, reached through a Unix socket that only its own user can reach. The footer
// hands it a converted copy of the score and waits for LilyPond's messages and its outcome; where there is no
// such service for this user and this LilyPond, the footer starts LilyPond itself.
//
// The conversation, one score per connection:
//   service: "stavewright-engrave <protocol> lilypond <major.minor.patch>\n"
//   footer:  "engrave <n> <m>\n" followed by the n bytes of the absolute directory and the m bytes of the
//            LilyPond file's name in it
//   service: any number of "message <n>\n" each followed by n bytes of LilyPond's messages, then
//            "exit <status>\n" or "signal <number>\n" when the child that engraved the score has ended, or
//            "refused <reason>\n".
// Both ends check the other's user with the socket's peer credentials.

#include <optional>
#include <string>
#include <string_view>

#include "lilypond.hpp"
#include "processes.hpp"

namespace stavewright::engraving_service {

/// The protocol's number in the greeting; a service that speaks another is not used.
constexpr int protocol = 1;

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

/// What the service said about one score: LilyPond's messages, unchanged, and how the engraving ended.
struct answer {
    std::string messages;
    processes::finished outcome;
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
    /// should (the connection then is of no more use).
    std::optional<answer> engrave(const std::string& directory, const std::string& file);

  private:
    /// Reads one line (without its end) or `count` bytes; false when the connection ended first or waited
    /// longer than `timeout_ms` (-1: no limit).
    bool read_line(std::string& line, int timeout_ms);
    bool read_bytes(std::string& into, std::size_t count);
    bool fill(int timeout_ms);
    void close();

    int socket_ = -1;
    std::string received_;
};

}  // namespace stavewright::engraving_service
