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
// differs is counted and shown, not failed. MuseScore notes within a matched note's time (up to the part's
// next onset), up to three semitones from it (a trill's upper note by the key, an augmented second at most),
// are the strokes of its tremolo or trill, which LilyPond plays as the one note; so are two such strokes or
// more from the onset of a note that has no match of its own. Anything else left over
// on either side is a difference. Scores whose copy says that its notes differ
// (a construct it does not write yet), or whose MIDI file LilyPond plays through the articulation script,
// or that make no MIDI file, are counted apart and not compared; so are scores with ottava brackets, which
// MuseScore 3 reads from MusicXML without their shift in what it plays (the notes sound an octave or two
// away from what it prints), and scores with grace notes, whose time each player takes by a rule of its own
// (LilyPond before the beat, moving everything after a grace at the very start; MuseScore from the main
// note), and scores with quarter tones, which LilyPond plays on the key above with its pitch bent down and
// MuseScore on the key below bent up.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <regex>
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
        tracks[n.track].push_back(
            {n.pitch, static_cast<double>(n.start) / q, static_cast<double>(n.end) / q});
    }
    std::vector<std::vector<played>> parts;
    for (auto& [track, notes] : tracks) {
        std::sort(notes.begin(), notes.end(), [](const played& a, const played& b) {
            return std::tie(a.start, a.pitch) < std::tie(b.start, b.pitch);
        });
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

// The differences between the notes of one LilyPond track and one MuseScore track, by the rule above;
// `differing` counts the notes whose durations differ.
std::vector<std::string> track_differences(const std::vector<played>& ly, const std::vector<played>& ms,
                                           std::size_t part, long& differing) {
    std::vector<std::string> found;
    std::vector<bool> used(ms.size(), false), matched(ly.size(), false);
    const auto name = "part " + std::to_string(part + 1) + ": ";
    // Onsets first, then rolled chords, then ornamented notes.
    for (std::size_t j = 0; j < ly.size(); ++j) {
        for (std::size_t k = 0; k < ms.size() && !matched[j]; ++k) {
            if (used[k] || ms[k].pitch != ly[j].pitch || std::abs(ms[k].start - ly[j].start) > tolerance)
                continue;
            if (std::abs(ms[k].end - ly[j].end) > tolerance) ++differing;
            used[k] = matched[j] = true;
        }
    }
    for (std::size_t j = 0; j < ly.size(); ++j) {
        for (std::size_t k = 0; k < ms.size() && !matched[j]; ++k) {
            if (used[k] || ms[k].pitch != ly[j].pitch || ms[k].start < ly[j].start ||
                ms[k].start >= ly[j].end || std::abs(ms[k].end - ly[j].end) > tolerance)
                continue;
            used[k] = matched[j] = true;
        }
    }
    // A note's time lasts to the next onset of the part: LilyPond too shortens an articulated note, by a
    // time in seconds, which a slow tempo makes a sliver of the written value.
    // The part's last notes last as long as MuseScore plays anything.
    const auto time_of = [&](std::size_t j) {
        for (const auto& n : ly) {
            if (n.start > ly[j].start + tolerance) return std::max(ly[j].end, n.start);
        }
        return std::numeric_limits<double>::infinity();
    };
    const auto strokes_within = [&](std::size_t j, bool take) {
        std::size_t count = 0;
        const double end = time_of(j);
        for (std::size_t k = 0; k < ms.size(); ++k) {
            if (used[k] || std::abs(ms[k].pitch - ly[j].pitch) > 3 || ms[k].start < ly[j].start - tolerance ||
                ms[k].end > end + tolerance)
                continue;
            ++count;
            if (take) used[k] = true;
        }
        return count;
    };
    for (std::size_t j = 0; j < ly.size(); ++j) {
        // A matched note's later strokes, or an unmatched note that MuseScore plays as two strokes or more
        // from its onset (a trill).
        if (matched[j] || strokes_within(j, false) >= 2) {
            strokes_within(j, true);
            matched[j] = true;
        }
    }
    for (std::size_t j = 0; j < ly.size(); ++j) {
        if (!matched[j]) found.push_back(name + "LilyPond's " + describe(ly[j]) + " has no MuseScore note");
    }
    for (std::size_t k = 0; k < ms.size(); ++k) {
        if (!used[k]) found.push_back(name + "MuseScore's " + describe(ms[k]) + " has no LilyPond note");
    }
    return found;
}

// The differences between LilyPond's notes and MuseScore's: each LilyPond track against the MuseScore track
// that it differs from least (the two order their tracks each in their own way).
std::vector<std::string> differences(const std::string& lilypond, const std::string& musescore) {
    const auto ly = parts_of(lilypond);
    const auto ms = parts_of(musescore);
    std::vector<std::string> found;
    if (ly.size() != ms.size()) {
        found.push_back(std::to_string(ly.size()) + " parts with notes from LilyPond, " +
                        std::to_string(ms.size()) + " from MuseScore");
        return found;
    }
    std::vector<bool> taken(ms.size(), false);
    for (std::size_t p = 0; p < ly.size(); ++p) {
        std::size_t best = ms.size();
        std::vector<std::string> least;
        long best_differing = 0;
        for (std::size_t k = 0; k < ms.size(); ++k) {
            if (taken[k]) continue;
            long differing = 0;
            auto these = track_differences(ly[p], ms[k], p, differing);
            if (best == ms.size() || these.size() < least.size()) {
                best = k;
                least = std::move(these);
                best_differing = differing;
            }
        }
        taken[best] = true;
        durations_differing += best_differing;
        found.insert(found.end(), least.begin(), least.end());
    }
    return found;
}

// Grace groups of the four kinds (another kind opens a plain group).
bool has_grace_notes(const std::string& listing) {
    for (const char* kind :
         {"start_grace(1)", "start_grace(2)", "start_grace(3)", "start_grace(4)", "start_grace()"}) {
        if (listing.find(kind) != std::string::npos) return true;
    }
    return false;
}

// Quarter tones, by the flag or by a spelling of an odd number of quarters: "Spelling{3, 1}" of a note,
// ".spellings = {{3, 1}, ...}" of a chord.
bool has_quarter_tones(const std::string& listing) {
    if (listing.find(".quarter_tone_flag = 1") != std::string::npos) return true;
    static const std::regex spelled(R"((Spelling\{|\.spellings = \{[^;]*?\{)[0-6], -?[13]\})");
    return std::regex_search(listing, spelled);
}

// Runs MuseScore once over a batch of conversions; returns what it said.
std::string run_musescore(const fs::path& job, const fs::path& log) {
    const std::string command =
        "QT_QPA_PLATFORM=offscreen mscore3 -j '" + job.string() + "' > '" + log.string() + "' 2>&1";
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
    long differing = 0, not_engraved = 0, articulated = 0, ottavas = 0, graces = 0, quarter_tones = 0;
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
        } else if (generator::listing(score).find("ottava(") != std::string::npos) {
            ++ottavas;
        } else if (has_grace_notes(generator::listing(score))) {
            ++graces;
        } else if (has_quarter_tones(generator::listing(score))) {
            ++quarter_tones;
        } else {
            comparable.push_back({seed, dir, dir / (score.base_name + ".midi"),
                                  dir / (score.base_name + ".musicxml"), dir / "musescore.mid",
                                  generator::listing(score)});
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
            out << (any ? ",\n" : "\n") << "{\"in\": \"" << comparable[k].musicxml.string()
                << "\", \"out\": \"" << comparable[k].musescore_midi.string() << "\"}";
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
            fs::copy(entry.path(),
                     kept / ("seed-" + std::to_string(c.seed) + "-" + entry.path().filename().string()),
                     fs::copy_options::overwrite_existing);
        }
        std::ofstream(kept / ("seed-" + std::to_string(c.seed) + "-calls.txt")) << c.listing;
    }
    // MuseScore names a file it cannot import; any such line is a failure of its own.
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        // (MuseScore says "unknown arpeggio type none" for every plain arpeggio, which it reads all the
        // same.)
        if ((line.find("rror") != std::string::npos &&
             line.find("unknown arpeggio type none") == std::string::npos) ||
            line.find("MuseScore failed") != std::string::npos) {
            std::cout << "MuseScore: " << line << "\n";
            ++failures;
        }
    }
    std::cout << comparable.size() << " of " << count << " generated scores compared, " << failures
              << " failed; not compared: " << differing << " with notes the copy does not write yet, "
              << articulated << " played through the articulation script, " << ottavas << " with ottavas, "
              << graces << " with grace notes, " << quarter_tones << " with quarter tones, " << not_engraved
              << " without a MIDI file from LilyPond; " << durations_differing
              << " notes of the same pitch and onset lasting differently\n";
    for (const auto& [kind, seeds] : left_out) std::cout << "  " << seeds << " with " << kind << "\n";
    if (failures == 0) fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
