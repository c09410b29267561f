// The thumbnail pane, the preview pane and the window's commands and keys, driven as a user would.

#include "browser/listing.h"
#include "browser/listing_model.h"
#include "mainwin/commands.h"
#include "mainwin/file_op_dialog.h"
#include "mainwin/frm_zoom.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"
#include "mainwin/thumb_jobs_engine.h"
#include "thumbs/grid_painter.h"
#include "tests/gui/main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QWheelEvent>

#include <functional>

namespace corvane8 {
namespace {

using test::MainWindowTest;

// Tests take column counts and cell positions from this constant, so it has to match the cell
// width that the fixture's settings produce. For example, a 1000-pixel box divided by 92 gives 10
// columns. A box about 200 pixels wide beside the preview gives 2.
constexpr int kCW = 92;  // ThumbW 72 + 2 MarginW 10
// ScrollTop, FocusRect and the scroll bar's row values below are all checked as multiples of this
// height. The drag distances on this pane are likewise compared against whole rows of it.
constexpr int kCH = 94;  // ThumbH 54 + 2 MarginH 20

// Builds one mouse event and delivers it with sendEvent, so it is handled before this returns. The
// test can then read the pane's state on the very next line without waiting.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // A press or move reports the given button as held. A release reports none held, since the
  // released button is no longer down at that point.
  const Qt::MouseButtons held =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  // The local position is used as given. The global position is mapped from the widget, so
  // handlers that read either one see the same point.
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, mods);
  // The event lives on the stack, so it is delivered at once with sendEvent rather than posted to
  // the event queue.
  QCoreApplication::sendEvent(w, &e);
}

// Sends only a key press, with no release, straight to the given widget. Handlers that act on the
// press are therefore run immediately.
void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // The event carries no text. Handlers below are driven by the key code and modifiers alone.
  QKeyEvent e(QEvent::KeyPress, k, mods);
  QCoreApplication::sendEvent(w, &e);
}

// A picture of two halves, left red and right blue.
void writeHalves(const std::filesystem::path& file, int w, int h) {
  // Format_RGB32 has no alpha channel, so the saved PNG decodes as a plain colour image.
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(0, 0, w / 2, h, Qt::red);
  // The blue half takes w - w / 2 columns, so an odd width is still fully covered. With w = 5, red
  // fills columns 0 and 1 and blue fills columns 2 to 4.
  p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
  p.end();
  // The PNG format is named explicitly, so the file is written as PNG whatever name it is given. A
  // failed save stops the calling test.
  ASSERT_TRUE(img.save(QString::fromStdString(file.string()), "PNG"));
}

// A fixture that opens the main window over a folder of named files and prepares its thumbnail
// grid. Each test then drives the panes through events and reads their state back.
class Panes : public MainWindowTest {
 protected:
  // The three flags choose which panes are visible before loading. The window size is fixed first,
  // so the thumbnail box's width, and with it the column count, is the same on every run.
  std::unique_ptr<Frm_Main> withFiles(const std::vector<std::string>& names, bool folder,
                                      bool preview, bool thumbs) {
    normalWindow(1000, 700);
    showPanes(folder, preview, thumbs);
    // Each file holds only the text "x", so no thumbnail can be decoded from it. The grid shows
    // empty image boxes, which later tests read by their colour.
    for (const std::string& n : names) dir_.write("pics/" + n, "x");
    // The expected row count is passed along with the folder, taken from the number of names
    // written.
    auto w = loadedWindow(pics_.string(), static_cast<int>(names.size()));
    // Called before the window is returned, so every test starts from a prepared grid for the
    // loaded listing.
    w->thumbPane().PrepareThumbGrid(true);
    return w;
  }
  // The names are zero-padded to three digits, for example f000.jpg, f007.jpg and f036.jpg. This
  // keeps the listing's row order equal to the number in the name.
  static std::vector<std::string> numbered(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
      v.push_back(QStringLiteral("f%1.jpg").arg(i, 3, 10, QLatin1Char('0')).toStdString());
    return v;
  }
  // The k-th picture box of the thumbnail pane. Box 0 is the main grid. Box 1 is the second box,
  // which only shows once the splitter has been dragged.
  static PictureBox* box(Frm_Main& w, int k = 0) { return w.thumbPane().box(k); }
};

// ---- the thumbnail pane ----

TEST_F(Panes, TheFocusMovesByKeysAndScrollsTheFocusedCellIntoView) {
  // Thirty-seven files, so the last row is short whenever the column count does not divide 37. The
  // check against the column count below relies on this.
  auto w = withFiles(numbered(37), true, false, true);
  PictureBox* b = box(*w);
  // The column count is the number of whole cells across the box. Any remainder to the right is
  // not a column.
  const int cols = b->width() / kCW;
  const int h = b->height();
  ASSERT_GE(cols, 2);
  // This is a reference to the pane's live state, so every read below sees the effect of the key
  // or click just sent.
  ThumbBoxState& st = w->thumbPane().boxState(0);

  // End moves the focus to the last cell. The file list's current row is expected to follow it.
  key(b, Qt::Key_End);
  EXPECT_EQ(st.FocusIndex, 36);
  EXPECT_EQ(w->fileList()->currentIndex().row(), 36);
  // First scrolled into view from the top: the cell's bottom lands (h + ch) div 2 below the top.
  const int row = 36 / cols;
  // For example, with h = 600 and row 4 the result is 94 * 5 - (600 + 94) / 2 = 470 - 347 = 123.
  EXPECT_EQ(st.view.ScrollTop, kCH * (row + 1) - (h + kCH) / 2);
  // FocusRect is given in box coordinates: the cell's top in the grid minus how far the grid is
  // scrolled.
  EXPECT_EQ(st.FocusRect.top, kCH * row - st.view.ScrollTop);
  // The scroll bar counts rows, not pixels, so its value is the focused cell's row.
  EXPECT_EQ(w->thumbPane().scrollBar()->value(), row);

  // Down from a cell whose column has nothing below does nothing: the last cell of the row above
  // the short last row.
  ASSERT_LT(36 % cols, cols - 1);
  // This is the last cell of the row before the last one. With 10 columns that is cell 29, and the
  // cell below it, 39, is past the last file, 36.
  st.FocusIndex = row * cols - 1;
  // Run after writing FocusIndex directly, so that the Down key below starts from that index.
  w->thumbPane().MoveThumbFocus();
  key(b, Qt::Key_Down);
  // Down is refused, not clamped to the last cell, because nothing is below in that column.
  EXPECT_EQ(st.FocusIndex, row * cols - 1);

  // Up in the first row with the grid scrolled goes back to the very top without moving the focus.
  st.FocusIndex = 1;
  // The grid is scrolled 50 pixels while the focus stays in the first row. This sets up the case
  // where Up only scrolls.
  st.view.ScrollTop = 50;
  // In the first row, Up scrolls back to the top and does not move the focus.
  key(b, Qt::Key_Up);
  EXPECT_EQ(st.FocusIndex, 1);
  EXPECT_EQ(st.view.ScrollTop, 0);
  key(b, Qt::Key_Up);  // already at the top: nothing
  EXPECT_EQ(st.FocusIndex, 1);

  // From cell 1: Right gives 2, Down gives 2 plus one row of columns, and Left gives 1 plus one
  // row. Each step builds on the last.
  key(b, Qt::Key_Right);
  EXPECT_EQ(st.FocusIndex, 2);
  key(b, Qt::Key_Down);
  EXPECT_EQ(st.FocusIndex, 2 + cols);
  key(b, Qt::Key_Left);
  EXPECT_EQ(st.FocusIndex, 1 + cols);
  // Home returns to cell 0, so the following Left starts at the very first cell.
  key(b, Qt::Key_Home);
  EXPECT_EQ(st.FocusIndex, 0);
  key(b, Qt::Key_Left);  // nothing left of the first cell
  EXPECT_EQ(st.FocusIndex, 0);
  // Status panel 5 shows the focused file, numbered from 1, followed by its name.
  EXPECT_THAT(w->panelText(5).toStdString(), testing::StartsWith("# 1. f000.jpg"));
}

