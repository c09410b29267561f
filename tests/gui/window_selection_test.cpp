// The file list's selection with the mouse's modifiers, the Menu key wherever the focus is, and
// what the status bar and the path box show after the list stops showing the folder listed.

#include "browser/listing.h"
#include "mainwin/browse_pane.h"
#include "mainwin/file_commands.h"
#include "mainwin/files_link.h"
#include "mainwin/file_op_dialog.h"
#include "mainwin/thumb_jobs_engine.h"
#include "mainwin/thumb_pane.h"
#include "tests/gui/main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>

namespace corvane8::test {
namespace {

namespace fs = std::filesystem;

class WindowSelection : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    showPanes(true, true, true);
  }

  // Real pictures, so that the thumbnail grid is laid out and follows the list's clicks.
  void pictures(const fs::path& folder, const std::vector<const char*>& names) {
    fs::create_directories(folder);
    QImage img(64, 48, QImage::Format_RGB32);
    int shade = 40;
    for (const char* n : names) {
      img.fill(QColor(shade, 255 - shade, 128));
      shade += 50;
      ASSERT_TRUE(img.save(QString::fromStdString((folder / n).string()), "JPG"));
    }
  }

  static std::vector<int> selectedRows(const Frm_Main& w) {
    std::vector<int> rows;
    for (const QModelIndex& i : w.fileList()->selectionModel()->selectedRows())
      rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  static void clickRow(Frm_Main& w, int row, Qt::KeyboardModifiers mods) {
    QTreeView* list = w.fileList();
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, r.center());
  }
};

TEST_F(WindowSelection, CtrlClickAddsOrRemovesARowAndShiftClickTakesTheRangeWithTheGridShown) {
  pictures(pics_, {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
  normalWindow(1000, 700);
  auto w = makeWindow(pics_.string());
  w->thumbPane().setThumbEngine(std::make_unique<ThumbJobsEngine>(w->thumbPane(), globals_));
  w->load();
  // The grid follows the list's clicks once it is laid out.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return w->fileList()->model()->rowCount() == 5 && w->thumbPane().gridExists(); },
      20000));
  w->fileList()->setFocus(Qt::MouseFocusReason);  // the list's focus allows a multiple selection

  const struct {
    Qt::KeyboardModifiers mods;
    int row;
    std::vector<int> selected;
  } steps[] = {
      {Qt::NoModifier, 0, {0}},
      {Qt::ShiftModifier, 2, {0, 1, 2}},
      {Qt::ControlModifier, 4, {0, 1, 2, 4}},
      {Qt::ControlModifier, 1, {0, 2, 4}},  // a second Ctrl+click takes the row out again
      {Qt::ControlModifier, 3, {0, 2, 3, 4}},
      {Qt::NoModifier, 1, {1}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "row " << s.row << " modifiers " << s.mods.toInt());
    clickRow(*w, s.row, s.mods);
    QCoreApplication::processEvents();
    EXPECT_EQ(selectedRows(*w), s.selected);
    // The grid's focus follows the row clicked, whatever happens to the selection.
    EXPECT_EQ(w->thumbPane().focusIndex(w->thumbPane().ActiveBox), s.row);
  }
  // The selection is what the file commands take.
  EXPECT_EQ(w->browse().selectedModelRows().size(), 1U);
}

// Closes whatever popup opens while it runs and keeps the name of the first, so that a menu shown
// with exec() ends too.
class PopupCloser {
 public:
  PopupCloser() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* popup = QApplication::activePopupWidget();
      if (!popup) return;
      if (!seen_)
        name = popup->objectName().isEmpty() ? QString::fromLatin1(popup->metaObject()->className())
                                             : popup->objectName();
      seen_ = true;
      popup->close();
    });
    timer_.start();
  }
  bool seen() const { return seen_; }
  QString name;

 private:
  QTimer timer_;
  bool seen_ = false;
};

