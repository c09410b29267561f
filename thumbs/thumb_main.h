#pragma once
// The renderer: makes the thumbnails of one folder listing and hands each one, as encoded bytes, to
// the thumbnail store. It takes thumbnails from the cache file when it can, makes the missing ones
// from the image files (decoding, scaling and encoding ahead of the store on a small pool of helper
// threads), writes new ones back to the cache, reports its progress, and starts with the thumbnails
// around the focused one.
//
// One instance does one job, in the thread that calls RunThumbJob. Every call into the store goes
// through StoreLink, which a multi-thread job carries into the user-interface thread and back.

#include <QString>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/settings.h"

namespace corvane8 {

class ThumbCache;
enum class CacheMode;

// The store's values the renderer reads once at its start.
struct StoreSnapshot {
  std::int32_t NumPics = 0;
  std::int32_t NumBlits = 0;
  std::int32_t MaxCols = 0;
  std::int32_t FocusIndex = 0;
  std::int32_t hFileMapping = 0;  // top of the focused cell in the pane, pixels
  std::int32_t hSwapCache = 0;    // height of the pane, pixels
  std::int32_t ProgressRECT_Left = 0;
  std::int32_t ProgressRECT_Top = 0;
  std::int32_t ProgressRECT_Right = 0;
  std::int32_t ProgressRECT_Bottom = 0;
};

// What became of the thumbnails a job made, as far as the cache file goes. Thumbnails taken from
// the cache, and files that gave none, count in neither.
struct CacheOutcome {
  int stored = 0;     // made and committed to the cache file
  int notStored = 0;  // made, but not kept there
  QString reason;     // why the first of those was not kept
  void add(const CacheOutcome& other);
  void addNotStored(int count, const QString& why);
};

// How often a job commits what it has made: at the latest after this many thumbnails or this long,
// so that a job that is killed or crashes keeps nearly all of its work.
inline constexpr int kCommitEveryThumbs = 256;
inline constexpr std::chrono::milliseconds kCommitInterval{3000};
// And sooner while the job is young: once this many are waiting and they are a 25th of what it
// has made, so that a job killed early loses no more than a few percent either. Commits of a young
// job are cheap, and this rule adds only a handful of them.
inline constexpr int kCommitLeast = 8;
inline constexpr int kCommitShare = 25;

// One thumbnail ready for the store: its list position and its bytes (empty: none).
struct ReadyThumb {
  std::int32_t position = 0;
  std::vector<std::uint8_t> bytes;
};

class StoreLink {
 public:
  virtual ~StoreLink() = default;
  virtual StoreSnapshot read() = 0;
  virtual bool ThumbsDisplay(std::int32_t BufferKey, const std::uint8_t* ptrBuffer,
                             std::int32_t LenBuffer) = 0;
  // ThumbsDisplay for each thumbnail in turn, stopping at the first false; false when it stopped.
  // A link into another thread makes these calls in one trip there: the store sees exactly the
  // calls it would have seen one by one, and the renderer waits until they are all done.
  virtual bool ThumbsDisplayAll(const std::vector<ReadyThumb>& thumbs);
  virtual void setAbortDone() = 0;
  // What the cache file kept of the thumbnails made since the last call (after each commit).
  virtual void cacheKept(const CacheOutcome& /*since*/) {}
};

// The status bar's progress: `done` of `count` files handled, the last being list index `index`
// (0-based). Called from the renderer's thread after each file.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void DrawProgress(int index, int done, int count) = 0;
};

// One file of the listing: its name (no folder, the file system's bytes) and its 1-based position
// in the file list.
struct ThumbFile {
  std::string name;
  std::int32_t position = 0;
};

// Makes the encoded cache thumbnail of the file at a native path; `position` is the file's place
// in the list. Runs on the renderer's helper threads.
using ThumbnailMaker = std::function<std::vector<std::uint8_t>(
    const std::string& nativePath, std::int32_t position, const Settings& settings)>;

// The files handled first, around the focus, and whether passes before and after them follow.
struct FirstWindow {
  std::int32_t first = 0;
  std::int32_t last = 0;
  bool before = false;
  bool after = false;
};
// F focus index, Y top of the focused cell, H pane height, B first batch, C columns, N files,
// CH cell height.
FirstWindow firstWindow(std::int32_t F, std::int32_t Y, std::int32_t H, std::int32_t B,
                        std::int32_t C, std::int32_t N, std::int32_t CH);
