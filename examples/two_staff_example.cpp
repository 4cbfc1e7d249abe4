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
    sw::staff_header(
        {.name = "Piano", .staff_type = sw::staff_type::piano, .midi_instrument = "Acoustic Grand"});
    sw::text("dolce", {.italic = true});
    sw::note(67, "4",
             {.dynamic = sw::dynamic::mp, .hairpin = sw::hairpin::crescendo, .slur_code = sw::slurs::start});
    sw::note(69, "8");
    sw::note(71, "8");
    sw::chord({72, 76, 79}, "4", {.articulation_code = sw::articulations::accent});
    sw::note(74, "4", {.hairpin = sw::hairpin::end, .slur_code = sw::slurs::end});
    sw::mark_markup("Animato", {.bold = true});
    sw::chord({71, 74, 79}, "2",
              {.dynamic = sw::dynamic::f, .articulation_code = sw::articulations::accent_staccato});
    sw::note(79, "4", {.tremolo_value = 16});
    sw::note(78, "4",
             {.articulation_code = sw::articulations::staccato, .hairpin = sw::hairpin::decrescendo});
    sw::chord({67, 71, 74, 79}, "1", {.dynamic = sw::dynamic::p});
    sw::end_of_staff();
}

void left_hand() {
    sw::staff_header({.name = "Piano",
                      .staff_type = sw::staff_type::piano,
                      .midi_instrument = "Acoustic Grand",
                      .transpose_score = -12,
                      .transpose_midi = -12});
    sw::clef(sw::clefs::bass);
    sw::note(60, "2", {.pedal = sw::pedal::sustain_on});
    sw::note(67, "2", {.pedal = sw::pedal::change});
    sw::chord({55, 62}, "2", {.pedal = sw::pedal::change});
    sw::chord({59, 62, 67}, "2", {.articulation_code = sw::articulations::tenuto});
    sw::note(60, "1", {.pedal = sw::pedal::sustain_off, .sharp_flag = false});
    sw::end_of_staff();
}

}  // namespace

int main() try {
    sw::header("Two Staff Example", {.composer = "Stavewright",
                                     .subtitle = "a short piano piece",
                                     .version = "2.18.0",
                                     .musicxml = true});
    right_hand();
    left_hand();
    sw::footer({.open_pdf = false});
    return 0;
} catch (const sw::error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "two_staff_example: %s\n", e.what());
    return 1;
}
