#include "thumbs/thumb_main.h"

#include <sys/stat.h>
#include <time.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "imaging/codec.h"
#include "imaging/image_file.h"
#include "thumbs/cache_file.h"
#include "thumbs/native_name.h"
#include "viewer/fit.h"

namespace corvane8 {

namespace {

// A cached stream longer than this is no thumbnail of ours; it is passed on as missing.
constexpr std::size_t kMaxThumbBytes = std::size_t(16) << 20;
// Bitmaps larger than this are kept as JPEG, smaller ones as BMP.
constexpr std::size_t kBmpLimitBytes = 1023;
constexpr int kThumbQuality = 60;
// Thumbnails that are ready go to the store together, up to this many in one trip into its thread.
constexpr std::size_t kMaxTrip = 64;

// Decodes, scales and encodes files ahead of the renderer. Tasks run in the order given; the
// renderer takes each result in that same order, so what the store sees is unchanged.
class AheadPool {
 public:
  AheadPool(const Settings& settings, int threads, ThumbnailMaker maker)
      : settings_(settings), maker_(std::move(maker)) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }
  ~AheadPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void submit(std::int32_t index, std::int32_t position, std::string path) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({index, position, std::move(path)});
    }
    wake_.notify_one();
  }

  bool ready(std::int32_t index) {
    std::lock_guard lock(mutex_);
    return results_.count(index) != 0;
  }

  std::vector<std::uint8_t> take(std::int32_t index) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return results_.count(index) != 0; });
    auto node = results_.extract(index);
    return std::move(node.mapped());
  }

 private:
  struct Task {
    std::int32_t index;
    std::int32_t position;
    std::string path;
  };

  void work() {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      std::vector<std::uint8_t> bytes = maker_(task.path, task.position, settings_);
      {
        std::lock_guard lock(mutex_);
        results_[task.index] = std::move(bytes);
      }
      done_.notify_all();
    }
  }

  const Settings settings_;
  const ThumbnailMaker maker_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Task> queue_;
  std::map<std::int32_t, std::vector<std::uint8_t>> results_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

std::int32_t ceilDiv(std::int32_t a, std::int32_t b) {
  return std::int32_t(std::ceil(double(a) / double(b)));
}

// The system's words for an error number ("No space left on device"), or `otherwise`.
QString systemReason(int err, const char* otherwise) {
  if (err == 0) return QString::fromLatin1(otherwise);
  return QString::fromStdString(std::error_code(err, std::generic_category()).message());
}

const char kNotWritten[] = "the cache file could not be written";

}  // namespace

void CacheOutcome::add(const CacheOutcome& other) {
  stored += other.stored;
  addNotStored(other.notStored, other.reason);
}

void CacheOutcome::addNotStored(int count, const QString& why) {
  if (count <= 0) return;
  if (notStored == 0 || reason.isEmpty()) reason = why;
  notStored += count;
}

FirstWindow firstWindow(std::int32_t F, std::int32_t Y, std::int32_t H, std::int32_t B,
                        std::int32_t C, std::int32_t N, std::int32_t CH) {
  FirstWindow w;
  if (F > B && C > 0 && CH > 0) {
    if (Y < 1) {
      w.first = 0;
      w.last = N - 1;
    } else {
      const std::int32_t above = ceilDiv(Y, CH);
      const std::int32_t below = ceilDiv(H - Y - CH, CH);
      const std::int32_t rowStart = (F / C) * C;
      w.first = rowStart - above * C;
      if (w.first > 2 * C) w.first -= 2 * C;
      w.last = rowStart + C - 1 + below * C + 3 * C;
    }
  } else {
    w.first = 0;
    w.last = N;
  }
  // A focus top far below the pane would put the window before the first file, or end it there.
  w.first = std::max<std::int32_t>(w.first, 0);
  w.last = std::max<std::int32_t>(w.last, w.first - 1);
  w.before = w.first >= C;
  w.after = w.last < N - 1;
  if (w.last > N - 1) w.last = N - 1;
  return w;
}

