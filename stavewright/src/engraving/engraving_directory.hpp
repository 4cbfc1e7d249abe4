#pragma once
// The directory that one engraving makes for itself beside the score: the converted copy and LilyPond's
// output before it is renamed to the base name live there, under a name of its own that no base name can
// equal (base names hold no "-"). It carries a lock of its own while the engraving lasts, so that a sweep in
// the same directory (header's, or stavewright-engrave's) removes only what a killed run left. A score with
// private scratch files keeps them in such a directory of its own too, under another prefix.

#include <string>
#include <string_view>

namespace stavewright {

class engraving_directory {
  public:
    static constexpr std::string_view engraving_prefix = "temp_ENGRAVE-";
    static constexpr std::string_view scratch_prefix = "temp_SCRATCH-";

    /// Makes the directory in `where` (the working directory when empty), its name beginning with `prefix`;
    /// throws stavewright::error naming `routine` when it cannot.
    engraving_directory(const std::string& where, std::string_view routine,
                        std::string_view prefix = engraving_prefix);
    ~engraving_directory();
    engraving_directory(const engraving_directory&) = delete;
    engraving_directory& operator=(const engraving_directory&) = delete;

    /// The directory's name, "temp_ENGRAVE-" (the prefix) and six characters; the files inside bear it too.
    const std::string& name() const { return name_; }
    /// The directory's path: "<where>/<name>", or the name alone in the working directory.
    const std::string& path() const { return path_; }
    /// The converted copy of the score: "<path>/<name>.ly".
    std::string copy() const { return path_ + "/" + name_ + ".ly"; }
    /// LilyPond's output name: "<path>/<name>", which it completes with ".pdf" and ".midi".
    std::string output() const { return path_ + "/" + name_; }

    /// In a child process forked while the directory was in use: lets go of the lock without removing the
    /// directory, which is the parent's.
    void forget();

    /// Deletes what a killed engraving left in `directory`: every engraving directory there (or, by
    /// `prefix`, private scratch directory) that no live run holds.
    static void remove_stale(const std::string& directory, std::string_view prefix = engraving_prefix);

  private:
    static bool lock(int fd);

    std::string name_;
    std::string path_;
    int lock_ = -1;
};

}  // namespace stavewright
