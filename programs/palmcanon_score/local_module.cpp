#include "local_module.hpp"

#include <chrono>
#include <cmath>
#include <random>

namespace local_module {
namespace {

using generator_type = std::mt19937_64;

generator_type& generator() {
    static generator_type engine;
    return engine;
}

}  // namespace

std::vector<std::int64_t> seed_array(std::int64_t clock_count, std::size_t size) {
    std::vector<std::int64_t> seed(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Wraps like the clock itself would, instead of overflowing.
        seed[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(clock_count) + 37U * i);
    }
    return seed;
}

std::int64_t clock_count() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

std::size_t seed_size() {
    return generator_type::state_size;
}

void seed_generator(const std::vector<std::int64_t>& seed) {
    // The seed sequence takes 32-bit words: each entry gives its low and its high half, so that every bit
    // of the clock count counts.
    std::vector<std::uint32_t> words;
    words.reserve(2 * seed.size());
    for (const std::int64_t entry : seed) {
        const auto bits = static_cast<std::uint64_t>(entry);
        words.push_back(static_cast<std::uint32_t>(bits & 0xFFFFFFFFU));
        words.push_back(static_cast<std::uint32_t>(bits >> 32U));
    }
    std::seed_seq sequence(words.begin(), words.end());
    generator().seed(sequence);
}

void init_random_seed() {
    seed_generator(seed_array(clock_count(), seed_size()));
}

float uniform_draw() {
    // The top 24 bits of a draw, scaled by 2^-24: every value is exact in a float and below 1.
    constexpr float scale = 1.0F / 16777216.0F;
    return static_cast<float>(generator()() >> 40U) * scale;
}

int scaled_draw(float r, int value_count, int lowest_value) {
    const long double t = static_cast<long double>(value_count) * static_cast<long double>(r);
    return static_cast<int>(std::floor(t)) + lowest_value;
}

void random_int(int& random_value, int value_count, int lowest_value) {
    random_value = scaled_draw(uniform_draw(), value_count, lowest_value);
}

}  // namespace local_module
