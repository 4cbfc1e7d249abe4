// The conversion step of every engraving (convert_in_place: the batch engraver's and the footer's service
// hand-off), with the native converter and with convert-ly forced by STAVEWRIGHT_NATIVE_CONVERSION=0, on
// the counterpoint demo's score, the grid example (the slash function's snippet) and a generated score. Needs
// convert-ly on PATH; the native converter stands in only for the convert-ly it mirrors (LilyPond 2.24.1's).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lilypond.hpp"
#include "message_relay.hpp"
#include "native_conversion.hpp"

namespace {

namespace fs = std::filesystem;
using namespace stavewright::lilypond;

constexpr const char* scores[] = {"counterpoint_2_4_3.LY", "Grid_Example.LY", "Notation_Example.LY"};

std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void convert_in_place_step(benchmark::State& state, bool native) {
    const std::string name = scores[state.range(0)];
    const std::string content = read(fs::path(GOLDEN_DIR) / name);
    const auto lilypond = find_on_path("lilypond");
    const auto installed = lilypond ? installed_version(*lilypond) : std::nullopt;
    if (!installed || !find_on_path("convert-ly")) {
        state.SkipWithError("lilypond and convert-ly are needed");
        return;
    }
    if (native) {
        unsetenv("STAVEWRIGHT_NATIVE_CONVERSION");
    } else {
        setenv("STAVEWRIGHT_NATIVE_CONVERSION", "0", 1);
    }
    const auto declared = declared_version(content);
    const std::string copy = "bench-conversion.ly";
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(copy, std::ios::binary) << content;
        std::ostringstream log;
        state.ResumeTiming();
        message_relay conversion(&log, false, {{copy, name}});
        if (convert_in_place(copy, conversion_start(declared), declared.has_value(), *installed, conversion)) {
            state.SkipWithError("the conversion failed");
            break;
        }
    }
    state.SetLabel(name);
    unsetenv("STAVEWRIGHT_NATIVE_CONVERSION");
    fs::remove(copy);
    fs::remove(copy + "~");
}

void BM_convert_in_place_native(benchmark::State& state) {
    convert_in_place_step(state, true);
}
void BM_convert_in_place_convert_ly(benchmark::State& state) {
    convert_in_place_step(state, false);
}

BENCHMARK(BM_convert_in_place_native)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convert_in_place_convert_ly)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