std::vector<std::int32_t> passOrder(const FirstWindow& w, std::int32_t N) {
  std::vector<std::int32_t> order;
  order.reserve(std::size_t(std::max(N, 0)));
  for (std::int32_t i = w.first; i <= w.last && i < N; ++i) order.push_back(i);
  if (w.before)
    for (std::int32_t i = 0; i < w.first && i < N; ++i) order.push_back(i);
  if (w.after)
    for (std::int32_t i = w.last + 1; i < N; ++i) order.push_back(i);
  return order;
}

bool StoreLink::ThumbsDisplayAll(const std::vector<ReadyThumb>& thumbs) {
  for (const ReadyThumb& t : thumbs) {
    if (!ThumbsDisplay(t.position, t.bytes.empty() ? nullptr : t.bytes.data(),
                       std::int32_t(t.bytes.size())))
      return false;
  }
  return true;
}

bool isTurnedPhoto(const std::string& nativePath) {
  const NativeFile file(nativePath);
  FileInfo info;
  return file.ok() && fileinfo(file.path(), info) > 0 && info.orientation != 1;
}

// Whether a cached thumbnail is what the current thumbnail size makes of its picture. A picture
// larger than the box is scaled to fill it in one direction, a smaller one is kept at its own size:
// so a thumbnail larger than the box in either direction, or the box's width or height in neither
// and not the picture's own size, was made for another thumbnail size. Only a thumbnail smaller
// than the box both ways needs the picture's size (read from its header), and a picture whose size
// cannot be read keeps its thumbnail.
bool madeForTheBox(const std::vector<std::uint8_t>& bytes, const Settings& settings,
                   const std::string& nativePath) {
  const int boxW = settings.ThumbW, boxH = settings.ThumbH;
  if (boxW <= 0 || boxH <= 0) return true;  // no box: pictures are kept as they are
  const QSize thumb = ThumbPixelSize(bytes);
  if (thumb.isEmpty()) return true;  // told by ThumbStreamIsWhole
  if (thumb.width() > boxW || thumb.height() > boxH) return false;
  if (thumb.width() == boxW || thumb.height() == boxH) return true;
  const NativeFile file(nativePath);
  FileInfo info;
  if (!file.ok() || fileinfo(file.path(), info) < 1) return true;
  // Either way round: the stored size, or the size after a quarter turn by its orientation.
  const QSize picture(info.width, std::abs(info.height));
  return thumb == picture || thumb == picture.transposed();
}

std::vector<std::uint8_t> makeThumbnailBytes(const QString& path, const Settings& settings) {
  Settings making = settings;
  making.CacheThumbs = true;  // the cache thumbnail is made whether or not the cache is in use
  const CacheThumbnail thumb = MakeCacheThumbnail(path, kScreen, making);
  std::vector<std::uint8_t> bytes;
  if (thumb.dib.isNull()) return bytes;
  const bool ok = thumb.bytes > kBmpLimitBytes ? wrjpgstreamdib(bytes, kThumbQuality, thumb.dib)
                                               : wrbmpstreamdib(bytes, 24, thumb.dib);
  if (!ok) bytes.clear();
  return bytes;
}

std::vector<std::uint8_t> makeNativeThumbnailBytes(const std::string& nativePath, std::int32_t,
                                                   const Settings& settings) {
  const NativeFile file(nativePath);
  if (!file.ok()) return {};
  return makeThumbnailBytes(file.path(), settings);
}

ThumbMain::ThumbMain(StoreLink& store, ProgressSink* progress, const Settings& settings,
                     ThumbCache& cache, bool transactedCache)
    : store_(store),
      progress_(progress),
      settings_(settings),
      cache_(cache),
      transacted_(transactedCache),
      maker_(makeNativeThumbnailBytes) {}

