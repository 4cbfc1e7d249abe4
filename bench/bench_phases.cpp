// Where one score's time goes, step by step, through the batch engraver and through the engraving service:
// the counterpoint demo's score (counterpoint_score on the demo's cantus firmus), converted by the library's
// own conversion, then engraved by a worker whose LilyPond notes each step in STAVEWRIGHT_ENGRAVE_TIMINGS's
// file (see stavewright-engrave.scm). The batch engraver (-j 1) engraves `--scores=N` copies of it one after
// another; the service (-j 1, warmed by one engraving) takes the demo's footer N times. Each step's median
// over the scores is printed as a table, the batch's first score left out (its worker's start-up is in it).
// STAVEWRIGHT_ENGRAVE_WARM, STAVEWRIGHT_ENGRAVE_GHOSTSCRIPT_READY and STAVEWRIGHT_ENGRAVE_DECLARATIONS_ONCE in the
// environment (=0) show what the template's warm-up, its ready Ghostscript and its early parse save.
// Usage: bench_phases [benchmark options] [--scores=N]. Needs lilypond on PATH.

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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engraving_service.hpp"
#include "lilypond.hpp"
#include "message_relay.hpp"
#include "quiet_service.hpp"
#include "run_quietly.hpp"

namespace {

namespace fs = std::filesystem;
using bench_support::run_quietly;
using clock_type = std::chrono::steady_clock;

constexpr const char* demo_input = "11\n2\n4\n3\n2\n5\n4\n6\n5\n4\n3\n2\n\n";

int score_count = 8;
fs::path work;
std::map<std::string, std::map<std::string, std::vector<double>>> phases;  // route, step, milliseconds

/// One line of the timings: which process, which step, when (seconds since the epoch).
struct mark {
    long pid;
    std::string step;
    double at;
};

std::vector<mark> read_marks(const fs::path& file) {
    std::vector<mark> marks;
    std::ifstream in(file);
    for (mark m; in >> m.pid >> m.step >> m.at;) marks.push_back(m);
    return marks;
}

/// The steps of the scores in the timings, one score from each "request" of the worker's to the next.
std::vector<std::map<std::string, double>> steps_of_scores(const std::vector<mark>& marks) {
    std::vector<std::map<std::string, double>> scores;
    std::map<std::string, double> open;  // the start of each step in progress
    for (const auto& m : marks) {
        if (m.step == "request") {
            if (!scores.empty()) scores.back()["next request"] = m.at;
            scores.emplace_back();
            open.clear();
        }
        if (scores.empty()) continue;
        auto& score = scores.back();
        const auto dash = m.step.rfind('-');
        const std::string step = dash == std::string::npos ? m.step : m.step.substr(0, dash);
        if (m.step.ends_with("-start")) {
            open[step] = m.at;
        } else if (m.step.ends_with("-end")) {
            score[step] += m.at - open[step];
        } else if (!score.contains(m.step)) {
            score[m.step] = m.at;
        }
    }
    return scores;
}

/// The table's rows from one score's steps, in milliseconds.
std::map<std::string, double> rows_of(const std::map<std::string, double>& s) {
    const auto at = [&](const std::string& step) { return s.contains(step) ? s.at(step) : 0.0; };
    std::map<std::string, double> rows;
    rows["2 request to the child's start (fork)"] = at("child") - at("request");
    rows["3 fonts reset"] = at("fonts");
    rows["4 parse (and the rest of the file)"] = at("parse") - at("book");
    rows["5 layout and PostScript"] = at("book") - at("pdf") - at("midi");
    rows["6 PDF (Ghostscript)"] = at("pdf");
    rows["7 MIDI"] = at("midi");
    rows["8 the score's end to the report (exit and reaping, or the child's word)"] =
        at("reported") - at("exit");
    rows["9 the worker's whole turn"] = at("reported") - at("request");
    for (auto& [row, seconds] : rows) seconds *= 1000;
    return rows;
}

/// The demo's score file, written by the demo itself with LilyPond kept off PATH (nothing is engraved).
fs::path demo_score() {
    const fs::path directory = work / "demo";
    fs::create_directories(directory);
    std::ofstream(work / "input.txt") << demo_input;
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    run_quietly({COUNTERPOINT_SCORE_PATH}, directory, work / "input.txt");
    setenv("PATH", path.c_str(), 1);
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().extension() == ".LY") return entry.path();
    }
    std::cerr << "bench_phases: the demo wrote no score file\n";
    std::exit(1);
}

