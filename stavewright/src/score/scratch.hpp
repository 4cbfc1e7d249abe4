#pragma once
// The scratch files through which one library call hands state to a later one. Each has a fixed name in the
// working directory (or, for a score with private scratch files, in a directory of the score's own there).
// Once opened, a file stays open until it is closed with deletion; its content on disk is always what the
// calls wrote, and reads see the same content.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stavewright::scratch {

enum class file {
    title,
    staff_no,
    staff_type,
    staff_ref_name,
    staff_name,
    timesig_first,
    korvath,
    tempo_first,
    style_free_meter,
    repetiton_brackets,
    timesig_note,
    repeats,
    chord,
    text,
    spaces_into_underlines,
};

/// The file's fixed name, e.g. "temp_staff_no".
std::string_view name(file f);

/// Every scratch file of the catalogue, in the order header deletes them.
const std::vector<file>& catalogue();

namespace detail {
// One bit per open file, beside its descriptor, so that asking costs no call: every note asks whether a text
// is pending.
inline unsigned open_files = 0;
}  // namespace detail

/// True when the file is open (created by a call of this score and not yet deleted).
inline bool exists(file f) {
    return ((detail::open_files >> static_cast<unsigned>(f)) & 1U) != 0;
}

/// Creates the file empty (deleting an older copy) and keeps it open.
void create(file f);

/// Appends text at the end of the file without ending the record; creates the file first when it is not open.
void write(file f, std::string_view text);

/// Appends one record (text and end of record); creates the file first when it is not open.
void append(file f, std::string_view record);

/// Rewind and overwrite: the record becomes the whole content.
void overwrite(file f, std::string_view record);

/// Delete and create anew with one record (an open file is emptied in place, with the same result on disk).
void renew(file f, std::string_view record);

/// Rewind and read: the whole content. Throws stavewright::error naming `routine` when the file is not there.
const std::string& content(file f, std::string_view routine);

/// Rewind and read: the records (lines without their ends).
std::vector<std::string> records(file f, std::string_view routine);

/// Rewind and read the first record as an integer.
long long first_integer(file f, std::string_view routine);

/// Rewind and read the first record as a flag: true when its first non-blank character is "T".
bool first_flag(file f, std::string_view routine);

/// The score's base name as header records it in temp_title (its length, then the name); nothing when the
/// content is incomplete.
std::optional<std::string> recorded_base_name(std::string_view title_content);

/// Closes the file and deletes it, when it exists.
void remove(file f);

/// Makes ready for a score's scratch files: under their fixed names in the working directory, after the
/// sweep of remove_all; or, with `private_files`, under the same names in a directory of the score's own in
/// the working directory ("temp_SCRATCH-" and six characters), which two scores in one working directory
/// never share and which goes with the score. Throws stavewright::error naming `routine` when that directory
/// cannot be made. Returns the base name that the swept temp_title held: the score of a run that was killed
/// while it wrote here.
std::optional<std::string> begin(bool private_files, std::string_view routine);

/// Closes and deletes every scratch file that is open (and the score's private directory, where it has one);
/// without one, also deletes stale copies on disk of every name and what a killed engraving left in the
/// working directory.
void remove_all();

/// Closes and deletes every scratch file that is open, and the score's private directory; for the end of a
/// score, when header has already swept the stale copies (each deletion is a slow change to the directory).
void remove_open();

/// In a child process forked while a score was in progress: closes the scratch files without touching them on
/// disk, where they are the parent's.
void forget_after_fork();

}  // namespace stavewright::scratch
