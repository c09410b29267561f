#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>

#include "tests/test_support.h"
#include "thumbs/cache_file.h"
#include "thumbs/make_thumbs.h"
#include "thumbs/native_name.h"
#include "thumbs/thumb_jobs.h"

namespace corvane8 {
namespace {

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

class ThreadCheckingView : public StoreView {
 public:
  void PrepareThumbGrid(bool) override {
    check();
    surface = true;
  }
  bool hasCellSurface() const override { return surface; }
  void releaseWorker() override { check(); }
  void setFileStatus(const QString& text) override {
    check();
    status = text;
  }
  void check() {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++wrongThread;
  }
  bool surface = false;
  int wrongThread = 0;
  QString status;
};

class ThumbJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureCoreApplication();
    settings.ThumbW = 72;
    settings.ThumbH = 54;
    settings.MarginW = 10;
    settings.MarginH = 20;
    settings.CacheThumbs = true;
    settings.CacheThumbsDir = qpath(cacheDir.path());
    for (int i = 0; i < 9; ++i) {
      QImage im(120 + i, 90, QImage::Format_RGB32);
      im.fill(QColor(20 * i, 100, 200));
      const std::string name = "img" + std::to_string(i) + ".png";
      ASSERT_TRUE(im.save(qpath(pics / name), "PNG"));
      input.names.push_back(name);
    }
    input.folder = pics.path().string();
    input.staging.MaxCols = 3;
    input.staging.NumBlits = 6;
  }

  // Pictures "big0.png"... added to the job: enough of them, and large enough, that a job is still
  // running when the test acts on it.
  void addBigPictures(int count, int width, int height) {
    for (int i = 0; i < count; ++i) {
      QImage im(width, height, QImage::Format_RGB32);
      im.fill(QColor(i, 50, 100));
      const std::string name = "big" + std::to_string(i) + ".png";
      ASSERT_TRUE(im.save(qpath(pics / name), "PNG"));
      input.names.push_back(name);
    }
  }

  // Runs the event loop until the driver reports the job's end (or a generous bound passes).
  bool waitForJob(ThumbJobDriver& driver) {
    QEventLoop loop;
    QObject::connect(&driver, &ThumbJobDriver::jobFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    loop.exec();
    return t.elapsed() < 60000;
  }

  test::TempDir pics;
  test::TempDir cacheDir;
  Settings settings;
  JobInput input;
  std::vector<std::pair<QString, QString>> warnings;
  ThumbJobDriver::Warn warn = [this](const QString& c, const QString& t) {
    warnings.push_back({c, t});
  };
};

TEST_F(ThumbJobsTest, SingleAndMultiThreadModesFillTheStoreInTheWindowThread) {
  for (const ThumbThreadMode mode : {ThumbThreadMode::SingleThread, ThumbThreadMode::MultiThread}) {
    ThreadCheckingView view;
    ThumbJobDriver driver(&view, nullptr, warn);
    settings.ThreadMode = mode;
    driver.setSettings(settings);
    driver.StartThumbJob(true, true, input);
    ASSERT_NE(driver.store(), nullptr);
    ASSERT_TRUE(waitForJob(driver));
    BitmapStore* store = driver.store();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->PicNum, 9);
    EXPECT_TRUE(store->AbortDone);
    for (int p = 1; p <= 9; ++p) EXPECT_EQ(store->slot(p).at(0), 0xFF) << p;
    EXPECT_EQ(view.wrongThread, 0);
    EXPECT_TRUE(view.status.startsWith("9 Thumbnails processed in "));
    EXPECT_FALSE(driver.workerRunning());
  }
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ThumbJobsTest, NothingStartsWhenNotAllowedOrHiddenOrEmpty) {
  ThreadCheckingView view;
  ThumbJobDriver driver(&view, nullptr, warn);
  driver.setSettings(settings);
  driver.StartThumbJob(false, true, input);
  EXPECT_EQ(driver.store(), nullptr);
  driver.StartThumbJob(true, false, input);
  EXPECT_EQ(driver.store(), nullptr);
  JobInput empty = input;
  empty.names.clear();
  driver.StartThumbJob(true, true, empty);
  EXPECT_EQ(driver.store(), nullptr);
}

