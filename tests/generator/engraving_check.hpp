#pragma once
// Engraves a generated score through the footer with the real LilyPond and judges what LilyPond said about
// it.

#include <string>
#include <string_view>
#include <vector>

#include "call_generator.hpp"

namespace generator {

struct engraving {
    bool threw = false;  ///< a call refused a valid value (the message is in `error`)
    std::string error;
    std::string console;   ///< what the library wrote to standard output, closing messages included
    std::string messages;  ///< what LilyPond and convert-ly said (the engraving log)
    std::vector<std::string> complaints;  ///< LilyPond's errors and warnings about the input
    bool pdf = false;
    bool midi = false;
};

/// LilyPond's lines that say the input is wrong: every error and every warning, except those that are no
/// judgement of the input (kept in one list in engraving_check.cpp).
std::vector<std::string> input_complaints(std::string_view messages);

/// Runs the score's calls and its footer in the working directory, with the real LilyPond on PATH; standard
/// output and standard error are captured, ENTER is typed.
engraving engrave(const generated_score& score);

/// True when the engraving is what a valid score must give: no refusal, no complaint, the files that the
/// footer's switches ask for, and closing messages that say so.
bool clean(const generated_score& score, const engraving& result);

/// A report of what went wrong, with the call listing to reproduce it.
std::string report(const generated_score& score, const engraving& result);

}  // namespace generator
