// Spelled pitches, fingering, arpeggios, ottava brackets and tempo marks with words, written with the library
// and engraved by LilyPond.
//
// A pitch is still its MIDI number, which is what sounds; a spelling names it (72 as B sharp is "bis'", the
// leading note of C sharp minor) and is checked against the number. The key is spelled the same way.

#include <cstdio>

#include "stavewright/stavewright.hpp"

namespace sw = stavewright;

namespace {

using sw::Spelling;
namespace letter = sw::letter;
namespace alteration = sw::alteration;

constexpr Spelling b_sharp{letter::b, alteration::sharp};
constexpr Spelling f_double_sharp{letter::f, alteration::double_sharp};

void right_hand() {
    sw::staff_header(
        {.name = "Piano", .staff_type = sw::staff_type::piano, .midi_instrument = "Acoustic Grand"});
    sw::timesig(4, 4);
    sw::spelled_key({letter::c, alteration::sharp}, sw::mode::minor);
    sw::tempo_text("Poco moto", {.duration = "4", .bpm = 72});
    // Bar 1: a rising arpeggio with its fingers, the leading note spelled B sharp.
    sw::note(64, "4", {.dynamic = sw::dynamic::p, .fingering = 1});
    sw::note(68, "4", {.fingering = 2});
    sw::note(73, "4", {.fingering = 4});
    sw::note(72, "4", {.fingering = 3, .spelling = b_sharp});
    sw::bar_check();
    // Bar 2: an arpeggiated chord with a finger per pitch, then the same an octave up under an 8va bracket.
    sw::chord(
        {68, 73, 76}, "2",
        {.fingerings = {1, 3, 5}, .fingering_placement = sw::placement::above, .arpeggio = sw::arpeggio::up});
    sw::ottava(sw::ottavas::alta);
    sw::note(88, "8", {.slur_code = sw::slurs::start});
    sw::note(85, "8");
    sw::note(84, "8", {.spelling = b_sharp});
    sw::note(85, "8", {.slur_code = sw::slurs::end});
    sw::ottava(sw::ottavas::end);
    sw::bar_check();
    // Bar 3: slower, over a double sharp: F double sharp is the raised seventh of G sharp minor.
    sw::tempo_text("rit.", {.change = true});
    sw::note(68, "4", {.fingering = 3});
    sw::note(67, "4", {.fingering = 2, .spelling = f_double_sharp});
    sw::note(68, "2", {.fingering = 3});
    sw::bar_check();
    // Bar 4: back in time, a bracketed chord.
    sw::tempo_text("a tempo", {.duration = "4", .bpm = 72, .hide_metronome = true, .change = true});
    sw::chord({61, 64, 68, 73}, "1", {.arpeggio = sw::arpeggio::bracket});
    sw::end_of_staff();
}

void left_hand() {
    sw::staff_header({.staff_type = sw::staff_type::piano, .midi_instrument = "Acoustic Grand"});
    sw::clef(sw::clefs::bass);
    sw::spelled_key({letter::c, alteration::sharp}, sw::mode::minor);
    // Bar 1: low octaves, printed an octave higher under an 8vb bracket.
    sw::ottava(sw::ottavas::bassa);
    sw::chord({25, 37}, "2");
    sw::chord({32, 44}, "2", {.spellings = {{letter::g, alteration::sharp}, {letter::g, alteration::sharp}}});
    sw::ottava(sw::ottavas::end);
    sw::bar_check();
    // Bar 2: a chord with a downward arpeggio, then one on the leading note.
    sw::chord({49, 56, 61}, "2", {.arpeggio = sw::arpeggio::down});
    sw::chord({44, 48, 54}, "2",
              {.fingerings = {5, 3, 1},
               .fingering_placement = sw::placement::below,
               .spellings = {{letter::g, alteration::sharp}, b_sharp, {letter::f, alteration::sharp}}});
    sw::bar_check();
    // Bar 3: the dominant, G sharp major with its B sharp.
    sw::chord({44, 51}, "2", {.arpeggio = sw::arpeggio::plain});
    sw::chord({44, 48, 51}, "2", {.spellings = {{letter::g, alteration::sharp}, b_sharp}});
    sw::bar_check();
    // Bar 4
    sw::chord({37, 49, 56}, "1", {.arpeggio = sw::arpeggio::bracket});
    sw::end_of_staff();
}

}  // namespace

int main() try {
    sw::header("Notation Example",
               {.composer = "Stavewright", .subtitle = "spelled, fingered, arpeggiated", .musicxml = true});
    right_hand();
    left_hand();
    sw::footer({.open_pdf = false});
    return 0;
} catch (const sw::error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "notation_example: %s\n", e.what());
    return 1;
}
