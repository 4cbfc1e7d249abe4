#include <cstdlib>
#include <ostream>
#include <string_view>

#include "console/console.hpp"
#include "counterpoint_search/counterpoint_search.hpp"

namespace counterpoint {
namespace {

void line(std::ostream& out, std::string_view text) {
    out << ' ' << text << '\n';
}

// A rejected pass ends with its message and an empty line; the dialogue then starts again from the count.
void reject(std::ostream& out, std::string_view message) {
    line(out, message);
    out << '\n' << std::flush;
}

void show_notation(std::ostream& out) {
    line(out, "Use the following notation of diatonic values to write the cantus firmus:");
    line(out, "c' = 1, d' = 2, ... a'' = 13");
    line(out, "b = 0, a = -1, g = -2");
    line(out, "(Range = -2 until 13)");
    out << '\n';
}

// The note number sits right-aligned in two columns; a number that does not fit shows as "**".
void ask_for_note(std::ostream& out, int k) {
    out << " Please enter the cantus firmus' note no. ";
    if (k <= 99) {
        out << (k < 10 ? " " : "") << k;
    } else {
        out << "**";
    }
    out << '\n' << std::flush;
}

// Notes outside the range have no place in the search's or the programs' note tables, so they are asked
// again.
int read_note(std::istream& in, std::ostream& out, int k) {
    for (;;) {
        ask_for_note(out, k);
        const int value = console::read_int(in, out);
        if (value >= lowest_value && value <= highest_value) return value;
        line(out, "The note must lie between -2 and 13. Please enter it again");
    }
}

}  // namespace

voices ask_for_voices(std::istream& in, std::ostream& out) {
    for (;;) {
        line(out, "Please enter the number of notes in the cantus firmus");
        out << std::flush;
        const int n = console::read_int(in, out);
        // Two notes get the regular messages below; fewer leave nothing to check.
        if (n < 2) {
            reject(out, "The cantus firmus needs at least 3 notes. Please try again");
            continue;
        }
        show_notation(out);
        std::vector<int> cantus_firmus;
        for (int k = 1; k <= n; ++k) cantus_firmus.push_back(read_note(in, out, k));

        const int last = cantus_firmus.back();
        if (cantus_firmus.front() != last) {
            reject(out,
                   "The first and the last notes of the cantus firmus are not the same. Please try again");
            continue;
        }
        if (std::abs(cantus_firmus[cantus_firmus.size() - 2] - last) != 1) {
            reject(out,
                   "The note before the last is not a second above or below the last note (Brenholt style). "
                   "Please try again");
            continue;
        }
        if (auto counterpoint = find_counterpoint(cantus_firmus)) {
            return {std::move(cantus_firmus), std::move(*counterpoint)};
        }
        reject(out, "No first-species counterpoint fits this cantus firmus. Please try again");
    }
}

}  // namespace counterpoint
