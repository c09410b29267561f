#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>

#include "imaging/codec.h"
#include "imaging/dib.h"
#include "imaging/image_file.h"
#include "platform/compound_file_format.h"
#include "tests/test_support.h"
#include "thumbs/bitmap_store.h"
#include "thumbs/cache_file.h"
#include "thumbs/grid_metrics.h"
#include "thumbs/make_thumbs.h"
#include "thumbs/native_name.h"
#include "thumbs/progress_throttle.h"
#include "thumbs/thumb_jobs.h"
#include "thumbs/thumb_main.h"

namespace corvane8 {
namespace {

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// ---- Which files come first ----------------------------------------------------------------------

TEST(ThumbOrder, FirstWindowAroundTheFocus) {
  // 500 files, 5 columns, first batch 50, focus 300 whose cell top is 200 in a 600-high pane of
  // 94-high cells: 3 rows above, 4 below, two more rows above and three below.
  FirstWindow w = firstWindow(300, 200, 600, 50, 5, 500, 94);
  EXPECT_EQ(w.first, 275);
  EXPECT_EQ(w.last, 339);
  EXPECT_TRUE(w.before);
  EXPECT_TRUE(w.after);
  std::vector<std::int32_t> order = passOrder(w, 500);
  ASSERT_EQ(order.size(), 500u);
  EXPECT_EQ(order[0], 275);
  EXPECT_EQ(order[64], 339);
  EXPECT_EQ(order[65], 0);
  EXPECT_EQ(order[65 + 274], 274);
  EXPECT_EQ(order[65 + 275], 340);
  EXPECT_EQ(order.back(), 499);

  // The focused cell at the top of the pane (Y < 1): one pass over everything.
  w = firstWindow(300, 0, 600, 50, 5, 500, 94);
  EXPECT_EQ(passOrder(w, 500), [] {
    std::vector<std::int32_t> all(500);
    for (int i = 0; i < 500; ++i) all[std::size_t(i)] = i;
    return all;
  }());
  // Focus within the first batch: 0..N, one pass.
  w = firstWindow(0, 200, 600, 50, 5, 10, 94);
  EXPECT_EQ(w.first, 0);
  EXPECT_EQ(w.last, 9);
  EXPECT_FALSE(w.before);
  EXPECT_FALSE(w.after);
  EXPECT_EQ(passOrder(w, 10).size(), 10u);
  // A focus top far below the pane cannot start the window before the first file.
  w = firstWindow(60, 5000, 600, 50, 5, 100, 94);
  EXPECT_EQ(w.first, 0);
  EXPECT_EQ(passOrder(w, 100).size(), 100u);
}

// ---- The store ------------------------------------------------------------------------------------

class RecordingView : public StoreView {
 public:
  void PrepareThumbGrid(bool rebuild) override {
    prepared.push_back(rebuild);
    surface = true;
  }
  bool hasCellSurface() const override { return surface; }
  void releaseWorker() override { ++released; }
  void setFileStatus(const QString& text) override { status = text; }
  std::vector<bool> prepared;
  bool surface = false;
  int released = 0;
  QString status;
};

StoreStaging staging(std::int32_t n, std::int32_t blits) {
  StoreStaging s;
  s.MaxCols = 3;
  s.NumCols = n;
  s.NumPics = n;
  s.NumBlits = blits;
  s.panel1Left = 0.5;
  s.panel1Width = 240.4;
  s.statusBarHeight = 22;
  return s;
}

TEST(BitmapStore, KeepsBytesByPositionAndCompletesOnce) {
  RecordingView view;
  BitmapStore store(staging(4, 2), &view);
  EXPECT_EQ(store.ProgressRECT_Left, 2);  // 2.5 → 2
  EXPECT_EQ(store.ProgressRECT_Top, 3);
  EXPECT_EQ(store.ProgressRECT_Right, 240);
  EXPECT_EQ(store.ProgressRECT_Bottom, 20);

  const std::uint8_t a[] = {0xFF, 0xD8, 1, 2};
  EXPECT_TRUE(store.ThumbsDisplay(3, a, 4));
  EXPECT_TRUE(view.prepared.empty());
  EXPECT_TRUE(store.ThumbsDisplay(1, nullptr, 0));    // no thumbnail: counts only
  EXPECT_EQ(view.prepared, std::vector<bool>{true});  // the first batch is in
  EXPECT_TRUE(store.ThumbsDisplay(2, a, 2));
  EXPECT_FALSE(store.AbortDone);
  EXPECT_TRUE(store.ThumbsDisplay(4, nullptr, 0));  // the last one has none, and still completes
  EXPECT_TRUE(store.AbortDone);
  EXPECT_EQ(view.released, 1);
  EXPECT_EQ(view.prepared.size(), 1u);  // a surface existed
  EXPECT_TRUE(view.status.startsWith("4 Thumbnails processed in ")) << view.status.toStdString();
  EXPECT_TRUE(view.status.endsWith(" sec"));

  EXPECT_EQ(store.slot(3), std::vector<std::uint8_t>(a, a + 4));
  EXPECT_EQ(store.slot(2).size(), 2u);
  EXPECT_TRUE(store.slot(1).empty());
  EXPECT_TRUE(store.slot(5).empty());
  store.ClearThumbSlot(3);
  EXPECT_EQ(store.slot(3).size(), 1u);
  store.ClearThumbSlot(99);  // out of range: nothing
}

TEST(BitmapStore, AbortAnswersFalseAndForgetsTheCounts) {
  RecordingView view;
  BitmapStore store(staging(5, 5), &view);
  const std::uint8_t a[] = {0x42, 0x4D};
  EXPECT_TRUE(store.ThumbsDisplay(1, a, 2));
  store.AbortJob = true;
  EXPECT_FALSE(store.ThumbsDisplay(2, a, 2));
  EXPECT_EQ(store.PicNum, 0);
  EXPECT_EQ(store.NumPics, 0);
  EXPECT_TRUE(store.slot(2).empty());
  EXPECT_EQ(thumbsProcessedText(1234, 1234567), "1234 Thumbnails processed in 1,234.567 sec");
}

// ---- The progress strip ---------------------------------------------------------------------------

// Reports from a renderer on a thread of its own: the window paints far fewer than it receives, and
// the last one exactly.
TEST(ProgressThrottle, ReportsFromAnotherThreadEndOnTheLastOne) {
  test::ensureCoreApplication();
  struct Painted {
    int index, done, count;
  };
  std::vector<Painted> painted;
  // An interval longer than the test: only the first report and the completing one can be painted.
  ProgressThrottle throttle(
      [&](int i, int d, int c) {
        painted.push_back({i, d, c});
      },
      std::chrono::hours(1));
  constexpr int kFiles = 1000;
  std::thread renderer([&] {
    for (int i = 0; i < kFiles; ++i) throttle.DrawProgress(kFiles - 1 - i, i + 1, kFiles);
  });
  renderer.join();
  for (int round = 0; round < 100 && (painted.empty() || painted.back().done != kFiles); ++round)
    QCoreApplication::processEvents();
  ASSERT_FALSE(painted.empty());
  EXPECT_LE(painted.size(), 2u);
  EXPECT_EQ(painted.back().index, 0);
  EXPECT_EQ(painted.back().done, kFiles);

  // A stopped job's reports that arrive after the stop are not painted.
  throttle.cancel();
  const std::size_t before = painted.size();
  throttle.DrawProgress(5, 6, 10);
  QCoreApplication::processEvents();
  EXPECT_EQ(painted.size(), before);
}

// ---- The renderer ---------------------------------------------------------------------------------

// Calls the store directly, recording each call.
class DirectLink : public StoreLink {
 public:
  explicit DirectLink(BitmapStore& store, int stopAfter = -1)
      : store_(store), stopAfter_(stopAfter) {}
  StoreSnapshot read() override {
    StoreSnapshot s;
    s.NumPics = store_.NumPics;
    s.NumBlits = store_.NumBlits;
    s.MaxCols = store_.MaxCols;
    s.FocusIndex = store_.FocusIndex;
    s.hFileMapping = store_.hFileMapping;
    s.hSwapCache = store_.hSwapCache;
    s.ProgressRECT_Right = 185;
    return s;
  }
  bool ThumbsDisplay(std::int32_t key, const std::uint8_t* p, std::int32_t len) override {
    calls.push_back(
        {key, len > 0 ? std::vector<std::uint8_t>(p, p + len) : std::vector<std::uint8_t>{}});
    if (stopAfter_ >= 0 && int(calls.size()) > stopAfter_) store_.AbortJob = true;
    return store_.ThumbsDisplay(key, p, len);
  }
  void setAbortDone() override { store_.AbortDone = true; }
  struct Call {
    std::int32_t key;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Call> calls;