TEST_F(Panes, ClicksPickTheCellUnderThePointerAndIgnoreTheSpaceBelowTheLast) {
  // The preview is shown here, which narrows the grid to two columns. The click positions below
  // are worked out for that width.
  auto w = withFiles(numbered(10), true, true, true);
  PictureBox* b = box(*w);
  const int cols = b->width() / kCW;
  ThumbBoxState& st = w->thumbPane().boxState(0);
  ASSERT_EQ(cols, 2);  // two thumbnails beside the preview

  // The point is 5 pixels into column 1 of row 1. The cell index is row * cols + column = 2 + 1 =
  // 3.
  mouse(b, QEvent::MouseButtonPress, {kCW + 5, kCH + 5}, Qt::LeftButton);
  mouse(b, QEvent::MouseButtonRelease, {kCW + 5, kCH + 5}, Qt::LeftButton);
  EXPECT_EQ(st.FocusIndex, cols + 1);
  // The click moves the file list's current row as well as the grid's focus.
  EXPECT_EQ(w->fileList()->currentIndex().row(), cols + 1);

  // Below the last thumbnail: nothing changes.
  mouse(b, QEvent::MouseButtonPress, {5, kCH * 6 + 5}, Qt::LeftButton);
  // With 10 files in two columns, rows 0 to 4 are full. A click at kCH * 6 + 5 lies in row 6,
  // whose first cell would be 12, so the focus stays at 3.
  mouse(b, QEvent::MouseButtonRelease, {5, kCH * 6 + 5}, Qt::LeftButton);
  EXPECT_EQ(st.FocusIndex, cols + 1);

  // Right of the last full column counts as the next row's first cell.
  const int right = cols * kCW + 3;
  // This check only applies when the box is wider than its full columns. Otherwise there is no
  // space to the right of the last column to click.
  if (right < b->width()) {
    mouse(b, QEvent::MouseButtonPress, {right, 5}, Qt::LeftButton);
    mouse(b, QEvent::MouseButtonRelease, {right, 5}, Qt::LeftButton);
    // Column cols of row 0 is counted as cell cols, the first cell of row 1. A point right of the
    // grid therefore still picks a cell.
    EXPECT_EQ(st.FocusIndex, cols);
  }
}

TEST_F(Panes, TheScrollBarsArrowMovesOneRowAndItsPageAreaJumpsToTheRowsSecondCell) {
  // Sixty files give enough rows for a scroll range above two, which the assertions below require.
  auto w = withFiles(numbered(60), true, false, true);
  PictureBox* b = box(*w);
  const int cols = b->width() / kCW;
  ThumbBoxState& st = w->thumbPane().boxState(0);
  QScrollBar* bar = w->thumbPane().scrollBar();
  ASSERT_GT(bar->maximum(), 2);
  // The page step is a quarter of the range, but never below one row. A maximum of 20 gives 5, and
  // a maximum of 3 gives 3 / 4 = 0, raised to 1.
  EXPECT_EQ(bar->pageStep(), std::max(1, bar->maximum() / 4));

  // One arrow step moves the focus down one row, from cell 0 to the first cell of row 1.
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(st.FocusIndex, cols);
  const int page = bar->pageStep();
  // The page area moves from row 1 down by page rows and lands on the second cell of that row,
  // hence the + 1. The check is limited to pages of more than one row.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  if (page > 1) {
    EXPECT_EQ(st.FocusIndex, (1 + page) * cols + 1);
  }
  // After either action, the bar's value is the row of the focused cell.
  EXPECT_EQ(bar->value(), st.FocusIndex / cols);

  // The step buttons move the bar by one and spring back.
  const int at = bar->value();
  // A second scroll bar, found by its object name, acts as a step button. Setting it to 1 moves
  // the main bar one row, and it is then set back to 0, ready for the next step.
  w->findChild<QScrollBar*>(QStringLiteral("VScr0(1)"))->setValue(1);
  EXPECT_EQ(bar->value(), at + 1);
  EXPECT_EQ(w->findChild<QScrollBar*>(QStringLiteral("VScr0(1)"))->value(), 0);
}

TEST_F(Panes, DraggingTheGridScrollsItByTheDragWithinItsEnds) {
  // Eighty files make the grid far taller than the box, so the drags below have room to scroll.
  auto w = withFiles(numbered(80), true, false, true);
  PictureBox* b = box(*w);
  ThumbBoxState& st = w->thumbPane().boxState(0);
  // Dragging down at the top moves nothing: the grid's top is at the box's top.
  mouse(b, QEvent::MouseButtonPress, {10, 300}, Qt::LeftButton);
  // Dragging down would move the grid above the box's top. The scroll is held at 0 instead.
  mouse(b, QEvent::MouseMove, {10, 400}, Qt::LeftButton);
  mouse(b, QEvent::MouseButtonRelease, {10, 400}, Qt::LeftButton);
  EXPECT_EQ(st.view.ScrollTop, 0);
  // Dragging up scrolls down by the distance.
  const int focusTop = st.FocusRect.top;
  mouse(b, QEvent::MouseButtonPress, {10, 300}, Qt::LeftButton);
  mouse(b, QEvent::MouseMove, {10, 200}, Qt::LeftButton);
  // The press was at 300 and the release at 180, so the scroll is 120. The release point counts,
  // not the earlier move to 200.
  mouse(b, QEvent::MouseButtonRelease, {10, 180}, Qt::LeftButton);
  EXPECT_EQ(st.view.ScrollTop, 120);
  // The focus rectangle moves up by the same 120 pixels, since it is kept in box coordinates.
  EXPECT_EQ(st.FocusRect.top, focusTop - 120);
  // Far beyond the bottom it stops where the grid's bottom meets the box's.
  mouse(b, QEvent::MouseButtonPress, {10, 600}, Qt::LeftButton);
  // A release far above with no move in between still scrolls. The scroll is clamped where the
  // grid's bottom meets the box's.
  mouse(b, QEvent::MouseButtonRelease, {10, -20000}, Qt::LeftButton);
  EXPECT_EQ(st.view.ScrollTop, st.view.bottom - b->height());
}

// Sends a vertical wheel event with angleDelta set to the given value and pixelDelta empty, at the
// widget's centre. By Qt's convention, 120 is one notch, and negative means towards the user.
void wheel(QWidget* w, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &e);
}

