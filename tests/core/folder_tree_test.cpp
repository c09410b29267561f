/*
 * Tests the folder-browser helpers with values built in each test, plus a real temporary tree and
 * the machine's own volume list where noted. Covered are a case-insensitive stable name sort,
 * checked against a bubble sort written out here over random names, reading a folder's subfolders,
 * walking a path up to its mount point, the texts shown for each kind of volume, and the folder
 * and search histories. rowsOf gives each row its starting index as its path, so after any sort
 * the paths show where every row came from. namesOf flattens rows back to names for comparing.
 */
#include "browser/folder_tree.h"
#include "browser/histories.h"
#include "browser/volumes.h"
#include "tests/test_support.h"

#include <gmock/gmock.h>

#include <random>

namespace corvane8 {
namespace {

using test::TempDir;

// The path field holds the row's starting index as text, which is how equal names are later
// checked to have kept their order.
std::vector<FolderRow> rowsOf(const QStringList& names) {
  std::vector<FolderRow> rows;
  for (int i = 0; i < names.size(); ++i) rows.push_back({names[i], std::to_string(i)});
  return rows;
}

QStringList namesOf(const std::vector<FolderRow>& rows) {
  QStringList out;
  for (const FolderRow& r : rows) out << r.name;
  return out;
}

// The passes as written: swap neighbours whose lower-cased names are out of order, each pass
// ending at the last swap of the one before.
void referenceBubble(std::vector<FolderRow>& rows) {
  // Example with "c","a","b": the first pass swaps at 0 and at 1, so last is 1; the second pass
  // with end 1 swaps nothing, last stays 0 and the loop ends with "a","b","c".
  std::size_t end = rows.size() - 1;
  while (end > 0) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < end; ++i)
      if (rows[i].name.toLower() > rows[i + 1].name.toLower()) {
        std::swap(rows[i], rows[i + 1]);
        last = i;
      }
    end = last;
  }
}

TEST(SortByName, OrdersByLowerCasedNameAndKeepsEqualNamesInTheirOrder) {
  auto rows = rowsOf({"b", "A", "C"});
  SortByName(rows);
  EXPECT_EQ(namesOf(rows), (QStringList{"A", "b", "C"}));
  // "Photos" and "photos" are equal once lower-cased: their order stays, with their paths.
  rows = rowsOf({"photos", "Zoo", "Photos", "_x", "10", "9"});
  SortByName(rows);
  EXPECT_EQ(namesOf(rows), (QStringList{"10", "9", "_x", "photos", "Photos", "Zoo"}));
  // Path "0" is the first "photos" and "2" is "Photos", so the two equal names kept their starting
  // order.
  EXPECT_EQ(rows[3].path, "0");
  EXPECT_EQ(rows[4].path, "2");
  // Only up to the last index given.
  rows = rowsOf({"c", "b", "a"});
  // The second argument is the last index sorted: with 1 only the first two rows are ordered and
  // "a" at index 2 stays where it was.
  SortByName(rows, 1);
  EXPECT_EQ(namesOf(rows), (QStringList{"b", "c", "a"}));
  rows = rowsOf({"a", "c", "b"});
  SortByName(rows, std::nullopt, /*descending=*/true);
  EXPECT_EQ(namesOf(rows), (QStringList{"c", "b", "a"}));
}

TEST(SortByName, GivesExactlyWhatTheBubblePassesGiveOnManyNames) {
  // The fixed seed makes all 50 rounds repeatable. The pool has names in both cases, accented
  // letters in both cases, punctuation and digits, so 40 draws give many rows that are equal once
  // lower-cased, and stability decides their order.
  std::mt19937 rng(7);
  const QStringList pool{"a", "A", "b", "B", "ab", "Ab", "\u00e9t\u00e9", "\u00c9T\u00c9",
                         "z", "_", "1"};
  for (int round = 0; round < 50; ++round) {
    QStringList names;
    for (int i = 0; i < 40; ++i) names << pool[static_cast<int>(rng() % pool.size())];
    auto a = rowsOf(names), b = rowsOf(names);
    SortByName(a);
    referenceBubble(b);
    // Paths are compared rather than names, so equal names must also land in the same order as the
    // bubble passes put them.
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].path, b[i].path) << round << " " << i;
  }
}

