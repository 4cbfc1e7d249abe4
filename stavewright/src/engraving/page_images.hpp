#pragma once
// Page images of the engraved score, SVG and PNG, beside the PDF or instead of it: what LilyPond is asked
// for, the second pass that SVG needs, and the pages it wrote, named as LilyPond names them.
//
// LilyPond 2.24 makes PDF and PNG pages in one go (its PostScript goes through Ghostscript once for both,
// "--formats=pdf,png"), but SVG comes from a backend of its own that makes nothing else. One LilyPond process
// still does both: after the score it reads a small file that switches the backend to SVG and includes the
// score again, which saves a second start-up of LilyPond (two seconds and more).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stavewright::page_images {

/// What the printed score is engraved into.
struct request {
    bool pdf = true;                      ///< the PDF
    bool svg = false;                     ///< SVG pages
    std::optional<int> png_resolution{};  ///< PNG pages at this many dots per inch
    bool any_pages() const { return svg || png_resolution.has_value(); }
    /// Whether the pages need the second pass: SVG together with a PDF or PNG pages.
    bool svg_pass() const { return svg && (pdf || png_resolution); }
};

/// The lowest and highest PNG resolution taken, in dots per inch.
constexpr int min_png_resolution = 10;
constexpr int max_png_resolution = 2400;

/// LilyPond's arguments for the formats of the first pass, placed before its input; none for a PDF alone,
/// so that a plain engraving starts LilyPond as it always did.
std::vector<std::string> format_arguments(const request& wanted);

/// The text of the second pass's input: the SVG backend for what follows, then the score included by
/// `included` (a name LilyPond finds from its output directory, or an absolute path).
std::string svg_pass_text(const std::string& version, const std::string& included);

/// The formats of `wanted` as a LilyPond worker of stavewright-engrave takes them with a score: "pdf", "svg"
/// and "png<dots per inch>", those asked for in that order, joined by commas; empty for a PDF alone. A
/// worker's child engraves the page images as one LilyPond started with the footer's arguments does, the SVG
/// pages being its second pass over the same text.
std::string worker_formats(const request& wanted);

/// The request that `text` names as worker_formats gives it; none for any other text (empty included: a
/// PDF alone needs no formats).
std::optional<request> from_worker_formats(std::string_view text);

/// The name of the second pass's input beside LilyPond's output name `output`.
std::string svg_pass_input(const std::string& output);

/// The messages of the SVG pages that concern the library only, each with its new line: LilyPond warns that
/// its SVG backend ignores the other formats of the run (the PDF it makes by default, among them).
std::vector<std::string> svg_pass_chatter(const request& wanted);

/// The pages LilyPond wrote under the output name `output` with `extension` (".svg" or ".png"), in page
/// order: "<output>.svg" for one page, "<output>-1.svg", "<output>-2.svg", ... for several ("<output>.png",
/// "<output>-page1.png", ... for PNG).
std::vector<std::string> written(const std::string& output, const std::string& extension);

/// Moves the pages in `pages` (written under the output name `output`) to the same names under
/// `base` (a path without extension), then removes every other page of `base` with that extension, so that
/// the pages of an earlier engraving with more pages, or one page where there are several now, do not
/// linger among the new ones. Returns the new names in page order, or fills `problem`.
std::vector<std::string> take(const std::vector<std::string>& pages, const std::string& output,
                              const std::string& base, const std::string& extension,
                              std::optional<std::string>& problem);

}  // namespace stavewright::page_images
