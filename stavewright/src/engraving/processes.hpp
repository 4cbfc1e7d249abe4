#pragma once
// The programs that the footer starts (LilyPond, convert-ly, the PDF opener): started directly with an
// argument vector, never through a shell, so that no base name, however odd, can turn into a command.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace stavewright::processes {

struct finished {
    int spawn_error = 0;  ///< non-zero when the program could not be started
    int exit_code = -1;   ///< -1 when it did not exit normally
    int signal = 0;       ///< the signal that stopped it, if one did
};

/// Whether a child lives only as long as this program's part in it. A tied child (LilyPond, convert-ly)
/// runs in a process group of its own; a signal that ends this program (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
/// is passed on to that group first, and the kernel kills the child when this program dies without a chance
/// to pass anything on (SIGKILL, a crash). A free child (the PDF opener, whose viewer stays open) is
/// neither.
enum class tie { tied, free };

/// A program started from the working directory. Its standard output and error go together into one pipe
/// to us (or to /dev/null); its standard input is a pipe from us or /dev/null, so that a child never takes
/// the user's typed-ahead lines.
class child_process {
  public:
    child_process(const std::string& program, const std::vector<std::string>& args, bool with_messages,
                  bool with_input, tie how = tie::tied);
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    /// A child still running is stopped (SIGTERM to its group) and waited for.
    ~child_process();

    bool started() const { return outcome_.spawn_error == 0; }
    int messages() const { return messages_; }
    int input() const { return input_; }

    void close_input();

    /// Reads one piece of the child's messages into `on_output`; false at their end.
    bool read_messages(const std::function<void(std::string_view)>& on_output);

    /// Passes every message on to `on_output` until the child closes its end, then waits for it.
    finished finish(const std::function<void(std::string_view)>& on_output);

    finished wait();

    /// Asks the child (and what it started, for a tied child) to stop, with SIGTERM.
    void terminate();

  private:
    pid_t pid_ = -1;
    bool tied_ = true;
    int messages_ = -1;
    int input_ = -1;
    bool waited_ = false;
    finished outcome_;
};

/// Runs `program` with `args` from the working directory and waits for it; standard output and error go
/// together to `on_output` as they come, or to /dev/null when there is none.
finished run(const std::string& program, const std::vector<std::string>& args,
             const std::function<void(std::string_view)>& on_output, tie how = tie::tied);

}  // namespace stavewright::processes
