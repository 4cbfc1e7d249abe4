// The engraving service as the footer reaches it, and the pieces of its conversation that the service
// (stavewright-engrave --serve) shares.

#include "engraving_service.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "page_images.hpp"

namespace stavewright::engraving_service {
namespace {

// How often the footer looks whether a signal came while it waits for the service.
constexpr int interruption_check_ms = 100;

// Compares exactly and with case, so "off" and "0" switch the service off while "OFF", an empty
// value or an unset variable leaves it on.
bool switched_off() {
    const char* value = std::getenv(switch_variable);
    return value != nullptr && (std::strcmp(value, "off") == 0 || std::strcmp(value, "0") == 0);
}

}  // namespace

// Only an absolute XDG_RUNTIME_DIR counts: a relative or empty one would make the place depend on
// the working directory. With "/run/user/1000" the result is "/run/user/1000/stavewright", which
// nothing here creates or checks.
std::optional<std::string> directory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return std::nullopt;
    return std::string(runtime) + "/stavewright";
}

std::string socket_in(const std::string& directory) {
    return directory + "/engrave.socket";
}

// Returns the first fault as text, or an empty string when there is none; the connection goes
// ahead only on the empty one. lstat looks at the name itself, so a symbolic link counts as "not a
// directory" even when it leads to one. Mode 0750 fails, since 0750 & 077 leaves 050.
std::string private_directory_fault(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return path + " is not a directory";
    if (info.st_uid != ::getuid()) return path + " belongs to another user";
    if ((info.st_mode & 077) != 0) return path + " can be reached by other users (its mode is not 0700)";
    return {};
}

// Asks the kernel who is at the other end, so the answer does not rest on anything the peer sends.
bool peer_is_own_user(int socket) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
    return peer.uid == ::getuid();
}

// The connecting side compares this line as a whole, so a difference in either the protocol number
// or the LilyPond version ends the connection. Any change to its wording does the same between
// programs built before and after it.
std::string greeting(const lilypond::lily_version& lilypond) {
    return "stavewright-engrave " + std::to_string(protocol) + " lilypond " +
           lilypond::version_text(lilypond);
}

