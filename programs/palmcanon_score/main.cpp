// palmcanon_score: asks for a clapping pattern (Dulmare's own, a typed one or a random one) and engraves the
// phase piece for two performers as a two-staff percussion score, "Palmcanon". The dialogue is complete
// before the score file is begun, so a run whose input ends early leaves no score behind.

#include <exception>
#include <iostream>
#include <vector>

#include "console/console.hpp"
#include "local_module.hpp"
#include "phase_score.hpp"
#include "stavewright/stavewright.hpp"

int main() {
    try {
        local_module::init_random_seed();
        const std::vector<int> pattern =
            palmcanon_score::ask_for_pattern(std::cin, std::cout, [] { console::clear_screen(); });
        std::cout << std::flush;
        palmcanon_score::write_score(pattern);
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
