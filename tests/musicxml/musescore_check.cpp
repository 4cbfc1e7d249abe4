// Checks the MusicXML copies of generated scores against their score files, with MuseScore 3 as the reader:
// every copy must import without an error, and the MIDI file that MuseScore writes from it must hold the
// notes of the MIDI file that LilyPond writes from the score file, part by part.
//
//   musescore_check [count] [first seed] [kept failures directory]
//
// The rule where the two players differ by their own rules: per part (the tracks that hold notes, in their
// order), each LilyPond note needs a MuseScore note of the same pitch and onset, or one that starts later
// within it and ends with it (MuseScore rolls an arpeggio, LilyPond strikes the chord at once). Both players
// shorten articulated notes by rules of their own (staccato, staccatissimo, portato), so a duration that
// differs is counted and shown, not failed. MuseScore notes within a matched note, up to two semitones from
// it, are the strokes of its tremolo or trill, which LilyPond plays as the one note. Anything else left over
// on either side is a difference. Scores whose copy says that its notes differ
// (a construct it does not write yet), or whose MIDI file LilyPond plays through the articulation script,
// or that make no MIDI file, are counted apart and not compared.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "call_generator.hpp"
#include "engraving_check.hpp"
#include "midi_reader.hpp"
#include "musicxml.hpp"

namespace fs = std::filesystem;

