#pragma once
// Listing one folder's image files into the file list, and keeping that listing's totals up to
// date around file operations. No widgets here: the main window applies the outcome (sorting,
// selection, commands, history, thumbnail job) to its panes.
//
// Paths and names are the file system's bytes (std::string). A folder path has no trailing "/"
// except for the root "/"; that path is also the folder's node key in the tree.

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/settings.h"
#include "browser/listing_model.h"
#include "browser/search_filter.h"

namespace corvane8 {

struct EnumerateResult {
  std::int32_t count = 0;  // rows added
  std::int64_t bytes = 0;  // their sizes summed
};

// Appends one row per kept entry of the folder, in the order the file system gives them, with
// IDD = the running count + 1. The pattern is the trimmed search text followed by "*.*": when
// the search text reads as a date or time of the default locale, the entries last written at or
// after that moment are kept, whatever their names; otherwise the pattern filters names (see
// NamePattern). Only entries with a listed extension are looked at further, so a folder full of
// sidecar files costs one readdir each. A folder that cannot be read lists nothing. A set
// `cancel` stops the enumeration between two entries, with the rows found so far.
EnumerateResult EnumerateImages(const std::string& folder, const QString& pattern,
                                const FileTypeList& types, std::vector<ListedFile>& rows,
                                const std::atomic<bool>* cancel = nullptr);

// The part of a listing that reads the disk. It touches nothing but its own fields, so it can
// run on another thread than the window's: a folder of 100,000 files takes about half a second.
struct FolderScan {
  std::string folder;
  QString pattern;  // the trimmed search text followed by "*.*"
  FileTypeList types;
  int sortColumn = -1;  // the list's sort, made here too when it needs no shown texts
  Qt::SortOrder sortOrder = Qt::AscendingOrder;

  std::vector<ListedFile> rows;
  std::vector<QString> foldedNames;  // per row, ready for the first sort by name
  ListingModel::Presorted presorted;
  EnumerateResult found;
  bool cancelled = false;

  void run(const std::atomic<bool>* cancel = nullptr);
};

// A FolderScan on a thread of its own. `onDone` is called on that thread as its last step, also
// after a cancel; the destructor cancels the scan and waits for the thread.
class BackgroundScan {
 public:
  BackgroundScan(FolderScan scan, std::function<void()> onDone);
  ~BackgroundScan();
  BackgroundScan(const BackgroundScan&) = delete;
  BackgroundScan& operator=(const BackgroundScan&) = delete;

  void cancel() { cancel_ = true; }
  // Waits up to `timeout` for the scan to end; true when it has.
  bool waitFor(std::chrono::milliseconds timeout);
  // The finished scan; waits for it first.
  FolderScan take();

 private:
  FolderScan scan_;
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::thread thread_;
};

// Tells whether a folder is a drive root, i.e. a mount point.
using MountPointTest = std::function<bool(const std::string& folder)>;
bool isMountPoint(const std::string& folder);  // from /proc/self/mounts, else by device numbers

// The figures UpdateFolderTotals compares: files directly in the folder and the folder's bytes.
struct FolderFigures {
  std::int64_t files = 0;
  std::int64_t bytes = 0;
};
// Non-folder entries directly in the folder; bytes are the regular files directly in it for a
// drive root, else everything below it, without following symbolic links or leaving its file
// system. An unreadable folder or subfolder counts as empty.
FolderFigures measureFolder(const std::string& folder, bool driveRoot);

// A monotonic clock for the listing time shown on the status bar.
using ElapsedClock = std::function<std::chrono::nanoseconds()>;
std::chrono::nanoseconds steadyNow();

// What ListFolder leaves the window to do.
struct ListFolderOutcome {
  enum class Result {
    FolderMissing,  // nothing listed; FolderX kept its folder
    NothingKept,    // the folder is current but no file passed
    Listed,
  };
  Result result = Result::FolderMissing;
  QString panel3;                // status bar panel 3; empty unless listed
  QString panel5;                // panel 5; empty unless listed with the thumbnails hidden
  int selectRow = -1;            // model row to select and act on as an item-click, or -1
  bool resetGridScroll = false;  // another folder than the last one: the grid goes to the top
  bool startThumbJob = false;    // listed with the thumbnails shown
  std::chrono::nanoseconds elapsed{0};
};

// The main window's listing state.
class Listing {
 public:
  explicit Listing(FileTypeList types, MountPointTest mountPointTest = isMountPoint);

  ListingModel& model() { return model_; }
  const ListingModel& model() const { return model_; }
  void setFileTypes(const FileTypeList& types) { types_ = types; }

  // Clears the list, then lists the folder whose path is the node key with the search text
  // (trimmed here). The clock is read when the listing starts and when the totals are ready.
  ListFolderOutcome ListFolder(const std::string& nodeKey, const QString& searchText,
                               bool thumbsShown, const ElapsedClock& clock = steadyNow);

  // ListFolder in two halves, so that the scan between them can run off the window's thread.
  // BeginListing clears the list and gives the scan to run, or nothing when the folder is
  // missing (the outcome FolderMissing); FinishListing takes the scan once it has run. The list
  // stays empty in between.
  std::optional<FolderScan> BeginListing(const std::string& nodeKey, const QString& searchText,
                                         const ElapsedClock& clock = steadyNow);
  ListFolderOutcome FinishListing(FolderScan scan, bool thumbsShown,
                                  const ElapsedClock& clock = steadyNow);

  // Which row to reselect after a listing of FolderX, and whether the grid's scroll position
  // resets; records FolderX as LastFolder. Names compare as exact bytes.
  struct SelectionDecision {
    int row = -1;
    bool resetGridScroll = false;
  };
  SelectionDecision RestoreSelection();

  // The file last selected in a folder, for RestoreSelection.
  void RememberSelection(const std::string& folder, const std::string& name);

  // Adds a file of FolderX as a row (IDD = the new row count) and gives its 1-based position
  // in the model; 0 when its extension is not listed or the file is gone. A name already
  // listed is not added twice: its row takes the file's new size and date. The totals are left
  // to UpdateFolderTotals, which callers run around the operation that made the file.
  int AddListedFile(const std::string& name);

  // Before a file operation (true): remembers FolderX's figures and returns nothing. After it
  // (false): takes the differences off ListedCount and ListedBytes and returns the new panel 3.
  // A listing in between already counts the change, so it makes the "after" change nothing.
  QString UpdateFolderTotals(bool before);

  QString panel3Text() const;

  std::string FolderX;    // the current folder
  std::string ListedKey;  // node key of the folder last listed
  std::int32_t ListedCount = 0;
  std::int64_t ListedBytes = 0;
  std::string LastFolder;  // the folder listed before the current listing
  std::string LastFile;    // the name of the file last selected
  std::unordered_map<std::string, std::string> LastFileByFolder;  // folder path -> name

 private:
  ListingModel model_;
  FileTypeList types_;
  MountPointTest isMountPoint_;
  std::optional<FolderFigures> before_;
  std::chrono::nanoseconds listingStart_{0};
};

}  // namespace corvane8
