#include "engraving_directory.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "stavewright/stavewright.hpp"

namespace stavewright {
namespace {

constexpr std::string_view prefix = "temp_ENGRAVE-";

}  // namespace

engraving_directory::engraving_directory(const std::string& where, std::string_view routine) {
    std::string pattern = where.empty() ? std::string() : where + "/";
    pattern += prefix;
    pattern += "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw error(std::string(routine) + ": cannot make the engraving's directory in " +
                    (where.empty() ? std::string("the working directory") : where) + ": " +
                    std::strerror(errno));
    }
    path_ = std::move(pattern);
    name_ = path_.substr(path_.size() - prefix.size() - 6);
}

engraving_directory::~engraving_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void engraving_directory::remove_stale(const std::string& directory) {
    // An engraving directory is only ever left by a run that was killed: the lock on the directory says no
    // other run is here now. A link of that name goes as a link.
    std::error_code listing;
    for (std::filesystem::directory_iterator entry(directory, listing), end; !listing && entry != end;
         entry.increment(listing)) {
        std::error_code ignored;
        if (entry->path().filename().string().starts_with(prefix))
            std::filesystem::remove_all(entry->path(), ignored);
    }
}

}  // namespace stavewright
