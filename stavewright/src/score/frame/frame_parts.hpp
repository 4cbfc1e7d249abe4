#pragma once
// What the parts of the score file frame share: the state of the score in progress that they keep in memory
// beside the scratch files, and the staff records. The frame itself (header, footer, the text routines) is
// frame.cpp, the staves and their lyrics staves.cpp, the paper and score blocks blocks.cpp.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stavewright::frame {

inline constexpr std::string_view articulate_include = "\\include \"articulate.ly\"";

// Whether the head of the open score includes the articulation script (header writes it with a version).
// The MIDI block's \articulate needs it; without it the footer writes the include itself.
inline bool head_includes_articulate = false;

// Where the open score's file, PDF, MIDI and log lie: the caller's output directory, or "" for the working
// directory. Kept in memory for the footer, so that the scratch records stay as they are.
inline std::string output_directory;

/// A file of the open score, in its output directory.
std::string in_output_directory(const std::string& name);

// The letter of the staff that staff_header opened and end_of_staff has not closed yet, or 0. A staff left
// open would hold the next staff or the score blocks, which LilyPond rejects.
inline char open_staff_letter = 0;

// What the score in progress keeps beside its scratch files: the verses of lyrics each staff has, the key
// signatures each staff writes (counted in fifths: 0 none, -6 six flats), which the MIDI block checks against
// the staff's transposition, and each staff's voice group with the staff that leads it (whose MIDI
// transposition the group's notes sound with). Kept for the score of output::score_number() `score`, and
// stale under any other.
struct score_memory {
    unsigned long long score = 0;
    std::array<int, 27> verses{};                   // by staff number
    std::array<std::vector<int>, 27> key_fifths{};  // by staff number
    std::array<int, 27> voice_group{};              // by staff number
    std::array<char, 27> leader{};                  // by staff number: the letter of the group's first staff
    std::array<int, 27> sounding_transposition{};   // by staff number: the leader's transpose_midi
};

/// The memory of the score in progress (emptied when another score has begun).
score_memory& remembered();

/// The variable that holds verse `verse` (0 the first) of the staff `letter`: "AVerseOne".
std::string verse_variable(char letter, int verse);

// One staff as the staff records left it for the score blocks.
struct staff_record {
    char letter = 'A';
    bool show_name = true;
    int voice_group = 0;
    bool group_name = false;
    int transpose_score = 0;
    int transpose_midi = 0;
    std::string name = ".";
};

/// The first `staff_count` staves of the staff records; throws stavewright::error naming `routine` when the
/// records are short or broken.
std::vector<staff_record> read_staff_records(int staff_count, std::string_view routine);

/// Whether a staff type code belongs to a group (piano, staff group, grand staff).
bool is_group_code(int type);

/// The footer's printed score block and MIDI score block.
void printed_block(std::span<const int> types, std::span<const int> starts, std::span<const int> ends, int n,
                   bool split_notes, bool polymetric, bool repeat_brackets, std::string_view routine);
void midi_block(std::span<const int> types, std::span<const int> starts, std::span<const int> ends, int n,
                bool split_notes, bool articulate, bool polymetric, std::string_view routine);

}  // namespace stavewright::frame