namespace {

struct played {
    int pitch;
    double start, end;  // quarters
};

// The notes of every track that holds notes, in the tracks' order.
std::vector<std::vector<played>> parts_of(const std::string& path) {
    const auto file = testing_support::read_midi(path);
    std::map<int, std::vector<played>> tracks;
    const double q = file.ticks_per_quarter;
    for (const auto& n : file.notes) {
        tracks[n.track].push_back({n.pitch, static_cast<double>(n.start) / q, static_cast<double>(n.end) / q});
    }
    std::vector<std::vector<played>> parts;
    for (auto& [track, notes] : tracks) {
        std::sort(notes.begin(), notes.end(),
                  [](const played& a, const played& b) { return std::tie(a.start, a.pitch) < std::tie(b.start, b.pitch); });
        parts.push_back(std::move(notes));
    }
    return parts;
}

constexpr double tolerance = 1.0 / 64;  // quarters: LilyPond rounds quintuplets and the like to its ticks

std::string describe(const played& n) {
    std::ostringstream out;
    out << "pitch " << n.pitch << " at " << n.start << " to " << n.end;
    return out.str();
}

// The differences between LilyPond's notes and MuseScore's, by the rule above.
long durations_differing = 0;

std::vector<std::string> differences(const std::string& lilypond, const std::string& musescore) {
    const auto ly = parts_of(lilypond);
    const auto ms = parts_of(musescore);
    std::vector<std::string> found;
    if (ly.size() != ms.size()) {
        found.push_back(std::to_string(ly.size()) + " parts with notes from LilyPond, " + std::to_string(ms.size()) +
                        " from MuseScore");
        return found;
    }
    for (std::size_t p = 0; p < ly.size(); ++p) {
        std::vector<bool> used(ms[p].size(), false);
        std::vector<bool> found_ly(ly[p].size(), false);
        // Onsets first, then rolled chords, then the strokes within the notes.
        for (std::size_t j = 0; j < ly[p].size(); ++j) {
            const auto& n = ly[p][j];
            for (std::size_t k = 0; k < ms[p].size() && !found_ly[j]; ++k) {
                const auto& m = ms[p][k];
                if (used[k] || m.pitch != n.pitch || std::abs(m.start - n.start) > tolerance) continue;
                if (std::abs(m.end - n.end) > tolerance) ++durations_differing;
                used[k] = found_ly[j] = true;
            }
        }
        for (std::size_t j = 0; j < ly[p].size(); ++j) {
            const auto& n = ly[p][j];
            for (std::size_t k = 0; k < ms[p].size() && !found_ly[j]; ++k) {
                const auto& m = ms[p][k];
                if (used[k] || m.pitch != n.pitch || m.start < n.start || m.start >= n.end ||
                    std::abs(m.end - n.end) > tolerance)
                    continue;
                used[k] = found_ly[j] = true;
            }
        }
        for (std::size_t j = 0; j < ly[p].size(); ++j) {
            const auto& n = ly[p][j];
            if (!found_ly[j]) {
                found.push_back("part " + std::to_string(p + 1) + ": LilyPond's " + describe(n) +
                                " has no MuseScore note");
                continue;
            }
            for (std::size_t k = 0; k < ms[p].size(); ++k) {
                const auto& m = ms[p][k];
                if (!used[k] && std::abs(m.pitch - n.pitch) <= 2 && m.start > n.start + tolerance &&
                    m.end <= n.end + tolerance) {
                    used[k] = true;
                }
            }
        }
        for (std::size_t k = 0; k < ms[p].size(); ++k) {
            if (!used[k]) found.push_back("part " + std::to_string(p + 1) + ": MuseScore's " + describe(ms[p][k]) +
                                          " has no LilyPond note");
        }
    }
    return found;
}

// Runs MuseScore once over a batch of conversions; returns what it said.
std::string run_musescore(const fs::path& job, const fs::path& log) {
    const std::string command = "QT_QPA_PLATFORM=offscreen mscore3 -j '" + job.string() + "' > '" + log.string() +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    if (status != 0) return "MuseScore failed (status " + std::to_string(status) + ")\n" + text.str();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20;
    const long first = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1;
    const fs::path kept = argc > 3 ? fs::path(argv[3]) : fs::current_path() / "musicxml-failures";
    const fs::path home = fs::current_path();
    const fs::path work = fs::temp_directory_path() / ("stavewright-musicxml-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    generator::musicxml_copy = true;

    struct compared {
        std::uint32_t seed;
        fs::path dir, lilypond_midi, musicxml, musescore_midi;
        std::string listing;
    };
    std::vector<compared> comparable;
    long differing = 0, not_engraved = 0, articulated = 0;
    std::map<std::string, long> left_out;
    for (long k = 0; k < count; ++k) {
        const auto seed = static_cast<std::uint32_t>(first + k);
        const fs::path dir = work / ("seed-" + std::to_string(seed));
        fs::create_directories(dir);
        fs::current_path(dir);
        const auto score = generator::generate(seed);
        const auto result = generator::engrave(score);
        fs::current_path(home);
        bool differs = false;
        for (const auto& [kind, music_differs] : stavewright::musicxml::notices()) {
            if (music_differs) {
                differs = true;
                ++left_out[kind];
            }
        }
        if (result.threw || !result.midi) {
            ++not_engraved;
        } else if (differs) {
            ++differing;
        } else if (score.footer.articulate) {
            ++articulated;
        } else {
            comparable.push_back({seed, dir, dir / (score.base_name + ".midi"), dir / (score.base_name + ".musicxml"),
                                  dir / "musescore.mid", generator::listing(score)});
        }
        std::cerr << "\r" << (k + 1) << " of " << count << " written" << std::flush;
    }
    std::cerr << "\n";

    // MuseScore starts slowly: a few runs side by side, each converting its share of the copies.
    constexpr std::size_t runs = 3;
    std::vector<pid_t> children;
    for (std::size_t r = 0; r < runs; ++r) {
        const fs::path job = work / ("job-" + std::to_string(r) + ".json");
        std::ofstream out(job);
        out << "[";
        bool any = false;
        for (std::size_t k = r; k < comparable.size(); k += runs) {
            out << (any ? ",\n" : "\n") << "{\"in\": \"" << comparable[k].musicxml.string() << "\", \"out\": \""
                << comparable[k].musescore_midi.string() << "\"}";
            any = true;
        }
        out << "]\n";
        out.close();
        if (!any) continue;
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string said = run_musescore(job, work / ("job-" + std::to_string(r) + ".log"));
            ::_exit(said.starts_with("MuseScore failed") ? 1 : 0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) ::waitpid(child, nullptr, 0);
    std::string said;
    for (std::size_t r = 0; r < runs; ++r) {
        std::ifstream in(work / ("job-" + std::to_string(r) + ".log"));
        std::stringstream text;
        text << in.rdbuf();
        said += text.str();
    }

    long failures = 0;
    for (const auto& c : comparable) {
        std::vector<std::string> found;
        if (!fs::exists(c.musescore_midi)) {
            found.push_back("MuseScore made no MIDI file of the MusicXML copy");
        } else {
            try {
                found = differences(c.lilypond_midi.string(), c.musescore_midi.string());
            } catch (const std::exception& e) {
                found.push_back(std::string("unreadable MIDI file: ") + e.what());
            }
        }
        if (found.empty()) continue;
        ++failures;
        std::cout << "seed " << c.seed << ":\n";
        for (std::size_t k = 0; k < found.size() && k < 8; ++k) std::cout << "  " << found[k] << "\n";
        if (found.size() > 8) std::cout << "  ... " << found.size() - 8 << " more\n";
        fs::create_directories(kept);
        for (const auto& entry : fs::directory_iterator(c.dir)) {
            fs::copy(entry.path(), kept / ("seed-" + std::to_string(c.seed) + "-" + entry.path().filename().string()),
                     fs::copy_options::overwrite_existing);
        }
        std::ofstream(kept / ("seed-" + std::to_string(c.seed) + "-calls.txt")) << c.listing;
    }
    // MuseScore names a file it cannot import; any such line is a failure of its own.
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("rror") != std::string::npos || line.find("MuseScore failed") != std::string::npos) {
            std::cout << "MuseScore: " << line << "\n";
            ++failures;
        }
    }
    std::cout << comparable.size() << " of " << count << " generated scores compared, " << failures
              << " failed; not compared: " << differing << " with notes the copy does not write yet, "
              << articulated << " played through the articulation script, " << not_engraved
              << " without a MIDI file from LilyPond; " << durations_differing
              << " notes of the same pitch and onset lasting differently\n";
    for (const auto& [kind, seeds] : left_out) std::cout << "  " << seeds << " with " << kind << "\n";
    if (failures == 0) fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
