#pragma once
// Files that a run writes are its own: each is created new, never written through a link and never into a
// file that someone else created under the name.

#include <fcntl.h>
#include <sys/types.h>

#include <ostream>
#include <streambuf>
#include <string>

namespace stavewright::fresh_file {

/// Creates `path` for writing as a new file: a file or symbolic link of that name is removed first (a link's
/// target stays as it is), and the file is then created exclusively, without following a link planted
/// meanwhile. A device that holds the name (such as /dev/null) is opened as it is; a FIFO or socket is
/// refused (EEXIST) and never opened, so that nothing waits on it. Returns the
/// descriptor (close-on-exec), open for `access` (O_WRONLY or O_RDWR), or -1 with errno set.
int create(const std::string& path, mode_t mode = 0666, int access = O_WRONLY);

/// An output stream on a file made by create(); `is_open()` tells whether the file could be made.
class stream : public std::ostream {
  public:
    explicit stream(const std::string& path);
    ~stream() override;
    stream(const stream&) = delete;
    stream& operator=(const stream&) = delete;

    bool is_open() const { return buffer_.fd >= 0; }

  private:
    struct fd_buffer final : std::streambuf {
        int fd = -1;
        char space[4096];
        fd_buffer();
        int_type overflow(int_type c) override;
        int sync() override;
        bool drain();
    };
    fd_buffer buffer_;
};

}  // namespace stavewright::fresh_file
