// The window's thumbnail engine: jobs started by listings, the progress strip, Fast Cache reads and
// file names that are not UTF-8, driven through the main window.

#include "mainwin/status_bar.h"
#include "mainwin/thumb_jobs_engine.h"
#include "tests/gui/main_window_fixture.h"

#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QTreeView>

#include <filesystem>

namespace corvane8 {
namespace {

using test::MainWindowTest;

// Written under a plain name and renamed, so that a name of any bytes keeps them.
void writePicture(const std::filesystem::path& file, int w, int h, QColor colour) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  const std::filesystem::path plain = file.parent_path() / "writing.png";
  ASSERT_TRUE(img.save(QString::fromStdString(plain.string()), "PNG"));
  std::filesystem::rename(plain, file);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class ThumbJobsEngineTest : public MainWindowTest {
 protected:
  std::unique_ptr<Frm_Main> window(const std::filesystem::path& folder) {
    normalWindow(1000, 700);
    showPanes(true, false, true);
    auto w = makeWindow(folder.string());
    auto engine = std::make_unique<ThumbJobsEngine>(w->thumbPane(), globals_);
    engine_ = engine.get();
    w->thumbPane().setThumbEngine(std::move(engine));
    return w;
  }
  bool waitForClosingText(Frm_Main& w, const QString& count) {
    return QTest::qWaitFor(
        [&] { return w.panelText(5).startsWith(count + QStringLiteral(" Thumbnails processed")); },
        30000);
  }
  ThumbJobsEngine* engine_ = nullptr;
};

TEST_F(ThumbJobsEngineTest, TheWindowCanGoWhileTheWorkerThreadStillRuns) {
  for (const char* n : {"a.png", "b.png"}) writePicture(pics_ / n, 300, 200, Qt::red);
  auto w = window(pics_);
  w->load();
  ASSERT_TRUE(waitForClosingText(*w, QStringLiteral("2")));
  ASSERT_TRUE(engine_->driver().workerRunning());
  // The worker's thread ends while the window goes, with the window's events running meanwhile;
  // none of them may reach a pane that has gone already (the sanitizer stops the run if one does).
  w.reset();
}

TEST_F(ThumbJobsEngineTest, FastCacheReadsTheCacheFileInEveryListing) {
  for (const char* n : {"a.png", "b.png"}) writePicture(pics_ / n, 300, 200, Qt::red);
  auto w = window(pics_);
  w->load();
  ASSERT_TRUE(waitForClosingText(*w, QStringLiteral("2")));
  const std::vector<std::uint8_t> made(engine_->thumbnail(1).begin(), engine_->thumbnail(1).end());
  ASSERT_GE(made.size(), 2u);

  // Two Fast Cache listings in a row: the second one's store may well take the first one's place
  // in memory, and must read the cache all the same.
  globals_.FastCache = true;
  for (int listing = 0; listing < 3; ++listing) {
    w->browse().ListFolder(pics_.string());
    ASSERT_TRUE(engine_->hasStore()) << listing;
    EXPECT_EQ(engine_->cachedThumbnail("a.png"), made) << "listing " << listing;
  }
  globals_.FastCache = false;
}

TEST_F(ThumbJobsEngineTest, ProgressIsPaintedAtMostOncePerIntervalAndEndsExact) {
  writePicture(pics_ / "a.png", 30, 20, Qt::red);
  auto w = window(pics_);
  w->load();
  ASSERT_TRUE(waitForClosingText(*w, QStringLiteral("1")));
  StatusBar* bar = w->statusBar1();
  PaintCounter counter(bar);
  // A burst of reports, as a renderer in the window's thread makes them: far fewer paints than
  // reports, and the strip ends on the last report.
  constexpr int kFiles = 2000;
  for (int i = 0; i < kFiles; ++i) engine_->DrawProgress(i, i + 1, kFiles);
  EXPECT_LE(counter.paints, 10);
  EXPECT_EQ(bar->progressText(), QStringLiteral("2000/2000"));

  // A job that stops part-way: its last report is shown, though it came right after another.
  const int before = counter.paints;
  for (int i = 0; i < 57; ++i) engine_->DrawProgress(i, i + 1, kFiles);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return bar->progressText() == QStringLiteral("57/2000"); }, 5000));
  EXPECT_LE(counter.paints - before, 10);
}

