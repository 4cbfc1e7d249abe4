#pragma once
// What LilyPond's messages say about a score: which lines are warnings, and which of those judge the input
// (a failed bar check, a slur, tie, hairpin or pedal left open, a construct it does not know or skips) rather
// than the layout or LilyPond itself. The footer reports the warnings and, when asked, refuses a score with
// warnings about its input, and so does stavewright-engrave; the check of generated scores uses the same
// judgement.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stavewright/stavewright.hpp"

namespace stavewright::lilypond_messages {

/// Whether the line is one of LilyPond's warnings ("<file>:<line>:<column>: warning: ..." or "warning: ...").
bool is_warning(std::string_view line);

/// Whether the line says nothing against the input: a layout warning (a compressed page, a beam slope to
/// guess, a hairpin too small to draw, ...), one of LilyPond's internal checks, or a MIDI instrument it does
/// not know.
bool no_judgement_of_input(std::string_view line);

/// A warning line as a record: "Score.LY:15:15: warning: barcheck failed at: 3/4" gives the file, line,
/// column and text; "warning: ..." the text alone.
Warning as_record(std::string_view line);

/// The first of the warning lines that judges the input, which a strict engraving refuses; nullopt when none
/// does.
std::optional<std::string> first_about_input(const std::vector<std::string>& warnings);

/// The text as it is told on a console: a control character that a terminal would act on (ESC, BEL, a
/// carriage return, DEL, or one of the C1 controls U+0080 to U+009F in UTF-8) becomes the escape of its
/// bytes, "\x1b" for ESC; tabs and line ends stay, and so does every other byte. The log keeps the text as
/// it came.
std::string visible(std::string_view text);

/// How many warnings LilyPond gave on `score` and the first few of them, each on a line of its own
/// ("LilyPond gave 2 warnings on Bar_Check.LY (every message is in Bar_Check.log):" and the lines), as
/// visible() shows them; empty when it gave none. The footer and stavewright-engrave tell it alike.
std::string report(const std::vector<std::string>& warnings, const std::string& score,
                   const std::string& log);

}  // namespace stavewright::lilypond_messages