// The indices in the order the passes handle them.
std::vector<std::int32_t> passOrder(const FirstWindow& w, std::int32_t N);

class ThumbMain {
 public:
  ThumbMain(StoreLink& store, ProgressSink* progress, const Settings& settings, ThumbCache& cache,
            bool transactedCache);

  std::string PathImage;  // the folder, as the file system names it
  std::vector<ThumbFile> ArrFiles;
  std::function<void()> CallerCls;  // cleared (called, then dropped) at the end of the job

  // Helper threads that decode ahead; 0 means one per core.
  void setHelperThreads(int count) { helperThreads_ = count; }
  // What makes a missing thumbnail (default: makeNativeThumbnailBytes).
  void setThumbnailMaker(ThumbnailMaker maker) { maker_ = std::move(maker); }

  // How long the job waits for a cache file that another job or instance holds (default: not at
  // all) before it makes its thumbnails without keeping them.
  void setCacheLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }
  // Whether the job commits at a steady pace (kCommitEveryThumbs, kCommitInterval) or only at its
  // end (for measuring what the pace costs); setCommitPace sets another pace.
  void setPeriodicCommit(bool on) { commitEvery_ = on ? kCommitEveryThumbs : 0; }
  void setCommitPace(int thumbs, std::chrono::milliseconds interval) {
    commitEvery_ = thumbs;
    commitInterval_ = interval;
  }

  void RunThumbJob();

  const CacheOutcome& cacheOutcome() const { return outcome_; }

  // How many files were made from their image files and how many came from the cache.
  int madeCount() const { return made_; }
  int cachedCount() const { return cached_; }

 private:
  // readCache: thumbnails are taken from the open folder storage; writeCache: made ones are put
  // there (a read-only cache is read and left as it is).
  // `recheckOrientation`: the folder's cached thumbnails may predate upright thumbnails; those of
  // turned photos are made again.
  void RenderThumbs(bool readCache, bool writeCache, bool recheckOrientation = false);
  // Makes the folder's storage the open one (a list may hold files of several folders); false
  // when it cannot be opened, or made in a cache this job may write.
  bool useFolder(const std::string& folder);
  // Whether the file changed after its cached thumbnail can have been written.
  bool changedSinceCached(const std::string& nativePath) const;
  // Opens the root, waiting up to lockWait_ while another job or instance holds the file.
  bool openRoot(CacheMode mode);
  // Commits the cache file and counts what that kept (or lost) of the thumbnails written since.
  void commitCache();
  void notStored(int count, const QString& why);

  StoreLink& store_;
  ProgressSink* progress_;
  Settings settings_;
  ThumbCache& cache_;
  bool transacted_;
  int helperThreads_ = 0;
  ThumbnailMaker maker_;
  StoreSnapshot snap_;
  std::string openFolder_;  // whose storage the cache has open
  CacheMode folderMode_{};
  bool writable_ = false;
  timespec cacheWritten_{};  // the cache file's last write before the job; 0 when not known
  timespec jobStart_{};
  int made_ = 0;
  int cached_ = 0;
  std::chrono::milliseconds lockWait_{0};
  int commitEvery_ = kCommitEveryThumbs;  // 0: only at the end
  std::chrono::milliseconds commitInterval_ = kCommitInterval;
  QString noCacheReason_;  // why made thumbnails cannot be kept, when the job writes none
  int pending_ = 0;        // thumbnails written since the last commit
  CacheOutcome outcome_;
  CacheOutcome reported_;  // what was handed to the store's cacheKept so far
};

// The encoded cache thumbnail of an image file: JPEG quality 60 when its bitmap is over 1023 bytes,
// else BMP; empty when the file cannot be loaded or encoded.
std::vector<std::uint8_t> makeThumbnailBytes(const QString& path, const Settings& settings);
// The same for a file named by its native bytes (which need not be UTF-8).
std::vector<std::uint8_t> makeNativeThumbnailBytes(const std::string& nativePath,
                                                   std::int32_t position, const Settings& settings);

}  // namespace corvane8
