// convert-ly's rules from 2.17.97 to 2.24.0, as convert-ly 2.24.1 applies them, for the text the library
// writes. Each rule either reproduces exactly what convert-ly's regular expressions do or refuses the text:
// a rule that cannot touch the text passes it on unchanged only where none of the words that its expressions
// need is in it, and the forms the library writes that a rule does change are rewritten as convert-ly
// rewrites them (checked against convert-ly on the generated scores, the examples and the golden files).
// Refusing costs a start of convert-ly; a wrong yes would engrave something else than convert-ly's text.
//
// Python's \s also takes characters beyond ASCII (a no-break space, for one): wherever an expression could
// run over white space, a byte beyond ASCII makes the rule refuse.

#include "native_conversion.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace stavewright::native_conversion {
namespace {

using version = std::array<int, 3>;

std::string version_name(const version& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
}

// ---------------------------------------------------------------------------------------------------------
// Reading the text as convert-ly's expressions do

bool contains(std::string_view s, std::string_view word) {
    return s.find(word) != std::string_view::npos;
}

bool contains_any(std::string_view s, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [s](std::string_view w) { return contains(s, w); });
}

bool beyond_ascii(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// ASCII white space as Python's \s takes it (the text holds no \r and no \x1c-\x1f, see convert()).
bool space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/// Where \s* that starts at `at` ends; nothing where a byte beyond ASCII could be white space to Python.
std::optional<std::size_t> after_spaces(std::string_view s, std::size_t at) {
    while (at < s.size() && space(s[at])) ++at;
    if (at < s.size() && beyond_ascii(s[at])) return std::nullopt;
    return at;
}

/// Every place where `word` occurs, left to right.
template <typename F>
bool each_place(std::string_view s, std::string_view word, F&& check) {
    for (std::size_t at = s.find(word); at != std::string_view::npos; at = s.find(word, at + 1)) {
        if (!check(at + word.size())) return false;
    }
    return true;
}

/// re.sub with a pattern without special characters.
void replace_all(std::string& s, std::string_view old_text, std::string_view new_text) {
    for (std::size_t at = s.find(old_text); at != std::string::npos;
         at = s.find(old_text, at + new_text.size()))
        s.replace(at, old_text.size(), new_text);
}

/// A piece of the library's own text and what one rule makes of it, as a whole.
struct fragment {
    std::string_view old_text;
    std::string_view new_text;
};

/// Whether every place in `places` (start and length) lies inside an occurrence of one of the fragments.
bool inside_fragments(std::string_view s, const std::vector<std::pair<std::size_t, std::size_t>>& places,
                      std::initializer_list<fragment> fragments) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const auto& f : fragments) {
        for (std::size_t at = s.find(f.old_text); at != std::string_view::npos;
             at = s.find(f.old_text, at + f.old_text.size()))
            spans.emplace_back(at, at + f.old_text.size());
    }
    return std::all_of(places.begin(), places.end(), [&spans](const auto& place) {
        return std::any_of(spans.begin(), spans.end(), [&place](const auto& span) {
            return span.first <= place.first && place.first + place.second <= span.second;
        });
    });
}

std::vector<std::pair<std::size_t, std::size_t>> places_of(std::string_view s,
                                                           std::initializer_list<std::string_view> words) {
    std::vector<std::pair<std::size_t, std::size_t>> places;
    for (const auto word : words) {
        for (std::size_t at = s.find(word); at != std::string_view::npos; at = s.find(word, at + 1))
            places.emplace_back(at, word.size());
    }
    return places;
}