TEST_F(ThumbJobsTest, ASecondJobReplacesTheFirstInMultiThreadMode) {
  // Many files so that the first job is still running when the second starts.
  addBigPictures(60, 900, 700);
  ThreadCheckingView view;
  ThumbJobDriver driver(&view, nullptr, warn);
  settings.ThreadMode = ThumbThreadMode::MultiThread;
  driver.setSettings(settings);
  driver.setHelperThreads(1);
  driver.StartThumbJob(true, true, input);
  QThread::msleep(100);
  QCoreApplication::processEvents();
  BitmapStore* first = driver.store();
  ASSERT_NE(first, nullptr);

  JobInput second = input;
  second.names.resize(5);
  QElapsedTimer t;
  t.start();
  driver.StartThumbJob(true, true, second);
  EXPECT_LT(t.elapsed(), 5000);
  ASSERT_TRUE(waitForJob(driver));
  ASSERT_NE(driver.store(), nullptr);
  EXPECT_EQ(driver.store()->PicNum, 5);
  EXPECT_EQ(driver.store()->NumPics, 5);
  EXPECT_EQ(view.wrongThread, 0);
}

// Names are the file system's bytes all the way to the decoder, the cache key and the worker's
// frames: a Latin-1 name (not UTF-8) gets its thumbnail in every mode, and the cache keeps it.
TEST_F(ThumbJobsTest, NamesThatAreNotUtf8GetThumbnailsInEveryMode) {
  const std::string latin1 = "caf\xE9.png";
  {
    QImage im(200, 150, QImage::Format_RGB32);
    im.fill(Qt::red);
    ASSERT_TRUE(im.save(qpath(pics / "tmp.png"), "PNG"));
    std::filesystem::rename(pics / "tmp.png", pics / latin1);
  }
  input.names.insert(input.names.begin() + 2, latin1);
  test::ScopedEnv config("XDG_CONFIG_HOME", cacheDir.path().string());
  for (const ThumbThreadMode mode : {ThumbThreadMode::SingleThread, ThumbThreadMode::MultiThread,
                                     ThumbThreadMode::ExternalTask}) {
    std::filesystem::remove(cacheDir / "PXM70.TDB");
    ThreadCheckingView view;
    ThumbJobDriver driver(&view, nullptr, warn);
    settings.ThreadMode = mode;
    driver.setSettings(settings);
#ifdef CORVANE8_THUMBWORKER
    driver.setExternalWorker(QStringLiteral(CORVANE8_THUMBWORKER));
#endif
    driver.StartThumbJob(true, true, input);
    ASSERT_TRUE(waitForJob(driver)) << int(mode);
    ASSERT_NE(driver.store(), nullptr);
    EXPECT_EQ(driver.store()->PicNum, 10);
    EXPECT_EQ(driver.store()->slot(3).at(0), 0xFF) << "mode " << int(mode);

    ThumbCache cache;
    cache.setCacheDir(settings.CacheThumbsDir);
    ASSERT_TRUE(cache.OpenCacheRoot(CacheMode::FastCacheView));
    ASSERT_TRUE(cache.OpenFolderStorage(FolderKey(qpath(pics.path())), CacheMode::FastCacheView));
    EXPECT_EQ(cache.ReadThumb(cacheTextOf(latin1), 1 << 20), driver.store()->slot(3)) << int(mode);
    // Its key is made of its own bytes, not of the replacement character a text reading gives.
    EXPECT_FALSE(cache.HasThumb(QString::fromUtf8(latin1.data(), qsizetype(latin1.size()))));
  }
  EXPECT_TRUE(warnings.empty());
}

