#include "processes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <span>

extern char** environ;

namespace stavewright::processes {
namespace {

// ----- signals passed on to the tied children

constexpr std::array passed_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The process groups of the tied children now running; 0 marks a free slot. The handler reads them, so
// they are lock-free atomics. The footer runs two at a time (LilyPond and convert-ly); stavewright-engrave
// one LilyPond per worker (at most 256) and a convert-ly, and a group without a slot would not hear a signal.
std::array<std::atomic<pid_t>, 512> tied_groups{};

// What each passed signal did before the first tied child started; put back when the last one ends, and in
// the handler, which then raises the signal again so that it does to this program what it would have done.
std::array<struct sigaction, passed_signals.size()> previous_actions{};
std::mutex tied_mutex;  // guards the count and the installing and restoring of the handlers
int tied_running = 0;

// The last passed signal, for the interruption watches.
std::atomic<int> caught_signal{0};

void pass_on(int signal_number) {
    const int saved_errno = errno;
    caught_signal.store(signal_number);
    for (auto& group : tied_groups) {
        const pid_t id = group.load();
        if (id > 0) ::kill(-id, signal_number);
    }
    for (std::size_t k = 0; k < passed_signals.size(); ++k) {
        if (passed_signals[k] == signal_number) ::sigaction(signal_number, &previous_actions[k], nullptr);
    }
    ::raise(signal_number);  // delivered once this handler returns
    errno = saved_errno;
}

// Group 0 installs the handlers without a group to pass the signals to (an interruption watch).
void tie_group(pid_t group) {
    const std::lock_guard lock(tied_mutex);
    for (auto& slot : group == 0 ? std::span<std::atomic<pid_t>>() : std::span(tied_groups)) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, group)) break;
    }
    if (tied_running++ > 0) return;
    for (std::size_t k = 0; k < passed_signals.size(); ++k) {
        struct sigaction ours {};
        ours.sa_handler = pass_on;
        sigemptyset(&ours.sa_mask);
        ::sigaction(passed_signals[k], nullptr, &previous_actions[k]);
        // A signal the program ignores stays ignored; the tied child, in its own group, never sees it.
        if (previous_actions[k].sa_handler != SIG_IGN) ::sigaction(passed_signals[k], &ours, nullptr);
    }
}

void untie_group(pid_t group) {
    const std::lock_guard lock(tied_mutex);
    for (auto& slot : group == 0 ? std::span<std::atomic<pid_t>>() : std::span(tied_groups)) {
        pid_t id = group;
        if (slot.compare_exchange_strong(id, 0)) break;
    }
    if (--tied_running > 0) return;
    for (std::size_t k = 0; k < passed_signals.size(); ++k)
        ::sigaction(passed_signals[k], &previous_actions[k], nullptr);
}

void close_all(std::initializer_list<int> fds) {
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
}

