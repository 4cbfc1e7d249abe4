#pragma once
// One LilyPond started once with the Scheme of share/stavewright/stavewright-engrave.scm, which forks a fresh
// child for every score it is given. The batch engraver and the engraving service keep a few of them.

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

/// Whether a directory can be named to a worker: its requests are lines of "<directory><TAB><file>".
bool fits_request(const std::string& directory, const std::string& file);

class lilypond_worker {
  public:
    lilypond_worker(const std::string& lilypond, const std::string& scheme);

    bool started() const { return lilypond_->started(); }
    bool busy() const { return busy_; }
    int messages() const { return lilypond_->messages(); }
    /// How the worker's LilyPond ended.
    std::string died();

    /// Has the worker's child engrave `file` in `directory` (absolute); false when LilyPond no longer takes
    /// any.
    bool take(const std::string& directory, const std::string& file);

    /// Reads what LilyPond said: the score's messages go to `message`, and `ended` hears the outcome once the
    /// child has ended. False when the worker's LilyPond itself has ended.
    bool read(const std::function<void(std::string_view)>& message,
              const std::function<void(const processes::finished&)>& ended);

    /// Closes its input: the LilyPond ends once its score is done.
    void stop() { lilypond_->close_input(); }

  private:
    std::unique_ptr<processes::child_process> lilypond_;
    bool busy_ = false;
    std::string received_;
};

}  // namespace stavewright::engrave
