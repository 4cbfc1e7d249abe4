% "Controls Example"
% by Stavewright

% Lilypond's version:
\version "2.18.0"
\include "articulate.ly"

\header {
  title = "Controls Example"
  composer = "Stavewright"
  subtitle = "notation controls and settings"
  tagline = ""  % removed
}

#(set-global-staff-size 19)
#(set-default-paper-size "a4" )

\paper {
  top-margin = 1.5\cm
  bottom-margin = 1.5\cm
  left-margin = 1.7\cm
  right-margin = 1.7\cm
  indent = 0\cm
  print-page-number = ##t
  ragged-last-bottom = ##t
  ragged-last = ##t
  system-separator-markup = ##f
  system-system-spacing = #'((basic-distance . 14.0) (padding . 1.0))
}

A = {
  \set Staff.midiInstrument = #"acoustic grand"
  \set Score.barNumberVisibility = #all-bar-numbers-visible
  \numericTimeSignature
  \textLengthOn
  \key d \major
  \tempo 4 =  72- 84
  \cadenzaOff
  \time 4/4
 d'4\mp^\markup { \italic "dolce" }~ d'8 e'8  \tuplet 3/2 4 { fis'8 g'8 a'8 } b'4 |
  \grace { e''16 } d''4  \slashedGrace { e''8 } d''4  \appoggiatura { e''8 } d''4  \acciaccatura { e''8 } d''4 |
  \repeat tremolo 4 { d'16 fis'16 } \pitchedTrill a'2\startTrillSpan b' |
 a'4\stopTrillSpan s2 \xNotesOn d''4-. \xNotesOff |
  \override NoteHead.style = #'harmonic
 fis''4  \revert NoteHead.style
 \stemUp e''8\<[ d''8 cis''8] b'8 \stemNeutral a'4\! |
  << { fis''2\mf^\upbow e''2^\downbow } \\ { a'1 } >>
 \bar "||" 
  \cadenzaOff
  \cadenzaOn
  \once \override Staff.TimeSignature.stencil = ##f
 d'''16 cis'''16 b''16 a''16 g''16 fis''16 e''16 d''16^\fermata \bar "|" 
  \cadenzaOff
  \once \override Staff.TimeSignature.stencil = ##f
  \time 3/4
 \tieDotted d''2.\p~ |
 \tieSolid d''4 cis''4^\trill d''4 \bar "|."
}

B = {
  \clef bass
  \key d \major
  \cadenzaOff
  \time 4/4
 d1\sustainOn |
 d2\sustainOff\sustainOn a2 |
 g,1\sustainOff |
 d4 \change Staff = "A" g'4 a'4 \change Staff = "B" d4 |
  \clef treble
 d'2 cis'2 |
  \clef bass
 <a, e a>1 \bar "||" 
  \cadenzaOff
  \cadenzaOn
  \once \override Staff.TimeSignature.stencil = ##f
 a,2 \bar "|" 
  \cadenzaOff
  \once \override Staff.TimeSignature.stencil = ##f
  \time 3/4
 <g, d g>2. |
 <a, e>2 d4 \bar "|."
}


\score {
  <<
    \new PianoStaff <<
      \set PianoStaff.instrumentName = #"Piano "
      \new Staff = "A"
       \A
      \new Staff = "B"
       \B
     >>
  >>
  \layout { }
}

\score {
  \unfoldRepeats
  <<
    \new PianoStaff <<
      \set PianoStaff.instrumentName = #"Piano "
      \new Staff = "A"
       \A
      \new Staff = "B"
       \B
     >>
  >>
  \midi { }
}

% Generated with Stavewright v1.3
% by Vashkelmoor
