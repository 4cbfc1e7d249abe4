% "Two Staff Example"
% by Stavewright

% Lilypond's version:
\version "2.18.0"
\include "articulate.ly"

\header {
  title = "Two Staff Example"
  composer = "Stavewright"
  subtitle = "a short piano piece"
  tagline = ""  % removed
}

A = {
  \set Staff.midiInstrument = #"acoustic grand"
 g'4\mp\<(^\markup { \italic "dolce" } a'8 b'8 <c'' e'' g''>4-> d''4\!)
  \mark \markup { \bold "Animato"}
 <b' d'' g''>2\f->-. g''4:16 fis''4\>-. <g' b' d'' g''>1\p \bar "|."
}

B = {
  \set Staff.midiInstrument = #"acoustic grand"
  \clef bass
 c'2\sustainOn g'2\sustainOff\sustainOn <g d'>2\sustainOff\sustainOn <b d' g'>2-- c'1\sustainOff \bar "|."
}


\score {
  <<
    \new PianoStaff <<
      \set PianoStaff.instrumentName = #"Piano "
      \new Staff = "A"
       \A
      \new Staff = "B"
      \transpose c' c \B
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
      \transpose c' c \B
     >>
  >>
  \midi { }
}

% Generated with Stavewright v1.3
% by Vashkelmoor