 private:
  BitmapStore& store_;
  int stopAfter_;
};

class ProgressLog : public ProgressSink {
 public:
  void DrawProgress(int index, int done, int count) override {
    texts.push_back(QString::number(index + 1) + u'/' + QString::number(count));
    this->done.push_back(done);
  }
  std::vector<int> done;
  std::vector<QString> texts;
};

// A JPEG of coloured noise, which compresses badly: a thumbnail larger than most.
std::vector<std::uint8_t> noiseJpeg(int w, int h) {
  QImage im(w, h, QImage::Format_RGB32);
  std::uint32_t x = 12345;
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w; ++i) {
      x = x * 1664525u + 1013904223u;
      im.setPixel(i, y, 0xFF000000u | (x >> 8));
    }
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(wrjpgstreamdib(bytes, 95, Dib::fromImage(im)));
  return bytes;
}

// Takes from this thread the root's power to open any file whatever its mode, so that a test run
// as root meets permissions as a user does; gives it back at the end.
class AsPlainUser {
 public:
  AsPlainUser() {
    if (::geteuid() != 0 || ::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &=
        ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~AsPlainUser() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }
  AsPlainUser(const AsPlainUser&) = delete;
  AsPlainUser& operator=(const AsPlainUser&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool lowered_ = false;
};

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.ThumbW = 72;
    settings.ThumbH = 54;
    settings.MarginW = 10;
    settings.MarginH = 20;
    settings.CacheThumbs = true;
    settings.CacheThumbsDir = qpath(cacheDir.path());
    cache.setCacheDir(settings.CacheThumbsDir);
  }

