#include "browser/folder_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <map>
#include <tuple>

#include "browser/search_filter.h"

namespace corvane8 {

FolderSnapshot snapshotFolder(const std::string& folder, const FileTypeList& types,
                              const std::atomic<bool>* cancel) {
  FolderSnapshot out;
  const TypeSet typeSet(types);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return out;
  const int fd = dirfd(dir);
  while (const dirent* e = readdir(dir)) {
    if (cancel && cancel->load(std::memory_order_relaxed)) break;
    if (!typeSet.matchesName(e->d_name)) continue;
    struct stat st;
    // As the listing sees an entry: a link counts as what it points to, a dangling one as itself.
    if (fstatat(fd, e->d_name, &st, 0) != 0 &&
        fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    WatchedEntry w;
    w.inode = static_cast<std::uint64_t>(st.st_ino);
    w.size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    w.mtime = st.st_mtim.tv_sec;
    w.mtimeNsec = st.st_mtim.tv_nsec;
    out.emplace(e->d_name, w);
  }
  closedir(dir);
  return out;
}

namespace {

bool sameContents(const WatchedEntry& a, const WatchedEntry& b) {
  if (a.size != b.size || a.mtime != b.mtime) return false;
  if (a.mtimeNsec >= 0 && b.mtimeNsec >= 0 && a.mtimeNsec != b.mtimeNsec) return false;
  return a.inode == 0 || b.inode == 0 || a.inode == b.inode;
}

}  // namespace

FolderChanges compareSnapshots(const FolderSnapshot& before, const FolderSnapshot& after) {
  FolderChanges c;
  std::vector<std::string> gone;
  for (const auto& [name, was] : before) {
    const auto it = after.find(name);
    if (it == after.end())
      gone.push_back(name);
    else if (!sameContents(was, it->second))
      c.rewritten.push_back(name);
  }
  std::vector<std::string> came;
  for (const auto& [name, now] : after)
    if (before.count(name) == 0) came.push_back(name);

  // Renames: by inode where the old entry's is known; else by size and time when exactly one
  // new entry and one gone entry share them.
  std::unordered_map<std::uint64_t, std::string> cameByInode;
  std::map<std::tuple<std::int64_t, std::int64_t>, std::vector<std::string>> cameByFigures;
  for (const std::string& n : came) {
    const WatchedEntry& w = after.at(n);
    cameByInode.emplace(w.inode, n);
    cameByFigures[{w.size, w.mtime}].push_back(n);
  }
  std::map<std::tuple<std::int64_t, std::int64_t>, int> goneByFigures;
  for (const std::string& n : gone)
    if (before.at(n).inode == 0) ++goneByFigures[{before.at(n).size, before.at(n).mtime}];

  std::unordered_map<std::string, bool> paired;  // new names taken by a rename
  for (const std::string& old : gone) {
    const WatchedEntry& w = before.at(old);
    std::string to;
    if (w.inode != 0) {
      const auto it = cameByInode.find(w.inode);
      if (it != cameByInode.end()) to = it->second;
    } else {
      const auto key = std::make_tuple(w.size, w.mtime);
      const auto it = cameByFigures.find(key);
      if (it != cameByFigures.end() && it->second.size() == 1 && goneByFigures[key] == 1)
        to = it->second.front();
    }
    if (!to.empty() && !paired[to]) {
      paired[to] = true;
      c.renamed.emplace_back(old, to);
    } else {
      c.deleted.push_back(old);
    }
  }
  for (const std::string& n : came)
    if (!paired[n]) c.created.push_back(n);
  return c;
}

// ---- The system's notifications ----

namespace {

// One inotify instance for the window's whole life, watching one folder at a time. Unlike a
// QFileSystemWatcher it hands over the events themselves: a file moved out of the folder comes
// as IN_MOVED_FROM without an IN_MOVED_TO of the same cookie in the folder, a deleted one as
// IN_DELETE.
class InotifyWatchSource : public WatchSource {
 public:
  ~InotifyWatchSource() override {
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
  }

  bool watch(const std::string& folder, std::function<void()> changed) override {
    unwatch();
    if (fd_ < 0) {
      fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fd_ < 0) return false;  // too many instances: no watching
      notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
      QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                       [this] { readEvents(); });
    }
    // The folder's entries only: the folder itself moved or deleted is no change of its files
    // (each file's own deletion comes first).
    constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_ONLYDIR;
    // ENOSPC at the watch limit, or a folder that went: nothing is watched.
    wd_ = ::inotify_add_watch(fd_, folder.c_str(), kEvents);
    if (wd_ < 0) return false;
    changed_ = std::move(changed);
    return true;
  }

  void unwatch() override {
    if (wd_ >= 0) ::inotify_rm_watch(fd_, wd_);
    wd_ = -1;
    changed_ = nullptr;
    movedFrom_.clear();
    movedAway_.clear();
  }

  std::set<std::string> takeMovedAway() override {
    readEvents();
    return std::exchange(movedAway_, {});
  }

 private:
  // Reads every queued event; the folder's own ones tell `changed_`, once for all of them.
  void readEvents() {
    if (fd_ < 0) return;
    alignas(inotify_event) char buffer[16 * 1024];
    bool any = false;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;  // EAGAIN: all read
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          any = true;  // events were lost: the reading finds what changed all the same
          continue;
        }
        if (e->wd != wd_ || wd_ < 0) continue;  // a folder watched before
        any = true;
        if (e->len > 0) noteEvent(e->mask, e->cookie, std::string(e->name));
      }
    }
    if (any && changed_) changed_();
  }

  void noteEvent(std::uint32_t mask, std::uint32_t cookie, std::string name) {
    if (mask & IN_MOVED_FROM) {
      // Moved away unless its IN_MOVED_TO comes here too: then it was renamed in the folder.
      if (movedFrom_.size() >= kMaxPendingMoves) movedFrom_.clear();
      movedFrom_[cookie] = name;
      movedAway_.insert(std::move(name));
    } else if (mask & IN_MOVED_TO) {
      if (const auto it = movedFrom_.find(cookie); it != movedFrom_.end()) {
        movedAway_.erase(it->second);
        movedFrom_.erase(it);
      }
      movedAway_.erase(name);
    } else if (mask & (IN_CREATE | IN_DELETE)) {
      movedAway_.erase(name);
    }
  }

  // Moves whose other half never comes here (moved out) are forgotten in bulk past this.
  static constexpr std::size_t kMaxPendingMoves = 4096;

  int fd_ = -1;
  int wd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> changed_;
  std::unordered_map<std::uint32_t, std::string> movedFrom_;  // by cookie
  std::set<std::string> movedAway_;
};

}  // namespace

