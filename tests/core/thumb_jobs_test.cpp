#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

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
  test::ScopedEnv config{"XDG_CONFIG_HOME", cacheDir.path().string()};
};

TEST_F(ExternalWorkerTest, ACrashWhileDecodingAheadCostsOnlyTheCulpritAndIsRemembered) {
  test::ScopedEnv poison("CORVANE8_WORKER_CRASH_ON", "img20.png");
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
  // The next visit does not try that file again: no worker dies, and the closing text is plain.
  {
    std::filesystem::remove(cacheDir / "PXM70.TDB");
    ThreadCheckingView view;
    auto d = driver(view);
    d->StartThumbJob(true, true, input);
    ASSERT_TRUE(waitForJob(*d));
    ASSERT_NE(d->store(), nullptr);
    EXPECT_EQ(d->workerRestarts(), 0);
    expectAllBut(*d->store(), 20);
    EXPECT_TRUE(view.status.endsWith(" sec")) << view.status.toStdString();
  }
  EXPECT_TRUE(warnings.empty());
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

// A worker that dies before it makes anything, every time: after the allowed restarts the rest of
// the folder is left without thumbnails, and the closing text and --make-thumbs say so.
TEST_F(ExternalWorkerTest, AWorkerThatNeverWorksLeavesFilesWithoutThumbnailsAndSaysSo) {
  MakeThumbsOptions options;
  options.folder = pics.path().string();
  options.settings = settings;
  options.settings.FileTypes[0] = QStringLiteral("PNG");
  options.externalWorker = QStringLiteral("/bin/false");
  test::TempDir outDir;
  std::FILE* out = std::fopen((outDir / "out").c_str(), "w+");
  std::FILE* err = std::fopen((outDir / "err").c_str(), "w+");
  const int status = runMakeThumbs(options, out, err);
  std::fclose(out);
  std::fclose(err);
  EXPECT_EQ(status, 2);
  const std::string text = test::readFile(outDir / "out");
  EXPECT_EQ(text.rfind("30 Thumbnails processed in ", 0), 0u) << text;
  EXPECT_NE(text.find(" sec; 30 files left without thumbnails\n"), std::string::npos) << text;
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
