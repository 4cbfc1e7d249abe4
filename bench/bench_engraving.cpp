// The engraving run's own cost: the footer's engraving of a score against bare `lilypond` on the same
// converted file, for a small score and the 10,000-event score (5,000 events per staff, as bench_score writes
// them). Footer and bare runs take turns; reported are the best of each and the median of the overheads of
// the pairs (each pair ran back to back, under the same load). Usage: bench_engraving [runs]. Needs lilypond
// and convert-ly on PATH.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark_staff.hpp"
#include "run_quietly.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;

namespace {

using clock_type = std::chrono::steady_clock;

using benchmark_score::write_staff;

using bench_support::run_quietly;

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 && argv[1][0] >= '1' && argv[1][0] <= '9' ? std::atoi(argv[1]) : 3;
    // The library's echo and its engraving line go to /dev/null; the report goes to standard error.
    FILE* report = fdopen(dup(STDERR_FILENO), "w");
    if (report == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr ||
        std::freopen("/dev/null", "w", stderr) == nullptr)
        return 1;
    std::fprintf(report, "%-26s %10s %12s %14s %16s\n", "score (events per staff)", "footer s", "lilypond s",
                 "best overhead", "median of pairs");
    for (const long events : {100L, 5'000L}) {
        const auto footer_run = [events] {
            sw::header("Engraving Bench");
            write_staff(events, 0);
            write_staff(events, -12);
            std::istringstream enter("\n");
            auto* keyboard = std::cin.rdbuf(enter.rdbuf());
            const auto start = clock_type::now();
            sw::footer({.open_pdf = false});
            const auto took = clock_type::now() - start;
            std::cin.rdbuf(keyboard);
            return std::chrono::duration<double>(took).count();
        };
        // Footer and bare runs take turns, so that the machine's changing load falls on both alike.
        double footer = 1e300;
        double bare = 1e300;
        std::vector<double> pair_overheads;
        for (int r = 0; r < runs; ++r) {
            const double footer_took = footer_run();
            footer = std::min(footer, footer_took);
            if (r == 0) {
                if (!std::filesystem::exists("Engraving_Bench.pdf")) {
                    std::fprintf(report, "the footer engraved nothing (is lilypond on PATH?)\n");
                    return 1;
                }
                // The same converted file that the footer engraves, made by hand.
                std::filesystem::copy_file("Engraving_Bench.LY", "bare.ly",
                                           std::filesystem::copy_options::overwrite_existing);
                if (run_quietly({"convert-ly", "--from=2.18.0", "-e", "bare.ly"}) != 0) {
                    std::fprintf(report, "convert-ly failed\n");
                    return 1;
                }
            }
            const auto start = clock_type::now();
            // The footer's LilyPond makes no point-and-click links for a converted copy; the bare run
            // neither.
            run_quietly({"lilypond", "-dno-point-and-click", "--output=bare_output", "bare.ly"});
            const double bare_took = std::chrono::duration<double>(clock_type::now() - start).count();
            bare = std::min(bare, bare_took);
            pair_overheads.push_back(100.0 * (footer_took - bare_took) / bare_took);
        }
        std::sort(pair_overheads.begin(), pair_overheads.end());
        const std::size_t middle = pair_overheads.size() / 2;
        const double median = pair_overheads.size() % 2 == 1
                                  ? pair_overheads[middle]
                                  : (pair_overheads[middle - 1] + pair_overheads[middle]) / 2;
        std::fprintf(report, "%-26ld %10.3f %12.3f %13.1f%% %15.1f%%\n", events, footer, bare,
                     100.0 * (footer - bare) / bare, median);
    }
    std::fclose(report);
    return 0;
}
