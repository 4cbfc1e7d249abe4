#include "directory_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "stavewright/stavewright.hpp"

namespace stavewright::directory_lock {
namespace {

// The directories this run holds, open while it holds their locks: the working directory, and the output
// directory where that is another one.
// Two threads may call header at once (one of them is then refused): the list is theirs in turn.
std::vector<int> held;
std::mutex held_mutex;

/// Whether `path` names the directory open as `fd` (the output directory may be the working directory under
/// another name: one lock is enough, and a second descriptor's would be refused).
bool names(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

/// Who holds the lock on the directory open as `fd`: " (process <pid>, <name>)" as the kernel's list of
/// locks tells it, or nothing where that list is out of reach.
std::string holder(int fd) {
    struct stat dir {};
    if (::fstat(fd, &dir) != 0) return {};
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        // "1: FLOCK  ADVISORY  WRITE 4242 fd:01:1234567 0 EOF"
        std::istringstream fields(line);
        std::string number, kind, mode, access, where;
        long pid = 0;
        if (!(fields >> number >> kind >> mode >> access >> pid >> where) || kind != "FLOCK") continue;
        unsigned major_number = 0, minor_number = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major_number, &minor_number, &inode) != 3) continue;
        if (major_number != major(dir.st_dev) || minor_number != minor(dir.st_dev) || inode != dir.st_ino)
            continue;
        if (pid == static_cast<long>(::getpid())) return " (this program)";
        std::string name;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::getline(comm, name);
        return " (process " + std::to_string(pid) + (name.empty() ? "" : ", " + name) + ")";
    }
    return {};
}

/// Opens and locks one directory ("" for the working directory); throws when another holds it.
int lock_one(const std::string& directory, std::string_view routine) {
    const std::string where = directory.empty() ? "this directory" : "the directory " + directory;
    // Always a lock of its own: a second header, even from this process, meets the first one's lock.
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw error(std::string(routine) + ": cannot open " +
                    (directory.empty() ? std::string("the working directory") : where) + ": " +
                    std::strerror(errno));
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            const std::string who = holder(fd);
            ::close(fd);
            throw error(std::string(routine) + ": another score is in progress in " + where + who +
                        "; a directory holds one score at a time (let it finish, or work in another "
                        "directory)");
        }
        // A file system without such locks (some network mounts) is used as before, unguarded.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EBADF || errno == EINVAL) break;
        const int failure = errno;
        ::close(fd);
        throw error(std::string(routine) + ": cannot lock " +
                    (directory.empty() ? std::string("the working directory") : where) + ": " +
                    std::strerror(failure));
    }
    return fd;
}

}  // namespace

void take(const std::string& output_directory, std::string_view routine) {
    std::vector<int> taken{lock_one("", routine)};
    try {
        if (!output_directory.empty() && !names(taken.front(), output_directory))
            taken.push_back(lock_one(output_directory, routine));
    } catch (const error&) {
        ::close(taken.front());
        throw;
    }
    const std::lock_guard guard(held_mutex);
    held.insert(held.end(), taken.begin(), taken.end());
}

void forget_after_fork() {
    // Without the mutex, which another thread of the parent may have held at the fork.
    for (const int fd : held) ::close(fd);
    held.clear();
}

void release() {
    const std::lock_guard guard(held_mutex);
    // Closing the only descriptor of an open directory drops its lock.
    for (const int fd : held) ::close(fd);
    held.clear();
}

}  // namespace stavewright::directory_lock