// Sends the rest after each partial send. MSG_NOSIGNAL turns a vanished peer into a false return
// instead of a SIGPIPE. On a non-blocking socket a full buffer also returns false, which is why
// connection::engrave has a sending loop of its own.
bool send_all(int socket, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Accepts one spelling per number: "0" and "17" pass, while "", "007", "+5" and "5 " do not. Too
// many digits for 64 bits make from_chars report a fault, and a number above `largest` is turned
// down too.
std::optional<std::uint64_t> number_in(std::string_view digits, std::uint64_t largest) {
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0') ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (fault != std::errc() || end != digits.data() + digits.size() || number > largest) return std::nullopt;
    return number;
}

// Judges everything received so far from the beginning, so the caller passes the whole buffer
// again after more bytes arrive. "engrave 4 8\n/tmpscore.ly" gives the directory "/tmp" and the
// file "score.ly"; with only "/tmpsco" after the line break it is incomplete.
request read_request(std::string_view received) {
    request asked;
    const std::size_t end = received.find('\n');
    if (end == std::string_view::npos) {
        if (received.size() > longest_request) asked.now = request::state::refused;
        return asked;
    }
    // From here each early return means refused, until the sizes have proved good.
    asked.now = request::state::refused;
    std::string_view line = received.substr(0, end);
    constexpr std::string_view word = "engrave ";
    if (!line.starts_with(word)) return asked;
    line.remove_prefix(word.size());
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return asked;
    const auto directory_size = number_in(line.substr(0, blank), longest_request);
    std::string_view sizes_rest = line.substr(blank + 1);
    std::string_view formats;
    if (const std::size_t second = sizes_rest.find(' '); second != std::string_view::npos) {
        formats = sizes_rest.substr(second + 1);
        sizes_rest = sizes_rest.substr(0, second);
        if (!page_images::from_worker_formats(formats)) return asked;
    }
    const auto file_size = number_in(sizes_rest, longest_request);
    // Each size was limited alone; the sum must keep within the same limit, as it is the number of
    // bytes to wait for.
    if (!directory_size || !file_size || *directory_size + *file_size > longest_request) return asked;
    const std::string_view names = received.substr(end + 1);
    const std::size_t size = static_cast<std::size_t>(*directory_size + *file_size);
    if (names.size() > size) return asked;  // more than the request: no footer of ours
    if (names.size() < size) {
        asked.now = request::state::incomplete;
        return asked;
    }
    asked.directory = names.substr(0, static_cast<std::size_t>(*directory_size));
    asked.file = names.substr(static_cast<std::size_t>(*directory_size));
    asked.formats = formats;
    asked.now = request::state::whole;
    return asked;
}

answer_reader::state answer_reader::feed(std::string_view bytes) {
    // A line of the conversation is short; a longer one is no answer of the service's.
    constexpr std::size_t longest_line = 256;
    // LilyPond says a few kilobytes about a score; a block of more than this is no answer either.
    constexpr std::uint64_t longest_message = 1ULL << 30;
    // The bytes may be cut anywhere: `pending_` keeps an unfinished line and `message_left_` the
    // rest of a block between calls. "message 5\nhelloexit 0\n" sets five bytes to take, appends
    // "hello" to the messages, then reads "exit 0" and is whole. A block is taken by count, so
    // line breaks inside it are not read as lines.
    while (now_ == state::reading && !bytes.empty()) {
        if (message_left_ > 0) {
            const std::size_t taken =
                static_cast<std::size_t>(std::min<std::uint64_t>(message_left_, bytes.size()));
            result_.messages.append(bytes.substr(0, taken));
            message_left_ -= taken;
            bytes.remove_prefix(taken);
            continue;
        }
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            pending_.append(bytes);
            // Checked before the line break has come, so that endless text without one cannot pile
            // up.
            if (pending_.size() > longest_line) now_ = state::broken;
            return now_;
        }
        pending_.append(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
        const std::string text = std::exchange(pending_, {});
        if (text.size() > longest_line) {
            now_ = state::broken;
            break;
        }
        now_ = line(text);
        if (now_ == state::reading && text.starts_with("message ")) {
            // The dereference relies on line() having accepted the same digits under the same
            // limit of 1 << 30; the two limits must change together.
            message_left_ = *number_in(std::string_view(text).substr(8), longest_message);
        }
    }
    // Nothing may follow the outcome.
    if (now_ == state::whole && !bytes.empty()) now_ = state::broken;
    return now_;
}

// Judges one complete line without its line break. An outcome is stored at once; for a block only
// the size is checked here, and feed() takes the bytes.
answer_reader::state answer_reader::line(std::string_view text) {
    const auto after = [&](std::string_view word) -> std::optional<std::string_view> {
        if (!text.starts_with(word)) return std::nullopt;
        return text.substr(word.size());
    };
    // Changes nothing in the answer, but its arrival ends the current wait in fill(), so the
    // silence limit starts afresh.
    if (text == "alive") return state::reading;
    if (const auto count = after("message ")) {
        return number_in(*count, 1ULL << 30) ? state::reading : state::broken;
    }
    if (const auto status = after("exit ")) {
        const auto number = number_in(*status, 255);
        if (!number) return state::broken;
        result_.outcome.exit_code = static_cast<int>(*number);
        return state::whole;
    }
    if (const auto signal = after("signal ")) {
        const auto number = number_in(*signal, 127);
        if (!number || *number == 0) return state::broken;
        result_.outcome.signal = static_cast<int>(*number);
        return state::whole;
    }
    return state::broken;  // refused, or nothing the service says
}

// Every check must pass in turn, from the switch to the greeting; a failed one returns without a
// connection and without an error.
connection::connection(const lilypond::lily_version& installed) {
    if (switched_off()) return;
    const auto where = directory();
    if (!where || !private_directory_fault(*where).empty()) return;
    const std::string path = socket_in(*where);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero too, which the copy below includes.
    if (path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking, so that waiting happens in poll() with a limit and not in recv() or send().
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket_ < 0) return;
    // A socket that nobody listens on (a service that died) refuses at once; so does, connecting without
    // blocking, one whose backlog is full (a service that is stopped), instead of holding the footer in
    // connect() until it is resumed.
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close();
        return;
    }
    if (!peer_is_own_user(socket_)) {
        close();
        return;
    }
    std::string said;
    // Bytes that came after the greeting line stay in `received_`; engrave() feeds them to the
    // reader first.
    if (!read_line(said, greeting_limit_ms) || said != greeting(installed)) close();
}

