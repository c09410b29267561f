// Listing a folder into the file list: enumeration, filters, totals, reselection, and keeping
// the listing up to date around file operations.

#include "browser/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <QDateTime>
#include <atomic>
#include <QLocale>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "tests/test_support.h"

namespace corvane8 {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using test::readFile;
using test::TempDir;
using testing::ElementsAreArray;
using testing::UnorderedElementsAreArray;

// The six extensions the listing accepts, upper case, in the first slots of the list; names are
// still listed whatever the case of their extension, as photo.JPG and new.PNG show.
FileTypeList defaultTypes() {
  FileTypeList t;
  const char* d[] = {"BMP", "GIF", "JPG", "PNG", "TIF", "PCD"};
  for (std::size_t i = 0; i < std::size(d); ++i) t[i] = QString::fromLatin1(d[i]);
  return t;
}

// Seconds since the epoch of a local wall-clock time, the same reading a typed date gets, so a
// file stamped with it matches that date exactly.
std::time_t localTime(QDate date, QTime time) {
  return static_cast<std::time_t>(QDateTime(date, time).toSecsSinceEpoch());
}

// Sets access and modification time alike; the nanoseconds place a stamp inside a whole second.
void setMtime(const fs::path& p, std::time_t seconds, long nanos = 0) {
  const timespec ts[2] = {{seconds, nanos}, {seconds, nanos}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0) << p;
}

// Switches the default locale for one scope. old_ is built before the constructor body runs, so it
// holds the locale that was in force before the switch, and the destructor puts that back.
class ScopedLocale {
 public:
  explicit ScopedLocale(const QLocale& l) { QLocale::setDefault(l); }
  ~ScopedLocale() { QLocale::setDefault(old_); }

 private:
  QLocale old_;
};

// The two locales differ in their separators: 3.52MB and 2,929.7 KB in the US become 3,52MB and
// 2.929,7 KB in Germany.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kDe(QLocale::German, QLocale::Germany);

// A clock that gives the listed instants in turn.
ElapsedClock ticks(std::vector<nanoseconds> at) {
  // The counter is shared, so every copy of the clock advances the same position. Once past the
  // end it repeats the last instant, so {0, 31 ms} reads 0 and then 31 ms ever after.
  auto next = std::make_shared<std::size_t>(0);
  return [at = std::move(at), next]() { return at[std::min(at.size() - 1, (*next)++)]; };
}

std::vector<std::string> namesOf(const std::vector<ListedFile>& rows) {
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.name);
  return names;
}

std::vector<std::string> namesOf(const ListingModel& model) {
  std::vector<std::string> names;
  for (int i = 0; i < model.size(); ++i) names.push_back(model.record(i).name);
  return names;
}

// A row of -1 means nothing is selected and reads as "(none)".
std::string selectedName(const Listing& l, int row) {
  return row < 0 ? std::string("(none)") : l.model().record(row).name;
}

// The search text goes in front of "*.*" and matches from the start of the name without regard to
// case, with ? and * as wildcards. Only listed types count, so notes.txt, car.xmp and the
// extensionless photo never show, while the folder holiday.jpg is listed and adds no bytes.
TEST(ListingEnumerate, SearchTextSelectsByNameAndExtension) {
  TempDir dir;
  const std::map<std::string, std::size_t> sizes = {
      {"Cat.jpg", 10},  {"car.bmp", 20}, {"scan.png", 30}, {"photo.JPG", 40},
      {"notes.txt", 5}, {"photo", 7},    {"car.xmp", 3},   {"Zebra.gif", 50}};
  for (const auto& [name, size] : sizes) dir.write(name, std::string(size, 'x'));
  dir.write("holiday.jpg/inside.jpg", "inner");  // a folder with an image's name

  const struct {
    const char* search;
    std::vector<std::string> listed;
  } cases[] = {
      {"", {"Cat.jpg", "car.bmp", "scan.png", "photo.JPG", "Zebra.gif", "holiday.jpg"}},
      {"ca", {"Cat.jpg", "car.bmp"}},
      {"CA", {"Cat.jpg", "car.bmp"}},
      {"?a", {"Cat.jpg", "car.bmp"}},
      {"*an", {"scan.png"}},
      {"photo", {"photo.JPG"}},
      {"hol", {"holiday.jpg"}},
      {"*.gif", {"Zebra.gif"}},
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    std::vector<ListedFile> rows;
    const EnumerateResult r = EnumerateImages(
        dir.path().string(), QString::fromUtf8(c.search) + "*.*", defaultTypes(), rows);
    EXPECT_THAT(namesOf(rows), UnorderedElementsAreArray(c.listed));
    std::int64_t bytes = 0;
    // The folder is not among the written files, so it adds 0.
    for (const auto& name : c.listed) bytes += sizes.count(name) ? sizes.at(name) : 0;
    EXPECT_EQ(r.count, static_cast<int>(c.listed.size()));
    EXPECT_EQ(r.bytes, bytes);  // the folder counts 0
  }
}

