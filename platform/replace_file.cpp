#include "platform/replace_file.h"

#include "platform/rename_file.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane8 {

namespace fs = std::filesystem;

namespace {

// A name without a process id is taken for abandoned once it has rested this long: a writer that
// is still at it changes its file far more often.
constexpr std::chrono::seconds kUnownedTemporaryAge{3600};

int writeFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The file a target names, through any symbolic links, so that a link stays a link.
fs::path resolveLinks(const fs::path& target) {
  fs::path at = target;
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(at, ec)) || ec) return at;
    const fs::path points = fs::read_symlink(at, ec);
    if (ec) return at;
    at = points.is_absolute() ? points : at.parent_path() / points;
  }
  return target;
}

// The process id in a temporary's name, or 0 when the name has none.
pid_t ownerOf(std::string_view name) {
  name.remove_prefix(kTemporaryPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0) return 0;
  long pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  if (error != std::errc() || end != name.data() + dash || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

bool processRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// A writer holds a lock on its temporary while it writes it; a process id seen as gone may
// belong to another PID namespace that shares the folder.
bool lockedByWriter(const fs::path& entry) {
  const int fd = ::open(entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

}  // namespace

std::string temporaryPathFor(const fs::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, "%d-%016llx", static_cast<int>(::getpid()),
                static_cast<unsigned long long>(random()));
  return (target.parent_path() / (std::string(kTemporaryPrefix) + suffix)).string();
}

bool isAbandonedTemporary(const fs::path& entry) {
  const std::string name = entry.filename().string();
  if (name.size() <= kTemporaryPrefix.size() || name.rfind(kTemporaryPrefix, 0) != 0) return false;
  struct stat st {};
  if (::lstat(entry.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
  if (S_ISREG(st.st_mode) && lockedByWriter(entry)) return false;
  if (const pid_t owner = ownerOf(name)) return !processRuns(owner);
  const auto age =
      std::chrono::system_clock::now().time_since_epoch() - std::chrono::seconds(st.st_mtim.tv_sec);
  return age > kUnownedTemporaryAge;
}

int removeAbandonedTemporaries(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::vector<fs::path> abandoned;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strncmp(e->d_name, kTemporaryPrefix.data(), kTemporaryPrefix.size()) != 0) continue;
    const fs::path entry = folder / e->d_name;
    if (isAbandonedTemporary(entry)) abandoned.push_back(entry);
  }
  ::closedir(dir);
  int removed = 0;
  for (const fs::path& entry : abandoned)
    if (::unlink(entry.c_str()) == 0) ++removed;
  return removed;
}

int syncFolder(const fs::path& folder) {
  const std::string name = folder.empty() ? std::string(".") : folder.string();
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Some file systems cannot sync a folder (EINVAL): their renames are as durable as they get.
  int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return error;
}

int placeTemporary(int fd, const fs::path& temporary, const fs::path& target, Placing how,
                   bool* renamed, FolderSync folderSync) {
  if (renamed) *renamed = false;
  if (fd >= 0 && ::fsync(fd) != 0 && errno != EINVAL) return errno;
  if (how == Placing::Replace) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) return errno;
  } else {
    const RenameResult placed = renameNoReplace(temporary, target);
    if (!placed.ok()) return placed.outcome == RenameOutcome::NameTaken ? EEXIST : placed.error;
  }
  if (renamed) *renamed = true;
  if (folderSync == FolderSync::ByCaller) return 0;
  return syncFolder(target.parent_path());
}

int placeTemporaryFile(const fs::path& temporary, const fs::path& target, Placing how) {
  const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = placeTemporary(fd, temporary, target, how);
  ::close(fd);
  return error;
}

int writeFileSynced(const fs::path& target, std::string_view bytes, Placing how,
                    std::optional<mode_t> mode) {
  const fs::path file = resolveLinks(target);
  if (!mode) {
    struct stat old {};
    if (::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
  }
  const std::string tmp = temporaryPathFor(file);
  // 0666 less the umask for a new file, as any program's new file gets.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return errno;
  // Held until the temporary is in place or gone: a sweep of abandoned temporaries leaves it be.
  ::flock(fd, LOCK_EX | LOCK_NB);
  int error = 0;
  if (mode && ::fchmod(fd, *mode) != 0) error = errno;  // exactly the mode, whatever the umask
  if (error == 0) error = writeFully(fd, bytes);
  if (error == 0) error = placeTemporary(fd, tmp, file, how);
  if (::close(fd) != 0 && error == 0) error = errno;
  // A failed folder sync comes after the rename: the file is in place, the error still stands.
  if (error != 0) ::unlink(tmp.c_str());
  return error;
}

bool replaceFile(const fs::path& target, std::string_view bytes, mode_t mode) {
  return writeFileSynced(target, bytes, Placing::Replace, mode) == 0;
}

}  // namespace corvane8
