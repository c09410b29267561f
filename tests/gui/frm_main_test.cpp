/*
 * Tests the main window, Frm_Main, on the shared fixture. Loading marks the run unfinished in
 * StartUp/LastOK and lists the start folder only after the start-up timer fires. A close is
 * refused once and carried out after the close delay, with the settings saved and LastOK set. The
 * splash shows the version line. The layout tests pin pane rectangles, read by object name with
 * geo, for given client sizes and splitter drags. Each of them builds its window through window(),
 * which waits out the first listing before resizing.
 */
#include "app/frm_splash.h"
#include "browser/listing.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"
#include "tests/gui/main_window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeView>
#include <QTreeWidget>

namespace corvane8 {
namespace {

using test::MainWindowTest;

// Reads StartUp/LastOK with 7 as the default, so a 0 or 1 read back must have been written by the
// window and cannot be the default.
std::int32_t lastOk(const SettingsStore& store) {
  return settingInt(store.ReadSetting(QStringLiteral("StartUp"), QStringLiteral("LastOK"), 7));
}

// Adds b.jpg of 2048 bytes, a.png of 1024 bytes and notes.txt; only the two images are expected in
// the listing.
class MainWindow : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    dir_.write("pics/b.jpg", std::string(2048, 'b'));
    dir_.write("pics/a.png", std::string(1024, 'a'));
    dir_.write("pics/notes.txt", "x");
  }
};

TEST_F(MainWindow, LoadMarksTheRunUnfinishedAndListsTheStartFolderAfterTheStartupDelay) {
  showPanes(true, true, false);  // with the thumbnails shown, panel 5 belongs to the job
  auto w = makeWindow(pics_.string());
  w->load();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Corvane8"));
  // LastOK is 0 while the window runs; it becomes 1 only after a normal close, as the next test
  // checks.
  EXPECT_EQ(lastOk(store_), 0);
  EXPECT_EQ(w->listing().model().size(), 0);  // nothing before the timer
  EXPECT_EQ(w->panelText(4), QStringLiteral("Zoom: 1X"));

  // Waits up to 2 s for the delayed listing; the total of 3.00KB is 2048 + 1024 bytes, so
  // notes.txt is neither listed nor counted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->listing().model().size() == 2; }, 2000));
  EXPECT_EQ(w->panelText(3), QStringLiteral("3.00KB Total files:2"));
  EXPECT_THAT(w->panelText(5).toStdString(), testing::StartsWith("2 Files listed in "));
  // Sorted by name for the eye; IDD stays in enumeration order underneath.
  const QAbstractItemModel* shown = w->fileList()->model();
  EXPECT_EQ(shown->index(0, ListingModel::ColFilename).data().toString(), QStringLiteral("a.png"));
  EXPECT_EQ(shown->index(1, ListingModel::ColFilename).data().toString(), QStringLiteral("b.jpg"));
  // The start folder is the selected node, and the path box shows it.
  EXPECT_EQ(DirTree::keyOf(w->folderTree()->currentItem()), pics_.string());
  EXPECT_EQ(w->pathBox()->text().toStdString(), pics_.string());
}

// The first close is refused and the window stays up through half the close delay; once it has
// closed, LastOK is 1 and the ThumbW of 100 is stored under ThumbRECT.
TEST_F(MainWindow, CloseWaitsForTheCloseTimerThenSavesAndMarksANormalExit) {
  auto w = makeWindow(pics_.string());
  w->load();
  // Changed after load, so only the save on close can put 100 in the store.
  globals_.settings.ThumbW = 100;

  w->close();
  EXPECT_TRUE(w->isVisible());  // refused the first time
  EXPECT_EQ(lastOk(store_), 0);
  QTest::qWait(static_cast<int>(Frm_Main::kCloseDelay.count()) / 2);
  EXPECT_TRUE(w->isVisible());

  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 2000));
  EXPECT_EQ(lastOk(store_), 1);
  EXPECT_EQ(settingInt(store_.ReadSetting(QStringLiteral("ThumbRECT"), QStringLiteral("ThumbW"))),
            100);
}