TEST_F(Panes, TheWheelScrollsTheGridByRowsAndLeavesTheFocus) {
  auto w = withFiles(numbered(120), true, false, true);
  PictureBox* b = box(*w);
  ThumbBoxState& st = w->thumbPane().boxState(0);
  // The largest scroll there is: the grid's bottom minus the box's height.
  const int farEnd = st.view.bottom - b->height();
  // The steps below go three rows down, so the grid must have more room than that.
  ASSERT_GT(farEnd, 3 * kCH);
  struct Step {
    std::vector<int> deltas;
    int scrollTop;
  } steps[] = {
      {{-120}, kCH},               // a notch towards the user: one row down
      {{-40, -40, -40}, 2 * kCH},  // a touchpad's small deltas add up to a notch
      {{-40, -40}, 2 * kCH},       // two thirds of a notch: nothing yet
      {{60, 60}, kCH},             // the other way: what was left is dropped
      {{120}, 0},
      {{120}, 0},              // at the top already
      {{-120 * 100}, farEnd},  // the grid's bottom meets the box's
      {{120 * 100}, 0},
  };
  // The steps run in order on one box, and each relies on what the earlier ones left behind. After
  // the third step, -80 is still pending without a scroll. The fourth step's +120 then drops that
  // remainder and moves exactly one row up.
  for (const Step& step : steps) {
    for (int d : step.deltas) wheel(b, d);
    EXPECT_EQ(st.view.ScrollTop, step.scrollTop) << step.deltas.front();
    EXPECT_EQ(st.FocusIndex, 0);
    // The wheel never moves the focus, so cell 0's rectangle sits at minus the scroll.
    EXPECT_EQ(st.FocusRect.top, -st.view.ScrollTop);
  }
}

TEST_F(Panes, HidingThePreviewKeepsTheFocusCellInViewAndTheGridFillingTheBox) {
  // With the preview shown there are two columns, so 120 files make sixty rows. That puts the last
  // cell more than 2000 pixels down.
  auto w = withFiles(numbered(120), true, true, true);
  // The window is shown so that hiding the preview actually changes the box's size through layout.
  w->show();
  PictureBox* b = box(*w);
  ThumbBoxState& st = w->thumbPane().boxState(0);
  key(b, Qt::Key_End);
  ASSERT_EQ(st.FocusIndex, 119);
  ASSERT_GT(st.view.ScrollTop, 2000);  // two columns beside the preview: sixty rows

  // The checkable command toggles the preview off. The thumbnail box then widens.
  w->command(QStringLiteral("m_CtlShowPreview"))->trigger();
  // This lets queued layout and resize events run before the grid's state is read.
  QTest::qWait(20);
  ASSERT_GT(b->width() / kCW, 2);
  EXPECT_GE(st.FocusRect.top, 0);
  EXPECT_LE(st.FocusRect.bottom, b->height());
  // The focused cell's top is recomputed from the new column count: its row times kCH, minus the
  // adjusted scroll.
  EXPECT_EQ(st.FocusRect.top, (119 / (b->width() / kCW)) * kCH - st.view.ScrollTop);
  // The scroll must not pass the new far end, and never goes below 0 when the grid fits.
  EXPECT_LE(st.view.ScrollTop, std::max(0, st.view.bottom - b->height()));
}

TEST_F(Panes, TheSecondBoxDrawsItsFocusRingWhereItsFocusCaptionIs) {
  auto w = withFiles(numbered(37), true, false, true);
  w->show();
  auto* split = w->findChild<SplitterHandle*>(QStringLiteral("Split_Ty"));
  // The press and move positions are in the handle's own coordinates. Subtracting its current y
  // places the handle lower in its parent, near y 300.
  const int y0 = split->y();
  mouse(split, QEvent::MouseButtonPress, {10, 5}, Qt::LeftButton);
  mouse(split, QEvent::MouseMove, {10, 300 - y0}, Qt::LeftButton);
  mouse(split, QEvent::MouseButtonRelease, {10, 300 - y0}, Qt::LeftButton);
  // This lets the splitter's layout change reach the boxes before the second box is read.
  QTest::qWait(20);
  PictureBox* second = box(*w, 1);
  ASSERT_TRUE(second->isVisible());
  // The second box must be taller than one cell for its first cell, ring and caption to be drawn
  // whole.
  ASSERT_GT(second->height(), kCH);
  const ThumbBoxState& st = w->thumbPane().boxState(1);
  ASSERT_EQ(st.FocusIndex, 0);
  // The second box's focus is on cell 0, so its ring covers the first cell exactly.
  EXPECT_EQ(st.FocusRect, (FocusRectangle{0, 0, kCW, kCH}));
  // The ring's margins, under the caption too, are in the highlight colour.
  const QColor ring = focusHighlight(globals_.settings.ThumbColorFrame);
  // The sample points lie in the cell's margins: the top-left, the bottom-left and bottom-right
  // beneath the caption, and the middle of the top. None of them is inside the image box. The x of
  // kCW - 4 stays inside the cell, whose last column is kCW - 1.
  for (const QPoint at :
       {QPoint(3, 3), QPoint(3, kCH - 3), QPoint(kCW - 4, kCH - 3), QPoint(kCW / 2, 3)})
    EXPECT_EQ(second->canvas().pixelColor(at), ring) << at.x() << "," << at.y();
}

TEST_F(Panes, TheGridIsDrawnIntoTheBoxAndALetterJumpsToTheFirstNameWithIt) {
  // The only two names starting with c are kept in order. This shows that a letter jumps to the
  // first match, cherry at row 2, not to citrus.
  auto w = withFiles({"apple.jpg", "banana.jpg", "cherry.jpg", "citrus.jpg"}, true, false, true);
  PictureBox* b = box(*w);
  // An empty thumbnail shows the image box in ThumbColor.
  const QColor image = colourOf(globals_.settings.ThumbColor);
  // The point is cell 1's image box, offset by 30 pixels each way. The box starts at x = kCW +
  // MarginW and y = MarginH - 10 = 10, so the point is (132, 40). The files are not images, so
  // only the empty box colour can show there.
  EXPECT_EQ(b->canvas().pixelColor(kCW + 10 + 30, 20 - 10 + 30), image);
  key(b, Qt::Key_C);
  EXPECT_EQ(w->fileList()->currentIndex().row(), 2);
  EXPECT_EQ(w->thumbPane().boxState(0).FocusIndex, 2);
  // B jumps back up the list to banana. A letter search is not limited to the rows after the
  // focus.
  key(b, Qt::Key_B);
  EXPECT_EQ(w->thumbPane().boxState(0).FocusIndex, 1);
}