/// The string that opens at `at` (a double quote), without its quotes; nothing where it does not close.
std::optional<std::string_view> quoted(std::string_view s, std::size_t at) {
    if (at >= s.size() || s[at] != '"') return std::nullopt;
    const std::size_t close = s.find('"', at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return s.substr(at + 1, close - at - 1);
}

// ---------------------------------------------------------------------------------------------------------
// The rules' pieces that the library's text meets

/// \<command> #"4." -> \<command> {4.}: convert_string_to_duration_for_command, which 2.21.0 runs for \note
/// and 2.23.1 for \rest. Its Scheme form (#:note "4.") is refused.
bool string_durations(std::string& s, std::string_view command) {
    static constexpr std::array<std::string_view, 12> durations{
        "1", "2", "4", "8", "16", "32", "64", "128", "256", "breve", "longa", "maxima"};
    const std::string markup = "\\" + std::string(command);
    for (std::size_t at = s.find(markup); at != std::string::npos; at = s.find(markup, at + 1)) {
        const auto quote_at = after_spaces(s, at + markup.size());
        if (!quote_at) return false;
        std::size_t open = *quote_at;
        if (open < s.size() && s[open] == '#') ++open;
        if (open >= s.size() || s[open] != '"') continue;
        for (const auto duration : durations) {
            if (s.compare(open + 1, duration.size(), duration) != 0) continue;
            const auto dots_at = after_spaces(s, open + 1 + duration.size());
            if (!dots_at) return false;
            std::size_t close = *dots_at;
            while (close < s.size() && s[close] == '.') ++close;
            if (close >= s.size() || s[close] != '"') continue;
            const bool named = !duration.empty() && ascii_letter(duration[0]);
            const std::string replacement = markup + s.substr(at + markup.size(), *quote_at - at - markup.size()) +
                                            "{" + (named ? "\\" : "") + std::string(duration) +
                                            s.substr(*dots_at, close - *dots_at) + "}";
            s.replace(at, close + 1 - at, replacement);
            break;
        }
    }
    const std::string scheme = "#:" + std::string(command);
    return each_place(s, scheme, [&s](std::size_t after) {
        if (after < s.size() && beyond_ascii(s[after])) return false;
        if (after >= s.size() || !space(s[after])) return true;
        const auto next = after_spaces(s, after);
        return next && *next < s.size() && s[*next] != '#' && s[*next] != '"';
    });
}

/// Whether no \bar is followed by one of these strings (\bar\s*"<string>").
bool no_bar_with(std::string_view s, std::initializer_list<std::string_view> strings) {
    return each_place(s, "\\bar", [&](std::size_t after) {
        const auto open = after_spaces(s, after);
        if (!open) return false;
        const auto text = quoted(s, *open);
        return !text || std::find(strings.begin(), strings.end(), *text) == strings.end();
    });
}

/// Whether some `keyword` is followed by white space and then by one of `starts`, or by a byte beyond ASCII
/// where that could be white space.
bool followed_after_space(std::string_view s, std::string_view keyword, std::string_view starts) {
    return !each_place(s, keyword, [&](std::size_t after) {
        if (after < s.size() && beyond_ascii(s[after])) return false;
        if (after >= s.size() || !space(s[after])) return true;
        const auto next = after_spaces(s, after);
        return next && (*next >= s.size() || starts.find(s[*next]) == std::string_view::npos);
    });
}

/// Whether some `keyword` is followed, after optional white space, by one of `starts`.
bool followed(std::string_view s, std::string_view keyword, std::string_view starts) {
    return !each_place(s, keyword, [&](std::size_t after) {
        const auto next = after_spaces(s, after);
        return next && (*next >= s.size() || starts.find(s[*next]) == std::string_view::npos);
    });
}

// ---------------------------------------------------------------------------------------------------------
// The rules, each named after what convert-ly's own rule says it does

// The slash of slashed grace notes, the only music function the library defines with parser and location.
constexpr std::string_view slash_function_body = R"form(    (number? number? number?)
    (remove-grace-property 'Voice 'Stem 'direction)
    #{ 
      \once \override Stem #'stencil =
      #(lambda (grob)
         (let ((stil (ly:stem::print grob))
               (column (ly:grob-parent grob X)))
           (if (or (not (ly:stencil? stil))
                   (ly:stencil-empty? stil)
                   (ly:grob? (ly:grob-object column 'rest)))
               empty-stencil
               (let* ((extent (ly:stencil-extent stil Y))
                      (stem-length (- (cdr extent) (car extent)))
                      (line-dy (* stem-length stem-fraction))
                      (line-dy-with-protrusions (+ line-dy (* 2 protrusion)))
                      (angle (degrees->radians ang))
                      (line-dx (/ line-dy-with-protrusions
                                  (tan angle)))
                      (protrusion-dx (/ protrusion (tan angle)))
                      (dir (ly:grob-property grob 'direction))
                      (corr (if (= dir 1) (car extent) (cdr extent)))
                      (start-x (- protrusion-dx))
                      (start-y (+ corr
                                  (* dir (- stem-length
                                            (+ line-dy protrusion)))))
                      (line
                       (grob-interpret-markup grob
                        (make-translate-markup
                         (cons start-x start-y)
                         (make-draw-line-markup
                          (cons line-dx
                                (* dir line-dy-with-protrusions)))))))
                 (ly:stencil-add stil line)))))
    #}))form";
const std::string slash_function_old =
    "#(define-music-function (parser location ang stem-fraction protrusion)\n" + std::string(slash_function_body);
const std::string slash_function_new =
    "#(define-music-function (ang stem-fraction protrusion)\n" + std::string(slash_function_body);

// (make-relative (a b) b ...) -> make-relative (a b) #{ a b #}...
bool make_relative(std::string& s) {
    return !contains(s, "(make-relative");
}

// \lyricsto \new/\context/... -> \new/\context/... \lyricsto
bool lyricsto_order(std::string& s) {
    return !contains(s, "\\lyricsto");
}

// keySignature -> keyAlterations
bool key_alterations(std::string& s) {
    return !contains_any(s, {"keySignature", "lastKeySignature", "localKeySignature"});
}

// thin-kern -> segno-kern
bool segno_kern(std::string& s) {
    return !contains(s, "thin-kern");
}

// implicitTimeSignatureVisibility, csharp -> c-sharp, TimeSignature style #'() -> #'numbered. A note name
// with "sharp" or "flat" is one only where no letter stands before it (before_id).
bool note_names_with_dash(std::string& s) {
    if (contains(s, "implicitTimeSignatureVisibility")) return false;
    if (contains(s, "#'()") && contains(s, "style")) return false;
    for (const std::string_view tail : {"sharp", "flat"}) {
        for (std::size_t at = s.find(tail); at != std::string::npos; at = s.find(tail, at + 1)) {
            if (at == 0 || s[at - 1] < 'a' || s[at - 1] > 'g') continue;
            if (at == 1 || !ascii_letter(s[at - 2])) return false;
        }
    }
    return true;
}

// whiteout -> whiteout-box; (define-xxx-function (parser location ...) -> (define-xxx-function (...);
// (xxx ... parser ...) -> (xxx ... ...); ChordNameVoice -> ChordNames. Without "parser" outside the library's
// slash function, the parser rules change nothing else; its body holds neither "parser" nor "location".
bool parser_arguments(std::string& s) {
    if (contains_any(s, {"whiteout", "ChordNameVoice"})) return false;
    const auto places = places_of(s, {"parser", "(define-music-function", "(define-event-function",
                                      "(define-scheme-function", "(define-void-function"});
    if (!inside_fragments(s, places, {{slash_function_old, slash_function_new}})) return false;
    replace_all(s, slash_function_old, slash_function_new);
    return true;
}

// music-has-type -> music-is-of-type?, \applyOutput #'Context -> \applyOutput Context
bool music_is_of_type(std::string& s) {
    return !contains_any(s, {"music-has-type", "\\applyOutput"});
}

// c:5.x, c:5^x, c:sus -> c:3.5.x, c:3.5^x, c:5
bool chord_fifths(std::string& s) {
    return !contains_any(s, {":5.", ":5^", ":3.5", ":sus", ":1.5"});
}

// partcombine*Once -> \once \partcombine*
bool partcombine_once(std::string& s) {
    return !contains(s, "\\partcombine");
}

// whiteout-box -> whiteout
bool whiteout_again(std::string& s) {
    return !contains(s, "whiteout");
}

// ...-spacing #'prop... = -> ...-spacing.prop... =
bool spacing_paths(std::string& s) {
    for (const std::string_view name :
         {"markup-markup-spacing", "markup-system-spacing", "score-markup-spacing", "last-bottom-spacing",
          "score-system-spacing", "system-system-spacing", "top-markup-spacing", "top-system-spacing"}) {
        if (followed_after_space(s, name, "#")) return false;
    }
    return true;
}

// \time #'(2 3) ... -> \time 2,3 ...
bool time_lists(std::string& s) {
    return !contains(s, "beatStructure") && !followed(s, "\\time", "#");
}

// \context ... \modification -> \context ... \with \modification. Context modifications of the score's own
// (NAME = \with ...) would join the two the rule knows.
bool with_modifications(std::string& s) {
    if (contains_any(s, {"\\RemoveEmptyStaves", "\\RemoveAllEmptyStaves"})) return false;
    for (std::size_t at = s.find("\\with"); at != std::string::npos; at = s.find("\\with", at + 1)) {
        std::size_t before = at;
        while (before > 0 && space(s[before - 1])) --before;
        if (before > 0 && (s[before - 1] == '=' || beyond_ascii(s[before - 1]))) return false;
    }
    return true;
}

// id -> output-attributes.id for \tweak, \override, \overrideProperty and \revert: a path of words, each
// followed by a dot, and then "id".
bool output_attributes(std::string& s) {
    for (const std::string_view keyword : {"\\tweak", "\\override", "\\revert"}) {
        const bool refused = !each_place(s, keyword, [&s](std::size_t after) {
            if (s.compare(after, 8, "Property") == 0) after += 8;
            if (after < s.size() && beyond_ascii(s[after])) return false;
            if (after >= s.size() || !space(s[after])) return true;
            auto at = after_spaces(s, after);
            while (at) {
                if (s.compare(*at, 2, "id") == 0) return false;
                std::size_t end = *at;
                if (end >= s.size() || !ascii_letter(s[end])) return end >= s.size() || !beyond_ascii(s[end]);
                while (end < s.size() && (ascii_letter(s[end]) ||
                                          ((s[end] == '-' || s[end] == '_') && end + 1 < s.size() &&
                                           ascii_letter(s[end + 1]))))
                    ++end;
                if (end < s.size() && beyond_ascii(s[end])) return false;
                const auto dot = after_spaces(s, end);
                if (!dot) return false;
                if (*dot >= s.size() || s[*dot] != '.') return true;
                at = after_spaces(s, *dot + 1);
            }
            return false;
        });
        if (refused) return false;
    }
    return true;
}

// \language "deutsch": beh -> heh
bool deutsch_beh(std::string& s) {
    return !contains(s, "\\language");
}

// \note #"4." -> \note {4.}, \markup-command #" -> \markup-command ", \partcombine* -> \partCombine,
// \autochange -> \autoChange, scripts.trilelement -> scripts.trillelement, \fermataMarkup -> \fermata,
// remove \powerChords, \compressFullBarRests -> \compressEmptyMeasures
bool durations_and_renamings(std::string& s) {
    if (!string_durations(s, "note")) return false;
    if (contains(s, "(tuplet-number::")) return false;
    for (const std::string_view command :
         {"\\fret-diagram", "\\fret-diagram-terse", "\\harp-pedal", "\\justify-string", "\\lookup",
          "\\musicglyph", "\\postscript", "\\simple", "\\tied-lyric", "\\verbatim-file", "\\with-url",
          "\\wordwrap-string", "\\discant", "\\freeBass", "\\stdBass", "\\stdBassIV", "\\stdBassV",
          "\\stdBassVI"}) {
        if (followed(s, command, "#$")) return false;
    }
    if (contains_any(s, {"\\partcombine", "\\powerChords", "\"scripts.trilelement\"", "#banter-chordnames",
                         "#jazz-chordnames"}))
        return false;
    replace_all(s, "\\autochange", "\\autoChange");
    replace_all(s, "\\fermataMarkup", "\\fermata");
    replace_all(s, "\\compressFullBarRests", "\\compressEmptyMeasures");
    replace_all(s, "\\expandFullBarRests", "\\expandEmptyMeasures");
    return true;
}

// \tocItem "string" -> \tocItem \markup "string"
bool toc_item_markup(std::string& s) {
    return !contains(s, "\\tocItem");
}

// a release: nothing changes
bool release(std::string&) {
    return true;
}

// triangle, do, re and ti note heads; bar lines "S" and "S-|"; \rest "4." -> \rest {4.}
bool note_heads_and_segno_bars(std::string& s) {
    if (contains_any(s, {"\"noteheads.", "segnoType", "\\rest-by-number"})) return false;
    if (!no_bar_with(s, {"S", "S-|"})) return false;
    return string_durations(s, "rest");
}

// Melody_engraver and Stem.neutral-direction; (scm ...) module names -> (lily ...)
bool melody_engraver(std::string& s) {
    return !contains_any(s, {"Melody_engraver", "(scm "});
}

// glyph-name-alist -> alteration-glyph-name-alist, ly:round-filled-polygon -> ly:round-polygon
bool alteration_glyphs(std::string& s) {
    return !contains_any(s, {"glyph-name-alist", "ly:round-filled-polygon"});
}

// ly:context-now, the Item and Spanner grob pairs, \on-the-fly procedures
bool item_spanner_grobs(std::string& s) {
    return !contains_any(s, {"ly:context-now", "ControlPointItem", "ControlPointSpanner", "ControlPolygonItem",
                             "ControlPolygonSpanner", "FootnoteItem", "FootnoteSpanner", "BalloonTextItem",
                             "BalloonTextSpanner", "ParenthesesItem", "parentheses-item::", "TrillPitchGroup",
                             "\\on-the-fly"});
}

// Mark_tracking_translator (a warning about \consists Mark_engraver)
bool mark_tracking(std::string& s) {
    return !contains(s, "Mark_engraver");
}

// defaultBarType -> measureBarType, markFormatter -> rehearsalMarkFormatter, startRepeatType ->
// startRepeatBarType and the like (plain renamings, in convert-ly's order); articulation names and
// markup->string are refused.
bool bar_type_names(std::string& s) {
    if (contains_any(s, {"make-articulation", "'articulation-type", "dashHat", "dashPlus", "dashDash",
                         "dashBang", "dashLarger", "dashDot", "dashUnderscore", "markup->string"}))
        return false;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> renamings{{
        {"defaultBarType", "measureBarType"},
        {"doubleRepeatSegnoType", "doubleRepeatSegnoBarType"},
        {"doubleRepeatType", "doubleRepeatBarType"},
        {"endRepeatSegnoType", "endRepeatSegnoBarType"},
        {"endRepeatType", "endRepeatBarType"},
        {"fineSegnoType", "fineSegnoBarType"},
        {"fineStartRepeatSegnoType", "fineStartRepeatSegnoBarType"},
        {"markFormatter", "rehearsalMarkFormatter"},
        {"segnoType", "segnoBarType"},
        {"startRepeatSegnoType", "startRepeatSegnoBarType"},
        {"startRepeatType", "startRepeatBarType"},
        {"underlyingRepeatType", "underlyingRepeatBarType"},
        {"ly:grob-spanned-rank-interval", "ly:grob-spanned-column-rank-interval"},
    }};
    for (const auto& [old_name, new_name] : renamings) replace_all(s, old_name, new_name);
    return true;
}

// all-bar-numbers-visible with BarNumber.break-visibility and no \bar "": a warning
bool bar_number_warning(std::string& s) {
    return !(contains(s, "all-bar-numbers-visible") && contains(s, "BarNumber.break-visibility") &&
             !contains(s, "\\bar \"\""));
}

// Removes \consists and \remove of Default_bar_line_engraver, with the spaces and tabs around it and one new
// line after it: [\t ]*\\(consists|remove)\s*"?Default_bar_line_engraver"?[\t ]*\n?
bool remove_default_bar_line_engraver(std::string& s) {
    constexpr std::string_view engraver = "Default_bar_line_engraver";
    std::size_t from = 0;
    while (true) {
        std::size_t at = std::string::npos;
        std::size_t keyword = 0;
        for (const std::string_view word : {"\\consists", "\\remove"}) {
            const std::size_t found = s.find(word, from);
            if (found < at) {
                at = found;
                keyword = word.size();
            }
        }
        if (at == std::string::npos) return true;
        const auto name_at = after_spaces(s, at + keyword);
        if (!name_at) return false;
        std::size_t end = *name_at;
        if (end < s.size() && s[end] == '"') ++end;
        if (s.compare(end, engraver.size(), engraver) != 0) {
            from = at + 1;
            continue;
        }
        end += engraver.size();
        if (end < s.size() && s[end] == '"') ++end;
        while (end < s.size() && (s[end] == ' ' || s[end] == '\t')) ++end;
        if (end < s.size() && s[end] == '\n') ++end;
        std::size_t start = at;
        while (start > from && (s[start - 1] == ' ' || s[start - 1] == '\t')) --start;
        s.erase(start, end - start);
        from = start;
    }
}

// scripts.augmentum, scripts.trillelement, the ly:skyline::get-... functions, Default_bar_line_engraver
bool skyline_and_bar_line_engraver(std::string& s) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> renamings{{
        {"scripts.augmentum", "dots.dotvaticana"},
        {"scripts.trillelement", "scripts.trill_element"},
        {"ly:skyline::get-touching-point", "ly:skyline-touching-point"},
        {"ly:skyline::get-distance", "ly:skyline-distance"},
        {"ly:skyline::get-max-height", "ly:skyline-max-height"},
        {"ly:skyline::get-max-height-position", "ly:skyline-max-height-position"},
        {"ly:skyline::get-height", "ly:skyline-height"},
    }};
    for (const auto& [old_name, new_name] : renamings) replace_all(s, old_name, new_name);
    return remove_default_bar_line_engraver(s);
}

// ly:percent-repeat-item-interface:: -> ly:percent-repeat-interface::, PercentRepeat.X-offset (a warning)
bool percent_repeat_interface(std::string& s) {
    if (contains(s, "PercentRepeat.X-offset")) return false;
    replace_all(s, "ly:percent-repeat-item-interface::", "ly:percent-repeat-interface::");
    return true;
}

// automaticBars, \bar "-", BarType = "-", \featherDurations, Chord_name_engraver, \RemoveEmpty...Context
bool automatic_bars(std::string& s) {
    if (contains_any(s, {"automaticBars", "\\featherDurations", "Chord_name_engraver", "StaffContext"}))
        return false;
    if (!no_bar_with(s, {"-"})) return false;
    return each_place(s, "BarType", [&s](std::size_t after) {
        const auto equals = after_spaces(s, after);
        if (!equals) return false;
        if (*equals >= s.size() || s[*equals] != '=') return true;
        const auto value = after_spaces(s, *equals + 1);
        return value && s.compare(*value, 3, "\"-\"") != 0;
    });
}

// \bar "B" -> \bar "B-|" for B in .| .|: [|: S S.|:, and #' property paths of \override and \revert -> dots.
// Of the paths, the library writes one: the slash function's \override Stem #'stencil.
bool bar_lines_and_dotted_paths(std::string& s) {
    for (std::size_t at = s.find("\\bar"); at != std::string::npos; at = s.find("\\bar", at + 1)) {
        const auto open = after_spaces(s, at + 4);
        if (!open) return false;
        const auto text = quoted(s, *open);
        if (!text || (*text != ".|" && *text != ".|:" && *text != "[|:" && *text != "S" && *text != "S.|:"))
            continue;
        const std::string replacement = "\\bar \"" + std::string(*text) + "-|\"";
        s.replace(at, *open + text->size() + 2 - at, replacement);
    }
    // A path follows a grob (Context.Grob) after white space: \(override|revert)\s+grob\s+#'...
    std::vector<std::pair<std::size_t, std::size_t>> paths;
    for (const std::string_view keyword : {"\\override", "\\revert"}) {
        const bool refused = !each_place(s, keyword, [&](std::size_t after) {
            if (after < s.size() && beyond_ascii(s[after])) return false;
            if (after >= s.size() || !space(s[after])) return true;
            const auto grob = after_spaces(s, after);
            if (!grob) return false;
            if (*grob >= s.size() || !ascii_letter(s[*grob])) return true;
            std::size_t end = *grob;
            while (end < s.size() && (ascii_letter(s[end]) || (s[end] >= '0' && s[end] <= '9') ||
                                      s[end] == '-' || s[end] == '_' || s[end] == '.' || space(s[end])))
                ++end;
            if (end < s.size() && beyond_ascii(s[end])) return false;
            if (s.compare(end, 2, "#'") == 0) paths.emplace_back(after - keyword.size(), keyword.size());
            return true;
        });
        if (refused) return false;
    }
    constexpr fragment stem_stencil{"\\override Stem #'stencil =", "\\override Stem.stencil ="};
    if (!inside_fragments(s, paths, {stem_stencil})) return false;
    replace_all(s, stem_stencil.old_text, stem_stencil.new_text);
    return true;
}

// barAlways = ##t -> forbidBreakBetweenBarLines = ##f, \fine no longer stops iteration, the Divisio grob
bool divisio(std::string& s) {
    if (contains(s, "barAlways")) return false;
    if (contains(s, "\\fine") && contains_any(s, {"\\repeat segno", "\\repeat volta"})) return false;
    return !(contains_any(s, {"GregorianTranscriptionStaff", "GregorianTranscriptionVoice", "MensuralStaff",
                              "MensuralVoice", "VaticanaStaff", "VaticanaVoice"}) &&
             contains_any(s, {"BreathingSign", "Breathing_sign_engraver"}));
}

// filtered-map -> filter-map, barAlways
bool filter_map(std::string& s) {
    return !contains_any(s, {"filtered-map", "barAlways"});
}

// ly:skylines-for-stencil (a warning)
bool skylines_for_stencil(std::string& s) {
    return !contains(s, "ly:skylines-for-stencil");
}

struct rule {
    version number;
    bool (*apply)(std::string&);
};

// convert-ly 2.24.1's rules from 2.17.97 on, in its order; a conversion from before the first of them is
// left to convert-ly.
constexpr version earliest_start{2, 17, 29};
constexpr std::array rules{
    rule{{2, 17, 97}, make_relative},
    rule{{2, 18, 0}, release},
    rule{{2, 19, 2}, lyricsto_order},
    rule{{2, 19, 7}, key_alterations},
    rule{{2, 19, 11}, segno_kern},
    rule{{2, 19, 16}, note_names_with_dash},
    rule{{2, 19, 22}, parser_arguments},
    rule{{2, 19, 24}, music_is_of_type},
    rule{{2, 19, 28}, chord_fifths},
    rule{{2, 19, 29}, partcombine_once},
    rule{{2, 19, 32}, whiteout_again},
    rule{{2, 19, 39}, spacing_paths},
    rule{{2, 19, 40}, time_lists},
    rule{{2, 19, 46}, with_modifications},
    rule{{2, 19, 49}, output_attributes},
    rule{{2, 20, 0}, deutsch_beh},
    rule{{2, 21, 0}, durations_and_renamings},
    rule{{2, 21, 2}, toc_item_markup},
    rule{{2, 22, 0}, release},
    rule{{2, 23, 1}, note_heads_and_segno_bars},
    rule{{2, 23, 2}, melody_engraver},
    rule{{2, 23, 3}, alteration_glyphs},
    rule{{2, 23, 4}, item_spanner_grobs},
    rule{{2, 23, 5}, mark_tracking},
    rule{{2, 23, 6}, bar_type_names},
    rule{{2, 23, 7}, bar_number_warning},
    rule{{2, 23, 8}, skyline_and_bar_line_engraver},
    rule{{2, 23, 9}, percent_repeat_interface},
    rule{{2, 23, 10}, automatic_bars},
    rule{{2, 23, 11}, bar_lines_and_dotted_paths},
    rule{{2, 23, 12}, divisio},
    rule{{2, 23, 13}, filter_map},
    rule{{2, 23, 14}, skylines_for_stencil},
    rule{{2, 24, 0}, release},
};

// ---------------------------------------------------------------------------------------------------------
// What convert-ly does around its rules

/// "N.N.N" as convert-ly's str_to_tuple reads it; nothing for any other form.
std::optional<version> three_numbers(std::string_view text) {
    version v{};
    std::size_t at = 0;
    for (std::size_t part = 0; part < 3; ++part) {
        const std::size_t start = at;
        long value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 6)
            value = value * 10 + (text[at++] - '0');
        if (at == start || (at < text.size() && text[at] >= '0' && text[at] <= '9')) return std::nullopt;
        v[part] = static_cast<int>(value);
        if (part < 2) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
    }
    if (at != text.size()) return std::nullopt;
    return v;
}

/// The \version statements as convert-ly finds them (\\version *"([0-9.]+)"): where each starts and ends,
/// and the numbers between the quotes.
struct version_statement {
    std::size_t start;
    std::size_t end;
    std::string_view numbers;
};

std::vector<version_statement> version_statements(std::string_view s) {
    std::vector<version_statement> found;
    for (std::size_t at = s.find("\\version"); at != std::string_view::npos; at = s.find("\\version", at + 1)) {
        std::size_t open = at + 8;
        while (open < s.size() && s[open] == ' ') ++open;
        if (open >= s.size() || s[open] != '"') continue;
        std::size_t close = open + 1;
        while (close < s.size() && ((s[close] >= '0' && s[close] <= '9') || s[close] == '.')) ++close;
        if (close == open + 1 || close >= s.size() || s[close] != '"') continue;
        found.push_back({at, close + 1, s.substr(open + 1, close - open - 1)});
        at = close;
    }
    return found;
}

/// Whether convert-ly's guess_lilypond_version accepts the text: the first statement of two or three
/// numbers decides (two only with an even minor number); any other \version statement stops convert-ly.
bool version_guess_accepted(const std::vector<version_statement>& statements) {
    for (const auto& statement : statements) {
        const std::string_view n = statement.numbers;
        const std::size_t first_dot = n.find('.');
        if (first_dot == 0 || first_dot == std::string_view::npos) continue;
        const std::size_t second_dot = n.find('.', first_dot + 1);
        const std::string_view minor = n.substr(first_dot + 1, second_dot - first_dot - 1);
        if (minor.empty()) continue;
        if (second_dot == std::string_view::npos) {
            return (minor.back() - '0') % 2 == 0;
        }
        const std::string_view patch = n.substr(second_dot + 1);
        if (patch.empty() || patch.find('.') != std::string_view::npos) continue;
        return true;
    }
    return statements.empty();
}

/// Whether the bytes are UTF-8 as Python's strict decoder takes it.
bool valid_utf8(std::string_view s) {
    for (std::size_t at = 0; at < s.size();) {
        const auto byte = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
        const unsigned char lead = byte(at);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (at + length >= s.size()) return false;
        if (byte(at + 1) < low || byte(at + 1) > high) return false;
        for (std::size_t k = 2; k <= length; ++k) {
            if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) return false;
        }
        at += length + 1;
    }
    return true;
}

/// convert-ly reads new lines of every platform as "\n"; the characters from \x1c to \x1f are white space
/// to Python's expressions. A text with either is left to convert-ly.
bool plain_lines(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || (c >= '\x1c' && c <= '\x1f'); });
}

/// Whether LilyPond's messages have a catalogue for some English of their own (none is installed with
/// LilyPond 2.24.1; convert-ly's gettext looks in /usr/share/locale).
bool english_catalogue() {
    static const bool found = [] {
        namespace fs = std::filesystem;
        std::error_code error;
        for (fs::directory_iterator entry("/usr/share/locale", error), end; !error && entry != end;
             entry.increment(error)) {
            if (entry->path().filename().string().starts_with("en") &&
                fs::exists(entry->path() / "LC_MESSAGES" / "lilypond.mo", error))
                return true;
        }
        return false;
    }();
    return found;
}

/// Whether convert-ly speaks English here: its messages are translated after LANGUAGE, LC_ALL, LC_MESSAGES
/// and LANG (the first one set), as Python's gettext reads them; only C, POSIX and English are untranslated.
bool untranslated() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        std::string_view languages(value);
        while (true) {
            const std::size_t colon = languages.find(':');
            const std::string_view entry = languages.substr(0, colon);
            if (entry == "C") return true;
            const std::string_view language = entry.substr(0, entry.find_first_of("_.@"));
            if (language == "en" && english_catalogue()) return false;
            if (language != "C" && language != "POSIX" && language != "en") return false;
            if (colon == std::string_view::npos) return true;
            languages.remove_prefix(colon + 1);
        }
    }
    return true;
}

