#include "fresh_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace stavewright::fresh_file {

namespace {

bool no_file(const struct stat& st) {
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

/// A name held by something other than a file or link: a device is written as it is; a FIFO or socket is no
/// file to write, and is refused without being opened (a FIFO would wait for a reader for ever).
int open_in_place(const std::string& path, const struct stat& named, int access) {
    if (no_file(named)) {
        errno = EEXIST;
        return -1;
    }
    const int fd = ::open(path.c_str(), access | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || no_file(opened)) {  // put there since the look
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

int create(const std::string& path, mode_t mode, int access) {
    // Another process may put a name back between the removal and the creation; a few rounds outlast any
    // honest race, and a name that keeps coming back is reported as taken.
    for (int round = 0; round < 8; ++round) {
        struct stat old {};
        if (::lstat(path.c_str(), &old) == 0) {
            if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return open_in_place(path, old, access);
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
        }
        const int fd = ::open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

stream::fd_buffer::fd_buffer() {
    setp(space.get(), space.get() + size);
}

bool stream::fd_buffer::write_all(const char* text, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, text, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool stream::fd_buffer::drain() {
    const bool written = write_all(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(space.get(), space.get() + size);
    return written;
}

stream::fd_buffer::int_type stream::fd_buffer::overflow(int_type c) {
    if (fd < 0 || !drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize stream::fd_buffer::xsputn(const char* text, std::streamsize count) {
    const auto wanted = static_cast<std::size_t>(count);
    if (wanted <= static_cast<std::size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), text, wanted);
        pbump(static_cast<int>(count));
        return count;
    }
    if (fd < 0 || !drain()) return 0;
    // What fills the buffer goes on at once, unbuffered; a smaller rest waits in it.
    if (wanted >= size) return write_all(text, wanted) ? count : 0;
    std::memcpy(pptr(), text, wanted);
    pbump(static_cast<int>(count));
    return count;
}

int stream::fd_buffer::sync() {
    return fd >= 0 && drain() ? 0 : -1;
}

stream::stream(const std::string& path) : std::ostream(&buffer_) {
    buffer_.fd = create(path);
    if (buffer_.fd < 0) setstate(std::ios::badbit);
}

stream::~stream() {
    if (buffer_.fd < 0) return;
    buffer_.pubsync();
    ::close(buffer_.fd);
}

}  // namespace stavewright::fresh_file
