#pragma once
// Random but valid call sequences over the public routines: what a new user might write, within every limit
// the routines state, and musically whole (every tie, slur, hairpin and pedal that opens also closes), so
// that LilyPond must engrave the result without an error or a warning about the input.
//
// A routine joins the generator in one place: an entry of the table in call_generator.cpp, which says when
// the routine may be called and draws its arguments.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stavewright/stavewright.hpp"

namespace generator {

/// One library call: how it reads in C++ (for the report of a failing sequence) and the call itself.
struct step {
    std::string call;
    std::function<void()> run;
};

/// A whole score from header to the last end_of_staff; the footer's switches are drawn too, but the footer is
/// left to the caller (which decides how to run the engraving).
struct generated_score {
    std::uint32_t seed = 0;
    std::string base_name;  ///< the score file is base_name + ".LY"
    std::vector<step> steps;
    stavewright::FooterOptions footer{};
    std::string footer_call;
    /// The tempos the MIDI file may hold, in microseconds a quarter: LilyPond's opening one and one for every
    /// tempo mark with a metronome value, as the MIDI format holds it.
    std::vector<long> midi_tempos{1000000};
};

/// Whether the header of every score that runs asks for a MusicXML copy (HeaderOptions::musicxml); the draws
/// stay the same either way.
inline bool musicxml_copy = false;

/// The score for `seed`; the same seed gives the same score.
generated_score generate(std::uint32_t seed);

/// Runs every step of the score (not the footer).
void run(const generated_score& score);

/// Runs the score's calls and a footer that engraves nothing (LilyPond kept off PATH meanwhile) and asks
/// nothing: the complete score file "<base name>.LY" stays in the working directory, for an engraver of the
/// caller's choosing. Returns its name.
std::string write_score_file(const generated_score& score);

/// The steps as a C++ listing, one call per line, for a failure report.
std::string listing(const generated_score& score);

}  // namespace generator
