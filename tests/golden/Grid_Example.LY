% "Grid Example"
% by Stavewright

% Lilypond's version:
\version "2.18.0"
\include "articulate.ly"

\header {
  title = "Grid Example"
  composer = "Stavewright"
  subtitle = "on the sixteenth grid"
  tagline = ""  % removed
}

 #(define-public (format-time-sig-note grob)
    (let* ((frac (ly:grob-property grob 'fraction))
           (num (if (pair? frac) (car frac) 4))
           (den (if (pair? frac) (cdr frac) 4))
           (m (markup #:override '(baseline-skip . 0.5)
                      #:center-column (#:number (number->string num)
                                                #:override '(style . default)
                                                #:note (number->string den) DOWN))))
      (grob-interpret-markup grob m)))

 #(define (degrees->radians deg)
   (* PI (/ deg 180.0)))
 
 slash =
 #(define-music-function (parser location ang stem-fraction protrusion)
    (number? number? number?)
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
    #})
 
 startSlashedGraceMusic = {
   \slash 55 0.4 0.5
   \override Flag.stroke-style = #"grace"
 }
 stopSlashedGraceMusic = {
   \revert Flag.stroke-style
 }
 
 startAcciaccaturaMusic = {
   \slash 55 0.4 0.5
   s1*0(
   \override Flag.stroke-style = #"grace"
 }
 stopAcciaccaturaMusic = {
   \revert Flag.stroke-style
   s1*0)
 }
 
 #(define (repeat-stencil grob)
   (let* ((original (ly:grob-original grob))
          (pieces (ly:spanner-broken-into original))
          (unbroken (null? pieces))
          (first-piece (or unbroken
                           (eq? grob (car pieces))))
          (last-piece (or unbroken
                          (eq? grob (car (last-pair pieces)))))
          (spanned-array (ly:grob-object original 'columns))
          (spanned (if (ly:grob-array? spanned-array)
                       (ly:grob-array->list spanned-array)
                       '()))
          (system (ly:grob-system grob))
          (non-musical
           (filter
            (lambda (column)
              (eq? 'NonMusicalPaperColumn
                   (assq-ref (ly:grob-property column 'meta) 'name)))
            (ly:grob-array->list (ly:grob-object system 'columns))))
          (left-column
           (cond ((and first-piece (pair? spanned))
                  (car spanned))
                 ((and (not first-piece) (pair? non-musical))
                  (car non-musical))
                 (else (ly:spanner-bound grob LEFT))))
          (right-column
           (cond ((and last-piece (pair? spanned))
                  (car (last-pair spanned)))
                 ((and (not last-piece) (pair? non-musical))
                  (car (last-pair non-musical)))
                 (else (ly:spanner-bound grob RIGHT))))
          (extent-in-system
           (lambda (column)
             (let ((aligners
                    (filter
                     (lambda (element)
                       (grob::has-interface element
                                            'break-alignment-interface))
                     (ly:grob-array->list
                      (ly:grob-object column 'elements)))))
               (let ((x (ly:grob-relative-coordinate column system X))
                     (extent (if (pair? aligners)
                                 (ly:grob-extent (car aligners) system X)
                                 '(0 . -1))))
                 (if (interval-empty? extent) (cons x x) extent)))))
          (left-extent (extent-in-system left-column))
          (right-extent (extent-in-system right-column))
          (gap (- (car right-extent)
                  (cdr left-extent)))
          (count (ly:grob-property grob 'count-from))
          (text (make-concat-markup
                 (list (number->string count) "x")))
          (text (if first-piece
                    text
                    (make-parenthesize-markup text)))
          (num (grob-interpret-markup grob text))
          (num-width
           (interval-length (ly:stencil-extent num X)))
          (half-height
           (* 0.5 (interval-length (ly:stencil-extent num Y))))
          (w (* 0.5 (- gap num-width)))
          (num (ly:stencil-aligned-to
                num X (ly:grob-property grob 'self-alignment-X)))
          (num (ly:stencil-translate-axis
                num
                (+ (interval-length left-extent) (* 0.5 gap))
                X))
          (bracket-left
           (grob-interpret-markup
            grob
            (make-path-markup
             0.1
             (list (list 'moveto 0.5 (- half-height 1.0))
                   (list 'lineto 0.5 half-height)
                   (list 'lineto w half-height)))))
          (bracket-right
           (grob-interpret-markup
            grob
            (make-path-markup
             0.1
             (list (list 'moveto 0.5 half-height)
                   (list 'lineto w half-height)
                   (list 'lineto w (- half-height 1.0))))))
          (num (ly:stencil-combine-at-edge
                num X LEFT bracket-left 0.4))
          (num (ly:stencil-combine-at-edge
                num X RIGHT bracket-right 0.4)))
     num))

A = {
  \set Staff.midiInstrument = #"acoustic grand"
  \override Staff.MeasureCounter.font-encoding = #'latin1
  \override Staff.MeasureCounter.font-size = 0
  \override Staff.MeasureCounter.stencil = #repeat-stencil
  \override Staff.MeasureCounter.outside-staff-horizontal-padding = #0
  \override Staff.TimeSignature.stencil = #format-time-sig-note
  \time 4/4
  \override Staff.MeasureCounter.count-from = 3
  \startMeasureCount
  \repeat volta 3 { c''4\mp\< d''8-. d''8-. \context Voice << e''2 {s4.. s16\!} >> <c'' e''>2 <b' d''>4( <b' d''>4) }  \stopMeasureCount
  \revert Staff.MeasureCounter.count-from
 f''4\f  \slashedGrace { g''8 } f''2 e''2. d''2  \repeat percent 2 { c''4--( c''4-- c''4-- c''4--) } \bar "||" 
  \time 3/4
 c''4\p  \acciaccatura { d''16 } \context Voice << <c'' e'' g''>2\> {s4.. s16\!} >> R1*6/4\fermataMarkup \bar "|."
}

B = {
  \set Staff.midiInstrument = #"acoustic grand"
  \override Staff.MeasureCounter.font-encoding = #'latin1
  \override Staff.MeasureCounter.font-size = 0
  \override Staff.MeasureCounter.stencil = #repeat-stencil
  \override Staff.MeasureCounter.outside-staff-horizontal-padding = #0
  \override Staff.TimeSignature.stencil = #format-time-sig-note
  \clef bass
  \time 4/4
  \override Staff.MeasureCounter.count-from = 3
  \startMeasureCount
  \repeat volta 3 { <c g>1\mp~ <c g>2 f2 }  \stopMeasureCount
  \revert Staff.MeasureCounter.count-from
 g,1~ g,4~ g,4 c2  \repeat percent 2 { <c e g>2-> <c e g>2-> } \bar "||" 
  \time 3/4
 <c, c>2.\p R1*6/4\fermataMarkup \bar "|."
}


\score {
  <<
    \new PianoStaff <<
      \set PianoStaff.instrumentName = #"Piano "
      \new Staff = "A"
        \new Voice \with {
          \remove "Note_heads_engraver"
          \consists "Completion_heads_engraver"
          \remove "Rest_engraver"
          \consists "Completion_rest_engraver"
        }
       \A
      \new Staff = "B"
        \new Voice \with {
          \remove "Note_heads_engraver"
          \consists "Completion_heads_engraver"
          \remove "Rest_engraver"
          \consists "Completion_rest_engraver"
        }
       \B
     >>
  >>
  \layout { 
    \context {
      \Staff
      \consists #Measure_counter_engraver
    }
  }
}

\score {
  \unfoldRepeats
  <<
    \new PianoStaff <<
      \set PianoStaff.instrumentName = #"Piano "
      \new Staff = "A"
        \new Voice \with {
          \remove "Note_heads_engraver"
          \consists "Completion_heads_engraver"
          \remove "Rest_engraver"
          \consists "Completion_rest_engraver"
        }
       \A
      \new Staff = "B"
        \new Voice \with {
          \remove "Note_heads_engraver"
          \consists "Completion_heads_engraver"
          \remove "Rest_engraver"
          \consists "Completion_rest_engraver"
        }
       \B
     >>
  >>
  \midi { }
}

% Generated with Stavewright v1.3
% by Vashkelmoor
