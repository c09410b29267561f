// The main window as a browser: the file list, the tree, the histories and the search box, the
// window state between runs, the status bar's progress and the folder dialog.

#include "browser/dir_tree.h"
#include "browser/frm_folder_dlg.h"
#include "browser/listing.h"
#include "mainwin/file_list.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"
#include "tests/gui/main_window_fixture.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTreeView>
#include <QScrollBar>
#include <QTreeWidget>
#include <ctime>
#include <fstream>

namespace corvane8 {
namespace {

using test::MainWindowTest;

// Builds a time_t from a local wall-clock time. tm_year counts from 1900 and tm_mon from 0. A
// tm_isdst of -1 lets mktime decide daylight saving, so the date column shows the hour given here,
// as the 00:00 check below relies on.
std::time_t localTime(int y, int mo, int d, int h, int mi) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Sets both the access and the modification time. The ASSERT inside a void helper leaves only the
// helper, so a failure is reported but the calling test goes on.
void setMtime(const std::filesystem::path& p, std::time_t t) {
  utimbuf times{t, t};
  ASSERT_EQ(utime(p.c_str(), &times), 0);
}

// Reads column c through the view's model, so rows come in the displayed sort order.
QStringList column(const Frm_Main& w, int c) {
  QStringList out;
  const QAbstractItemModel* m = w.fileList()->model();
  for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, c).data().toString();
  return out;
}

// Clicks a row of the file list in list order, as the user does.
void clickRow(QTreeView* list, int row) {
  // Layout is forced first so visualRect is valid. Scrolling the row into view makes the click
  // land on the row and not outside the viewport.
  list->doItemsLayout();
  const QModelIndex index = list->model()->index(row, 0);
  list->scrollTo(index);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// Returns the first direct child whose first-column text matches exactly, or nullptr. Only one
// level is searched.
QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& text) {
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == text) return parent->child(i);
  return nullptr;
}

// Texts of the direct children in tree order, which is the order the tests compare.
QStringList childTexts(QTreeWidgetItem* parent) {
  QStringList out;
  for (int i = 0; i < parent->childCount(); ++i) out << parent->child(i)->text(0);
  return out;
}

// ---- the file list ----

