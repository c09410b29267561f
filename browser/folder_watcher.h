#pragma once
// Live updates of the listed folder: another program creates, renames, rewrites or deletes files
// in it while it is shown. A WatchSource tells that the folder changed (inotify, which also
// tells a file moved to another folder from a deleted one); the FolderWatcher waits for the burst to settle, reads the folder again off
// the window's thread and reports what changed against what it last knew, as names.

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/settings.h"

namespace corvane8 {

// One entry of a folder with a listed extension, as far as it is known. A row whose figures
// changed since it was listed lacks the nanoseconds (-1), a row added by hand the inode too (0);
// what is not known is not compared.
struct WatchedEntry {
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime = 0;       // seconds
  std::int64_t mtimeNsec = -1;  // the nanoseconds of the last write, -1 when not known
};
using FolderSnapshot = std::unordered_map<std::string, WatchedEntry>;

struct FolderChanges {
  std::vector<std::pair<std::string, std::string>> renamed;  // (old name, new name)
  std::vector<std::string> created;
  std::vector<std::string> deleted;
  std::vector<std::string> rewritten;  // the same name with other contents
  std::vector<std::string> movedAway;  // moved to another folder (otherwise in `deleted`)
  bool empty() const {
    return renamed.empty() && created.empty() && deleted.empty() && rewritten.empty() &&
           movedAway.empty();
  }
};

// The entries of the folder whose extensions are listed (one readdir and a stat each). A set
// `cancel` stops it between two entries.
FolderSnapshot snapshotFolder(const std::string& folder, const FileTypeList& types,
                              const std::atomic<bool>* cancel = nullptr);
// What turned `before` into `after`. A name that went and a name that came with the same inode
// (or, where an inode is not known, the only pair with the same size and time) are a rename.
FolderChanges compareSnapshots(const FolderSnapshot& before, const FolderSnapshot& after);

// The system's change notifications for one folder at a time.
class WatchSource {
 public:
  virtual ~WatchSource() = default;
  // Watches the folder in place of any other, calling `changed` in the window's thread when its
  // entries change. False when the system refuses (the watch limit is reached): nothing is
  // watched then.
  virtual bool watch(const std::string& folder, std::function<void()> changed) = 0;
  virtual void unwatch() = 0;
  // The names that left the folder by a move to another folder since the last call, as far as
  // the system told (what it has queued is read first); a name deleted or made again since then
  // is not among them. A source that cannot tell a move from a delete has none.
  virtual std::set<std::string> takeMovedAway() { return {}; }
};
std::unique_ptr<WatchSource> makeSystemWatchSource();

class FolderWatcher : public QObject {
  Q_OBJECT

 public:
  using Report = std::function<void(const FolderChanges&)>;

  FolderWatcher(std::unique_ptr<WatchSource> source, Report report, QObject* parent = nullptr);
  ~FolderWatcher() override;

  // Watches the folder, knowing the entries it has now (made from the listing's rows); without
  // them the folder is read at once and that reading reports nothing. False, and no watch, when
  // the system refuses one: the list then simply stays as listed.
  bool watch(const std::string& folder, const FileTypeList& types,
             std::optional<FolderSnapshot> known);
  void stop();
  // Reads the folder as if the system had told of a change.
  void recheck() { notified(); }
  bool watching() const { return watching_; }
  const std::string& folder() const { return folder_; }

  // A burst is read once it has been quiet this long, or this long after it began at the latest,
  // so that a program writing many files is followed without a reading per file.
  void setSettleTimes(std::chrono::milliseconds quiet, std::chrono::milliseconds longest);
  int readings() const { return readings_; }  // folder readings since the watch began

 private:
  void notified();
  void settle();
  void readFinished(std::uint64_t generation, FolderSnapshot after, FolderChanges changes);
  void joinReader();
  // The deleted names the system told moved away become moved.
  void classifyMoves(FolderChanges& changes);

  std::unique_ptr<WatchSource> source_;
  Report report_;
  std::string folder_;
  FileTypeList types_;
  FolderSnapshot known_;
  bool watching_ = false;
  std::uint64_t generation_ = 0;
  std::chrono::milliseconds quiet_{60};
  std::chrono::milliseconds longest_{250};
  QTimer settleTimer_;
  std::chrono::steady_clock::time_point burstStart_{};
  bool inBurst_ = false;
  bool reading_ = false;
  bool again_ = false;   // notified while a reading ran
  bool silent_ = false;  // the reading under way only learns the folder's entries
  int readings_ = 0;
  std::set<std::string> movedAway_;  // told moved away, not yet seen gone by a reading
  std::atomic<bool> cancel_{false};
  std::thread reader_;
};

}  // namespace corvane8
