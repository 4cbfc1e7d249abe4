% "Touching voices"

\header {
  title = "Touching voices"
  tagline = ""  % removed
}

A = {

  \stopStaff
  << { f''4 } \\ { e''4 } >>
 \bar "|."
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