  void image(const std::string& name, int w, int h, QColor colour = QColor(200, 40, 40)) {
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(colour);
    ASSERT_TRUE(im.save(qpath(pics / name), "PNG"));
    names.push_back(name);
  }

  std::vector<DirectLink::Call> run(int stopAfter = -1, int helpers = 2) {
    RecordingView view;
    BitmapStore store(staging(std::int32_t(names.size()), std::int32_t(names.size())), &view);
    DirectLink link(store, stopAfter);
    ThumbMain renderer(link, &progress, settings, cache, false);
    renderer.setHelperThreads(helpers);
    renderer.PathImage = pics.path().string();
    renderer.ArrFiles = ThumbJobDriver::BuildPositionList(names);
    bool cleared = false;
    renderer.CallerCls = [&] { cleared = true; };
    renderer.RunThumbJob();
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(store.AbortDone);
    made = renderer.madeCount();
    cached = renderer.cachedCount();
    return link.calls;
  }

  test::TempDir pics;
  test::TempDir cacheDir;
  Settings settings;
  ThumbCache cache;
  ProgressLog progress;
  std::vector<std::string> names;
  int made = 0;
  int cached = 0;
};

TEST_F(RendererTest, MakesCachesAndThenReadsTheThumbnails) {
  image("a.png", 400, 300);
  image("tiny.png", 20, 12);
  image("b.png", 72, 54);
  pics.write("broken.png", "\x89PNG\r\n\x1a\n not really");
  names.push_back("broken.png");

  const auto first = run();
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(made, 3);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(first[i].key, std::int32_t(i + 1));
  EXPECT_EQ(first[0].bytes.at(0), 0xFF);  // 72 x 54 thumbnail: JPEG
  EXPECT_EQ(first[1].bytes.at(0), 'B');   // 20 x 12: well under 1024 bytes, BMP
  EXPECT_EQ(first[2].bytes.at(0), 0xFF);
  EXPECT_TRUE(first[3].bytes.empty());  // counted, delivered without a thumbnail
  EXPECT_EQ(progress.texts.back(), "4/4");
  EXPECT_EQ(progress.done, (std::vector<int>{1, 2, 3, 4}));

  // The second job takes every made thumbnail from the cache, byte for byte.
  const auto second = run();
  EXPECT_EQ(made, 0);
  EXPECT_EQ(cached, 3);
  ASSERT_EQ(second.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(second[i].bytes, first[i].bytes) << i;
}

// A list may name files of other folders by their full paths (the tagged list): each is read from
// its own folder and cached under that folder, never taken for the file of that name in the job's
// folder.
TEST_F(RendererTest, FilesOfOtherFoldersAreReadAndCachedWhereTheyLie) {
  test::TempDir other;
  image("same.png", 400, 300);  // the job's folder has a file of the same name: a JPEG thumbnail
  names.clear();
  {
    QImage im(20, 12, QImage::Format_RGB32);  // the tagged one is tiny: a BMP thumbnail
    im.fill(QColor(0, 0, 200));
    ASSERT_TRUE(im.save(qpath(other / "same.png"), "PNG"));
  }
  image("a.png", 100, 80);
  names = {"a.png", (other / "same.png").string()};

  const auto first = run();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(first[0].bytes.at(0), 0xFF);
  ASSERT_FALSE(first[1].bytes.empty());
  EXPECT_EQ(first[1].bytes.at(0), 'B');  // the other folder's file, not the job folder's

  ThumbCache look;
  look.setCacheDir(settings.CacheThumbsDir);
  ASSERT_TRUE(look.OpenCacheRoot(CacheMode::FastCacheView));
  ASSERT_TRUE(look.OpenFolderStorage(FolderKey(qpath(other.path())), CacheMode::FastCacheView));
  EXPECT_EQ(look.ReadThumb("same.png", 100000), first[1].bytes);
  ASSERT_TRUE(look.OpenFolderStorage(FolderKey(qpath(pics.path())), CacheMode::FastCacheView));
  EXPECT_TRUE(look.HasThumb("a.png"));
  EXPECT_FALSE(look.HasThumb("same.png"));
  look.Release();

  // The next job finds both in the cache, each under its own folder.
  const auto second = run();
  EXPECT_EQ(cached, 2);
  EXPECT_EQ(made, 0);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[1].bytes, first[1].bytes);
}

// A thumbnail cached before its file last changed is made again; the cache file's format tells no
// date per thumbnail, but its own last write bounds them all.
TEST_F(RendererTest, AThumbnailCachedBeforeItsFileChangedIsMadeAgain) {
  image("a.png", 100, 80);
  // Of the size the 72 x 54 box gives a.png: a thumbnail of another size is made again anyway.
  const std::vector<std::uint8_t> old = noiseJpeg(67, 54);
  const auto now = std::time(nullptr);
  const struct {
    const char* what;
    std::time_t fileTime;
    bool madeAgain;
  } cases[] = {
      {"file older than the cache file", now - 7200, false},
      {"file written after the cache file", now - 60, true},
      {"file dated in the future", now + 86400, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(cacheDir / kCacheFileName);
    ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Renderer));
    ASSERT_TRUE(cache.CreateFolderStorage(FolderKey(qpath(pics.path())), CacheMode::Renderer));
    ASSERT_TRUE(cache.WriteThumb("a.png", old.data(), old.size()));
    cache.Commit();
    cache.Release();
    const utimbuf cacheTime{now - 3600, now - 3600};
    ASSERT_EQ(utime((cacheDir / kCacheFileName).c_str(), &cacheTime), 0);
    const utimbuf fileTime{c.fileTime, c.fileTime};
    ASSERT_EQ(utime((pics / "a.png").c_str(), &fileTime), 0);

    const auto calls = run();
    ASSERT_EQ(calls.size(), 1u) << c.what;
    EXPECT_EQ(made, c.madeAgain ? 1 : 0) << c.what;
    EXPECT_EQ(calls[0].bytes != old, c.madeAgain) << c.what;
    if (!c.madeAgain) continue;
    // The new thumbnail took the old one's place, and counts as current from now on.
    run();
    EXPECT_EQ(made, 0) << c.what;
    EXPECT_EQ(cached, 1) << c.what;
  }
}

TEST(JobEntries, AFullPathNamesItsOwnFolder) {
  const struct {
    const char* entry;
    const char* folder;
    const char* name;
    const char* path;
  } cases[] = {
      {"a.jpg", "/pics", "a.jpg", "/pics/a.jpg"},
      {"/other/b.jpg", "/other", "b.jpg", "/other/b.jpg"},
      {"/top.jpg", "/", "top.jpg", "/top.jpg"},
      {"/x/y/z.jpg", "/x/y", "z.jpg", "/x/y/z.jpg"},
  };
  for (const auto& c : cases) {
    const FolderAndName at = folderAndName("/pics", c.entry);
    EXPECT_EQ(at.folder, c.folder) << c.entry;
    EXPECT_EQ(at.name, c.name) << c.entry;
    EXPECT_EQ(joinNative("/pics", c.entry), c.path) << c.entry;
  }
}

TEST_F(RendererTest, AbortAfterThreeFilesGivesExactlyFourCalls) {
  for (int i = 0; i < 12; ++i) image("f" + std::to_string(i) + ".png", 100, 80);
  const auto calls = run(3, 4);
  EXPECT_EQ(calls.size(), 4u);
}

TEST_F(RendererTest, LongCachedThumbnailsPassWholeAndLockedCachesStillMake) {
  // A large thumbnail already in the cache comes back whole, not cut at 10000 bytes (one of the
  // box's size: one of another size is made again).
  settings.ThumbW = 200;
  settings.ThumbH = 150;
  image("a.png", 100, 80);
  const std::vector<std::uint8_t> big = noiseJpeg(200, 150);
  ASSERT_GT(big.size(), 12000u);
  ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Renderer));
  ASSERT_TRUE(cache.CreateFolderStorage(FolderKey(qpath(pics.path())), CacheMode::Renderer));
  ASSERT_TRUE(cache.WriteThumb("a.png", big.data(), big.size()));
  cache.Commit();
  cache.Release();
  auto calls = run();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].bytes, big);

  // While another handle holds the cache file, the thumbnails are made without it.
  ThumbCache holder;
  holder.setCacheDir(settings.CacheThumbsDir);
  ASSERT_TRUE(holder.OpenCacheRoot(CacheMode::Renderer));
  calls = run();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(made, 1);
  ASSERT_FALSE(calls[0].bytes.empty());
  EXPECT_NE(calls[0].bytes, big);
  holder.Release();
  // ... and the held cache was left as it was, not replaced by an empty one.
  ASSERT_TRUE(holder.OpenCacheRoot(CacheMode::FastCacheView));
  ASSERT_TRUE(holder.OpenFolderStorage(FolderKey(qpath(pics.path())), CacheMode::FastCacheView));
  EXPECT_EQ(holder.ReadThumb("a.png", 100000), big);
  holder.Release();

  // A cache folder where no file can be made (here: a path under a plain file) still gives the
  // thumbnails, and the job ends normally.
  settings.CacheThumbsDir = qpath(pics.write("not-a-folder", "x") / "cache");
  cache.setCacheDir(settings.CacheThumbsDir);
  calls = run();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(calls[0].bytes.at(0), 0xFF);
}

