#include "distribution_sampling.hpp"

#include <cstddef>
#include <iomanip>
#include <random>
#include <sstream>

namespace distribution {

int sample(float r) {
    // The sum stays a float, so that its last value is exactly 1 and every r below 1 finds an index.
    float sum = 0.0f;
    for (std::size_t i = 0; i < probabilities.size(); ++i) {
        sum += probabilities[i];
        if (sum >= r) return static_cast<int>(i) + 1;
    }
    return 0;
}

float unit_real(std::uint32_t word) {
    // 24 bits fill a float's significand exactly; more would round the largest words up to 1.
    return static_cast<float>(word >> 8) * 0x1p-24f;
}

std::string draw_lines(int count) {
    std::mt19937 generator;
    std::ostringstream lines;
    for (int draw = 0; draw < count; ++draw) {
        const int index = sample(unit_real(static_cast<std::uint32_t>(generator())));
        if (index != 0) lines << ' ' << std::setw(11) << index << '\n';
    }
    return lines.str();
}

}  // namespace distribution
