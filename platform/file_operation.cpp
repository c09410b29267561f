#include "platform/file_operation.h"

#include "platform/rename_file.h"
#include "platform/replace_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane8 {

namespace fs = std::filesystem;

namespace {

// A path given with a trailing slash names the same entry as without it.
fs::path withoutTrailingSlash(const fs::path& p) {
  fs::path clean = p.lexically_normal();
  if (!clean.has_filename() && clean.has_parent_path() && clean != clean.root_path())
    clean = clean.parent_path();
  return clean;
}

// True when `inner` is `outer` itself or lies below it.
bool isWithin(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // the empty last element of a path ending in a slash
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now and gives close's error number (0 when it went well).
  int close() {
    if (fd_ < 0) return 0;
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::vector<std::string> namesIn(int dirFd, int& error) {
  std::vector<std::string> names;
  error = 0;
  const int own = ::dup(dirFd);
  if (own < 0) {
    error = errno;
    return names;
  }
  DIR* dir = ::fdopendir(own);
  if (!dir) {
    error = errno;
    ::close(own);
    return names;
  }
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
    errno = 0;
  }
  error = errno;
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string describeFailure(const FileOpResult& result) {
  if (result.outcome != FileOpResult::Outcome::Failed) return {};
  std::string text = "Cannot " + result.failedStep + " " + result.failedPath.string() + ": " +
                     std::generic_category().message(result.error);
  if (!result.keptWhole.empty()) {
    text += "\n\nNothing of " + result.keptWhole.string() +
            " was moved: it is still whole where it was";
    if (result.copiesLeft == 0) {
      text += ", and the copies made in " + result.keptWholeDestination.string() + " were removed";
    } else {
      text += ". " + std::to_string(result.copiesLeft) + " of the copies made in " +
              result.keptWholeDestination.string() + " could not be removed";
    }
    if (result.replacedKept > 0)
      text += " (" + std::to_string(result.replacedKept) +
              " that replaced files of the same name stay)";
    text += ".";
  }
  return text;
}

FileOperation::FileOperation(FileOpRequest request, Asker asker)
    : request_(std::move(request)), asker_(std::move(asker)) {}

FileOpProgress FileOperation::progress() const {
  std::lock_guard lock(progressMutex_);
  return progress_;
}

void FileOperation::setCurrent(const fs::path& path) {
  std::lock_guard lock(progressMutex_);
  progress_.current = path;
}

void FileOperation::addDone(std::int64_t files, std::int64_t bytes) {
  std::lock_guard lock(progressMutex_);
  progress_.filesDone += files;
  progress_.bytesDone += bytes;
}

bool FileOperation::fail(const fs::path& path, const char* step, int error) {
  result_.outcome = FileOpResult::Outcome::Failed;
  result_.failedPath = path;
  result_.failedStep = step;
  result_.error = error;
  return false;
}

bool FileOperation::checkCancel() {
  if (!cancelled_.load(std::memory_order_relaxed)) return false;
  result_.outcome = FileOpResult::Outcome::Cancelled;
  return true;
}

// Files (anything but folders) and bytes of regular files below a source, for the progress.
void FileOperation::count(const fs::path& source) {
  std::int64_t files = 0;
  std::int64_t bytes = 0;
  std::error_code ec;
  const auto status = fs::symlink_status(source, ec);
  if (ec) return;
  if (fs::is_directory(status)) {
    for (fs::recursive_directory_iterator
             it(source, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
      const auto s = it->symlink_status(ec);
      if (ec) break;
      if (fs::is_directory(s)) continue;
      ++files;
      if (fs::is_regular_file(s)) bytes += static_cast<std::int64_t>(it->file_size(ec));
    }
  } else {
    files = 1;
    if (fs::is_regular_file(status)) bytes = static_cast<std::int64_t>(fs::file_size(source, ec));
  }
  std::lock_guard lock(progressMutex_);
  progress_.filesTotal += files;
  progress_.bytesTotal += bytes;
}

ConflictChoice FileOperation::askConflict(const fs::path& source, const fs::path& target) {
  if (answerAll_) return allAnswer_;
  // Without anyone to ask, nothing is replaced.
  if (!asker_) return ConflictChoice::Skip;
  bool all = false;
  const ConflictChoice choice = asker_(source, target, all);
  if (all) {
    answerAll_ = true;
    allAnswer_ = choice;
  }
  return choice;
}

FileOpResult FileOperation::run() {
  result_ = {};
  swept_.clear();
  unsyncedFolders_.clear();
  buffer_.resize(kChunkBytes);
  const bool delivering = request_.kind != FileOpKind::Delete;
  if (delivering) {
    struct stat st {};
    if (::stat(request_.destination.c_str(), &st) != 0) {
      fail(request_.destination, "open the folder", errno);
      return result_;
    }
    if (!S_ISDIR(st.st_mode)) {
      fail(request_.destination, "open the folder", ENOTDIR);
      return result_;
    }
    for (const fs::path& s : request_.sources) count(withoutTrailingSlash(s));
    sweepOnce(request_.destination);
  }
  for (const fs::path& given : request_.sources) {
    if (checkCancel()) break;
    const fs::path source = withoutTrailingSlash(given);
    if (!delivering) {
      if (!deleteEntry(source)) break;
      continue;
    }
    const fs::path target = request_.destination / source.filename();
    std::error_code ec;
    if (fs::equivalent(source, target, ec)) {
      // A move to where it already is has nothing to do; a copy would overwrite itself.
      if (request_.kind == FileOpKind::Move) continue;
      fail(source, "copy a file onto itself:", EINVAL);
      break;
    }
    if (isWithin(request_.destination, source)) {
      fail(source, "put a folder inside itself:", EINVAL);
      break;
    }
    const bool ok = request_.kind == FileOpKind::Move ? moveEntry(source, target)
                                                      : copyEntry(source, target, false);
    if (!ok) break;
  }
  // Also after a failure, so that what was put in place stays put; the first failure is the one
  // to tell.
  const FileOpResult before = result_;
  if (!syncFolders() && !before.ok()) result_ = before;
  buffer_.clear();
  buffer_.shrink_to_fit();
  return result_;
}

FileOperation::ConflictStep FileOperation::settleConflict(const fs::path& source,
                                                          const fs::path& target, mode_t sourceMode,
                                                          mode_t targetMode) {
  const ConflictChoice choice = askConflict(source, target);
  if (choice == ConflictChoice::Cancel) {
    result_.outcome = FileOpResult::Outcome::Cancelled;
    return ConflictStep::Stop;
  }
  if (choice == ConflictChoice::Skip) {
    ++result_.skipped;
    return ConflictStep::Skipped;
  }
  // A folder only merges with a folder; a file never takes the place of a folder, nor a folder
  // that of a file.
  if (S_ISDIR(sourceMode) != S_ISDIR(targetMode)) {
    fail(target, "replace", S_ISDIR(targetMode) ? EISDIR : ENOTDIR);
    return ConflictStep::Stop;
  }
  return ConflictStep::Proceed;
}

bool FileOperation::copyEntry(const fs::path& source, const fs::path& target, bool moving) {
  if (checkCancel()) return false;
  setCurrent(source);
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) return fail(source, "read", errno);
  struct stat existing {};
  bool exists = ::lstat(target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return fail(target, "write", errno);
  if (exists) {
    const ConflictStep step = settleConflict(source, target, st.st_mode, existing.st_mode);
    if (step != ConflictStep::Proceed) return step == ConflictStep::Skipped;
  }
  if (S_ISREG(st.st_mode)) return copyFile(source, target, exists, moving);
  if (S_ISLNK(st.st_mode)) return copyLink(source, target, exists, moving);
  if (S_ISDIR(st.st_mode)) return copyFolder(source, target, exists, moving);
  return fail(source, "copy", EOPNOTSUPP);  // devices, pipes and sockets
}

bool FileOperation::copyFile(const fs::path& source, const fs::path& target, bool replace,
                             bool moving) {
  Fd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in.ok()) return fail(source, "read", errno);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return fail(source, "read", errno);

  sweepOnce(target.parent_path());
  fs::path temporary;
  int made = -1;
  for (int attempt = 0; made < 0; ++attempt) {
    temporary = temporaryPathFor(target);
    made = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0 && (errno != EEXIST || attempt > 8)) return fail(target, "write", errno);
  }
  Fd out(made);
  // Held while the copy is written: another run's sweep of abandoned temporaries leaves it be.
  ::flock(out.get(), LOCK_EX | LOCK_NB);
  // From here on every way out that does not put the copy in place removes it.
  const auto abandon = [&](const fs::path& who, const char* step, int error) {
    out.reset();
    ::unlink(temporary.c_str());
    if (error == 0) {
      result_.outcome = FileOpResult::Outcome::Cancelled;
      return false;
    }
    return fail(who, step, error);
  };

  std::int64_t written = 0;
  for (;;) {
    if (cancelled_.load(std::memory_order_relaxed)) return abandon({}, "", 0);
    const ssize_t got = ::read(in.get(), buffer_.data(), buffer_.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return abandon(source, "read", errno);
    }
    if (got == 0) break;
    std::size_t off = 0;
    while (off < static_cast<std::size_t>(got)) {
      if (fault_) {
        if (const int e = fault_(target, written)) return abandon(target, "write", e);
      }
      const ssize_t put =
          ::write(out.get(), buffer_.data() + off, static_cast<std::size_t>(got) - off);
      if (put < 0) {
        if (errno == EINTR) continue;
        return abandon(target, "write", errno);
      }
      off += static_cast<std::size_t>(put);
      written += put;
      addDone(0, put);
    }
  }
  // The copy must hold as many bytes as the source had when it was opened.
  if (written != st.st_size) return abandon(source, "read all of", EIO);
  ::fchmod(out.get(), st.st_mode & 07777);
  // Owners are kept where the system lets us (as root); elsewhere the copy is the user's.
  if (::geteuid() == 0 && ::fchown(out.get(), st.st_uid, st.st_gid) != 0) {
  }
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.get(), times);
  // On disk before it takes the name, and the name on disk before a move removes the source.
  bool renamed = false;
  // A move of one file syncs the folder at once: the source goes right after.
  const int placeError =
      placeTemporary(out.get(), temporary, target, replace ? Placing::Replace : Placing::NewOnly,
                     &renamed, moving ? FolderSync::Now : FolderSync::ByCaller);
  if (renamed && !moving) unsyncedFolders_.insert(target.parent_path());
  if (ledger_ && renamed) ledger_->files.push_back({source, target, replace});
  if (placeError != 0) {
    if (renamed) return fail(target, "write", placeError);
    return abandon(target, replace ? "replace" : "write", placeError);
  }
  if (const int e = out.close()) return fail(target, "write", e);
  if (moving && ::unlink(source.c_str()) != 0) return fail(source, "remove", errno);
  addDone(1, 0);
  return true;
}

bool FileOperation::copyLink(const fs::path& source, const fs::path& target, bool replace,
                             bool moving) {
  std::error_code ec;
  const fs::path points = fs::read_symlink(source, ec);
  if (ec) return fail(source, "read", ec.value());
  sweepOnce(target.parent_path());
  fs::path temporary;
  for (int attempt = 0;; ++attempt) {
    temporary = temporaryPathFor(target);
    if (::symlink(points.c_str(), temporary.c_str()) == 0) break;
    if (errno != EEXIST || attempt > 8) return fail(target, "write", errno);
  }
  struct stat st {};
  if (::lstat(source.c_str(), &st) == 0) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, temporary.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  // A link has no data of its own to sync; its name is synced with the folder.
  bool renamed = false;
  const int error =
      placeTemporary(-1, temporary, target, replace ? Placing::Replace : Placing::NewOnly, &renamed,
                     moving ? FolderSync::Now : FolderSync::ByCaller);
  if (renamed && !moving) unsyncedFolders_.insert(target.parent_path());
  if (ledger_ && renamed) ledger_->files.push_back({source, target, replace});
  if (error != 0) {
    if (!renamed) ::unlink(temporary.c_str());
    return fail(target, "write", error);
  }
  if (moving && ::unlink(source.c_str()) != 0) return fail(source, "remove", errno);
  addDone(1, 0);
  return true;
}

bool FileOperation::copyFolder(const fs::path& source, const fs::path& target, bool exists,
                               bool moving) {
  Fd dir(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.ok()) return fail(source, "read", errno);
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0) return fail(source, "read", errno);
  const mode_t mode = st.st_mode & 07777;
  if (!exists) {
    if (::mkdir(target.c_str(), 0700) != 0) return fail(target, "make the folder", errno);
    if (ledger_) ledger_->madeFolders.push_back(target);
    unsyncedFolders_.insert(target.parent_path());
    // The source's permissions from the start, so that a copy cut short leaves them too; a folder
    // we could not write into keeps our write permission until its entries are in.
    ::chmod(target.c_str(), mode | S_IRWXU);
  }
  int error = 0;
  const std::vector<std::string> names = namesIn(dir.get(), error);
  if (error != 0) return fail(source, "read", error);
  const int skippedBefore = result_.skipped;
  for (const std::string& name : names) {
    const fs::path entry = source / name;
    // Our own temporaries that a killed run left are not copied; a move removes them with the
    // folder.
    if (isAbandonedTemporary(entry)) {
      if (moving && ::unlink(entry.c_str()) != 0) return fail(entry, "remove", errno);
      if (ledger_) ledger_->leftovers.push_back(entry);
      continue;
    }
    if (!copyEntry(entry, target / name, moving)) return false;
  }
  if (!exists) {
    if ((mode & S_IRWXU) != S_IRWXU) ::chmod(target.c_str(), mode);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, target.c_str(), times, 0);
  }
  const bool whole = result_.skipped == skippedBefore;
  if (ledger_ && whole) ledger_->wholeFolders.push_back(source);
  // A moved folder goes once everything in it has gone; what was skipped keeps it.
  if (moving && whole && ::rmdir(source.c_str()) != 0) return fail(source, "remove", errno);
  return true;
}

