// The opening of Beethoven's "Für Elise" (Bagatelle in A minor, WoO 59, 1810; public domain): the upbeat, the
// first eight bars with their repeat and both endings, written with the library and engraved by LilyPond.
//
// Beethoven's text gives the tempo word "Poco moto", the pp, the pickup, the repeat and the two endings; the
// D sharps and G sharps are spelled as he wrote them, and the key of A minor by its tonic. The rest is an
// editor's: fingering, a "rit." into bar 5 and its "a tempo", two verses to sing under the melody (the
// first time through and the second), and a closing A minor chord after the second ending, arpeggiated in the
// right hand and an octave lower in the left under an 8vb bracket, so that the excerpt ends at rest.

#include <cstdio>

#include "stavewright/stavewright.hpp"

namespace sw = stavewright;

namespace {

using sw::Spelling;
namespace letter = sw::letter;
namespace alteration = sw::alteration;

constexpr Spelling d_sharp{letter::d, alteration::sharp};
constexpr Spelling g_sharp{letter::g, alteration::sharp};
constexpr Spelling a_natural{letter::a, alteration::natural};

constexpr int rest = sw::pitch::rest;

// e'' dis'' e'' b' d'' c'': the turn of the theme, bars 1 and 5.
void turn(bool fingered) {
    sw::note(76, "16", {.fingering = fingered ? 5 : 0});
    sw::note(75, "16", {.fingering = fingered ? 4 : 0, .spelling = d_sharp});
    sw::note(76, "16", {.fingering = fingered ? 5 : 0});
    sw::note(71, "16", {.fingering = fingered ? 2 : 0});
    sw::note(74, "16", {.fingering = fingered ? 4 : 0});
    sw::note(72, "16", {.fingering = fingered ? 3 : 0});
    sw::bar_check();
}

// a'8 r16 c' e' a': bars 2 and 6.
void a_minor_answer(bool fingered) {
    sw::note(69, "8", {.fingering = fingered ? 1 : 0});
    sw::note(rest, "16");
    sw::note(60, "16", {.fingering = fingered ? 1 : 0});
    sw::note(64, "16", {.fingering = fingered ? 2 : 0});
    sw::note(69, "16", {.fingering = fingered ? 3 : 0});
    sw::bar_check();
}

void right_hand() {
    sw::staff_header(
        {.name = "Piano", .staff_type = sw::staff_type::piano, .midi_instrument = "Acoustic Grand"});
    sw::timesig(3, 8);
    sw::spelled_key(a_natural, sw::mode::minor);
    sw::tempo_text("Poco moto");
    // The upbeat: a pickup of one eighth, outside the repeat.
    sw::partial("8");
    sw::note(76, "16", {.dynamic = sw::dynamic::pp, .fingering = 5});
    sw::note(75, "16", {.fingering = 4, .spelling = d_sharp});
    sw::start_repeat();
    turn(true);            // bar 1
    a_minor_answer(true);  // bar 2
    // Bar 3: the dominant, with its G sharp.
    sw::note(71, "8", {.fingering = 4});
    sw::note(rest, "16");
    sw::note(64, "16", {.fingering = 1});
    sw::note(68, "16", {.fingering = 3, .spelling = g_sharp});
    sw::note(71, "16", {.fingering = 4});
    sw::bar_check();
    // Bar 4: held back into the return of the theme.
    sw::tempo_text("rit.", {.change = true});
    sw::note(72, "8", {.fingering = 5});
    sw::note(rest, "16");
    sw::note(64, "16", {.fingering = 1});
    sw::note(76, "16", {.fingering = 5});
    sw::note(75, "16", {.fingering = 4, .spelling = d_sharp});
    sw::bar_check();
    sw::tempo_text("a tempo", {.change = true});
    turn(false);            // bar 5
    a_minor_answer(false);  // bar 6
    // Bar 7
    sw::note(71, "8");
    sw::note(rest, "16");
    sw::note(64, "16");
    sw::note(72, "16");
    sw::note(71, "16");
    sw::stop_repeat();
    // First ending: back to the start by way of the upbeat.
    sw::start_ending();
    sw::note(69, "4");
    sw::note(76, "16", {.fingering = 5});
    sw::note(75, "16", {.fingering = 4, .spelling = d_sharp});
    sw::stop_ending();
    // Second ending: on towards the middle section.
    sw::start_ending();
    sw::note(69, "8");
    sw::note(rest, "16");
    sw::note(71, "16", {.fingering = 1});
    sw::note(72, "16", {.fingering = 2});
    sw::note(74, "16", {.fingering = 3});
    sw::stop_ending(true);
    // The editor's close: A minor, rolled upwards.
    sw::chord(
        {69, 72, 76}, "4.",
        {.fingerings = {1, 3, 5}, .fingering_placement = sw::placement::above, .arpeggio = sw::arpeggio::up});
    sw::end_of_staff();
    // Two verses: the first time through (to the first ending, where "you" holds over the upbeat back to the
    // start), and the second (to the close). A "_" leaves a note to the other verse.
    sw::lyrics(
        "Soft -- ly, soft -- ly falls the eve -- ning light, a qui -- et song for E -- li -- se, so sing it "
        "soft -- ly, soft -- ly, hear the bells that ring so sweet and low for you, __ _ _");
    sw::lyrics(
        "_ _ dream -- ing, dream -- ing of a sum -- mer day, a song for E -- li -- se, so sing it "
        "gen -- tly, gen -- tly, hear the bells that ring so sweet and low for _ _ _ you, my E -- li -- se.");
}

// a, e a: the broken chords under bars 2, 4 and 6 and both endings.
void a_minor_below(bool fingered) {
    sw::note(45, "16", {.fingering = fingered ? 5 : 0});
    sw::note(52, "16", {.fingering = fingered ? 2 : 0});
    sw::note(57, "16", {.fingering = fingered ? 1 : 0});
    sw::note(rest, "16");
    sw::note(rest, "8");
}

// e, e gis: under bars 3 and 7.
void e_major_below(bool fingered) {
    sw::note(40, "16", {.fingering = fingered ? 5 : 0});
    sw::note(52, "16", {.fingering = fingered ? 2 : 0});
    sw::note(56, "16", {.fingering = fingered ? 1 : 0, .spelling = g_sharp});
    sw::note(rest, "16");
    sw::note(rest, "8");
}

void left_hand() {
    sw::staff_header({.staff_type = sw::staff_type::piano, .midi_instrument = "Acoustic Grand"});
    sw::clef(sw::clefs::bass);
    sw::timesig(3, 8);
    sw::spelled_key(a_natural, sw::mode::minor);
    sw::partial("8");
    sw::note(rest, "8");
    sw::start_repeat();
    sw::note(rest, "4.");  // bar 1
    sw::bar_check();
    a_minor_below(true);  // bar 2
    sw::bar_check();
    e_major_below(true);  // bar 3
    sw::bar_check();
    a_minor_below(false);  // bar 4
    sw::bar_check();
    sw::note(rest, "4.");  // bar 5
    sw::bar_check();
    a_minor_below(false);  // bar 6
    sw::bar_check();
    e_major_below(false);  // bar 7
    sw::stop_repeat();
    sw::start_ending();
    a_minor_below(false);
    sw::stop_ending();
    sw::start_ending();
    a_minor_below(false);
    sw::stop_ending(true);
    // The close: the low A in octaves, written an octave up under an 8vb bracket.
    sw::ottava(sw::ottavas::bassa);
    sw::chord({33, 45}, "4.", {.arpeggio = sw::arpeggio::bracket});
    sw::ottava(sw::ottavas::end);
    sw::end_of_staff();
}

}  // namespace

int main() try {
    sw::header("Für Elise", {.composer = "Ludwig van Beethoven",
                             .subtitle = "Bagatelle WoO 59, the opening",
                             .file_name = "Piano Piece Example",
                             .musicxml = true});
    right_hand();
    left_hand();
    sw::footer({.open_pdf = false});
    return 0;
} catch (const sw::error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "piano_piece_example: %s\n", e.what());
    return 1;
}
