// Fuzz target: palmcanon_score's option and pattern dialogue, fed the input as its keyboard, then the bars
// and beams of the two performers that the score is written from. The dialogue either returns a pattern of 0s
// and 1s or throws console::input_ended.

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "local_module.hpp"
#include "phase_score.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "\nINVARIANT BROKEN: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Option 3 draws a random pattern; a fixed seed keeps every input reproducible.
    local_module::seed_generator(local_module::seed_array(1, local_module::seed_size()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream keyboard(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream screen;
    std::vector<int> pattern;
    try {
        pattern = palmcanon_score::ask_for_pattern(keyboard, screen, [] {});
    } catch (const console::input_ended&) {
        return 0;
    }
    if (pattern.empty() || pattern.size() > static_cast<std::size_t>(palmcanon_score::largest_pattern_size))
        fail("the pattern size lies outside 1 to the largest");
    for (int value : pattern) {
        if (value != 0 && value != 1) fail("a pattern value is neither 0 nor 1");
    }
    for (std::size_t bar = 1; bar <= pattern.size() + 1; ++bar) {
        const std::vector<int> sequence = palmcanon_score::rotated_bar(pattern, bar);
        const std::vector<int> beams = palmcanon_score::beam_codes(sequence);
        // Every beam that starts ends within the bar.
        int open = 0;
        for (int code : beams) {
            open += code == 1 ? 1 : code == 2 ? -1 : 0;
            if (open < 0 || open > 1) fail("a beam ends before it starts or starts twice");
        }
        if (open != 0) fail("a beam crosses the bar line");
    }
    return 0;
}
