// Writing a whole two-staff score with the library: header, two staves of N events each, footer.
//
// Event i of a staff (k = i mod 16): k = 15 an eighth rest; k = 7 a quarter note with a dynamic (p, mf, f in
// turn) and an accent; k = 3 or 11 an eighth-note chord of three pitches; otherwise a plain eighth note. The
// lower staff plays an octave lower. The console echo goes to /dev/null, and LilyPond is kept out of reach so
// that the footer measures the writing, not the engraving.
//
// Each run also measures its own ceiling: the score file that the library wrote is written again through
// buffered stdio, once to a file (the score) and once to /dev/null (the echo), in pieces that each begin with
// a blank, as the library's events do. The rates per second of events, and library / ceiling, are reported
// for each N beside the peak memory of the process.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "benchmark_staff.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;

namespace {

using benchmark_score::write_staff;

long peak_memory_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Writes `score` again, through buffered stdio, to a file and to /dev/null, piece by piece (a piece begins at
// a blank), and returns the seconds that the writing took. The score is read in blocks, so that memory stays
// flat; the reading is not counted. The copy of the run before is deleted and the copy created anew, as the
// library replaces its score (cutting the old copy to nothing instead would make ext4 write it out to the
// disk and the next run wait for that).
double ceiling_seconds(const char* score) {
    // The echo's channel is open before the run, as the library's standard output is; replacing the copy
    // is part of the run, as replacing the score is part of the library's.
    const int in = open(score, O_RDONLY);
    FILE* echo = std::fopen("/dev/null", "w");
    const auto start = clock_type::now();
    std::remove("Ceiling_Copy.LY");
    FILE* file = std::fopen("Ceiling_Copy.LY", "wb");
    if (in < 0 || file == nullptr || echo == nullptr) std::abort();
    // The file goes to the disk in blocks as large as the library's (stdio's own are 4 KiB here).
    static std::array<char, 1 << 16> file_buffer;
    std::setvbuf(file, file_buffer.data(), _IOFBF, file_buffer.size());
    static std::array<char, 1 << 16> block;
    double reading = 0;
    while (true) {
        const auto read_start = clock_type::now();
        const ssize_t got = read(in, block.data(), block.size());
        reading += seconds_since(read_start);
        if (got <= 0) break;
        const std::string_view text(block.data(), static_cast<std::size_t>(got));
        std::size_t begin = 0;
        while (begin < text.size()) {
            std::size_t end = text.find(' ', begin + 1);
            if (end == std::string_view::npos) end = text.size();
            // Unlocked, as the library writes its echo.
            fwrite_unlocked(text.data() + begin, 1, end - begin, echo);
            fwrite_unlocked(text.data() + begin, 1, end - begin, file);
            begin = end;
        }
    }
    std::fclose(echo);
    std::fclose(file);
    const double total = seconds_since(start) - reading;
    close(in);
    return total;
}

// The score alone, or with its MusicXML copy (HeaderOptions::musicxml), which the footer lays out and writes.
void write_score(benchmark::State& state, bool musicxml) {
    const long events = state.range(0);
    double library = 0;
    double ceiling = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        sw::header("Benchmark Score", {.musicxml = musicxml});
        write_staff(events, 0);
        write_staff(events, -12);
        std::istringstream enter("\n");
        auto* keyboard = std::cin.rdbuf(enter.rdbuf());
        try {
            sw::footer({.open_pdf = false});
        } catch (const sw::error& e) {
            // LilyPond is out of reach on purpose; the score file is complete all the same.
            if (std::string_view(e.what()).find("was not found") == std::string_view::npos) throw;
        }
        std::cin.rdbuf(keyboard);
        library += seconds_since(start);
        state.PauseTiming();
        ceiling += ceiling_seconds("Benchmark_Score.LY");
        state.ResumeTiming();
    }
    std::remove("Ceiling_Copy.LY");
    std::remove("Benchmark_Score.musicxml");
    const double written = static_cast<double>(state.iterations() * 2 * events);
    state.SetItemsProcessed(state.iterations() * 2 * events);
    state.counters["library_ev/s"] = written / library;
    state.counters["ceiling_ev/s"] = written / ceiling;
    state.counters["ratio"] = ceiling / library;
    state.counters["peak_KiB"] = static_cast<double>(peak_memory_kib());
}

void two_staff_score(benchmark::State& state) {
    write_score(state, false);
}

void two_staff_score_with_musicxml(benchmark::State& state) {
    write_score(state, true);
}

// The floor under any writer of the MusicXML copy: as many bytes as the copy of 2 x N events holds (164 per
// event), already made, written to a new file that then replaces the one of the run before, as the footer
// replaces the copy. Last, so that its buffer raises no other run's peak memory.
void musicxml_bytes_alone(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0) * 2 * 164);
    std::string bytes(size, 'x');
    for (std::size_t at = 127; at < size; at += 128) bytes[at] = '\n';
    for (auto _ : state) {
        const int out = open("Bytes_Alone.part", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) std::abort();
        for (std::size_t at = 0; at < size;) {
            const ssize_t put = write(out, bytes.data() + at, std::min<std::size_t>(1 << 16, size - at));
            if (put <= 0) std::abort();
            at += static_cast<std::size_t>(put);
        }
        close(out);
        if (std::rename("Bytes_Alone.part", "Bytes_Alone.musicxml") != 0) std::abort();
    }
    std::remove("Bytes_Alone.musicxml");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

BENCHMARK(two_staff_score)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(two_staff_score_with_musicxml)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(musicxml_bytes_alone)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The library's echo goes to standard output; the report goes to standard error instead.
    const int report = dup(1);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    setenv("PATH", "", 1);
    FILE* report_stream = fdopen(report, "w");
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    std::ostringstream captured;
    reporter.SetOutputStream(&captured);
    reporter.SetErrorStream(&captured);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fputs(captured.str().c_str(), report_stream);
    std::fclose(report_stream);
    benchmark::Shutdown();
    return 0;
}
