#include <cstdlib>

#include "counterpoint_search/counterpoint_search.hpp"

namespace counterpoint {

bool leads_to_final(std::span<const int> voice) {
    const std::size_t n = voice.size();
    if (n < 3) return false;
    const int approach = std::abs(voice[n - 3] - voice[n - 2]);
    return voice[n - 2] < voice[n - 1] && (approach == 1 || approach == 2 || approach == 5);
}

}  // namespace counterpoint
