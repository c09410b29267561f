// Tagging files and the tagged lists, and the shown folder following what other programs do to it.

#include "browser/listing.h"
#include "mainwin/file_commands.h"
#include "mainwin/file_list.h"
#include "mainwin/file_op_dialog.h"
#include "mainwin/live_folder.h"
#include "tests/gui/main_window_fixture.h"
#include "thumbs/cache_file.h"

#include <QAction>
#include <QComboBox>
#include <QMimeData>
#include <QProcess>
#include <QTreeView>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

namespace corvane8 {
namespace {

using test::MainWindowTest;

struct RecordingEngine : ThumbEngine {
  void startJob(const ThumbJobRequest& r) override { jobs.push_back(r); }
  std::vector<ThumbJobRequest> jobs;
};

QStringList column(const Frm_Main& w, int c, int role = Qt::DisplayRole) {
  QStringList out;
  const QAbstractItemModel* m = w.fileList()->model();
  for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, c).data(role).toString();
  return out;
}

class Tags : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    showPanes(true, true, true);
    dir_.write("pics/a.jpg", "pics a");
    dir_.write("pics/b.jpg", "pics b");
    dir_.write("pics/c.jpg", "pics c");
    dir_.write("pics/trip/a.jpg", "the trip's a, longer");
    trip_ = pics_ / "trip";
  }

  std::unique_ptr<Frm_Main> window(const std::filesystem::path& folder, int rows) {
    auto w = makeWindow(folder.string());
    auto e = std::make_unique<RecordingEngine>();
    engine_ = e.get();
    w->thumbPane().setThumbEngine(std::move(e));
    w->load();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->fileList()->model()->rowCount() == rows; }, 3000));
    return w;
  }

  // Selects the row named `name` (in list order) as a click does, and presses Ctrl+T.
  static void tag(Frm_Main& w, const QString& name) {
    const int row = static_cast<int>(column(w, 0).indexOf(name));
    ASSERT_GE(row, 0) << name.toStdString();
    w.browse().selectListRow(row);
    QTest::keyClick(w.fileList(), Qt::Key_T, Qt::ControlModifier);
  }

  static void list(Frm_Main& w, const std::filesystem::path& folder, int rows) {
    w.browse().ListFolder(folder.string());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.fileList()->model()->rowCount() == rows; }, 3000));
  }

  std::filesystem::path trip_;
  RecordingEngine* engine_ = nullptr;
};