// A listing that arrives while the driver waits for a job to stop (a second key press in the folder
// tree) runs inside that wait. Whatever it holds, the outer listing must not use what the nested
// one dropped, and no store may receive the thumbnails of another folder.
TEST_F(ThumbJobsTest, AListingInsideAnAbortLeavesOneConsistentJob) {
  addBigPictures(40, 1200, 900);
  test::TempDir other;
  for (int i = 0; i < 3; ++i) {
    QImage im(30, 20, QImage::Format_RGB32);
    im.fill(Qt::green);
    ASSERT_TRUE(im.save(qpath(other / ("o" + std::to_string(i) + ".png")), "PNG"));
  }
  JobInput nonEmpty;
  nonEmpty.folder = other.path().string();
  nonEmpty.names = {"o0.png", "o1.png", "o2.png"};
  nonEmpty.staging.MaxCols = 3;
  nonEmpty.staging.NumBlits = 3;
  JobInput unreadable = nonEmpty;
  unreadable.folder = (other / "gone").string();
  struct Case {
    const char* name;
    const JobInput* nested;  // null: the nested listing is empty and starts no job
  };
  const Case cases[] = {{"empty", nullptr}, {"non-empty", &nonEmpty}, {"unreadable", &unreadable}};
  for (const Case& c : cases) {
    ThreadCheckingView view;
    ThumbJobDriver driver(&view, nullptr, warn);
    settings.ThreadMode = ThumbThreadMode::MultiThread;
    driver.setSettings(settings);
    driver.setHelperThreads(1);
    driver.StartThumbJob(true, true, input);
    ASSERT_NE(driver.store(), nullptr);
    bool nestedRan = false;
    QTimer::singleShot(0, &driver, [&] {
      nestedRan = true;
      driver.AbortThumbJob();
      if (c.nested) driver.StartThumbJob(true, true, *c.nested);
    });
    // The outer listing: stop the running job, then start the job of its own (smaller) folder.
    driver.AbortThumbJob();
    JobInput outer = input;
    outer.names.resize(5);
    driver.StartThumbJob(true, true, outer);
    EXPECT_TRUE(nestedRan) << c.name;
    ASSERT_NE(driver.store(), nullptr) << c.name;
    ASSERT_TRUE(waitForJob(driver)) << c.name;
    BitmapStore* store = driver.store();
    ASSERT_NE(store, nullptr) << c.name;
    EXPECT_EQ(store->NumPics, 5) << c.name;
    EXPECT_EQ(store->PicNum, 5) << c.name;
    for (int p = 1; p <= 5; ++p) EXPECT_EQ(store->slot(p).at(0), 0xFF) << c.name << " " << p;
    EXPECT_TRUE(view.status.startsWith("5 Thumbnails processed in ")) << c.name;
    EXPECT_EQ(view.wrongThread, 0);
    EXPECT_FALSE(driver.workerRunning()) << c.name;
  }
}

