#include "lilypond_messages.hpp"

#include <array>
#include <charconv>
#include <string>

namespace stavewright::lilypond_messages {
namespace {

// What LilyPond says that is no judgement of the input:
// - "programming error" lines (and the "continuing, cross fingers" that follows them) are LilyPond's own
//   internal checks, for example for hairpins that autochange spreads over two staves;
// - layout warnings: a hairpin that the spacing leaves too short to draw ("crescendo too small"), a beam
//   whose slope LilyPond has to guess, a page that holds more staves than fit and is compressed, a stem
//   direction that LilyPond computed itself and found undecided (no routine sets one where it is reported:
//   a tied low note that autochange moves between the staves), a tuplet bracket left out because the tuplet
//   holds only spacer rests, a slur that cannot avoid a pitched trill's accidental, a stem that a narrow
//   beam leaves oddly long, rests of three or more voices that meet on one staff and find no room apart
//   (staves joined as voices rest together as written);
// - a MIDI instrument name that LilyPond does not know (a midi_instrument the caller gave).
constexpr std::array<std::string_view, 13> no_judgement = {
    "programming error",
    "direction of grob Stem must be UP or DOWN",
    "omitting tuplet bracket with neither left nor right bound",
    "Ignoring grob for slur: TrillPitchAccidental",
    "weird stem size, check for narrow beams",
    "too many colliding rests",
    "may not find good beam slope",
    "has been compressed",
    "compressing over-full page",
    "crescendo too small",
    "decrescendo too small",
    "continuing, cross fingers",
    "no such MIDI instrument",
};

}  // namespace

bool is_warning(std::string_view line) {
    return line.find("warning:") != std::string_view::npos;
}

bool no_judgement_of_input(std::string_view line) {
    for (const auto text : no_judgement)
        if (line.find(text) != std::string_view::npos) return true;
    return false;
}

Warning as_record(std::string_view line) {
    constexpr std::string_view mark = "warning:";
    const std::size_t at = line.find(mark);
    Warning record;
    record.about_input = !no_judgement_of_input(line);
    std::string_view text = line.substr(at == std::string_view::npos ? 0 : at + mark.size());
    while (text.starts_with(' ')) text.remove_prefix(1);
    record.text = std::string(text);
    if (at == std::string_view::npos) return record;
    // "<file>:<line>:<column>: " before the mark; the file may hold colons of its own (a directory's).
    std::string_view place = line.substr(0, at);
    if (!place.ends_with(": ")) return record;
    place.remove_suffix(2);
    const auto number_after_last_colon = [&place](int& into) {
        const std::size_t colon = place.rfind(':');
        if (colon == std::string_view::npos) return false;
        const auto digits = place.substr(colon + 1);
        const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), into);
        if (problem != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return false;
        place = place.substr(0, colon);
        return true;
    };
    int column = 0, line_number = 0;
    if (number_after_last_colon(column) && number_after_last_colon(line_number)) {
        record.file = std::string(place);
        record.line = line_number;
        record.column = column;
    }
    return record;
}

std::optional<std::string> first_about_input(const std::vector<std::string>& warnings) {
    for (const auto& warning : warnings)
        if (!no_judgement_of_input(warning)) return warning;
    return std::nullopt;
}

std::string visible(std::string_view text) {
    constexpr std::string_view hex = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    const auto escape = [&](unsigned byte) {
        shown += "\\x";
        shown += hex[byte >> 4];
        shown += hex[byte & 0xf];
    };
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto byte = static_cast<unsigned char>(text[k]);
        const unsigned next = k + 1 < text.size() ? static_cast<unsigned char>(text[k + 1]) : 0U;
        if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7f) {
            escape(byte);
        } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            escape(byte);
            escape(next);
            ++k;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

std::string report(const std::vector<std::string>& warnings, const std::string& score,
                   const std::string& log) {
    if (warnings.empty()) return {};
    constexpr std::size_t shown = 5;
    std::string text = "LilyPond gave " + std::to_string(warnings.size()) +
                       (warnings.size() == 1 ? " warning" : " warnings") + " on " + score +
                       " (every message is in " + log + "):\n";
    for (std::size_t k = 0; k < warnings.size() && k < shown; ++k) text += "  " + warnings[k] + "\n";
    if (warnings.size() > shown) text += "  ... and " + std::to_string(warnings.size() - shown) + " more\n";
    return visible(text);
}

}  // namespace stavewright::lilypond_messages
