/*
 * Drives the file-operations dialog through its FileOps controller. The host offers three fixed
 * rows and the prompts decline everything. The tests check the layout at several heights, the
 * tabs, captions and columns of each mode, the list's keyboard edits and the start-number field,
 * and then open the dialog from a loaded main window to rename real files. FileOps is built over
 * the host and prompts, and the dialog over FileOps. A mode is therefore opened through ops and
 * checked through the dialog's widgets, and closing it empties the list again.
 */
#include "batch/file_ops.h"
#include "batch/file_ops_layout.h"
#include "batch/frm_file_ops.h"
#include "mainwin/file_ops_link.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>

namespace corvane8 {
namespace {

// Host whose main rows are the public vector the fixture fills; every other query returns a fixed
// value and the notifications do nothing, so only the rows differ from test to test.
class ListHost : public FileOpsHost {
 public:
  std::vector<MainRow> rows;
  std::vector<MainRow> mainRows() const override { return rows; }
  std::string currentFolder() const override { return "/nowhere"; }
  QString cacheDir() const override { return {}; }
  Settings settings() const override { return {}; }
  int thumbWidth() const override { return 72; }
  int thumbHeight() const override { return 54; }
  void renameMainRow(int, const std::string&) override {}
  void redrawThumbs() override {}
  void enableFileTools(bool) override {}
};

// Prompts that answer no to creating a folder, choose no folder and ignore every failure report,
// so no modal box can hold a test up.
class NoPrompts : public FileOpsPrompts {
 public:
  bool askCreateFolder(const QString&) override { return false; }
  void invalidLocation(const QString&, const QString&) override {}
  void renameFailed(const QString&) override {}
  QString chooseFolder(const QString&) override { return {}; }
  void notConverted(const QStringList&) override {}
};

// Members are built in declaration order: host and prompts come before ops, and ops before dialog,
// so each is constructed after the objects it takes by reference.
class FileOpsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three rows, IMG_001.JPG to IMG_003.JPG, each with i as its fifth field and /nowhere as its
    // folder; the other fields are fixed text.
    for (int i = 0; i < 3; ++i)
      host.rows.push_back(
          {"IMG_00" + std::to_string(i + 1) + ".JPG", "1.0 KB", "date", true, i, "/nowhere"});
  }
  ListHost host;
  NoPrompts prompts;
  FileOps ops{host, prompts};
  Frm_FileOps dialog{ops};
};

// In rename mode the dialog opens at 599 x 319. For each height h the tab strip's top t is h less
// the strip's height less 3, and the list, rename page, buttons, grip, progress bar and Picture1
// are all placed from t or from h; e.g. with a strip of height s at h = 450, t = 447 - s and the
// list is 445 - s high.
TEST_F(FileOpsWindow, TheWindowIsLaidOutByItsHeightAndTheGripStopsAt318Pixels) {
  ASSERT_TRUE(ops.openRename());
  EXPECT_EQ(dialog.size(), QSize(599, 319));
  // 319 is the height the dialog opens at and the smallest one the grip takes; 450 is well above
  // it.
  for (const int h : {319, 450}) {
    SCOPED_TRACE(h);
    dialog.gripTo(h);
    ASSERT_EQ(dialog.height(), h);
    const int t = h - dialog.tabStrip()->height() - 3;
    EXPECT_EQ(dialog.tabStrip()->y(), t);
    EXPECT_EQ(dialog.list()->height(), t - 2);
    EXPECT_EQ(dialog.page("FileRename")->pos(), QPoint(44, t + 22));
    EXPECT_EQ(dialog.okButton()->y(), t + 20);
    // Close and minimize stack under OK, each 2 pixels below the bottom edge of the one above.
    EXPECT_EQ(dialog.closeButton()->y(), dialog.okButton()->geometry().bottom() + 2);
    EXPECT_EQ(dialog.minimizeButton()->y(), dialog.closeButton()->geometry().bottom() + 2);
    EXPECT_EQ(dialog.grip()->y(), h - 16);
    EXPECT_EQ(dialog.progressBar()->height(), h - 50);
    EXPECT_EQ(dialog.findChild<QWidget*>("Picture1")->geometry().bottom(), h - 3);
  }
  // 318 pixels are 4770 twips: a drag to there or lower is not carried out.
  dialog.gripTo(319);
  ASSERT_EQ(dialog.height(), 319);
  // Each drag to 318 or below is refused, so the height stays at the 319 set just before.
  dialog.gripTo(318);
  EXPECT_EQ(dialog.height(), 319);
  dialog.gripTo(200);
  EXPECT_EQ(dialog.height(), 319);
}