class FileList : public MainWindowTest {
 protected:
  // Four files whose names, sizes and times give three different orders. By name: big, huge, mid,
  // small. By size: small, mid, big, huge. By date: huge, mid, big, small.
  void SetUp() override {
    MainWindowTest::SetUp();
    showPanes(true, true, false);
    // 100,000 KB and more used to sort before the small ones; a sparse file costs no disk.
    const auto big = dir_.write("pics/big.jpg");
    // 102,400,000 bytes divided by 1024 is exactly 100,000 KB.
    std::filesystem::resize_file(big, 102'400'000);
    // 12 * 1024 + 300 is 12,588 bytes, about 12.29 KB, shown as 12.3 KB.
    dir_.write("pics/mid.jpg", std::string(12 * 1024 + 300, 'm'));
    dir_.write("pics/small.jpg", std::string(2048, 's'));
    dir_.write("pics/huge.png");
    // 1,100,000,000 bytes divided by 1024 is 1,074,218.75, shown with one decimal as 1,074,218.8
    // KB.
    std::filesystem::resize_file(pics_ / "huge.png", 1'100'000'000);
    setMtime(pics_ / "big.jpg", localTime(2000, 1, 1, 0, 0));
    setMtime(pics_ / "mid.jpg", localTime(1999, 12, 31, 23, 59));
    setMtime(pics_ / "small.jpg", localTime(2005, 6, 1, 12, 0));
    setMtime(pics_ / "huge.png", localTime(1998, 3, 3, 3, 3));
  }
};

TEST_F(FileList, HeaderClicksSortSizesAndDatesByValueFlippingTheOrderAndKeepTheTexts) {
  auto w = loadedWindow(pics_.string(), 4);
  // After loading, rows are sorted by name. Sizes show in KB with thousands separators and one
  // decimal.
  EXPECT_EQ(column(*w, 0), (QStringList{"big.jpg", "huge.png", "mid.jpg", "small.jpg"}));
  const QStringList sizesByName = column(*w, 1);
  EXPECT_EQ(sizesByName, (QStringList{"100,000.0 KB", "1,074,218.8 KB", "12.3 KB", "2.0 KB"}));

  w->browse().columnHeaderClick(ListingModel::ColSize);  // ascending before: descending now
  EXPECT_EQ(column(*w, 0), (QStringList{"huge.png", "big.jpg", "mid.jpg", "small.jpg"}));
  // A second click on the same column flips back to ascending, and the size texts move with their
  // rows.
  w->browse().columnHeaderClick(ListingModel::ColSize);
  EXPECT_EQ(column(*w, 0), (QStringList{"small.jpg", "mid.jpg", "big.jpg", "huge.png"}));
  EXPECT_EQ(column(*w, 1), (QStringList{"2.0 KB", "12.3 KB", "100,000.0 KB", "1,074,218.8 KB"}));

  w->browse().columnHeaderClick(ListingModel::ColDate);  // flips again, whatever the column
  EXPECT_EQ(column(*w, 0), (QStringList{"small.jpg", "big.jpg", "mid.jpg", "huge.png"}));
  // Dates show as month/day/year hours:minutes. Descending by date puts big.jpg, from the first
  // minute of 2000, second and mid.jpg, from the last minute of 1999, third.
  EXPECT_EQ(column(*w, 2)[1], QStringLiteral("01/01/2000 00:00"));
  EXPECT_EQ(column(*w, 2)[2], QStringLiteral("12/31/1999 23:59"));

  // The sort survives the next listing; IDD stays with its row.
  const QStringList idds = column(*w, ListingModel::ColIdd);
  // Listing the same folder again rebuilds the rows. The date-descending order is applied to the
  // new rows, and each IDD text comes back on the same file.
  w->browse().ListFolder(pics_.string());
  EXPECT_EQ(column(*w, 0), (QStringList{"small.jpg", "big.jpg", "mid.jpg", "huge.png"}));
  EXPECT_EQ(column(*w, ListingModel::ColIdd), idds);
}

TEST(FileListOrder, RowsAddedOrChangedTakeTheirSortedPlacesAndTheCurrentRowFollowsASort) {
  // The proxy sits over a bare model, with an empty icon map and a folder callback that always
  // returns /pics, so no window is needed.
  ListingModel model;
  std::map<QString, QIcon> icons;
  FileListProxy list(
      model, [] { return std::string("/pics"); }, icons);
  const auto file = [](const char* name, std::int64_t size) {
    ListedFile f;
    f.name = name;
    f.size = size;
    return f;
  };
  const auto names = [&] {
    QStringList n;
    for (int r = 0; r < list.rowCount(); ++r) n << list.index(r, 0).data().toString();
    return n;
  };
  // Until sort is called, the proxy passes the source order through unchanged.
  model.replaceRows({file("d.jpg", 4), file("b.jpg", 2), file("c.jpg", 3)});
  EXPECT_EQ(names(), (QStringList{"d.jpg", "b.jpg", "c.jpg"}));  // no sort yet: as listed
  list.sort(ListingModel::ColFilename, Qt::AscendingOrder);
  EXPECT_EQ(names(), (QStringList{"b.jpg", "c.jpg", "d.jpg"}));

  // The selection model sits on the proxy. After the size sort, the current index must follow
  // d.jpg from row 2 to row 0.
  QItemSelectionModel selection(&list);
  selection.setCurrentIndex(list.index(2, 0),
                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Descending by size gives d at 4, c at 3 and b at 2.
  list.sort(ListingModel::ColSize, Qt::DescendingOrder);
  EXPECT_EQ(names(), (QStringList{"d.jpg", "c.jpg", "b.jpg"}));
  EXPECT_EQ(selection.currentIndex().data().toString(), QStringLiteral("d.jpg"));
  EXPECT_TRUE(selection.isRowSelected(0, {}));

  // An added row goes where the sort puts it; the mapping stays one to one.
  model.appendRow(file("a.jpg", 5));
  model.appendRow(file("e.jpg", 1));
  // a.jpg, of size 5, takes the top and e.jpg, of size 1, the bottom, with no new sort call.
  EXPECT_EQ(names(), (QStringList{"a.jpg", "d.jpg", "c.jpg", "b.jpg", "e.jpg"}));
  // Mapping each proxy row to the source and back must return the same row, so no two proxy rows
  // point at one source row.
  for (int r = 0; r < list.rowCount(); ++r)
    EXPECT_EQ(list.mapFromSource(list.mapToSource(list.index(r, 0))).row(), r);
  EXPECT_EQ(selection.currentIndex().data().toString(), QStringLiteral("d.jpg"));

  // A change of the sorted value moves its row; a new listing keeps the sort.
  model.updateRow(model.findName("e.jpg"), 9, 0);
  // The update lifts e.jpg from the bottom to the top of the descending size order.
  EXPECT_EQ(names(), (QStringList{"e.jpg", "a.jpg", "d.jpg", "c.jpg", "b.jpg"}));
  // replaceRows drops all five rows. The new pair still shows by size descending: y.jpg (2) before
  // x.jpg (1).
  model.replaceRows({file("x.jpg", 1), file("y.jpg", 2)});
  EXPECT_EQ(names(), (QStringList{"y.jpg", "x.jpg"}));
}

TEST_F(FileList, OnlyArmedClicksReachThePreviewAndPanelFive) {
  auto w = loadedWindow(pics_.string(), 4);
  // After loading, panel 5 shows the listing total. It is kept to prove that a selection made by
  // code leaves the panel alone.
  const QString listed = w->panelText(5);
  ASSERT_THAT(listed.toStdString(), testing::StartsWith("4 Files listed in "));

  // A selection made by the program is not acted on.
  QTreeView* list = w->fileList();
  // A current index set from code does not arm the list, so neither panel 5 nor the preview
  // reacts, even after 30 ms of event handling.
  list->selectionModel()->setCurrentIndex(list->model()->index(1, 0),
                                          QItemSelectionModel::ClearAndSelect);
  QTest::qWait(30);
  EXPECT_EQ(w->panelText(5), listed);
  // -1 means no row carries the preview's source tag.
  EXPECT_EQ(w->preview().sourceTagRow(), -1);

  // A click by the user is: the third row in list order.
  clickRow(list, 2);
  // Panel 5 numbers rows from one, so list row 2 shows as # 3.
  EXPECT_EQ(w->panelText(5), QStringLiteral("# 3 - mid.jpg  12.3 KB bytes  "));
  // The click uses up the arming that let it through.
  EXPECT_FALSE(w->browse().ItemClickArmed);
  // The preview took it: the row holds the source tag.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->preview().sourceTagRow() >= 0; }, 1000));
  EXPECT_EQ(w->listing().model().record(w->preview().sourceTagRow()).name, "mid.jpg");
  // The thumbnail grid follows the list, and its focus moves to index 2 as well.
  EXPECT_EQ(w->thumbPane().focusIndex(0), 2);

  // A navigation key arms the list; the next row is shown.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(w->panelText(5), QStringLiteral("# 4 - small.jpg  2.0 KB bytes  "));
  // Listing the folder again reselects the file last clicked there.
  w->browse().ListFolder(pics_.string());
  // small.jpg is row 3 in name order. LastFileByFolder, keyed by the folder path, records it.
  EXPECT_EQ(list->currentIndex().row(), 3);
  EXPECT_EQ(w->listing().LastFileByFolder.at(pics_.string()), "small.jpg");
}

TEST_F(FileList, WithTheThumbnailsAndTheFolderPaneShownPanelFiveIsLeftToTheGrid) {
  // With all three panes shown, a list click still moves the grid's focus, but panel 5 stays empty
  // both before and after.
  showPanes(true, true, true);
  auto w = loadedWindow(pics_.string(), 4);
  EXPECT_EQ(w->panelText(5), QString());
  QTreeView* list = w->fileList();
  clickRow(list, 2);
  EXPECT_EQ(w->panelText(5), QString());
  EXPECT_EQ(w->thumbPane().focusIndex(0), 2);
}

TEST_F(FileList, SelectedFilesAreDraggedOutAsAUriListByteForByte) {
  dir_.write("pics/caf\xE9 \xFF.jpg", "x");  // Latin-1 bytes: not UTF-8
  auto w = loadedWindow(pics_.string(), 5);
  QTreeView* list = w->fileList();
  // Extended selection lets two rows be picked at once.
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QModelIndexList picked;
  // Every column of each wanted row is taken, 2 rows by 3 columns, yet the URI list must name each
  // file only once.
  for (int r = 0; r < list->model()->rowCount(); ++r) {
    const QString name = list->model()->index(r, 0).data().toString();
    if (name.startsWith(QStringLiteral("caf")) || name == QStringLiteral("small.jpg"))
      for (int c = 0; c < 3; ++c) picked << list->model()->index(r, c);
  }
  ASSERT_EQ(picked.size(), 6);
  std::unique_ptr<QMimeData> data(list->model()->mimeData(picked));
  ASSERT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
  // The folder path is percent-encoded with slashes kept. The file name's raw bytes are
  // percent-encoded one by one. Each URI ends with CRLF.
  const QByteArray folder = QByteArray::fromStdString(pics_.string()).toPercentEncoding("/");
  EXPECT_EQ(data->data(QStringLiteral("text/uri-list")),
            "file://" + folder + "/caf%E9%20%FF.jpg\r\nfile://" + folder + "/small.jpg\r\n");
  // Items must be drag-enabled, or the view would not start a drag with this data.
  EXPECT_TRUE(list->model()->flags(picked.first()) & Qt::ItemIsDragEnabled);
}

TEST_F(FileList, TheRightButtonMenuHidesScanAndExitWhileItIsOpen) {
  auto w = loadedWindow(pics_.string(), 4);
  QTreeView* list = w->fileList();
  // A row is made current before the menu opens, so the delete command has a selection to be
  // enabled for.
  list->selectionModel()->setCurrentIndex(
      list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  bool scanVisible = true, exitVisible = true, deleteEnabled = false;
  QString tagCaption;
  // The emit below does not return while the menu is open. This timer fires during that time,
  // records the commands' state, and closes the menu so the emit can return.
  QTimer::singleShot(50, [&] {
    auto* menu = w->findChild<QMenu*>(QStringLiteral("m_RClick"));
    scanVisible = w->command(QStringLiteral("m_Scan"))->isVisible();
    exitVisible = w->command(QStringLiteral("m_Exit"))->isVisible();
    deleteEnabled = w->command(QStringLiteral("m_FileDelete"))->isEnabled();
    tagCaption = w->command(QStringLiteral("m_TagImage"))->text();
    menu->close();
  });
  emit list->customContextMenuRequested(list->visualRect(list->model()->index(0, 0)).center());
  EXPECT_FALSE(scanVisible);
  EXPECT_FALSE(exitVisible);
  EXPECT_TRUE(deleteEnabled);  // a row is selected
  EXPECT_EQ(tagCaption, QStringLiteral("&Tag image"));
  // Once the menu has closed, Scan and Exit are visible again.
  EXPECT_TRUE(w->command(QStringLiteral("m_Scan"))->isVisible());
  EXPECT_TRUE(w->command(QStringLiteral("m_Exit"))->isVisible());
}

// ---- the tree ----

class Tree : public MainWindowTest {
 protected:
  // Four folders sit under the drive root: A and b differ in case, C has a subfolder, and pics
  // holds one image. This lets the tree's sort, placeholders and listing be checked.
  void SetUp() override {
    MainWindowTest::SetUp();
    showPanes(true, true, false);
    for (const char* d : {"b", "A", "C/sub", "pics"})
      std::filesystem::create_directories(dir_.path() / d);
    dir_.write("pics/x.jpg", "x");
  }
};

TEST_F(Tree, SubfoldersAreReadOnExpandSortedByNameWithPlaceholdersOnlyWhereThereIsMore) {
  auto w = loadedWindow(pics_.string(), 1);
  QTreeWidgetItem* drive = w->folderTree()->topLevelItem(0);
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(drive->text(0),
            QString::fromStdString(dir_.path().string()) + QStringLiteral(" (TEST)"));
  EXPECT_EQ(DirTree::tagOf(drive), QStringLiteral("Root"));
  EXPECT_EQ(DirTree::imageOf(drive), QStringLiteral("drive"));
  // The restore opened the drive: A, b, C in that order, whatever their case.
  QStringList names = childTexts(drive);
  // Any cache folder at the root is removed from the compared names, so only the test's own
  // folders are checked.
  names.removeAll(QStringLiteral("cache"));
  // Names sort without regard to case: A, b, C, pics.
  EXPECT_EQ(names, (QStringList{"A", "b", "C", "pics"}));
  // A has no subfolders and gets no child. C has one, so it gets a single placeholder, an item
  // with an empty key, until it is expanded.
  EXPECT_EQ(childNamed(drive, "A")->childCount(), 0);
  QTreeWidgetItem* c = childNamed(drive, "C");
  ASSERT_EQ(c->childCount(), 1);
  EXPECT_TRUE(DirTree::keyOf(c->child(0)).empty());  // a placeholder

  // Collapsing reads the folder again: a folder made meanwhile shows up, and so does its button.
  c->setExpanded(true);
  // Expanding C replaces the placeholder with its real subfolder.
  EXPECT_EQ(childTexts(c), QStringList{"sub"});
  std::filesystem::create_directories(dir_.path() / "C" / "new");
  std::filesystem::create_directories(dir_.path() / "A" / "inner");
  // new shows up only after the collapse reads C again, and it sorts before sub.
  c->setExpanded(false);
  EXPECT_EQ(childTexts(c), (QStringList{"new", "sub"}));
  // Collapsing and expanding the drive reads its children again. A now holds inner, so it gets a
  // placeholder.
  drive->setExpanded(false);
  drive->setExpanded(true);
  EXPECT_EQ(childNamed(drive, "A")->childCount(), 1);
}

TEST_F(Tree, LongFolderNamesAreShownWholeWithASidewaysScrollBar) {
  // A 120-character name is wider than the pane.
  const std::string longName(120, 'n');
  std::filesystem::create_directories(dir_.path() / longName);
  auto w = loadedWindow(pics_.string(), 1);
  QTreeWidget* tree = w->folderTree();
  QTreeWidgetItem* drive = tree->topLevelItem(0);
  drive->setExpanded(true);
  QTest::qWait(10);
  QTreeWidgetItem* node = nullptr;
  for (int i = 0; i < drive->childCount(); ++i)
    if (drive->child(i)->text(0) == QString::fromStdString(longName)) node = drive->child(i);
  ASSERT_NE(node, nullptr);
  const QRect shown = tree->visualItemRect(node);
  // The item is not cut to the column width. The tree scrolls sideways instead.
  EXPECT_GE(shown.width(), tree->fontMetrics().horizontalAdvance(node->text(0)));
  EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
}

TEST_F(Tree, ClickingANodeListsItMarksItOpenAndReenablesThumbnails) {
  auto w = loadedWindow(pics_.string(), 1);
  // ThumbsAllowed is turned off first so the test can see the click turn it back on.
  w->browse().ThumbsAllowed = false;
  QTreeWidgetItem* drive = w->folderTree()->topLevelItem(0);
  QTreeWidgetItem* a = childNamed(drive, "A");
  QTreeWidgetItem* pics = childNamed(drive, "pics");
  w->browse().nodeClick(pics);
  EXPECT_TRUE(w->browse().ThumbsAllowed);
  // Only the clicked folder shows the open image. The folder clicked before goes back to closed,
  // and the drive keeps its own image.
  EXPECT_EQ(DirTree::imageOf(pics), QStringLiteral("open"));
  w->browse().nodeClick(a);
  EXPECT_EQ(DirTree::imageOf(pics), QStringLiteral("closed"));
  EXPECT_EQ(DirTree::imageOf(a), QStringLiteral("open"));
  EXPECT_EQ(DirTree::imageOf(drive), QStringLiteral("drive"));
  EXPECT_EQ(w->pathBox()->text().toStdString(), (dir_.path() / "A").string());
  EXPECT_EQ(w->listing().model().size(), 0);  // A holds no images

  // A click through the widget: a placeholder does nothing, a folder lists.
  QTreeWidgetItem* c = childNamed(drive, "C");
  // A placeholder has no folder behind it, so the click leaves the path box on A.
  w->browse().nodeClick(c->child(0));
  EXPECT_EQ(w->pathBox()->text().toStdString(), (dir_.path() / "A").string());
  QTreeWidget* tree = w->folderTree();
  // Layout and scrolling come first, so visualItemRect gives on-screen coordinates for the click.
  tree->doItemsLayout();
  tree->scrollToItem(pics);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(pics).center());
  EXPECT_EQ(w->listing().model().size(), 1);
  // The right button changes nothing (the folder menu comes with the folder commands).
  QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(a).center());
  EXPECT_EQ(tree->currentItem(), pics);
}

TEST_F(Tree, AFolderThatCannotBeReadIsReportedWithTheSystemsWords) {
  // Root is not stopped by folder permissions, so the read would not fail and the test is skipped.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  const auto locked = dir_.path() / "locked";
  std::filesystem::create_directories(locked / "inside");
  auto w = loadedWindow(pics_.string(), 1);
  QTreeWidgetItem* drive = w->folderTree()->topLevelItem(0);
  // Collapsing and expanding the drive reads it again, so the new locked folder appears.
  drive->setExpanded(false);
  drive->setExpanded(true);
  QTreeWidgetItem* node = childNamed(drive, "locked");
  ASSERT_NE(node, nullptr);
  // Permissions are taken away only around the expand and restored at once, so the temporary
  // folder can still be removed.
  chmod(locked.c_str(), 0);
  node->setExpanded(true);
  chmod(locked.c_str(), 0755);
  // The failed read gives exactly one warning, with the system's text, and leaves the node with no
  // children.
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], QStringLiteral("Permission denied"));
  EXPECT_EQ(node->childCount(), 0);
}

