#pragma once
// The staff both benchmarks write: a scale in eighths with a chord, an accented quarter with a dynamic and a
// rest in every 16 events, so that notes, chords and attachments all take their share.

#include <array>

#include "stavewright/stavewright.hpp"

namespace benchmark_score {

inline void write_staff(long events, int octave_shift) {
    namespace sw = stavewright;
    constexpr std::array<int, 3> dynamics_in_turn = {4, 6, 7};  // p, mf, f
    constexpr std::array<int, 7> scale = {0, 2, 4, 5, 7, 9, 11};
    sw::staff_header();
    for (long i = 0; i < events; ++i) {
        const long k = i % 16;
        const int pitch = 60 + octave_shift + scale[static_cast<std::size_t>(i % 7)];
        if (k == 15) {
            sw::note(0, "8");
        } else if (k == 7) {
            sw::note(pitch, "4",
                     {.dynamic = dynamics_in_turn[static_cast<std::size_t>((i / 16) % 3)],
                      .articulation_code = 2});
        } else if (k == 3 || k == 11) {
            sw::chord({pitch, pitch + 4, pitch + 7}, "8");
        } else {
            sw::note(pitch, "8");
        }
    }
    sw::end_of_staff();
}

}  // namespace benchmark_score
