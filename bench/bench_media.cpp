// Seeing and hearing a score. Pages: bare `lilypond -dbackend=svg` on the converted copy of a small score,
// against the footer's plain engraving and the footer with SVG pages (PDF and SVG from one LilyPond process),
// and with PNG pages too. Audio: the counterpoint demo's MIDI file rendered to WAV, the first render of the
// process (the SoundFont loaded) and the later ones (the SoundFont kept), against the music's own playing
// time; FluidSynth's command line on the same file where it is installed. A notebook's look at the score:
// the footer's SVG pages and show() through a running engraving service, against the same bare `lilypond
// -dbackend=svg`. Needs lilypond, convert-ly, FluidSynth and Debian's SoundFont (fluid-soundfont-gm).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "audio_render.hpp"
#include "engraving_service.hpp"
#include "lilypond.hpp"
#include "quiet_service.hpp"
#include "run_quietly.hpp"
#include "stavewright/stavewright.hpp"

namespace fs = std::filesystem;
namespace sw = stavewright;
using bench_support::run_quietly;

namespace {

constexpr const char* demo_input = "11\n2\n4\n3\n2\n5\n4\n6\n5\n4\n3\n2\n\n";
fs::path work;

/// A small score: two staves of eight bars.
void write_small_score() {
    sw::header("Media Bench", {.echo = false});
    for (const int low : {0, -12}) {
        sw::staff_header();
        for (int k = 0; k < 32; ++k) sw::note(60 + low + (k * 5) % 12, "4");
        sw::end_of_staff();
    }
}

double footer_seconds(const sw::FooterOptions& options) {
    write_small_score();
    const auto start = std::chrono::steady_clock::now();
    sw::footer(options);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

sw::FooterOptions quiet(sw::FooterOptions options) {
    options.open_pdf = false;
    options.clear_screen = false;
    options.wait_for_enter = false;
    options.quiet = true;
    return options;
}

void footer_engraving(benchmark::State& state, const sw::FooterOptions& options) {
    setenv(sw::engraving_service::switch_variable, "off", 1);
    for (auto _ : state) state.SetIterationTime(footer_seconds(quiet(options)));
}

/// The engraving service for the notebook's runs, started at the first of them (one worker, warmed by one
/// score) and stopped at the end.
pid_t service = -1;

bool service_running() {
    if (service > 0) return true;
    unsetenv(sw::engraving_service::switch_variable);
    service = bench_support::start_quiet_service(ENGRAVER_PATH, 1, work / "runtime");
    if (service <= 0) return false;
    footer_seconds(quiet({}));
    return true;
}

void stop_service() {
    if (service <= 0) return;
    ::kill(service, SIGTERM);
    ::waitpid(service, nullptr, 0);
}

/// A notebook cell's engraving through the service: the footer with pages, or show() in mid-score.
void through_service(benchmark::State& state, const sw::FooterOptions& options, bool show) {
    if (!service_running()) {
        state.SkipWithError("the engraving service did not start");
        return;
    }
    unsetenv(sw::engraving_service::switch_variable);
    int served = 0;
    for (auto _ : state) {
        if (show) {
            write_small_score();
            const auto start = std::chrono::steady_clock::now();
            served += sw::show().through_service;
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            sw::abandon_score();
            continue;
        }
        write_small_score();
        const auto start = std::chrono::steady_clock::now();
        served += sw::footer(quiet(options)).through_service;
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["through_service"] = served;
}

void bare_lilypond(benchmark::State& state, const std::vector<std::string>& args) {
    static bool converted = false;
    if (!converted) {
        footer_seconds(quiet({}));
        fs::copy_file("Media_Bench.LY", "bare.ly", fs::copy_options::overwrite_existing);
        converted = run_quietly({"convert-ly", "--from=2.18.0", "-e", "bare.ly"}) == 0;
        if (!converted) {
            state.SkipWithError("convert-ly failed");
            return;
        }
    }
    std::vector<std::string> command{"lilypond"};
    command.insert(command.end(), args.begin(), args.end());
    command.emplace_back("bare.ly");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (run_quietly(command) != 0) state.SkipWithError("lilypond failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

/// The seconds of 16-bit stereo audio at 44.1 kHz in a WAV file.
double wav_seconds(const std::string& path) {
    std::error_code ignored;
    const auto size = fs::file_size(path, ignored);
    return size > 44 ? static_cast<double>(size - 44) / (4.0 * 44100.0) : 0.0;
}

/// The demo's MIDI file, made once by the counterpoint program.
const std::string& demo_midi() {
    static const std::string midi = [] {
        const fs::path dir = work / "demo";
        fs::create_directories(dir);
        std::ofstream(work / "demo_input.txt") << demo_input;
        setenv(sw::engraving_service::switch_variable, "off", 1);
        if (run_quietly({COUNTERPOINT_SCORE_PATH}, dir, work / "demo_input.txt") != 0) return std::string();
        return (dir / "First_Species_Counterpoint.midi").string();
    }();
    return midi;
}

void render(benchmark::State& state) {
    if (demo_midi().empty()) {
        state.SkipWithError("the counterpoint demo made no MIDI file");
        return;
    }
    double rendered = 0;
    double took = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto problem = sw::audio_render::render(demo_midi(), "demo.wav", sw::audio_render::format::wav,
                                                      sw::audio_render::standard_soundfont);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (problem) {
            state.SkipWithError(problem->c_str());
            return;
        }
        rendered += wav_seconds("demo.wav");
        took += seconds;
    }
    state.counters["audio_s"] = rendered / static_cast<double>(state.iterations());
    state.counters["x_real_time"] = took > 0 ? rendered / took : 0;
    state.counters["soundfont_loads"] = sw::audio_render::soundfont_loads();
}

void fluidsynth_command_line(benchmark::State& state) {
    if (demo_midi().empty() || !sw::lilypond::find_on_path("fluidsynth")) {
        state.SkipWithError("no fluidsynth command or no demo MIDI file");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (run_quietly({"fluidsynth", "-ni", "-F", "cli.wav", sw::audio_render::standard_soundfont,
                         demo_midi()}) != 0)
            state.SkipWithError("fluidsynth failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["audio_s"] = wav_seconds("cli.wav");
}

}  // namespace

int main(int argc, char** argv) {
    work = fs::temp_directory_path() / ("stavewright-bench-media-" + std::to_string(::getpid()));
    fs::create_directories(work);
    fs::current_path(work);
    // The engraving line of each footer goes to /dev/null; Google Benchmark reports on standard output.
    if (std::freopen("/dev/null", "w", stderr) == nullptr) return 1;
    // The audio first: its first render is the first of the process.
    benchmark::RegisterBenchmark("audio/demo/first_render", render)->Iterations(1)->UseManualTime();
    benchmark::RegisterBenchmark("audio/demo/later_render", render)->Iterations(10)->UseManualTime();
    benchmark::RegisterBenchmark("audio/demo/fluidsynth_command_line", fluidsynth_command_line)
        ->Iterations(3)
        ->UseManualTime();
    const int runs = 3;
    benchmark::RegisterBenchmark("pages/bare_lilypond_pdf", bare_lilypond, std::vector<std::string>{})
        ->Iterations(runs)
        ->UseManualTime();
    benchmark::RegisterBenchmark("pages/bare_lilypond_svg", bare_lilypond,
                                 std::vector<std::string>{"-dbackend=svg"})
        ->Iterations(runs)
        ->UseManualTime();
    benchmark::RegisterBenchmark("pages/footer_pdf", footer_engraving, sw::FooterOptions{})
        ->Iterations(runs)
        ->UseManualTime();
    benchmark::RegisterBenchmark("pages/footer_pdf_and_svg_pages", footer_engraving,
                                 sw::FooterOptions{.svg_pages = true})
        ->Iterations(runs)
        ->UseManualTime();
    benchmark::RegisterBenchmark("pages/footer_svg_pages_only", footer_engraving,
                                 sw::FooterOptions{.pdf_file = false, .svg_pages = true})
        ->Iterations(runs)
        ->UseManualTime();
    benchmark::RegisterBenchmark("pages/footer_pdf_and_png_pages_100dpi", footer_engraving,
                                 sw::FooterOptions{.png_resolution = 100})
        ->Iterations(runs)
        ->UseManualTime();
    benchmark::RegisterBenchmark("pages/footer_pdf_svg_png_pages", footer_engraving,
                                 sw::FooterOptions{.svg_pages = true, .png_resolution = 100})
        ->Iterations(runs)
        ->UseManualTime();
    // A look at the score in a notebook, through the running service, beside bare LilyPond's SVG once more.
    benchmark::RegisterBenchmark("notebook/bare_lilypond_svg", bare_lilypond,
                                 std::vector<std::string>{"-dbackend=svg"})
        ->Iterations(runs)
        ->UseManualTime();
    benchmark::RegisterBenchmark("notebook/service_svg_pages_only", through_service,
                                 sw::FooterOptions{.pdf_file = false, .svg_pages = true}, false)
        ->Iterations(runs)
        ->UseManualTime();
    benchmark::RegisterBenchmark("notebook/service_pdf_and_svg_pages", through_service,
                                 sw::FooterOptions{.svg_pages = true}, false)
        ->Iterations(runs)
        ->UseManualTime();
    benchmark::RegisterBenchmark("notebook/service_show", through_service, sw::FooterOptions{}, true)
        ->Iterations(runs)
        ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stop_service();
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(work, ignored);
    return 0;
}
