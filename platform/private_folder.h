#pragma once
// Folders this program makes for its own files (the settings folder, the thumbnail cache folder):
// readable by their owner only, 0700 whatever the umask, as the base-directory and thumbnail
// conventions ask. Folders that already exist are never changed: a user's own ~/.cache keeps its
// mode.

#include <filesystem>

namespace corvane8 {

// Makes the folder, with every missing folder above it. 0 when the folder is there afterwards
// (made here, by another process at the same time, or before), else the errno of the step that
// failed (ENOTDIR when a file stands in the way).
int makePrivateFolders(const std::filesystem::path& folder);

// Only the folder itself: its parent must exist.
int makePrivateFolder(const std::filesystem::path& folder);

}  // namespace corvane8