// versionLine builds the text around the platform name passed in, and the splash shows it as
// given; the object name lets the splash be found by name.
TEST(Splash, ShowsTheVersionLineAndTakesTheMarkerCaption) {
  Frm_Splash splash(versionLine(QStringLiteral("WINNT")));
  EXPECT_EQ(splash.versionText(), QStringLiteral("Version 0.1.0 - on WINNT"));
  EXPECT_EQ(splash.objectName(), QStringLiteral("Frm_Splash"));
}

// ---- layout ----

class Layout : public MainWindowTest {
 protected:
  // Waits twice the start-up delay so the first listing has finished, then resizes to the client
  // size under test; the 10 ms wait lets the resize layout run before geometry is read.
  std::unique_ptr<Frm_Main> window(int cw, int ch) {
    normalWindow(400, 300);
    auto w = makeWindow(pics_.string());
    w->load();
    QTest::qWait(static_cast<int>(Frm_Main::kStartupDelay.count()) *
                 2);  // the first listing is done
    w->resize(cw, ch);
    QTest::qWait(10);
    return w;
  }
};

// At 1000 x 700 the strip is 202 wide. H = 700 - 66 = 634 is the content height, from y 46 down to
// the status bar at 680. The vertical splitter sits at x 182. The tree takes 317 pixels above
// SplitY at 363, the file list takes the rest, and the list's bottom edge plus one is 700 - 19.
// Pic_Base runs from x + 5 and is 1000 - x - 6 wide, so it stops one pixel short of the right
// edge. Pic_Image is that width less the strip, and the strip sits to its right.
TEST_F(Layout, PanesFollowTheSplitterPositionTheTreeListRatioAndTheThumbnailStrip) {
  auto w = window(1000, 700);
  // Default thumbnail settings: T = (72 + 2 * 10) * 2 + 18.
  EXPECT_EQ(w->panes().thumbStripWidth(), 202);
  const int x = 182, H = 700 - 66;
  EXPECT_EQ(geo(*w, "SplitX"), QRect(x, 46, 5, H));
  EXPECT_EQ(geo(*w, "Pic_SplitX"), QRect(x, 46, 5, H));
  EXPECT_EQ(geo(*w, "Tvw_Dir"), QRect(2, 46, x - 1, 317));
  EXPECT_EQ(geo(*w, "Lvw_Files"), QRect(2, 368, x - 1, 313));
  EXPECT_EQ(geo(*w, "Lvw_Files").bottom() + 1, 700 - 19);
  EXPECT_EQ(geo(*w, "SplitY"), QRect(2, 363, x, 5));
  EXPECT_EQ(geo(*w, "Pic_SplitY"), QRect(2, 363, x - 2, 5));
  EXPECT_EQ(geo(*w, "Pic_Base"), QRect(x + 5, 46, 1000 - x - 6, H));
  EXPECT_EQ(geo(*w, "Pic_Image"), QRect(0, 0, 1000 - x - 6 - 202, H));
  EXPECT_EQ(geo(*w, "Pic_Thumb(0)"), QRect(1000 - x - 6 - 202, 0, 202, H));
  // The scroll column is the 18 pixels at the right edge: VScr0(0) is 33 high at the top of the
  // content, VScr0(1) is 33 high at 700 - 56, and VScr1 starts at 63 and is 700 - 103 high.
  EXPECT_EQ(geo(*w, "VScr1"), QRect(1000 - 18, 63, 18, 700 - 103));
  EXPECT_EQ(geo(*w, "VScr0(0)"), QRect(1000 - 18, 46, 18, 33));
  EXPECT_EQ(geo(*w, "VScr0(1)"), QRect(1000 - 18, 700 - 56, 18, 33));
  EXPECT_EQ(geo(*w, "StatusBar1"), QRect(0, 680, 1000, 20));
  // The unused box split waits at the bottom of Pic_Base, box 1 just below it.
  EXPECT_EQ(geo(*w, "Pic_Thumb(1)").top(), H);
}

