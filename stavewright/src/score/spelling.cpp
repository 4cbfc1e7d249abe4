// Spelled pitches in LilyPond's Dutch names, in absolute octaves.

#include "spelling.hpp"

#include <array>

namespace stavewright::spelling {
namespace {

constexpr std::array<std::string_view, 7> letters = {"c", "d", "e", "f", "g", "a", "b"};
// Pitch class of each natural letter.
constexpr std::array<int, 7> natural_class = {0, 2, 4, 5, 7, 9, 11};
// Place of each letter on the circle of fifths, from C.
constexpr std::array<int, 7> letter_fifths = {0, 2, 4, -1, 1, 3, 5};
// Every letter and alteration, "c" + "eses" ... "isis"; e and a keep their own vowel before "es" as
// LilyPond's Dutch names do ("ees", "aeses"), which the plain concatenation gives.
constexpr std::array<std::string_view, 9> endings = {"eses", "eseh", "es",   "eh",  "",
                                                     "ih",   "is",   "isih", "isis"};

struct spelled_name {
    std::array<char, 6> text{};
    unsigned char size = 0;
    constexpr std::string_view view() const { return {text.data(), size}; }
};

constexpr std::array<spelled_name, 7 * 9> make_names() {
    std::array<spelled_name, 7 * 9> table{};
    for (std::size_t l = 0; l < 7; ++l) {
        for (std::size_t a = 0; a < 9; ++a) {
            auto& entry = table[l * 9 + a];
            for (const char c : letters[l]) entry.text[entry.size++] = c;
            for (const char c : endings[a]) entry.text[entry.size++] = c;
        }
    }
    return table;
}

constexpr auto names = make_names();

[[noreturn]] void refuse(std::string_view routine, const std::string& what) {
    throw error(std::string(routine) + ": " + what);
}

void check(const Spelling& spelled, std::string_view routine) {
    if (spelled.letter < 0 || spelled.letter > 6) {
        refuse(routine, "letter " + std::to_string(spelled.letter) + " lies outside 0 (c) to 6 (b)");
    }
    if (spelled.alteration < -4 || spelled.alteration > 4) {
        refuse(routine, "alteration " + std::to_string(spelled.alteration) +
                            " lies outside -4 (double flat) to 4 (double sharp)");
    }
}

}  // namespace

std::string_view name(const Spelling& spelled, std::string_view routine) {
    check(spelled, routine);
    return names[static_cast<std::size_t>(spelled.letter * 9 + spelled.alteration + 4)].view();
}

void append_spelled_pitch(std::string& text, int pitch, const Spelling& spelled, std::string_view routine) {
    const auto spelled_name = name(spelled, routine);
    if (pitch < 1 || pitch > 127) {
        refuse(routine, "pitch " + std::to_string(pitch) + " cannot be spelled (a note is 1 to 127)");
    }
    // A quarter tone counts as the semitone the quarter-tone flag gives it: a quarter above or below.
    const int natural = pitch - spelled.alteration / 2;
    const auto letter = static_cast<std::size_t>(spelled.letter);
    if (natural % 12 != natural_class[letter]) {
        refuse(routine, "pitch " + std::to_string(pitch) + " is no " + std::string(spelled_name));
    }
    text += spelled_name;
    text += octave_marks[static_cast<std::size_t>(natural / 12)];
}

Spelling of_pitch_class(int pitch_class, bool sharp) {
    // The letter below each black key, whose sharp it is (and the flat of the letter above it).
    constexpr std::array<bool, 12> black = {false, true,  false, true,  false, false,
                                            true,  false, true,  false, true,  false};
    const auto index = static_cast<std::size_t>(((pitch_class % 12) + 12) % 12);
    int letter = 0;
    while (letter < 6 && natural_class[static_cast<std::size_t>(letter + 1)] <= static_cast<int>(index))
        ++letter;
    if (!black[index]) return {letter, alteration::natural};
    return sharp ? Spelling{letter, alteration::sharp} : Spelling{letter + 1, alteration::flat};
}

int key_fifths(const Spelling& tonic, int mode, std::string_view routine) {
    check(tonic, routine);
    if (tonic.alteration % 2 != 0) {
        refuse(routine, "a key on a quarter tone (alteration " + std::to_string(tonic.alteration) +
                            ") has no signature");
    }
    const int fifths = letter_fifths[static_cast<std::size_t>(tonic.letter)] + 7 * (tonic.alteration / 2);
    return mode == mode::major ? fifths : fifths - 3;
}

}  // namespace stavewright::spelling
