#pragma once
// One score in progress per working directory: the scratch files and the engraving's files there belong to
// the run that holds this lock. It is an advisory lock on the directory itself, which the kernel drops when
// the process ends however it ends, so that no stale lock can outlive a crash.

#include <string_view>

namespace stavewright::directory_lock {

/// Locks the working directory for the score that `routine` starts. Throws stavewright::error naming the
/// routine, and the process that holds the lock where it can be known, when another score is in progress
/// there (in this process or another).
void take(std::string_view routine);

/// Gives the lock back; nothing when it is not held.
void release();

}  // namespace stavewright::directory_lock
