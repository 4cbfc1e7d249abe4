// LilyPond as the engravers find it: the program on PATH, its version, and the converted text of a score
// written in the library's older syntax. The footer and stavewright-engrave share these steps.

#include "lilypond.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <utility>

#include "message_relay.hpp"
#include "native_conversion.hpp"
#include "processes.hpp"

namespace stavewright::lilypond {
namespace {

// What convert-ly leaves incompatible in the text the library writes. Each rule holds from the LilyPond
// version where the old form stopped working.
struct compatibility_rule {
    lily_version from;
    std::string_view old_text;
    std::string_view new_text;
};

constexpr std::array compatibility_rules{
    // The time-signature-note definition: markup's \note takes a duration instead of a string from 2.21 on.
    // convert-ly mends the \note command in markup but not this Scheme form, and the string stops LilyPond
    // with a fatal error as soon as a time signature is drawn.
    compatibility_rule{
        {2, 21, 0}, "#:note (number->string den) DOWN", "#:note (ly:make-duration (ly:intlog2 den) 0) DOWN"},
};

/// The version that LilyPond's own files name. LilyPond keeps them in <prefix>/share/lilypond/<its version>,
/// its program lying in <prefix>/bin, and looks for them there itself: when that directory holds the files of
/// exactly one version, that is the installed LilyPond's, and nobody has to start LilyPond to ask (some 25 ms
/// before every engraving of a program, 1% of a small score's).
std::optional<lily_version> version_of_data_files(const std::string& lilypond) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::canonical(lilypond, error);
    if (error || program.parent_path().filename() != "bin") return std::nullopt;
    static const std::regex version_name(R"(\d{1,9}\.\d{1,9}\.\d{1,9})");
    std::optional<lily_version> found;
    for (fs::directory_iterator entry(program.parent_path().parent_path() / "share" / "lilypond", error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!std::regex_match(name, version_name) || !entry->is_directory(error)) continue;
        if (found) return std::nullopt;  // more than one: only LilyPond knows
        found = parse_version(name);
    }
    if (error) return std::nullopt;
    return found;
}

}  // namespace

/// The first "major.minor[.patch]" in the text.
std::optional<lily_version> parse_version(const std::string& text) {
    static const std::regex numbers(R"((\d{1,9})\.(\d{1,9})(?:\.(\d{1,9}))?)");
    std::smatch found;
    if (!std::regex_search(text, found, numbers)) return std::nullopt;
    const auto part = [&found](std::size_t k) { return found[k].matched ? std::stoi(found[k].str()) : 0; };
    return lily_version{part(1), part(2), part(3)};
}

/// Whether LilyPond of this version reads the written syntax only after conversion (any 2.18 reads it).
bool newer_than_written_syntax(const lily_version& installed) {
    return std::pair(installed.major, installed.minor) >
           std::pair(written_syntax.major, written_syntax.minor);
}

std::string version_text(const lily_version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch);
}

/// Looks for `tool` in the PATH directories in order. Empty entries (the working directory) are skipped: the
/// working directory holds the user's files, not the tools.
tool_search search_path(std::string_view tool) {
    tool_search found;
    const char* path = std::getenv("PATH");
    if (path == nullptr) return found;
    std::string_view dirs(path);
    while (true) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        if (!dir.empty()) {
            std::string candidate(dir);
            candidate += '/';
            candidate += tool;
            struct stat info {};
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                if (access(candidate.c_str(), X_OK) == 0) {
                    found.executable = std::move(candidate);
                    return found;
                }
                if (!found.not_executable) found.not_executable = std::move(candidate);
            }
        }
        if (colon == std::string_view::npos) return found;
        dirs.remove_prefix(colon + 1);
    }
}

std::optional<std::string> find_on_path(std::string_view tool) {
    return search_path(tool).executable;
}

/// Why `tool` cannot be run, for a search that found no executable.
std::string missing_tool(std::string_view tool, const tool_search& found) {
    if (found.not_executable)
        return std::string(tool) + " at " + *found.not_executable + " is not executable";
    return std::string(tool) + " was not found on PATH";
}