TEST_F(ThumbJobsEngineTest, FileNamesThatAreNotUtf8GetThumbnails) {
  // "café.png" in Latin-1: the é is the single byte E9, which is not UTF-8.
  const std::string latin1 = "caf\xE9.png";
  writePicture(pics_ / "plain.png", 300, 200, Qt::blue);
  writePicture(pics_ / latin1, 300, 200, Qt::red);
  auto w = window(pics_);
  w->load();
  for (const ThumbThreadMode mode : {ThumbThreadMode::SingleThread, ThumbThreadMode::MultiThread}) {
    globals_.settings.ThreadMode = mode;
    globals_.settings.CacheThumbs = mode == ThumbThreadMode::MultiThread;
    w->browse().ListFolder(pics_.string());
    ASSERT_TRUE(waitForClosingText(*w, QStringLiteral("2"))) << int(mode);
    for (int position = 1; position <= 2; ++position)
      EXPECT_GE(engine_->thumbnail(position).size(), 2u)
          << "position " << position << " mode " << int(mode);
  }
  // Fast Cache finds it in the cache file by its own bytes (once the renderer has committed it).
  ASSERT_TRUE(QTest::qWaitFor([&] { return !engine_->driver().workerRunning(); }, 10000));
  globals_.FastCache = true;
  w->browse().ListFolder(pics_.string());
  EXPECT_GE(engine_->cachedThumbnail(latin1).size(), 2u);
  globals_.FastCache = false;
}

// Listings that arrive while the window waits for a job to stop (key repeat in the folder tree)
// take their turn: the window ends on the last folder asked for, whatever that folder holds.
TEST_F(ThumbJobsEngineTest, AListingAskedForDuringAnAbortTakesItsTurn) {
  std::filesystem::create_directories(dir_.path() / "empty");
  std::filesystem::create_directories(dir_.path() / "other");
  writePicture(dir_.path() / "other" / "x.png", 50, 40, Qt::green);
  for (int i = 0; i < 40; ++i)
    writePicture(pics_ / ("p" + std::to_string(i) + ".png"), 1600, 1200, Qt::red);
  struct Case {
    const char* name;
    std::filesystem::path folder;
    int rows;
  };
  const Case cases[] = {
      {"empty", dir_.path() / "empty", 0},
      {"non-empty", dir_.path() / "other", 1},
      {"unreadable", dir_.path() / "gone", 0},
  };
  globals_.settings.ThreadMode = ThumbThreadMode::MultiThread;
  auto w = window(pics_);
  w->load();
  for (const Case& c : cases) {
    w->browse().ListFolder(pics_.string());
    ASSERT_TRUE(engine_->hasStore()) << c.name;
    // The nested listing runs from the event loop that the first listing's abort pumps.
    bool nestedRan = false;
    QTimer::singleShot(0, w.get(), [&] {
      nestedRan = true;
      w->browse().ListFolder(c.folder.string());
    });
    w->browse().ListFolder(pics_.string());
    EXPECT_TRUE(QTest::qWaitFor([&] { return nestedRan; }, 5000)) << c.name;
    QTest::qWait(100);
    EXPECT_EQ(w->fileList()->model()->rowCount(), c.rows) << c.name;
    if (c.rows > 0) {
      EXPECT_TRUE(waitForClosingText(*w, QString::number(c.rows))) << c.name;
      EXPECT_GE(engine_->thumbnail(1).size(), 2u) << c.name;
    } else {
      EXPECT_FALSE(engine_->hasStore()) << c.name;
    }
  }
}

}  // namespace
}  // namespace corvane8