connection::~connection() {
    close();
}

void connection::close() {
    if (socket_ >= 0) ::close(socket_);
    // Makes a second call harmless: the destructor calls this again after engrave() has closed the
    // socket.
    socket_ = -1;
}

// Waits for one piece of input and appends it to `received_`. False covers a caught signal, the
// time limit, an error and the end of the stream alike; the caller asks `watch` to tell the first
// apart.
bool connection::fill(int limit_ms, const processes::interruption_watch* watch) {
    pollfd watched{socket_, POLLIN, 0};
    for (int waited = 0; waited < limit_ms;) {
        if (watch != nullptr && watch->caught() != 0) return false;
        // A limit of 250 ms is waited as 100, 100 and 50, with a look at the watch before each.
        const int slice = std::min(interruption_check_ms, limit_ms - waited);
        const int ready = ::poll(&watched, 1, slice);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) {
            if (ready == 0) waited += slice;
            continue;
        }
        std::array<char, 8192> buffer;
        const ssize_t n = ::recv(socket_, buffer.data(), buffer.size(), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        received_.append(buffer.data(), static_cast<std::size_t>(n));
        return true;
    }
    return false;
}

// The limit holds for each wait in fill(), not for the line as a whole.
bool connection::read_line(std::string& line, int limit_ms) {
    constexpr std::size_t longest = 256;
    std::size_t end;
    while ((end = received_.find('\n')) == std::string::npos) {
        if (received_.size() > longest || !fill(limit_ms)) return false;
    }
    line = received_.substr(0, end);
    received_.erase(0, end + 1);
    return true;
}

// A connection serves one score: the socket is closed on every way out. No value means that no
// complete answer came; a caught signal does give an answer.
std::optional<answer> connection::engrave(const std::string& directory, const std::string& file,
                                          const std::string& formats) {
    if (!usable()) return std::nullopt;
    std::string request = "engrave " + std::to_string(directory.size()) + " " + std::to_string(file.size());
    if (!formats.empty()) request += " " + formats;
    // The two names follow without a separator, as the sizes tell where each ends; blanks or line
    // breaks in a path do no harm.
    request += "\n" + directory + file;
    // The request is small, and the service reads it at once: a service that takes none of it in time is
    // as stuck as one that does not greet.
    std::string_view unsent = request;
    while (!unsent.empty()) {
        const ssize_t n = ::send(socket_, unsent.data(), unsent.size(), MSG_NOSIGNAL);
        if (n > 0) {
            unsent.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        pollfd watched{socket_, POLLOUT, 0};
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || ::poll(&watched, 1, greeting_limit_ms) != 1) {
            close();
            return std::nullopt;
        }
    }
    // From here a signal that would end this program cancels the score, as it would end a LilyPond of ours.
    const processes::interruption_watch watch;
    answer_reader reader;
    reader.feed(received_);
    received_.clear();
    while (reader.now() == answer_reader::state::reading) {
        if (!fill(silence_limit_ms, &watch)) {
            if (const int signal = watch.caught(); signal != 0) {
                close();
                // Keeps the messages received so far and records the signal as line() does for
                // "signal 2".
                answer cut = std::move(reader.result());
                cut.outcome = {};
                cut.outcome.signal = signal;
                return cut;
            }
            break;
        }
        reader.feed(received_);
        received_.clear();
    }
    close();
    // Covers a broken answer as well as one still being read when the service fell silent or hung
    // up.
    if (reader.now() != answer_reader::state::whole) return std::nullopt;
    return std::move(reader.result());
}

}  // namespace stavewright::engraving_service
