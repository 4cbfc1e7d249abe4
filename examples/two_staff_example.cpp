// A short piano piece on two staves, written with the library and engraved by LilyPond.
//
// The right hand shows chords, dynamics, hairpins, articulations, slurs, a tremolo, a text above a note and a
// rehearsal mark; the left hand shows the bass clef, the sustain pedal and a transposed staff: its music is
// written an octave higher than it sounds, and the score block transposes it down in print and in the MIDI
// file.

#include <cstdio>

#include "stavewright/stavewright.hpp"

namespace sw = stavewright;

namespace {

void right_hand() {
    sw::staff_header({.name = "Piano", .staff_type = 2, .midi_instrument = "Acoustic Grand"});
    sw::text("dolce", {.italic = true});
    sw::note(67, "4", {.dynamic = 5, .hairpin = 1, .slur_code = 1});
    sw::note(69, "8");
    sw::note(71, "8");
    sw::chord({72, 76, 79}, "4", {.articulation_code = 2});
    sw::note(74, "4", {.hairpin = 3, .slur_code = 2});
    sw::mark_markup("Animato", {.bold = true});
    sw::chord({71, 74, 79}, "2", {.dynamic = 7, .articulation_code = 8});
    sw::note(79, "4", {.tremolo_value = 16});
    sw::note(78, "4", {.articulation_code = 1, .hairpin = 2});
    sw::chord({67, 71, 74, 79}, "1", {.dynamic = 4});
    sw::end_of_staff();
}

void left_hand() {
    sw::staff_header({.name = "Piano",
                      .staff_type = 2,
                      .midi_instrument = "Acoustic Grand",
                      .transpose_score = -12,
                      .transpose_midi = -12});
    sw::clef(2);
    sw::note(60, "2", {.pedal = 1});
    sw::note(67, "2", {.pedal = 3});
    sw::chord({55, 62}, "2", {.pedal = 3});
    sw::chord({59, 62, 67}, "2", {.articulation_code = 3});
    sw::note(60, "1", {.pedal = 2, .sharp_flag = false});
    sw::end_of_staff();
}

}  // namespace

int main() try {
    sw::header("Two Staff Example",
               {.composer = "Stavewright", .subtitle = "a short piano piece", .version = "2.18.0"});
    right_hand();
    left_hand();
    sw::footer({.open_pdf = false});
    return 0;
} catch (const sw::error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "two_staff_example: %s\n", e.what());
    return 1;
}