TEST(PictureBoxCanvas, DrawingAskedForByThePaintHandlerLandsOnTheCanvas) {
  // The grid's handler draws through drawOnCanvas and scrollCanvas while the box's own painter is
  // open on the canvas; a second painter on the same image would draw nothing.
  QWidget window;
  // A plain widget stands in for a window, so that the box can be exposed without the main window
  // fixture.
  window.resize(80, 60);
  PictureBox box(QStringLiteral("box"), &window);
  box.resize(40, 30);
  // Black is the box's back colour. The handler paints white over the whole rect, so any black
  // pixel left would mean the handler's drawing never landed.
  box.setBackColor(Qt::black);
  box.setPaintHandler([](PictureBox& b, QPainter& p) {
    p.fillRect(b.rect(), Qt::white);
    b.drawOnCanvas([](QPainter& q) { q.fillRect(0, 0, 10, 10, Qt::red); });
    // Per the checks below, a dx of -5 moves everything drawn so far 5 pixels to the right. The
    // red square goes from 0–9 to 5–14.
    b.scrollCanvas(-5, 0);
    // Drawn after the scroll, so the blue square stays where it was put: 30–39 across and 20–29
    // down.
    b.drawOnCanvas([](QPainter& q) { q.fillRect(30, 20, 10, 10, Qt::blue); });
  });
  window.show();
  // The box is only painted once its window is exposed. Before that, redraw would have nothing to
  // paint.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // redraw runs the paint handler, and the canvas is read straight after it returns.
  box.redraw();
  EXPECT_EQ(box.canvas().pixelColor(7, 5), QColor(Qt::red));  // drawn, then moved right by 5
  EXPECT_EQ(box.canvas().pixelColor(35, 25), QColor(Qt::blue));
  // (20, 25) is outside both squares, so it shows the handler's white fill.
  EXPECT_EQ(box.canvas().pixelColor(20, 25), QColor(Qt::white));
  // The same through a paint event, as a resize brings it.
  box.resize(50, 30);
  // repaint paints at once, so the resized canvas can be read on the next line.
  box.repaint();
  EXPECT_EQ(box.canvas().pixelColor(35, 25), QColor(Qt::blue));
  // x = 45 lies in the 10 columns added by the resize. It is white only if the handler filled the
  // new rect.
  EXPECT_EQ(box.canvas().pixelColor(45, 5), QColor(Qt::white));
}

TEST_F(Panes, TheGridIsDrawnAgainAfterEveryLayoutChange) {
  auto w = withFiles(numbered(6), true, false, true);
  PictureBox* b = box(*w);
  const QColor image = colourOf(globals_.settings.ThumbColor);
  // Each check waits for queued layout events, repaints synchronously, and then reads (40, 40).
  // That point is inside cell 0's image box, which spans x 10–81 and y 10–63.
  const auto cellZeroShown = [&] {
    QTest::qWait(20);
    b->repaint();
    return b->canvas().pixelColor(10 + 30, 10 + 30) == image;
  };
  ASSERT_TRUE(cellZeroShown());
  // The changes are applied one after another to the same window. Each starts from the layout the
  // previous one left.
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"preview shown (F10)", [&] { QTest::keyClick(b, Qt::Key_F10); }},
      {"preview hidden (F10)", [&] { QTest::keyClick(b, Qt::Key_F10); }},
      {"thumbnails off and on (F11)",
       [&] {
         // The first press turns the thumbnails off and the second turns them back on. Both go to
         // the file list.
         QTest::keyClick(w->fileList(), Qt::Key_F11);
         QTest::keyClick(w->fileList(), Qt::Key_F11);
       }},
      {"folder pane hidden (F9)", [&] { QTest::keyClick(b, Qt::Key_F9); }},
      {"window resized", [&] { w->resize(900, 640); }},
  };
  // After every change, cell 0 must be drawn in the image colour again.
  for (const auto& c : changes) {
    c.change();
    EXPECT_TRUE(cellZeroShown()) << c.what;
  }
}

TEST_F(Panes, AListingThatFindsNothingClearsTheLastFoldersThumbnailsAndProgress) {
  auto w = withFiles(numbered(6), true, false, true);
  PictureBox* b = box(*w);
  const QColor image = colourOf(globals_.settings.ThumbColor);
  const QColor frame = colourOf(globals_.settings.ThumbColorFrame);
  // An empty folder is created for the first case. The gone folder is never created.
  std::filesystem::create_directories(dir_.path() / "empty");
  const struct {
    const char* what;
    std::string folder;
    QString search;
  } cases[] = {
      {"empty folder", (dir_.path() / "empty").string(), {}},
      {"search without a match", pics_.string(), QStringLiteral("zzz")},
      {"folder that is gone", (dir_.path() / "gone").string(), {}},
  };
  // Each case starts by listing the full folder again, so there are thumbnails and progress on
  // screen for the failing listing to clear.
  for (const auto& c : cases) {
    // The search is cleared first, or the previous case's "zzz" would filter the full folder down
    // to nothing.
    w->searchBox()->setEditText(QString());
    w->browse().ListFolder(pics_.string());
    w->thumbPane().PrepareThumbGrid(true);
    b->redraw();
    // Progress is drawn by hand, so there is something for the empty listing to remove.
    w->statusBar1()->DrawProgress(5, 6, 6);
    // Precondition: cell 0's image box is showing before the listing that finds nothing.
    ASSERT_EQ(b->canvas().pixelColor(40, 40), image) << c.what;

    w->searchBox()->setEditText(c.search);
    w->browse().ListFolder(c.folder);
    // A short wait lets queued updates from the new listing run.
    QTest::qWait(10);
    EXPECT_EQ(w->fileList()->model()->rowCount(), 0) << c.what;
    // After the listing, the frame colour shows where cell 0's image box was. This means the old
    // cells were cleared, not left on the canvas.
    EXPECT_EQ(b->canvas().pixelColor(40, 40), frame) << c.what;
    EXPECT_EQ(w->statusBar1()->progressText(), QString()) << c.what;
    EXPECT_EQ(w->statusBar1()->progressWidth(), 0) << c.what;
  }
}

TEST_F(Panes, TheEngineFillsTheGridAndFastCacheDrawsTheCellsFromTheCacheFile) {
  normalWindow(1000, 700);
  showPanes(true, false, true);
  // Each picture is 400 by 300, the same 4:3 shape as the 72 by 54 image box. A thumbnail
  // therefore fills the box, with red in its left 36 columns and blue in its right 36.
  for (const char* n : {"a.png", "b.png", "c.png"}) writeHalves(pics_ / n, 400, 300);
  auto w = makeWindow(pics_.string());
  // The job engine is installed before load, so the load's thumbnail run goes through it.
  w->thumbPane().setThumbEngine(std::make_unique<ThumbJobsEngine>(w->thumbPane(), globals_));
  w->load();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return w->panelText(5).startsWith(QStringLiteral("3 Thumbnails processed")); }, 20000));
  PictureBox* b = box(*w, 0);
  // Cell 1's image box starts at (CW + MarginW, MarginH - 10); the thumbnail fills it.
  const auto cellColour = [&](int cell, int x) {
    // y = 10 + 27 is the middle of the image box, whose top is 10 and height 54. x is an offset
    // from the box's left edge at cell * kCW + 10.
    return b->canvas().pixelColor(cell * kCW + 10 + x, 10 + 27);
  };
  // The thresholds allow for blending where the scaled halves meet.
  const auto reddish = [](QColor c) { return c.red() > 200 && c.blue() < 60; };
  const auto bluish = [](QColor c) { return c.blue() > 200 && c.red() < 60; };
  EXPECT_TRUE(reddish(cellColour(1, 10))) << cellColour(1, 10).name().toStdString();
  EXPECT_TRUE(bluish(cellColour(1, 60))) << cellColour(1, 60).name().toStdString();

  // With the files gone, Fast Cache still draws every cell from the cache file.
  for (const char* n : {"a.png", "b.png", "c.png"}) std::filesystem::remove(pics_ / n);
  // Fast Cache is switched on only after the source files are removed. The next thumbnails can
  // then come only from the cache file.
  globals_.FastCache = true;
  // Cells 0 to 2 are painted black. A red pixel can only reappear if the cells are drawn again.
  b->drawOnCanvas([](QPainter& p) { p.fillRect(0, 0, 400, 200, Qt::black); });
  // F12 asks for the thumbnails again, with Fast Cache on.
  QTest::keyClick(w->fileList(), Qt::Key_F12);
  ASSERT_TRUE(QTest::qWaitFor([&] { return reddish(cellColour(2, 10)); }, 5000));
  EXPECT_TRUE(bluish(cellColour(2, 60)));
  // The shared flag is switched back off before the test ends.
  globals_.FastCache = false;
}

