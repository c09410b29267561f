#include "browser/listing.h"

#include <pthread.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>

namespace corvane8 {

namespace {

// The characters ListFolder adds to the search text to make the enumeration pattern.
constexpr qsizetype kPatternTailLength = 3;  // "*.*"

// A folder's size in bytes per entry it holds, roughly: ext4 uses about 28 for short names,
// tmpfs 20; a wrong guess only means the row array grows or has room to spare.
constexpr off_t kDirectoryBytesPerEntry = 24;
constexpr off_t kMaxReservedRows = 1 << 20;

std::string joinPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool isDot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// Closes a directory stream on every way out.
class DirStream {
 public:
  explicit DirStream(DIR* d) : dir_(d) {}
  ~DirStream() {
    if (dir_) closedir(dir_);
  }
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// The entry as the list shows it: a symbolic link counts as what it points to, a dangling one
// as itself; an entry that went away since readdir is skipped.
bool statEntry(int dirFd, const char* name, struct stat& st) {
  return fstatat(dirFd, name, &st, 0) == 0 || fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::int64_t listedSize(const struct stat& st) {
  return S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
}

// Octal escapes of /proc/self/mounts: "\040" for a blank in a mount point, and so on.
std::string unescapeMountField(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
        s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

EnumerateResult EnumerateImages(const std::string& folder, const QString& pattern,
                                const FileTypeList& types, std::vector<ListedFile>& rows,
                                const std::atomic<bool>* cancel) {
  EnumerateResult result;
  const TypeSet typeSet(types);
  if (typeSet.empty()) return result;

  const QString searchText =
      pattern.size() >= kPatternTailLength ? pattern.chopped(kPatternTailLength) : QString();
  const std::optional<QDateTime> since =
      parseSearchDate(searchText, QLocale(), QDate::currentDate());
  const NamePattern names(since ? QStringLiteral("*.*") : pattern);
  const std::int64_t sinceSeconds = since ? since->toSecsSinceEpoch() : 0;

  DirStream dir(opendir(folder.c_str()));
  if (!dir.get()) return result;
  const int fd = dirfd(dir.get());
  // Growing the row array a step at a time costs more than the rows themselves in a big folder
  // (fresh pages on every step); the folder's own size is a fair guess of its entry count.
  struct stat folderStat;
  if (fstat(fd, &folderStat) == 0 && folderStat.st_size > 0)
    rows.reserve(rows.size() +
                 static_cast<std::size_t>(std::min<off_t>(
                     folderStat.st_size / kDirectoryBytesPerEntry, kMaxReservedRows)));
  while (const dirent* e = readdir(dir.get())) {
    if (cancel && cancel->load(std::memory_order_relaxed)) break;
    const std::string_view name(e->d_name);
    // The extension first: it needs no system call, and most entries of a photo folder that
    // fail at all fail here (sidecars, thumbnails of other programs).
    if (!typeSet.matchesName(name) || !names.matches(name)) continue;
    struct stat st;
    if (!statEntry(fd, e->d_name, st)) continue;
    if (since && static_cast<std::int64_t>(st.st_mtim.tv_sec) < sinceSeconds) continue;

    ListedFile& f = rows.emplace_back();
    f.name.assign(name);
    f.size = listedSize(st);
    f.mtime = st.st_mtim.tv_sec;
    f.mtimeNsec = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    f.inode = static_cast<std::uint64_t>(st.st_ino);
    f.idd = ++result.count;
    result.bytes += f.size;
  }
  return result;
}

bool isMountPoint(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") return true;

  std::ifstream mounts("/proc/self/mounts");
  if (mounts) {
    std::string line;
    while (std::getline(mounts, line)) {
      // device mount-point type options dump pass
      const auto a = line.find(' ');
      if (a == std::string::npos) continue;
      const auto b = line.find(' ', a + 1);
      if (b == std::string::npos) continue;
      if (unescapeMountField(std::string_view(line).substr(a + 1, b - a - 1)) == path) return true;
    }
    return false;
  }
  // Without /proc: a mount point sits on another device than its parent, or is its own parent.
  struct stat self, parent;
  if (stat(path.c_str(), &self) != 0 || stat((path + "/..").c_str(), &parent) != 0) return false;
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

FolderFigures measureFolder(const std::string& folder, bool driveRoot) {
  FolderFigures figures;
  const int top = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) return figures;
  struct stat topStat;
  if (fstat(top, &topStat) != 0) {
    close(top);
    return figures;
  }

  // Folders still to read, as paths: an explicit stack, so a deep tree cannot exhaust ours.
  std::vector<std::string> pending;
  bool first = true;
  int fd = top;
  std::string current = folder;
  for (;;) {
    if (fd >= 0) {
      DirStream dir(fdopendir(fd));
      if (!dir.get()) {
        close(fd);
      } else {
        while (const dirent* e = readdir(dir.get())) {
          if (isDot(e->d_name)) continue;
          struct stat st;
          if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          if (S_ISDIR(st.st_mode)) {
            // Another file system mounted below is not part of this folder's size.
            if (!driveRoot && st.st_dev == topStat.st_dev)
              pending.push_back(joinPath(current, e->d_name));
            continue;
          }
          if (first) ++figures.files;
          if (S_ISREG(st.st_mode)) figures.bytes += static_cast<std::int64_t>(st.st_size);
        }
      }
    }
    first = false;
    if (pending.empty()) break;
    current = std::move(pending.back());
    pending.pop_back();
    fd = open(current.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  return figures;
}

std::chrono::nanoseconds steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// ---- FolderScan ----

void FolderScan::run(const std::atomic<bool>* cancel) {
  found = EnumerateImages(folder, pattern, types, rows, cancel);
  foldedNames.reserve(rows.size());
  for (const ListedFile& f : rows) {
    if (cancel && cancel->load(std::memory_order_relaxed)) break;
    foldedNames.push_back(ListingModel::foldName(f.name));
  }
  cancelled = cancel && cancel->load();
  if (!cancelled) presorted = ListingModel::presort(rows, foldedNames, sortColumn, sortOrder);
}

BackgroundScan::BackgroundScan(FolderScan scan, std::function<void()> onDone)
    : scan_(std::move(scan)) {
  thread_ = std::thread([this, onDone = std::move(onDone)] {
    pthread_setname_np(pthread_self(), "corvane8-scan");
    scan_.run(&cancel_);
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    finished_.notify_all();
    if (onDone) onDone();
  });
}

BackgroundScan::~BackgroundScan() {
  cancel_ = true;
  thread_.join();
}

bool BackgroundScan::waitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return finished_.wait_for(lock, timeout, [this] { return done_; });
}

FolderScan BackgroundScan::take() {
  {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
  }
  return std::move(scan_);
}

// ---- Listing ----

Listing::Listing(FileTypeList types, MountPointTest mountPointTest)
    : types_(std::move(types)), isMountPoint_(std::move(mountPointTest)) {}

QString Listing::panel3Text() const {
  return folderTotalsPanelText(ListedBytes, ListedCount, NumberSymbols::of(QLocale()));
}

ListFolderOutcome Listing::ListFolder(const std::string& nodeKey, const QString& searchText,
                                      bool thumbsShown, const ElapsedClock& clock) {
  std::optional<FolderScan> scan = BeginListing(nodeKey, searchText, clock);
  if (!scan) return {};
  scan->run();
  return FinishListing(std::move(*scan), thumbsShown, clock);
}

std::optional<FolderScan> Listing::BeginListing(const std::string& nodeKey,
                                                const QString& searchText,
                                                const ElapsedClock& clock) {
  model_.clear();
  before_.reset();
  // The totals describe the list, which is empty now, whatever follows.
  ListedCount = 0;
  ListedBytes = 0;

  listingStart_ = clock();
  struct stat st;
  if (nodeKey.empty() || stat(joinPath(nodeKey, "").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::nullopt;
  FolderX = nodeKey;
  ListedKey = nodeKey;

  FolderScan scan;
  scan.folder = nodeKey;
  scan.pattern = searchText.trimmed() + QStringLiteral("*.*");
  scan.types = types_;
  return scan;
}

ListFolderOutcome Listing::FinishListing(FolderScan scan, bool thumbsShown,
                                         const ElapsedClock& clock) {
  ListFolderOutcome out;
  if (scan.found.count == 0) {
    out.result = ListFolderOutcome::Result::NothingKept;
    return out;
  }
  model_.replaceRows(std::move(scan.rows), std::move(scan.foldedNames), std::move(scan.presorted));
  ListedCount = scan.found.count;
  ListedBytes = scan.found.bytes;
  out.elapsed = clock() - listingStart_;

  out.result = ListFolderOutcome::Result::Listed;
  out.panel3 = panel3Text();
  const SelectionDecision selection = RestoreSelection();
  out.selectRow = selection.row;
  out.resetGridScroll = selection.resetGridScroll;
  if (thumbsShown)
    out.startThumbJob = true;  // the job's progress texts own panel 5
  else
    out.panel5 = listedInPanelText(ListedCount, out.elapsed, NumberSymbols::of(QLocale()));
  return out;
}

Listing::SelectionDecision Listing::RestoreSelection() {
  SelectionDecision d;
  const std::string* wanted = nullptr;
  if (const auto it = LastFileByFolder.find(FolderX); it != LastFileByFolder.end())
    wanted = &it->second;
  else if (FolderX == LastFolder)
    wanted = &LastFile;
  d.resetGridScroll = FolderX != LastFolder;
  if (wanted) d.row = model_.findName(*wanted);
  LastFolder = FolderX;
  return d;
}

void Listing::RememberSelection(const std::string& folder, const std::string& name) {
  LastFileByFolder[folder] = name;
}

int Listing::AddListedFile(const std::string& name) {
  if (name.find('/') != std::string::npos || !TypeSet(types_).matchesName(name)) return 0;
  struct stat st;
  const std::string path = joinPath(FolderX, name);
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return 0;

  // The row of this very file: a row of the tagged list that lies in another folder under the
  // same name is another file.
  for (int row = 0; row < model_.size(); ++row) {
    const ListedFile& f = model_.record(row);
    if (f.name != name || folderOfRow(f, FolderX) != FolderX) continue;
    model_.updateRow(row, listedSize(st), st.st_mtim.tv_sec);
    return row + 1;
  }
  ListedFile f;
  f.name = name;
  f.size = listedSize(st);
  f.mtime = st.st_mtim.tv_sec;
  f.mtimeNsec = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
  f.inode = static_cast<std::uint64_t>(st.st_ino);
  f.idd = model_.size() + 1;
  return model_.appendRow(std::move(f)) + 1;
}

QString Listing::UpdateFolderTotals(bool before) {
  const FolderFigures now = FolderX.empty()
                                ? FolderFigures{}
                                : measureFolder(FolderX, isMountPoint_ && isMountPoint_(FolderX));
  if (before) {
    before_ = now;
    return {};
  }
  if (before_) {
    ListedCount -= static_cast<std::int32_t>(before_->files - now.files);
    ListedBytes -= before_->bytes - now.bytes;
    before_.reset();
  }
  return panel3Text();
}

}  // namespace corvane8