// At 350 wide, Pic_Base is exactly as wide as the strip, so the strip keeps its 202 pixels and the
// preview gets none.
TEST_F(Layout, ANarrowWindowKeepsTheThumbnailStripAndGivesThePreviewNothing) {
  auto w = window(350, 500);
  EXPECT_EQ(geo(*w, "Pic_Base").width(), 202);
  EXPECT_EQ(geo(*w, "Pic_Image").width(), 0);
  EXPECT_EQ(geo(*w, "Pic_Thumb(0)"), QRect(0, 0, 202, 500 - 66));
}

// Heights follow H = ch - 66 as in the first layout test; when H drops below 50 the previous
// geometry is kept untouched, and at 50 the layout runs again.
TEST_F(Layout, AContentHeightUnderFiftyMovesNothing) {
  auto w = window(900, 600);
  const char* names[] = {"Tvw_Dir", "Lvw_Files", "SplitX", "Pic_Base", "Pic_Image", "VScr1"};
  std::vector<QRect> before;
  for (const char* n : names) before.push_back(geo(*w, n));
  w->resize(900, 115);  // H = 49
  QTest::qWait(10);
  for (std::size_t i = 0; i < std::size(names); ++i)
    EXPECT_EQ(geo(*w, names[i]), before[i]) << names[i];
  w->resize(900, 116);  // H = 50: laid out again
  QTest::qWait(10);
  EXPECT_EQ(geo(*w, "Pic_Base").height(), 50);
}

// Hiding the folder pane puts Pic_Base at x 0, at full width, at once. The next resize lays out
// from a splitter position of 0, which leaves the 5-pixel splitter in front of Pic_Base. F9 on the
// file list shows the pane again with SplitX back at 182.
TEST_F(Layout, HidingTheFolderPanePutsPicBaseAtTheLeftEdgeUntilTheNextResize) {
  auto w = window(900, 600);
  w->command(QStringLiteral("m_CtlShowFolder"))->trigger();
  EXPECT_FALSE(w->folderTree()->isVisible());
  EXPECT_EQ(geo(*w, "Pic_Base").left(), 0);
  EXPECT_EQ(geo(*w, "Pic_Base").width(), 900);
  w->resize(901, 600);
  QTest::qWait(10);
  EXPECT_EQ(geo(*w, "Pic_Base").left(), 5);  // the splitter position is 0 now
  // F9 brings the pane back at its stored place.
  QTest::keyClick(w->fileList(), Qt::Key_F9);
  EXPECT_TRUE(w->folderTree()->isVisible());
  EXPECT_EQ(geo(*w, "SplitX").left(), 182);
}

// With the preview hidden, both its surface image and its source DIB are dropped and the strip
// width goes to 0, so Pic_Thumb(0) spans all of Pic_Base at height 634; hiding the thumbnails then
// hides VScr1 and the box.
TEST_F(Layout, HidingThePreviewGivesTheThumbnailsTheWholeWidthAndHidingThemHidesTheScrollColumn) {
  auto w = window(1000, 700);
  DisplaySurface& shown = w->preview().surface();
  shown.surface = QImage(20, 10, QImage::Format_RGB32);
  shown.hSourceDib = Dib::create(20, 10, 24);
  w->command(QStringLiteral("m_CtlShowPreview"))->trigger();
  EXPECT_FALSE(shown.hasSurface());
  EXPECT_TRUE(shown.hSourceDib.isNull());
  EXPECT_EQ(w->panes().thumbStripWidth(), 0);
  EXPECT_EQ(geo(*w, "Pic_Thumb(0)"), QRect(0, 0, geo(*w, "Pic_Base").width(), 634));
  w->command(QStringLiteral("m_CtlShowThumb"))->trigger();
  EXPECT_FALSE(w->findChild<QWidget*>(QStringLiteral("VScr1"))->isVisible());
  EXPECT_FALSE(w->findChild<QWidget*>(QStringLiteral("Pic_Thumb(0)"))->isVisible());
}