TEST_F(Tags, TheTaggedListsRowsReachTheTaggedFilesNotThoseOfTheirNamesInTheCurrentFolder) {
  auto w = window(trip_, 1);
  EXPECT_TRUE(w->command(QStringLiteral("m_TagImage"))->isEnabled());
  tag(*w, QStringLiteral("a.jpg"));
  EXPECT_EQ(column(*w, 0, ListingModel::IconKeyRole), QStringList{"dbdoc"});

  // One tagged file makes no list.
  const std::size_t jobs = engine_->jobs.size();
  QTest::keyClick(w->fileList(), Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(engine_->jobs.size(), jobs);

  list(*w, pics_, 3);
  tag(*w, QStringLiteral("c.jpg"));
  QTest::keyClick(w->fileList(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_EQ(column(*w, 0), (QStringList{"a.jpg", "c.jpg"}));
  EXPECT_EQ(column(*w, 0, ListingModel::IconKeyRole), (QStringList{"dbdoc", "dbdoc"}));
  EXPECT_EQ(w->listing().FolderX, pics_.string());  // the current folder stays

  // Every use of the row named a.jpg reaches the trip's a.jpg: the path the preview and the
  // viewer open, the thumbnail job, the files dragged out.
  const int modelRow = w->browse().modelRowOfListRow(0);
  EXPECT_EQ(w->browse().pathOfModelRow(modelRow),
            QString::fromStdString((trip_ / "a.jpg").string()));
  ASSERT_GT(engine_->jobs.size(), jobs);
  const ThumbJobRequest& job = engine_->jobs.back();
  ASSERT_EQ(job.files.size(), 2u);
  EXPECT_EQ(job.files[0].name, (trip_ / "a.jpg").string());
  EXPECT_EQ(job.files[1].name, (pics_ / "c.jpg").string());
  QAbstractItemModel* sorted = w->fileList()->model();
  std::unique_ptr<QMimeData> drag(sorted->mimeData({sorted->index(0, 0)}));
  EXPECT_EQ(drag->urls().value(0).toLocalFile(),
            QString::fromStdString((trip_ / "a.jpg").string()));
  EXPECT_TRUE(w->command(QStringLiteral("m_FileDelete"))->isVisible());

  // Untagging in the tagged list untags the trip's file: listed again, pics' a.jpg was never
  // tagged, c.jpg still is, and the trip's a.jpg no longer is.
  tag(*w, QStringLiteral("a.jpg"));
  list(*w, pics_, 3);
  EXPECT_EQ(column(*w, 0, ListingModel::IconKeyRole), (QStringList{"bmp", "bmp", "dbdoc"}));
  list(*w, trip_, 1);
  EXPECT_EQ(column(*w, 0, ListingModel::IconKeyRole), QStringList{"bmp"});
}

TEST_F(Tags, OpenLastTaggedListShowsOnlyTheCurrentFoldersTaggedFiles) {
  auto w = window(pics_, 3);
  tag(*w, QStringLiteral("a.jpg"));
  tag(*w, QStringLiteral("b.jpg"));
  list(*w, trip_, 1);
  tag(*w, QStringLiteral("a.jpg"));
  list(*w, pics_, 3);
  QAction* open = w->command(QStringLiteral("m_FolderTagListOpen"));
  ASSERT_TRUE(open->isEnabled());
  open->trigger();
  EXPECT_EQ(column(*w, 0), (QStringList{"a.jpg", "b.jpg"}));
  EXPECT_EQ(w->browse().pathOfModelRow(w->browse().modelRowOfListRow(0)),
            QString::fromStdString((pics_ / "a.jpg").string()));

  // In a folder with no tagged file the list stays as it is.
  std::filesystem::create_directory(pics_ / "empty");
  dir_.write("pics/empty/x.jpg", "x");
  list(*w, pics_ / "empty", 1);
  open->trigger();
  EXPECT_EQ(column(*w, 0), QStringList{"x.jpg"});
}

TEST_F(Tags, OpenLastTaggedListOnARightClickedFolderListsThatFolderWithItsTaggedFiles) {
  auto w = window(pics_, 3);
  tag(*w, QStringLiteral("a.jpg"));
  tag(*w, QStringLiteral("c.jpg"));
  list(*w, trip_, 1);
  tag(*w, QStringLiteral("a.jpg"));
  ASSERT_EQ(w->listing().FolderX, trip_.string());
  // The folder menu opened on pics while trip is the selected folder.
  QTreeWidgetItem* pics = w->dirTree().openPath(pics_.string());
  ASSERT_NE(pics, nullptr);
  w->files().commands().setCommandTarget(pics);
  ASSERT_EQ(w->files().commands().dropHighlight(), pics);
  w->command(QStringLiteral("m_FolderTagListOpen"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->browse().listingPending(); }, 3000));
  QCoreApplication::processEvents();

  EXPECT_EQ(w->listing().FolderX, pics_.string());
  EXPECT_EQ(w->folderTree()->currentItem(), pics);
  EXPECT_EQ(column(*w, 0), (QStringList{"a.jpg", "c.jpg"}));
  EXPECT_EQ(w->browse().pathOfModelRow(w->browse().modelRowOfListRow(0)),
            QString::fromStdString((pics_ / "a.jpg").string()));
  EXPECT_EQ(w->searchBox()->currentText(), QString());
  EXPECT_EQ(w->files().commands().dropHighlight(), nullptr);
}

// ---- live folder updates ----

TEST_F(Tags, AnotherProgramsCreationsRenamesRewritesAndDeletionsReachTheList) {
  // A thumbnail cached for a.jpg and one for b.jpg.
  ThumbCache cache;
  cache.setCacheDir(globals_.settings.CacheThumbsDir);
  std::filesystem::create_directories(globals_.settings.CacheThumbsDir.toStdString());
  ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Maintenance));
  const QString key = FolderKey(QString::fromStdString(pics_.string()));
  ASSERT_TRUE(cache.CreateFolderStorage(key, CacheMode::Maintenance));
  const std::uint8_t bytes[] = {'B', 'M', 1, 2, 3};
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
    ASSERT_TRUE(cache.WriteThumb(QString::fromLatin1(n), bytes, sizeof bytes));
  cache.Commit();
  cache.Release();

  auto w = window(pics_, 3);
  const std::size_t jobs = engine_->jobs.size();
  const QString d = QString::fromStdString(pics_.string());
  ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"),
                               QStringLiteral("cd '%1' && echo new > n.jpg && mv a.jpg z.jpg && "
                                              "rm b.jpg && echo rewritten, longer > c.jpg")
                                   .arg(d)}),
            0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QStringList names = column(*w, 0);
        names.sort();
        return names == QStringList{"Deleted - b.jpg", "c.jpg", "n.jpg", "z.jpg"};
      },
      10000))
      << column(*w, 0).join(u',').toStdString();
  // The totals count the files there are.
  EXPECT_EQ(w->listing().ListedCount, 3);
  EXPECT_EQ(w->listing().ListedBytes, std::int64_t(4 + 7 + 17));
  // The deleted row is dimmed.
  const int gone = static_cast<int>(column(*w, 0).indexOf("Deleted - b.jpg"));
  EXPECT_TRUE(w->fileList()->model()->index(gone, 0).data(Qt::ForegroundRole).isValid());
  // A new job makes the thumbnails of the rows as they are now.
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->jobs.size() > jobs; }, 3000));
  EXPECT_EQ(engine_->jobs.back().files.size(), 4u);
  // The cache followed: the renamed file's thumbnail under its new name, the deleted and the
  // rewritten file's forgotten.
  ASSERT_TRUE(cache.OpenCacheRoot(CacheMode::FastCacheView));
  ASSERT_TRUE(cache.OpenFolderStorage(key, CacheMode::FastCacheView));
  EXPECT_TRUE(cache.HasThumb("z.jpg"));
  EXPECT_FALSE(cache.HasThumb("a.jpg"));
  EXPECT_FALSE(cache.HasThumb("b.jpg"));
  EXPECT_FALSE(cache.HasThumb("c.jpg"));
  cache.Release();

  // Listing the folder again forgets the dimmed row.
  list(*w, pics_, 3);
  QStringList names = column(*w, 0);
  names.sort();
  EXPECT_EQ(names, (QStringList{"c.jpg", "n.jpg", "z.jpg"}));
}

