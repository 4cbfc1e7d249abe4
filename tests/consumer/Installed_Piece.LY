% "Installed Piece"
% by Consumer

% Lilypond's version:
\version "2.18.0"
\include "articulate.ly"

\header {
  title = "Installed Piece"
  composer = "Consumer"
  tagline = ""  % removed
}

A = {
  \set Staff.instrumentName = #"Violin "
  \set Staff.midiInstrument = #"violin"
 g'4\mf a'4 <c' e' g'>2 \bar "|."
}


\score {
  <<
    \new Staff = "A"
       \A
  >>
  \layout { }
}

\score {
  \unfoldRepeats
  <<
    \new Staff = "A"
       \A
  >>
  \midi { }
}

% Generated with Stavewright v1.3
% by Vashkelmoor