// What a job makes is committed as it goes: a copy of the cache file taken while the job runs (what
// a kill at that moment would leave on disk) holds all but the last few thumbnails it had made.
TEST_F(ThumbJobsTest, AJobKilledHalfWayKeepsWhatItHadMade) {
  for (int i = 9; i < 49; ++i) {
    QImage im(40, 30, QImage::Format_RGB32);
    im.fill(QColor(4 * i, 60, 90));
    const std::string name = "img" + std::to_string(i) + ".png";
    ASSERT_TRUE(im.save(qpath(pics / name), "PNG"));
    input.names.push_back(name);
  }
  constexpr int kPace = 8;
  test::TempDir copyDir;
  const std::string folder = input.folder;
  const std::vector<std::string> names = input.names;
  // After every few thumbnails the store receives, the cache file is copied and the thumbnails
  // the copy holds are counted.
  class CopyingLink : public StoreLink {
   public:
    CopyingLink(const Settings& s, const std::filesystem::path& copies, const std::string& folder,
                const std::vector<std::string>& names)
        : settings_(s), copies_(copies), folder_(folder), names_(names) {}
    StoreSnapshot read() override {
      StoreSnapshot snap;
      snap.NumPics = std::int32_t(names_.size());
      return snap;
    }
    bool ThumbsDisplay(std::int32_t, const std::uint8_t*, std::int32_t) override {
      if (++delivered % 5 != 0) return true;
      std::filesystem::copy_file(
          std::filesystem::path(settings_.CacheThumbsDir.toStdString()) / "PXM70.TDB",
          copies_ / "PXM70.TDB", std::filesystem::copy_options::overwrite_existing);
      ThumbCache copy;
      copy.setCacheDir(qpath(copies_));
      int held = 0;
      if (copy.OpenCacheRoot(CacheMode::FastCacheView) &&
          copy.OpenFolderStorage(FolderKey(cacheTextOf(folder_)), CacheMode::FastCacheView))
        for (const std::string& name : names_) held += copy.HasThumb(cacheTextOf(name)) ? 1 : 0;
      copy.Release();
      seen.push_back({delivered, held});
      return true;
    }
    void setAbortDone() override {}
    int delivered = 0;
    std::vector<std::pair<int, int>> seen;  // (thumbnails delivered, thumbnails in the copy)

   private:
    const Settings& settings_;
    std::filesystem::path copies_;
    std::string folder_;
    std::vector<std::string> names_;
  } link(settings, copyDir.path(), folder, names);

  ThumbCache cache;
  cache.setCacheDir(settings.CacheThumbsDir);
  ThumbMain renderer(link, nullptr, settings, cache, false);
  renderer.setHelperThreads(1);
  renderer.setCommitPace(kPace, std::chrono::hours(1));
  renderer.PathImage = folder;
  renderer.ArrFiles = ThumbJobDriver::BuildPositionList(names);
  renderer.RunThumbJob();

  ASSERT_EQ(link.delivered, 49);
  ASSERT_FALSE(link.seen.empty());
  for (const auto& [delivered, held] : link.seen)
    EXPECT_GT(held, delivered - kPace) << "after " << delivered << " thumbnails";
  EXPECT_EQ(renderer.cacheOutcome().stored, 49);
  EXPECT_EQ(renderer.cacheOutcome().notStored, 0);
}

