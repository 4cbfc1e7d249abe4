#pragma once
// One LilyPond started once with the Scheme of share/stavewright/stavewright-engrave.scm, which forks a fresh
// child for every score it is given. The batch engraver and the engraving service keep a few of them.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "processes.hpp"

namespace stavewright::engrave {

/// The Scheme that every worker loads, installed under <prefix>/share/stavewright beside <prefix>/bin (the
/// build tree has the same layout).
std::optional<std::string> scheme_file();

/// Whether a directory can be named to a worker: its requests are lines of "<directory><TAB><file>" (and
/// "<TAB><formats>" where page images are asked for), and a NUL would cut the names short.
bool fits_request(const std::string& directory, const std::string& file);

/// How long a score's LilyPond may say nothing before it is taken for one that loops and is stopped, in the
/// batch engraver and the service alike. LilyPond reports each stage of its work and every few bars as it
/// interprets them; its silent stages (breaking the pages, Ghostscript) take a second or two on the scores
/// the tests engrave, and the default of 300 s leaves room for scores far larger, so that no engraving that
/// progresses is cut. STAVEWRIGHT_ENGRAVE_SILENCE_LIMIT (seconds) changes it.
std::chrono::seconds silence_limit();

/// What a score stopped for its silence is told: "LilyPond said nothing for 300 s, so its score was stopped".
std::string silenced(std::chrono::seconds limit);

class lilypond_worker {
  public:
    lilypond_worker(const std::string& lilypond, const std::string& scheme);

    ~lilypond_worker();
    lilypond_worker(const lilypond_worker&) = delete;
    lilypond_worker& operator=(const lilypond_worker&) = delete;

    bool started() const { return lilypond_->started(); }
    bool busy() const { return busy_; }
    /// The descriptor to wait on: readable when LilyPond said something, reported, or ended.
    int messages() const { return ready_; }
    /// The process group of the child that engraves the score in hand (its pid); 0 when there is none yet.
    pid_t child_group() const { return child_group_; }
    /// How the worker's LilyPond ended.
    std::string died();

    /// Has the worker's child engrave `file` in `directory` (absolute), with the page images that `formats`
    /// names (page_images::worker_formats; empty for a PDF alone); false when LilyPond no longer takes any.
    bool take(const std::string& directory, const std::string& file, const std::string& formats = {});

    /// Reads what LilyPond said: the score's messages go to `message`, and `ended` hears the outcome once the
    /// child has ended, after every message the child wrote. False when the worker's LilyPond itself has
    /// ended.
    bool read(const std::function<void(std::string_view)>& message,
              const std::function<void(const processes::finished&)>& ended);

    /// Closes its input: the LilyPond ends once its score is done.
    void stop() { lilypond_->close_input(); }

    /// Ends the score in hand at once: its child's group, or the worker's LilyPond itself where no child
    /// has been reported yet (the score then fails with the worker).
    void end_score();

  private:
    bool read_messages(const std::function<void(std::string_view)>& message, std::size_t at_most);

    std::unique_ptr<processes::child_process> lilypond_;
    int ready_ = -1;  ///< an epoll descriptor over the messages and the reports
    bool busy_ = false;
    pid_t child_group_ = 0;
    std::string reported_;  ///< the reports' bytes, until a line is whole
};

}  // namespace stavewright::engrave