/// A file name as a program argument: a name that begins with "-" would be read as an option.
std::string as_argument(const std::string& file_name) {
    return file_name.starts_with('-') ? "./" + file_name : file_name;
}

/// The installed LilyPond's version, found once per program (and again only if PATH leads to another one):
/// from its data files, or else by asking LilyPond.
std::optional<lily_version> installed_version(const std::string& lilypond) {
    static std::optional<std::pair<std::string, std::optional<lily_version>>> known;
    if (!known || known->first != lilypond) {
        std::optional<lily_version> version = version_of_data_files(lilypond);
        if (!version) {
            std::string said;
            const processes::finished outcome = processes::run(
                lilypond, {"--version"}, [&said](std::string_view chunk) { said.append(chunk); });
            if (outcome.spawn_error == 0 && outcome.exit_code == 0)
                version = parse_version(said.substr(0, said.find('\n')));
        }
        known.emplace(lilypond, version);
    }
    return known->second;
}

bool read_whole(const std::string& path, std::string& content) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    content = std::move(text).str();
    return !file.bad();
}

/// The version the score declares in its \version line, if it declares one.
std::optional<lily_version> declared_version(const std::string& content) {
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 8, "\\version") != 0) continue;
        const std::size_t open = line.find('"', start);
        const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) return std::nullopt;
        return parse_version(line.substr(open + 1, close - open - 1));
    }
    return std::nullopt;
}

/// The version to convert from: the declared one, but never later than the syntax the library writes,
/// whatever a caller declared (a score that declares 2.24 still holds the library's 2.18 text); the written
/// syntax where the score declares none.
std::string conversion_start(const std::optional<lily_version>& declared) {
    return version_text(declared ? std::min(*declared, written_syntax) : written_syntax);
}

/// convert-ly gives a score without a \version line one, as a line of its own at the top. Joined to the
/// first line, it leaves every line at its number, so that LilyPond's messages point to the right line of
/// the score file (its first line is the library's title comment).
std::string keep_line_numbers(std::string converted) {
    if (converted.starts_with("\\version \"")) {
        if (const std::size_t end = converted.find('\n'); end != std::string::npos) converted[end] = ' ';
    }
    return converted;
}

std::string apply_compatibility_rules(std::string content, const lily_version& installed) {
    for (const auto& rule : compatibility_rules) {
        if (installed < rule.from) continue;
        for (std::size_t at = content.find(rule.old_text); at != std::string::npos;
             at = content.find(rule.old_text, at + rule.new_text.size()))
            content.replace(at, rule.old_text.size(), rule.new_text);
    }
    return content;
}

std::optional<std::string> copy_score(const std::string& score, const std::string& copy,
                                      std::string& content) {
    if (!read_whole(score, content)) return "cannot read the score file " + score;
    std::error_code error;
    std::filesystem::copy_file(score, copy, error);
    if (error) return "cannot copy the score file to " + copy + ": " + error.message();
    return std::nullopt;
}

std::optional<std::string> convert_in_place(const std::string& copy, const std::string& from, bool declared,
                                            const lily_version& installed, message_relay& conversion) {
    const auto convert_ly = search_path("convert-ly");
    if (!convert_ly.executable) return "convert-ly failed: " + missing_tool("convert-ly", convert_ly);
    std::string converted;
    if (auto native = native_conversion::convert_file(*convert_ly.executable, copy, from)) {
        conversion(native->messages);
        conversion.finish();
        converted = std::move(native->text);
    } else {
        const processes::finished outcome =
            processes::run(*convert_ly.executable, {"--from=" + from, "-e", copy}, std::ref(conversion));
        conversion.finish();
        if (!succeeded(outcome)) return "convert-ly failed: " + failure(conversion, "convert-ly", outcome);
        if (!read_whole(copy, converted)) return "cannot read the converted copy " + copy;
    }
    converted = apply_compatibility_rules(declared ? converted : keep_line_numbers(converted), installed);
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out << converted;
    if (!out.flush()) return "cannot write the converted copy " + copy;
    return std::nullopt;
}

}  // namespace stavewright::lilypond
