// Fuzz target: palmcanon's pattern dialogue, fed the input as its keyboard, then the phase text of
// "output.TXT". The dialogue either returns a pattern or throws console::input_ended.

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "console/console.hpp"
#include "palmcanon_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream keyboard(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream screen;
    std::string pattern;
    try {
        pattern = palmcanon::read_pattern(keyboard, screen);
    } catch (const console::input_ended&) {
        return 0;
    }
    if (pattern.empty()) {
        std::fprintf(stderr, "\nINVARIANT BROKEN: the dialogue returned an empty pattern\n");
        std::abort();
    }
    // One block of three lines per bar, pattern size + 1 bars, each line the pattern and " |".
    const std::string text = palmcanon::phase_text(pattern);
    if (text.size() != (pattern.size() + 1) * (2 * (pattern.size() + 3) + 1)) {
        std::fprintf(stderr, "\nINVARIANT BROKEN: the phase text has the wrong length\n");
        std::abort();
    }
    return 0;
}
