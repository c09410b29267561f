#pragma once
// The listed folder kept in step with what other programs do to it while it is shown: a created
// file gets a row, a renamed one its new name, a rewritten one its new size and date and a new
// thumbnail, and a deleted one stays as a dimmed "Deleted - " row (one moved to another folder as
// "Moved - ") until the folder is listed again. The thumbnail cache follows renames and forgets
// deleted, moved and rewritten files. Bursts are
// taken together (see FolderWatcher), so a program writing hundreds of files costs a few updates.

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "browser/folder_watcher.h"

namespace corvane8 {

class BrowsePane;
struct Settings;

class LiveFolder : public QObject {
  Q_OBJECT

 public:
  LiveFolder(BrowsePane& browse, const Settings& settings,
             std::unique_ptr<WatchSource> source = makeSystemWatchSource());
  ~LiveFolder() override;

  FolderWatcher& watcher() { return watcher_; }
  // Carries out what the folder's watch reported (also called by tests with changes of their
  // own making).
  void apply(const FolderChanges& changes);

  // A file deleted from the shown folder, waiting for its row to be dimmed: its row and IDD.
  struct PendingDelete {
    int row = -1;
    std::int32_t idd = 0;
  };
  // In the order the deletions were reported.
  std::vector<std::pair<std::string, PendingDelete>> PendingDeletes;

 private:
  void folderShown();
  // Carries out the reports that waited, once nothing holds them back any more.
  void applyWaiting();
  void applyWaitingLater();
  // Carries the cache changes that wait into the cache file, oldest first; false while the file is
  // held (by the job that was just stopped and is letting go, or by another instance): the rest
  // then waits for the next try.
  bool carryCacheChanges();
  // Tries again until the changes are in, then starts the thumbnail job of the rows as they are.
  void retryCacheChanges();

  BrowsePane& browse_;
  const Settings& settings_;
  FolderWatcher watcher_;
  static constexpr std::chrono::milliseconds kWaitForOperation{50};
  bool applying_ = false;
  bool retryArmed_ = false;
  std::vector<FolderChanges> waiting_;  // reported while an update let messages run

  // What the cache file must learn of one folder: renamed files, and files whose thumbnails go.
  struct CacheChanges {
    QString folder;
    std::map<QString, QString> renamed;
    std::set<QString> forget;
  };
  std::vector<CacheChanges> cacheChanges_;  // not yet in the cache file
  // How long the new job of a changed folder waits for the cache file before it starts anyway; the
  // changes are still carried in afterwards.
  static constexpr std::chrono::milliseconds kCacheRetry{25};
  static constexpr std::chrono::milliseconds kCacheWaitForJob{2000};
  QTimer cacheRetry_;
  std::chrono::steady_clock::time_point cacheWaitStart_{};
  std::string jobWaitsFor_;  // the folder whose thumbnail job waits for the cache changes
};

}  // namespace corvane8