// Each case opens one mode through a member-function pointer and checks its title, tab texts, list
// header, the width of column 4 (42 only for convert), that all three host rows are listed and
// checked, and whether Btn_ApplyLocation shows on the last tab.
TEST_F(FileOpsWindow, TheModesShowTheirTabsCaptionsAndColumns) {
  struct Case {
    bool (FileOps::*open)();
    const char* caption;
    QStringList tabs;
    const char* header;
    int newSizeWidth;
    bool applyShown;
  };
  const Case cases[] = {
      {&FileOps::openRename, "Rename Files", {"New Name"}, "New Filename", 0, false},
      {&FileOps::openConvert, "Convert 3 Files", {"New Format", "Location"}, "Location", 42, true},
      {&FileOps::openThumbExport,
       "Export Thumbnails",
       {"Dimension", "Location"},
       "New Thumbnails name",
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // (ops.*c.open)() calls the chosen open method on ops; it must report success before the
    // dialog is read.
    ASSERT_TRUE((ops.*c.open)());
    EXPECT_EQ(dialog.windowTitle(), c.caption);
    QStringList tabs;
    for (int i = 0; i < dialog.tabStrip()->count(); ++i) tabs << dialog.tabStrip()->tabText(i);
    EXPECT_EQ(tabs, c.tabs);
    EXPECT_EQ(dialog.list()->headerItem()->text(0), c.header);
    EXPECT_EQ(dialog.list()->columnWidth(4), c.newSizeWidth);
    EXPECT_EQ(dialog.list()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.list()->topLevelItem(0)->checkState(0), Qt::Checked);
    // The last tab is selected on the strip and through ops; the apply button must show only where
    // the case allows it and the current key is Location, so the Location tab of Export Thumbnails
    // keeps it hidden.
    dialog.tabStrip()->setCurrentIndex(int(c.tabs.size()) - 1);
    ops.selectTab(ops.tabs().back().key);
    EXPECT_EQ(dialog.findChild<QWidget*>("Btn_ApplyLocation")->isVisibleTo(&dialog),
              c.applyShown && ops.currentTab() == "Location");
    QTest::keyClick(&dialog, Qt::Key_Escape);  // Close
    // Escape hides the dialog and empties its list, so the next case starts from an empty list.
    EXPECT_FALSE(ops.visible());
    EXPECT_EQ(dialog.list()->topLevelItemCount(), 0);
  }
}

// Works on the rename list: F2 opens an inline editor whose committed text becomes row 1's
// column1, Ctrl+C copies the current row's column1, Ctrl+V writes the clipboard into the current
// row, and Delete removes the current row from ops and the list alike.
TEST_F(FileOpsWindow, RowKeysEditDeleteCopyAndPaste) {
  ASSERT_TRUE(ops.openRename());
  QTreeWidget* list = dialog.list();
  list->setFocus();
  list->setCurrentItem(list->topLevelItem(1));

  QTest::keyClick(list, Qt::Key_F2);
  auto* editor = list->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // The typed text replaces the selection, so it does not add to the old name.
  editor->selectAll();
  QTest::keyClicks(editor, "typed.jpg");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the list commits the edit through a queued call
  EXPECT_EQ(ops.rows()[1].column1, "typed.jpg");

  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "typed.jpg");
  QApplication::clipboard()->setText("pasted.jpg");
  list->setCurrentItem(list->topLevelItem(2));
  QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ops.rows()[2].column1, "pasted.jpg");

  list->setCurrentItem(list->topLevelItem(0));
  QTest::keyClick(list, Qt::Key_Delete);
  ASSERT_EQ(ops.rows().size(), 2u);
  EXPECT_EQ(list->topLevelItemCount(), 2);
  // Once row 0 is gone the edited row moves up to index 0.
  EXPECT_EQ(ops.rows()[0].column1, "typed.jpg");
}