// Each case resizes to client width cw and expects TBtns(i) at 148 + i * spacing. The 53 at 900
// fixes bw at 48; at 700 the rule then gives 48 - 100 / 40 + 4 = 48 - 2 + 4 = 50, using integer
// division.
TEST_F(Layout, TopBandButtonSpacingDependsOnTheClientWidth) {
  auto w = window(900, 600);
  struct Case {
    int cw;
    int spacing;
  };
  // Above 800: bw + 5; 641..800: bw - (800 - cw) / 40 + 4; 149..640: bw - 12.
  for (const Case& c : {Case{900, 53}, Case{801, 53}, Case{800, 52}, Case{700, 50}, Case{641, 49},
                        Case{640, 36}, Case{555, 36}, Case{149, 36}}) {
    w->resize(c.cw, 600);
    QTest::qWait(5);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(geo(*w, qPrintable(QStringLiteral("TBtns(%1)").arg(i))).left(), 148 + i * c.spacing)
          << "width " << c.cw << " button " << i;
    const QRect b7 = geo(*w, "TBtns(7)");
    // Txt_Filter starts 66 pixels and Lvw_DirHist 68 pixels past button 7, and both are v wide: up
    // to 2 pixels short of the right edge, or 1 pixel when cw is 490 or less; e.g. at 900, b7 is
    // at 519 and v = 900 - 587 - 2 = 311.
    const int v = c.cw > 490 ? c.cw - (b7.left() + 68) - 2 : 1;
    EXPECT_EQ(geo(*w, "Txt_Filter"), QRect(b7.left() + 66, 3, v, geo(*w, "Txt_Filter").height()))
        << c.cw;
    EXPECT_EQ(geo(*w, "Lvw_DirHist").topLeft(), QPoint(b7.left() + 68, 27)) << c.cw;
    EXPECT_EQ(geo(*w, "Lvw_DirHist").width(), v) << c.cw;
  }
  const QRect before = geo(*w, "TBtns(3)");
  w->resize(148, 600);
  QTest::qWait(5);
  EXPECT_EQ(geo(*w, "TBtns(3)"), before);  // 148 or less: nothing in the band moves
}

// Sends one mouse event directly to target, with LeftButton as the event's button and buttons as
// the held state; positions are in target's coordinates and may lie outside it, as the splitter
// drags need.
void mouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