#ifdef CORVANE8_TEST_THUMBWORKER
// The external worker with a decoder that dies or hangs on one file while it decodes ahead of what
// it has sent.
class ExternalWorkerTest : public ThumbJobsTest {
 protected:
  void SetUp() override {
    ThumbJobsTest::SetUp();
    // More files, big enough that the helper threads run well ahead of what has been sent.
    for (int i = 9; i < 30; ++i) {
      QImage im(640, 480, QImage::Format_RGB32);
      im.fill(QColor(5 * i, 100, 200));
      const std::string name = "img" + std::to_string(i) + ".png";
      ASSERT_TRUE(im.save(qpath(pics / name), "PNG"));
      input.names.push_back(name);
    }
    settings.ThreadMode = ThumbThreadMode::ExternalTask;
  }
  std::unique_ptr<ThumbJobDriver> driver(ThreadCheckingView& view) {
    auto d = std::make_unique<ThumbJobDriver>(&view, nullptr, warn);
    d->setSettings(settings);
    d->setFastCache(true);  // the external worker is used all the same
    d->setExternalWorker(QStringLiteral(CORVANE8_TEST_THUMBWORKER));
    return d;
  }
  bool cached(const std::string& name) {
    ThumbCache cache;
    cache.setCacheDir(settings.CacheThumbsDir);
    return cache.OpenCacheRoot(CacheMode::FastCacheView) &&
           cache.OpenFolderStorage(FolderKey(qpath(pics.path())), CacheMode::FastCacheView) &&
           cache.HasThumb(QString::fromStdString(name));
  }
  // Every file but `bad` has its thumbnail in the store and in the cache file; `bad` has none.
  void expectAllBut(const BitmapStore& store, int bad) {
    EXPECT_EQ(store.PicNum, 30);
    for (int p = 1; p <= 30; ++p) {
      const std::string name = "img" + std::to_string(p - 1) + ".png";
      if (p - 1 == bad) {
        EXPECT_TRUE(store.slot(p).empty()) << "the file the worker died on has none";
        EXPECT_FALSE(cached(name));
      } else {
        EXPECT_EQ(store.slot(p).size() > 1 ? store.slot(p)[0] : 0, 0xFF) << "innocent " << name;
        EXPECT_TRUE(cached(name)) << "kept " << name;
      }
    }
  }
  // The thumbnails of the listing that the cache file in `dir` holds.
  int cachedCount(const std::filesystem::path& dir) {
    ThumbCache cache;
    cache.setCacheDir(qpath(dir));
    if (!cache.OpenCacheRoot(CacheMode::FastCacheView) ||
        !cache.OpenFolderStorage(FolderKey(qpath(pics.path())), CacheMode::FastCacheView))
      return 0;
    int held = 0;
    for (const std::string& name : input.names) held += cache.HasThumb(cacheTextOf(name)) ? 1 : 0;
    return held;
  }
  MakeThumbsOptions makeThumbsOptions(ThumbThreadMode mode) {
    MakeThumbsOptions options;
    options.folder = pics.path().string();
    options.settings = settings;
    options.settings.ThreadMode = mode;
    options.settings.FileTypes[0] = QStringLiteral("PNG");
    options.externalWorker = QStringLiteral(CORVANE8_TEST_THUMBWORKER);
    return options;
  }
  struct Run {
    int status = -1;
    std::string out;
    std::string err;
  };
  Run makeThumbs(const MakeThumbsOptions& options) {
    test::TempDir outDir;
    std::FILE* out = std::fopen((outDir / "out").c_str(), "w+");
    std::FILE* err = std::fopen((outDir / "err").c_str(), "w+");
    Run run;
    run.status = runMakeThumbs(options, out, err);
    std::fclose(out);
    std::fclose(err);
    run.out = test::readFile(outDir / "out");
    run.err = test::readFile(outDir / "err");
    return run;
  }
  // The number before `what` in `text` ("12 thumbnails stored in"), or -1.
  static int countBefore(const std::string& text, const std::string& what) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("([0-9]+) " + what))) return -1;
    return std::stoi(m[1].str());
  }
  test::ScopedEnv config{"XDG_CONFIG_HOME", cacheDir.path().string()};
};