// Txt_No takes digits only and drops any keystroke that would make its value exceed 10000. The
// value reaches ops.spinnerValue, and through it the first row's new name.
TEST_F(FileOpsWindow, StartFromTakesDigitsUpToTheLimit) {
  ASSERT_TRUE(ops.openRename());
  auto* start = dialog.findChild<QLineEdit*>("Txt_No");
  ASSERT_NE(start, nullptr);
  start->clear();
  QTest::keyClicks(start, "1x0000");  // the letter is refused
  EXPECT_EQ(start->text(), "10000");
  QTest::keyClicks(start, "0");  // worth more than 10000
  EXPECT_EQ(start->text(), "10000");
  EXPECT_EQ(ops.spinnerValue(), 10000);
  EXPECT_EQ(ops.rows()[0].column1, "IMG_10000.JPG");
}

// Uses the shared main-window fixture for the pics_ folder and loadedWindow.
class FileOpsFromMainWindow : public test::MainWindowTest {};

// Two files are listed, and all three file commands are enabled. With both rows selected, F2 opens
// Rename Files over them; the template n#.jpg then names them n0.jpg and n1.jpg, on disk and in
// the file list, so # counts from 0 here.
TEST_F(FileOpsFromMainWindow, F2OpensTheRenameDialogOverTheSelectedRows) {
  std::ofstream(pics_ / "a.jpg") << "a";
  std::ofstream(pics_ / "b.jpg") << "b";
  auto w = loadedWindow(pics_.string(), 2);
  for (const char* k : {"m_FileRename", "m_FileConvert", "m_ExportThumb"})
    EXPECT_TRUE(w->command(QString::fromLatin1(k))->isEnabled()) << k;
  w->browse().setMultiSelect(true);
  w->fileList()->selectAll();
  QTest::keyClick(w->fileList(), Qt::Key_F2);
  QApplication::processEvents();  // the dialog opens once the key is done
  Frm_FileOps& dialog = w->fileOps().dialog();
  ASSERT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.windowTitle(), "Rename Files");
  EXPECT_EQ(dialog.list()->topLevelItemCount(), 2);
  dialog.ops().ApplyTemplateText("n#.jpg");
  dialog.ops().ok();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(std::filesystem::exists(pics_ / "n0.jpg"));
  EXPECT_TRUE(std::filesystem::exists(pics_ / "n1.jpg"));
  QStringList shown;
  for (int i = 0; i < w->fileList()->model()->rowCount(); ++i)
    shown << w->fileList()->model()->index(i, 0).data().toString();
  // Sorted, since only the names matter and not the order the list shows them in.
  shown.sort();
  EXPECT_EQ(shown, (QStringList{"n0.jpg", "n1.jpg"}));

  // Convert leaves the window usable but holds back rename and convert until Close.
  w->command("m_FileConvert")->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(dialog.isModal());
  EXPECT_FALSE(w->command("m_FileRename")->isEnabled());
  // Close is clicked here, and the rename command is expected back once the dialog is closed.
  dialog.closeButton()->click();
  EXPECT_TRUE(w->command("m_FileRename")->isEnabled());
}

}  // namespace
}  // namespace corvane8