// ---- the preview ----

class Preview : public Panes {
 protected:
  // The preview is shown and the thumbnails are hidden, so keys and sizes here concern the preview
  // box.
  std::unique_ptr<Frm_Main> withPictures(int count, int width, int height) {
    normalWindow(1000, 700);
    showPanes(true, true, false);
    for (int i = 0; i < count; ++i)
      writeHalves(pics_ / QStringLiteral("p%1.png").arg(i).toStdString(), width, height);
    auto w = loadedWindow(pics_.string(), count);
    return w;
  }
  // Makes row the current, selected row and passes it to itemClick. It then waits up to 2 seconds
  // until the preview holds a surface.
  static void show(Frm_Main& w, int row) {
    QTreeView* list = w.fileList();
    list->selectionModel()->setCurrentIndex(
        list->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w.browse().ItemClickArmed = true;
    // The armed flag is set on the line before this call.
    w.browse().itemClick(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.preview().surface().hasSurface(); }, 2000));
  }
};

TEST_F(Preview, TheSelectedImageIsShownFittedAndZoomReusesTheDecodedSource) {
  auto w = withPictures(1, 400, 200);
  // Fit All scales the image to the pane. Its 2:1 shape makes the width the side that limits the
  // scale.
  w->command(QStringLiteral("m_ImgFitA"))->trigger();
  show(*w, 0);
  PictureBox* pane = w->preview().box();
  DisplaySurface& s = w->preview().surface();
  EXPECT_EQ(s.ImageW, pane->width());  // a wide image fills the width
  const int y = pane->height() / 2;
  // At a quarter and three quarters of the width, on the middle line, the fitted image shows its
  // red and blue halves.
  EXPECT_EQ(pane->canvas().pixelColor(pane->width() / 4, y), QColor(Qt::red));
  EXPECT_EQ(pane->canvas().pixelColor(pane->width() * 3 / 4, y), QColor(Qt::blue));
  // The decoded source's handle is kept, to show later that zooming does not decode the row again.
  const std::uint64_t source = s.sourceHandle;

  // Zoom acts in Fit Normal only, and shows the same row again without decoding it.
  w->command(QStringLiteral("m_ImgFitN"))->trigger();
  // One Plus step is 2500 up from 10000. Panel 4 shows the same value as text.
  key(pane, Qt::Key_Plus);
  EXPECT_EQ(w->preview().zoom(), 12500);
  EXPECT_EQ(w->panelText(4), zoomStatusText(12500));
  // At 12500 the 400-pixel image is drawn 500 wide.
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.ImageW == 500; }, 2000));
  EXPECT_EQ(s.sourceHandle, source);
  // A digit sets the zoom to the digit times 10000, so 5 gives 50000.
  key(pane, Qt::Key_5);
  EXPECT_EQ(w->preview().zoom(), 50000);
  key(pane, Qt::Key_Minus);
  // Minus steps 2500 down, the same step as Plus.
  EXPECT_EQ(w->preview().zoom(), 47500);
  w->preview().setZoom(100000);
  key(pane, Qt::Key_Plus);  // at 10 nothing changes
  // 100000 is the top. Plus there is ignored.
  EXPECT_EQ(w->preview().zoom(), 100000);

  // Backspace clears the preview and lets go of the source.
  key(pane, Qt::Key_Backspace);
  EXPECT_FALSE(s.hasSurface());
  // The source image is released as well as the surface.
  EXPECT_TRUE(s.hSourceDib.isNull());
}

TEST_F(Preview, AClickInThePreviewGivesItTheKeysForPagingAndPanning) {
  // The pictures are far larger than the pane and there are three of them, so there is something
  // to page to.
  auto w = withPictures(3, 2000, 1500);
  show(*w, 0);
  w->fileList()->setFocus();
  // Focus only moves while the window is active, so the test waits for the list to actually get
  // it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->fileList()->hasFocus(); }, 1000));
  for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
    // The focus is put back on the list before each button, so each click has to take it away.
    w->fileList()->setFocus();
    mouse(w->preview().box(), QEvent::MouseButtonPress, {50, 50}, button);
    mouse(w->preview().box(), QEvent::MouseButtonRelease, {50, 50}, button);
    EXPECT_TRUE(w->preview().box()->hasFocus()) << int(button);
  }
  // Page Down now goes to the preview: the next image, not 25 rows down the list.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
  // Paging from the preview moves one image, to row 1.
  EXPECT_EQ(w->fileList()->currentIndex().row(), 1);
}

TEST_F(Preview, ArrowKeysPanInStepsOfSixAndStopAtTheImagesEdges) {
  auto w = withPictures(1, 1600, 1200);
  // Fit Normal keeps the 1600 by 1200 image at full size, wider than the pane, so it can be
  // panned.
  w->command(QStringLiteral("m_ImgFitN"))->trigger();
  show(*w, 0);
  DisplaySurface& s = w->preview().surface();
  PictureBox* pane = w->preview().box();
  ASSERT_GT(s.ImageW, pane->width());
  // Left steps by 6, taking 7 to 1. The next step would pass the image's left edge and is not
  // taken, so the pan stays at 1.
  s.ViewRect.left = 7;
  key(pane, Qt::Key_Left);
  EXPECT_EQ(s.ViewRect.left, 1);
  key(pane, Qt::Key_Left);
  EXPECT_EQ(s.ViewRect.left, 1);
  // Only 3 pixels of the image are left to the right. A step of 6 would pass the edge, so Right
  // leaves the pan as it is.
  s.ViewRect.left = s.ImageW - pane->width() - 3;  // three pixels left to the right
  const int left = s.ViewRect.left;
  key(pane, Qt::Key_Right);
  EXPECT_EQ(s.ViewRect.left, left);
  s.ViewRect.top = 100;
  // Down moves the view 60 pixels per press, far more than the 6 of a horizontal step.
  key(pane, Qt::Key_Down);
  EXPECT_EQ(s.ViewRect.top, 160);  // ten steps of six

  // Dragging far to the left leaves the pan at the image's right end.
  s.ViewRect.left = 200;
  mouse(pane, QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton);
  // A drag far to the left is clamped where the image's right edge meets the pane's.
  mouse(pane, QEvent::MouseMove, {-5000, 300}, Qt::LeftButton);
  mouse(pane, QEvent::MouseButtonRelease, {-5000, 300}, Qt::LeftButton);
  EXPECT_EQ(s.ViewRect.left, s.ImageW - pane->width());
  mouse(pane, QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton);
  // A release far to the right, with no move in between, clamps at 1, the same leftmost pan the
  // arrow keys stop at.
  mouse(pane, QEvent::MouseButtonRelease, {9000, 300}, Qt::LeftButton);
  EXPECT_EQ(s.ViewRect.left, 1);
}