TEST(DriveDescriptions, AreAppendedToRemovableAndCdDrivesOnly) {
  // Four volumes: a floppy device, a labelled removable card, a labelled CD and a network share.
  // The tree shows them in this order, one top-level item each.
  std::vector<Volume> v(4);
  v[0] = {"/media/floppy", DriveType::Removable, false, {}, "/dev/fd0", 0};
  v[1] = {"/media/card", DriveType::Removable, true, "CARD", "/dev/sdc1", 100'000'000};
  v[2] = {"/media/cd", DriveType::CdRom, true, "PHOTOS", "/dev/sr0", 600'000'000};
  v[3] = {"/mnt/z", DriveType::Network, true, "DATA", "//S/scans", 1};
  FakeVolumes volumes(v);
  QTreeWidget widget;
  DirTree tree(&widget, volumes, {});
  tree.SetDirTree();
  // Right after SetDirTree, a network drive's text already holds the share name, the label in
  // angle brackets and the server in quotes.
  EXPECT_EQ(widget.topLevelItem(3)->text(0), QStringLiteral("/mnt/z (scans <DATA> on 'S')"));
  // DescribeDrives rewrites only removable and CD drives. The floppy device gets a floppy text,
  // the other removable drive a general word, and the CD its label. The network text stays as it
  // was.
  tree.DescribeDrives();
  EXPECT_EQ(widget.topLevelItem(0)->text(0), QStringLiteral("/media/floppy (3\u00BD Floppy)"));
  EXPECT_EQ(widget.topLevelItem(1)->text(0), QStringLiteral("/media/card (Removeable)"));
  EXPECT_EQ(widget.topLevelItem(2)->text(0), QStringLiteral("/media/cd (PHOTOS)"));
  EXPECT_EQ(widget.topLevelItem(3)->text(0), QStringLiteral("/mnt/z (scans <DATA> on 'S')"));
  EXPECT_EQ(DirTree::imageOf(widget.topLevelItem(2)), QStringLiteral("cd"));
  EXPECT_EQ(DirTree::imageOf(widget.topLevelItem(3)), QStringLiteral("netdrive"));
}

