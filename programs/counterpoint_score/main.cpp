// counterpoint_score: asks for a cantus firmus, searches a first-species counterpoint for it and engraves
// both voices as a two-staff score of whole notes, "First_Species_Counterpoint"; with --musicxml also its
// MusicXML copy, "First_Species_Counterpoint.musicxml".

#include <exception>
#include <iostream>
#include <span>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "counterpoint_search/counterpoint_search.hpp"
#include "score_pitches.hpp"
#include "stavewright/stavewright.hpp"

namespace {

// A line of the program's own: into the score file first, then the same to the console.
void own_line(std::string_view text) {
    std::ostream& score = stavewright::score_file();
    score << ' ' << text << '\n';
    if (!score) throw stavewright::error("counterpoint_score: cannot write to the score file");
    std::cout << ' ' << text << '\n' << std::flush;
}

struct voice {
    std::string_view label;
    std::vector<int> pitches;
};

// The label rides on the first note; every note is a whole note.
void write_voice(const voice& v) {
    stavewright::text(v.label);
    for (int pitch : v.pitches) stavewright::note(pitch, "1");
    std::cout << std::flush;
}

void write_score(const counterpoint::voices& result, bool musicxml) {
    const auto& cf = result.cantus_firmus;
    const auto& cp = result.counterpoint;
    const voice counterpoint_voice{"Counterpoint", counterpoint::score_pitches(cp, cf, cf)};
    const voice cantus_firmus_voice{"Cantus Firmus", counterpoint::score_pitches(cf, cp, cf)};
    const bool counterpoint_first = counterpoint::counterpoint_on_top(result);
    const voice& upper = counterpoint_first ? counterpoint_voice : cantus_firmus_voice;
    const voice& lower = counterpoint_first ? cantus_firmus_voice : counterpoint_voice;

    stavewright::header("First Species Counterpoint", {.version = "2.18.0", .musicxml = musicxml});
    stavewright::staff_header();
    // Bar lines and the tempo mark stay hidden; a whole note lasts one second in the MIDI file.
    own_line(" \\override Score.BarLine.stencil = ##f");
    own_line(" \\override Score.MetronomeMark.stencil = ##f");
    own_line(" \\tempo 1 = 60");
    write_voice(upper);
    stavewright::end_of_staff();
    stavewright::staff_header();
    write_voice(lower);
    // Continues the line of the lower voice's notes, so that the closing double bar line is drawn.
    own_line(" \\revert Score.BarLine.stencil");
    stavewright::end_of_staff(stavewright::bar::double_bar);
    std::cout << std::flush;
    stavewright::footer();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const bool musicxml = arguments.size() == 1 && arguments[0] == "--musicxml";
    if (!arguments.empty() && !musicxml) {
        std::cerr << "usage: counterpoint_score [--musicxml]\n";
        return 1;
    }
    try {
        const counterpoint::voices result = counterpoint::ask_for_voices(std::cin, std::cout);
        write_score(result, musicxml);
        return 0;
    } catch (const console::input_ended&) {
        std::cerr
            << "counterpoint_score: the input ended before the cantus firmus was complete; no score was "
               "written\n";
    } catch (const stavewright::error& e) {
        std::cerr << "counterpoint_score: " << e.what() << '\n';
    } catch (const std::exception& e) {
        std::cerr << "counterpoint_score: " << e.what() << '\n';
    }
    return 1;
}