// The thumbnail job stopped for an update may hold the cache file a moment longer (or another
// instance's job holds it): what the cache must forget waits for the file instead of being lost,
// and the new job starts only once the cache has forgotten, or it would show the old thumbnails.
// A file rewritten within the second it was last written, at the same size, is a rewrite too.
TEST_F(Tags, UpdatesReachACacheFileThatIsHeldAndRewritesWithinTheSecondAreSeen) {
  ThumbCache cache;
  cache.setCacheDir(globals_.settings.CacheThumbsDir);
  std::filesystem::create_directories(globals_.settings.CacheThumbsDir.toStdString());
  ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Maintenance));
  const QString key = FolderKey(QString::fromStdString(pics_.string()));
  ASSERT_TRUE(cache.CreateFolderStorage(key, CacheMode::Maintenance));
  const std::uint8_t bytes[] = {'B', 'M', 1, 2, 3};
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
    ASSERT_TRUE(cache.WriteThumb(QString::fromLatin1(n), bytes, sizeof bytes));
  cache.Commit();
  cache.Release();
  // c.jpg last written at a known moment, well within its second.
  auto setTime = [&](const char* name, long nsec) {
    const timespec times[2] = {{1700000000, nsec}, {1700000000, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (pics_ / name).c_str(), times, 0), 0);
  };
  setTime("c.jpg", 100000000);

  auto w = window(pics_, 3);
  const std::size_t jobs = engine_->jobs.size();
  std::optional<cfb::Storage> holder;
  {
    auto held =
        cfb::Storage::open(cache.cachePath().toStdString(), {cfb::Access::ReadWrite, false, false});
    ASSERT_TRUE(held);
    holder = held.value;
  }
  std::filesystem::remove(pics_ / "b.jpg");
  dir_.write("pics/c.jpg", "pics C");  // the same size
  setTime("c.jpg", 600000000);         // the same second
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return column(*w, 0).contains(QStringLiteral("Deleted - b.jpg")); }, 10000))
      << column(*w, 0).join(u',').toStdString();
  QTest::qWait(100);
  EXPECT_EQ(engine_->jobs.size(), jobs) << "a job started while the cache still held the old";
  holder->release();
  holder.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->jobs.size() > jobs; }, 3000));
  ASSERT_TRUE(cache.OpenCacheRoot(CacheMode::FastCacheView));
  ASSERT_TRUE(cache.OpenFolderStorage(key, CacheMode::FastCacheView));
  EXPECT_TRUE(cache.HasThumb("a.jpg"));
  EXPECT_FALSE(cache.HasThumb("b.jpg"));
  EXPECT_FALSE(cache.HasThumb("c.jpg"));
  cache.Release();
}