// A date keeps every listed file written at or after its first second, ignoring parts of a second.
// within.jpg, 0.9 s past the second, is kept; justbefore.jpg, a nanosecond short of it, is not.
TEST(ListingEnumerate, DateSearchKeepsFilesWrittenFromThatSecondOn) {
  const ScopedLocale locale(kUs);
  TempDir dir;
  const std::time_t t = localTime(QDate(2000, 5, 1), QTime(0, 0));
  const struct {
    const char* name;
    std::time_t seconds;
    long nanos;
  } files[] = {
      {"exact.jpg", t, 0},
      {"within.jpg", t, 900'000'000},  // same whole second
      {"before.jpg", t - 1, 0},
      {"justbefore.jpg", t - 1, 999'999'999},  // a nanosecond short of the second
      {"zzz.gif", t + 5, 0},                   // names do not matter for a date
      {"later.png", t + 86400, 0},
      {"later.txt", t + 86400, 0},  // not an image type
  };
  for (const auto& f : files) setMtime(dir.write(f.name, "x"), f.seconds, f.nanos);

  // Read in the US locale, 4/30/2000 23:59:59 is t - 1, so it also takes in before.jpg and
  // justbefore.jpg, while 5/3/2000 falls after every file.
  const struct {
    const char* search;
    std::vector<std::string> listed;
  } cases[] = {
      {"5/1/2000", {"exact.jpg", "within.jpg", "zzz.gif", "later.png"}},
      {"2000-05-01 00:00:05", {"zzz.gif", "later.png"}},
      {"5/2/2000", {"later.png"}},
      {"5/3/2000", {}},
      {"4/30/2000 23:59:59",
       {"exact.jpg", "within.jpg", "before.jpg", "justbefore.jpg", "zzz.gif", "later.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    std::vector<ListedFile> rows;
    EnumerateImages(dir.path().string(), QString::fromUtf8(c.search) + "*.*", defaultTypes(), rows);
    EXPECT_THAT(namesOf(rows), UnorderedElementsAreArray(c.listed));
  }
}

TEST(ListingEnumerate, RowsComeInFileSystemOrderNumberedFromOne) {
  TempDir dir;
  // Since 61 is prime, (i * 37) % 61 differs for every i below 61, so all 60 stems are distinct;
  // every third file is a .txt that the listing drops.
  for (int i = 0; i < 60; ++i) {
    // Names whose sorted order is unlikely to be the directory's order.
    const std::string stem =
        std::to_string((i * 37) % 61) + "_" + std::string(static_cast<std::size_t>(i % 5), 'q');
    dir.write(stem + (i % 3 == 0 ? ".txt" : ".jpg"), std::string(static_cast<std::size_t>(i), 'x'));
  }
  std::vector<std::string> order;  // what a plain readdir gives
  DIR* d = opendir(dir.path().c_str());
  ASSERT_NE(d, nullptr);
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".jpg") == 0) order.push_back(n);
  }
  closedir(d);

  std::vector<ListedFile> rows;
  const EnumerateResult r = EnumerateImages(dir.path().string(), "*.*", defaultTypes(), rows);
  // Rows keep the order readdir gave rather than a sorted one, and idd counts them 1, 2, 3 in that
  // same order.
  EXPECT_THAT(namesOf(rows), ElementsAreArray(order));
  ASSERT_EQ(r.count, static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].idd, static_cast<int>(i + 1));
}

