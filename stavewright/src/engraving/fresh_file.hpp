#pragma once
// Files that a run writes are its own: each is created new, never written through a link and never into a
// file that someone else created under the name.

#include <fcntl.h>
#include <sys/types.h>

#include <memory>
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
        static constexpr std::size_t size = std::size_t{1} << 16;  // a few system calls for a large file
        int fd = -1;
        std::unique_ptr<char[]> space = std::make_unique_for_overwrite<char[]>(size);
        fd_buffer();
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;
        bool drain();
        bool write_all(const char* text, std::size_t count);
    };
    fd_buffer buffer_;
};

}  // namespace stavewright::fresh_file
