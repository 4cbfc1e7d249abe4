% "Für Elise"
% by Ludwig van Beethoven

\header {
  title = "Für Elise"
  composer = "Ludwig van Beethoven"
  subtitle = "Bagatelle WoO 59, the opening"
  tagline = ""  % removed
}

A = {
  \set Staff.midiInstrument = #"acoustic grand"
  \time 3/8
  \key a \minor
  \tempo "Poco moto"
  \partial 8
 e''16-5\pp dis''16-4  \repeat volta 2 { e''16-5 dis''16-4 e''16-5 b'16-2 d''16-4 c''16-3 |
 a'8-1 r16 c'16-1 e'16-2 a'16-3 |
 b'8-4 r16 e'16-1 gis'16-3 b'16-4 |
  \tempo \markup { \normal-text \italic "rit." }
 c''8-5 r16 e'16-1 e''16-5 dis''16-4 |
  \tempo \markup { \normal-text \italic "a tempo" }
 e''16 dis''16 e''16 b'16 d''16 c''16 |
 a'8 r16 c'16 e'16 a'16 |
 b'8 r16 e'16 c''16 b'16 } \alternative { { a'4 e''16-5 dis''16-4 } { a'8 r16 b'16-1 c''16-2 d''16-3 } } <a'^1 c''^3 e''^5>4.-\tweak arpeggio-direction #UP \arpeggio \bar "|."
}

AVerseOne = \lyricmode { Soft -- ly, soft -- ly falls the eve -- ning light, a qui -- et song for E -- li -- se, so sing it soft -- ly, soft -- ly, hear the bells that ring so sweet and low for you, __ _ _ }

AVerseTwo = \lyricmode { _ _ dream -- ing, dream -- ing of a sum -- mer day, a song for E -- li -- se, so sing it gen -- tly, gen -- tly, hear the bells that ring so sweet and low for _ _ _ you, my E -- li -- se. }

B = {
  \set Staff.midiInstrument = #"acoustic grand"
  \clef bass
  \time 3/8
  \key a \minor
  \partial 8
 r8  \repeat volta 2 { r4. |
 a,16-5 e16-2 a16-1 r16 r8 |
 e,16-5 e16-2 gis16-1 r16 r8 |
 a,16 e16 a16 r16 r8 |
 r4. |
 a,16 e16 a16 r16 r8 |
 e,16 e16 gis16 r16 r8 } \alternative { { a,16 e16 a16 r16 r8 } { a,16 e16 a16 r16 r8 } } \ottava #-1 <a,, a,>4.-\tweak stencil #ly:arpeggio::brew-chord-bracket \arpeggio \ottava #0 \bar "|."
}


\score {
  <<
    \new PianoStaff <<
      \set PianoStaff.instrumentName = #"Piano "
      \new Staff = "A"
       \A \addlyrics \AVerseOne \addlyrics \AVerseTwo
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