// A missing path, a regular file, a dangling link and an empty string each give no rows and zero
// totals rather than an error.
TEST(ListingEnumerate, FolderThatCannotBeReadListsNothing) {
  TempDir dir;
  dir.write("file.jpg", "x");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  const std::string cases[] = {(dir / "missing").string(), (dir / "file.jpg").string(),
                               (dir / "dangling").string(), ""};
  for (const auto& folder : cases) {
    std::vector<ListedFile> rows;
    const EnumerateResult r = EnumerateImages(folder, "*.*", defaultTypes(), rows);
    EXPECT_EQ(r.count, 0) << folder;
    EXPECT_EQ(r.bytes, 0) << folder;
    EXPECT_TRUE(rows.empty()) << folder;
  }
}

// Names with raw bytes, a line break, leading dashes, an escape sequence, spaces and a backslash
// must each come back through NativeNameRole exactly as stored, so that joining the name to
// FolderX opens the right file.
TEST(ListingFolder, AwkwardNamesListAndLeadBackToTheirFiles) {
  TempDir dir;
  const std::string names[] = {"\xff\xfe.jpg", "new\nline.jpg",   "-rf.jpg",
                               "--.png",       "caf\xc3\xa9.jpg", " spaced .jpg",
                               "\x1b[31m.gif", "back\\slash.jpg"};
  std::map<std::string, std::string> contents;
  for (const auto& n : names) {
    contents[n] = "content of " + n;
    dir.write(n, contents[n]);
  }
  Listing listing(defaultTypes());
  ASSERT_EQ(listing.ListFolder(dir.path().string(), "", false).result,
            ListFolderOutcome::Result::Listed);

  const ListingModel& model = listing.model();
  ASSERT_EQ(model.size(), static_cast<int>(std::size(names)));
  std::set<std::string> seen;
  for (int row = 0; row < model.size(); ++row) {
    const QByteArray native =
        model.data(model.index(row, 0), ListingModel::NativeNameRole).toByteArray();
    const std::string name(native.constData(), static_cast<std::size_t>(native.size()));
    seen.insert(name);
    EXPECT_EQ(readFile(fs::path(listing.FolderX) / name), contents[name]);
    const QString shown = model.data(model.index(row, 0)).toString();
    // The shown text may differ from the native name, but it never breaks the line.
    EXPECT_FALSE(shown.contains(u'\n') || shown.contains(u'\r')) << name;
  }
  EXPECT_THAT(seen, UnorderedElementsAreArray(names));
  // findName matches the native bytes, while the text shown for that row differs from them.
  const int bad = model.findName("\xff\xfe.jpg");
  ASSERT_GE(bad, 0);
  EXPECT_EQ(model.text(bad, 0), QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd.jpg"));
}

// The two images total 3,000,000 + 690,988 = 3,690,988 bytes, which is 3.52 MB at 1,048,576 bytes
// a megabyte; a.jpg alone is 3,000,000 / 1024 = 2,929.7 KB. The text file takes no part in either
// total.
TEST(ListingFolder, ListingFillsTheRowsAndTheStatusPanels) {
  TempDir dir;
  dir.write("a.jpg");
  fs::resize_file(dir / "a.jpg", 3'000'000);
  dir.write("b.png");
  fs::resize_file(dir / "b.png", 690'988);
  dir.write("c.txt", "not listed");
  setMtime(dir / "a.jpg", localTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
  const std::string folder = dir.path().string();

  {
    const ScopedLocale locale(kUs);
    Listing listing(defaultTypes());
    const ListFolderOutcome out =
        listing.ListFolder(folder, "", false, ticks({nanoseconds(0), milliseconds(31)}));
    EXPECT_EQ(out.result, ListFolderOutcome::Result::Listed);
    EXPECT_EQ(out.panel3, "3.52MB Total files:2");
    EXPECT_EQ(out.panel5, "2 Files listed in 0.031 sec");
    EXPECT_FALSE(out.startThumbJob);
    EXPECT_EQ(listing.FolderX, folder);
    EXPECT_EQ(listing.ListedKey, folder);
    EXPECT_EQ(listing.ListedCount, 2);
    EXPECT_EQ(listing.ListedBytes, 3'690'988);

    const ListingModel& m = listing.model();
    const int a = m.findName("a.jpg");
    ASSERT_GE(a, 0);
    const QStringList cells = {m.text(a, 0), m.text(a, 1), m.text(a, 2), m.text(a, 3),
                               m.text(a, 4)};
    // In the US locale the date shows month first, to the minute; the Properties and Memory cells
    // stay empty until image info is set for the row.
    EXPECT_EQ(cells, QStringList({"a.jpg", "2,929.7 KB", "02/03/2001 04:05", "", ""}));
    EXPECT_EQ(m.data(m.index(a, 0), ListingModel::IconKeyRole).toString(), "bmp");

    // With the thumbnails shown panel 5 is the job's; surrounding blanks of the search go.
    const ListFolderOutcome shown = listing.ListFolder(folder, "  b  ", true);
    // Only b.png is left: 690,988 / 1024 = 674.79 KB.
    EXPECT_EQ(shown.panel3, "674.79KB Total files:1");
    EXPECT_EQ(shown.panel5, "");
    EXPECT_TRUE(shown.startThumbJob);
    EXPECT_THAT(namesOf(listing.model()), ElementsAreArray({"b.png"}));
  }
  {
    const ScopedLocale locale(kDe);
    Listing listing(defaultTypes());
    const ListFolderOutcome out =
        listing.ListFolder(folder, "", false, ticks({milliseconds(1000), milliseconds(2235)}));
    EXPECT_EQ(out.panel3, "3,52MB Total files:2");
    EXPECT_EQ(out.panel5, "2 Files listed in 1,235 sec");
    EXPECT_EQ(listing.model().text(listing.model().findName("a.jpg"), 1), "2.929,7 KB");
  }
}

TEST(ListingFolder, NoFileKeptOrNoFolderLeavesEverythingEmpty) {
  TempDir a, b;
  a.write("one.jpg", "1");
  b.write("two.jpg", "22");
  b.write("readme.txt", "333");
  Listing listing(defaultTypes());
  ASSERT_EQ(listing.ListFolder(a.path().string(), "", false).result,
            ListFolderOutcome::Result::Listed);

  // A folder where nothing is kept still becomes FolderX, while a missing folder or a plain file
  // leaves FolderX where it was; either way the model and the totals are emptied.
  const struct {
    std::string folder;
    const char* search;
    ListFolderOutcome::Result result;
    std::string folderX;  // FolderX afterwards
  } cases[] = {
      {b.path().string(), "zzz", ListFolderOutcome::Result::NothingKept, b.path().string()},
      {(b / "gone").string(), "", ListFolderOutcome::Result::FolderMissing, b.path().string()},
      {(b / "readme.txt").string(), "", ListFolderOutcome::Result::FolderMissing,
       b.path().string()},
      {b.path().string(), "1/1/2100", ListFolderOutcome::Result::NothingKept, b.path().string()},
  };
  const ScopedLocale locale(kUs);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " / " + c.search);
    const ListFolderOutcome out = listing.ListFolder(c.folder, c.search, false);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(listing.model().size(), 0);
    EXPECT_EQ(out.panel3, "");
    EXPECT_EQ(out.panel5, "");
    EXPECT_FALSE(out.startThumbJob);
    EXPECT_EQ(out.selectRow, -1);
    EXPECT_EQ(listing.FolderX, c.folderX);
    EXPECT_EQ(listing.ListedCount, 0);
    EXPECT_EQ(listing.ListedBytes, 0);
    EXPECT_EQ(listing.LastFolder, a.path().string());  // reselection never ran
  }
}

// LastFile applies only while the folder being listed is LastFolder. A file remembered for the
// folder itself takes precedence over LastFile, and a remembered file that is no longer there
// selects nothing. Listing a folder other than the last one resets the grid scroll.
TEST(ListingFolder, ReselectsTheFileLastSelectedThere) {
  TempDir a, b;
  for (const char* n : {"a.jpg", "b.jpg"}) a.write(n, "x");
  for (const char* n : {"x.jpg", "y.jpg"}) b.write(n, "x");
  const std::string A = a.path().string(), B = b.path().string();

  Listing listing(defaultTypes());
  listing.LastFolder = A;  // as the settings of the last run left them
  listing.LastFile = "b.jpg";

  struct Step {
    std::string folder;
    std::optional<std::pair<std::string, std::string>> remember;  // before listing
    std::optional<std::string> lastFile;                          // before listing
    std::string selected;
    bool resetScroll;
  };
  const Step steps[] = {
      {A, {}, {}, "b.jpg", false},                     // the last run's folder and file
      {B, {}, {}, "(none)", true},                     // nothing known for B
      {A, {{B, "y.jpg"}}, {}, "(none)", true},         // back to A: A is no longer the last folder
      {A, {}, {}, "b.jpg", false},                     // the same folder again keeps the scroll
      {B, {}, {}, "y.jpg", true},                      // B's remembered file
      {B, {{B, "x.jpg"}}, {"y.jpg"}, "x.jpg", false},  // the folder's own file beats LastFile
      {B, {{B, "gone.jpg"}}, {"x.jpg"}, "(none)", false},
      {A, {{A + "/", "a.jpg"}}, {}, "(none)", true},  // folder paths compare exactly
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.folder + " -> " + s.selected);
    if (s.remember) listing.RememberSelection(s.remember->first, s.remember->second);
    if (s.lastFile) listing.LastFile = *s.lastFile;
    // Each listing also makes its folder LastFolder, which is why the third step no longer finds
    // b.jpg in A.
    const ListFolderOutcome out = listing.ListFolder(s.folder, "", true);
    EXPECT_EQ(selectedName(listing, out.selectRow), s.selected);
    EXPECT_EQ(out.resetGridScroll, s.resetScroll);
    EXPECT_EQ(listing.LastFolder, s.folder);
  }
}

