#include "mainwin/live_folder.h"

#include <QComboBox>
#include <QTimer>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "base/settings.h"
#include "browser/listing.h"
#include "mainwin/browse_pane.h"
#include "mainwin/file_op_dialog.h"
#include "thumbs/cache_file.h"
#include "thumbs/native_name.h"

namespace corvane8 {

LiveFolder::LiveFolder(BrowsePane& browse, const Settings& settings,
                       std::unique_ptr<WatchSource> source)
    : browse_(browse),
      settings_(settings),
      watcher_(std::move(source), [this](const FolderChanges& c) { apply(c); }) {
  connect(&browse_, &BrowsePane::listingBegins, this, [this] {
    watcher_.stop();
    PendingDeletes.clear();
    waiting_.clear();      // what was reported of the last folder
    jobWaitsFor_.clear();  // a listing starts its own job (the cache changes still go in)
  });
  connect(&browse_, &BrowsePane::folderShown, this, &LiveFolder::folderShown);
  cacheRetry_.setSingleShot(true);
  connect(&cacheRetry_, &QTimer::timeout, this, &LiveFolder::retryCacheChanges);
}

LiveFolder::~LiveFolder() {
  // A last try: the window's own job has ended by now.
  if (!cacheChanges_.empty()) carryCacheChanges();
}

void LiveFolder::folderShown() {
  const Listing& listing = browse_.listing();
  if (browse_.showingOwnRows() || listing.FolderX.empty()) return;
  // What the listing found is what the watch starts from. A listing narrowed by the search box
  // shows only part of the folder, so the whole folder is read once, quietly, first.
  std::optional<FolderSnapshot> known;
  if (browse_.searchBox()->currentText().trimmed().isEmpty()) {
    FolderSnapshot rows;
    const ListingModel& model = listing.model();
    rows.reserve(static_cast<std::size_t>(model.size()));
    for (int r = 0; r < model.size(); ++r) {
      const ListedFile& f = model.record(r);
      rows.emplace(f.name, WatchedEntry{f.inode, f.size, f.mtime, f.mtimeNsec});
    }
    known = std::move(rows);
  }
  // The watch limit reached, or a folder the system will not watch: the list stays as listed.
  watcher_.watch(listing.FolderX, settings_.FileTypes, std::move(known));
}

void LiveFolder::apply(const FolderChanges& changes) {
  // The update below lets messages run while the thumbnail job stops; and while the window's
  // own copy, move or delete runs, its rows are brought up to date only once it ends, when what
  // the watch saw of it finds them gone already (and counts nothing twice).
  if (applying_ || fileOperationRunning()) {
    waiting_.push_back(changes);
    if (!applying_) applyWaitingLater();
    return;
  }
  if (browse_.showingOwnRows() || browse_.listingPending()) return;
  if (watcher_.watching() && watcher_.folder() != browse_.listing().FolderX) {
    // The window moved or renamed the shown folder: what was read at the old place says
    // nothing of it. The watch goes where the folder is now and reads it there.
    folderShown();
    watcher_.recheck();
    return;
  }
  applying_ = true;
  Listing& listing = browse_.listing();
  ListingModel& model = listing.model();
  const std::string folder = listing.FolderX;
  std::map<QString, QString> renamedInCache;
  std::set<QString> forget;
  bool rowsChanged = false;

  const auto countIn = [&](int row) {
    ++listing.ListedCount;
    listing.ListedBytes += model.record(row).size;
  };
  const auto countOut = [&](int row) {
    --listing.ListedCount;
    listing.ListedBytes -= model.record(row).size;
  };
  // A name that came (or came back) gets its row, or its row the file's new figures.
  const auto added = [&](const std::string& name) {
    const int existing = model.findName(name);
    const bool shown = existing >= 0 && model.record(existing).gone == RowGone::No;
    const auto figures = [&](int row) {
      return std::pair(model.record(row).size, model.record(row).mtime);
    };
    const auto before = shown ? figures(existing) : decltype(figures(0)){};
    if (shown) countOut(existing);
    const int position = listing.AddListedFile(name);
    if (position <= 0) return;
    const int row = position - 1;
    // A row that already shows the file as it is (a rename the window made itself) is no change.
    if (!shown || row != existing || figures(row) != before) rowsChanged = true;
    if (model.record(row).gone != RowGone::No) model.setGone(row, RowGone::No);
    countIn(row);
  };

  for (const auto& [from, to] : changes.renamed) {
    const int row = model.findName(from);
    if (row >= 0 && model.findName(to) < 0) {
      model.renameRow(row, to);
      rowsChanged = true;
      renamedInCache.emplace(cacheTextOf(from), cacheTextOf(to));
    } else {
      added(to);  // renamed in from a name that had no row
    }
  }
  for (const std::string& name : changes.created) added(name);
  for (const std::string& name : changes.rewritten) {
    added(name);
    forget.insert(cacheTextOf(name));  // its thumbnail is made again from the new contents
  }
  for (const std::string& name : changes.deleted) {
    const int row = model.findName(name);
    if (row >= 0 && model.record(row).gone == RowGone::No)
      PendingDeletes.emplace_back(name, PendingDelete{row, model.record(row).idd});
  }
  // A file moved to another folder shows as moved at once, and its thumbnail goes.
  for (const std::string& name : changes.movedAway) {
    const int row = model.findName(name);
    if (row < 0 || model.record(row).gone != RowGone::No) continue;
    model.setGone(row, RowGone::Moved);
    rowsChanged = true;
    countOut(row);
    forget.insert(cacheTextOf(name));
  }
  // The deletions are shown together, once the folder has been read.
  for (const auto& [name, pending] : PendingDeletes) {
    if (pending.row >= model.size() || model.record(pending.row).name != name) continue;
    model.setGone(pending.row, RowGone::Deleted);
    rowsChanged = true;
    countOut(pending.row);
    forget.insert(cacheTextOf(name));
  }
  PendingDeletes.clear();

  // Changes the list already shows (the window's own deletes and moves, which the watch sees
  // too) leave the running job and the thumbnails as they are.
  if (rowsChanged || !renamedInCache.empty() || !forget.empty()) {
    // The job holds the cache file while it runs: it stops before the cache is changed, and a
    // new one makes the thumbnails of the rows as they are now.
    browse_.stopThumbJob();
    if (!settings_.CacheThumbsDir.isEmpty() && (!renamedInCache.empty() || !forget.empty()))
      cacheChanges_.push_back({cacheTextOf(folder), std::move(renamedInCache), std::move(forget)});
    // The stopped job may still hold the cache file for a moment. The new one starts once the
    // changes are in, or it would show (and keep) the thumbnails of files as they were.
    if (carryCacheChanges()) {
      if (listing.FolderX == folder && !browse_.showingOwnRows()) browse_.rowsChangedOutside();
    } else {
      jobWaitsFor_ = folder;
      cacheWaitStart_ = std::chrono::steady_clock::now();
      cacheRetry_.start(kCacheRetry);
    }
  }
  applying_ = false;
  applyWaiting();
}

bool LiveFolder::carryCacheChanges() {
  while (!cacheChanges_.empty()) {
    CacheChanges& next = cacheChanges_.front();
    ThumbCache cache;
    cache.setCacheDir(settings_.CacheThumbsDir);
    // Each call opens the file by itself; one that could not is tried again as a whole (a rename
    // already made fails harmlessly, a thumbnail already forgotten is not there to forget).
    if (!next.renamed.empty() && !cache.RenameThumbs(next.folder, next.renamed) &&
        cache.openError() == cfb::Error::Locked)
      return false;
    next.renamed.clear();  // made: not again
    if (!next.forget.empty() && !cache.DeleteThumbs(next.folder, next.forget) &&
        cache.openError() == cfb::Error::Locked)
      return false;
    cacheChanges_.erase(cacheChanges_.begin());
  }
  return true;
}

void LiveFolder::retryCacheChanges() {
  const bool carried = carryCacheChanges();
  const bool waitedLongEnough =
      std::chrono::steady_clock::now() - cacheWaitStart_ >= kCacheWaitForJob;
  if ((carried || waitedLongEnough) && !jobWaitsFor_.empty()) {
    const std::string folder = std::exchange(jobWaitsFor_, {});
    if (browse_.listing().FolderX == folder && !browse_.showingOwnRows() &&
        !browse_.listingPending())
      browse_.rowsChangedOutside();
  }
  // Held longer (another instance's job): tried now and then until it lets go.
  if (!carried) cacheRetry_.start(jobWaitsFor_.empty() ? kCacheWaitForJob / 8 : kCacheRetry);
}

void LiveFolder::applyWaiting() {
  if (waiting_.empty() || applying_) return;
  if (fileOperationRunning()) {
    applyWaitingLater();
    return;
  }
  const FolderChanges next = waiting_.front();
  waiting_.erase(waiting_.begin());
  apply(next);
}

void LiveFolder::applyWaitingLater() {
  if (retryArmed_) return;
  retryArmed_ = true;
  QTimer::singleShot(kWaitForOperation, this, [this] {
    retryArmed_ = false;
    applyWaiting();
  });
}

}  // namespace corvane8