std::uint64_t fingerprint(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return 0;
    std::ostringstream text;
    text << file.rdbuf();
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : std::move(text).str()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// convert-ly 2.24.1 as Debian installs it: the script and the two Python modules it loads (FNV-1a, 64 bits).
constexpr std::uint64_t script_fingerprint = 0xd6cfd560b532e1f5ULL;
constexpr std::uint64_t rules_fingerprint = 0x45e452c4d1e30ed9ULL;
constexpr std::uint64_t messages_fingerprint = 0xe145cc674d2e85caULL;

/// The module that convert-ly loads: the first of its directories that holds the file, in the order its
/// script puts them before Python's own path.
std::optional<std::string> loaded_module(const std::string& convert_ly, std::string_view module) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path bindir = fs::absolute(convert_ly, error).parent_path();
    if (error || bindir.string().ends_with("/scripts/out")) return std::nullopt;
    const fs::path datadir = bindir.parent_path() / "share" / "lilypond";
    for (const fs::path& directory :
         {datadir / "2.24.1" / "python", datadir / "current" / "python", fs::path("/usr/share/lilypond/2.24.1/python")}) {
        const fs::path file = directory / module;
        if (fs::exists(file, error)) return file.string();
    }
    return std::nullopt;
}

bool known_convert_ly(const std::string& convert_ly) {
    if (fingerprint(convert_ly) != script_fingerprint) return false;
    const auto rules_file = loaded_module(convert_ly, "convertrules.py");
    const auto messages_file = loaded_module(convert_ly, "lilylib.py");
    return rules_file && messages_file && fingerprint(*rules_file) == rules_fingerprint &&
           fingerprint(*messages_file) == messages_fingerprint;
}

}  // namespace