TEST_F(Preview, SpaceAndPageKeysStepThroughEveryRowWithWrapAround) {
  auto w = withPictures(3, 40, 30);
  show(*w, 0);
  PictureBox* pane = w->preview().box();
  QTreeView* list = w->fileList();
  std::vector<int> rows;
  // Space steps forward one row each press. From row 0 that gives 1, then 2, then wraps to 0.
  for (int i = 0; i < 3; ++i) {
    key(pane, Qt::Key_Space);
    rows.push_back(list->currentIndex().row());
  }
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 0}));
  // PageUp from row 0 wraps back to row 2, the last.
  key(pane, Qt::Key_PageUp);
  EXPECT_EQ(list->currentIndex().row(), 2);
  // PageDown from row 2 wraps forward to row 0.
  key(pane, Qt::Key_PageDown);
  EXPECT_EQ(list->currentIndex().row(), 0);
}

TEST_F(Preview, TheWheelStepsThroughTheRowsAndWithCtrlZoomsInFitNormal) {
  auto w = withPictures(3, 40, 30);
  show(*w, 0);
  PictureBox* pane = w->preview().box();
  QTreeView* list = w->fileList();
  std::vector<int> rows;
  // Traced from row 0: three notches towards the user give 1, 2, 0. The next goes away to 2. The
  // three -40 deltas only move on the third, to 0. The two +60 deltas only move on the second, to
  // 2.
  for (const int d : {-120, -120, -120, 120, -40, -40, -40, 60, 60}) {
    wheel(pane, d);
    rows.push_back(list->currentIndex().row());
  }
  // Towards the user as Page Down, away as Page Up, with wrap-around; small deltas add up.
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 0, 2, 2, 2, 0, 0, 2}));

  w->command(QStringLiteral("m_ImgFitN"))->trigger();
  // The zoom starts at kZoomOne. One Ctrl+wheel notch away from the user then gives 12500.
  w->preview().setZoom(kZoomOne);
  wheel(pane, 120, Qt::ControlModifier);
  EXPECT_EQ(w->preview().zoom(), 12500);
  // Two notches towards the user take two 2500 steps off 12500, leaving 7500.
  wheel(pane, -240, Qt::ControlModifier);
  EXPECT_EQ(w->preview().zoom(), 7500);
  EXPECT_EQ(list->currentIndex().row(), 2);  // zooming does not step
  // Under Fit All, Ctrl+wheel leaves the zoom at 7500.
  w->command(QStringLiteral("m_ImgFitA"))->trigger();
  wheel(pane, 120, Qt::ControlModifier);
  EXPECT_EQ(w->preview().zoom(), 7500);
}

TEST_F(Preview, EnterOpensTheViewerAndEscHandsTheSurfaceBackToThePreview) {
  auto w = withPictures(2, 64, 48);
  show(*w, 1);
  // Return in the file list opens the viewer for the current row. The surface then takes the
  // viewer's width.
  key(w->fileList(), Qt::Key_Return);
  ASSERT_TRUE(w->viewerOpen());
  EXPECT_EQ(w->preview().surface().PaneW, w->viewer().width());
  key(&w->viewer(), Qt::Key_Escape);
  EXPECT_FALSE(w->viewerOpen());
  // After Esc, the surface's pane size is the preview box's width and height again.
  EXPECT_EQ(w->preview().surface().PaneW, w->preview().box()->width());
  EXPECT_EQ(w->preview().surface().PaneH, w->preview().box()->height());
}

TEST_F(Preview, KeysActByTheControlThatHasTheFocusAndTheRestReachThatControl) {
  auto w = withPictures(2, 400, 200);
  show(*w, 0);
  // Delete in the file list asks before it deletes: here the question is declined.
  struct Decline : FileOpPrompts {
    // Counts each time the question is asked and always declines it.
    bool confirmDelete(QWidget*, const QString&) override {
      ++asked;
      return false;
    }
    int asked = 0;
  };
  auto decline = std::make_unique<Decline>();
  const Decline& prompts = *decline;
  // The prompts object is moved into the file operations. The reference taken above is used to
  // read the count afterwards.
  w->files().setPrompts(std::move(decline));
  QLineEdit* search = w->searchBox()->lineEdit();
  // The text starts as "cats" with the cursor at its end. The cases below edit it in turn.
  search->setText(QStringLiteral("cats"));
  const ZoomValue zoom = w->preview().zoom();
  struct Case {
    const char* what;
    QWidget* focus;
    int key;
    Qt::KeyboardModifiers mods;
    std::function<bool()> happened;
  };
  // Builds a check that the search text equals t. t points to a string literal, so it stays valid
  // when the check runs later.
  const auto searchText = [search](const char* t) {
    return [search, t] { return search->text() == QLatin1String(t); };
  };
  // The cases share the search box, in order. Backspace makes "cat". Home puts the cursor at 0.
  // Ctrl+K leaves "cat". Delete at position 0 then removes the c, leaving "at".
  const Case cases[] = {
      {"Backspace in the search box edits its text",
       search,
       Qt::Key_Backspace,
       {},
       searchText("cat")},
      {"Home in the search box moves its cursor",
       search,
       Qt::Key_Home,
       {},
       [search] { return search->cursorPosition() == 0; }},
      {"Ctrl+K there is the window's, not the line's", search, Qt::Key_K, Qt::ControlModifier,
       searchText("cat")},
      {"Delete in the search box edits its text", search, Qt::Key_Delete, {}, searchText("at")},
      {"a digit in the folder tree leaves the zoom",
       w->folderTree(),
       Qt::Key_3,
       {},
       [&] { return w->preview().zoom() == zoom; }},
      {"Delete in the file list deletes nothing when the question is declined",
       w->fileList(),
       Qt::Key_Delete,
       {},
       [&] { return w->listing().model().size() == 2 && prompts.asked == 1; }},
      {"Backspace in the file list lets go of the image",
       w->fileList(),
       Qt::Key_Backspace,
       {},
       [&] { return !w->preview().surface().hasSurface(); }},
  };
  // Each case moves the focus first, so the key goes through that widget as a user's key would.
  for (const Case& c : cases) {
    c.focus->setFocus();
    // keyClick sends a press and a release to the focused widget, with the case's modifiers.
    QTest::keyClick(c.focus, static_cast<Qt::Key>(c.key), c.mods);
    EXPECT_TRUE(c.happened()) << c.what;
  }
}

