#pragma once
// LilyPond as the engravers find it: the program on PATH, its version, and what it takes to engrave a score
// written in the library's older syntax (convert-ly, then the library's own rules for what convert-ly
// leaves incompatible). The footer and stavewright-engrave share these steps.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace stavewright::lilypond {

struct lily_version {
    int major = 0;
    int minor = 0;
    int patch = 0;
    friend auto operator<=>(const lily_version&, const lily_version&) = default;
};

// The library writes the syntax of this LilyPond; a newer one gets a converted copy.
constexpr lily_version written_syntax{2, 18, 0};

/// The first "major.minor[.patch]" in the text.
std::optional<lily_version> parse_version(const std::string& text);

/// Whether LilyPond of this version reads the written syntax only after conversion (any 2.18 reads it).
bool newer_than_written_syntax(const lily_version& installed);

/// "major.minor.patch".
std::string version_text(const lily_version& version);

/// Where a tool lies on PATH: the first executable of that name, or else the first file of that name that
/// cannot be run (so that the user hears why it was not taken).
struct tool_search {
    std::optional<std::string> executable;
    std::optional<std::string> not_executable;
};

/// Looks for `tool` in the PATH directories in order, the working directory's empty entries skipped.
tool_search search_path(std::string_view tool);

std::optional<std::string> find_on_path(std::string_view tool);

/// Why `tool` cannot be run, for a search that found no executable.
std::string missing_tool(std::string_view tool, const tool_search& found);

/// A file name as a program argument: a name that begins with "-" would be read as an option.
std::string as_argument(const std::string& file_name);

/// The installed LilyPond's version, found once per program (and again only if PATH leads to another one):
/// from its data files, or else by asking LilyPond.
std::optional<lily_version> installed_version(const std::string& lilypond);

/// The whole file, byte for byte; false when it cannot be read.
bool read_whole(const std::string& path, std::string& content);

/// The version the score declares in its \version line, if it declares one.
std::optional<lily_version> declared_version(const std::string& content);

/// The version to convert a library score from: the declared one, but never later than the written syntax;
/// the written syntax where the score declares none.
std::string conversion_start(const std::optional<lily_version>& declared);

/// convert-ly's \version line for a score that had none, joined to the first line so that every line keeps
/// its number.
std::string keep_line_numbers(std::string converted);

/// The library's own rules for what convert-ly leaves incompatible, those that hold for `installed`.
std::string apply_compatibility_rules(std::string content, const lily_version& installed);

class message_relay;

/// Reads the score file into `content` and copies it to `copy`, a name that is not taken. Returns what went
/// wrong.
std::optional<std::string> copy_score(const std::string& score, const std::string& copy,
                                      std::string& content);

/// Converts `copy`, a copy of the score file `score`, in place for `installed`: convert-ly from `from`, then
/// the library's own rules; a score that declared no version keeps its line numbers. convert-ly's messages
/// go to `conversion`. Returns what went wrong.
std::optional<std::string> convert_in_place(const std::string& copy, const std::string& from, bool declared,
                                            const lily_version& installed, message_relay& conversion);

}  // namespace stavewright::lilypond