TEST_F(Tags, AFileMovedToAnotherFolderShowsAsMovedAndADeletedOneAsDeleted) {
  ThumbCache cache;
  cache.setCacheDir(globals_.settings.CacheThumbsDir);
  std::filesystem::create_directories(globals_.settings.CacheThumbsDir.toStdString());
  ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Maintenance));
  const QString key = FolderKey(QString::fromStdString(pics_.string()));
  ASSERT_TRUE(cache.CreateFolderStorage(key, CacheMode::Maintenance));
  const std::uint8_t bytes[] = {'B', 'M', 1, 2, 3};
  ASSERT_TRUE(cache.WriteThumb(QStringLiteral("a.jpg"), bytes, sizeof bytes));
  cache.Commit();
  cache.Release();
  dir_.write("outside.jpg", "from outside");

  auto w = window(pics_, 3);
  const QString d = QString::fromStdString(pics_.string());
  ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"),
                               QStringLiteral("cd '%1' && mv a.jpg ../a-moved.jpg && rm b.jpg && "
                                              "mv ../outside.jpg in.jpg")
                                   .arg(d)}),
            0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QStringList names = column(*w, 0);
        names.sort();
        return names == QStringList{"Deleted - b.jpg", "Moved - a.jpg", "c.jpg", "in.jpg"};
      },
      10000))
      << column(*w, 0).join(u',').toStdString();
  const int moved = static_cast<int>(column(*w, 0).indexOf("Moved - a.jpg"));
  EXPECT_TRUE(w->fileList()->model()->index(moved, 0).data(Qt::ForegroundRole).isValid());
  EXPECT_EQ(w->listing().ListedCount, 2);
  EXPECT_EQ(w->listing().ListedBytes, std::int64_t(6 + 12));
  // The moved file's thumbnail is not shown for its row any more.
  ASSERT_TRUE(cache.OpenCacheRoot(CacheMode::FastCacheView));
  ASSERT_TRUE(cache.OpenFolderStorage(key, CacheMode::FastCacheView));
  EXPECT_FALSE(cache.HasThumb("a.jpg"));
  cache.Release();
}

