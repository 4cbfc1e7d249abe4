#include "engraving_directory.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "stavewright/stavewright.hpp"

namespace stavewright {
namespace {

std::string_view what(std::string_view prefix) {
    return prefix == engraving_directory::scratch_prefix ? "private scratch directory"
                                                         : "engraving's directory";
}

}  // namespace

engraving_directory::engraving_directory(const std::string& where, std::string_view routine,
                                         std::string_view prefix) {
    const std::string in = where.empty() ? std::string() : where + "/";
    // The directory is locked before anything goes into it. A sweep may find it in the moment between the
    // making and the lock, empty and unlocked, and remove it: it is then made again under another name.
    for (int round = 0; round < 8 && lock_ < 0; ++round) {
        std::string pattern = in + std::string(prefix) + "XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw error(std::string(routine) + ": cannot make the " + std::string(what(prefix)) + " in " +
                        (where.empty() ? std::string("the working directory") : where) + ": " +
                        std::strerror(errno));
        }
        const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat open {};
        struct stat named {};
        if (fd >= 0 && lock(fd) && ::fstat(fd, &open) == 0 && ::lstat(pattern.c_str(), &named) == 0 &&
            open.st_dev == named.st_dev && open.st_ino == named.st_ino) {
            lock_ = fd;
            path_ = std::move(pattern);
        } else {
            if (fd >= 0) ::close(fd);
            ::rmdir(pattern.c_str());
        }
    }
    if (lock_ < 0) {
        throw error(std::string(routine) + ": cannot make the " + std::string(what(prefix)) + " in " +
                    (where.empty() ? std::string("the working directory") : where) +
                    ": it was removed again and again");
    }
    name_ = path_.substr(path_.size() - prefix.size() - 6);
}

engraving_directory::~engraving_directory() {
    if (lock_ < 0) return;  // forgotten
    // Removed while it is still locked, so that no sweep meets it half removed.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    ::close(lock_);
}

bool engraving_directory::lock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // A file system without such locks (some network mounts) keeps its engraving directories unguarded,
        // as the working directory's lock is there.
        return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
    }
    return true;
}

void engraving_directory::forget() {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
}

void engraving_directory::remove_stale(const std::string& directory, std::string_view prefix) {
    // An engraving directory that nobody holds locked was left by a run that was killed; one that is locked
    // belongs to a run at work here (a footer, or stavewright-engrave, which takes no lock on the directory
    // it engraves in) and stays. A file or link of that name goes as itself.
    std::error_code listing;
    for (std::filesystem::directory_iterator entry(directory, listing), end; !listing && entry != end;
         entry.increment(listing)) {
        if (!entry->path().filename().string().starts_with(prefix)) continue;
        std::error_code ignored;
        const int fd = ::open(entry->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOTDIR || errno == ELOOP) std::filesystem::remove(entry->path(), ignored);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
            ::close(fd);
            continue;
        }
        std::filesystem::remove_all(entry->path(), ignored);
        ::close(fd);
    }
}

}  // namespace stavewright
