#pragma once
// The programs that the footer starts (LilyPond, convert-ly, the PDF opener): started directly with an
// argument vector, never through a shell, so that no base name, however odd, can turn into a command.

#include <sys/types.h>

#include <functional>
#include <memory>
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

/// A small process of its own in a child's process group that ends the whole group (SIGKILL) when this
/// program dies, however it dies, or when the guard is released. The kernel ends a tied child when this
/// program is killed, but not what the child started (LilyPond's Ghostscript): the guard sees to the rest.
/// It joins the group and waits for the end of a pipe that only this program holds.
class group_guard {
  public:
    explicit group_guard(pid_t group);
    group_guard(const group_guard&) = delete;
    group_guard& operator=(const group_guard&) = delete;
    ~group_guard() { release(); }

    /// Ends the group now and waits for the guard.
    void release();

  private:
    pid_t pid_ = -1;
    int line_ = -1;
};

/// While one lives, a signal that ends this program (SIGINT, SIGTERM, SIGHUP, SIGQUIT) is noted before it
/// does what it would have done (and before it is passed on to the tied children), so that a wait on
/// something that is no child of ours (the engraving service) ends when the program is interrupted. Where the
/// signal does not end the program (Python notes it for later), `caught()` tells which one came.
class interruption_watch {
  public:
    interruption_watch();
    interruption_watch(const interruption_watch&) = delete;
    interruption_watch& operator=(const interruption_watch&) = delete;
    ~interruption_watch();

    int caught() const;
};

/// A program started from the working directory. Its standard output and error go together into one pipe
/// to us (or to /dev/null); its standard input is a pipe from us or /dev/null, so that a child never takes
/// the user's typed-ahead lines. With `with_reports`, a pipe of its own on the child's descriptor 3 carries
/// what the child reports apart from its messages.
class child_process {
  public:
    child_process(const std::string& program, const std::vector<std::string>& args, bool with_messages,
                  bool with_input, tie how = tie::tied, bool with_reports = false);
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    /// A child still running is stopped (SIGTERM to its group) and waited for.
    ~child_process();

    bool started() const { return outcome_.spawn_error == 0; }
    int messages() const { return messages_; }
    int input() const { return input_; }
    int reports() const { return reports_; }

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
    int reports_ = -1;
    std::unique_ptr<group_guard> guard_;
    bool waited_ = false;
    finished outcome_;
};

/// Runs `program` with `args` from the working directory and waits for it; standard output and error go
/// together to `on_output` as they come, or to /dev/null when there is none.
finished run(const std::string& program, const std::vector<std::string>& args,
             const std::function<void(std::string_view)>& on_output, tie how = tie::tied);

}  // namespace stavewright::processes
