#pragma once
// The engraving of a finished score file, for the footer: run LilyPond on it (or hand it to the service),
// open the PDF, tell the warnings. Nothing here writes to standard output: the footer flushes its echo before
// these write to standard error, so that the two arrive in their order.

#include <optional>
#include <string>
#include <vector>

#include "page_images.hpp"

namespace stavewright::engraver {

struct result {
    enum class outcome { engraved, engraver_missing, failed };
    outcome what = outcome::failed;
    std::string detail;  ///< for failed: LilyPond's first error line, or what else went wrong
    std::vector<std::string> warnings{};  ///< for engraved: LilyPond's warning lines, in their order, each once
    bool through_service = false;         ///< for engraved: the engraving service engraved it
    std::vector<std::string> svg_pages{};  ///< for engraved: the SVG pages, in page order
    std::vector<std::string> png_pages{};  ///< for engraved: the PNG pages, in page order
    /// for engraved: why the page images asked for were not made (the PDF and MIDI file were)
    std::optional<std::string> pages_problem{};
};

/// Engraves "<base_name>.LY" into "<base_name>.pdf" and "<base_name>.midi" beside it. LilyPond is started
/// directly (no shell) from the working directory; its messages go to "<base_name>.log" (and to standard
/// error while that is a terminal). When the installed LilyPond is newer than the syntax the library writes,
/// a converted temporary copy is engraved under the base name and the score file stays byte for byte as
/// written. `expect_pdf` and `expect_midi` say which files must appear. The new files replace the earlier
/// ones only when the whole run succeeded: a failed or crashed LilyPond leaves those of the previous
/// engraving as they were.
/// The score file lies in `directory` when one is given (its PDF, MIDI and log go beside it there).
/// `pages` asks for page images of the printed score (SVG, PNG), beside the PDF or instead of it; they
/// replace all pages of an earlier engraving of the score, as the PDF does. An engraving with page images
/// is done here, never through the service, which cannot make them yet.
result engrave(const std::string& base_name, bool expect_pdf, bool expect_midi,
               const std::string& directory = {}, const page_images::request& pages = {});

/// Opens "<base_name>.pdf" (in `directory` when one is given) with the desktop's opener where there is one; a
/// missing opener is not an error.
void open_pdf(const std::string& base_name, const std::string& directory = {});

/// Tells on standard error, whatever it is connected to, how many warnings LilyPond gave on `score` and the
/// first few of them (each naming the score file, line and column where LilyPond gives them); nothing when
/// it gave none. Every message stays in `log`.
void report_warnings(const std::vector<std::string>& warnings, const std::string& score,
                     const std::string& log);

}  // namespace stavewright::engraver
