% "Palmcanon"
% by Dulmare

% Lilypond's version:
\version "2.17.95"
\include "articulate.ly"

\header {
  title = "Palmcanon"
  composer = "Dulmare"
  subtitle = "generalized algorithm"
  tagline = ""  % removed
}


\paper {
  top-margin = 2.0\cm
  bottom-margin = 2.0\cm
  left-margin = 1.7\cm
  right-margin = 1.7\cm
  indent = 0\cm
  print-page-number = ##t
  ragged-last-bottom = ##t
  ragged-last = ##t
  system-separator-markup = ##f
  system-system-spacing = #'((basic-distance . 16.0) (padding . 1.0))
}

A = {
  \override Score.BarNumber.stencil = ##f
  \once \override Score.MetronomeMark.padding = #6.0
  \tempo 4 = 160-184

  \stopStaff
  \override Staff.StaffSymbol.line-count = #1
  \startStaff
  \override Staff.Clef.stencil = ##f
  \clef percussion
  \once \override Staff.TimeSignature.stencil = ##f
  \time 12/8
 \stemUp \bar ".|:" 
 c'8-\tweak extra-offset #'( 0.0 . -2.0)_\markup { "Repeat each bar 12 times" }[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 \bar ":..:" 
 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 \bar ":..:" 
 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 \bar ":..:" 
 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 \bar ":..:" 
 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 \bar ":..:" 
 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 \bar ":..:" 
 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 \bar ":..:" 
 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 \bar ":..:" 
 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 \bar ":..:" 
 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 \bar ":..:" 
 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 \bar ":..:" 
 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 \bar ":..:" 
 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 \bar ":|."
}

B = {
  \override Score.BarNumber.stencil = ##f

  \stopStaff
  \override Staff.StaffSymbol.line-count = #1
  \startStaff
  \override Staff.Clef.stencil = ##f
  \clef percussion
  \once \override Staff.TimeSignature.stencil = ##f
  \time 12/8
 \stemNeutral c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 |
 c'8[ c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 c'8 |
 c'8 r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 c'8[ c'8] |
 r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 c'8[ c'8 c'8] |
 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 c'8[ c'8 c'8] r8 |
 c'8 r8 c'8 r8 c'8[ c'8] r8 c'8[ c'8 c'8] r8 c'8 |
 r8 c'8 r8 c'8[ c'8] r8 c'8[ c'8 c'8] r8 c'8[ c'8] |
 c'8 r8 c'8[ c'8] r8 c'8[ c'8 c'8] r8 c'8[ c'8] r8 |
 r8 c'8[ c'8] r8 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 |
 c'8[ c'8] r8 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 |
 c'8 r8 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8 |
 r8 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] |
 c'8[ c'8 c'8] r8 c'8[ c'8] r8 c'8 r8 c'8[ c'8] r8 |

}


\score {
  <<
    \new Staff = "A"
       \A
    \new Staff = "B"
       \B
  >>
  \layout { }
}

\score {
  \unfoldRepeats
  <<
    \new Staff = "A"
       \A
    \new Staff = "B"
       \B
  >>
  \midi { }
}

% Generated with Stavewright v1.3
% by Vashkelmoor