TEST_F(ExternalWorkerTest, ACrashWhileDecodingAheadCostsOnlyTheCulpritAndIsRemembered) {
  std::optional<test::ScopedEnv> poison;
  poison.emplace("CORVANE8_WORKER_CRASH_ON", "img20.png");
  {
    ThreadCheckingView view;
    auto d = driver(view);
    d->StartThumbJob(true, true, input);
    ASSERT_TRUE(waitForJob(*d));
    ASSERT_NE(d->store(), nullptr);
    expectAllBut(*d->store(), 20);
    EXPECT_TRUE(view.status.startsWith("30 Thumbnails processed in ")) << view.status.toStdString();
    EXPECT_TRUE(view.status.endsWith("; 1 file left without a thumbnail"))
        << view.status.toStdString();
  }
  // The next visit does not try that file again: no worker dies, and the closing text says that
  // a file was skipped, on every visit while it stays as it is; --make-thumbs fails for it.
  {
    std::filesystem::remove(cacheDir / "PXM70.TDB");
    ThreadCheckingView view;
    auto d = driver(view);
    d->StartThumbJob(true, true, input);
    ASSERT_TRUE(waitForJob(*d));
    ASSERT_NE(d->store(), nullptr);
    EXPECT_EQ(d->workerRestarts(), 0);
    expectAllBut(*d->store(), 20);
    EXPECT_TRUE(view.status.endsWith(" sec; 1 file skipped: it crashed the decoder before"))
        << view.status.toStdString();
  }
  const Run skipped = makeThumbs(makeThumbsOptions(ThumbThreadMode::ExternalTask));
  EXPECT_EQ(skipped.status, 2);
  EXPECT_NE(skipped.out.find(" sec; 1 file skipped: it crashed the decoder before\n"),
            std::string::npos)
      << skipped.out;
  // Once the file changes, it is tried again.
  poison.reset();
  {
    QImage im(300, 200, QImage::Format_RGB32);
    im.fill(Qt::blue);
    ASSERT_TRUE(im.save(qpath(pics / "img20.png"), "PNG"));
  }
  const Run changed = makeThumbs(makeThumbsOptions(ThumbThreadMode::ExternalTask));
  EXPECT_EQ(changed.status, 0) << changed.out << changed.err;
  EXPECT_NE(changed.out.find(" sec\n1 thumbnail stored in "), std::string::npos) << changed.out;
  EXPECT_TRUE(cached("img20.png"));
  EXPECT_TRUE(warnings.empty());
}

// A worker killed by a signal from outside (the out-of-memory killer, a user's kill) while a file
// is in its decoder: that file is not blamed; it and the rest are made by the next worker.
TEST_F(ExternalWorkerTest, AWorkerKilledFromOutsideBlamesNoFile) {
  const std::filesystem::path pidFile = cacheDir / "worker.pid";
  test::ScopedEnv slow("CORVANE8_WORKER_SLOW_ON", "img12.png");
  test::ScopedEnv pidEnv("CORVANE8_WORKER_PID_FILE", pidFile.string());
  for (const int signal : {SIGKILL, SIGTERM}) {
    std::filesystem::remove(cacheDir / "PXM70.TDB");
    std::filesystem::remove(pidFile);
    ThreadCheckingView view;
    auto d = driver(view);
    d->StartThumbJob(true, true, input);
    QElapsedTimer waited;
    waited.start();
    while (!std::filesystem::exists(pidFile) && waited.elapsed() < 60000) {
      QCoreApplication::processEvents();
      QThread::msleep(10);
    }
    ASSERT_TRUE(std::filesystem::exists(pidFile));
    // The other decoders finish what they took ahead (the slow file takes 5 s): the slow file is
    // the one in a decoder.
    QThread::msleep(2500);
    const int pid = std::stoi(test::readFile(pidFile));
    ASSERT_EQ(::kill(pid, signal), 0);
    ASSERT_TRUE(waitForJob(*d));
    ASSERT_NE(d->store(), nullptr);
    EXPECT_EQ(d->workerRestarts(), 1) << signal;
    expectAllBut(*d->store(), -1);
    EXPECT_TRUE(view.status.endsWith(" sec")) << view.status.toStdString();
    EXPECT_FALSE(std::filesystem::exists(cacheDir / "PXM70.failed")) << signal;
  }
  EXPECT_TRUE(warnings.empty());
}

// A worker slow to start (a loaded machine) is waited for; one that does not answer in time is
// ended and started once more; one that never answers is reported as not responding. No worker
// is left to be destroyed while it runs.
namespace {
std::vector<std::string> qtMessages;
void keepQtMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
  qtMessages.push_back(text.toStdString());
}
}  // namespace