// AddListedFile returns a 1-based row. new.PNG is appended after two rows as row 3, and a name
// already listed gives its own row and takes the new size. A name that is not a listed type, is
// missing, has no extension or sits in a subfolder gives 0 and adds nothing.
TEST(ListingFolder, AddListedFileAppendsListedTypesOnly) {
  const ScopedLocale locale(kUs);
  TempDir dir;
  dir.write("a.jpg", std::string(100, 'a'));
  dir.write("b.jpg", std::string(200, 'b'));
  dir.write("sub/deep.jpg", "d");
  Listing listing(defaultTypes());
  ASSERT_EQ(listing.ListFolder(dir.path().string(), "", false).result,
            ListFolderOutcome::Result::Listed);

  dir.write("new.PNG", std::string(300, 'n'));
  dir.write("notes.txt", "t");
  dir.write("a.jpg", std::string(1500, 'a'));  // rewritten in place
  constexpr int kItsRow = -1;                  // a name already listed keeps its row
  const struct {
    const char* name;
    int position;
  } cases[] = {
      {"new.PNG", 3}, {"notes.txt", 0},    {"gone.jpg", 0},
      {"noext", 0},   {"sub/deep.jpg", 0}, {"a.jpg", kItsRow},
  };
  for (const auto& c : cases) {
    const int expected = c.position == kItsRow ? listing.model().findName(c.name) + 1 : c.position;
    EXPECT_EQ(listing.AddListedFile(c.name), expected) << c.name;
  }
  EXPECT_EQ(listing.model().size(), 3);
  const ListingModel& m = listing.model();
  const ListedFile& added = m.record(2);
  EXPECT_EQ(added.name, "new.PNG");
  EXPECT_EQ(added.idd, 3);
  // 300 bytes show as 0.3 KB: 300 / 1024 = 0.29, rounded to one place.
  EXPECT_EQ(m.text(2, ListingModel::ColSize), "0.3 KB");
  EXPECT_EQ(m.record(m.findName("a.jpg")).size, 1500);
  EXPECT_EQ(listing.ListedCount, 2);  // the totals follow UpdateFolderTotals
}