TEST_F(Preview, ImageInformationFillsThePropertiesAndMemoryColumns) {
  normalWindow(1000, 700);
  showPanes(true, true, false);
  writeHalves(pics_ / "a.png", 40, 30);
  // A 20 by 10 picture with a half-transparent fill, saved with its alpha channel, so it reads as
  // more than 24 bits.
  QImage alpha(20, 10, QImage::Format_ARGB32);
  alpha.fill(QColor(10, 20, 30, 128));
  ASSERT_TRUE(alpha.save(QString::fromStdString((pics_ / "b.png").string())));
  // The c.png file holds text, so decoding it fails.
  dir_.write("pics/c.png", "not an image");
  auto w = loadedWindow(pics_.string(), 3);
  const ListingModel& m = w->listing().model();
  const auto row = [&](const char* name) { return m.findName(name); };
  const auto props = [&](const char* name) {
    return m.text(row(name), ListingModel::ColProperties);
  };
  const auto memory = [&](const char* name) { return m.text(row(name), ListingModel::ColMemory); };

  // Off unless asked for.
  EXPECT_EQ(w->preview().ImageInfoText(row("a.png")), QString());
  // Image information is off until this call, as the empty result just above shows.
  w->preview().setDoImageInfo(true);
  // The row is made the current selection before its text is asked for.
  w->browse().CurSelItem = row("a.png");
  EXPECT_EQ(w->preview().ImageInfoText(row("a.png")), QStringLiteral("40 x 30 - 24-bit"));
  // The memory column is 24 * 40 * 30 = 28800, written with the locale's number format.
  EXPECT_EQ(memory("a.png"), QLocale().toString(24 * 40 * 30));
  // More than 24 bits: no text from the selection's step, a full one from the whole list's.
  w->browse().CurSelItem = row("b.png");
  EXPECT_EQ(w->preview().ImageInfoText(row("b.png")), QString());
  EXPECT_EQ(props("b.png"), QString());
  w->browse().CurSelItem = row("c.png");
  w->preview().ImageInfoText(row("c.png"));
  // A file that cannot be decoded gets the error text in its properties column, even from the
  // selection's step.
  EXPECT_EQ(props("c.png"), QStringLiteral("Error in file"));

  // Fills every row, including the 32-bit b.png that the selection's step left empty. Each
  // properties text ends in three spaces.
  w->preview().FillImageInfo();
  EXPECT_EQ(props("a.png"), QStringLiteral("40 x 30 - 24-bit   "));
  EXPECT_EQ(props("b.png"), QStringLiteral("20 x 10 - 32-bit   "));
  // The memory for b.png is 32 * 20 * 10 = 6400, in the locale's format.
  EXPECT_EQ(memory("b.png"), QLocale().toString(32 * 20 * 10));
  EXPECT_EQ(props("c.png"), QStringLiteral("Error in file"));
  // With no image information, the memory column shows the same text as the size column.
  EXPECT_EQ(memory("c.png"), m.text(row("c.png"), ListingModel::ColSize));
}

// ---- commands and keys ----

TEST_F(Panes, EveryCommandIsAnActionNamedByItsKeyWithItsCaptionAndGroup) {
  auto w = withFiles({"a.jpg"}, true, true, true);
  // Each entry in the command table must have an action found under its key.
  for (const MenuCommand& c : kCommands) {
    // The key is a string_view, so it is converted with its size, not as a C string.
    const QString k = QString::fromLatin1(c.key.data(), static_cast<qsizetype>(c.key.size()));
    QAction* a = w->command(k);
    ASSERT_NE(a, nullptr) << c.key;
    EXPECT_EQ(a->objectName(), k);
    // Loading a listing changes this one caption, so only its text is left out of the check.
    if (c.key != "m_TagImage") {  // a listing renames it "Tag image"
      EXPECT_EQ(a->text().toStdString(), std::string(c.caption));
    }
    EXPECT_EQ(a->isCheckable(), c.checkable) << c.key;
    EXPECT_EQ(a->property("group").toString().toStdString(), std::string(c.group)) << c.key;
  }
  // The menus hold their entries and separators in order.
  const auto entries = [&](const char* menu) {
    QStringList out;
    for (QAction* a : w->findChild<QMenu*>(QString::fromLatin1(menu))->actions())
      out << (a->isSeparator() ? QStringLiteral("-")
              : a->menu()      ? a->menu()->objectName()
                               : a->objectName());
    return out;
  };
  // Converts a menu table of string_views into the same list form, for comparison.
  const auto expected = [](auto list) {
    QStringList out;
    for (std::string_view e : list)
      out << QString::fromLatin1(e.data(), static_cast<qsizetype>(e.size()));
    return out;
  };
  EXPECT_EQ(entries("m_RClick"), expected(kFileMenu));
  EXPECT_EQ(entries("m_Edit"), expected(kEditMenu));
  EXPECT_EQ(entries("m_CtlShow"), expected(kControlsMenu));
  EXPECT_EQ(entries("m_ImgFit"), expected(kImageFitMenu));
  EXPECT_EQ(entries("m_Folder"), expected(kFolderMenu));
  EXPECT_EQ(entries("m_Help"), expected(kHelpMenu));
  // The folder commands, deleting files, printing and scanning (SANE starts) are built.
  for (const char* k : {"m_FileDelete", "m_FolderNew", "m_FilePrint", "m_Scan"})
    EXPECT_TRUE(w->command(QString::fromLatin1(k))->isEnabled()) << k;
}