// ---- histories and the search box ----

class Histories : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    showPanes(true, true, false);
    // Each folder gets one file. Gone is deleted later to check that folders which no longer exist
    // are dropped.
    for (const char* f :
         {"A/1.jpg", "B/2.jpg", "Gone/3.jpg", "pics/cat.jpg", "pics/car.bmp", "pics/scan.png"})
      dir_.write(f, "x");
  }
  // Full path of a folder under the temporary root, in the form the history stores.
  std::string path(const char* p) const { return (dir_.path() / p).string(); }
};

TEST_F(Histories, TheFolderHistoryKeepsTheLatestFirstAndDropsFoldersThatAreGone) {
  auto w = loadedWindow(pics_.string(), 3);
  // A is listed twice. The second listing moves it to the front instead of adding it again.
  w->browse().ListFolder(path("A"));
  w->browse().ListFolder(path("Gone"));
  w->browse().ListFolder(path("B"));
  w->browse().ListFolder(path("A"));
  w->browse().ListFolder(path("C-does-not-exist"));  // lists nothing, records nothing
  // Latest first: A, then B, Gone and the starting pics folder.
  EXPECT_EQ(w->browse().folderHistory().folders(),
            (std::vector<std::string>{path("A"), path("B"), path("Gone"), pics_.string()}));

  std::filesystem::remove_all(dir_.path() / "Gone");
  // The menu's two fixed items come first, so index 2 is A, 3 is B and 4 is Gone. Choosing a
  // folder that no longer exists removes it from the history.
  w->browse().folderHistoryClick(4);  // Gone
  EXPECT_EQ(w->browse().folderHistory().folders(),
            (std::vector<std::string>{path("A"), path("B"), pics_.string()}));

  // Choosing an entry opens the tree down to it and lists it.
  w->browse().folderHistoryClick(3);  // B
  // The chosen folder becomes current in the tree, is listed and moves to the front of the
  // history.
  EXPECT_EQ(DirTree::keyOf(w->folderTree()->currentItem()), path("B"));
  EXPECT_EQ(w->listing().FolderX, path("B"));
  EXPECT_EQ(w->browse().folderHistory().folders().front(), path("B"));

  // The menu under the path box: the two fixed items, then the folders, the first as default.
  w->browse().popUpFolderHistory();
  QMenu* menu = w->folderHistoryMenu();
  // Two fixed items plus three folders make five. The default is item 2, the first folder.
  ASSERT_EQ(menu->actions().size(), 5);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("...Clear history items"));
  EXPECT_EQ(menu->defaultAction(), menu->actions()[2]);
  menu->hide();

  // Item 0 clears the history but keeps the folder now listed, B.
  w->browse().folderHistoryClick(0);
  EXPECT_EQ(w->browse().folderHistory().folders(), std::vector<std::string>{path("B")});
}

TEST_F(Histories, EnterInTheSearchBoxListsAgainAndRemembersEachTextOnce) {
  auto w = loadedWindow(pics_.string(), 3);
  QComboBox* box = w->searchBox();
  box->lineEdit()->setFocus();
  // Enter runs the search and records the text.
  box->setEditText(QStringLiteral("ca"));
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(w->listing().model().size(), 2);  // cat.jpg and car.bmp
  // cat entered twice is stored once. Cat differs in case and is kept as its own entry, giving
  // Cat, cat, ca, latest first.
  for (const char* t : {"cat", "cat", "Cat"}) {
    box->setEditText(QString::fromLatin1(t));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  }
  EXPECT_EQ(w->browse().searchHistory().texts(), (QStringList{"Cat", "cat", "ca"}));
  // The box holds one leading item before the history. Three texts therefore make a count of 4,
  // with Cat at index 1.
  EXPECT_EQ(box->count(), 4);
  EXPECT_EQ(box->itemText(1), QStringLiteral("Cat"));
  EXPECT_EQ(box->currentText(), QStringLiteral("Cat"));

  // An item from the list acts as Enter with that text.
  w->browse().searchItemChosen(3);  // "ca"
  // Item 3 is the third text, ca. Choosing it lists again as Enter would, giving two files.
  EXPECT_EQ(box->currentText(), QStringLiteral("ca"));
  EXPECT_EQ(w->listing().model().size(), 2);
  // The first item empties the box and the list; the listing waits for Enter.
  w->browse().searchItemChosen(0);
  // Item 0 empties the box and its list back to the single leading item. The files stay listed
  // until the next Enter.
  EXPECT_EQ(box->currentText(), QString());
  EXPECT_EQ(box->count(), 1);
  EXPECT_EQ(w->listing().model().size(), 2);
}

