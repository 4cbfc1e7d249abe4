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
#include <sstream>
#include <string>

#include "stavewright/stavewright.hpp"

namespace stavewright::directory_lock {
namespace {

// The working directory, open while this process holds its lock.
int held = -1;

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

}  // namespace

void take(std::string_view routine) {
    // Always a lock of its own: a second header, even from this process, meets the first one's lock.
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw error(std::string(routine) + ": cannot open the working directory: " + std::strerror(errno));
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            const std::string who = holder(fd);
            ::close(fd);
            throw error(std::string(routine) + ": another score is in progress in this directory" + who +
                        "; a directory holds one score at a time (let it finish, or work in another "
                        "directory)");
        }
        // A file system without such locks (some network mounts) is used as before, unguarded.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EBADF || errno == EINVAL) break;
        const int failure = errno;
        ::close(fd);
        throw error(std::string(routine) + ": cannot lock the working directory: " + std::strerror(failure));
    }
    held = fd;
}

void release() {
    if (held < 0) return;
    ::close(held);  // closing the only descriptor of the open directory drops its lock
    held = -1;
}

}  // namespace stavewright::directory_lock
