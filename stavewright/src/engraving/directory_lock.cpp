#include "directory_lock.hpp"

#include <dirent.h>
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
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "stavewright/stavewright.hpp"

namespace stavewright::directory_lock {
namespace {

// Where a directory can be written but not read (mode 0733), it cannot be opened to be locked: the lock is
// then taken on a file of this name in it, which goes when the lock is given back.
constexpr std::string_view lock_file_name = "temp_LOCK";

// A score's name in its folder is locked through a file "temp_LOCK-<base name>" there (base names hold no
// "-", so no score's scratch or lock file bears such a name).
constexpr std::string_view name_lock_prefix = "temp_LOCK-";

// One lock this run holds: the descriptor that holds it (the directory, or its lock file), and the
// directory it stands for.
struct lock {
    int fd = -1;
    std::string file;  // the lock file's path; empty when the directory itself is locked
    dev_t device = 0;
    ino_t inode = 0;
};

// The directories this run holds, open while it holds their locks: the working directory, and the output
// directory where that is another one.
// Two threads may call header at once (one of them is then refused): the list is theirs in turn.
std::vector<lock> held;
std::mutex held_mutex;

/// Whether `path` names the directory of `taken` (the output directory may be the working directory under
/// another name: one lock is enough, and a second descriptor's would be refused).
bool names(const lock& taken, const std::string& path) {
    struct stat named {};
    return ::stat(path.c_str(), &named) == 0 && taken.device == named.st_dev && taken.inode == named.st_ino;
}

/// Who holds a lock on the file `held_file` as the kernel's list of locks tells it: " (process <pid>,
/// <name>)", " (this program)", or nothing where that list is out of reach; nullopt when nobody holds one.
std::optional<std::string> holder_of(const struct stat& held_file) {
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
        if (major_number != major(held_file.st_dev) || minor_number != minor(held_file.st_dev) ||
            inode != held_file.st_ino)
            continue;
        if (pid == static_cast<long>(::getpid())) return " (this program)";
        std::string name;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::getline(comm, name);
        return " (process " + std::to_string(pid) + (name.empty() ? "" : ", " + name) + ")";
    }
    return std::nullopt;
}

/// Who holds the lock on the file open as `fd`, as far as it can be known.
std::string holder(int fd) {
    struct stat open {};
    if (::fstat(fd, &open) != 0) return {};
    return holder_of(open).value_or("");
}

[[noreturn]] void in_progress(std::string_view routine, const std::string& where, const std::string& who,
                              bool private_scratch = false) {
    if (private_scratch) {
        throw error(
            std::string(routine) + ": another score is in progress in " + where + who +
            " with its scratch files in the directory itself, which it has to itself (let it finish, or "
            "work in another directory)");
    }
    throw error(std::string(routine) + ": another score is in progress in " + where + who +
                "; a directory holds one score at a time (let it finish, or work in another directory)");
}

[[noreturn]] void name_in_use(std::string_view routine, const std::string& base_name,
                              const std::string& where, const std::string& who) {
    throw error(std::string(routine) + ": a score named " + base_name + " is already being written in " +
                where + who +
                "; one folder takes one score of a name at a time (let it finish, or give this one "
                "another title or file_name)");
}

bool no_locks_here(int failure) {
    // A file system without such locks (some network mounts) is used as before, unguarded.
    return failure == ENOLCK || failure == EOPNOTSUPP || failure == EBADF || failure == EINVAL;
}

/// Takes the lock on the open `fd` without waiting: true when taken, false on a file system without locks;
/// throws when another holds it or the lock fails otherwise.
bool lock_now(int fd, std::string_view routine, const std::string& where, const std::string& what,
              bool shared = false) {
    while (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            const std::string who = holder(fd);
            ::close(fd);
            in_progress(routine, where, who, shared);
        }
        const int failure = errno;
        if (no_locks_here(failure)) return false;
        ::close(fd);
        throw error(std::string(routine) + ": cannot lock " + what + ": " + std::strerror(failure));
    }
    return true;
}