// A cache file that is sound but cannot be written here is read, and kept as it is: its thumbnails
// are shown, the others made without being kept. Only a file that is no cache file is replaced.
TEST_F(RendererTest, ASoundCacheThatCannotBeWrittenIsReadAndKept) {
  image("a.png", 100, 80);
  run();  // a.png's thumbnail in the cache
  ASSERT_EQ(made, 1);
  image("b.png", 60, 40, QColor(20, 40, 200));
  const std::filesystem::path file = cache.cachePath().toStdString();
  const std::string sound = test::readFile(file);
  const struct {
    const char* what;
    std::string bytes;
    bool kept;
    int cachedThumbs;
  } cases[] = {
      {"sound", sound, true, 1},
      {"no cache file", "not a compound file\n", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    cacheDir.write("PXM70.TDB", c.bytes);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    std::vector<DirectLink::Call> calls;
    {
      const AsPlainUser plain;
      calls = run();
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].bytes.empty());
    EXPECT_FALSE(calls[1].bytes.empty());
    EXPECT_EQ(cached, c.cachedThumbs);
    EXPECT_EQ(made, 2 - c.cachedThumbs);
    EXPECT_EQ(test::readFile(file) == c.bytes, c.kept);
    if (!c.kept) {  // the new file holds both thumbnails
      run();
      EXPECT_EQ(cached, 2);
    }
  }
}

