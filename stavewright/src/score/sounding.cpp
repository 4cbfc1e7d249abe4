// The pitch a note sounds at in the MIDI file, against the range of MIDI note numbers.

#include "sounding.hpp"

#include <string>

#include "stavewright/stavewright.hpp"

namespace stavewright::sounding {
namespace {

constexpr int highest_note = 127;

// The open staff and the staff whose transposition it sounds with, for the messages.
char open_letter = 0;
char leading_letter = 0;

// "127.5" for twice that, "-3" for -6.
std::string halves(int twice) {
    std::string text = std::to_string(twice / 2);
    if (twice % 2 != 0) text = (twice < 0 && twice / 2 == 0 ? "-" : "") + text + ".5";
    return text;
}

}  // namespace

void open_staff(char letter, char leader, int transpose_midi) {
    open_letter = letter;
    leading_letter = leader;
    detail::open_transposition = transpose_midi;
}

void close_staff() {
    open_staff(0, 0, 0);
}

void check(int pitch, int quarter_tone, std::string_view routine) {
    // Rests and spacers pass; a pitch beyond 127 is the speller's to refuse, in its own words.
    if (pitch < 1 || pitch > highest_note) return;
    const int shift = transposition();
    const int twice = 2 * (pitch + shift) + quarter_tone;
    if (twice >= 0 && twice <= 2 * highest_note) return;
    std::string what = std::string(routine) + ": pitch " + std::to_string(pitch);
    if (quarter_tone != 0) what += quarter_tone > 0 ? " a quarter tone up" : " a quarter tone down";
    what += " would sound at " + halves(twice) + " in the MIDI file";
    if (shift != 0) {
        const std::string by = "transpose_midi " + std::to_string(shift);
        what += leading_letter == open_letter ? std::string(" (staff ") + open_letter + "'s " + by + ")"
                                              : " (" + by + " of staff " + leading_letter +
                                                    ", whose voice group staff " + open_letter + " joins)";
    }
    throw error(what + ", where a note lies within 0 to 127");
}

}  // namespace stavewright::sounding
