// distribution: prints thirty indices drawn from the distribution 0.1, 0.2, 0.7 over 1 to 3 and waits for
// ENTER.

#include <iostream>

#include "console/console.hpp"
#include "distribution_sampling.hpp"

int main() {
    std::cout << distribution::draw_lines(distribution::draw_count) << std::flush;
    console::wait_for_enter(std::cin);
    return 0;
}