// UpdateFolderTotals(true) notes the folder's sums and returns no text. UpdateFolderTotals(false)
// then takes the change between the two calls off the listed totals. Deleting notes.txt removes
// 500 bytes and one file, though the file was never listed; deleting sub/c.jpg removes 200 bytes
// but no file.
TEST(ListingFolder, UpdateFolderTotalsTakesTheDifferenceOff) {
  struct Case {
    const char* what;
    bool driveRoot;
    std::function<void(const TempDir& dir, const TempDir& outside, Listing& listing)> operation;
    std::int32_t count;
    std::int64_t bytes;
  };
  const Case cases[] = {
      {"delete a listed file", false, [](auto& d, auto&, auto&) { fs::remove(d / "b.jpg"); }, 1,
       1000},
      {"delete a listed file at a drive root", true,
       [](auto& d, auto&, auto&) { fs::remove(d / "b.jpg"); }, 1, 1000},
      // Every file of the folder counts, listed or not, and so do its subfolders' bytes...
      {"delete a sidecar", false, [](auto& d, auto&, auto&) { fs::remove(d / "notes.txt"); }, 1,
       3500},
      {"delete in a subfolder", false, [](auto& d, auto&, auto&) { fs::remove(d / "sub/c.jpg"); },
       2, 3800},
      // ...except at a drive root, where only the files directly in it are summed.
      {"delete in a subfolder of a drive root", true,
       [](auto& d, auto&, auto&) { fs::remove(d / "sub/c.jpg"); }, 2, 4000},
      {"delete behind a symbolic link", false,
       [](auto&, auto& o, auto&) { fs::remove(o / "big.bin"); }, 2, 4000},
      {"save a new image", false,
       [](auto& d, auto&, auto&) { d.write("new.jpg", std::string(2000, 'n')); }, 3, 6000},
      // A listing during the operation already shows its result.
      {"relisted in between", false,
       [](auto& d, auto&, auto& l) {
         fs::remove(d / "b.jpg");
         l.ListFolder(d.path().string(), "", false);
       },
       1, 1000},
  };
  const ScopedLocale locale(kUs);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, outside;
    dir.write("a.jpg", std::string(1000, 'a'));
    dir.write("b.jpg", std::string(3000, 'b'));
    dir.write("notes.txt", std::string(500, 't'));
    dir.write("sub/c.jpg", std::string(200, 'c'));
    outside.write("big.bin", std::string(7000, 'o'));
    // Neither link is followed, so removing big.bin behind them changes no total.
    fs::create_symlink(outside.path(), dir / "link");
    fs::create_symlink(outside / "big.bin", dir / "linked.bin");

    std::vector<std::string> asked;
    // The callback says whether the folder is a drive root; it is only ever asked about the listed
    // folder.
    Listing listing(defaultTypes(), [&](const std::string& f) {
      asked.push_back(f);
      return c.driveRoot;
    });
    // 4,000 / 1024 = 3.906, shown as 3.91KB.
    ASSERT_EQ(listing.ListFolder(dir.path().string(), "", false).panel3, "3.91KB Total files:2");
    EXPECT_EQ(listing.UpdateFolderTotals(true), "");
    c.operation(dir, outside, listing);
    const QString panel3 = listing.UpdateFolderTotals(false);
    EXPECT_EQ(listing.ListedCount, c.count);
    EXPECT_EQ(listing.ListedBytes, c.bytes);
    // panel3 is the same text that folderTotalsPanelText builds from the new totals.
    EXPECT_EQ(panel3, folderTotalsPanelText(c.bytes, c.count, NumberSymbols::of(kUs)));
    EXPECT_THAT(asked, testing::Each(dir.path().string()));
  }
}

