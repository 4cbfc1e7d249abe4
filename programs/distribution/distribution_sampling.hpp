#pragma once
// The distribution sampler without its console: inverse transform sampling over the indices 1 to 3.

#include <array>
#include <cstdint>
#include <string>

namespace distribution {

/// The probabilities of the indices 1, 2 and 3, in this order.
inline constexpr std::array<float, 3> probabilities{0.1f, 0.2f, 0.7f};

/// How many indices the program draws.
inline constexpr int draw_count = 30;

/// The index for the uniform value `r`: the first one whose running single-precision sum of probabilities is
/// at least `r` (so a value equal to a sum takes the lower index), or 0 when none is.
int sample(float r);

/// A single-precision real in [0, 1) from the top 24 bits of a 32-bit word, (word >> 8) * 2^-24: exact, and
/// never 1 even for the largest word.
float unit_real(std::uint32_t word);

/// The console lines of `count` draws, each " " and the index right-aligned in 11 columns. The generator is a
/// std::mt19937 in its default state, never seeded, so every call returns the same lines.
std::string draw_lines(int count);

}  // namespace distribution
