// A program of a library user: it includes the installed header, links the installed library and writes a
// short score.
#include <cstdio>
#include <stavewright/stavewright.hpp>

namespace sw = stavewright;

int main() try {
    sw::header("Installed Piece", {.composer = "Consumer", .version = "2.18.0"});
    sw::staff_header({.name = "Violin"});
    sw::note(67, "4", {.dynamic = sw::dynamic::mf});
    sw::note(69, "4");
    sw::chord({60, 64, 67}, "2");
    sw::end_of_staff();
    sw::footer();
} catch (const sw::error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
}
