// palmcanon: asks for a clapping pattern and writes the phase piece for two performers as text into
// output.TXT. The file is replaced only once the pattern is complete, so a run that ends early leaves the
// previous one intact.

#include <exception>
#include <iostream>
#include <string>

#include "console/console.hpp"
#include "palmcanon_text.hpp"

int main() {
    try {
        const std::string pattern = palmcanon::read_pattern(std::cin, std::cout);
        console::replace_file("output.TXT", palmcanon::phase_text(pattern));
        return 0;
    } catch (const console::input_ended&) {
        std::cerr
            << "palmcanon: the input ended before the pattern was complete; output.TXT was left as it was\n";
    } catch (const std::exception& error) {
        std::cerr << "palmcanon: " << error.what() << '\n';
    }
    return 1;
}
