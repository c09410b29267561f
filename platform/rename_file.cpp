#include "platform/rename_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane8 {

namespace {

RenameResult failed(int error) {
  if (error == EEXIST || error == ENOTEMPTY) return {RenameOutcome::NameTaken, error};
  return {RenameOutcome::Failed, error};
}

// For file systems without RENAME_NOREPLACE (some FUSE and network mounts).
RenameResult renameByLink(const char* from, const char* to) {
  struct stat st {};
  if (::lstat(from, &st) != 0) return failed(errno);
  if (!S_ISDIR(st.st_mode)) {
    if (::link(from, to) == 0) {
      if (::unlink(from) != 0) {
        const int error = errno;
        ::unlink(to);  // the old name is still there: undo the new one
        return failed(error);
      }
      return {RenameOutcome::Done, 0};
    }
    if (errno == EEXIST) return failed(EEXIST);
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return failed(errno);
  }
  // Folders, and files where hard links are refused (FAT): check, then rename. Another program
  // could take the name between the two steps; nothing closer is offered there.
  struct stat existing {};
  if (::lstat(to, &existing) == 0) return failed(EEXIST);
  if (errno != ENOENT) return failed(errno);
  if (::rename(from, to) != 0) return failed(errno);
  return {RenameOutcome::Done, 0};
}

}  // namespace

RenameResult renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return {RenameOutcome::Done, 0};
  }
  const int error = errno;
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
    // EINVAL is also the answer for moving a folder into itself; the fallback meets it again.
    return renameByLink(from.c_str(), to.c_str());
  }
  return failed(error);
}

}  // namespace corvane8