bool ThumbMain::openRoot(CacheMode mode) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    if (cache_.OpenCacheRoot(mode)) return true;
    if (cache_.openError() != cfb::Error::Locked || waited.elapsed() >= lockWait_.count())
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void ThumbMain::RunThumbJob() {
  snap_ = store_.read();
  const QString key = FolderKey(cacheTextOf(PathImage));
  const CacheMode mode = transacted_ ? CacheMode::RendererTransacted : CacheMode::Renderer;

  bool rootOpen = openRoot(mode);
  bool writable = rootOpen;
  if (!rootOpen && (cache_.openError() == cfb::Error::AccessDenied ||
                    cache_.openError() == cfb::Error::Unsupported)) {
    // A cache file this job may not write (read-only, refused by permissions, a version this
    // program only reads) may still be sound: it is read and kept, never replaced.
    rootOpen = cache_.OpenCacheRoot(CacheMode::RendererReadOnly);
  }
  // Only a file that is no cache file, or a damaged one, is replaced. One that is held by another
  // job or instance, or that could not be read at all, is left alone.
  const cfb::Error why = cache_.openError();
  const bool replace =
      why == cfb::Error::NotFound || why == cfb::Error::NotCompound || why == cfb::Error::Corrupt;
  int createError = 0;
  // A damaged cache file is kept aside rather than replaced, and only one that could be set aside
  // makes way for a new file.
  const bool setAside = rootOpen || why != cfb::Error::Corrupt || cache_.SetAsideDamaged();
  if (!rootOpen && replace && setAside) {
    errno = 0;
    writable = rootOpen = cache_.CreateCacheRoot(mode);
    createError = errno;
    // Another instance made the file first: it is theirs, and is waited for like a held one.
    if (!rootOpen && QFileInfo::exists(cache_.cachePath())) writable = rootOpen = openRoot(mode);
  }

  // Without a cache file the thumbnails are still made; they are only not kept, and the reason is
  // told with the job's outcome.
  if (cache_.cacheDir().isEmpty()) {
    noCacheReason_ = QStringLiteral("no cache folder is set");
  } else if (!rootOpen && why == cfb::Error::Locked) {
    noCacheReason_ = QStringLiteral("the cache file is in use by another job or instance");
  } else if (!rootOpen && !setAside) {
    noCacheReason_ = QStringLiteral("the cache file is damaged and could not be set aside");
  } else if (!rootOpen && replace) {
    noCacheReason_ = QStringLiteral("the cache file could not be made: ") +
                     systemReason(createError, "unknown error");
  } else if (!rootOpen) {
    noCacheReason_ =
        QStringLiteral("the cache file could not be opened (%1)").arg(cfb::errorName(why));
  } else if (!writable) {
    noCacheReason_ = QStringLiteral("the cache file may not be written here");
  } else {
    noCacheReason_ = QStringLiteral("the folder's storage could not be made in the cache file");
  }
  if (!settings_.CacheThumbs) noCacheReason_ = QStringLiteral("caching thumbnails is turned off");

  writable_ = writable;
  // When the cache file was last written, before this job writes it.
  struct stat cacheSt;
  cacheWritten_ = {};
  if (rootOpen && ::stat(QFile::encodeName(cache_.cachePath()).constData(), &cacheSt) == 0)
    cacheWritten_ = cacheSt.st_mtim;
  clock_gettime(CLOCK_REALTIME, &jobStart_);
  folderMode_ = writable ? mode : CacheMode::RendererReadOnly;
  openFolder_ = PathImage;
  if (!rootOpen) {
    RenderThumbs(false, false);
  } else if (cache_.OpenFolderStorage(key, folderMode_)) {
    RenderThumbs(settings_.CacheThumbs, writable && settings_.CacheThumbs,
                 settings_.CacheThumbs && !cache_.FolderIsUpright());
  } else if (writable && cache_.CreateFolderStorage(key, mode)) {
    RenderThumbs(settings_.CacheThumbs, settings_.CacheThumbs);
  } else {
    RenderThumbs(false, false);
  }
  // The cache file is let go before the job says it is done: whoever waited for that (a window
  // that stopped the job to rename or forget thumbnails) opens the file next.
  cache_.Release();
  store_.setAbortDone();
  if (CallerCls) {
    auto caller = std::move(CallerCls);
    CallerCls = nullptr;
    caller();
  }
}