// BeginListing captures a scan without touching the model. BackgroundScan runs it on its own
// thread and calls the done callback there once. FinishListing, given the result taken from the
// task, fills the model as ListFolder would.
TEST(ListingFolder, AScanOnItsOwnThreadListsAsListFolderDoesAndStopsWhenCancelled) {
  TempDir dir;
  for (int i = 0; i < 300; ++i) dir.write("p" + std::to_string(i) + (i % 2 ? ".jpg" : ".txt"), "x");
  Listing direct(defaultTypes());
  const ListFolderOutcome expected = direct.ListFolder(dir.path().string(), "", false);
  ASSERT_EQ(expected.result, ListFolderOutcome::Result::Listed);

  Listing listing(defaultTypes());
  std::optional<FolderScan> scan = listing.BeginListing(dir.path().string(), "");
  ASSERT_TRUE(scan);
  std::atomic<int> done{0};
  std::thread::id doneOn;
  {
    BackgroundScan task(std::move(*scan), [&] {
      doneOn = std::this_thread::get_id();
      ++done;
    });
    EXPECT_EQ(listing.model().size(), 0);  // nothing shows until the scan is taken
    // take() hands over the scan's result, so the model is filled here, on the calling thread.
    const ListFolderOutcome out = listing.FinishListing(task.take(), false);
    EXPECT_EQ(out.result, ListFolderOutcome::Result::Listed);
    EXPECT_EQ(out.panel3, expected.panel3);
    EXPECT_EQ(namesOf(listing.model()), namesOf(direct.model()));
  }  // the task waits for its thread, which reports last
  // Only after the task is gone is the callback's single run certain.
  EXPECT_EQ(done, 1);
  EXPECT_NE(doneOn, std::this_thread::get_id());

  // A cancelled scan stops between two entries and says so; its task can go at any time.
  std::atomic<bool> cancel{true};
  FolderScan cancelled = *listing.BeginListing(dir.path().string(), "");
  // With the flag already set, the scan stops before it keeps any row.
  cancelled.run(&cancel);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_TRUE(cancelled.rows.empty());
  for (int i = 0; i < 20; ++i) BackgroundScan(*listing.BeginListing(dir.path().string(), ""), {});

  // A folder that is gone gives no scan at all.
  EXPECT_FALSE(listing.BeginListing((dir.path() / "gone").string(), ""));
}

