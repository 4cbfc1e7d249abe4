#pragma once
// Copying the short pieces that most calls write (a blank, a pitch, a duration: a few bytes each) without a
// call to memcpy, which costs more than the copy itself at these sizes.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace stavewright::short_copy {

/// Copies `size` bytes from `from` to `to`, which do not overlap: up to 16 bytes in two loads and two stores
/// of the same width (overlapping each other where the size lies between two widths), longer texts through
/// memcpy.
[[gnu::always_inline]] inline void copy(char* to, const char* from, std::size_t size) {
    if (size >= 8) {
        if (size > 16) {
            std::memcpy(to, from, size);
            return;
        }
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else if (size >= 4) {
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
    } else if (size > 0) {
        const char first = from[0];
        const char middle = from[size / 2];
        const char last = from[size - 1];
        to[0] = first;
        to[size / 2] = middle;
        to[size - 1] = last;
    }
}

}  // namespace stavewright::short_copy
