// The Scheme snippets: long blocks of fixed LilyPond and Scheme text, and the flags that tell later calls
// they were written.

#include <array>
#include <string>
#include <string_view>

#include "musicxml.hpp"
#include "output.hpp"
#include "scratch.hpp"
#include "stavewright/stavewright.hpp"

namespace stavewright {
namespace {

// Every line of a snippet is written with one leading blank; a snippet that ends with an empty line ends with
// a line that holds nothing. The whole block reaches the console first, then the score file.
template <std::size_t N>
void write_snippet(const std::array<std::string_view, N>& lines, bool ends_with_empty_line) {
    std::string text;
    for (const auto line : lines) {
        text += ' ';
        text += line;
        text += '\n';
    }
    if (ends_with_empty_line) text += '\n';
    output::block(text);
}

// A time signature drawn as its numerator over a note of the denominator's value. LilyPond from 2.21 on wants
// a duration for the note; the engraving run rewrites the last argument for such a LilyPond, so the file
// keeps the form that 2.18 reads.
constexpr std::array<std::string_view, 9> timesig_note_lines = {
    "#(define-public (format-time-sig-note grob)",
    "   (let* ((frac (ly:grob-property grob 'fraction))",
    "          (num (if (pair? frac) (car frac) 4))",
    "          (den (if (pair? frac) (cdr frac) 4))",
    "          (m (markup #:override '(baseline-skip . 0.5)",
    "                     #:center-column (#:number (number->string num)",
    "                                               #:override '(style . default)",
    "                                               #:note (number->string den) DOWN))))",
    "     (grob-interpret-markup grob m)))",
};

// `slash` draws a line through the stem of the next note: at `ang` degrees, over `stem-fraction` of the stem,
// reaching `protrusion` staff spaces beyond that span at both ends. The stem's extent is taken from the
// stencil that LilyPond prints for it (asking the stem itself for its extent inside its own stencil callback
// would be a cycle). Slashed grace notes and acciaccaturas then start with the slash.
constexpr std::array<std::string_view, 58> slashed_graces_lines = {
    "#(define (degrees->radians deg)",
    "  (* PI (/ deg 180.0)))",
    "",
    "slash =",
    "#(define-music-function (parser location ang stem-fraction protrusion)",
    "   (number? number? number?)",
    "   (remove-grace-property 'Voice 'Stem 'direction)",
    "   #{ ",
    "     \\once \\override Stem #'stencil =",
    "     #(lambda (grob)",
    "        (let ((stil (ly:stem::print grob))",
    "              (column (ly:grob-parent grob X)))",
    "          (if (or (not (ly:stencil? stil))",
    "                  (ly:stencil-empty? stil)",
    "                  (ly:grob? (ly:grob-object column 'rest)))",
    "              empty-stencil",
    "              (let* ((extent (ly:stencil-extent stil Y))",
    "                     (stem-length (- (cdr extent) (car extent)))",
    "                     (line-dy (* stem-length stem-fraction))",
    "                     (line-dy-with-protrusions (+ line-dy (* 2 protrusion)))",
    "                     (angle (degrees->radians ang))",
    "                     (line-dx (/ line-dy-with-protrusions",
    "                                 (tan angle)))",
    "                     (protrusion-dx (/ protrusion (tan angle)))",
    "                     (dir (ly:grob-property grob 'direction))",
    "                     (corr (if (= dir 1) (car extent) (cdr extent)))",
    "                     (start-x (- protrusion-dx))",
    "                     (start-y (+ corr",
    "                                 (* dir (- stem-length",
    "                                           (+ line-dy protrusion)))))",
    "                     (line",
    "                      (grob-interpret-markup grob",
    "                       (make-translate-markup",
    "                        (cons start-x start-y)",
    "                        (make-draw-line-markup",
    "                         (cons line-dx",
    "                               (* dir line-dy-with-protrusions)))))))",
    "                (ly:stencil-add stil line)))))",
    "   #})",
    "",
    "startSlashedGraceMusic = {",
    "  \\slash 55 0.4 0.5",
    "  \\override Flag.stroke-style = #\"grace\"",
    "}",
    "stopSlashedGraceMusic = {",
    "  \\revert Flag.stroke-style",
    "}",
    "",
    "startAcciaccaturaMusic = {",
    "  \\slash 55 0.4 0.5",
    "  s1*0(",
    "  \\override Flag.stroke-style = #\"grace\"",
    "}",
    "stopAcciaccaturaMusic = {",
    "  \\revert Flag.stroke-style",
    "  s1*0)",
    "}",
    "",
};

// The measure counter as its count followed by "x" ("3x") between two brackets that reach out to the bar
// lines of the counted measure. A counter broken over two lines shows the count in parentheses after the
// break. The count is the counter's own count-from value, so that every measure of a counted passage shows
// the same number of repeats.
constexpr std::array<std::string_view, 88> repeat_stencil_lines = {
    "#(define (repeat-stencil grob)",
    "  (let* ((original (ly:grob-original grob))",
    "         (pieces (ly:spanner-broken-into original))",
    "         (unbroken (null? pieces))",
    "         (first-piece (or unbroken",
    "                          (eq? grob (car pieces))))",
    "         (last-piece (or unbroken",
    "                         (eq? grob (car (last-pair pieces)))))",
    "         (spanned-array (ly:grob-object original 'columns))",
    "         (spanned (if (ly:grob-array? spanned-array)",
    "                      (ly:grob-array->list spanned-array)",
    "                      '()))",
    "         (system (ly:grob-system grob))",
    "         (non-musical",
    "          (filter",
    "           (lambda (column)",
    "             (eq? 'NonMusicalPaperColumn",
    "                  (assq-ref (ly:grob-property column 'meta) 'name)))",
    "           (ly:grob-array->list (ly:grob-object system 'columns))))",
    "         (left-column",
    "          (cond ((and first-piece (pair? spanned))",
    "                 (car spanned))",
    "                ((and (not first-piece) (pair? non-musical))",
    "                 (car non-musical))",
    "                (else (ly:spanner-bound grob LEFT))))",
    "         (right-column",
    "          (cond ((and last-piece (pair? spanned))",
    "                 (car (last-pair spanned)))",
    "                ((and (not last-piece) (pair? non-musical))",
    "                 (car (last-pair non-musical)))",
    "                (else (ly:spanner-bound grob RIGHT))))",
    "         (extent-in-system",
    "          (lambda (column)",
    "            (let ((aligners",
    "                   (filter",
    "                    (lambda (element)",
    "                      (grob::has-interface element",
    "                                           'break-alignment-interface))",
    "                    (ly:grob-array->list",
    "                     (ly:grob-object column 'elements)))))",
    "              (let ((x (ly:grob-relative-coordinate column system X))",
    "                    (extent (if (pair? aligners)",
    "                                (ly:grob-extent (car aligners) system X)",
    "                                '(0 . -1))))",
    "                (if (interval-empty? extent) (cons x x) extent)))))",
    "         (left-extent (extent-in-system left-column))",
    "         (right-extent (extent-in-system right-column))",
    "         (gap (- (car right-extent)",
    "                 (cdr left-extent)))",
    "         (count (ly:grob-property grob 'count-from))",
    "         (text (make-concat-markup",
    "                (list (number->string count) \"x\")))",
    "         (text (if first-piece",
    "                   text",
    "                   (make-parenthesize-markup text)))",
    "         (num (grob-interpret-markup grob text))",
    "         (num-width",
    "          (interval-length (ly:stencil-extent num X)))",
    "         (half-height",
    "          (* 0.5 (interval-length (ly:stencil-extent num Y))))",
    "         (w (* 0.5 (- gap num-width)))",
    "         (num (ly:stencil-aligned-to",
    "               num X (ly:grob-property grob 'self-alignment-X)))",
    "         (num (ly:stencil-translate-axis",
    "               num",
    "               (+ (interval-length left-extent) (* 0.5 gap))",
    "               X))",
    "         (bracket-left",
    "          (grob-interpret-markup",
    "           grob",
    "           (make-path-markup",
    "            0.1",
    "            (list (list 'moveto 0.5 (- half-height 1.0))",
    "                  (list 'lineto 0.5 half-height)",
    "                  (list 'lineto w half-height)))))",
    "         (bracket-right",
    "          (grob-interpret-markup",
    "           grob",
    "           (make-path-markup",
    "            0.1",
    "            (list (list 'moveto 0.5 half-height)",
    "                  (list 'lineto w half-height)",
    "                  (list 'lineto w (- half-height 1.0))))))",
    "         (num (ly:stencil-combine-at-edge",
    "               num X LEFT bracket-left 0.4))",
    "         (num (ly:stencil-combine-at-edge",
    "               num X RIGHT bracket-right 0.4)))",
    "    num))",
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Scheme snippets

void timesig_note() {
    output::require_score("timesig_note");
    scratch::renew(scratch::file::timesig_note, " T");
    write_snippet(timesig_note_lines, true);
    if (musicxml::on()) musicxml::left_out("Scheme snippets");
}

void slashed_graces_snippet() {
    output::require_score("slashed_graces_snippet");
    write_snippet(slashed_graces_lines, false);
    if (musicxml::on()) musicxml::left_out("Scheme snippets");
}

void repetiton_brackets_snippet() {
    output::require_score("repetiton_brackets_snippet");
    scratch::renew(scratch::file::repetiton_brackets, " T");
    write_snippet(repeat_stencil_lines, true);
    if (musicxml::on()) musicxml::left_out("Scheme snippets");
}

}  // namespace stavewright