// Mount points are compared by spelling, and a trailing slash is allowed: /proc/ matches, while
// /proc/self/fd/../.. is not taken as a mount point whatever it leads to.
TEST(ListingFolder, MountPointsFromTheSystemTable) {
  TempDir dir;
  EXPECT_TRUE(isMountPoint("/"));
  EXPECT_TRUE(isMountPoint("/proc"));
  EXPECT_TRUE(isMountPoint("/proc/"));
  EXPECT_FALSE(isMountPoint(dir.path().string()));
  EXPECT_FALSE(isMountPoint("/proc/self/fd/../.."));  // not the spelling of a mount point
}

// Size and Memory headers are right-aligned, and SortRole gives raw numbers and names wherever the
// shown text would sort wrongly.
TEST(ListingModel, HeadersRolesAndSortValues) {
  ListingModel model;
  ASSERT_EQ(model.columnCount(), 6);
  QStringList headers;
  for (int c = 0; c < model.columnCount(); ++c)
    headers << model.headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(headers, QStringList({"Filename", "Size", "Date", "Properties", "Memory", "IDD"}));
  EXPECT_TRUE(
      model.headerData(ListingModel::ColSize, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
      Qt::AlignRight);
  EXPECT_TRUE(
      model.headerData(ListingModel::ColMemory, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
      Qt::AlignRight);

  ListedFile small{"small.jpg", 9 * 1024, 1'000'000'000, 1, false, {}, {}, {}, RowGone::No, 0, -1};
  ListedFile big{
      "big.jpg", 10LL * 1024 * 1024 * 1024, 999'999'999, 2, false, {}, {}, {}, RowGone::No, 0, -1};
  model.replaceRows({small, big});
  // Sorting by value: the bigger file sorts after although its text sorts before.
  EXPECT_LT(model.text(1, ListingModel::ColSize), model.text(0, ListingModel::ColSize));
  EXPECT_GT(model.data(model.index(1, ListingModel::ColSize), ListingModel::SortRole).toLongLong(),
            model.data(model.index(0, ListingModel::ColSize), ListingModel::SortRole).toLongLong());
  // The date sorts by its stored seconds, so 999,999,999 comes before 1,000,000,000.
  EXPECT_LT(model.data(model.index(1, ListingModel::ColDate), ListingModel::SortRole).toLongLong(),
            model.data(model.index(0, ListingModel::ColDate), ListingModel::SortRole).toLongLong());
  EXPECT_EQ(
      model.data(model.index(0, ListingModel::ColFilename), ListingModel::SortRole).toString(),
      "small.jpg");
  EXPECT_EQ(model.data(model.index(1, ListingModel::ColIdd)).toString(), "2");

  // Tagging a row changes its icon key from bmp to dbdoc, and setImageInfo fills the Properties
  // and Memory cells.
  model.setTagged(1, true);
  model.setImageInfo(0, "640 x 480 - 24-bit", "7,372,800");
  EXPECT_EQ(model.data(model.index(1, 0), ListingModel::IconKeyRole).toString(), "dbdoc");
  EXPECT_EQ(model.data(model.index(0, 0), ListingModel::IconKeyRole).toString(), "bmp");
  EXPECT_EQ(model.data(model.index(0, ListingModel::ColMemory)).toString(), "7,372,800");
}

}  // namespace
}  // namespace corvane8

namespace corvane8 {
namespace {

// sortedRows orders the given row indices by a column and keeps ties in the given order in both
// directions. Descending names give c, b, B, A, a, with b still ahead of B as it was shown.
TEST(ListingModel, SortedRowsOrderEachColumnStablyAndLeaveTheTextsUnmade) {
  ListingModel model;
  std::vector<ListedFile> rows(5);
  const char* names[] = {"b.jpg", "A.jpg", "a.jpg", "c.jpg", "B.jpg"};
  const std::int64_t sizes[] = {30, 10, 30, 20, 10};
  const std::time_t dates[] = {5, 5, 1, 9, 1};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].name = names[i];
    rows[i].size = sizes[i];
    rows[i].mtime = dates[i];
    // IDD runs from 5 down to 1, so sorting by the IDD column reverses the model order.
    rows[i].idd = static_cast<std::int32_t>(5 - i);
  }
  // Only rows 3 and 1 get properties, so the three empty ones come first.
  rows[3].properties = QStringLiteral("b");
  rows[1].properties = QStringLiteral("A");
  model.replaceRows(rows);
  const std::vector<int> listed{0, 1, 2, 3, 4};
  const struct {
    int column;
    Qt::SortOrder order;
    std::vector<int> from, expected;
  } cases[] = {
      // Names without regard to case; equal names keep the order they were shown in.
      {ListingModel::ColFilename, Qt::AscendingOrder, listed, {1, 2, 0, 4, 3}},
      {ListingModel::ColFilename, Qt::DescendingOrder, listed, {3, 0, 4, 1, 2}},
      {ListingModel::ColFilename, Qt::AscendingOrder, {4, 3, 2, 1, 0}, {2, 1, 4, 0, 3}},
      {ListingModel::ColSize, Qt::AscendingOrder, listed, {1, 4, 3, 0, 2}},
      {ListingModel::ColSize, Qt::DescendingOrder, listed, {0, 2, 3, 1, 4}},
      {ListingModel::ColDate, Qt::AscendingOrder, listed, {2, 4, 0, 1, 3}},
      {ListingModel::ColIdd, Qt::AscendingOrder, listed, {4, 3, 2, 1, 0}},
      {ListingModel::ColProperties, Qt::AscendingOrder, listed, {0, 2, 4, 1, 3}},
      {-1, Qt::AscendingOrder, {2, 0, 1, 3, 4}, {2, 0, 1, 3, 4}},  // no sort column: as shown
  };
  for (const auto& c : cases)
    EXPECT_EQ(model.sortedRows(c.from, c.column, c.order), c.expected)
        << c.column << " " << c.order;

  // The same order made beforehand, off the window's thread, for rows in model order; the model
  // hands it out only until its rows change.
  std::vector<QString> folded;
  // foldName gives the form that names compare by; presort takes these folded names alongside the
  // rows.
  for (const ListedFile& f : rows) folded.push_back(ListingModel::foldName(f.name));
  for (const auto& c : cases) {
    if (c.from != listed) continue;
    // presort builds the order for a column without any model; the Properties column and no column
    // at all are left to sortedRows.
    const PresortedRows p = ListingModel::presort(rows, folded, c.column, c.order);
    if (c.column == ListingModel::ColProperties || c.column < 0) {
      EXPECT_TRUE(p.rows.empty()) << "a column sorted by the shown texts is left to the model";
      continue;
    }
    EXPECT_EQ(p.rows, c.expected) << c.column << " " << c.order;
    ListingModel fresh;
    // The fresh model takes the rows with their folded names and the presorted order, and
    // sortedRows returns the same result from them.
    fresh.replaceRows(rows, folded, p);
    EXPECT_EQ(fresh.sortedRows(listed, c.column, c.order), c.expected);
    fresh.updateRow(1, 40, 5);  // A.jpg grows: the size order made beforehand no longer holds
    // Sizes are now 30, 40, 30, 20, 10, so ascending order is rows 4, 3, 0, 2, 1, which the model
    // works out afresh in place of the stale presorted order.
    if (c.column == ListingModel::ColSize && c.order == Qt::AscendingOrder) {
      EXPECT_EQ(fresh.sortedRows(listed, c.column, c.order), (std::vector<int>{4, 3, 0, 2, 1}));
    }
  }
}

}  // namespace
}  // namespace corvane8
