/*
 * Helpers for tests that work with files and other programs: a temporary working directory,
 * reading and writing files, running or starting a program, looking through /proc, polling for a
 * condition and catching standard error. run_program waits for the child and returns its output
 * and status, while start_program returns a pid and leaves the child running. The working
 * directory and descriptor 2 belong to the whole process, so fresh_directory and captured_stderr
 * save the old one and put it back when they end.
 */
#include "test_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

extern char** environ;

namespace testing_support {

void fresh_directory::SetUp() {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "stavewright-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so pattern has to be a mutable string and holds
    // the real path only afterwards. A failure here leaves SetUp before the working directory
    // changes.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
}

void fresh_directory::TearDown() {
    // Step out first, so that the process is not left in a directory that is gone.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << "cannot read " << path;
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string engraving_log(const std::filesystem::path& dir, std::string_view base_name) {
    return read_file(dir / (std::string(base_name) + ".log"));
}

void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::vector<std::string> files_starting_with(const std::filesystem::path& dir, std::string_view prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

program_result run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                           std::string_view input, const std::filesystem::path& working_dir) {
    program_result result;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // The child keeps just the copies at 0, 1 and 2. If it held in_pipe[1] too, its own standard
    // input would never reach its end.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());

    // Made absolute against the caller's directory, since the child changes to working_dir before
    // the program runs. argv points into path and args, which have to live until the spawn.
    const std::string path = std::filesystem::absolute(program).string();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    // While the parent holds a write end, the output pipes would never report their end and the
    // loop below would not finish.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }

    // Feed the input and drain both outputs together, so that no pipe fills up and blocks the child.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    int open_outputs = 2;
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    char buffer[65536];
    while (open_outputs > 0 || in_fd >= 0) {
        fds[2].fd = in_fd;
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd >= 0 && (fds[k].revents & (POLLIN | POLLHUP))) {
                const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
                if (n > 0) {
                    (k == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
                } else {
                    close(fds[k].fd);
                    fds[k].fd = -1;
                    --open_outputs;
                }
            }
        }
        if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(in_fd, input.data() + written, input.size() - written);
            // A short write is normal: if 65536 of 100000 bytes go in, the next round offers the
            // remaining 34464.
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives -1.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

pid_t start_program(const std::filesystem::path& program, std::string_view input,
                    const std::filesystem::path& working_dir, const std::vector<std::string>& args,
                    const std::filesystem::path& output) {
    int in_pipe[2];
    if (pipe(in_pipe) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    const std::string output_path = std::filesystem::absolute(output).string();
    posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the open, so both outputs share one file offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclose(&actions, in_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    const std::string path = std::filesystem::absolute(program).string();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    // The input is small enough for the pipe's buffer.
    if (spawned == 0 && write(in_pipe[1], input.data(), input.size()) < 0) pid = -1;
    close(in_pipe[1]);
    return spawned == 0 ? pid : -1;
}

std::vector<std::string> processes_working_in(const std::filesystem::path& dir,
                                              const std::vector<std::string>& names) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
        const std::string pid = entry->path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid()))
            continue;
        std::ifstream comm_file(entry->path() / "comm");
        std::string comm;
        std::getline(comm_file, comm);
        // The kernel cuts comm to 15 characters, so a longer program name has to be given cut the
        // same way.
        if (std::find(names.begin(), names.end(), comm) == names.end()) continue;
        std::error_code unreadable;
        const std::string cwd = fs::read_symlink(entry->path() / "cwd", unreadable).string();
        if (!unreadable && cwd.starts_with(dir.string())) found.push_back(comm + " " + pid);
    }
    return found;
}

bool eventually(const std::function<bool()>& done, int seconds) {
    // With seconds = 3 this checks up to 30 times, 0.1 s apart, and once more after the last
    // sleep; with 0 it checks once. Time spent in done comes on top.
    for (int tenth = 0; tenth < seconds * 10; ++tenth) {
        if (done()) return true;
        usleep(100000);
    }
    return done();
}

// Redirects descriptor 2 itself, not a stream buffer, so output of child processes that inherit it
// is caught as well. The flushes send text already buffered to the old target. A relative path is
// looked up again by text and the destructor, so the working directory must not change in between.
captured_stderr::captured_stderr(std::filesystem::path file) : file_(std::move(file)) {
    std::cerr.flush();
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    close(fd);
}

captured_stderr::~captured_stderr() {
    // Flushed before the switch back, or buffered text would end up on the restored standard
    // error.
    std::cerr.flush();
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
}

std::string captured_stderr::text() const {
    std::cerr.flush();
    std::fflush(stderr);
    return read_file(file_);
}

bool tool_on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((std::filesystem::path(dir) / tool).c_str(), X_OK) == 0) return true;
    }
    return false;
}

bool under_ci() {
    const char* ci = std::getenv("CI");
    // An exact match: CI set to 1 does not count.
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace testing_support