TEST_F(Tags, TheWatchFollowsTheShownFolderWhenTheWindowMovesIt) {
  std::filesystem::create_directories(pics_ / "Dest");
  auto w = window(trip_, 1);
  struct Yes : FileOpPrompts {
    bool confirmDelete(QWidget*, const QString&) override { return true; }
    ConflictChoice askConflict(QWidget*, const QString&, bool&) override {
      return ConflictChoice::Skip;
    }
    void showError(QWidget*, const QString&) override {}
  };
  w->files().setPrompts(std::make_unique<Yes>());
  QTest::qWait(200);  // the watch has its first reading
  const std::filesystem::path moved = pics_ / "Dest/trip";
  w->files().setFolderPicker([&] { return (pics_ / "Dest").string(); });
  w->files().commands().setCommandTarget(w->dirTree().openPath(trip_.string()));
  w->files().commands().FolderCommand(FileCommands::FolderKind::Move);
  ASSERT_EQ(w->listing().FolderX, moved.string());
  dir_.write("pics/Dest/trip/new.jpg", "new");
  ASSERT_TRUE(QTest::qWaitFor([&] { return column(*w, 0).size() == 2; }, 5000))
      << column(*w, 0).join(u',').toStdString();
  QTest::qWait(300);  // longer than a burst takes to settle
  QStringList names = column(*w, 0);
  names.sort();
  EXPECT_EQ(names, (QStringList{"a.jpg", "new.jpg"}));
}

TEST_F(Tags, TheWindowsOwnDeletesAndRenamesSeenByTheWatchStartNoNewJob) {
  struct Yes : FileOpPrompts {
    bool confirmDelete(QWidget*, const QString&) override { return true; }
    ConflictChoice askConflict(QWidget*, const QString&, bool&) override {
      return ConflictChoice::Skip;
    }
    void showError(QWidget*, const QString&) override {}
  };
  auto w = window(pics_, 3);
  w->files().setPrompts(std::make_unique<Yes>());
  QTest::qWait(300);  // the watch has its first reading
  const std::size_t jobs = engine_->jobs.size();

  // Deleted through the window: the row goes at once, and the watch then sees the file gone.
  w->browse().selectListRow(static_cast<int>(column(*w, 0).indexOf("a.jpg")));
  w->command(QStringLiteral("m_FileDelete"))->trigger();
  ASSERT_FALSE(std::filesystem::exists(pics_ / "a.jpg"));
  // Renamed as the batch dialog renames: the row first, then the file.
  ListingModel& model = w->browse().listing().model();
  model.renameRow(model.findName("b.jpg"), "y.jpg");
  std::filesystem::rename(pics_ / "b.jpg", pics_ / "y.jpg");
  QTest::qWait(500);  // longer than a burst takes to settle

  QStringList names = column(*w, 0);
  names.sort();
  EXPECT_EQ(names, (QStringList{"c.jpg", "y.jpg"}));
  EXPECT_EQ(engine_->jobs.size(), jobs);
}

TEST_F(Tags, TheTaggedListIsNotChangedByTheCurrentFoldersUpdates) {
  auto w = window(pics_, 3);
  tag(*w, QStringLiteral("a.jpg"));
  tag(*w, QStringLiteral("b.jpg"));
  QTest::keyClick(w->fileList(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_EQ(column(*w, 0), (QStringList{"a.jpg", "b.jpg"}));
  dir_.write("pics/new.jpg", "x");
  std::filesystem::remove(pics_ / "a.jpg");
  QTest::qWait(400);  // longer than a burst takes to settle
  EXPECT_EQ(column(*w, 0), (QStringList{"a.jpg", "b.jpg"}));
}

}  // namespace
}  // namespace corvane8