/// In the child between fork and exec: only calls that are safe there, nothing that allocates. Tells the
/// parent why the program could not be started through `report` (closed by a successful exec).
[[noreturn]] void become(const char* program, char* const* argv, int input, int output, int reports,
                         int report, bool tied, pid_t parent) {
    if (tied) {
        ::setpgid(0, 0);
#if defined(__linux__)
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the parent died before the request took hold
#else
        (void)parent;
#endif
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);  // the footer blocks SIGPIPE in its own thread only
    if (input < 0) input = ::open("/dev/null", O_RDONLY);
    if (output < 0) output = ::open("/dev/null", O_WRONLY);
    if (input < 0 || output < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0 ||
        (reports >= 0 && (reports == 3 ? ::fcntl(3, F_SETFD, 0) : ::dup2(reports, 3)) < 0)) {
        const int failure = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(report, &failure, sizeof failure);
        ::_exit(127);
    }
    ::execve(program, argv, environ);
    const int failure = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

/// The guard between fork and its end: deaf to every signal but SIGKILL, holding nothing of ours but the
/// read end of its line.
[[noreturn]] void keep_guard(pid_t group, int line) {
    struct sigaction deaf {};
    deaf.sa_handler = SIG_IGN;
    sigemptyset(&deaf.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::sigaction(s, &deaf, nullptr);
    if (::setpgid(0, group) != 0) ::_exit(0);  // the group has already ended
    if (::dup2(line, 0) < 0) ::_exit(0);
    ::close_range(1, ~0U, 0);
    char c = 0;
    while (::read(0, &c, 1) < 0 && errno == EINTR) {
    }
    ::kill(-group, SIGKILL);
    ::_exit(0);
}

}  // namespace

group_guard::group_guard(pid_t group) {
    int line[2] = {-1, -1};
    if (group <= 0 || pipe2(line, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) keep_guard(group, line[0]);
    ::close(line[0]);
    if (pid_ < 0) {
        ::close(line[1]);
        return;
    }
    line_ = line[1];
}

void group_guard::release() {
    if (line_ >= 0) ::close(line_);
    line_ = -1;
    if (pid_ > 0) {
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
}

interruption_watch::interruption_watch() {
    caught_signal.store(0);
    tie_group(0);
}

interruption_watch::~interruption_watch() {
    untie_group(0);
}

int interruption_watch::caught() const {
    return caught_signal.load();
}

child_process::child_process(const std::string& program, const std::vector<std::string>& args,
                             bool with_messages, bool with_input, tie how, bool with_reports)
    : tied_(how == tie::tied) {
    int messages[2] = {-1, -1};
    int input[2] = {-1, -1};
    int report[2] = {-1, -1};
    int reports[2] = {-1, -1};
    if ((with_messages && pipe2(messages, O_CLOEXEC) != 0) || (with_input && pipe2(input, O_CLOEXEC) != 0) ||
        (with_reports && pipe2(reports, O_CLOEXEC) != 0) || pipe2(report, O_CLOEXEC) != 0) {
        outcome_.spawn_error = errno;
        close_all(
            {messages[0], messages[1], input[0], input[1], report[0], report[1], reports[0], reports[1]});
        return;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // Whatever the library echoed so far belongs before the child's messages.
    std::cout.flush();
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0)
        become(program.c_str(), argv.data(), input[0], messages[1], reports[1], report[1], tied_, parent);
    const int fork_error = errno;
    // Only the child's own copies of the write end may stay open, or the pipe would not end with it.
    close_all({messages[1], input[0], report[1], reports[1]});
    if (pid_ < 0) {
        outcome_.spawn_error = fork_error;
        close_all({messages[0], input[1], report[0], reports[0]});
        return;
    }
    if (tied_) {
        ::setpgid(pid_, pid_);  // also here, so that the group exists before a signal is passed to it
        tie_group(pid_);
        guard_ = std::make_unique<group_guard>(pid_);
    }
    int exec_error = 0;
    ssize_t n = 0;
    while ((n = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof exec_error)) {
        wait();
        outcome_ = finished{};
        outcome_.spawn_error = exec_error;
        close_all({messages[0], input[1], reports[0]});
        return;
    }
    messages_ = messages[0];
    input_ = input[1];
    reports_ = reports[0];
}

child_process::~child_process() {
    close_input();
    if (messages_ >= 0) ::close(messages_);
    if (reports_ >= 0) ::close(reports_);
    if (started() && !waited_) {
        terminate();
        wait();
    }
}

void child_process::close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

bool child_process::read_messages(const std::function<void(std::string_view)>& on_output) {
    std::array<char, 4096> buffer;
    while (true) {
        const ssize_t n = ::read(messages_, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(messages_);
            messages_ = -1;
            return false;
        }
        if (on_output) on_output(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        return true;
    }
}

finished child_process::finish(const std::function<void(std::string_view)>& on_output) {
    close_input();
    while (messages_ >= 0 && read_messages(on_output)) {
    }
    return wait();
}

finished child_process::wait() {
    if (pid_ <= 0 || waited_) return outcome_;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) return outcome_;
    }
    waited_ = true;
    if (tied_) untie_group(pid_);
    // What the child left running in its group (a Ghostscript of a crashed LilyPond) goes too.
    guard_.reset();
    if (WIFEXITED(status)) outcome_.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome_.signal = WTERMSIG(status);
    return outcome_;
}

void child_process::terminate() {
    if (pid_ <= 0 || waited_) return;
    // What the child started (LilyPond's Ghostscript) goes with it.
    ::kill(tied_ ? -pid_ : pid_, SIGTERM);
}

finished run(const std::string& program, const std::vector<std::string>& args,
             const std::function<void(std::string_view)>& on_output, tie how) {
    child_process child(program, args, static_cast<bool>(on_output), false, how);
    return child.finish(on_output);
}

}  // namespace stavewright::processes