// A job lets the cache file go before it says it is done, whether it ran to its end or was
// stopped: the window, which stops the job to rename or forget thumbnails, opens the file next.
TEST_F(RendererTest, TheCacheFileIsFreeOnceTheJobSaysItIsDone) {
  image("a.png", 100, 80);
  image("b.png", 100, 80, QColor(20, 40, 200));
  struct Link : DirectLink {
    using DirectLink::DirectLink;
    void setAbortDone() override {
      ThumbCache other;
      other.setCacheDir(cacheDir);
      cacheFree = other.OpenCacheRoot(CacheMode::Maintenance);
      other.Release();
      DirectLink::setAbortDone();
    }
    QString cacheDir;
    bool cacheFree = false;
  };
  for (const int stopAfter : {-1, 1}) {
    SCOPED_TRACE(stopAfter);
    RecordingView view;
    BitmapStore store(staging(2, 2), &view);
    Link link(store, stopAfter);
    link.cacheDir = settings.CacheThumbsDir;
    ThumbMain renderer(link, &progress, settings, cache, false);
    renderer.setHelperThreads(1);
    renderer.PathImage = pics.path().string();
    renderer.ArrFiles = ThumbJobDriver::BuildPositionList(names);
    renderer.RunThumbJob();
    EXPECT_TRUE(store.AbortDone);
    EXPECT_TRUE(link.cacheFree);
  }
}

