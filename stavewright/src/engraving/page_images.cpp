#include "page_images.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>

namespace stavewright::page_images {
namespace {

namespace fs = std::filesystem;

/// What comes between the name and the page number: "-1.svg", "-page1.png".
std::string_view page_marker(const std::string& extension) {
    return extension == ".png" ? "-page" : "-";
}

/// The page number that the file name `name` gives as a page of `stem` with `extension`: 0 for the single
/// page, none for a file that is no page of it.
std::optional<long> page_number(std::string_view name, std::string_view stem, const std::string& extension) {
    if (!name.starts_with(stem) || !name.ends_with(extension)) return std::nullopt;
    name = name.substr(stem.size(), name.size() - stem.size() - extension.size());
    if (name.empty()) return 0;
    const std::string_view marker = page_marker(extension);
    if (!name.starts_with(marker)) return std::nullopt;
    name.remove_prefix(marker.size());
    if (name.empty() || name.size() > 6 || name.front() == '0') return std::nullopt;
    long number = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

/// The pages of `base` with `extension` that lie in its directory, with their numbers.
std::vector<std::pair<long, fs::path>> pages_of(const std::string& base, const std::string& extension) {
    const fs::path at(base);
    const fs::path folder = at.has_parent_path() ? at.parent_path() : fs::path(".");
    const std::string stem = at.filename().string();
    std::vector<std::pair<long, fs::path>> found;
    std::error_code listing;
    for (fs::directory_iterator entry(folder, listing), end; !listing && entry != end;
         entry.increment(listing)) {
        const std::string name = entry->path().filename().string();
        if (const auto number = page_number(name, stem, extension)) {
            found.emplace_back(*number, at.has_parent_path() ? entry->path() : fs::path(name));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::vector<std::string> format_arguments(const request& wanted) {
    std::vector<std::string> arguments;
    if (wanted.png_resolution) {
        arguments.emplace_back(wanted.pdf ? "--formats=pdf,png" : "--png");
        arguments.push_back("-dresolution=" + std::to_string(*wanted.png_resolution));
    } else if (wanted.svg && !wanted.pdf) {
        arguments.emplace_back("-dbackend=svg");
    }
    return arguments;
}

std::string svg_pass_text(const std::string& version, const std::string& included) {
    // The included score's own \version line speaks for the music; this one only keeps LilyPond from
    // warning about a file without one.
    std::string escaped;
    for (const char c : included) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return "\\version \"" + version + "\"\n#(ly:set-option 'backend 'svg)\n\\include \"" + escaped + "\"\n";
}

std::string worker_formats(const request& wanted) {
    if (!wanted.any_pages()) return {};
    std::string formats;
    const auto add = [&formats](const std::string& kind) {
        if (!formats.empty()) formats += ',';
        formats += kind;
    };
    if (wanted.pdf) add("pdf");
    if (wanted.svg) add("svg");
    if (wanted.png_resolution) add("png" + std::to_string(*wanted.png_resolution));
    return formats;
}

std::optional<request> from_worker_formats(std::string_view text) {
    // The text it would give again, so that every kind stands once, in its order, with nothing beside it.
    request wanted{.pdf = false};
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        const std::string_view kind = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (kind == "pdf") {
            wanted.pdf = true;
        } else if (kind == "svg") {
            wanted.svg = true;
        } else if (kind.starts_with("png") && kind.size() > 3 && kind.size() <= 7) {
            int resolution = 0;
            for (const char c : kind.substr(3)) {
                if (c < '0' || c > '9') return std::nullopt;
                resolution = resolution * 10 + (c - '0');
            }
            if (resolution < min_png_resolution || resolution > max_png_resolution) return std::nullopt;
            wanted.png_resolution = resolution;
        } else {
            return std::nullopt;
        }
    }
    if (!wanted.any_pages() || worker_formats(wanted) != text) return std::nullopt;
    return wanted;
}

std::string svg_pass_input(const std::string& output) {
    return output + "-svg.ly";
}

std::vector<std::string> svg_pass_chatter(const request& wanted) {
    // LilyPond names the formats of the run that its SVG backend cannot make, last given first.
    std::string formats = wanted.png_resolution ? (wanted.pdf ? "(png pdf)" : "(png)") : "(pdf)";
    return {"warning: ignoring unsupported formats " + formats + "\n"};
}

std::vector<std::string> written(const std::string& output, const std::string& extension) {
    std::vector<std::string> pages;
    for (auto& [number, path] : pages_of(output, extension)) pages.push_back(path.string());
    return pages;
}

std::vector<std::string> take(const std::vector<std::string>& pages, const std::string& output,
                              const std::string& base, const std::string& extension,
                              std::optional<std::string>& problem) {
    std::vector<std::string> taken;
    for (const auto& page : pages) {
        const std::string name = base + page.substr(output.size());
        std::error_code error;
        fs::rename(page, name, error);
        if (error) {
            problem = "cannot rename the engraved " + name + ": " + error.message();
            return taken;
        }
        taken.push_back(name);
    }
    for (const auto& [number, path] : pages_of(base, extension)) {
        if (std::find(taken.begin(), taken.end(), path.string()) != taken.end()) continue;
        std::error_code error;
        fs::remove(path, error);
        if (error) {
            problem = "cannot remove the earlier page " + path.string() + ": " + error.message();
            return taken;
        }
    }
    return taken;
}

}  // namespace stavewright::page_images
