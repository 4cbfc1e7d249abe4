// Fuzz target: the cantus firmus dialogue of counterpoint and counterpoint_score, fed the input as its
// keyboard, then what each program makes of the voices: the lines of "output.TXT" and the score's MIDI
// pitches. The dialogue either returns two voices or throws console::input_ended; nothing else may escape.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include "console/console.hpp"
#include "counterpoint_search/counterpoint_search.hpp"
#include "score_pitches.hpp"
#include "text_lines.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "\nINVARIANT BROKEN: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream keyboard(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream screen;
    counterpoint::voices result;
    try {
        result = counterpoint::ask_for_voices(keyboard, screen);
    } catch (const console::input_ended&) {
        return 0;
    }
    const auto& cf = result.cantus_firmus;
    const auto& cp = result.counterpoint;
    if (cf.size() < 3 || cp.size() != cf.size()) fail("the voices are not of one length of at least 3 notes");

    const std::string text = counterpoint::output_text(result);
    if (text.find("CP:") != 0 || text.find("\nCF:") == std::string::npos)
        fail("output.TXT lacks a voice line");

    for (const auto& pitches :
         {counterpoint::score_pitches(cp, cf, cf), counterpoint::score_pitches(cf, cp, cf)}) {
        if (pitches.size() != cf.size()) fail("a voice of the score has a note too many or too few");
        for (int pitch : pitches) {
            if (pitch < 1 || pitch > 127) fail("a score pitch is no MIDI note");
        }
    }
    counterpoint::counterpoint_on_top(result);
    return 0;
}