bool FileOperation::moveEntry(const fs::path& source, const fs::path& target) {
  if (checkCancel()) return false;
  setCurrent(source);
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) return fail(source, "read", errno);
  const RenameResult renamed = renameNoReplace(source, target);
  if (renamed.ok()) {
    if (S_ISREG(st.st_mode)) addDone(1, st.st_size);
    return true;
  }
  if (renamed.outcome == RenameOutcome::Failed) {
    // Another file system: a file is copied, synced, and only then removed; a folder as a whole.
    if (renamed.error == EXDEV)
      return S_ISDIR(st.st_mode) ? moveFolderAcross(source, target)
                                 : copyEntry(source, target, true);
    return fail(source, "move", renamed.error);
  }
  struct stat existing {};
  if (::lstat(target.c_str(), &existing) != 0) return fail(target, "write", errno);
  const ConflictStep step = settleConflict(source, target, st.st_mode, existing.st_mode);
  if (step != ConflictStep::Proceed) return step == ConflictStep::Skipped;
  if (!S_ISDIR(st.st_mode)) {
    // The user said to replace: a plain rename does that in one step.
    if (::rename(source.c_str(), target.c_str()) != 0) return fail(target, "replace", errno);
    if (S_ISREG(st.st_mode)) addDone(1, st.st_size);
    return true;
  }
  // Two folders merge: each entry moves in, asking again for names taken inside.
  Fd dir(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.ok()) return fail(source, "read", errno);
  int error = 0;
  const std::vector<std::string> names = namesIn(dir.get(), error);
  if (error != 0) return fail(source, "read", error);
  const int skippedBefore = result_.skipped;
  for (const std::string& name : names) {
    const fs::path entry = source / name;
    if (isAbandonedTemporary(entry)) {
      if (::unlink(entry.c_str()) != 0) return fail(entry, "remove", errno);
      continue;
    }
    if (!moveEntry(entry, target / name)) return false;
  }
  if (result_.skipped == skippedBefore && ::rmdir(source.c_str()) != 0)
    return fail(source, "remove", errno);
  return true;
}

