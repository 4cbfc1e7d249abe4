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
    return leading_note(voice, other, cantus_firmus, 2);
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