/// Locks an unreadable directory through its lock file. The holder that gives the lock back removes the
/// file while it holds it, so a lock taken on a file that has lost its name is taken again on the new one.
lock lock_through_file(const std::string& path, const struct stat& directory, std::string_view routine,
                       const std::string& where, const std::string& what) {
    const std::string file = path + "/" + std::string(lock_file_name);
    for (int round = 0; round < 8; ++round) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) throw error(std::string(routine) + ": cannot lock " + what + ": " + std::strerror(errno));
        if (!lock_now(fd, routine, where, what)) return {fd, {}, directory.st_dev, directory.st_ino};
        struct stat open {};
        struct stat named {};
        if (::fstat(fd, &open) == 0 && ::lstat(file.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
            open.st_ino == named.st_ino) {
            // A run that can read the directory locks the directory itself.
            if (auto who = holder_of(directory)) {
                ::unlink(file.c_str());
                ::close(fd);
                in_progress(routine, where, *who);
            }
            return {fd, file, directory.st_dev, directory.st_ino};
        }
        ::close(fd);
    }
    throw error(std::string(routine) + ": cannot lock " + what + ": its lock file keeps changing");
}

/// Whether a run that cannot read the directory holds it through its lock file.
std::optional<std::string> held_through_file(const std::string& path) {
    const std::string file = path + "/" + std::string(lock_file_name);
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> who;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) who = holder(fd);
    ::close(fd);
    return who;
}

/// Opens and locks one directory ("" for the working directory); throws when another holds it. `shared`:
/// scores with private scratch files share the directory with each other, but not with a score whose scratch
/// files lie in it.
lock lock_one(const std::string& directory, std::string_view routine, bool shared = false) {
    const std::string where = directory.empty() ? "this directory" : "the directory " + directory;
    const std::string what = directory.empty() ? std::string("the working directory") : where;
    const std::string path = directory.empty() ? "." : directory;
    // Always a lock of its own: a second header, even from this process, meets the first one's lock.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int failure = errno;
        struct stat unreadable {};
        if (failure == EACCES && ::stat(path.c_str(), &unreadable) == 0 && S_ISDIR(unreadable.st_mode)) {
            // Nothing of a score with private scratch files has a fixed name in the directory.
            if (shared) return {-1, {}, unreadable.st_dev, unreadable.st_ino};
            return lock_through_file(path, unreadable, routine, where, what);
        }
        throw error(std::string(routine) + ": cannot open " + what + ": " + std::strerror(failure));
    }
    struct stat open {};
    ::fstat(fd, &open);
    if (lock_now(fd, routine, where, what, shared)) {
        if (auto who = held_through_file(path)) {
            ::close(fd);
            in_progress(routine, where, *who, shared);
        }
    }
    return {fd, {}, open.st_dev, open.st_ino};
}

std::string name_lock_file(const std::string& folder, const std::string& base_name) {
    return (folder.empty() ? std::string() : folder + "/") + std::string(name_lock_prefix) + base_name;
}

/// Whether the file open as `fd` still bears the name `file`.
bool still_named(int fd, const std::string& file) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(file.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

/// Locks one base name in `folder` ("" for the working directory) through its lock file, which the holder
/// removes while it still holds it: a lock taken on a file that has lost its name is taken again on the new
/// one. A lock file that a killed run left is unlocked and serves the next score of its name.
lock lock_name(const std::string& folder, const std::string& base_name, std::string_view routine) {
    const std::string file = name_lock_file(folder, base_name);
    const std::string where = folder.empty() ? "this directory" : "the directory " + folder;
    for (int round = 0; round < 16; ++round) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            throw error(std::string(routine) + ": cannot lock the name " + base_name + " in " + where + ": " +
                        std::strerror(errno));
        }
        int failure = 0;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0 && (failure = errno) == EINTR) failure = 0;
        if (failure == EWOULDBLOCK) {
            // A sweep holds a lock file for a moment while it removes it; a holder keeps it.
            ::usleep(2000);
            if (!still_named(fd, file)) {
                ::close(fd);
                continue;
            }
            while (::flock(fd, LOCK_EX | LOCK_NB) != 0 && (failure = errno) == EINTR) failure = 0;
            if (failure == EWOULDBLOCK) {
                const std::string who = holder(fd);
                ::close(fd);
                name_in_use(routine, base_name, where, who);
            }
        }
        if (failure != 0 && !no_locks_here(failure)) {
            ::close(fd);
            throw error(std::string(routine) + ": cannot lock the name " + base_name + " in " + where + ": " +
                        std::strerror(failure));
        }
        if (failure != 0 || still_named(fd, file)) return {fd, file, 0, 0};
        ::close(fd);
    }
    throw error(std::string(routine) + ": cannot lock the name " + base_name + " in " + where +
                ": its lock file keeps changing");
}

