#pragma once
// An engraving service of a benchmark's own: `stavewright-engrave --serve` under a runtime directory of the
// benchmark's, its messages sent to /dev/null, as the footers of the benchmark then find it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engraving_service.hpp"
#include "lilypond.hpp"

extern char** environ;

namespace bench_support {

/// Starts `<engraver> --serve -j <jobs>` with XDG_RUNTIME_DIR set to `runtime` (made, open to this user only;
/// the variable stays set, for the footers that follow) and the rest of the environment as the caller set it,
/// and waits until it answers (at most a minute). Its pid, or -1 when it did not start or answer.
inline pid_t start_quiet_service(const std::string& engraver, int jobs,
                                 const std::filesystem::path& runtime) {
    namespace fs = std::filesystem;
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::vector<std::string> args{engraver, "--serve", "-j", std::to_string(jobs)};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t service = -1;
    if (posix_spawn(&service, engraver.c_str(), &actions, nullptr, argv.data(), environ) != 0) service = -1;
    posix_spawn_file_actions_destroy(&actions);
    const auto lilypond = stavewright::lilypond::find_on_path("lilypond");
    const auto installed = lilypond ? stavewright::lilypond::installed_version(*lilypond) : std::nullopt;
    for (int k = 0; service > 0 && installed && k < 600; ++k) {
        if (stavewright::engraving_service::connection(*installed).usable()) return service;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
}

}  // namespace bench_support
