// counterpoint: asks for a cantus firmus, searches a first-species counterpoint for it and writes both voices
// as note names into "output.TXT". The previous file stays in place until the new one is complete.

#include <exception>
#include <iostream>

#include "console/console.hpp"
#include "counterpoint_search/counterpoint_search.hpp"
#include "text_lines.hpp"

int main() {
    try {
        const counterpoint::voices result = counterpoint::ask_for_voices(std::cin, std::cout);
        console::replace_file("output.TXT", counterpoint::output_text(result));
        return 0;
    } catch (const console::input_ended&) {
        std::cerr
            << "counterpoint: the input ended before the cantus firmus was complete; nothing was written\n";
    } catch (const std::exception& e) {
        std::cerr << "counterpoint: " << e.what() << '\n';
    }
    return 1;
}
