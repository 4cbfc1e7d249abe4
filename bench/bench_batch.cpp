// The batch engraver against bare LilyPond: 100 generated scores (the library's .LY files, seeds 1 to 100)
// through `stavewright-engrave -j 2` (the default, each score in a fresh copy of a template LilyPond that has
// parsed the declarations, loaded the fonts and made a Ghostscript ready; without the warm-up, without the
// ready Ghostscript, and with the declarations parsed in each child), each score's own footer through an engraving service of two
// workers (two programs at a time, each writing its score and handing it over, as a program that engraves as
// it goes does; the service is started and warmed before the timing), and the same scores, converted
// beforehand as the footer converts them, through bare `lilypond -dno-point-and-click`, one run after another
// and two runs at a time, and through LilyPond's own multi-file modes (all files to one process, and
// -djob-count=2). Each side runs once per benchmark, all in one run under the same load; the conversion is in
// the batch engraver's time and not in bare LilyPond's. Usage: bench_batch [benchmark options] [--scores=N]
// [--keep]; --keep leaves the scores and what each side made of them (batch/ and bare/ in the work directory,
// named at the end) to be compared.
// Needs lilypond and convert-ly on PATH.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "call_generator.hpp"
#include "engraving_service.hpp"
#include "lilypond.hpp"
#include "quiet_service.hpp"
#include "run_quietly.hpp"
#include "stavewright/stavewright.hpp"

namespace {

namespace fs = std::filesystem;
using namespace stavewright::lilypond;

int score_count = 100;
fs::path work;
bool keep = false;                        // --keep: the work directory stays
std::vector<std::string> library_scores;  // the .LY files, in work/batch
std::vector<std::string> bare_scores;     // their converted copies, in work/bare
std::vector<std::uint32_t> seeds;         // the generator's seeds of the scores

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
    // Seeds from 1 on, each score a name of its own: two seeds of one title would be one file, which the
    // batch engraver refuses to be given twice.
    for (std::uint32_t seed = 1; library_scores.size() < static_cast<std::size_t>(score_count); ++seed) {
        fs::current_path(work / "batch");
        const auto score = generator::generate(seed);
        if (fs::exists(score.base_name + ".LY")) continue;
        seeds.push_back(seed);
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

/// The batch engraver with the switches in `settings` (a variable and its value) in its environment.
void batch_engraver(benchmark::State& state, std::vector<std::pair<const char*, const char*>> settings) {
    for (const auto& [variable, value] : settings) setenv(variable, value, 1);
    int failures = 0;
    for (auto _ : state) {
        std::vector<std::string> args{BATCH_ENGRAVER_PATH, "-j", "2"};
        args.insert(args.end(), library_scores.begin(), library_scores.end());
        failures += run_quietly(args, work / "batch") == 0 ? 0 : 1;
    }
    for (const auto& setting : settings) unsetenv(setting.first);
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

/// Starts `stavewright-engrave --serve -j 2` under a runtime directory of the benchmark's own and waits until
/// it has engraved one score; its pid, or -1.
pid_t start_service() {
    return bench_support::start_quiet_service(BATCH_ENGRAVER_PATH, 2, work / "runtime");
}

/// A program that writes the generated score for `seed` in `directory` and engraves it with its footer
/// (through the service where one runs), in a child of its own: the library writes into the working
/// directory. The child's pid; it fails when the footer does.
pid_t footer_in_child(std::uint32_t seed, const fs::path& directory) {
    fs::create_directories(directory);
    std::cout.flush();
    const pid_t child = ::fork();
    if (child != 0) return child;
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    fs::current_path(directory);
    const auto score = generator::generate(seed);
    try {
        generator::run(score);
        auto footer = score.footer;
        footer.open_pdf = false;
        footer.clear_screen = false;
        footer.wait_for_enter = false;
        stavewright::footer(footer);
    } catch (const std::exception&) {
        ::_exit(1);  // LilyPond failed, as the footer tells
    }
    ::_exit(0);
}

void footer_through_service(benchmark::State& state) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string previous_runtime = runtime ? runtime : "";
    const pid_t service = start_service();
    if (service < 0) {
        state.SkipWithError("the engraving service did not start");
        return;
    }
    // One score first: both workers' LilyPond have then started up.
    for (const pid_t warm : {footer_in_child(seeds[0], work / "runtime" / "warm1"),
                             footer_in_child(seeds[0], work / "runtime" / "warm2")})
        ::waitpid(warm, nullptr, 0);
    int failures = 0;
    for (auto _ : state) {
        std::vector<pid_t> running;
        for (const std::uint32_t seed : seeds) {
            if (running.size() == 2) {
                int status = 0;
                const pid_t ended = ::wait(&status);
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
                std::erase(running, ended);
            }
            running.push_back(footer_in_child(seed, work / "served" / std::to_string(seed)));
        }
        for (const pid_t child : running) {
            int status = 0;
            ::waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
        }
    }
    ::kill(service, SIGTERM);
    ::waitpid(service, nullptr, 0);
    if (runtime) {
        setenv("XDG_RUNTIME_DIR", previous_runtime.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    report(state, failures);
}

}  // namespace

BENCHMARK(footer_through_service)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(lilypond_all_files)
    ->ArgName("job_count")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
using settings = std::vector<std::pair<const char*, const char*>>;
BENCHMARK_CAPTURE(batch_engraver, j2, settings{})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(batch_engraver, j2_without_warm_up, settings{{"STAVEWRIGHT_ENGRAVE_WARM", "0"}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(batch_engraver, j2_without_ready_ghostscript,
                  settings{{"STAVEWRIGHT_ENGRAVE_GHOSTSCRIPT_READY", "0"}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(batch_engraver, j2_declarations_in_each_child,
                  settings{{"STAVEWRIGHT_ENGRAVE_DECLARATIONS_ONCE", "0"}})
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
        } else if (std::strcmp(argv[k], "--keep") == 0) {
            keep = true;
        } else {
            args.push_back(argv[k]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    make_scores();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (keep) {
        std::cout << "The scores and what was made of them are in " << work.string() << "\n";
    } else {
        fs::remove_all(work);
    }
    return 0;
}
