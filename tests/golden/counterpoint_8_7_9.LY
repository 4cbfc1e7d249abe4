% "First Species Counterpoint"

% Lilypond's version:
\version "2.18.0"
\include "articulate.ly"

\header {
  title = "First Species Counterpoint"
  tagline = ""  % removed
}

A = {
  \override Score.BarLine.stencil = ##f
  \override Score.MetronomeMark.stencil = ##f
  \tempo 1 = 60
 c''1^\markup { "Counterpoint" } g'1 f'1 g'1 f'1 e'1 d'1 d'1 c'1 \bar "|."
}

B = {
 c''1^\markup { "Cantus Firmus" } b'1 d''1 e''1 d''1 c''1 d''1 b'1 c''1  \revert Score.BarLine.stencil
 \bar "||"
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
