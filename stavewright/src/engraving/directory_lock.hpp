#pragma once
// What a score in progress holds against other writers. A score whose scratch files have their fixed names in
// the working directory holds that directory alone; scores with private scratch files share it with each
// other. A score's name is held in its folder, so that many writers (processes with other working
// directories, or with private scratch files) share one output folder and only two scores of one name
// conflict. The locks are advisory locks (on the directory itself, on a per-name lock file), which the kernel
// drops when the process ends however it ends, so that no stale lock can outlive a crash.

#include <string>
#include <string_view>

namespace stavewright::directory_lock {

/// Locks what the score `base_name` that `routine` starts needs: the working directory (alone, or shared with
/// other scores with private scratch files), and the score's name in `output_directory` where one is given,
/// or in the working directory for a score with private scratch files. Throws stavewright::error naming the
/// routine, and the process that holds the lock where it can be known, when another score is in the way (in
/// this process or another); nothing stays locked then.
void take(const std::string& output_directory, const std::string& base_name, bool private_scratch,
          std::string_view routine);

/// Removes `<base_name>.LY` in `folder` ("" for the working directory) where it is an empty file and no
/// writer holds the name there: the score file of a writer killed before anything of it reached the disk.
/// For a header that holds the folder and finds that a killed run's score was in progress there.
void remove_empty_score(const std::string& folder, const std::string& base_name);

/// Gives every lock of this run back; nothing when none is held.
void release();

/// In a child process forked while this run held its locks: closes the child's copies of the descriptors, so
/// that the locks are the parent's alone (the parent's end or release drops them).
void forget_after_fork();

}  // namespace stavewright::directory_lock