TEST_F(Histories, TheSearchBoxSearchesWhatWasTypedWithItsTextKeysAndOffersTheHistoryOnlyInTheList) {
  auto w = loadedWindow(pics_.string(), 3);
  QComboBox* box = w->searchBox();
  box->lineEdit()->setFocus();
  // This first search text is kept as typed. The last check of this block shows that no lower-case
  // copy was added.
  box->setEditText(QStringLiteral("IMG_001img_001"));
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  const ZoomValue zoom = w->preview().zoom();
  // Texts with capitals, underscores, dashes and plus and equals signs, typed key by key so each
  // key goes through the box's own handling.
  const struct { const char* typed; } cases[] = {{"IMG"}, {"img_001"}, {"2000-01-01"}, {"a+b=c"}};
  for (const auto& c : cases) {
    box->setEditText(QString());
    QTest::keyClicks(box->lineEdit(), QString::fromLatin1(c.typed));
    EXPECT_EQ(box->currentText(), QString::fromLatin1(c.typed));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    // The text survives Enter unchanged and becomes the newest history entry.
    EXPECT_EQ(box->currentText(), QString::fromLatin1(c.typed));
    EXPECT_EQ(w->browse().searchHistory().texts().front(), QString::fromLatin1(c.typed));
  }
  EXPECT_EQ(w->preview().zoom(), zoom);  // "+", "=" and "-" went into the text, not to the zoom
  EXPECT_FALSE(w->browse().searchHistory().texts().contains(QStringLiteral("img_001img_001")));

  // Leaving the box with a text that matches an entry but for case neither searches nor takes
  // the entry's text.
  box->lineEdit()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->lineEdit()->hasFocus(); }, 1000));
  box->setEditText(QString());
  // This text equals the first search only if case is ignored.
  QTest::keyClicks(box->lineEdit(), QStringLiteral("img_001IMG_001"));
  // Moving focus to the file list makes the box lose focus, which is the case being checked.
  w->fileList()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->fileList()->hasFocus(); }, 1000));
  EXPECT_EQ(box->currentText(), QStringLiteral("img_001IMG_001"));
  // The history still starts with a+b=c, so leaving the box added nothing.
  EXPECT_EQ(w->browse().searchHistory().texts().front(), QStringLiteral("a+b=c"));
}

// ---- window and view state ----

class ViewStateTest : public MainWindowTest {
 protected:
  // Closing may finish later, so the helper waits up to 2 seconds for the window to hide before
  // the settings are read.
  void closeAndWait(Frm_Main& w) {
    w.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000));
  }
};

TEST_F(ViewStateTest, TheStateOfOneRunIsTheStartOfTheNext) {
  dir_.write("pics/one.jpg", "1");
  dir_.write("pics/two.jpg", "2");
  dir_.write("other/x.jpg", "x");
  normalWindow(700, 500);
  {
    auto w = loadedWindow(pics_.string(), 2);
    // Listing other and then pics leaves two folders in the history, which the next run must
    // restore.
    w->browse().ListFolder((dir_.path() / "other").string());
    w->browse().ListFolder(pics_.string());
    QTreeView* list = w->fileList();
    // In name order, row 1 is two.jpg.
    clickRow(list, 1);
    w->searchBox()->setEditText(QStringLiteral("t"));
    // Turning the preview off and choosing fit-to-width gives both settings a non-default value to
    // save.
    w->command(QStringLiteral("m_CtlShowPreview"))->trigger();
    w->command(QStringLiteral("m_ImgFitW"))->trigger();
    closeAndWait(*w);
  }
  // Reads one stored value from the shared store after the window has closed.
  const auto read = [&](const char* s, const char* n) {
    return store_.ReadSetting(QString::fromLatin1(s), QString::fromLatin1(n));
  };
  EXPECT_EQ(settingText(read("StartUp", "LastFolder")).toStdString(), pics_.string());
  EXPECT_EQ(settingText(read("StartUp", "LastFile")), QStringLiteral("two.jpg"));
  EXPECT_EQ(settingText(read("StartUp", "LastFilter")), QStringLiteral("t"));
  // Flags are stored as 0 and 1. A WindowState of 0 is a normal window.
  EXPECT_EQ(settingInt(read("ViewStat", "Imageview")), 0);
  EXPECT_EQ(settingInt(read("ViewStat", "Treeview")), 1);
  EXPECT_EQ(settingText(read("ViewStat", "Imagefit")), QStringLiteral("FitWidth"));
  EXPECT_EQ(settingInt(read("ViewStat", "SplitLeft")), 182);
  EXPECT_EQ(settingInt(read("AppFormRECT", "WindowState")), 0);

  // The next run, started without a folder, comes back to the same place.
  auto w = makeWindow({});
  // Started without a folder, the window uses the stored LastFolder, LastFilter and LastFile.
  w->load();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->listing().model().size() == 1; },
                              3000));  // "t" keeps two.jpg
  EXPECT_EQ(w->listing().FolderX, pics_.string());
  EXPECT_EQ(w->searchBox()->currentText(), QStringLiteral("t"));
  // The remembered file is selected again, even though it is now the only row.
  EXPECT_EQ(w->fileList()->currentIndex().data().toString(), QStringLiteral("two.jpg"));
  EXPECT_FALSE(w->command(QStringLiteral("m_CtlShowPreview"))->isChecked());
  EXPECT_TRUE(w->command(QStringLiteral("m_ImgFitW"))->isChecked());
  EXPECT_FALSE(w->command(QStringLiteral("m_ImgFitN"))->isChecked());
  EXPECT_EQ(w->browse().folderHistory().folders().size(), 2u);
  // The last run ended normally, so thumbnails are allowed.
  EXPECT_TRUE(w->browse().ThumbsAllowed);
}

