#pragma once
// One score in progress per working directory: the scratch files and the engraving's files there belong to
// the run that holds this lock. It is an advisory lock on the directory itself, which the kernel drops when
// the process ends however it ends, so that no stale lock can outlive a crash.

#include <string>
#include <string_view>

namespace stavewright::directory_lock {

/// Locks the working directory, and `output_directory` where one is given, for the score that `routine`
/// starts. Throws stavewright::error naming the routine, and the process that holds the lock where it can be
/// known, when another score is in progress in either (in this process or another); nothing stays locked
/// then.
void take(const std::string& output_directory, std::string_view routine);

/// Gives every lock of this run back; nothing when none is held.
void release();

/// In a child process forked while this run held its locks: closes the child's copies of the descriptors, so
/// that the locks are the parent's alone (the parent's end or release drops them).
void forget_after_fork();

}  // namespace stavewright::directory_lock
