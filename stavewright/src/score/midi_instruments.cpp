/*
 * Answers questions about MIDI instrument names from one constant table: whether a name is in it,
 * which melodic program it stands for, and whether it names a drum kit. The three public functions
 * share a single linear search and differ only in how they read the row it finds. A name is thus
 * melodic, a kit or unknown, and known() is true for exactly the names that give either a
 * program() or a true drum_kit(). Nothing here changes after compilation, so calls need no set-up
 * and may come in any order.
 */
#include "midi_instruments.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace stavewright::midi_instruments {
namespace {

// One row of the table. The array's size is written out, so it has to change together with the
// rows: too many rows do not compile, while too few leave blank ones at the end, with an empty
// name, number 0 and kit false, which the search would treat as melodic instruments.
struct instrument {
    // Views a string literal, which lives as long as the program, so a row owns nothing.
    std::string_view name;
    // The two ranges overlap, so the number means nothing without the kit flag: 32 is "guitar
    // harmonics" in a melodic row and "jazz kit" in a kit row. They also count differently. A
    // melodic number starts at 1, while a MIDI program change message counts from 0, so "violin",
    // 41 here, is sent as 40.
    int number;  // the General MIDI program (1 to 128), or for a kit the drum channel's program (0 to 127)
    bool kit;
};

// LilyPond 2.24's instrument-names-alist, in its order.
constexpr std::array<instrument, 153> instruments = {{
    {"acoustic grand", 1, false},
    {"bright acoustic", 2, false},
    {"electric grand", 3, false},
    {"honky-tonk", 4, false},
    {"electric piano 1", 5, false},
    {"electric piano 2", 6, false},
    {"harpsichord", 7, false},
    {"clav", 8, false},
    {"celesta", 9, false},
    {"glockenspiel", 10, false},
    {"music box", 11, false},
    {"vibraphone", 12, false},
    {"marimba", 13, false},
    {"xylophone", 14, false},
    {"tubular bells", 15, false},
    {"dulcimer", 16, false},
    {"drawbar organ", 17, false},
    {"percussive organ", 18, false},
    {"rock organ", 19, false},
    {"church organ", 20, false},
    {"reed organ", 21, false},
    {"accordion", 22, false},
    {"harmonica", 23, false},
    {"concertina", 24, false},
    {"acoustic guitar (nylon)", 25, false},
    {"acoustic guitar (steel)", 26, false},
    {"electric guitar (jazz)", 27, false},
    {"electric guitar (clean)", 28, false},
    {"electric guitar (muted)", 29, false},
    {"overdriven guitar", 30, false},
    {"distorted guitar", 31, false},
    {"guitar harmonics", 32, false},
    {"acoustic bass", 33, false},
    {"electric bass (finger)", 34, false},
    {"electric bass (pick)", 35, false},
    {"fretless bass", 36, false},
    {"slap bass 1", 37, false},
    {"slap bass 2", 38, false},
    {"synth bass 1", 39, false},
    {"synth bass 2", 40, false},
    {"violin", 41, false},
    {"viola", 42, false},
    {"cello", 43, false},
    {"contrabass", 44, false},
    {"tremolo strings", 45, false},
    {"pizzicato strings", 46, false},
    {"orchestral harp", 47, false},
    {"timpani", 48, false},
    {"string ensemble 1", 49, false},
    {"string ensemble 2", 50, false},
    {"synthstrings 1", 51, false},
    {"synthstrings 2", 52, false},
    {"choir aahs", 53, false},
    {"voice oohs", 54, false},
    {"synth voice", 55, false},
    {"orchestra hit", 56, false},
    {"trumpet", 57, false},
    {"trombone", 58, false},
    {"tuba", 59, false},
    {"muted trumpet", 60, false},
    {"french horn", 61, false},
    {"brass section", 62, false},
    {"synthbrass 1", 63, false},
    {"synthbrass 2", 64, false},
    {"soprano sax", 65, false},
    {"alto sax", 66, false},
    {"tenor sax", 67, false},
    {"baritone sax", 68, false},
    {"oboe", 69, false},
    {"english horn", 70, false},
    {"bassoon", 71, false},
    {"clarinet", 72, false},
    {"piccolo", 73, false},
    {"flute", 74, false},
    {"recorder", 75, false},
    {"pan flute", 76, false},
    {"blown bottle", 77, false},
    {"shakuhachi", 78, false},
    {"whistle", 79, false},
    {"ocarina", 80, false},
    {"lead 1 (square)", 81, false},
    {"lead 2 (sawtooth)", 82, false},
    {"lead 3 (calliope)", 83, false},
    {"lead 4 (chiff)", 84, false},
    {"lead 5 (charang)", 85, false},
    {"lead 6 (voice)", 86, false},
    {"lead 7 (fifths)", 87, false},
    {"lead 8 (bass+lead)", 88, false},
    {"pad 1 (new age)", 89, false},
    {"pad 2 (warm)", 90, false},
    {"pad 3 (polysynth)", 91, false},
    {"pad 4 (choir)", 92, false},
    {"pad 5 (bowed)", 93, false},
    {"pad 6 (metallic)", 94, false},
    {"pad 7 (halo)", 95, false},
    {"pad 8 (sweep)", 96, false},
    {"fx 1 (rain)", 97, false},
    {"fx 2 (soundtrack)", 98, false},
    {"fx 3 (crystal)", 99, false},
    {"fx 4 (atmosphere)", 100, false},
    {"fx 5 (brightness)", 101, false},
    {"fx 6 (goblins)", 102, false},
    {"fx 7 (echoes)", 103, false},
    {"fx 8 (sci-fi)", 104, false},
    {"sitar", 105, false},
    {"banjo", 106, false},
    {"shamisen", 107, false},
    {"koto", 108, false},
    {"kalimba", 109, false},
    {"bagpipe", 110, false},
    {"fiddle", 111, false},
    {"shanai", 112, false},
    {"tinkle bell", 113, false},
    {"agogo", 114, false},
    {"steel drums", 115, false},
    {"woodblock", 116, false},
    {"taiko drum", 117, false},
    {"melodic tom", 118, false},
    {"synth drum", 119, false},
    {"reverse cymbal", 120, false},
    {"guitar fret noise", 121, false},
    {"breath noise", 122, false},
    {"seashore", 123, false},
    {"bird tweet", 124, false},
    {"telephone ring", 125, false},
    {"helicopter", 126, false},
    {"applause", 127, false},
    {"gunshot", 128, false},
    {"standard kit", 0, true},
    {"standard drums", 0, true},
    {"drums", 0, true},
    {"room kit", 8, true},
    {"room drums", 8, true},
    {"power kit", 16, true},
    {"power drums", 16, true},
    {"rock drums", 16, true},
    {"electronic kit", 24, true},
    {"electronic drums", 24, true},
    {"tr-808 kit", 25, true},
    {"tr-808 drums", 25, true},
    {"jazz kit", 32, true},
    {"jazz drums", 32, true},
    {"brush kit", 40, true},
    {"brush drums", 40, true},
    {"orchestra kit", 48, true},
    {"orchestra drums", 48, true},
    {"classical drums", 48, true},
    {"sfx kit", 56, true},
    {"sfx drums", 56, true},
    {"mt-32 kit", 127, true},
    {"mt-32 drums", 127, true},
    {"cm-64 kit", 127, true},
    {"cm-64 drums", 127, true},
}};

// Returns the row with this name, or null if there is none. The pointer leads into the constant
// table, so it stays valid and the caller must not free it.
const instrument* find(std::string_view name) {
    // The comparison is exact, in case, spaces and punctuation: "violin" is found, "Violin" is
    // not. The first match wins, so a name entered twice would hide its second row.
    const auto* found = std::find_if(instruments.begin(), instruments.end(),
                                     [name](const instrument& i) { return i.name == name; });
    return found == instruments.end() ? nullptr : found;
}

}  // namespace

bool known(std::string_view name) {
    return find(name) != nullptr;
}

// Gives the 1-based melodic program, 1 for "acoustic grand" up to 128 for "gunshot".
std::optional<int> program(std::string_view name) {
    const auto* found = find(name);
    // A kit gives no value, just as an unknown name does, because its number would pass for a
    // melodic program: "jazz kit" would come out as 32. A caller that has to tell the two cases
    // apart asks drum_kit() or known(). The null test must stay first, since the second test reads
    // the row.
    if (found == nullptr || found->kit) return std::nullopt;
    return found->number;
}

// False covers both a melodic instrument and an unknown name, so it does not show that the name
// exists.
bool drum_kit(std::string_view name) {
    const auto* found = find(name);
    return found != nullptr && found->kit;
}

}  // namespace stavewright::midi_instruments