TEST_F(WindowSelection, TheMenuKeyOpensTheFileMenuWhereverTheFocusIsNeverAControlsOwnMenu) {
  pictures(pics_, {"a.jpg", "b.jpg"});
  auto w = loadedWindow(pics_.string(), 2);
  w->browse().selectListRow(0);

  // The search box's text box passes its focus to the box, which takes the keys and the menu.
  const std::vector<QWidget*> controls{w->searchBox(), w->pathBox(), w->folderTree(),
                                       w->fileList()};
  for (QWidget* focus : controls) {
    SCOPED_TRACE(focus->objectName().toStdString() + " " + focus->metaObject()->className());
    // A menu that was open and closed again leaves no window active offscreen.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          focus->setFocus(Qt::TabFocusReason);
          return QApplication::focusWidget() == focus;
        },
        3000));
    {
      // The key as the window system delivers it: the focused control is asked for its context
      // menu first, then the key itself arrives.
      PopupCloser own;
      const QPoint at(2, 2);
      QContextMenuEvent asked(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
      QCoreApplication::sendEvent(w->windowHandle(), &asked);
      QCoreApplication::processEvents();
      EXPECT_FALSE(own.seen()) << own.name.toStdString();
    }
    PopupCloser file;
    QTest::keyClick(focus, Qt::Key_Menu);
    QCoreApplication::processEvents();
    EXPECT_EQ(file.name, QStringLiteral("m_RClick"));
  }
}

TEST_F(WindowSelection, TheTaggedListsTotalsReplaceThoseOfTheFolderListedBefore) {
  pictures(pics_, {"a.jpg", "b.jpg", "c.jpg"});
  pictures(pics_ / "trip", {"x.jpg"});
  auto w = loadedWindow(pics_.string(), 3);

  // Two files of this folder and one of another are tagged, then listed with Ctrl+L.
  std::int64_t taggedBytes = 0;
  for (int row : {0, 2}) {
    w->browse().selectListRow(row);
    QTest::keyClick(w->fileList(), Qt::Key_T, Qt::ControlModifier);
    taggedBytes += w->browse().listing().model().record(w->browse().modelRowOfListRow(row)).size;
  }
  w->browse().ListFolder((pics_ / "trip").string());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->fileList()->model()->rowCount() == 1; }, 3000));
  w->browse().selectListRow(0);
  QTest::keyClick(w->fileList(), Qt::Key_T, Qt::ControlModifier);
  taggedBytes += static_cast<std::int64_t>(fs::file_size(pics_ / "trip" / "x.jpg"));
  const QString tripTotals = w->panelText(3);

  QTest::keyClick(w->fileList(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_EQ(w->fileList()->model()->rowCount(), 3);
  const Listing& listing = w->browse().listing();
  EXPECT_EQ(listing.ListedCount, 3);
  EXPECT_EQ(listing.ListedBytes, taggedBytes);
  EXPECT_EQ(w->panelText(3), listing.panel3Text());
  EXPECT_NE(w->panelText(3), tripTotals);
}

class YesPrompts : public FileOpPrompts {
 public:
  bool confirmDelete(QWidget*, const QString&) override { return true; }
  ConflictChoice askConflict(QWidget*, const QString&, bool&) override {
    return ConflictChoice::Skip;
  }
  void showError(QWidget*, const QString&) override {}
};

TEST_F(WindowSelection, DeletingTheListedFolderOrOneAboveItLeavesThePathBoxEmpty) {
  const struct {
    const char* listed;
    const char* deleted;
  } cases[] = {{"Trip", "Trip"}, {"Trip/day1", "Trip"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.listed) + " deleting " + c.deleted);
    pictures(pics_ / c.listed, {"a.jpg"});
    auto w = loadedWindow((pics_ / c.listed).string(), 1);
    w->files().setPrompts(std::make_unique<YesPrompts>());
    EXPECT_EQ(w->pathBox()->text().toStdString(), (pics_ / c.listed).string());

    w->files().commands().DeleteFolder((pics_ / c.deleted).string());
    ASSERT_FALSE(fs::exists(pics_ / c.deleted));
    EXPECT_EQ(w->fileList()->model()->rowCount(), 0);
    EXPECT_EQ(w->pathBox()->text(), QString());
    EXPECT_EQ(w->panelText(3), QString());
  }
}

}  // namespace
}  // namespace corvane8::test