std::unique_ptr<WatchSource> makeSystemWatchSource() {
  return std::make_unique<InotifyWatchSource>();
}

// ---- FolderWatcher ----

FolderWatcher::FolderWatcher(std::unique_ptr<WatchSource> source, Report report, QObject* parent)
    : QObject(parent), source_(std::move(source)), report_(std::move(report)) {
  settleTimer_.setSingleShot(true);
  connect(&settleTimer_, &QTimer::timeout, this, &FolderWatcher::settle);
}

FolderWatcher::~FolderWatcher() {
  stop();
  joinReader();
}

void FolderWatcher::setSettleTimes(std::chrono::milliseconds quiet,
                                   std::chrono::milliseconds longest) {
  quiet_ = quiet;
  longest_ = longest;
}

bool FolderWatcher::watch(const std::string& folder, const FileTypeList& types,
                          std::optional<FolderSnapshot> known) {
  stop();
  const std::uint64_t generation = generation_;
  if (!source_->watch(folder, [this, generation] {
        if (generation == generation_) notified();
      }))
    return false;
  folder_ = folder;
  types_ = types;
  known_ = known ? std::move(*known) : FolderSnapshot{};
  watching_ = true;
  readings_ = 0;
  if (!known) {
    silent_ = true;
    if (reading_)
      again_ = true;  // the last folder's reading ends first
    else
      settle();
  }
  return true;
}

void FolderWatcher::stop() {
  ++generation_;  // a reading under way reports to nobody
  cancel_ = true;
  if (watching_) source_->unwatch();
  watching_ = false;
  settleTimer_.stop();
  inBurst_ = false;
  again_ = false;
  silent_ = false;
  folder_.clear();
  known_.clear();
  movedAway_.clear();
}

void FolderWatcher::notified() {
  if (!watching_) return;
  if (reading_) {
    again_ = true;
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!inBurst_) {
    inBurst_ = true;
    burstStart_ = now;
  }
  // Each notification puts the reading off until the burst is quiet, but not beyond its
  // longest wait, so that a steady stream of writes is still followed.
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - burstStart_);
  settleTimer_.start(std::max(std::chrono::milliseconds(0), std::min(quiet_, longest_ - waited)));
}

void FolderWatcher::joinReader() {
  if (reader_.joinable()) reader_.join();
}

void FolderWatcher::settle() {
  if (!watching_ || reading_) return;
  inBurst_ = false;
  reading_ = true;
  ++readings_;
  joinReader();  // the last reading's thread has delivered already
  cancel_ = false;
  const std::uint64_t generation = generation_;
  reader_ = std::thread(
      [this, &cancel = cancel_, generation, folder = folder_, types = types_, known = known_] {
        FolderSnapshot after = snapshotFolder(folder, types, &cancel);
        FolderChanges changes;
        if (!cancel.load()) changes = compareSnapshots(known, after);
        QMetaObject::invokeMethod(
            this,
            [this, generation, after = std::move(after), changes = std::move(changes)]() mutable {
              readFinished(generation, std::move(after), std::move(changes));
            },
            Qt::QueuedConnection);
      });
}

void FolderWatcher::readFinished(std::uint64_t generation, FolderSnapshot after,
                                 FolderChanges changes) {
  const bool current = generation == generation_ && watching_;
  // Asked while the reading still counts as running: what the system tells now is read again.
  if (current) movedAway_.merge(source_->takeMovedAway());
  reading_ = false;
  if (current) {
    known_ = std::move(after);
    classifyMoves(changes);
  }
  if (current && silent_) {
    silent_ = false;
    changes = {};
  }
  if (again_ && watching_) {  // what came meanwhile is read next (also for a newer watch)
    again_ = false;
    notified();
  }
  if (current && !changes.empty() && report_) report_(changes);
}

void FolderWatcher::classifyMoves(FolderChanges& changes) {
  // A name that is there again was not moved away for good.
  for (const auto& [from, to] : changes.renamed) movedAway_.erase(to);
  for (const std::string& n : changes.created) movedAway_.erase(n);
  for (const std::string& n : changes.rewritten) movedAway_.erase(n);
  if (movedAway_.empty()) return;
  // What the system told of a name not yet seen gone waits for the reading that sees it go.
  std::vector<std::string> deleted;
  for (std::string& n : changes.deleted) {
    if (movedAway_.erase(n) > 0)
      changes.movedAway.push_back(std::move(n));
    else
      deleted.push_back(std::move(n));
  }
  changes.deleted = std::move(deleted);
}

}  // namespace corvane8
