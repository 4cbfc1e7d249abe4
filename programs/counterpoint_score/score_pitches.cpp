#include "score_pitches.hpp"

#include <array>

namespace counterpoint {
namespace {

// MIDI pitches of the diatonic values -2 to 14 (g to b''). The last serves only a penultimate counterpoint
// note a step above a final a''.
constexpr std::array<int, 17> scale{55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83};

int midi_pitch(int value) {
    return scale[static_cast<std::size_t>(value - lowest_value)];
}

}  // namespace

bool raised_in_score(std::span<const int> voice, std::span<const int> other,
                     std::span<const int> cantus_firmus) {
    const std::size_t n = cantus_firmus.size();
    if (n < 3 || !leads_to_final(voice)) return false;
    const int other_letter = letter(other[n - 3]);
    switch (letter(cantus_firmus[n - 1])) {
        case 2:
            return other_letter != 5 && other_letter != 1;
        case 5:
            return other_letter != 1 && other_letter != 4;
        case 6:
            return other_letter != 2 && other_letter != 5;
        default:
            return false;
    }
}

std::vector<int> score_pitches(std::span<const int> voice, std::span<const int> other,
                               std::span<const int> cantus_firmus) {
    std::vector<int> pitches;
    pitches.reserve(voice.size());
    for (int value : voice) pitches.push_back(midi_pitch(value));
    if (raised_in_score(voice, other, cantus_firmus)) ++pitches[pitches.size() - 2];
    return pitches;
}

bool counterpoint_on_top(const voices& result) {
    return result.counterpoint[0] >= result.cantus_firmus[0];
}

}  // namespace counterpoint
