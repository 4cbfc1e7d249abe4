#pragma once
// The random numbers of palmcanon_score: one generator for the run, seeded once from the clock, and whole
// numbers drawn from it in a given range.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace local_module {

/// The seed array for a clock count: `size` entries c, c + 37, c + 74, ...
std::vector<std::int64_t> seed_array(std::int64_t clock_count, std::size_t size);

/// The clock count that seeds a run: nanoseconds of the system clock, so that two runs started within the
/// same second still differ.
std::int64_t clock_count();

/// The number of entries the generator takes as its seed.
std::size_t seed_size();

/// Seeds the generator with `seed` (seed_size() entries).
void seed_generator(const std::vector<std::int64_t>& seed);

/// Seeds the generator from the clock; called once, before the first draw.
void init_random_seed();

/// One uniform draw from the generator, a single-precision real in [0, 1).
float uniform_draw();

/// The whole number that the uniform draw `r` in [0, 1) stands for: floor(value_count * r) + lowest_value,
/// the product taken in extended precision so that a draw just below 1 never reaches lowest_value +
/// value_count.
int scaled_draw(float r, int value_count, int lowest_value);

/// Draws a whole number from lowest_value to lowest_value + value_count - 1 into `random_value`.
void random_int(int& random_value, int value_count = 2, int lowest_value = 0);

}  // namespace local_module
