#pragma once
// Renaming and moving without ever replacing: a name that is taken stays what it was, whatever
// the file system. Plain rename(2) silently replaces an existing file, which no command of this
// program may do without the user's say.

#include <filesystem>

namespace corvane8 {

enum class RenameOutcome {
  Done,
  NameTaken,  // something already has the new name; both stay untouched
  Failed,     // see the error number (EXDEV: the two names are on different file systems)
};

struct RenameResult {
  RenameOutcome outcome = RenameOutcome::Failed;
  int error = 0;  // errno of the step that failed, 0 when done
  bool ok() const { return outcome == RenameOutcome::Done; }
};

// Renames `from` to `to` (a file or a folder, within one file system) unless `to` exists.
// Uses renameat2(RENAME_NOREPLACE); where the file system refuses that flag, a file is linked to
// the new name and then unlinked from the old one, and a folder is renamed after checking that
// the name is free.
RenameResult renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace corvane8