// While dragging, only the Pic_SplitX bar moves; its x is SplitX's 182 plus the pointer's x, so
// 100 gives 282, and -150 would give 32 but is clamped at 100. On release SplitX goes to where the
// bar is, the tree becomes 99 wide and Pic_Base starts at 105.
TEST_F(Layout, TheVerticalSplitterStopsAtOneHundredAndLaysOutOnRelease) {
  auto w = window(1000, 700);
  auto* split = w->findChild<QWidget*>(QStringLiteral("SplitX"));
  auto* bar = w->findChild<QWidget*>(QStringLiteral("Pic_SplitX"));
  mouse(split, QEvent::MouseButtonPress, {2, 100}, Qt::LeftButton);
  mouse(split, QEvent::MouseMove, {-150, 100}, Qt::LeftButton);
  EXPECT_EQ(bar->x(), 100);
  EXPECT_EQ(geo(*w, "Pic_Base").left(), 187);  // nothing else moves while dragging
  mouse(split, QEvent::MouseMove, {100, 100}, Qt::LeftButton);
  EXPECT_EQ(bar->x(), 282);
  mouse(split, QEvent::MouseMove, {-500, 100}, Qt::LeftButton);
  mouse(split, QEvent::MouseButtonRelease, {-500, 100}, Qt::NoButton);
  EXPECT_EQ(geo(*w, "SplitX").left(), 100);
  EXPECT_EQ(geo(*w, "Tvw_Dir").width(), 99);
  EXPECT_EQ(geo(*w, "Pic_Base"), QRect(105, 46, 1000 - 106, 634));

  // Towards the right edge the splitter stops short of the scroll column, where it can still be
  // grabbed: Pic_Base keeps the thumbnail strip.
  mouse(split, QEvent::MouseButtonPress, {2, 100}, Qt::LeftButton);
  mouse(split, QEvent::MouseMove, {5000, 100}, Qt::LeftButton);
  // kSplitXRightReach is the distance the splitter keeps from the window's right edge; at that
  // limit Pic_Base shrinks to just the 202-pixel strip.
  EXPECT_EQ(bar->x(), 1000 - Frm_Main::kSplitXRightReach);
  mouse(split, QEvent::MouseButtonRelease, {5000, 100}, Qt::NoButton);
  EXPECT_EQ(geo(*w, "SplitX").left(), 1000 - Frm_Main::kSplitXRightReach);
  EXPECT_LT(geo(*w, "SplitX").right(), geo(*w, "VScr1").left());
  EXPECT_EQ(geo(*w, "Pic_Base").width(), 202);
  // And it can be dragged back.
  mouse(split, QEvent::MouseButtonPress, {2, 100}, Qt::LeftButton);
  mouse(split, QEvent::MouseMove, {-2000, 100}, Qt::LeftButton);
  mouse(split, QEvent::MouseButtonRelease, {-2000, 100}, Qt::NoButton);
  EXPECT_EQ(geo(*w, "SplitX").left(), 100);
}

// For stored SplitLeft values past the 1000-wide window, the window opens with SplitX no further
// right than width - kSplitXRightReach and left of VScr1, with the folder pane shown, and on close
// it saves a value within that same bound.
TEST_F(Layout, AStoredSplitterPositionPastTheWindowComesBackWithinReach) {
  for (const int stored : {1281, 999, 5000}) {
    showPanes(true, true, true);
    viewStat("SplitLeft", stored);
    normalWindow(1000, 700);
    auto w = makeWindow(pics_.string());
    w->load();
    QTest::qWait(static_cast<int>(Frm_Main::kStartupDelay.count()) * 2);
    const QRect split = geo(*w, "SplitX");
    EXPECT_LE(split.left(), w->width() - Frm_Main::kSplitXRightReach) << stored;
    EXPECT_LT(split.right(), geo(*w, "VScr1").left()) << stored;
    EXPECT_GT(geo(*w, "Tvw_Dir").width(), 0) << stored;  // the folder pane is there
    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 2000));
    const std::int32_t saved =
        settingInt(store_.ReadSetting(QStringLiteral("ViewStat"), QStringLiteral("SplitLeft"), 0));
    EXPECT_LE(saved, w->width() - Frm_Main::kSplitXRightReach) << stored;
  }
}