TEST_F(ViewStateTest, AbsurdNumbersInTheHiveStillGiveAUsableWindow) {
  dir_.write("pics/one.jpg", "1");
  const QString f = QStringLiteral("AppFormRECT");
  // Every value is out of range: a state of -1, a left far to the right, a top far above, a width
  // under the minimum and the largest int32 height.
  store_.WriteSetting(f, QStringLiteral("WindowState"), std::int32_t{-1});
  store_.WriteSetting(f, QStringLiteral("Left"), std::int32_t{2'000'000'000});
  store_.WriteSetting(f, QStringLiteral("Top"), std::int32_t{-2'000'000'000});
  store_.WriteSetting(f, QStringLiteral("Width"), std::int32_t{1000});
  store_.WriteSetting(f, QStringLiteral("Height"), std::int32_t{2'147'483'647});
  store_.WriteSetting(QStringLiteral("ThumbRECT"), QStringLiteral("ThumbsRow"),
                      std::int32_t{1'000'000});
  showPanes(true, true, true);
  // A SplitLeft of -7000 must fall back to the default so the splitter stays on screen.
  viewStat("SplitLeft", -7000);
  // A LastOK of 0 marks the previous run as not ended.
  store_.WriteSetting(QStringLiteral("StartUp"), QStringLiteral("LastOK"), std::int32_t{0});
  auto w = loadedWindow(pics_.string(), 1);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->isMaximized());  // -1 is a normal window
  const QRect screen = w->screen()->availableGeometry();
  // The window's top-left corner lands in the available screen area, and its height is cut to fit.
  EXPECT_TRUE(screen.contains(w->geometry().topLeft()));
  EXPECT_GE(w->width(), 200);  // 1000 twips become 3000
  EXPECT_LE(w->height(), screen.height());
  EXPECT_EQ(w->panes().ThumbsRow, kMaxThumbsRow);
  EXPECT_FALSE(w->browse().ThumbsAllowed);  // the last run did not end
  EXPECT_GE(geo(*w, "SplitX").left(), 0);

  // 5 now asks the same store for a maximized window.
  store_.WriteSetting(f, QStringLiteral("WindowState"), std::int32_t{5});
  auto maximised = makeWindow(pics_.string());
  maximised->load();
  EXPECT_TRUE(maximised->isMaximized());
}

// ---- status bar ----

TEST(StatusBarProgress, TheStripGrowsWithTheFilesDoneAndTheCountNamesTheLastOne) {
  // With a width of 900 and the bar's own height, the progress rectangle runs from x 2 to 190, a
  // strip of 188 pixels.
  StatusBar bar;
  bar.resize(900, StatusBar::kHeight);
  const StatusBar::ProgressRect r = bar.progressRect();
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 3);
  EXPECT_EQ(r.right, 190);
  EXPECT_EQ(r.bottom, 18);
  struct Case {
    int index, done, count, width;
    const char* text;
  };
  // The strip is 188 * done / count, rounded. 1/10 gives 18.8, so 19; 3/300 gives 1.88, so 2;
  // 1/1000 gives 0.188, so 0. When done exceeds count the strip is capped at 188. The text is
  // index + 1 over count, so index 299 shows 300/300 although done is 3.
  for (const Case& c : {Case{0, 1, 10, 19, "1/10"}, Case{4, 5, 10, 94, "5/10"},
                        Case{9, 10, 10, 188, "10/10"}, Case{299, 3, 300, 2, "300/300"},
                        Case{0, 1, 1000, 0, "1/1000"}, Case{6, 7, 2, 188, "7/2"}}) {
    bar.DrawProgress(c.index, c.done, c.count);
    EXPECT_EQ(bar.progressWidth(), c.width) << c.done << "/" << c.count;
    EXPECT_EQ(bar.progressText(), QString::fromLatin1(c.text));
  }
  bar.DrawProgress(1, 1, 0);  // no files: nothing changes
  EXPECT_EQ(bar.progressText(), QStringLiteral("7/2"));
  bar.clearProgress();
  EXPECT_EQ(bar.progressWidth(), 0);
}

TEST(StatusBarText, TheZoomPanelFitsItsWidestTextAndScreenReadersGetThePanels) {
  StatusBar bar;
  bar.resize(900, StatusBar::kHeight);
  for (const QFont& font : {QFont(), QFont(QStringLiteral("DejaVu Sans"), 14)}) {
    bar.setFont(font);
    // Panel 4's text area is its width less 6. It must fit the widest zoom text at both fonts, and
    // panel 5 must start 3 pixels after panel 4.
    const int inner = bar.panelRect(4).width() - 6;
    EXPECT_GE(inner, bar.fontMetrics().horizontalAdvance(QStringLiteral("Zoom: 10.25X")))
        << font.pointSize();
    EXPECT_EQ(bar.panelRect(5).left(), bar.panelRect(4).right() + 3);
  }
  bar.setPanelText(3, QStringLiteral("12 Files"));
  bar.setPanelText(4, QStringLiteral("Zoom: 1.25X"));
  // Screen readers get a fixed name and a description that includes each panel's text.
  EXPECT_EQ(bar.accessibleName(), QStringLiteral("Status bar"));
  EXPECT_THAT(bar.accessibleDescription().toStdString(), testing::HasSubstr("12 Files"));
  EXPECT_THAT(bar.accessibleDescription().toStdString(), testing::HasSubstr("Zoom: 1.25X"));
}

// ---- folder dialog ----

TEST(FolderDialog, ShowsItsOwnDriveTextsAndKeepsItsTreeBetweenUses) {
  test::TempDir dir;
  // One fixed drive rooted at the temporary folder, with Photos/2000 inside, a CD with no label,
  // and a network share.
  std::filesystem::create_directories(dir.path() / "Photos" / "2000");
  std::vector<Volume> v(3);
  v[0] = {dir.path().string(), DriveType::Fixed, true, "SYSTEM", "/dev/sda1", 1};
  v[1] = {"/media/cd", DriveType::CdRom, true, {}, "/dev/sr0", 1};
  v[2] = {"/mnt/z", DriveType::Network, true, "DATA", "//S/scans", 1};
  FakeVolumes volumes(v);
  std::map<QString, QIcon> icons;
  Frm_FolderDlg dlg(volumes, icons, {});
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Browse for folder"));
  EXPECT_EQ(dlg.size(), QSize(313, 386));
  QTreeWidget* tree = dlg.findChild<QTreeWidget*>(QStringLiteral("Tvw_Dir"));
  // The dialog has its own drive texts: the label in parentheses, empty parentheses when there is
  // none, and only the label for the share. Its root items carry no Root tag.
  EXPECT_EQ(tree->topLevelItem(0)->text(0),
            QString::fromStdString(dir.path().string()) + QStringLiteral(" (SYSTEM)"));
  EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("/media/cd ()"));
  EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("/mnt/z (DATA)"));
  EXPECT_TRUE(DirTree::tagOf(tree->topLevelItem(0)).isEmpty());

  dlg.show();
  dlg.clickOK();  // nothing selected: stays open
  EXPECT_TRUE(dlg.isVisible());
  tree->topLevelItem(0)->setExpanded(true);
  QTreeWidgetItem* photos = childNamed(tree->topLevelItem(0), "Photos");
  ASSERT_NE(photos, nullptr);
  photos->setExpanded(true);
  // Making Photos current puts its full path in the path label.
  tree->setCurrentItem(photos);
  EXPECT_EQ(dlg.pathLabel()->text().toStdString(), (dir.path() / "Photos").string());
  dlg.clickOK();
  // OK with a folder selected closes the dialog and keeps the path in SelectedPath.
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.SelectedPath, (dir.path() / "Photos").string());

  dlg.show();  // the second use: the folders opened before are still open
  EXPECT_TRUE(photos->isExpanded());
  EXPECT_EQ(childTexts(photos), QStringList{"2000"});
  // Cancel leaves SelectedPath empty.
  dlg.clickCancel();
  EXPECT_EQ(dlg.SelectedPath, "");
}

// ---- large and awkward folders ----

TEST_F(MainWindowTest, ATwentyThousandFileFolderListsQuicklyAndOddNamesSurvive) {
  showPanes(true, true, false);
  const auto big = dir_.path() / "big";
  std::filesystem::create_directories(big);
  // CORVANE8_LISTING_FILES=100000 measures a bigger folder by hand.
  const int files = qEnvironmentVariableIsSet("CORVANE8_LISTING_FILES")
                        ? qEnvironmentVariableIntValue("CORVANE8_LISTING_FILES")
                        : 20000;
  // Each stream creates an empty file and closes it at the end of the statement.
  for (int i = 0; i < files; ++i) std::ofstream(big / ("img" + std::to_string(i) + ".jpg"));
  // Two awkward names, one with a newline and one with a raw high byte. Both must be listed and
  // found by their exact bytes.
  std::ofstream(big / "line\nbreak.jpg");
  std::ofstream(big / "bad\xC3(.jpg");
  // The window starts on pics, so only the timed call lists the big folder.
  auto w = loadedWindow(pics_.string(), 0);
  QElapsedTimer t;
  t.start();
  w->browse().ListFolder(big.string());
  // The time is printed and not asserted, so a slow machine does not fail the test.
  const qint64 ms = t.elapsed();
  std::printf("[ measure  ] ListFolder of %d files: %lld ms\n", files + 2,
              static_cast<long long>(ms));
  EXPECT_EQ(w->listing().model().size(), files + 2);
  EXPECT_GE(w->listing().model().findName("line\nbreak.jpg"), 0);
  EXPECT_GE(w->listing().model().findName("bad\xC3(.jpg"), 0);
  // The display names stay on one line.
  const int row = w->listing().model().findName("line\nbreak.jpg");
  // The newline is not kept in the display text, so the row stays on one line.
  EXPECT_FALSE(w->listing().model().text(row, 0).contains(u'\n'));
  QElapsedTimer s;
  s.start();
  // The size sort over all rows is timed the same way.
  w->browse().columnHeaderClick(ListingModel::ColSize);
  std::printf("[ measure  ] sort of %d rows by size: %lld ms\n", files + 2,
              static_cast<long long>(s.elapsed()));
}

TEST_F(MainWindowTest, AFolderIsReadInTheBackgroundWhileTheWindowGoesOn) {
  showPanes(true, true, false);
  const auto big = dir_.path() / "big";
  const auto small = dir_.path() / "small";
  std::filesystem::create_directories(big);
  std::filesystem::create_directories(small);
  // 3000 files are created in descending number order, so the sorted result differs from the
  // creation order.
  for (int i = 0; i < 3000; ++i) std::ofstream(big / ("Img" + std::to_string(3000 - i) + ".jpg"));
  std::ofstream(small / "only.jpg");
  std::ofstream(pics_ / "start.jpg");
  auto w = loadedWindow(pics_.string(), 1);
  w->browse().setListingWait(std::chrono::milliseconds(0));
  const auto shownNames = [&] {
    std::vector<std::string> names;
    for (int i = 0; i < w->fileList()->model()->rowCount(); ++i)
      names.push_back(w->fileList()->model()->index(i, 0).data().toString().toStdString());
    return names;
  };

  // The call returns with the folder still being read, and the list stays empty until the
  // window's thread gets back to it.
  w->browse().ListFolder(big.string());
  // ListFolder returns before the read ends. The request is still pending, no rows show, and the
  // slide show command stays off.
  EXPECT_TRUE(w->browse().listingPending());
  EXPECT_EQ(w->fileList()->model()->rowCount(), 0);
  EXPECT_FALSE(w->command(QStringLiteral("m_SlideShow"))->isEnabled());
  // Waits up to a minute for the background read to finish and its rows to be applied.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->browse().listingPending(); }, 60'000));
  // Then it is listed as at once: sorted by name, the totals on panel 3, the commands on.
  const std::vector<std::string> names = shownNames();
  ASSERT_EQ(names.size(), 3000u);
  // Names sort as case-folded text, not as numbers, so Img1 is followed by Img10.
  EXPECT_EQ(names.front(), "Img1.jpg");
  EXPECT_EQ(names[1], "Img10.jpg");
  EXPECT_TRUE(
      std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).toCaseFolded() < QString::fromStdString(b).toCaseFolded();
      }));
  EXPECT_FALSE(w->panelText(3).isEmpty());
  EXPECT_TRUE(w->command(QStringLiteral("m_SlideShow"))->isEnabled());

  // Another folder asked for while one is read wins: the first one's rows never show.
  w->browse().ListFolder(small.string());
  // Three requests in a row end with small. Only the rows of the last request may appear.
  w->browse().ListFolder(big.string());
  w->browse().ListFolder(small.string());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !w->browse().listingPending() && !shownNames().empty(); }, 60'000));
  // A further 50 ms gives any result from an earlier request time to arrive before the rows are
  // checked.
  QTest::qWait(50);
  EXPECT_EQ(shownNames(), std::vector<std::string>{"only.jpg"});
  EXPECT_EQ(w->listing().FolderX, small.string());

  // A window closed while it reads a folder stops the reading and goes.
  w->browse().ListFolder(big.string());
  EXPECT_TRUE(w->browse().listingPending());
  // Destroying the window while a read is pending must stop the read. The test passes if this
  // returns.
  w.reset();
}