bool enabled() {
    const char* value = std::getenv("STAVEWRIGHT_NATIVE_CONVERSION");
    return value == nullptr || std::string_view(value) != "0";
}

bool mirrored(const std::string& convert_ly) {
    static std::mutex guard;
    static std::map<std::string, bool> known;
    const std::lock_guard lock(guard);
    const auto found = known.find(convert_ly);
    if (found != known.end()) return found->second;
    return known.emplace(convert_ly, known_convert_ly(convert_ly)).first->second;
}

attempt try_convert(std::string_view content, std::string_view file_name, std::string_view from) {
    const auto start = three_numbers(from);
    if (!start || *start < earliest_start || *start >= rules.back().number)
        return {{}, "a conversion from " + std::string(from)};
    if (file_name.empty() || file_name.starts_with('-') ||
        std::any_of(file_name.begin(), file_name.end(),
                    [](char c) { return beyond_ascii(c) || c < ' ' || c == '\x7f'; }))
        return {{}, "the file name"};
    if (!valid_utf8(content)) return {{}, "a text that is not UTF-8"};
    if (!plain_lines(content)) return {{}, "carriage returns or characters \\x1c-\\x1f"};
    if (!version_guess_accepted(version_statements(content))) return {{}, "a \\version statement"};

    conversion result;
    result.text = content;
    std::string applied;
    for (const auto& r : rules) {
        if (r.number <= *start) continue;
        if (!r.apply(result.text)) return {{}, "the rule of " + version_name(r.number)};
        applied += applied.empty() ? "" : ", ";
        applied += version_name(r.number);
    }

    const std::string statement = "\\version \"" + version_name(rules.back().number) + "\"";
    const auto statements = version_statements(result.text);
    if (statements.empty()) {
        result.text.insert(0, statement + "\n");
    } else {
        for (auto k = statements.size(); k-- > 0;)
            result.text.replace(statements[k].start, statements[k].end - statements[k].start, statement);
    }
    result.messages = "convert-ly (GNU LilyPond) 2.24.1\n\n"
                      "convert-ly: Processing `" + std::string(file_name) + "'... \n"
                      "Applying conversion: " + applied + "\n\n\n";
    return {std::move(result), {}};
}

std::optional<conversion> convert(std::string_view content, std::string_view file_name, std::string_view from) {
    return try_convert(content, file_name, from).result;
}

std::optional<conversion> convert_file(const std::string& convert_ly, const std::string& file_name,
                                       std::string_view from) {
    // The messages name the program as convert-ly does: after the name it was started by.
    if (!convert_ly.ends_with("/convert-ly")) return std::nullopt;
    if (!enabled() || !untranslated() || !mirrored(convert_ly)) return std::nullopt;
    std::ifstream file(file_name, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return convert(std::move(content).str(), file_name, from);
}

}  // namespace stavewright::native_conversion
