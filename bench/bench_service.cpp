// The engraving service against bare LilyPond: the counterpoint demo (counterpoint_score on the demo's cantus
// firmus, its closing ENTER typed) whose footer hands the score to a running `stavewright-engrave --serve`,
// the same program with the service switched off, and bare `lilypond -dno-point-and-click` on the demo's
// converted copy, all in one run and taking turns, so that the machine's changing load falls on each alike.
// Services run, each under an XDG_RUNTIME_DIR of the benchmark's own, started before the timing and
// warmed by one engraving: the default (each score in a fresh copy of a template LilyPond that has parsed
// the declarations, loaded the fonts and made a Ghostscript ready), one without the template's warm-up
// (STAVEWRIGHT_ENGRAVE_WARM=0: each child loads the fonts), one without the ready Ghostscript
// (STAVEWRIGHT_ENGRAVE_GHOSTSCRIPT_READY=0: LilyPond starts one for each PDF) and one whose children parse
// the declarations each for itself (STAVEWRIGHT_ENGRAVE_DECLARATIONS_ONCE=0). Usage:
// bench_service [benchmark options]. Needs lilypond and convert-ly on PATH.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engraving_service.hpp"
#include "lilypond.hpp"
#include "quiet_service.hpp"
#include "run_quietly.hpp"

namespace {

namespace fs = std::filesystem;
using bench_support::run_quietly;
using clock_type = std::chrono::steady_clock;

fs::path work;
std::vector<pid_t> services;
std::map<std::string, std::vector<double>> took;  // seconds of each run, by benchmark

constexpr const char* demo_input = "11\n2\n4\n3\n2\n5\n4\n6\n5\n4\n3\n2\n\n";

/// A service under the runtime directory work/<name>, with the switches in `settings` ("NAME=value") in its
/// environment.
void start_service(const std::string& name, const std::vector<std::pair<const char*, const char*>>& settings) {
    for (const auto& [variable, value] : settings) setenv(variable, value, 1);
    const pid_t service = bench_support::start_quiet_service(ENGRAVER_PATH, 1, work / name);
    for (const auto& setting : settings) unsetenv(setting.first);
    if (service > 0) {
        services.push_back(service);
        // One engraving first: the worker's LilyPond has then started up.
        fs::create_directories(work / name / "score");
        if (run_quietly({COUNTERPOINT_SCORE_PATH}, work / name / "score", work / "input.txt") == 0) return;
    }
    std::cerr << "bench_service: the engraving service did not start or engrave\n";
    std::exit(1);
}

/// The demo's directories, its input, and the converted copy that bare LilyPond engraves.
void prepare() {
    work = fs::temp_directory_path() / ("stavewright-bench-service-" + std::to_string(::getpid()));
    for (const char* name : {"alone", "bare"}) fs::create_directories(work / name);
    std::ofstream(work / "input.txt") << demo_input;
    start_service("isolated", {});
    start_service("without_warm_up", {{"STAVEWRIGHT_ENGRAVE_WARM", "0"}});
    start_service("without_ready_ghostscript", {{"STAVEWRIGHT_ENGRAVE_GHOSTSCRIPT_READY", "0"}});
    start_service("declarations_in_each_child", {{"STAVEWRIGHT_ENGRAVE_DECLARATIONS_ONCE", "0"}});
    const fs::path copy = work / "bare" / "counterpoint.ly";
    fs::copy_file(work / "isolated" / "score" / "First_Species_Counterpoint.LY", copy);
    run_quietly({"convert-ly", "--from=2.18.0", "-e", copy.string()});
    std::ifstream in(copy, std::ios::binary);
    const std::string converted{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    std::ofstream(copy, std::ios::binary | std::ios::trunc)
        << stavewright::lilypond::apply_compatibility_rules(
               converted,
               *stavewright::lilypond::installed_version(*stavewright::lilypond::find_on_path("lilypond")));
}

void timed(benchmark::State& state, const std::string& name, const std::vector<std::string>& args,
           const fs::path& directory, const fs::path& input) {
    int failures = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        failures += run_quietly(args, directory, input) == 0 ? 0 : 1;
        took[name].push_back(std::chrono::duration<double>(clock_type::now() - start).count());
    }
    state.counters["failures"] = failures;
}

void footer_with_service(benchmark::State& state, const std::string& name) {
    const std::string route = name.substr(name.rfind('/') + 1);
    setenv("XDG_RUNTIME_DIR", (work / route).c_str(), 1);
    timed(state, name, {COUNTERPOINT_SCORE_PATH}, work / route / "score", work / "input.txt");
}

void footer_alone(benchmark::State& state, const std::string& name) {
    setenv(stavewright::engraving_service::switch_variable, "off", 1);
    timed(state, name, {COUNTERPOINT_SCORE_PATH}, work / "alone", work / "input.txt");
    unsetenv(stavewright::engraving_service::switch_variable);
}

void bare_lilypond(benchmark::State& state, const std::string& name) {
    timed(state, name, {"lilypond", "-dno-point-and-click", "counterpoint.ly"}, work / "bare", {});
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    prepare();
    // Turns: each round runs each side once, so that a change of load falls on all of them.
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& [name, run] :
             std::vector<std::pair<std::string, void (*)(benchmark::State&, const std::string&)>>{
                 {"counterpoint_demo/footer_with_service/isolated", footer_with_service},
                 {"counterpoint_demo/footer_with_service/without_warm_up", footer_with_service},
                 {"counterpoint_demo/footer_with_service/without_ready_ghostscript", footer_with_service},
                 {"counterpoint_demo/footer_with_service/declarations_in_each_child", footer_with_service},
                 {"counterpoint_demo/footer_alone", footer_alone},
                 {"counterpoint_demo/bare_lilypond", bare_lilypond}}) {
            benchmark::RegisterBenchmark(
                name.c_str(), [name = name, run = run](benchmark::State& state) { run(state, name); })
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const pid_t service : services) {
        ::kill(service, SIGTERM);
        ::waitpid(service, nullptr, 0);
    }
    const double bare = median(took["counterpoint_demo/bare_lilypond"]);
    const auto line = [&](const char* what, const std::string& name) {
        const double seconds = median(took[name]);
        std::printf("%-58s %7.3f s  %5.1f%% of bare LilyPond's time\n", what, seconds,
                    100.0 * seconds / bare);
    };
    std::printf("median of %d runs each:\n", rounds);
    line("footer with the service (the default)", "counterpoint_demo/footer_with_service/isolated");
    line("footer with the service, no warm-up (fonts in each child)",
         "counterpoint_demo/footer_with_service/without_warm_up");
    line("footer with the service, a Ghostscript started per PDF",
         "counterpoint_demo/footer_with_service/without_ready_ghostscript");
    line("footer with the service, declarations in each child",
         "counterpoint_demo/footer_with_service/declarations_in_each_child");
    line("footer alone (STAVEWRIGHT_ENGRAVING_SERVICE=off)", "counterpoint_demo/footer_alone");
    line("bare lilypond -dno-point-and-click on the converted copy", "counterpoint_demo/bare_lilypond");
    fs::remove_all(work);
    return 0;
}