bool FileOperation::moveFolderAcross(const fs::path& source, const fs::path& target) {
  MoveLedger ledger;
  ledger_ = &ledger;
  const bool copied = copyEntry(source, target, false);
  ledger_ = nullptr;
  if (!copied) {
    // Failed or cancelled: what was copied goes again, and the source has not been touched. A
    // file that replaced one of the same name stays: the one it replaced is gone either way.
    int left = 0;
    int replaced = 0;
    for (auto it = ledger.files.rbegin(); it != ledger.files.rend(); ++it) {
      if (it->replaced)
        ++replaced;
      else if (::unlink(it->target.c_str()) != 0 && errno != ENOENT)
        ++left;
    }
    for (auto it = ledger.madeFolders.rbegin(); it != ledger.madeFolders.rend(); ++it)
      if (::rmdir(it->c_str()) != 0 && errno != ENOENT) ++left;
    result_.keptWhole = source;
    result_.keptWholeDestination = target.parent_path();
    result_.copiesLeft = left;
    result_.replacedKept = replaced;
    return false;
  }
  // Every file is on disk and named; the folders made for them must be named on disk too before
  // a single source goes.
  if (!syncFolders()) return false;
  // The sources go only now, and a cancel no longer stops it: that would leave the folder split.
  for (const MoveLedger::Copied& file : ledger.files) {
    setCurrent(file.source);
    if (::unlink(file.source.c_str()) != 0) return fail(file.source, "remove", errno);
  }
  for (const fs::path& leftover : ledger.leftovers)
    if (::unlink(leftover.c_str()) != 0 && errno != ENOENT) return fail(leftover, "remove", errno);
  for (const fs::path& folder : ledger.wholeFolders)
    if (::rmdir(folder.c_str()) != 0) return fail(folder, "remove", errno);
  return true;
}

