#include "platform/private_folder.h"

#include <cerrno>
#include <vector>

#include <sys/stat.h>

namespace corvane8 {

namespace {

constexpr mode_t kPrivateFolderMode = 0700;

bool isFolder(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int makePrivateFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return ENOENT;
  if (::mkdir(folder.c_str(), kPrivateFolderMode) == 0) {
    // The umask may have taken bits away, even the owner's; a group or world bit it cannot add.
    // chmod on the path we just made: nobody else can have swapped it, its parent is ours or was
    // already there.
    return ::chmod(folder.c_str(), kPrivateFolderMode) == 0 ? 0 : errno;
  }
  const int err = errno;
  if (err == EEXIST) return isFolder(folder) ? 0 : ENOTDIR;
  return err;
}

int makePrivateFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return ENOENT;
  if (isFolder(folder)) return 0;
  // The missing folders, from the deepest up to the first one that exists.
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path p = folder.lexically_normal(); !p.empty(); p = p.parent_path()) {
    if (!p.has_relative_path() && p.has_root_path()) break;  // "/" is always there
    if (p.filename().empty()) continue;                      // a trailing slash
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0) break;
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (const int err = makePrivateFolder(*it); err != 0) return err;
  return isFolder(folder) ? 0 : ENOTDIR;
}

}  // namespace corvane8