TEST_F(MainWindowTest, AFolderWithThousandsOfSubfoldersOpensAndCollapsingKeepsTheListing) {
  showPanes(true, true, false);
  dir_.write("pics/a.jpg", "x");
  const auto many = dir_.path() / "many";
  // The 2000 subfolders are made in reverse, d1999 first, so the tree's order comes from its own
  // sort.
  for (int i = 0; i < 2000; ++i)
    std::filesystem::create_directories(many / ("d" + std::to_string(1999 - i)));
  std::filesystem::create_directories(many / "d7" / "inner");
  auto w = loadedWindow(pics_.string(), 1);
  QTreeWidgetItem* drive = w->folderTree()->topLevelItem(0);
  QTreeWidgetItem* node = childNamed(drive, "many");
  ASSERT_NE(node, nullptr);
  QElapsedTimer t;
  t.start();
  // The expansion reads all 2000 children at once and is timed and printed.
  node->setExpanded(true);
  std::printf("[ measure  ] expanding a folder of 2,000 subfolders: %lld ms\n",
              static_cast<long long>(t.elapsed()));
  // Sorted as text: d0, d1, d10, and so on.
  ASSERT_EQ(node->childCount(), 2000);
  EXPECT_EQ(node->child(0)->text(0), QStringLiteral("d0"));
  EXPECT_EQ(node->child(1)->text(0), QStringLiteral("d1"));
  EXPECT_EQ(node->child(2)->text(0), QStringLiteral("d10"));
  EXPECT_EQ(childNamed(node, "d7")->childCount(), 1);  // a placeholder: d7 has more

  // The selected node goes away when its parent collapses; that is not a click.
  QTreeWidgetItem* d9 = childNamed(node, "d9");
  // d9 is clicked and made current. pics is clicked next, so d9 stays the tree's current item
  // while pics is listed.
  w->browse().nodeClick(d9);
  w->folderTree()->setCurrentItem(d9);
  w->browse().nodeClick(childNamed(drive, "pics"));
  ASSERT_EQ(w->listing().model().size(), 1);
  // Collapsing many removes d9, so the tree's current item changes. That change must not list
  // anything, and pics stays listed with its one file.
  node->setExpanded(false);
  EXPECT_EQ(w->listing().FolderX, pics_.string());
  EXPECT_EQ(w->listing().model().size(), 1);
}

}  // namespace
}  // namespace corvane8

