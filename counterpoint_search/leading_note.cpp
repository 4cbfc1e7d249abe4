#include <array>
#include <cstdlib>

#include "counterpoint_search/counterpoint_search.hpp"

namespace counterpoint {

bool leads_to_final(std::span<const int> voice) {
    const std::size_t n = voice.size();
    if (n < 3) return false;
    const int approach = std::abs(voice[n - 3] - voice[n - 2]);
    return voice[n - 2] < voice[n - 1] && (approach == 1 || approach == 2 || approach == 5);
}

bool leading_note(std::span<const int> voice, std::span<const int> other, std::span<const int> cantus_firmus,
                  int clashing_letters) {
    // The finals that take a leading note (d, g, a), and the letters of the other voice two notes before the
    // end that would clash with it, the stronger clash first.
    struct final_rule {
        int final_letter;
        std::array<int, 2> clashes;
    };
    static constexpr std::array<final_rule, 3> rules = {{{2, {5, 1}}, {5, {1, 4}}, {6, {2, 5}}}};

    const std::size_t n = cantus_firmus.size();
    if (n < 3 || voice.size() != n || other.size() != n || !leads_to_final(voice)) return false;
    const int final_letter = letter(cantus_firmus[n - 1]);
    const int other_letter = letter(other[n - 3]);
    for (const auto& rule : rules) {
        if (rule.final_letter != final_letter) continue;
        for (int k = 0; k < clashing_letters && k < 2; ++k) {
            if (rule.clashes[static_cast<std::size_t>(k)] == other_letter) return false;
        }
        return true;
    }
    return false;
}

}  // namespace counterpoint