// A cache file whose structure is damaged (here the root's tree of folders links out of range, so
// that no folder's storage can be read) is not written into, which would keep the new folder alone:
// it is set aside whole beside the new cache file.
TEST_F(RendererTest, ADamagedCacheFileIsSetAsideAndANewOneMade) {
  image("a.png", 100, 80);
  run();
  ASSERT_EQ(made, 1);
  const std::filesystem::path file = cache.cachePath().toStdString();
  std::string damaged = test::readFile(file);
  {
    using namespace cfb::format;
    auto* b = reinterpret_cast<std::uint8_t*>(damaged.data());
    le::store32(b + (le::load32(b + kHeaderFirstDirSector) + 1) * 512 + kDirChild, 0x10000);
  }
  cacheDir.write("PXM70.TDB", damaged);

  const auto calls = run();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].bytes.empty());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(test::readFile(file.string() + ".damaged"), damaged);
  // The new file is sound and keeps what this job made.
  {
    auto root = cfb::Storage::open(file.string(), {cfb::Access::Read, false, false});
    ASSERT_TRUE(root);
    EXPECT_TRUE(cfb::checkStructure(root.value).sound());
  }
  run();
  EXPECT_EQ(cached, 1);
}

// A cached thumbnail that does not decode, or whose stream is there but empty, is made again from
// its file and replaced in the cache: the next job takes it from there.
TEST_F(RendererTest, ADamagedCachedThumbnailIsMadeAgainAndReplaced) {
  image("a.png", 100, 80);
  image("b.png", 100, 80, QColor(20, 40, 200));
  const auto good = run();
  ASSERT_EQ(made, 2);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"garbage", "not a picture at all"},
      {"empty stream", ""},
      {"JPEG cut after its header",
       std::string(good[0].bytes.begin(), good[0].bytes.begin() + 200)},
      {"JPEG cut near its end", std::string(good[0].bytes.begin(), good[0].bytes.end() - 10)},
      {"BMP header only", "BM" + std::string(52, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto root = cfb::Storage::open(cache.cachePath().toStdString(),
                                     {cfb::Access::ReadWrite, false, false});
      ASSERT_TRUE(root);
      auto folder = root.value.openStorage(cfb::toName(FolderKey(qpath(pics.path())).toStdString()),
                                           {cfb::Access::ReadWrite, false, false});
      ASSERT_TRUE(folder);
      const std::u16string key = cfb::toName(CacheKey("a.png").toStdString());
      ASSERT_EQ(folder.value.destroyElement(key), cfb::Error::None);
      auto stream = folder.value.createStream(key, {cfb::Access::ReadWrite, false, false});
      ASSERT_TRUE(stream);
      ASSERT_EQ(stream.value.write(0, c.bytes.data(), c.bytes.size()), cfb::Error::None);
      ASSERT_EQ(root.value.commit(), cfb::Error::None);
    }
    auto calls = run();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].bytes, good[0].bytes);
    EXPECT_EQ(calls[1].bytes, good[1].bytes);
    EXPECT_EQ(made, 1);
    calls = run();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(cached, 2);
    EXPECT_EQ(calls[0].bytes, good[0].bytes);
  }
}

