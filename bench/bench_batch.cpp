// The batch engraver against bare LilyPond: 100 generated scores (the library's .LY files, seeds 1 to 100)
// through `stavewright-engrave -j 2`, and the same scores, converted beforehand as the footer converts them,
// through bare `lilypond -dno-point-and-click`, one run after another and two runs at a time, and through
// LilyPond's own multi-file modes (all files to one process, and -djob-count=2). Each side runs
// once per benchmark, all in one run under the same load; the conversion is in the batch engraver's time and
// not in bare LilyPond's. Usage: bench_batch [benchmark options] [--scores=N]. Needs lilypond and convert-ly
// on PATH.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "call_generator.hpp"
#include "lilypond.hpp"
#include "run_quietly.hpp"

namespace {

namespace fs = std::filesystem;
using namespace stavewright::lilypond;

int score_count = 100;
fs::path work;
std::vector<std::string> library_scores;  // the .LY files, in work/batch
std::vector<std::string> bare_scores;     // their converted copies, in work/bare

using bench_support::run_quietly;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Writes the generated scores (LilyPond kept off PATH, the echo to /dev/null) and their converted copies.
void make_scores() {
    work = fs::temp_directory_path() / ("stavewright-bench-batch-" + std::to_string(::getpid()));
    fs::create_directories(work / "batch");
    fs::create_directories(work / "bare");
    const auto lilypond = find_on_path("lilypond");
    const auto convert_ly = find_on_path("convert-ly");
    if (!lilypond || !convert_ly) {
        std::cerr << "bench_batch needs lilypond and convert-ly on PATH\n";
        std::exit(1);
    }
    const auto installed = installed_version(*lilypond);
    const fs::path home = fs::current_path();
    std::cout.flush();
    const int saved_out = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    for (int seed = 1; seed <= score_count; ++seed) {
        fs::current_path(work / "batch");
        const auto score = generator::generate(static_cast<std::uint32_t>(seed));
        library_scores.push_back(generator::write_score_file(score));
        const std::string text = read_text(score.base_name + ".LY");
        const fs::path copy = work / "bare" / (score.base_name + ".ly");
        std::ofstream(copy, std::ios::binary) << text;
        const auto declared = declared_version(text);
        run_quietly({*convert_ly, "--from=" + conversion_start(declared), "-e", copy.string()}, work);
        const std::string converted = read_text(copy);
        std::ofstream(copy, std::ios::binary | std::ios::trunc)
            << apply_compatibility_rules(declared ? converted : keep_line_numbers(converted), *installed);
        bare_scores.push_back(copy.filename().string());
    }
    fs::current_path(home);
    std::cout.flush();
    ::dup2(saved_out, STDOUT_FILENO);
    ::close(saved_out);
    ::close(null);
}

void report(benchmark::State& state, int failures) {
    state.counters["scores"] = score_count;
    state.counters["s_per_score"] = benchmark::Counter(
        score_count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["failures"] = failures;
}

void batch_engraver(benchmark::State& state, bool declarations_once) {
    setenv("STAVEWRIGHT_ENGRAVE_DECLARATIONS_ONCE", declarations_once ? "1" : "0", 1);
    int failures = 0;
    for (auto _ : state) {
        std::vector<std::string> args{BATCH_ENGRAVER_PATH, "-j", "2"};
        args.insert(args.end(), library_scores.begin(), library_scores.end());
        failures += run_quietly(args, work / "batch") == 0 ? 0 : 1;
    }
    unsetenv("STAVEWRIGHT_ENGRAVE_DECLARATIONS_ONCE");
    report(state, failures);
}

void bare_lilypond(benchmark::State& state) {
    const auto parallel = static_cast<unsigned>(state.range(0));
    std::atomic<int> failures = 0;
    for (auto _ : state) {
        std::atomic<std::size_t> next = 0;
        std::vector<std::thread> runners;
        for (unsigned k = 0; k < parallel; ++k) {
            runners.emplace_back([&] {
                for (std::size_t at; (at = next++) < bare_scores.size();) {
                    if (run_quietly({"lilypond", "-dno-point-and-click", bare_scores[at]}, work / "bare") !=
                        0)
                        ++failures;
                }
            });
        }
        for (auto& runner : runners) runner.join();
    }
    report(state, failures);
}

/// LilyPond's own ways with many files: all of them given to one process, which engraves them one after
/// another with its start-up paid once, and with -djob-count, which forks that many jobs after start-up.
void lilypond_all_files(benchmark::State& state) {
    const auto jobs = state.range(0);
    int failures = 0;
    for (auto _ : state) {
        std::vector<std::string> args{"lilypond", "-dno-point-and-click"};
        if (jobs > 0) args.push_back("-djob-count=" + std::to_string(jobs));
        args.insert(args.end(), bare_scores.begin(), bare_scores.end());
        // A score that engraves nothing makes the whole run's status non-zero: counted once.
        failures += run_quietly(args, work / "bare") == 0 ? 0 : 1;
    }
    report(state, failures);
}

}  // namespace

BENCHMARK(lilypond_all_files)
    ->ArgName("job_count")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(batch_engraver, j2_declarations_in_each_child, false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(batch_engraver, j2_declarations_once, true)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(bare_lilypond)
    ->ArgName("at_a_time")
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int k = 0; k < argc; ++k) {
        if (std::strncmp(argv[k], "--scores=", 9) == 0) {
            score_count = std::atoi(argv[k] + 9);
        } else {
            args.push_back(argv[k]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    make_scores();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(work);
    return 0;
}
