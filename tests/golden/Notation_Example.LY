% "Notation Example"
% by Stavewright

\header {
  title = "Notation Example"
  composer = "Stavewright"
  subtitle = "spelled, fingered, arpeggiated"
  tagline = ""  % removed
}

A = {
  \set Staff.midiInstrument = #"acoustic grand"
  \time 4/4
  \key cis \minor
  \tempo "Poco moto" 4 = 72
 e'4-1\p gis'4-2 cis''4-4 bis'4-3 |
 <gis'^1 cis''^3 e''^5>2-\tweak arpeggio-direction #UP \arpeggio \ottava #1 e'''8( cis'''8 bis''8 cis'''8) \ottava #0 |
  \tempo \markup { \normal-text \italic "rit." }
 gis'4-3 fisis'4-2 gis'2-3 |
  \once \set Score.tempoHideNote = ##t
  \tempo \markup { \normal-text \italic "a tempo" } 4 = 72
 <cis' e' gis' cis''>1-\tweak stencil #ly:arpeggio::brew-chord-bracket \arpeggio \bar "|."
}

B = {
  \set Staff.midiInstrument = #"acoustic grand"
  \clef bass
  \key cis \minor
 \ottava #-1 <cis,, cis,>2 <gis,, gis,>2 \ottava #0 |
 <cis gis cis'>2-\tweak arpeggio-direction #DOWN \arpeggio <gis,_5 bis,_3 fis_1>2 |
 <gis, dis>2\arpeggio <gis, bis, dis>2 |
 <cis, cis gis>1-\tweak stencil #ly:arpeggio::brew-chord-bracket \arpeggio \bar "|."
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
