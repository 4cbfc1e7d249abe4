// The engraving service: LilyPond workers started once and kept, each forking a fresh child per score, and a
// Unix socket in a directory that only this user can reach, where the footer hands in its scores one per
// connection. A peer of another user is dropped before it hears anything; a crash stays in the score's
// child; a worker whose LilyPond ends is started again.

#include "service.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engraving_service.hpp"
#include "lilypond_worker.hpp"
#include "message_relay.hpp"

namespace stavewright::engrave {
namespace {

namespace service = engraving_service;
using processes::finished;

constexpr std::string_view program_name = "stavewright-engrave";

// A request is two paths and a line; anything longer is no request.
constexpr std::size_t longest_request = 16384;

// A footer that stops reading must not hold up the service for the others.
constexpr int send_timeout_seconds = 10;

void say(const std::string& line) {
    std::cerr << program_name << ": " << line << std::endl;
}

/// The socket systemd passed (socket activation), when it passed one.
int passed_socket() {
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    if (pid == nullptr || fds == nullptr || std::atol(pid) != static_cast<long>(::getpid()) ||
        std::atoi(fds) < 1)
        return -1;
    constexpr int first = 3;  // SD_LISTEN_FDS_START
    int type = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(first, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return -1;
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    return first;
}

/// The socket of its own, made in the private directory; -1 after saying why not. A socket left by a
/// service that died is replaced; one that a running service answers on is not.
int own_socket(const std::string& directory, const std::string& path) {
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        say("cannot make " + directory + ": " + std::strerror(errno));
        return -1;
    }
    if (const std::string fault = service::private_directory_fault(directory); !fault.empty()) {
        say("will not listen in " + directory + ": " + fault);
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        say("the socket's path is too long: " + path);
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0) {
        say(std::string("cannot make a socket: ") + std::strerror(errno));
        return -1;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool answered =
            probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0) ::close(probe);
        if (answered) {
            say("a service is already listening on " + path);
            ::close(listening);
            return -1;
        }
        ::unlink(path.c_str());
    }
    const mode_t previous = ::umask(077);
    const bool bound = ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::listen(listening, 64) != 0) {
        say("cannot listen on " + path + ": " + std::strerror(errno));
        ::close(listening);
        return -1;
    }
    return listening;
}

/// One footer's connection and its score.
struct client {
    int socket = -1;
    std::string received;
    enum class stage { asking, waiting, engraving, gone } now = stage::asking;
    std::string directory;
    std::string file;

    ~client() {
        if (socket >= 0) ::close(socket);
    }
    void hang_up() {
        if (socket >= 0) ::close(socket);
        socket = -1;
    }
    void send(std::string_view text) {
        if (socket >= 0 && !service::send_all(socket, text)) hang_up();
    }
    /// Reads the request once it is whole; false when the client is to be dropped.
    bool read_request() {
        const std::size_t end = received.find('\n');
        if (end == std::string::npos) return received.size() <= longest_request;
        unsigned long directory_size = 0;
        unsigned long file_size = 0;
        char extra = 0;
        const std::string line = received.substr(0, end);
        if (std::sscanf(line.c_str(), "engrave %lu %lu%c", &directory_size, &file_size, &extra) != 2 ||
            directory_size + file_size > longest_request) {
            send("refused no request\n");
            return false;
        }
        if (received.size() - end - 1 < directory_size + file_size) return true;
        directory = received.substr(end + 1, directory_size);
        file = received.substr(end + 1 + directory_size, file_size);
        if (!fits_request(directory, file)) {
            send("refused the directory or file cannot be given to LilyPond\n");
            return false;
        }
        now = stage::waiting;
        return true;
    }
};

class engraving_service {
  public:
    engraving_service(const service_setup& setup, int listening, int signals)
        : setup_(setup), listening_(listening), signals_(signals) {
        for (unsigned k = 0; k < setup.workers; ++k) workers_.push_back(start_worker());
    }

