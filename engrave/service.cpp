// The engraving service: LilyPond workers started once and kept, each forking children for the scores, and a
// Unix socket in a directory that only this user can reach, where the footer hands in its scores one per
// connection. A peer of another user is dropped before it hears anything; a crash stays in the score's
// child; a worker whose LilyPond ends is started again.

#include "service.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

using clock_type = std::chrono::steady_clock;

// A footer that stops reading must not hold up the service for the others.
constexpr int send_timeout_seconds = 10;

// A footer converts its score between its greeting and its request (convert-ly, a few tenths of a second, a
// few seconds on a loaded machine); one that says nothing for this long holds a descriptor for nothing.
constexpr auto request_limit = std::chrono::seconds(60);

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
    std::string formats;  ///< the page images asked for, as the workers take them
    clock_type::time_point since = clock_type::now();  ///< when it was greeted, then last told anything
    bool cancelled = false;                            ///< it hung up while its score was engraved

    ~client() {
        if (socket >= 0) ::close(socket);
    }
    void hang_up() {
        if (socket >= 0) ::close(socket);
        socket = -1;
    }
    void send(std::string_view text) {
        if (socket >= 0 && !service::send_all(socket, text)) hang_up();
        since = clock_type::now();
    }
    /// A keep-alive, only where it fits at once: a footer that reads nothing needs none.
    void keep_alive() {
        if (socket >= 0) ::send(socket, "alive\n", 6, MSG_NOSIGNAL | MSG_DONTWAIT);
        since = clock_type::now();
    }
    /// Reads the request once it is whole; false when the client is to be dropped.
    bool read_request() {
        const service::request asked = service::read_request(received);
        if (asked.now == service::request::state::incomplete) return true;
        if (asked.now == service::request::state::refused) {
            send("refused no request\n");
            return false;
        }
        if (!fits_request(asked.directory, asked.file)) {
            send("refused the directory or file cannot be given to LilyPond\n");
            return false;
        }
        // LilyPond would wait for ever on a FIFO, or read a device; a footer names a file it has written.
        struct stat info {};
        if (::lstat((asked.directory + "/" + asked.file).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            send("refused no regular file\n");
            return false;
        }
        directory = asked.directory;
        file = asked.file;
        formats = asked.formats;
        received.clear();
        now = stage::waiting;
        return true;
    }
};

class engraving_service {
  public:
    engraving_service(const service_setup& setup, int listening, int signals)
        : setup_(setup), listening_(listening), signals_(signals), silence_limit_(silence_limit()) {
        spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        for (unsigned k = 0; k < setup.workers; ++k) workers_.push_back(start_worker());
    }
    ~engraving_service() {
        if (spare_ >= 0) ::close(spare_);
    }
    engraving_service(const engraving_service&) = delete;
    engraving_service& operator=(const engraving_service&) = delete;

    void run() {
        while (true) {
            const bool listening = clock_type::now() >= listen_again_;
            std::vector<pollfd> watched{{listening ? listening_ : -1, POLLIN, 0}, {signals_, POLLIN, 0}};
            for (const auto& w : workers_)
                watched.push_back({w.lilypond ? w.lilypond->messages() : -1, POLLIN, 0});
            const std::size_t first_client = watched.size();
            for (const auto& c : clients_) watched.push_back({c->socket, POLLIN, 0});
            // The clock ticks for the keep-alives, the limits and a pause of the listening.
            const int tick = clients_.empty() && listening ? -1 : service::keep_alive_ms / 2;
            if (::poll(watched.data(), watched.size(), tick) < 0) {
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
            keep_time();
            std::erase_if(clients_,
                          [](const auto& c) { return c->socket < 0 && c->now != client::stage::engraving; });
            hand_out();
        }
    }

  private:
    struct worker_slot {
        std::unique_ptr<lilypond_worker> lilypond;
        client* current = nullptr;
        /// Ends the child's group, however the service ends (the worker ends it when the child ends, but
        /// not when the service itself is killed). The guard stays until the next child's guard takes over.
        std::unique_ptr<processes::group_guard> guard;
        pid_t guarded = 0;             ///< the group that the guard is in
        clock_type::time_point heard;  ///< when the score's LilyPond last said something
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
        int socket = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0 && (errno == EMFILE || errno == ENFILE)) {
            // Out of descriptors: the waiting connection would stay ready and the loop would spin on it. The
            // spare descriptor makes room to take it and hang up at once (its footer engraves by itself).
            if (!out_of_descriptors_) say(std::string("hanging up on footers: ") + std::strerror(errno));
            out_of_descriptors_ = true;
            if (spare_ >= 0) ::close(spare_);
            socket = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket >= 0) ::close(socket);
            spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            // Where even that fails, the listening rests for a moment.
            if (socket < 0 || spare_ < 0) listen_again_ = clock_type::now() + std::chrono::milliseconds(100);
            return;
        }
        if (socket < 0) return;
        out_of_descriptors_ = false;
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
        // One client that trips the service up is dropped; the others go on.
        try {
            char buffer[4096];
            const ssize_t n = ::recv(c.socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
            if (n <= 0 || c.now != client::stage::asking) {
                // A footer that went away (or talks out of turn) is dropped, and its score cancelled.
                drop(c);
                return;
            }
            c.received.append(buffer, static_cast<std::size_t>(n));
            if (!c.read_request()) c.hang_up();
        } catch (const std::exception& e) {
            say(std::string("dropped a footer: ") + e.what());
            drop(c);
        }
    }