bool FileOperation::syncFolders() {
  std::set<fs::path> folders;
  folders.swap(unsyncedFolders_);
  for (const fs::path& folder : folders)
    if (const int e = syncFolder(folder)) return fail(folder, "write", e);
  return true;
}

void FileOperation::sweepOnce(const fs::path& folder) {
  if (std::find(swept_.begin(), swept_.end(), folder) != swept_.end()) return;
  swept_.push_back(folder);
  removeAbandonedTemporaries(folder);
}

bool FileOperation::deleteEntry(const fs::path& path) {
  setCurrent(path);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(path, "delete", errno);
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) return fail(path, "delete", errno);
    addDone(1, st.st_size);
    return true;
  }
  // O_NOFOLLOW: should the folder have been swapped for a link meanwhile, nothing behind the
  // link is touched.
  Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.ok()) return fail(path, "delete", errno);
  if (!deleteChildren(dir.get(), path)) return false;
  dir.reset();
  if (::rmdir(path.c_str()) != 0) return fail(path, "delete", errno);
  return true;
}

bool FileOperation::deleteChildren(int dirFd, const fs::path& path) {
  const int own = ::dup(dirFd);
  if (own < 0) return fail(path, "delete", errno);
  DIR* dir = ::fdopendir(own);
  if (!dir) {
    ::close(own);
    return fail(path, "delete", errno);
  }
  setCurrent(path);
  bool ok = true;
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (checkCancel()) {
      ok = false;
      break;
    }
    bool folder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ok = fail(path / name, "delete", errno);
        break;
      }
      folder = S_ISDIR(st.st_mode);
    }
    if (folder) {
      Fd sub(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub.ok()) {
        ok = fail(path / name, "delete", errno);
        break;
      }
      if (!deleteChildren(sub.get(), path / name)) {
        ok = false;
        break;
      }
      sub.reset();
      if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0) {
        ok = fail(path / name, "delete", errno);
        break;
      }
    } else {
      if (::unlinkat(dirFd, name, 0) != 0) {
        ok = fail(path / name, "delete", errno);
        break;
      }
      addDone(1, 0);
    }
    errno = 0;
  }
  if (ok && errno != 0) ok = fail(path, "delete", errno);
  ::closedir(dir);
  return ok;
}

}  // namespace corvane8