// After a change of the thumbnail size, the thumbnails cached at another size are made again at
// the new one and take the old ones' place; those the new size would make alike are kept, and a
// picture smaller than the box, kept at its own size, is not made again on every visit.
TEST_F(RendererTest, ThumbnailsCachedAtAnotherSizeAreMadeAgainAtTheCurrentOne) {
  image("wide.png", 400, 300);
  image("tall.png", 300, 400);
  image("mid.png", 100, 80);   // larger than 72 x 54, smaller than 120 x 90
  image("small.png", 40, 30);  // smaller than every box here
  auto sizes = [](const std::vector<DirectLink::Call>& calls) {
    std::vector<QSize> out;
    for (const auto& c : calls) out.push_back(ThumbPixelSize(c.bytes));
    return out;
  };
  settings.ThumbW = 72;
  settings.ThumbH = 54;
  std::vector<QSize> cachedSizes = sizes(run());
  ASSERT_EQ(made, 4);
  const struct { int w, h; } boxes[] = {{120, 90}, {48, 36}, {72, 96}, {72, 54}, {72, 54}};
  for (const auto& box : boxes) {
    SCOPED_TRACE(std::to_string(box.w) + "x" + std::to_string(box.h));
    settings.ThumbW = box.w;
    settings.ThumbH = box.h;
    // What this size makes of each picture, without the cache.
    settings.CacheThumbs = false;
    const std::vector<QSize> fresh = sizes(run());
    settings.CacheThumbs = true;
    int differ = 0;
    for (std::size_t i = 0; i < fresh.size(); ++i) differ += fresh[i] != cachedSizes[i] ? 1 : 0;

    EXPECT_EQ(sizes(run()), fresh);
    EXPECT_EQ(made, differ);
    run();  // now all at this size, taken from the cache
    EXPECT_EQ(made, 0);
    EXPECT_EQ(cached, 4);
    cachedSizes = fresh;
  }
}

// A JPEG whose EXIF segment says it is shown turned a quarter clockwise (Orientation 6).
std::vector<std::uint8_t> turnedJpeg(int w, int h) {
  QImage im(w, h, QImage::Format_RGB32);
  im.fill(QColor(30, 200, 40));
  std::vector<std::uint8_t> jpeg;
  EXPECT_TRUE(wrjpgstreamdib(jpeg, 90, Dib::fromImage(im)));
  const std::uint8_t app1[] = {0xFF, 0xE1, 0,  34, 'E', 'x', 'i', 'f', 0, 0,  // segment, EXIF id
                               'I',  'I',  42, 0,  8,   0,   0,   0,          // TIFF header
                               1,    0,                                       // one entry
                               0x12, 0x01, 3,  0,  1,   0,   0,   0,   6, 0, 0, 0,  // Orientation 6
                               0,    0,    0,  0};                                  // no next IFD
  jpeg.insert(jpeg.begin() + 2, std::begin(app1), std::end(app1));
  return jpeg;
}