    void run() {
        while (true) {
            std::vector<pollfd> watched{{listening_, POLLIN, 0}, {signals_, POLLIN, 0}};
            for (const auto& w : workers_)
                watched.push_back({w.lilypond ? w.lilypond->messages() : -1, POLLIN, 0});
            const std::size_t first_client = watched.size();
            for (const auto& c : clients_) watched.push_back({c->socket, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), -1) < 0) {
                if (errno == EINTR) continue;
                say(std::string("cannot wait for work: ") + std::strerror(errno));
                return;
            }
            if (watched[1].revents != 0) return;  // SIGTERM, SIGINT or SIGHUP
            for (std::size_t k = 0; k < workers_.size(); ++k) {
                if (watched[2 + k].revents != 0) read_worker(workers_[k]);
            }
            for (std::size_t k = 0; k < clients_.size(); ++k) {
                if (watched[first_client + k].revents != 0) read_client(*clients_[k]);
            }
            if (watched[0].revents != 0) accept_client();
            std::erase_if(clients_,
                          [](const auto& c) { return c->socket < 0 && c->now != client::stage::engraving; });
            hand_out();
        }
    }

  private:
    struct worker_slot {
        std::unique_ptr<lilypond_worker> lilypond;
        client* current = nullptr;
    };

    worker_slot start_worker() {
        worker_slot slot;
        slot.lilypond = std::make_unique<lilypond_worker>(setup_.lilypond, setup_.scheme);
        if (!slot.lilypond->started()) {
            say("LilyPond could not be started: " + slot.lilypond->died());
            slot.lilypond.reset();
        }
        return slot;
    }

    void accept_client() {
        const int socket = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) return;
        if (!service::peer_is_own_user(socket)) {
            ::close(socket);
            return;
        }
        const timeval limit{send_timeout_seconds, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        auto fresh = std::make_unique<client>();
        fresh->socket = socket;
        fresh->send(service::greeting(setup_.installed) + "\n");
        clients_.push_back(std::move(fresh));
    }

    void read_client(client& c) {
        char buffer[4096];
        const ssize_t n = ::recv(c.socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0 || c.now != client::stage::asking) {
            // A footer that went away (or talks out of turn) is dropped; its score, if a child is engraving
            // it, is finished unheard.
            c.hang_up();
            return;
        }
        c.received.append(buffer, static_cast<std::size_t>(n));
        if (!c.read_request()) c.hang_up();
    }

    void hand_out() {
        for (auto& slot : workers_) {
            if (!slot.lilypond) slot = start_worker();
            if (!slot.lilypond || slot.current != nullptr) continue;
            client* next = nullptr;
            for (const auto& c : clients_) {
                if (c->now == client::stage::waiting && c->socket >= 0) {
                    next = c.get();
                    break;
                }
            }
            if (next == nullptr) return;
            next->now = client::stage::engraving;
            slot.current = next;
            if (!slot.lilypond->take(next->directory, next->file)) read_worker(slot);
        }
    }

    void read_worker(worker_slot& slot) {
        const bool alive = slot.lilypond->read(
            [&](std::string_view text) {
                if (slot.current == nullptr) return;
                slot.current->send("message " + std::to_string(text.size()) + "\n");
                slot.current->send(text);
            },
            [&](const finished& outcome) {
                if (slot.current == nullptr) return;
                slot.current->send(outcome.signal != 0 ? "signal " + std::to_string(outcome.signal) + "\n"
                                                       : "exit " + std::to_string(outcome.exit_code) + "\n");
                ++served_;
                if (!lilypond::succeeded(outcome)) ++failed_;
                done(slot);
            });
        if (alive) return;
        // The worker's LilyPond itself ended: its footer hears no outcome and engraves the score itself.
        say("a LilyPond worker ended: " + slot.lilypond->died());
        slot.lilypond.reset();
        if (slot.current != nullptr) done(slot);
    }

    void done(worker_slot& slot) {
        slot.current->hang_up();
        slot.current->now = client::stage::gone;
        slot.current = nullptr;
    }

  public:
    std::size_t served() const { return served_; }
    std::size_t failed() const { return failed_; }

  private:
    const service_setup& setup_;
    std::size_t served_ = 0;
    std::size_t failed_ = 0;
    int listening_;
    int signals_;
    std::vector<worker_slot> workers_;
    std::vector<std::unique_ptr<client>> clients_;
};

}  // namespace

int serve(const service_setup& setup) {
    // The signals that end the service arrive through a descriptor, so that it stops its workers and removes
    // its socket; the workers start with no signal blocked.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, s);
    ::sigprocmask(SIG_BLOCK, &ending, nullptr);
    const int signals = ::signalfd(-1, &ending, SFD_CLOEXEC);

    std::string created;
    std::string where;
    int listening = passed_socket();
    if (listening >= 0) {
        // The socket systemd made (ListenStream in the socket unit): its directory must be private too.
        sockaddr_un address{};
        socklen_t size = sizeof address;
        if (::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
            address.sun_family != AF_UNIX || address.sun_path[0] != '/') {
            say("the socket that systemd passed is no Unix socket with a path");
            return 1;
        }
        where.assign(address.sun_path, ::strnlen(address.sun_path, sizeof address.sun_path));
        const std::string directory = where.substr(0, where.rfind('/'));
        if (const std::string fault = service::private_directory_fault(directory); !fault.empty()) {
            say("will not listen in " + directory + ": " + fault);
            return 1;
        }
    } else {
        const auto directory = service::directory();
        if (!directory) {
            say("XDG_RUNTIME_DIR is not set (or not absolute): there is no private place for the socket");
            return 2;
        }
        created = where = service::socket_in(*directory);
        listening = own_socket(*directory, created);
        if (listening < 0) return 1;
    }
    say("engraving with LilyPond " + lilypond::version_text(setup.installed) + " (" + setup.lilypond + "), " +
        std::to_string(setup.workers) + (setup.workers == 1 ? " worker" : " workers") + ", on " + where);
    {
        engraving_service running(setup, listening, signals);
        running.run();
        say("served " + std::to_string(running.served()) +
            (running.served() == 1 ? " score, " : " scores, ") + std::to_string(running.failed()) +
            " failed");
    }
    if (!created.empty()) ::unlink(created.c_str());
    ::close(listening);
    return 0;
}

}  // namespace stavewright::engrave