TEST(Subfolders, AreTheFoldersAndLinksToFoldersOfAFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "one" / "deep");
  std::filesystem::create_directories(dir.path() / "two");
  dir.write("file.jpg", "x");
  // A link to a folder is listed as a subfolder ("link" below); the link to a file is not.
  std::filesystem::create_directory_symlink(dir.path() / "two", dir.path() / "link");
  std::filesystem::create_symlink(dir.path() / "file.jpg", dir.path() / "filelink");
  SubfolderList list = readSubfolders(dir.path().string());
  ASSERT_TRUE(list.opened);
  EXPECT_TRUE(list.error.isEmpty());
  // Sorting first makes the check independent of the order in which the directory listing gives
  // its entries.
  SortByName(list.rows);
  EXPECT_EQ(namesOf(list.rows), (QStringList{"link", "one", "two"}));
  EXPECT_EQ(list.rows[1].path, (dir.path() / "one").string());
  EXPECT_TRUE(hasSubfolder((dir.path() / "one").string()));
  // "two" holds no folders, so it has no subfolder; a folder that does not exist gives false as
  // well.
  EXPECT_FALSE(hasSubfolder((dir.path() / "two").string()));
  EXPECT_FALSE(hasSubfolder((dir.path() / "gone").string()));
  // A folder that is gone is no error, just nothing.
  const SubfolderList gone = readSubfolders((dir.path() / "gone").string());
  EXPECT_FALSE(gone.opened);
  EXPECT_TRUE(gone.error.isEmpty());
  // Under the root the child path gets no doubled slash.
  EXPECT_EQ(childPath("/", "usr"), "/usr");
  EXPECT_EQ(childPath("/home", "a"), "/home/a");
}

TEST(FolderChain, RunsFromThePathUpToItsDrive) {
  const std::vector<std::string> drives{"/", "/media/alice/CARD"};
  // The chain ends at the card's mount point and does not go on to "/", since that mount holds the
  // path.
  EXPECT_EQ(folderChain("/media/alice/CARD/DCIM/100", drives),
            (std::vector<std::string>{"/media/alice/CARD/DCIM/100", "/media/alice/CARD/DCIM",
                                      "/media/alice/CARD"}));
  // The trailing slash is dropped, and a path on no other drive runs up to "/".
  EXPECT_EQ(folderChain("/home/a/", drives), (std::vector<std::string>{"/home/a", "/home", "/"}));
  EXPECT_EQ(folderChain("/", drives), std::vector<std::string>{"/"});
  // A folder named like a mount point's prefix is not on that drive.
  EXPECT_EQ(folderChain("/media/alice/CARDS", drives).back(), "/");
  EXPECT_TRUE(folderChain("relative/path", drives).empty());
}

TEST(Volumes, NodeTextsAndMediaDescriptions) {
  struct Case {
    Volume v;
    const char* node;
    const char* media;
    const char* dialog;
  };
  // Network node texts split the device: "//S/scans" gives the share "scans" on host 'S', and
  // "nas:/export/photos" gives "photos" on 'nas'. With the third field false, the network node
  // shows only the mount point. Removable drives are described by size: 1,200,000 gives 5¼, while
  // 1,474,560 and 0 give 3½, and larger sizes get the general text.
  const Case cases[] = {
      {{"/", DriveType::Fixed, true, {}, "/dev/sda1", 1}, "/ ", "", "/ ()"},
      {{"/data", DriveType::Fixed, true, "SYSTEM", "/dev/sda2", 1},
       "/data (SYSTEM)",
       "",
       "/data (SYSTEM)"},
      {{"/mnt/z", DriveType::Network, true, "DATA", "//S/scans", 1},
       "/mnt/z (scans <DATA> on 'S')",
       "",
       "/mnt/z (DATA)"},
      {{"/mnt/y", DriveType::Network, true, {}, "nas:/export/photos", 1},
       "/mnt/y (photos on 'nas')",
       "",
       "/mnt/y ()"},
      {{"/mnt/x", DriveType::Network, false, "DATA", "//S/scans", 1}, "/mnt/x ", "", "/mnt/x "},
      {{"/media/cd", DriveType::CdRom, true, "HOLIDAY", "/dev/sr0", 1},
       "/media/cd ",
       "(HOLIDAY)",
       "/media/cd (HOLIDAY)"},
      {{"/media/cd", DriveType::CdRom, true, {}, "/dev/sr0", 1}, "/media/cd ", "", "/media/cd ()"},
      {{"/media/fd", DriveType::Removable, true, {}, "/dev/fd0", 1'200'000},
       "/media/fd ",
       "(5\u00bc Floppy)",
       "/media/fd "},
      {{"/media/fd", DriveType::Removable, true, {}, "/dev/fd0", 1'474'560},
       "/media/fd ",
       "(3\u00bd Floppy)",
       "/media/fd "},
      {{"/media/fd", DriveType::Removable, false, {}, "/dev/fd0", 0},
       "/media/fd ",
       "(3\u00bd Floppy)",
       "/media/fd "},
      {{"/media/card", DriveType::Removable, true, "CARD", "/dev/sdc1", 100'000'000},
       "/media/card ",
       "(Removeable)",
       "/media/card "},
  };
  for (const Case& c : cases) {
    // Each failure message carries the mount point, to tell the cases apart.
    EXPECT_EQ(driveNodeText(c.v), QString::fromUtf8(c.node)) << c.v.mountPoint;
    EXPECT_EQ(mediaDescription(c.v), QString::fromUtf8(c.media)) << c.v.mountPoint;
    EXPECT_EQ(dialogDriveText(c.v), QString::fromUtf8(c.dialog)) << c.v.mountPoint;
  }
}