// SplitY is pressed 2 pixels into the handle, and the pointer's y is given relative to its top of
// 363. A top of 48 leaves the bar where it was, 49 moves it, and the later 40 is ignored, so
// release puts SplitY at 49. The tree is then 3 high, 49 - 46, and the ratio 3 / 634 of the
// content height is kept. After the resize to 766 the content is 700 high and 700 * 3 / 634 still
// gives 3.
TEST_F(Layout, TheTreeListSplitterRefusesTopsOfFortyEightOrLessAndSetsTheRatio) {
  auto w = window(1000, 700);
  auto* split = w->findChild<QWidget*>(QStringLiteral("SplitY"));
  const int top = split->y();  // 363
  mouse(split, QEvent::MouseButtonPress, {10, 2}, Qt::LeftButton);
  mouse(split, QEvent::MouseMove, {10, 48 - top}, Qt::LeftButton);  // t = 48: refused
  EXPECT_EQ(geo(*w, "Pic_SplitY").top(), top);
  mouse(split, QEvent::MouseMove, {10, 49 - top}, Qt::LeftButton);  // t = 49: taken
  EXPECT_EQ(geo(*w, "Pic_SplitY").top(), 49);
  mouse(split, QEvent::MouseMove, {10, 40 - top}, Qt::LeftButton);
  mouse(split, QEvent::MouseButtonRelease, {10, 40 - top}, Qt::NoButton);
  EXPECT_EQ(geo(*w, "SplitY").top(), 49);
  EXPECT_EQ(geo(*w, "Tvw_Dir").height(), 3);
  EXPECT_EQ(geo(*w, "Lvw_Files"), QRect(2, 54, 181, 700 - (49 + 44 - 20)));
  EXPECT_FLOAT_EQ(w->panes().TreeListRatio, 3.0f / (700 - 66));
  // The ratio carries through a resize.
  w->resize(1000, 766);
  QTest::qWait(10);
  EXPECT_EQ(geo(*w, "Tvw_Dir").height(), 3);
}

// Split_Ty starts 2 above the bottom of the 634-high strip. A drag to 300 sets its tag, cuts
// Pic_Thumb(0) to 300 and shows Pic_Thumb(1) from 310; after a resize to 800, box 0 keeps its 300
// and box 1 fills down to 734, the new content height.
TEST_F(Layout, TheThumbnailBoxSplitterOpensASecondBoxThatLaterLayoutsKeep) {
  auto w = window(1000, 700);
  auto* split = w->findChild<SplitterHandle*>(QStringLiteral("Split_Ty"));
  EXPECT_EQ(split->y(), 634 - 2);
  mouse(split, QEvent::MouseButtonPress, {10, 5}, Qt::LeftButton);
  mouse(split, QEvent::MouseMove, {10, 300 - 632}, Qt::LeftButton);
  mouse(split, QEvent::MouseButtonRelease, {10, 300 - 632}, Qt::NoButton);
  EXPECT_FALSE(split->tag.isEmpty());
  EXPECT_EQ(geo(*w, "Pic_Thumb(0)").height(), 300);
  EXPECT_EQ(geo(*w, "Pic_Thumb(1)").top(), 310);
  EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("Pic_Thumb(1)"))->isVisible());
  w->resize(1000, 800);
  QTest::qWait(10);
  EXPECT_EQ(geo(*w, "Pic_Thumb(0)").height(), 300);
  EXPECT_EQ(geo(*w, "Pic_Thumb(1)"), QRect(geo(*w, "Pic_Thumb(0)").left(), 310, 202, 734 - 310));
}

// With the tag set to kNoRepaint, a repaint leaves paintCount unchanged. After the tag is cleared
// and both flags reset, a resize must set GridDirty and LayoutChanged and leave the tag empty.
TEST_F(Layout, TheLayoutHoldsBackTheActiveBoxPaintAndMarksTheGridDirty) {
  auto w = window(1000, 700);
  w->thumbPane().PrepareThumbGrid(true);
  auto* box = w->findChild<PictureBox*>(QStringLiteral("Pic_Thumb(0)"));
  box->tag = kNoRepaint;
  const int painted = box->paintCount();
  box->repaint();
  EXPECT_EQ(box->paintCount(), painted);  // held back
  box->tag.clear();
  w->thumbPane().GridDirty = false;
  w->thumbPane().LayoutChanged = false;
  w->resize(1100, 700);
  QTest::qWait(10);
  EXPECT_TRUE(w->thumbPane().GridDirty);
  EXPECT_TRUE(w->thumbPane().LayoutChanged);
  EXPECT_TRUE(box->tag.isEmpty());
}

}  // namespace
}  // namespace corvane8