void ThumbMain::commitCache() {
  errno = 0;
  const bool kept = cache_.Commit();
  const int err = errno;
  if (kept)
    outcome_.stored += pending_;
  else
    outcome_.addNotStored(pending_, systemReason(err, kNotWritten));
  pending_ = 0;
  CacheOutcome since;
  since.stored = outcome_.stored - reported_.stored;
  since.notStored = outcome_.notStored - reported_.notStored;
  since.reason = outcome_.reason;
  reported_ = outcome_;
  if (since.stored > 0 || since.notStored > 0) store_.cacheKept(since);
}

void ThumbMain::notStored(int count, const QString& why) { outcome_.addNotStored(count, why); }

bool ThumbMain::useFolder(const std::string& folder) {
  if (folder == openFolder_) return cache_.folderOpen();
  if (!cache_.rootOpen()) return false;
  commitCache();  // what was written under the last folder is kept before its storage goes
  openFolder_ = folder;
  const QString key = FolderKey(cacheTextOf(folder));
  return cache_.OpenFolderStorage(key, folderMode_) ||
         (writable_ && cache_.CreateFolderStorage(key, folderMode_));
}

bool ThumbMain::changedSinceCached(const std::string& nativePath) const {
  // The cache keeps no date per thumbnail, but a file written after the cache file was last
  // written cannot have its current thumbnail there. A date in the future (a camera's wrong
  // clock) proves nothing and would remake the thumbnail on every visit.
  if (cacheWritten_.tv_sec == 0) return false;
  struct stat st;
  if (::stat(nativePath.c_str(), &st) != 0) return false;
  const timespec& m = st.st_mtim;
  const auto later = [](const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
  };
  return later(m, cacheWritten_) && !later(m, jobStart_);
}