TEST(Volumes, PseudoFileSystemsAreNoDrivesAndTypesFollowTheFileSystem) {
  EXPECT_TRUE(isPseudoFileSystem(QStringLiteral("proc"), "/proc"));
  EXPECT_TRUE(isPseudoFileSystem(QStringLiteral("cgroup2"), "/sys/fs/cgroup"));
  EXPECT_TRUE(isPseudoFileSystem(QStringLiteral("tmpfs"), "/run/user/1000"));
  EXPECT_TRUE(isPseudoFileSystem(QStringLiteral("squashfs"), "/snap/core/1"));
  EXPECT_FALSE(isPseudoFileSystem(QStringLiteral("ext4"), "/"));
  EXPECT_FALSE(isPseudoFileSystem(QStringLiteral("vfat"), "/media/alice/CARD"));
  // ext4 at "/running" is not a pseudo file system, so a mount point that merely starts with
  // "/run" does not make one.
  EXPECT_FALSE(isPseudoFileSystem(QStringLiteral("ext4"), "/running"));
  EXPECT_EQ(driveTypeOf(QStringLiteral("cifs"), false), DriveType::Network);
  EXPECT_EQ(driveTypeOf(QStringLiteral("fuse.sshfs"), false), DriveType::Network);
  // The second argument marks removable media: with it, iso9660 gives CdRom and vfat gives
  // Removable; without it, ext4 gives Fixed.
  EXPECT_EQ(driveTypeOf(QStringLiteral("iso9660"), true), DriveType::CdRom);
  EXPECT_EQ(driveTypeOf(QStringLiteral("vfat"), true), DriveType::Removable);
  EXPECT_EQ(driveTypeOf(QStringLiteral("ext4"), false), DriveType::Fixed);

  const std::vector<Volume> vols{{"/", DriveType::Fixed, true, {}, {}, 1},
                                 {"/media/a", DriveType::Removable, true, {}, {}, 1}};
  EXPECT_EQ(volumeOf("/media/a/DCIM", vols)->mountPoint, "/media/a");
  // "/media/ab" is not inside "/media/a", so it falls to "/"; a relative path has no volume at
  // all.
  EXPECT_EQ(volumeOf("/media/ab", vols)->mountPoint, "/");
  EXPECT_EQ(volumeOf("relative", vols), nullptr);
  // The machine's own list holds the root and no pseudo file system.
  const std::vector<Volume> mine = SystemVolumes().volumes();
  EXPECT_TRUE(
      std::any_of(mine.begin(), mine.end(), [](const Volume& v) { return v.mountPoint == "/"; }));
  // rfind with position 0 only matches at the start, so this is a starts-with test.
  for (const Volume& v : mine) EXPECT_NE(v.mountPoint.rfind("/proc", 0), 0u) << v.mountPoint;
}

TEST(FolderHistoryOrder, ListingAThenBThenAGivesAB) {
  FolderHistory h;
  EXPECT_EQ(h.defaultIndex(), 0);
  h.AddToHistory("/a");
  h.AddToHistory("/b");
  // The list is newest first, and listing "/a" again moves it back to the front instead of adding
  // a second entry.
  h.AddToHistory("/a");
  EXPECT_EQ(h.folders(), (std::vector<std::string>{"/a", "/b"}));
  // Positions count from 2: with two folders, 3 is the second, and 1 or 4 lie outside and give
  // null.
  EXPECT_EQ(h.defaultIndex(), 2);
  EXPECT_EQ(*h.folderAt(3), "/b");
  EXPECT_EQ(h.folderAt(1), nullptr);
  EXPECT_EQ(h.folderAt(4), nullptr);
  // Promoting keeps the count; removing moves the rest up.
  h.AddToHistory("/c");
  // After "/c" the list is "/c","/a","/b"; promoting "/b" brings it to the front without changing
  // the count.
  h.PromoteHistory("/b");
  EXPECT_EQ(h.folders(), (std::vector<std::string>{"/b", "/c", "/a"}));
  // Position 3 is the second entry, "/c".
  h.removeAt(3);
  EXPECT_EQ(h.folders(), (std::vector<std::string>{"/b", "/a"}));
  h.clear();
  // After clear, only the newest folder is left.
  EXPECT_EQ(h.folders(), std::vector<std::string>{"/b"});
  // A restore takes the first 20 non-empty entries.
  std::vector<std::string> many{""};
  for (int i = 0; i < 30; ++i) many.push_back("/f" + std::to_string(i));
  h.restore(many);
  EXPECT_EQ(h.folders().size(), 19u);
}

TEST(SearchHistoryOrder, EachTextOnceNewestFirst) {
  SearchHistory s;
  EXPECT_TRUE(s.enter(QStringLiteral("cat")));
  EXPECT_FALSE(s.enter(QStringLiteral("cat")));
  EXPECT_FALSE(s.enter(QString()));
  // Texts are compared with case, so "Cat" is a new text; enter gives true only when something is
  // added.
  EXPECT_TRUE(s.enter(QStringLiteral("Cat")));
  EXPECT_TRUE(s.enter(QStringLiteral("dog")));
  EXPECT_FALSE(s.enter(QStringLiteral("cat")));  // known: keeps its place
  EXPECT_EQ(s.texts(), (QStringList{"dog", "Cat", "cat"}));
}

}  // namespace
}  // namespace corvane8