namespace corvane8 {
namespace {

// ---- where the thumbnail engine plugs in ----

struct RecordingEngine : ThumbEngine {
  // Records each job request instead of making thumbnails, and counts stops, so the tests can see
  // when the window starts and stops jobs.
  void startJob(const ThumbJobRequest& r) override { jobs.push_back(r); }
  void stopJob() override { ++stops; }
  std::vector<ThumbJobRequest> jobs;
  int stops = 0;
};

class Engine : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    showPanes(true, true, true);
    for (const char* f : {"pics/c.jpg", "pics/a.jpg", "pics/b.png"}) dir_.write(f, "x");
  }
  // The engine is installed before load, so the job started by the first listing reaches it. The
  // raw pointer is used only while the window lives. Waits up to 3 seconds for all three rows.
  std::unique_ptr<Frm_Main> windowWithEngine(RecordingEngine*& engine) {
    auto w = makeWindow(pics_.string());
    auto e = std::make_unique<RecordingEngine>();
    engine = e.get();
    w->thumbPane().setThumbEngine(std::move(e));
    w->load();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->fileList()->model()->rowCount() == 3; }, 3000));
    return w;
  }
};

TEST_F(Engine, AListingStopsTheOldJobAndStartsOneInListOrderWithIddAsThePosition) {
  RecordingEngine* engine = nullptr;
  auto w = windowWithEngine(engine);
  // Load starts one job, with at least one stop before it.
  ASSERT_EQ(engine->jobs.size(), 1u);
  EXPECT_GE(engine->stops, 1);
  const ThumbJobRequest& job = engine->jobs.back();
  EXPECT_EQ(job.folder, pics_.string());
  ASSERT_EQ(job.files.size(), 3u);
  // Files go to the job in list order, sorted by name, a.jpg first and c.jpg last. IDD numbers
  // them 1 to 3 in that order, matching the IDD column.
  EXPECT_EQ(job.files[0].name, "a.jpg");
  EXPECT_EQ(job.files[2].name, "c.jpg");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(job.files[static_cast<std::size_t>(i)].idd, i + 1);
  EXPECT_EQ(column(*w, ListingModel::ColIdd), (QStringList{"1", "2", "3"}));
  EXPECT_TRUE(job.resetScroll);  // a folder other than the last one

  // Hiding and showing the thumbnails starts a job again (there is no grid to redraw).
  w->command(QStringLiteral("m_CtlShowThumb"))->trigger();
  w->command(QStringLiteral("m_CtlShowThumb"))->trigger();
  EXPECT_EQ(engine->jobs.size(), 2u);
  // So do F12 and button 4.
  QTest::keyClick(w->fileList(), Qt::Key_F12);
  EXPECT_EQ(engine->jobs.size(), 3u);
  EXPECT_FALSE(engine->jobs.back().resetScroll);
  w->browse().ListFolder(pics_.string());  // the same folder again keeps the grid's place
  EXPECT_FALSE(engine->jobs.back().resetScroll);
}

TEST_F(Engine, AfterAnUnfinishedRunNoJobStartsUntilAFolderIsClicked) {
  // A LastOK of 0 in the store makes the window treat the last run as unfinished.
  store_.WriteSetting(QStringLiteral("StartUp"), QStringLiteral("LastOK"), std::int32_t{0});
  RecordingEngine* engine = nullptr;
  auto w = windowWithEngine(engine);
  EXPECT_FALSE(w->browse().ThumbsAllowed);
  EXPECT_TRUE(engine->jobs.empty());
  QTest::keyClick(w->fileList(), Qt::Key_F5);  // lists the node again: a click
  EXPECT_TRUE(w->browse().ThumbsAllowed);
  EXPECT_EQ(engine->jobs.size(), 1u);
}

TEST_F(Engine, ImageButtonsShowTheirHoverPictureUntilAnotherIsHovered) {
  RecordingEngine* engine = nullptr;
  auto w = windowWithEngine(engine);
  auto* b1 = w->findChild<ImageButton*>(QStringLiteral("TBtns(1)"));
  auto* b2 = w->findChild<ImageButton*>(QStringLiteral("TBtns(2)"));
  auto* b7 = w->findChild<ImageButton*>(QStringLiteral("TBtns(7)"));
  // One enter event is reused for every button, since the positions do not matter here.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(b1, &enter);
  EXPECT_TRUE(b1->hovered());
  QApplication::sendEvent(b7, &enter);  // no hover picture: button 1 keeps its own
  EXPECT_TRUE(b1->hovered());
  EXPECT_FALSE(b7->hovered());
  // Button 2 has a hover picture, so it takes the hover from button 1.
  QApplication::sendEvent(b2, &enter);
  EXPECT_FALSE(b1->hovered());
  EXPECT_TRUE(b2->hovered());
  // Button 4 starts the job again while the thumbnails are shown.
  const std::size_t before = engine->jobs.size();
  auto* b4 = w->findChild<ImageButton*>(QStringLiteral("TBtns(4)"));
  // One click on button 4 adds exactly one job.
  QTest::mouseClick(b4, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(engine->jobs.size(), before + 1);
}

TEST_F(Tree, RevealFolderReadsTheChainAboveANewFolderAgain) {
  auto w = loadedWindow(pics_.string(), 1);
  QTreeWidgetItem* drive = w->folderTree()->topLevelItem(0);
  QTreeWidgetItem* c = childNamed(drive, "C");
  // Expanding C reads sub, which has no children yet.
  c->setExpanded(true);
  QTreeWidgetItem* sub = childNamed(c, "sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->childCount(), 0);
  // made is created after sub was read, so the tree does not show it until RevealFolder.
  std::filesystem::create_directories(dir_.path() / "C" / "sub" / "made");
  w->dirTree().RevealFolder((dir_.path() / "C" / "sub" / "made").string());
  // RevealFolder reads the chain again. C and sub are found again by name before the test checks
  // that sub is open and now holds made.
  c = childNamed(drive, "C");
  sub = childNamed(c, "sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->isExpanded());
  EXPECT_EQ(childTexts(sub), QStringList{"made"});
}

}  // namespace
}  // namespace corvane8