TEST_F(ExternalWorkerTest, ASlowWorkerStartIsWaitedForAndTriedOnceMore) {
  const std::filesystem::path once = cacheDir / "started-once";
  struct Case {
    const char* name;
    const char* delayMs;
    bool onlyFirstStart;
    std::chrono::milliseconds helloWait;
    bool made;
  };
  const Case cases[] = {
      {"slower than a second", "1500", false, kWorkerHelloWait, true},
      // The wait is short for the test, but long enough for a sanitizer build's start on a
      // loaded machine.
      {"too slow the first time", "15000", true, std::chrono::milliseconds(5000), true},
      {"too slow every time", "15000", false, std::chrono::milliseconds(5000), false},
  };
  qtMessages.clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepQtMessage);
  for (const Case& c : cases) {
    std::filesystem::remove(cacheDir / "PXM70.TDB");
    std::filesystem::remove(once);
    warnings.clear();
    test::ScopedEnv delay("CORVANE8_WORKER_START_DELAY_MS", c.delayMs);
    test::ScopedEnv onlyOnce("CORVANE8_WORKER_START_DELAY_ONCE",
                             c.onlyFirstStart ? once.string() : std::string());
    {
      ThreadCheckingView view;
      auto d = driver(view);
      d->setWorkerHelloWait(c.helloWait);
      d->StartThumbJob(true, true, input);
      ASSERT_TRUE(waitForJob(*d)) << c.name;
      if (c.made) {
        ASSERT_NE(d->store(), nullptr) << c.name;
        expectAllBut(*d->store(), -1);
        EXPECT_TRUE(warnings.empty()) << c.name;
      } else {
        EXPECT_EQ(d->store(), nullptr) << c.name;
        ASSERT_EQ(warnings.size(), 1u) << c.name;
        EXPECT_EQ(warnings[0].first, "Multitasker");
        EXPECT_EQ(warnings[0].second, "Multitasker component is not responding.");
      }
    }
  }
  qInstallMessageHandler(previous);
  for (const std::string& m : qtMessages)
    EXPECT_EQ(m.find("Destroyed while process"), std::string::npos) << m;
}

// A cache folder on a file system that fills up: --make-thumbs says how many thumbnails it stored
// and why the rest were not, and fails; the cache file holds exactly what it said, in every mode.
TEST_F(ExternalWorkerTest, AFullFileSystemUnderTheCacheIsSaidAndFailsTheRun) {
  test::TempDir small;
  if (::mount("tmpfs", small.path().c_str(), "tmpfs", 0, "size=12k") != 0)
    GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small.path().string()};
  const std::string cacheFile = (small / "PXM70.TDB").string();
  for (const ThumbThreadMode mode : {ThumbThreadMode::SingleThread, ThumbThreadMode::MultiThread,
                                     ThumbThreadMode::ExternalTask}) {
    std::filesystem::remove(small / "PXM70.TDB");
    MakeThumbsOptions options = makeThumbsOptions(mode);
    options.settings.CacheThumbsDir = qpath(small.path());
    const Run run = makeThumbs(options);
    EXPECT_EQ(run.status, 3) << int(mode) << run.out << run.err;
    EXPECT_NE(run.out.find("30 Thumbnails processed in "), std::string::npos) << run.out;
    const int stored = countBefore(run.out, "thumbnails? stored in " + cacheFile);
    const int notStored = countBefore(
        run.err, "thumbnails? not stored in " + cacheFile + ": No space left on device");
    EXPECT_GE(stored, 0) << run.out;
    EXPECT_GT(notStored, 0) << run.err;
    EXPECT_EQ(stored + notStored, 30) << run.out << run.err;
    EXPECT_EQ(cachedCount(small.path()), stored) << int(mode);
  }
}

