// The engraving service as the footer reaches it, and the pieces of its conversation that the service
// (stavewright-engrave --serve) shares.

#include "engraving_service.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace stavewright::engraving_service {
namespace {

// The greeting comes at once from a running service; a socket-activated one answers once it has started,
// which takes a moment but no LilyPond start-up.
constexpr int greeting_wait_ms = 5000;

bool switched_off() {
    const char* value = std::getenv(switch_variable);
    return value != nullptr && (std::strcmp(value, "off") == 0 || std::strcmp(value, "0") == 0);
}

}  // namespace

std::optional<std::string> directory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return std::nullopt;
    return std::string(runtime) + "/stavewright";
}

std::string socket_in(const std::string& directory) {
    return directory + "/engrave.socket";
}

std::string private_directory_fault(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return path + " is not a directory";
    if (info.st_uid != ::getuid()) return path + " belongs to another user";
    if ((info.st_mode & 077) != 0) return path + " can be reached by other users (its mode is not 0700)";
    return {};
}

bool peer_is_own_user(int socket) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
    return peer.uid == ::getuid();
}

std::string greeting(const lilypond::lily_version& lilypond) {
    return "stavewright-engrave " + std::to_string(protocol) + " lilypond " +
           lilypond::version_text(lilypond);
}

bool send_all(int socket, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

connection::connection(const lilypond::lily_version& installed) {
    if (switched_off()) return;
    const auto where = directory();
    if (!where || !private_directory_fault(*where).empty()) return;
    const std::string path = socket_in(*where);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return;
    // A socket that nobody listens on (a service that died) refuses at once.
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !peer_is_own_user(socket_)) {
        close();
        return;
    }
    std::string said;
    if (!read_line(said, greeting_wait_ms) || said != greeting(installed)) close();
}

connection::~connection() {
    close();
}

void connection::close() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

bool connection::fill(int timeout_ms) {
    pollfd watched{socket_, POLLIN, 0};
    while (true) {
        const int ready = ::poll(&watched, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        std::array<char, 8192> buffer;
        const ssize_t n = ::recv(socket_, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        received_.append(buffer.data(), static_cast<std::size_t>(n));
        return true;
    }
}

bool connection::read_line(std::string& line, int timeout_ms) {
    // A line of the conversation is short; a longer one is no answer of the service's.
    constexpr std::size_t longest = 256;
    std::size_t end;
    while ((end = received_.find('\n')) == std::string::npos) {
        if (received_.size() > longest || !fill(timeout_ms)) return false;
    }
    line = received_.substr(0, end);
    received_.erase(0, end + 1);
    return true;
}

bool connection::read_bytes(std::string& into, std::size_t count) {
    while (received_.size() < count) {
        if (!fill(-1)) return false;
    }
    into.append(received_, 0, count);
    received_.erase(0, count);
    return true;
}

std::optional<answer> connection::engrave(const std::string& directory, const std::string& file) {
    if (!usable()) return std::nullopt;
    const std::string request = "engrave " + std::to_string(directory.size()) + " " +
                                std::to_string(file.size()) + "\n" + directory + file;
    if (!send_all(socket_, request)) {
        close();
        return std::nullopt;
    }
    answer result;
    std::string line;
    while (read_line(line, -1)) {
        unsigned long long count = 0;
        int number = 0;
        char end = 0;
        if (std::sscanf(line.c_str(), "message %llu%c", &count, &end) == 1 && count <= (1ULL << 30)) {
            if (!read_bytes(result.messages, static_cast<std::size_t>(count))) break;
            continue;
        }
        if (std::sscanf(line.c_str(), "exit %d%c", &number, &end) == 1 && number >= 0) {
            result.outcome.exit_code = number;
            close();
            return result;
        }
        if (std::sscanf(line.c_str(), "signal %d%c", &number, &end) == 1 && number > 0) {
            result.outcome.signal = number;
            close();
            return result;
        }
        break;  // refused, or nothing the service says
    }
    close();
    return std::nullopt;
}

}  // namespace stavewright::engraving_service