    /// Hangs up on the client; a score of its that a child is engraving is ended with the child's group.
    void drop(client& c) {
        c.hang_up();
        if (c.now != client::stage::engraving) return;
        c.cancelled = true;
        for (auto& slot : workers_) {
            if (slot.current == &c) end_score(slot);
        }
    }

    /// Ends the group of the child that engraves the slot's score (once the child has said where it is).
    static void end_score(worker_slot& slot) {
        if (!slot.lilypond) return;
        if (const pid_t group = slot.lilypond->child_group(); group > 0) ::kill(-group, SIGKILL);
        slot.guard.reset();
    }

    /// Keep-alives for the footers that wait, and the limits of silence.
    void keep_time() {
        const auto now = clock_type::now();
        for (const auto& c : clients_) {
            if (c->socket < 0) continue;
            if (c->now == client::stage::asking && now - c->since > request_limit) {
                c->hang_up();
                continue;
            }
            if (c->now != client::stage::asking &&
                now - c->since >= std::chrono::milliseconds(service::keep_alive_ms))
                c->keep_alive();
        }
        for (auto& slot : workers_) {
            if (slot.current == nullptr || slot.current->cancelled || now - slot.heard <= silence_limit_)
                continue;
            const std::string line = std::string(program_name) + ": " + silenced(silence_limit_) + "\n";
            slot.current->send("message " + std::to_string(line.size()) + "\n" + line);
            slot.current->cancelled = true;
            end_score(slot);
        }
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
            slot.heard = clock_type::now();
            if (!slot.lilypond->take(next->directory, next->file, next->formats)) read_worker(slot);
        }
    }

    void read_worker(worker_slot& slot) {
        const bool alive = slot.lilypond->read(
            [&](std::string_view text) {
                slot.heard = clock_type::now();
                if (slot.current == nullptr || slot.current->cancelled) return;
                slot.current->send("message " + std::to_string(text.size()) + "\n");
                slot.current->send(text);
            },
            [&](const finished& outcome) {
                // A score cancelled by its footer's hanging up is no score served.
                if (slot.current == nullptr) return;
                if (slot.current->socket < 0) {
                    done(slot);
                    return;
                }
                slot.current->send(outcome.signal != 0 ? "signal " + std::to_string(outcome.signal) + "\n"
                                                       : "exit " + std::to_string(outcome.exit_code) + "\n");
                ++served_;
                if (!lilypond::succeeded(outcome)) ++failed_;
                done(slot);
            });
        if (alive) {
            watch_child(slot);
            return;
        }
        // The worker's LilyPond itself ended: its score's child goes too, and its footer, hearing no outcome,
        // engraves the score itself.
        end_score(slot);
        say("a LilyPond worker ended: " + slot.lilypond->died());
        slot.lilypond.reset();
        if (slot.current != nullptr) done(slot);
    }

    /// Once the child has said where it is, a guard joins its group; a score cancelled before that is
    /// ended now.
    static void watch_child(worker_slot& slot) {
        const pid_t group = slot.lilypond->child_group();
        if (group <= 0 || (slot.guard && slot.guarded == group) || slot.current == nullptr) return;
        if (slot.current->cancelled) {
            ::kill(-group, SIGKILL);
            return;
        }
        // An earlier child's group: whatever its scores left running in it goes now.
        slot.guard.reset();
        slot.guard = std::make_unique<processes::group_guard>(group);
        slot.guarded = group;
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
    std::chrono::seconds silence_limit_;
    int spare_ = -1;  ///< a descriptor kept in reserve, for hanging up when there are none left
    bool out_of_descriptors_ = false;
    clock_type::time_point listen_again_{};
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