void ThumbMain::RenderThumbs(bool readCache, bool writeCache, bool recheckOrientation) {
  const std::int32_t N = std::min<std::int32_t>(snap_.NumPics, std::int32_t(ArrFiles.size()));
  const std::int32_t CH = settings_.ThumbH + 2 * settings_.MarginH;
  const FirstWindow window = firstWindow(snap_.FocusIndex, snap_.hFileMapping, snap_.hSwapCache,
                                         snap_.NumBlits, snap_.MaxCols, N, CH);
  const std::vector<std::int32_t> order = passOrder(window, N);

  const int helpers =
      helperThreads_ > 0 ? helperThreads_ : std::max(1, int(std::thread::hardware_concurrency()));
  AheadPool pool(settings_, helpers, maker_);
  const std::size_t lookahead = std::size_t(helpers) * 2 + 2;

  // What the renderer does with each file, decided when it enters the look-ahead window: cached
  // bytes are read then (in this thread, the cache file's only user) and kept when they are whole;
  // a missing thumbnail, or one whose stream is there but cannot be read or is not whole (Damaged),
  // is handed to the pool to be made from the file. A damaged one is replaced, or it would show
  // blank, or be made again, on every visit.
  enum class Source : std::uint8_t { Skip, Cache, Pool, Damaged };
  std::vector<Source> source(order.size(), Source::Skip);
  std::map<std::size_t, std::vector<std::uint8_t>> cachedAhead;
  std::size_t scheduled = 0;
  auto scheduleUpTo = [&](std::size_t end) {
    for (; scheduled < end && scheduled < order.size(); ++scheduled) {
      const ThumbFile& f = ArrFiles[std::size_t(order[scheduled])];
      const FolderAndName at = folderAndName(PathImage, f.name);
      const QString cacheName = cacheTextOf(at.name);
      if (cacheCrc32(cacheName) == 0) continue;  // a key of 0 is no key: Skip
      source[scheduled] = Source::Pool;
      if (readCache && useFolder(at.folder)) {
        std::vector<std::uint8_t> bytes = cache_.ReadThumb(cacheName, kMaxThumbBytes);
        // A folder's thumbnails made before photos were turned upright are kept, except those of
        // photos that are turned; those made for another thumbnail size are made again.
        if (!bytes.empty() && changedSinceCached(joinNative(at.folder, at.name))) {
          source[scheduled] = Source::Damaged;  // made again from the file, in its place
        } else if (ThumbStreamIsWhole(bytes) &&
                   !(recheckOrientation && isTurnedPhoto(joinNative(at.folder, at.name))) &&
                   madeForTheBox(bytes, settings_, joinNative(at.folder, at.name))) {
          source[scheduled] = Source::Cache;
          cachedAhead[scheduled] = std::move(bytes);
          continue;
        }
        if (!bytes.empty() || cache_.HasThumb(cacheName)) source[scheduled] = Source::Damaged;
      }
      pool.submit(order[scheduled], f.position, joinNative(at.folder, at.name));
    }
  };

  // Thumbnails go to the store in list order. Those that are ready travel together; before the
  // renderer waits for a file still being made, it hands over what it has.
  std::vector<ReadyThumb> trip;
  auto handOver = [&] {
    if (trip.empty()) return true;
    const bool goOn = store_.ThumbsDisplayAll(trip);
    trip.clear();
    return goOn;
  };
  std::int32_t done = 0;
  bool goOn = true;
  QElapsedTimer sinceCommit;
  sinceCommit.start();
  for (std::size_t k = 0; k < order.size() && goOn; ++k) {
    scheduleUpTo(k + 1 + lookahead);
    const std::int32_t i = order[k];
    const ThumbFile& f = ArrFiles[std::size_t(i)];
    std::vector<std::uint8_t> bytes;
    if (source[k] == Source::Cache) {
      auto node = cachedAhead.extract(k);
      bytes = std::move(node.mapped());
      ++cached_;
    } else if (source[k] != Source::Skip) {
      if (!pool.ready(i) && !handOver()) break;
      bytes = pool.take(i);
      if (!bytes.empty()) {
        ++made_;
        const FolderAndName at = folderAndName(PathImage, f.name);
        if (writeCache && useFolder(at.folder)) {
          const QString cacheName = cacheTextOf(at.name);
          errno = 0;
          const bool written = source[k] == Source::Pool
                                   ? cache_.WriteThumb(cacheName, bytes.data(), bytes.size())
                                   : cache_.ReplaceThumb(cacheName, bytes.data(), bytes.size());
          if (written)
            ++pending_;
          else
            notStored(1, systemReason(errno, kNotWritten));
        } else {
          notStored(1, writeCache ? QStringLiteral(
                                        "the folder's storage could not be made in the cache file")
                                  : noCacheReason_);
        }
        // What is made is committed at a steady pace: a job killed or crashed keeps nearly all of
        // it, and the next visit does not start cold.
        if (commitEvery_ > 0 && pending_ > 0 &&
            (pending_ >= commitEvery_ || sinceCommit.elapsed() >= commitInterval_.count() ||
             (pending_ >= kCommitLeast && pending_ * kCommitShare >= outcome_.stored + pending_))) {
          commitCache();
          sinceCommit.restart();
        }
      }
    }
    ++done;
    if (progress_) progress_->DrawProgress(i, done, N);
    trip.push_back({f.position, std::move(bytes)});
    if (trip.size() >= kMaxTrip) goOn = handOver();
  }
  if (goOn) handOver();
  // Every file of the listing went through: the folder's thumbnails are upright now. A list of
  // files from several folders (the tagged list) says nothing about the folder's other files.
  const bool oneFolder = std::all_of(ArrFiles.begin(), ArrFiles.end(), [&](const ThumbFile& f) {
    return folderAndName(PathImage, f.name).folder == PathImage;
  });
  if (goOn && writeCache && recheckOrientation && oneFolder && done == std::int32_t(order.size()) &&
      useFolder(PathImage))
    cache_.MarkFolderUpright();
  commitCache();
}

}  // namespace corvane8