TEST_F(Panes, CtrlLettersClickTheirCommandOnlyWhenEnabledWhereverTheFocusIs) {
  auto w = withFiles({"a.jpg"}, true, true, true);
  struct Case {
    Qt::Key key;
    const char* command;
  };
  const Case cases[] = {
      {Qt::Key_A, "m_FileSaveAs"}, {Qt::Key_C, "m_FileCopy"},  {Qt::Key_L, "m_TagShow"},
      {Qt::Key_O, "m_FileEdit"},   {Qt::Key_P, "m_FilePrint"}, {Qt::Key_R, "m_FileRename"},
      {Qt::Key_S, "m_FileSave"},   {Qt::Key_T, "m_TagImage"},  {Qt::Key_V, "m_FileConvert"}};
  // The search text is fully selected. Any Ctrl letter that reached the line edit would change its
  // text or its selection.
  QLineEdit* search = w->searchBox()->lineEdit();
  search->setText(QStringLiteral("cats"));
  search->selectAll();
  std::vector<QUrl> opened;
  // URLs are captured here, so commands that open a file with the desktop's program do not start
  // one.
  w->setUrlOpener([&](const QUrl& u) { opened.push_back(u); });
  for (const Case& c : cases) {
    QAction* a = w->command(QString::fromLatin1(c.command));
    int clicks = 0;
    // Counts this command's triggers for the current case only.
    const auto conn = QObject::connect(a, &QAction::triggered, [&] { ++clicks; });
    // The action's own enabled state is kept and restored after the case. Enabling it here does
    // not leak into the next case.
    const bool was = a->isEnabled();
    // Disabled, the Ctrl letter must not trigger the command.
    a->setEnabled(false);
    key(search, c.key, Qt::ControlModifier);
    EXPECT_EQ(clicks, 0) << c.command;
    a->setEnabled(true);
    key(search, c.key, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1) << c.command;
    a->setEnabled(was);
    // The handler captures this iteration's local counter by reference. Disconnecting stops it
    // from being called after the counter is gone.
    QObject::disconnect(conn);
  }
  // The search box never saw them: its text and selection are as they were.
  EXPECT_EQ(search->text(), QStringLiteral("cats"));
  EXPECT_EQ(search->selectedText(), QStringLiteral("cats"));
  // Ctrl+I runs the image information without toggling its check.
  QAction* info = w->command(QStringLiteral("m_ImgInfo"));
  const bool checked = info->isChecked();
  key(search, Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(info->isChecked(), checked);
}

TEST_F(Panes, EnterWithAModifierAndHelpContentsOpenWithTheDesktopsProgram) {
  auto w = withFiles({"a.jpg", "b.jpg"}, true, true, true);
  std::vector<QUrl> opened;
  w->setUrlOpener([&](const QUrl& u) { opened.push_back(u); });
  QTreeView* list = w->fileList();
  list->clearSelection();
  // With no selected row, Ctrl+Enter opens nothing.
  key(list, Qt::Key_Return, Qt::ControlModifier);  // nothing selected: nothing opened
  EXPECT_TRUE(opened.empty());
  list->selectionModel()->setCurrentIndex(
      list->model()->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Shift+Enter opens the current row's file, b.jpg, as a local file URL.
  key(list, Qt::Key_Return, Qt::ShiftModifier);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened.back().toLocalFile(), QString::fromStdString((pics_ / "b.jpg").string()));
  // The edit command opens the same file through the URL opener, a second time.
  w->command(QStringLiteral("m_FileEdit"))->trigger();
  EXPECT_EQ(opened.size(), 2u);
  w->command(QStringLiteral("m_HelpContents"))->trigger();
  // Help opens a local HTML page, checked by its file name only.
  EXPECT_TRUE(opened.back().toLocalFile().endsWith(QStringLiteral("/corvane8.html")));
}

TEST_F(Panes, FunctionKeysEscAndDigitsReachTheirHandlersWhereverTheFocusIs) {
  // A thumbnail engine that only counts its calls, so keys can be checked against them.
  struct Engine : ThumbEngine {
    void startJob(const ThumbJobRequest&) override { ++starts; }
    void abortJob() override { ++aborts; }
    void releaseWorker() override { ++releases; }
    int starts = 0, aborts = 0, releases = 0;
  };
  auto w = withFiles({"a.jpg", "b.jpg"}, true, true, true);
  auto owned = std::make_unique<Engine>();
  Engine* engine = owned.get();
  // The engine is handed to the pane. The raw pointer kept above is used to read the counts
  // afterwards.
  w->thumbPane().setThumbEngine(std::move(owned));
  QWidget* list = w->fileList();
  QLineEdit* search = w->searchBox()->lineEdit();
  // A panel counts as shown when its checkable command is checked.
  const auto shown = [&](const char* k) { return w->command(QString::fromLatin1(k))->isChecked(); };

  struct Case {
    const char* what;
    QWidget* focus;
    int key;
    std::function<bool()> happened;
  };
  // The test's own expected counts. Each check adds one before comparing, so every case must add
  // exactly one call.
  int starts = 0, aborts = 0, releases = 0;
  // The starting state of each panel. Each pair of toggle cases must change it and then restore
  // it.
  const bool folder = shown("m_CtlShowFolder"), preview = shown("m_CtlShowPreview"),
             thumbs = shown("m_CtlShowThumb");
  // The cases run in order on one window. The zoom checks depend on the digit 3 having set 30000
  // first. The minus in the list then takes 2500 off it.
  const Case cases[] = {
      {"F12 makes the thumbnails again", list, Qt::Key_F12,
       [&] { return engine->starts == ++starts; }},
      {"Esc stops the job", search, Qt::Key_Escape, [&] { return engine->aborts == ++aborts; }},
      {"F3 lets go of the worker", list, Qt::Key_F3,
       [&] { return engine->releases == ++releases; }},
      {"F10 hides the preview", search, Qt::Key_F10,
       [&] { return shown("m_CtlShowPreview") != preview; }},
      {"F10 shows it again", list, Qt::Key_F10,
       [&] { return shown("m_CtlShowPreview") == preview; }},
      {"F11 hides the thumbnails", list, Qt::Key_F11,
       [&] { return shown("m_CtlShowThumb") != thumbs; }},
      {"F11 shows them again", list, Qt::Key_F11,
       [&] { return shown("m_CtlShowThumb") == thumbs; }},
      {"F9 hides the folder pane", search, Qt::Key_F9,
       [&] { return shown("m_CtlShowFolder") != folder; }},
      {"F9 shows it again", w->preview().box(), Qt::Key_F9,
       [&] { return shown("m_CtlShowFolder") == folder; }},
      {"a digit in the list sets the zoom", list, Qt::Key_3,
       [&] { return w->preview().zoom() == 30000; }},
      {"a digit in the search box is typed", search, Qt::Key_2,
       [&] { return w->preview().zoom() == 30000 && search->text().endsWith(QLatin1Char('2')); }},
      {"minus in the search box is typed", search, Qt::Key_Minus,
       [&] { return w->preview().zoom() == 30000 && search->text().endsWith(QLatin1Char('-')); }},
      {"minus zooms out elsewhere", list, Qt::Key_Minus,
       [&] { return w->preview().zoom() == 27500; }},
  };
  // The search starts empty, so the typed 2 and minus are its last characters.
  search->clear();
  for (const Case& c : cases) {
    c.focus->setFocus();
    QTest::keyClick(c.focus, static_cast<Qt::Key>(c.key));
    // Each case's check runs right after its key, so a failure is reported against that case's
    // description.
    EXPECT_TRUE(c.happened()) << c.what;
  }
}

TEST_F(Panes, ZoomButtonZoomsOutLeftOfItsMiddleAndInRightOfItOnlyWithThePreviewShown) {
  auto w = withFiles({"a.jpg"}, true, true, true);
  // The zoom button, found by its object name. It is clicked at points either side of its middle.
  auto* button = w->findChild<QWidget*>(QStringLiteral("TBtns(3)"));
  const int mid = button->width() / 2;
  // One pixel right of the middle zooms in, from 10000 to 12500.
  mouse(button, QEvent::MouseButtonPress, {mid + 1, 5}, Qt::LeftButton);
  EXPECT_EQ(w->preview().zoom(), 12500);
  // Exactly at the middle counts as the left side and zooms back out to 10000.
  mouse(button, QEvent::MouseButtonPress, {mid, 5}, Qt::LeftButton);
  EXPECT_EQ(w->preview().zoom(), 10000);
  // With the preview hidden, the button leaves the zoom at 10000.
  w->command(QStringLiteral("m_CtlShowPreview"))->trigger();
  mouse(button, QEvent::MouseButtonPress, {mid + 1, 5}, Qt::LeftButton);
  EXPECT_EQ(w->preview().zoom(), 10000);
}

}  // namespace
}  // namespace corvane8
