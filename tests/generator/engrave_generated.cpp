// Engraves generated scores with the real LilyPond, each in a directory of its own, and reports every one
// that LilyPond refuses or complains about:  engrave_generated [count] [first seed] [kept failures directory]

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "call_generator.hpp"
#include "engraving_check.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // A count that is not a number parses as 0, so the loop is skipped and the program ends with
    // status 0.
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100;
    const long first = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1;
    const fs::path kept = argc > 3 ? fs::path(argv[3]) : fs::current_path() / "generated-failures";
    const fs::path home = fs::current_path();
    // The process id gives parallel runs separate directories.
    const fs::path work = fs::temp_directory_path() / ("stavewright-generated-" + std::to_string(::getpid()));
    long failures = 0;
    for (long k = 0; k < count; ++k) {
        // Seeds run upward from the first, so a count of 1 with a reported seed as the second
        // argument repeats just that score.
        const auto seed = static_cast<std::uint32_t>(first + k);
        // An emptied directory keeps one score's files from being taken for the next one's. The
        // current directory is home again by now, so the removal never hits the directory the
        // program stands in.
        fs::remove_all(work);
        fs::create_directories(work);
        fs::current_path(work);
        const auto score = generator::generate(seed);
        const auto result = generator::engrave(score);
        fs::current_path(home);
        if (!generator::clean(score, result)) {
            ++failures;
            std::cout << generator::report(score, result) << "\n";
            fs::create_directories(kept);
            // The work directory survives until the next turn, so the score can still be copied
            // here.
            fs::copy(work / (score.base_name + ".LY"), kept / ("seed-" + std::to_string(seed) + ".LY"),
                     fs::copy_options::overwrite_existing);
        }
        std::cerr << "\r" << (k + 1) << " of " << count << " engraved, " << failures << " refused"
                  << std::flush;
    }
    fs::remove_all(work);
    std::cerr << "\n";
    std::cout << count - failures << " of " << count << " generated scores engraved cleanly\n";
    return failures == 0 ? 0 : 1;
}
