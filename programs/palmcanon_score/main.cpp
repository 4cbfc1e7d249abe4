// palmcanon_score: asks for a clapping pattern (Dulmare's own, a typed one or a random one) and engraves the
// phase piece for two performers as a two-staff percussion score, "Palmcanon" (with --musicxml also its
// MusicXML copy). The dialogue is complete before the score file is begun, so a run whose input ends early
// leaves no score behind.

#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "local_module.hpp"
#include "phase_score.hpp"
#include "stavewright/stavewright.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const bool musicxml = arguments.size() == 1 && arguments[0] == "--musicxml";
    if (!arguments.empty() && !musicxml) {
        std::cerr << "usage: palmcanon_score [--musicxml]\n";
        return 1;
    }
    try {
        local_module::init_random_seed();
        const std::vector<int> pattern =
            palmcanon_score::ask_for_pattern(std::cin, std::cout, [] { console::clear_screen(); });
        std::cout << std::flush;
        palmcanon_score::write_score(pattern, musicxml);
        return 0;
    } catch (const console::input_ended&) {
        std::cout << std::flush;
        std::cerr
            << "palmcanon_score: the input ended before the pattern was complete; no score was written\n";
    } catch (const std::exception& e) {
        std::cout << std::flush;
        std::cerr << "palmcanon_score: " << e.what() << '\n';
    }
    return 1;
}