// Another instance holds the cache file: the job waits for it, within a bound, rather than making
// its thumbnails without keeping them; past the bound it says so and fails.
TEST_F(ExternalWorkerTest, ACacheFileHeldByAnotherInstanceIsWaitedForWithinABound) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    ThumbThreadMode mode;
    int releaseAfterMs;  // -1: held throughout
    milliseconds wait;
    int status;
  };
  const Case cases[] = {
      {"own thread, let go", ThumbThreadMode::MultiThread, 800, std::chrono::minutes(10), 0},
      {"worker process, let go", ThumbThreadMode::ExternalTask, 800, std::chrono::minutes(10), 0},
      {"own thread, held", ThumbThreadMode::MultiThread, -1, milliseconds(300), 3},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(cacheDir / "PXM70.TDB");
    ThumbCache holder;
    holder.setCacheDir(settings.CacheThumbsDir);
    ASSERT_TRUE(holder.CreateCacheRoot(CacheMode::Maintenance));
    if (c.releaseAfterMs >= 0) QTimer::singleShot(c.releaseAfterMs, [&] { holder.Release(); });
    MakeThumbsOptions options = makeThumbsOptions(c.mode);
    options.cacheLockWait = c.wait;
    const Run run = makeThumbs(options);
    holder.Release();
    EXPECT_EQ(run.status, c.status) << c.name << run.out << run.err;
    if (c.status == 0) {
      EXPECT_EQ(countBefore(run.out, "thumbnails stored in "), 30) << c.name << run.out;
      EXPECT_EQ(cachedCount(cacheDir.path()), 30) << c.name;
    } else {
      EXPECT_NE(run.err.find("30 thumbnails not stored in " + (cacheDir / "PXM70.TDB").string() +
                             ": the cache file is in use by another job or instance"),
                std::string::npos)
          << c.name << run.err;
      EXPECT_EQ(cachedCount(cacheDir.path()), 0) << c.name;
    }
  }
}

TEST_F(ExternalWorkerTest, AWorkerThatHangsIsEndedByTheWatchdog) {
  test::ScopedEnv hang("CORVANE8_WORKER_HANG_ON", "img11.png");
  ThreadCheckingView view;
  auto d = driver(view);
  d->setWorkerWatchdog(std::chrono::milliseconds(1500));
  d->StartThumbJob(true, true, input);
  ASSERT_TRUE(waitForJob(*d));
  ASSERT_NE(d->store(), nullptr);
  expectAllBut(*d->store(), 11);
  EXPECT_TRUE(view.status.endsWith("; 1 file left without a thumbnail"))
      << view.status.toStdString();
}

// A worker whose decoder dies on every file: after the allowed restarts the rest of the folder is
// left without thumbnails, and the closing text and --make-thumbs say so.
TEST_F(ExternalWorkerTest, AWorkerThatNeverWorksLeavesFilesWithoutThumbnailsAndSaysSo) {
  test::ScopedEnv poison("CORVANE8_WORKER_CRASH_ON", "*");
  const Run run = makeThumbs(makeThumbsOptions(ThumbThreadMode::ExternalTask));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out.rfind("30 Thumbnails processed in ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find(" sec; 30 files left without thumbnails\n"), std::string::npos) << run.out;
}

// A worker program that ends before it says it is ready, on both tries, cannot run here: that is
// a broken installation, said as one, and the run fails.
TEST_F(ExternalWorkerTest, AWorkerThatCannotRunIsABrokenInstallation) {
  MakeThumbsOptions options = makeThumbsOptions(ThumbThreadMode::ExternalTask);
  options.externalWorker = QStringLiteral("/bin/false");
  const Run run = makeThumbs(options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Missing component: Multitasker component is not properly installed. Verify the "
            "installation and restart the application\n");
}
#endif

TEST_F(ThumbJobsTest, AMissingExternalWorkerIsReported) {
  ThreadCheckingView view;
  ThumbJobDriver driver(&view, nullptr, warn);
  settings.ThreadMode = ThumbThreadMode::ExternalTask;
  driver.setSettings(settings);
  driver.setExternalWorker(qpath(pics / "no-such-worker"));
  driver.StartThumbJob(true, true, input);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].first, "Missing component");
  EXPECT_EQ(warnings[0].second,
            "Multitasker component is not properly installed.\r\nVerify the installation and "
            "restart the application");
  EXPECT_EQ(driver.store(), nullptr);
}

}  // namespace
}  // namespace corvane8
