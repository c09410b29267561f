/*
 * Tests the folder watcher in layers. compareSnapshots turns two maps of names to file figures
 * into renames, creations, deletions and rewrites. snapshotFolder builds such a map from a real
 * folder, filtered by extension. FolderWatcher joins a WatchSource's notifications to delayed
 * folder readings and reports each reading against the one before it. FakeWatch lets a test choose
 * when a notification fires and which names are told moved away. waitFor runs the Qt event loop,
 * where the watcher's timers and reports run, until a condition holds. The last test uses the
 * system source and a shell process instead.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "browser/folder_watcher.h"
#include "tests/test_support.h"

namespace corvane8 {
namespace {

// Only the first two slots are filled; "B.PNG" is still kept below, so the extension match ignores
// case.
FileTypeList imageTypes() {
  FileTypeList t{};
  t[0] = QStringLiteral("jpg");
  t[1] = QStringLiteral("png");
  return t;
}

// Sorts a copy, so lists compare the same whatever order the watcher reports them in.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(CompareSnapshots, TellsRenamesCreationsRewritesAndDeletions) {
  using Renames = std::vector<std::pair<std::string, std::string>>;
  using Names = std::vector<std::string>;
  const WatchedEntry a{11, 100, 1000, 5}, b{12, 200, 2000, 6};
  const WatchedEntry fromRows{0, 100, 1000, -1};  // what a listing's row tells: no inode, no ns
  // Renames are matched by inode when it is known. A listing row without one matches by size and
  // time only when exactly one new file fits. A different inode with the same figures counts as
  // another file. The same name with a changed size, nanoseconds or inode counts as rewritten. A
  // row's unknown figures are not compared at all.
  const struct {
    const char* what;
    FolderSnapshot before, after;
    Renames renamed;
    Names created, deleted, rewritten;
  } cases[] = {
      {"nothing", {{"a", a}}, {{"a", a}}, {}, {}, {}, {}},
      {"rename by inode", {{"a", a}}, {{"z", a}}, {{"a", "z"}}, {}, {}, {}},
      {"rename of a row: by size and time",
       {{"a", fromRows}},
       {{"z", a}},
       {{"a", "z"}},
       {},
       {},
       {}},
      {"two rows alike: no guess",
       {{"a", fromRows}, {"b", fromRows}},
       {{"y", a}, {"z", WatchedEntry{13, 100, 1000, 5}}},
       {},
       {"y", "z"},
       {"a", "b"},
       {}},
      {"another inode with the same figures is another file",
       {{"a", a}},
       {{"z", WatchedEntry{99, 100, 1000, 5}}},
       {},
       {"z"},
       {"a"},
       {}},
      {"created and deleted", {{"a", a}}, {{"b", b}}, {}, {"b"}, {"a"}, {}},
      {"rewritten: size", {{"a", a}}, {{"a", WatchedEntry{11, 101, 1000, 5}}}, {}, {}, {}, {"a"}},
      {"rewritten: nanoseconds",
       {{"a", a}},
       {{"a", WatchedEntry{11, 100, 1000, 7}}},
       {},
       {},
       {},
       {"a"}},
      {"rewritten: replaced by a new file of the same figures",
       {{"a", a}},
       {{"a", WatchedEntry{77, 100, 1000, 5}}},
       {},
       {},
       {},
       {"a"}},
      {"a row's unknown figures are not compared", {{"a", fromRows}}, {{"a", a}}, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const FolderChanges got = compareSnapshots(c.before, c.after);
    EXPECT_EQ(got.renamed, c.renamed) << c.what;
    EXPECT_EQ(sorted(got.created), c.created) << c.what;
    EXPECT_EQ(sorted(got.deleted), c.deleted) << c.what;
    EXPECT_EQ(sorted(got.rewritten), c.rewritten) << c.what;
    // Across every case, empty() is true exactly when all four lists are empty.
    EXPECT_EQ(got.empty(),
              c.renamed.empty() && c.created.empty() && c.deleted.empty() && c.rewritten.empty())
        << c.what;
  }
}

TEST(SnapshotFolder, KeepsListedTypesWithTheirFigures) {
  test::TempDir dir;
  dir.write("a.jpg", "12345");
  dir.write("B.PNG", "1");
  dir.write("notes.txt", "xx");
  std::filesystem::create_directory(dir / "sub.jpg");
  // notes.txt is left out by its type, while the folder "sub.jpg" passes on its extension.
  const FolderSnapshot s = snapshotFolder(dir.path().string(), imageTypes());
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s.at("a.jpg").size, 5);
  EXPECT_NE(s.at("a.jpg").inode, 0u);
  EXPECT_GE(s.at("a.jpg").mtimeNsec, 0);
  EXPECT_EQ(s.at("sub.jpg").size, 0);  // a folder with an image's extension, as the list has it
  EXPECT_TRUE(s.count("B.PNG"));
  // A missing folder gives an empty snapshot rather than a failure.
  EXPECT_TRUE(snapshotFolder((dir / "missing").string(), imageTypes()).empty());
}

// Notifications come when the test says; a refused watch stands for the watch limit.
class FakeWatch : public WatchSource {
 public:
  // With refuse set, watch fails as it would at the system's watch limit, and no callback is kept.
  explicit FakeWatch(bool refuse) : refuse_(refuse) {}
  bool watch(const std::string&, std::function<void()> changed) override {
    if (refuse_) return false;
    changed_ = std::move(changed);
    return true;
  }
  void unwatch() override { changed_ = nullptr; }
  // exchange hands over the told names and clears them, so each set is seen by one reading only.
  std::set<std::string> takeMovedAway() override { return std::exchange(movedAway, {}); }
  // Calls the watcher's callback directly on the test's thread; after unwatch it does nothing.
  void fire() {
    if (changed_) changed_();
  }
  std::set<std::string> movedAway;  // what the system would tell moved out

 private:
  bool refuse_;
  std::function<void()> changed_;
};

// Polls for up to 10 seconds, running events in 20 ms slices with 2 ms sleeps so the watcher's
// timers can fire. It returns the final check, so a timeout shows as false.
bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return done();
}

TEST(FolderWatcher, ABurstIsReadOnceAndAReadingIsReportedAgainstTheLast) {
  test::ensureCoreApplication();
  test::TempDir dir;
  dir.write("old.jpg", "1");
  auto* fake = new FakeWatch(false);
  std::vector<FolderChanges> reports;
  FolderWatcher w(std::unique_ptr<WatchSource>(fake),
                  [&](const FolderChanges& c) { reports.push_back(c); });
  // Short settle times keep the test fast while still folding many notifications into a few
  // readings.
  w.setSettleTimes(std::chrono::milliseconds(30), std::chrono::milliseconds(200));
  FolderSnapshot known = snapshotFolder(dir.path().string(), imageTypes());
  // The known snapshot is the first reading's baseline, so old.jpg is not reported and the 300 new
  // files show as created.
  ASSERT_TRUE(w.watch(dir.path().string(), imageTypes(), known));

  for (int i = 0; i < 300; ++i) {
    dir.write("n" + std::to_string(i) + ".jpg", "x");
    fake->fire();
  }
  ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
  // However many notifications, the burst costs a handful of readings, not one per file.
  ASSERT_TRUE(waitFor([&] {
    std::size_t n = 0;
    for (const FolderChanges& c : reports) n += c.created.size();
    return n == 300;
  }));
  EXPECT_LE(w.readings(), 5);

  // The next reading reports only what changed since.
  const std::size_t before = reports.size();
  // The rename keeps the inode, so it is reported as renamed rather than as one file deleted and
  // another created.
  std::filesystem::rename(dir / "old.jpg", dir / "new.jpg");
  std::filesystem::remove(dir / "n0.jpg");
  fake->fire();
  ASSERT_TRUE(waitFor([&] { return reports.size() > before; }));
  const FolderChanges& last = reports.back();
  EXPECT_EQ(last.renamed,
            (std::vector<std::pair<std::string, std::string>>{{"old.jpg", "new.jpg"}}));
  EXPECT_EQ(last.deleted, std::vector<std::string>{"n0.jpg"});
  EXPECT_TRUE(last.created.empty());

  // After stop, nothing more is read or reported.
  w.stop();
  dir.write("late.jpg", "x");
  fake->fire();
  QCoreApplication::processEvents();
  QThread::msleep(80);
  QCoreApplication::processEvents();
  // After stop, the write and the notification are followed by 80 ms of event processing, and the
  // watcher must no longer be watching.
  EXPECT_FALSE(w.watching());
}

TEST(FolderWatcher, ANameToldMovedAwayIsReportedMovedOnceTheFolderHasItNoMore) {
  test::ensureCoreApplication();
  test::TempDir dir;
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) dir.write(n, n);
  auto* fake = new FakeWatch(false);
  std::vector<FolderChanges> reports;
  FolderWatcher w(std::unique_ptr<WatchSource>(fake),
                  [&](const FolderChanges& c) { reports.push_back(c); });
  w.setSettleTimes(std::chrono::milliseconds(10), std::chrono::milliseconds(50));
  ASSERT_TRUE(w.watch(dir.path().string(), imageTypes(),
                      snapshotFolder(dir.path().string(), imageTypes())));
  using Names = std::vector<std::string>;
  struct Step {
    const char* what;
    std::vector<const char*> remove, write;
    std::set<std::string> told;  // moved away, as the system tells it
    Names moved, deleted;
  };
  // The steps run in order on one watcher. A name told moved away but still present is not
  // reported. It is reported moved when it goes at a later reading, so told names are remembered
  // across readings. A name removed and written again before the reading is neither moved nor
  // deleted. Once it goes without being told, it is deleted.
  const Step steps[] = {
      {"one moved, one deleted, one told moved but still there",
       {"a.jpg", "b.jpg"},
       {},
       {"a.jpg", "c.jpg"},
       {"a.jpg"},
       {"b.jpg"}},
      {"the name told earlier goes", {"c.jpg"}, {}, {}, {"c.jpg"}, {}},
      {"moved away and made again before the reading", {"d.jpg"}, {"d.jpg"}, {"d.jpg"}, {}, {}},
      {"then deleted", {"d.jpg"}, {}, {}, {}, {"d.jpg"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    for (const char* n : s.remove) std::filesystem::remove(dir / n);
    for (const char* n : s.write) dir.write(n, "made again");
    // Set before firing, so that takeMovedAway hands these names to the reading this notification
    // starts.
    fake->movedAway = s.told;
    const std::size_t before = reports.size();
    fake->fire();
    ASSERT_TRUE(waitFor([&] { return reports.size() > before; }));
    const FolderChanges& c = reports.back();
    EXPECT_EQ(sorted(c.movedAway), s.moved);
    EXPECT_EQ(sorted(c.deleted), s.deleted);
  }
}

TEST(FolderWatcher, ARefusedWatchLeavesNothingWatched) {
  test::ensureCoreApplication();
  test::TempDir dir;
  int reported = 0;
  // FakeWatch(true) refuses the watch.
  FolderWatcher w(std::make_unique<FakeWatch>(true), [&](const FolderChanges&) { ++reported; });
  EXPECT_FALSE(w.watch(dir.path().string(), imageTypes(), FolderSnapshot{}));
  EXPECT_FALSE(w.watching());
  EXPECT_EQ(reported, 0);
}

TEST(FolderWatcher, WithoutKnownEntriesTheFirstReadingIsQuiet) {
  test::ensureCoreApplication();
  test::TempDir dir;
  dir.write("there.jpg", "1");
  auto* fake = new FakeWatch(false);
  std::vector<FolderChanges> reports;
  FolderWatcher w(std::unique_ptr<WatchSource>(fake),
                  [&](const FolderChanges& c) { reports.push_back(c); });
  w.setSettleTimes(std::chrono::milliseconds(10), std::chrono::milliseconds(50));
  // With no known entries, the first reading only records the folder, so there.jpg is never
  // reported.
  ASSERT_TRUE(w.watch(dir.path().string(), imageTypes(), std::nullopt));
  // Waiting for that first reading before writing means new.jpg is compared against it.
  ASSERT_TRUE(waitFor([&] { return w.readings() == 1; }));
  QThread::msleep(30);
  QCoreApplication::processEvents();
  dir.write("new.jpg", "1");
  fake->fire();
  ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
  // Exactly one report: the quiet first reading added none.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].created, std::vector<std::string>{"new.jpg"});  // not there.jpg
}

// The system's notifications: another process changes the folder.
TEST(FolderWatcher, FollowsAnotherProcessThroughTheSystemsNotifications) {
  test::ensureCoreApplication();
  test::TempDir dir;
  dir.write("keep.jpg", "1");
  dir.write("gone.jpg", "1");
  dir.write("away.jpg", "1");
  dir.write("elsewhere/in.jpg", "1");
  std::vector<FolderChanges> reports;
  FolderWatcher w(makeSystemWatchSource(), [&](const FolderChanges& c) { reports.push_back(c); });
  ASSERT_TRUE(w.watch(dir.path().string(), imageTypes(),
                      snapshotFolder(dir.path().string(), imageTypes())));
  const QString d = QString::fromStdString(dir.path().string());
  // A single shell command creates a file, renames one, deletes one, writes an unwatched .txt,
  // moves one into a subfolder and moves another out of it, all while the watch is live.
  ASSERT_EQ(
      QProcess::execute(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"),
                         QStringLiteral("cd '%1' && echo x > made.jpg && mv keep.jpg kept.jpg "
                                        "&& rm gone.jpg && echo y > notes.txt "
                                        "&& mv away.jpg elsewhere/ && mv elsewhere/in.jpg .")
                             .arg(d)}),
      0);
  FolderChanges all;
  // Reports may be split across readings, so the totals are rebuilt from all reports on every
  // poll. Five changes are expected: two created, one deleted, one moved away and one renamed.
  ASSERT_TRUE(waitFor([&] {
    all = {};
    for (const FolderChanges& c : reports) {
      all.created.insert(all.created.end(), c.created.begin(), c.created.end());
      all.deleted.insert(all.deleted.end(), c.deleted.begin(), c.deleted.end());
      all.renamed.insert(all.renamed.end(), c.renamed.begin(), c.renamed.end());
      all.movedAway.insert(all.movedAway.end(), c.movedAway.begin(), c.movedAway.end());
    }
    return all.created.size() + all.deleted.size() + all.renamed.size() + all.movedAway.size() >= 5;
  }));
  // A file moved to another folder is told from a deleted one; one moved in is new here.
  EXPECT_EQ(sorted(all.created), (std::vector<std::string>{"in.jpg", "made.jpg"}));
  EXPECT_EQ(all.deleted, std::vector<std::string>{"gone.jpg"});
  EXPECT_EQ(all.movedAway, std::vector<std::string>{"away.jpg"});
  EXPECT_EQ(all.renamed,
            (std::vector<std::pair<std::string, std::string>>{{"keep.jpg", "kept.jpg"}}));
}

}  // namespace
}  // namespace corvane8
