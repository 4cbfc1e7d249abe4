// A one-page piano piece that shows the notation controls and the score settings, written with the library
// and engraved by LilyPond.
//
// The right hand goes through ties of two styles, a triplet, the four kinds of grace notes, a tremolo repeat,
// a pitched trill, cross and harmonic note heads, a manual beam, two voices, ornaments and a free-meter
// cadenza; the left hand changes clef, crosses into the right hand's staff and back, and both hands return
// from the cadenza under a hidden 3/4. Above them: a paper block, a key, a tempo range and style switches.

#include <cstdio>
#include <initializer_list>

#include "stavewright/stavewright.hpp"

namespace sw = stavewright;

namespace {

void notes(std::initializer_list<int> pitches, std::string_view duration) {
    for (int pitch : pitches) sw::note(pitch, duration);
}

void layout() {
    sw::paper({.paper_size = sw::paper_size::a4,
               .top_margin = 1.5,
               .bottom_margin = 1.5,
               .indent = false,
               .fill_last_page = false,
               .system_distance = 14.0,
               .ragged_last = true,
               .staff_size = 19});
}

// Both hands share the meters: four bars of 4/4 and two of two voices, a cadenza, then 3/4 without a shown
// signature.
void right_hand() {
    sw::staff_header(
        {.name = "Piano", .staff_type = sw::staff_type::piano, .midi_instrument = "Acoustic Grand"});
    sw::style({.bar_numbers = true, .numeric_time = true, .free_meter = true, .text_length = true});
    sw::key(62);
    sw::tempo("4", 72, {.bpm_upper = 84});
    sw::timesig(4, 4);
    // A tie into a triplet.
    sw::text("dolce", {.italic = true});
    sw::note(62, "4", {.dynamic = sw::dynamic::mp});
    sw::tie();
    sw::note(62, "8");
    sw::note(64, "8");
    sw::start_tuplet();
    notes({66, 67, 69}, "8");
    sw::stop_tuplet();
    sw::note(71, "4");
    sw::bar_check();
    // Grace, slashed grace, appoggiatura, acciaccatura.
    for (int kind :
         {sw::grace::plain, sw::grace::slashed, sw::grace::appoggiatura, sw::grace::acciaccatura}) {
        sw::start_grace(kind);
        sw::note(76, kind == sw::grace::plain ? "16" : "8");
        sw::stop_grace();
        sw::note(74, "4");
    }
    sw::bar_check();
    // A tremolo repeat, then a pitched trill up to the b'.
    sw::start_trem(4);
    notes({62, 66}, "16");
    sw::stop_trem();
    sw::pitchedtrill_on();
    sw::note(69, "2");
    sw::symbol(sw::symbols::start_trill_span);
    sw::pitchedtrill_note(71);
    sw::bar_check();
    // The trill ends; the left hand borrows this staff; a cross-headed note to close the bar.
    sw::note(69, "4");
    sw::symbol(sw::symbols::stop_trill_span);
    sw::note(sw::pitch::spacer, "2");
    sw::xnote(1);
    sw::note(74, "4", {.articulation_code = sw::articulations::staccato});
    sw::xnote(0);
    sw::bar_check();
    // A harmonic head, and stems up under a manual beam with a crescendo.
    sw::notehead(sw::head_style::harmonic);
    sw::note(78, "4");
    sw::notehead();
    sw::stem(sw::direction::up);
    sw::note(76, "8", {.hairpin = sw::hairpin::crescendo});
    sw::manual_beam(sw::beam::start);
    sw::note(74, "8");
    sw::note(73, "8");
    sw::manual_beam(sw::beam::end);
    sw::note(71, "8");
    sw::stem();
    sw::note(69, "4", {.hairpin = sw::hairpin::end});
    sw::bar_check();
    // Two voices, with bowing signs above.
    sw::start_top_voice();
    sw::note(78, "2", {.dynamic = sw::dynamic::mf});
    sw::symbol(sw::symbols::upbow, sw::placement::above);
    sw::note(76, "2");
    sw::symbol(sw::symbols::downbow, sw::placement::above);
    sw::stop_top_start_bottom_voice();
    sw::note(69, "1");
    sw::stop_bottom_voice();
    // A free-meter cadenza that ends on a fermata.
    sw::timesig(0, sw::meter::free, {.bar_line = true});
    notes({86, 85, 83, 81, 79, 78, 76}, "16");
    sw::note(74, "16");
    sw::symbol(sw::symbols::fermata, sw::placement::above);
    // Back in 3/4, its signature hidden: a dotted tie and a trill.
    sw::timesig(3, 4, {.hidden = true, .bar_line = true});
    sw::tie_type(sw::tie_style::dotted);
    sw::note(74, "2.", {.dynamic = sw::dynamic::p, .tie_flag = true});
    sw::bar_check();
    sw::tie_type(sw::tie_style::solid);
    sw::note(74, "4");
    sw::note(73, "4");
    sw::symbol(sw::symbols::trill, sw::placement::above);
    sw::note(74, "4");
    sw::end_of_staff();
}

void left_hand() {
    sw::staff_header({.staff_type = sw::staff_type::piano});
    sw::clef(sw::clefs::bass);
    sw::key(62);
    sw::timesig(4, 4);
    sw::note(50, "1", {.pedal = sw::pedal::sustain_on});
    sw::bar_check();
    sw::note(50, "2", {.pedal = sw::pedal::change});
    sw::note(57, "2");
    sw::bar_check();
    sw::note(43, "1", {.pedal = sw::pedal::sustain_off});
    sw::bar_check();
    // Crossing over into the right hand's staff for two notes.
    sw::note(50, "4");
    sw::change_staff("A");
    notes({67, 69}, "4");
    sw::change_staff("B");
    sw::note(50, "4");
    sw::bar_check();
    // The treble clef for a bar, then the bass clef again.
    sw::clef(sw::clefs::treble);
    sw::note(62, "2");
    sw::note(61, "2");
    sw::bar_check();
    sw::clef(sw::clefs::bass);
    sw::chord({45, 52, 57}, "1");
    sw::timesig(0, sw::meter::free, {.bar_line = true});
    sw::note(45, "2");
    sw::timesig(3, 4, {.hidden = true, .bar_line = true});
    sw::chord({43, 50, 55}, "2.");
    sw::bar_check();
    sw::chord({45, 52}, "2");
    sw::note(50, "4");
    sw::end_of_staff();
}

}  // namespace

int main() try {
    sw::header("Controls Example", {.composer = "Stavewright",
                                    .subtitle = "notation controls and settings",
                                    .version = "2.18.0",
                                    .musicxml = true});
    layout();
    right_hand();
    left_hand();
    sw::footer({.open_pdf = false});
    return 0;
} catch (const sw::error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "controls_example: %s\n", e.what());
    return 1;
}