TEST_F(RendererTest, ThumbnailsCachedBeforeTheyWereUprightAreMadeAgainOnce) {
  const std::vector<std::uint8_t> turned = turnedJpeg(160, 100);
  pics.write("turned.jpg", std::string(turned.begin(), turned.end()));
  names.push_back("turned.jpg");
  image("flat.png", 160, 100);
  const auto upright = run();
  ASSERT_EQ(made, 2);
  // Shown turned: taller than wide.
  const Dib first = DecodeThumbStream(upright[0].bytes);
  ASSERT_FALSE(first.isNull());
  EXPECT_LT(first.width(), first.height());

  // A cache from before: the turned photo's thumbnail made as stored, and no upright mark.
  QImage stored(72, 45, QImage::Format_RGB32);
  stored.fill(QColor(30, 200, 40));
  std::vector<std::uint8_t> old;
  ASSERT_TRUE(wrjpgstreamdib(old, 90, Dib::fromImage(stored)));
  {
    auto root =
        cfb::Storage::open(cache.cachePath().toStdString(), {cfb::Access::ReadWrite, false, false});
    ASSERT_TRUE(root);
    auto folder = root.value.openStorage(cfb::toName(FolderKey(qpath(pics.path())).toStdString()),
                                         {cfb::Access::ReadWrite, false, false});
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder.value.destroyElement(kUprightStreamName), cfb::Error::None);
    const std::u16string key = cfb::toName(CacheKey("turned.jpg").toStdString());
    ASSERT_EQ(folder.value.destroyElement(key), cfb::Error::None);
    auto stream = folder.value.createStream(key, {cfb::Access::ReadWrite, false, false});
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream.value.write(0, old.data(), old.size()), cfb::Error::None);
    ASSERT_EQ(root.value.commit(), cfb::Error::None);
  }
  auto calls = run();
  EXPECT_EQ(made, 1);  // the turned photo only; the flat one's thumbnail was right already
  EXPECT_EQ(cached, 1);
  EXPECT_EQ(calls[0].bytes, upright[0].bytes);
  EXPECT_EQ(calls[1].bytes, upright[1].bytes);
  // The folder is marked now: nothing is made again.
  calls = run();
  EXPECT_EQ(made, 0);
  EXPECT_EQ(cached, 2);
  EXPECT_EQ(calls[0].bytes, upright[0].bytes);
}

}  // namespace
}  // namespace corvane8

namespace corvane8 {
namespace {

TEST(GridMetrics, ColumnsRowsAndFirstBatch) {
  Settings s;
  s.ThumbW = 72;
  s.ThumbH = 54;
  s.MarginW = 10;
  s.MarginH = 20;
  GridGeometry g = GridMetrics(300, 400, 10, s);
  EXPECT_EQ(g.CW, 92);
  EXPECT_EQ(g.CH, 94);
  EXPECT_EQ(g.C, 3);
  EXPECT_EQ(g.R, 4);
  EXPECT_EQ(g.V, 5);            // 4.26 rounded up
  EXPECT_EQ(g.firstBatch, 10);  // 3 * 10 = 30 is not below 10
  EXPECT_EQ(g.V1, 6);
  EXPECT_EQ(GridMetrics(300, 400, 100, s).firstBatch, 30);
  g = GridMetrics(50, 400, 10, s);  // narrower than a cell: widened
  EXPECT_EQ(g.boxWidth, 92);
  EXPECT_EQ(g.C, 1);
  EXPECT_EQ(g.R, 11);
  EXPECT_EQ(GridMetrics(300, 400, 6, s).R, 3);
}

}  // namespace
}  // namespace corvane8
