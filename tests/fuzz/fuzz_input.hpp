#pragma once
// Values drawn from a fuzzer's bytes: integers, reals and texts that lean towards the edges (the limits of
// the tables, the ends of the ranges, the values that do not fit their columns) and now and then take any
// value.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace fuzz {

class input {
  public:
    input(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    bool empty() { return bytes_.remaining_bytes() == 0; }
    std::uint8_t byte() { return bytes_.ConsumeIntegral<std::uint8_t>(); }
    bool flag() { return bytes_.ConsumeBool(); }

    /// Mostly the small numbers that codes, counts and MIDI pitches use; else an edge value or any int.
    int integer() {
        const std::uint8_t mode = byte();
        if (mode < 200) return static_cast<int>(mode) - 20;
        if (mode < 240) {
            static constexpr std::array<int, 24> edges = {
                INT_MIN, INT_MIN + 1, -1000, -129,  -128,    -100,        -99,     -60,
                -59,     -21,         127,   128,   255,     256,         999,     1000,
                1024,    9999,        65535, 65536, 1 << 30, INT_MAX - 1, INT_MAX, 2048};
            return edges[byte() % edges.size()];
        }
        return bytes_.ConsumeIntegral<int>();
    }

    /// Small decimals, the values at the rounding edges of the columns, non-finite values, or any bit
    /// pattern.
    double real() {
        const std::uint8_t mode = byte();
        if (mode < 128) return static_cast<double>(static_cast<std::int8_t>(byte())) / 10.0;
        if (mode < 190) return static_cast<double>(bytes_.ConsumeIntegral<std::int16_t>()) / 10.0;
        if (mode < 240) {
            static constexpr double inf = std::numeric_limits<double>::infinity();
            static const std::array<double, 20> edges = {std::numeric_limits<double>::quiet_NaN(),
                                                         -std::numeric_limits<double>::quiet_NaN(),
                                                         inf,
                                                         -inf,
                                                         -0.0,
                                                         0.05,
                                                         0.04999999,
                                                         -0.05,
                                                         -0.04999999,
                                                         9.95,
                                                         9.94999999,
                                                         -9.95,
                                                         99.95,
                                                         99.94999999,
                                                         999.95,
                                                         1e300,
                                                         -1e300,
                                                         std::numeric_limits<double>::denorm_min(),
                                                         std::numeric_limits<double>::max(),
                                                         std::numeric_limits<double>::lowest()};
            return edges[byte() % edges.size()];
        }
        return std::bit_cast<double>(bytes_.ConsumeIntegral<std::uint64_t>());
    }

    /// Any bytes, printable ones only, or one of the texts that matter to LilyPond strings and file names.
    std::string text() {
        const std::uint8_t mode = byte();
        const std::size_t length = byte() % 128;
        if (mode < 96) return bytes_.ConsumeBytesAsString(length);
        if (mode < 224) {
            std::string printable = bytes_.ConsumeBytesAsString(length);
            for (char& c : printable) c = static_cast<char>(32 + static_cast<unsigned char>(c) % 95);
            return printable;
        }
        static const std::array<std::string, 16> words = {
            "",         " ",    "  x", "x  y", "Allegro", "\"", "\\",  "%{", "Caf\xc3\xa9",
            "\xff\xfe", "a\nb", "\t",  "\x7f", "x      ", "-x", "../x"};
        return words[length % words.size()];
    }

    /// A LilyPond duration now and then, else any text.
    std::string duration() {
        if (flag()) return text();
        static const std::array<std::string, 24> values = {
            "1",     "2",    "4",       "8",       "16",       "32",  "64",    "128",
            "4.",    "8..",  "\\breve", "\\longa", "\\maxima", "4*3", "2*3/2", "1*0",
            "4*0/0", "1024", "2048",    "3",       "",         " 4",  "4 ",    "16*99999999999"};
        return values[byte() % values.size()];
    }

    std::vector<int> integers() {
        const std::uint8_t mode = byte();
        std::size_t length = mode % 16;
        if (mode >= 240) length = static_cast<std::size_t>(byte()) * 2;
        std::vector<int> values;
        for (std::size_t k = 0; k < length && !empty(); ++k) values.push_back(integer());
        return values;
    }

    template <class Draw>
    auto maybe(Draw draw) -> std::optional<decltype(draw())> {
        if (!flag()) return std::nullopt;
        return draw();
    }

    std::optional<std::string> maybe_text() {
        return maybe([this] { return text(); });
    }
    std::optional<int> maybe_integer() {
        return maybe([this] { return integer(); });
    }
    std::optional<double> maybe_real() {
        return maybe([this] { return real(); });
    }
    std::optional<bool> maybe_flag() {
        return maybe([this] { return flag(); });
    }

  private:
    FuzzedDataProvider bytes_;
};

}  // namespace fuzz