/// The library's conversion of the score as the batch engraver and the footer convert it.
void conversion(benchmark::State& state) {
    namespace ly = stavewright::lilypond;
    const fs::path score = demo_score();
    const auto installed = ly::installed_version(*ly::find_on_path("lilypond"));
    for (auto _ : state) {
        for (int k = 0; k < score_count; ++k) {
            const std::string copy = (work / "converted.ly").string();
            fs::remove(copy);
            const auto start = clock_type::now();
            std::string content;
            ly::copy_score(score.string(), copy, content);
            ly::message_relay messages(nullptr, false, {});
            ly::convert_in_place(copy, ly::conversion_start(ly::declared_version(content)),
                                 ly::declared_version(content).has_value(), *installed, messages);
            const double took = std::chrono::duration<double>(clock_type::now() - start).count();
            phases["batch engraver"]["1 copy and conversion"].push_back(took * 1000);
            phases["service"]["1 copy and conversion"].push_back(took * 1000);
        }
    }
}

void batch_engraver(benchmark::State& state) {
    const fs::path score = demo_score();
    const fs::path directory = work / "batch";
    fs::create_directories(directory);
    std::vector<std::string> args{BATCH_ENGRAVER_PATH, "-j", "1"};
    for (int k = 0; k <= score_count; ++k) {
        const std::string name = "score" + std::to_string(k) + ".LY";
        fs::copy_file(score, directory / name, fs::copy_options::overwrite_existing);
        args.push_back(name);
    }
    const fs::path timings = work / "batch-timings.txt";
    for (auto _ : state) {
        fs::remove(timings);
        setenv("STAVEWRIGHT_ENGRAVE_TIMINGS", timings.c_str(), 1);
        if (run_quietly(args, directory) != 0) state.SkipWithError("the batch engraver failed");
        unsetenv("STAVEWRIGHT_ENGRAVE_TIMINGS");
    }
    const auto scores = steps_of_scores(read_marks(timings));
    // The first score waited for its worker's start-up; the last has no next request to end its turn.
    for (std::size_t k = 1; k + 1 < scores.size(); ++k) {
        for (const auto& [row, ms] : rows_of(scores[k])) phases["batch engraver"][row].push_back(ms);
        phases["batch engraver"]["a the batch engraver's own part (verdict, log, next copy)"].push_back(
            1000 * (scores[k].at("next request") - scores[k].at("reported")));
        phases["batch engraver"]["b a score's whole turn, request to request"].push_back(
            1000 * (scores[k].at("next request") - scores[k].at("request")));
    }
}

void service(benchmark::State& state) {
    const fs::path runtime = work / "runtime";
    fs::create_directories(runtime / "score");
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path timings = work / "service-timings.txt";
    setenv("STAVEWRIGHT_ENGRAVE_TIMINGS", timings.c_str(), 1);
    const pid_t server = bench_support::start_quiet_service(ENGRAVER_PATH, 1, runtime);
    unsetenv("STAVEWRIGHT_ENGRAVE_TIMINGS");
    const bool ready = server > 0;
    if (!ready) {
        state.SkipWithError("the engraving service did not start");
        return;
    }
    // One engraving first: the worker's LilyPond has then started up.
    run_quietly({COUNTERPOINT_SCORE_PATH}, runtime / "score", work / "input.txt");
    std::vector<double> footer;
    for (auto _ : state) {
        for (int k = 0; k < score_count; ++k) {
            const auto start = clock_type::now();
            if (run_quietly({COUNTERPOINT_SCORE_PATH}, runtime / "score", work / "input.txt") != 0)
                state.SkipWithError("the demo failed");
            footer.push_back(1000 * std::chrono::duration<double>(clock_type::now() - start).count());
        }
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    const auto scores = steps_of_scores(read_marks(timings));
    for (std::size_t k = 1; k < scores.size() && k - 1 < footer.size(); ++k) {
        const auto rows = rows_of(scores[k]);
        for (const auto& [row, ms] : rows) phases["service"][row].push_back(ms);
        phases["service"]["a the demo and its footer outside the worker"].push_back(
            footer[k - 1] - rows.at("9 the worker's whole turn"));
        phases["service"]["b the demo's whole run through its footer"].push_back(footer[k - 1]);
    }
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

BENCHMARK(conversion)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(batch_engraver)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(service)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int k = 0; k < argc; ++k) {
        if (std::strncmp(argv[k], "--scores=", 9) == 0) {
            score_count = std::max(2, std::atoi(argv[k] + 9));
        } else {
            args.push_back(argv[k]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    work = fs::temp_directory_path() / ("stavewright-bench-phases-" + std::to_string(::getpid()));
    fs::create_directories(work);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::set<std::string> rows;
    for (const auto& [route, steps] : phases) {
        for (const auto& [row, values] : steps) rows.insert(row);
    }
    std::printf("median ms per score over %d scores (the counterpoint demo)\n", score_count);
    std::printf("%-72s %14s %10s\n", "step", "batch engraver", "service");
    for (const auto& row : rows) {
        std::printf("%-72s %14.1f %10.1f\n", row.substr(2).c_str(), median(phases["batch engraver"][row]),
                    median(phases["service"][row]));
    }
    fs::remove_all(work);
    return 0;
}
