#pragma once
// The listed folder kept in step with what other programs do to it while it is shown: a created
// file gets a row, a renamed one its new name, a rewritten one its new size and date and a new
// thumbnail, and a deleted one stays as a dimmed "Deleted - " row (one moved to another folder as
// "Moved - ") until the folder is listed again. The thumbnail cache follows renames and forgets
// deleted, moved and rewritten files. Bursts are
// taken together (see FolderWatcher), so a program writing hundreds of files costs a few updates.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>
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

  BrowsePane& browse_;
  const Settings& settings_;
  FolderWatcher watcher_;
  static constexpr std::chrono::milliseconds kWaitForOperation{50};
  bool applying_ = false;
  bool retryArmed_ = false;
  std::vector<FolderChanges> waiting_;  // reported while an update let messages run
};

}  // namespace corvane8