/// Removes the score file `<base_name>.LY` in `folder` ("" for the working directory) where it is empty: the
/// score file of a writer killed before its first write reached the disk, which holds nothing and which
/// "stavewright-engrave *.LY" would take for a score. Called with the name's lock held. A file with anything
/// in it stays, whoever left it (a writer killed during its engraving leaves the whole score).
void remove_empty_score_file(const std::string& folder, std::string_view base_name) {
    const std::string score =
        (folder.empty() ? std::string() : folder + "/") + std::string(base_name) + ".LY";
    struct stat named {};
    if (::lstat(score.c_str(), &named) == 0 && S_ISREG(named.st_mode) && named.st_size == 0)
        ::unlink(score.c_str());
}

/// Whether a score with its scratch files in `folder` itself is in progress there: it holds the directory,
/// and not its score's name, so an unheld name's lock file in that folder says nothing about its score.
bool folder_in_use(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    int failure = 0;
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0 && (failure = errno) == EINTR) failure = 0;
    ::close(fd);
    return failure == EWOULDBLOCK || held_through_file(path).has_value();
}

/// Removes the lock files of names that nobody holds (a killed run's) in `folder`, each while holding it,
/// and the empty score file the killed run left under that name.
void sweep_names(const std::string& folder, const std::string& own) {
    const std::string path = folder.empty() ? "." : folder;
    DIR* listing = ::opendir(path.c_str());
    if (listing == nullptr) return;  // a drop box cannot be listed: its stale lock files stay unlocked
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(name_lock_prefix)) stale.emplace_back(path + "/" + std::string(name));
    }
    ::closedir(listing);
    for (const auto& file : stale) {
        if (file == path + "/" + own) continue;
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, file)) {
            const std::string_view base_name =
                std::string_view(file).substr(path.size() + 1 + name_lock_prefix.size());
            if (!folder_in_use(path)) remove_empty_score_file(folder, base_name);
            ::unlink(file.c_str());
        }
        ::close(fd);
    }
}

void give_back(const lock& taken) {
    // The lock file goes while it is still locked; closing the only descriptor drops the lock.
    if (!taken.file.empty()) ::unlink(taken.file.c_str());
    if (taken.fd >= 0) ::close(taken.fd);
}

}  // namespace

void take(const std::string& output_directory, const std::string& base_name, bool private_scratch,
          std::string_view routine) {
    std::vector<lock> taken{lock_one("", routine, private_scratch)};
    try {
        // The score's own folder: the working directory, locked whole for a score with fixed scratch files,
        // or another folder, where only the score's name is locked, so that many writers share it.
        const bool in_working_directory = output_directory.empty() || names(taken.front(), output_directory);
        if (private_scratch || !in_working_directory) {
            const std::string folder = in_working_directory ? std::string() : output_directory;
            taken.push_back(lock_name(folder, base_name, routine));
            sweep_names(folder, std::string(name_lock_prefix) + base_name);
        }
    } catch (const error&) {
        for (const auto& t : taken) give_back(t);
        throw;
    }
    const std::lock_guard guard(held_mutex);
    held.insert(held.end(), taken.begin(), taken.end());
}

void remove_empty_score(const std::string& folder, const std::string& base_name) {
    if (base_name.empty() || base_name.find('/') != std::string::npos) return;
    // The name is taken for the moment, as a writer takes it: no writer of that name can be at work.
    const std::string file = name_lock_file(folder, base_name);
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const bool made =
        fd < 0 && errno == ENOENT &&
        (fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)) >= 0;
    if (fd < 0) return;
    int failure = 0;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0 && (failure = errno) == EINTR) failure = 0;
    if (failure == 0 && still_named(fd, file)) {
        remove_empty_score_file(folder, base_name);
        ::unlink(file.c_str());
    } else if (made && failure != EWOULDBLOCK) {
        ::unlink(file.c_str());  // a file system without locks: nothing could be told, and nothing is left
    }
    ::close(fd);
}

void forget_after_fork() {
    // Without the mutex, which another thread of the parent may have held at the fork; the lock files are
    // the parent's.
    for (const auto& taken : held)
        if (taken.fd >= 0) ::close(taken.fd);
    held.clear();
}

void release() {
    const std::lock_guard guard(held_mutex);
    for (const auto& taken : held) give_back(taken);
    held.clear();
}

}  // namespace stavewright::directory_lock
