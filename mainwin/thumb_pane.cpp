// The thumbnail pane: the grid drawn into the active box, the focus moved by keys, clicks and the
// scroll bar, dragging and wheeling the grid, the boxes' splitter and the scroll column, and the
// engine's jobs.

#include "mainwin/thumb_pane.h"

#include "base/rounding.h"
#include "base/thread_globals.h"
#include "browser/listing_model.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"
#include "thumbs/grid_metrics.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace corvane8 {

namespace {

// The square of this size at the focused cell's top-right corner, where a click opens the caption
// menu.
constexpr int kCaptionHotSpot = 16;
// Box 1 whose top is lower than the area's height minus this margin counts as parked, and it is
// neither painted nor drawn into.
constexpr int kParkedMargin = 12;
constexpr int kSplitTyHeight = 10;
// Parked box 1 sits just below the area at this height.
constexpr int kParkedBoxHeight = 5;

}  // namespace

// Only the arrow keys, Home and End map to a grid step; nullopt lets handleKey try its other keys.
std::optional<GridStep> gridStepOf(int key) {
  switch (key) {
    case Qt::Key_Left:
      return GridStep::Left;
    case Qt::Key_Right:
      return GridStep::Right;
    case Qt::Key_Up:
      return GridStep::Up;
    case Qt::Key_Down:
      return GridStep::Down;
    case Qt::Key_Home:
      return GridStep::Home;
    case Qt::Key_End:
      return GridStep::End;
    default:
      return std::nullopt;
  }
}

bool ThumbPane::handleKey(int key, Qt::KeyboardModifiers modifiers) {
  // Only Shift, Ctrl and Alt count as multi-select modifiers. The keypad flag, which arrow keys
  // can carry, therefore does not turn a plain arrow into a multi-select step.
  const Qt::KeyboardModifiers mods =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  switch (key) {
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
      host_.pageList(key, modifiers);
      return true;
    case Qt::Key_0:
      // Only keypad 0 acts as Space; the 0 on the main row is left unhandled.
      if (!(modifiers & Qt::KeypadModifier)) return false;
      [[fallthrough]];
    case Qt::Key_Space:
      if (host_.paneShown(ThumbPaneHost::Pane::Preview))
        host_.clickRow(focusIndex(ActiveBox));
      else
        host_.showInThumbBox();
      return true;
    default:
      break;
  }
  if (const std::optional<GridStep> step = gridStepOf(key)) {
    host_.setMultiSelect(mods != Qt::NoModifier);
    ThumbKeyNavigate(*step);
    return true;
  }
  // Letters go to type-ahead unless Ctrl alone is held, so shortcuts such as Ctrl+T and Ctrl+L
  // pass through. Ctrl with Shift plus a letter still types ahead, always as an upper-case letter.
  if (key >= Qt::Key_A && key <= Qt::Key_Z && mods != Qt::ControlModifier) {
    host_.typeAhead(QChar(u'A' + (key - Qt::Key_A)));
    return true;
  }
  return false;
}

// The grid's view of the file list: cell i is list row i.
class ThumbPane::GridItems : public GridContent {
 public:
  explicit GridItems(ThumbPane& p) : p_(p) {}

  std::int32_t count() const override { return p_.host_.rowCount(); }
  QString name(std::int32_t cell) const override {
    return p_.host_.cellText(cell, ListingModel::ColFilename);
  }
  QString caption2(std::int32_t cell) const override {
    static constexpr int kColumns[] = {ListingModel::ColSize, ListingModel::ColDate,
                                       ListingModel::ColProperties};
    // The clamp maps CaptionIndex 0, 1 and 2 to size, date and properties; any other value takes
    // the nearest end.
    const int which = std::clamp(p_.grid_.CaptionIndex, 0, 2);
    return p_.host_.cellText(cell, kColumns[which]);
  }
  std::span<const std::uint8_t> slot(std::int32_t position) const override {
    // The store keeps thumbnails by the row's thumbnail index, which follows the row through
    // column sorts.
    const std::size_t i = static_cast<std::size_t>(position - 1);
    // Position 1 is files_[0]. The row's idd, not its position, then addresses the store.
    if (position < 1 || i >= p_.files_.size()) return {};
    return p_.engine_->thumbnail(p_.files_[i].idd);
  }
  bool fastCache() const override { return p_.engine_->fastCache(); }
  std::vector<std::uint8_t> cachedThumb(std::int32_t position) override {
    const std::size_t i = static_cast<std::size_t>(position - 1);
    if (position < 1 || i >= p_.files_.size()) return {};
    // The cache is looked up by the row's file name, not by the thumbnail index.
    return p_.engine_->cachedThumbnail(p_.files_[i].name);
  }

 private:
  ThumbPane& p_;
};

ThumbPane::ThumbPane(ThumbPaneHost& host, ThreadGlobals& globals)
    : host_(host),
      globals_(globals),
      gridItems_(std::make_unique<GridItems>(*this)),
      engine_(std::make_unique<ThumbEngine>()) {}

ThumbPane::~ThumbPane() = default;

// ---------------------------------------------------------------------------------------------
// The widgets

void ThumbPane::buildBoxes(QWidget* base, QObject* events) {
  Pic_Base = base;
  for (int i = 0; i < 2; ++i) {
    // Both boxes are children of Pic_Base. Box 1 stays hidden until the splitter is dropped.
    PictureBox* box = new PictureBox(QStringLiteral("Pic_Thumb(%1)").arg(i), Pic_Base);
    boxes_[static_cast<std::size_t>(i)] = box;
    box->installEventFilter(events);
    // ActiveBox is switched to the box being painted and restored afterwards. Anything reading
    // ActiveBox during the paint sees this box, and the user's active box is unchanged once
    // painting ends.
    box->setPaintHandler([this, i](PictureBox& b, QPainter& p) {
      if (i == 1 && b.y() > Pic_Base->height() - kParkedMargin) return;  // parked below the area
      p.fillRect(b.rect(), b.backColor());
      // Until a cell surface exists and thumbnails are shown, a box shows only its frame colour.
      if (!grid_.hasCellSurface() || !thumbsShown()) return;
      const int active = ActiveBox;
      ActiveBox = i;
      PaintThumbGrid(i);
      ActiveBox = active;
    });
  }
  boxes_[1]->hide();

  // The handle's press, drag and release drive the split. Pic_Split_Ty is the dark bar that
  // follows the pointer during the drag.
  Split_Ty = new SplitterHandle(QStringLiteral("Split_Ty"), Qt::Vertical,
                                SplitterBar::Look::TwoRaisedEdges, Pic_Base);
  Pic_Split_Ty =
      new SplitterBar(QStringLiteral("Pic_Split_Ty"), SplitterBar::Look::DarkGrey, Pic_Base);
  Pic_Split_Ty->hide();
  connect(Split_Ty, &SplitterHandle::pressed, this, &ThumbPane::splitTyPressed);
  connect(Split_Ty, &SplitterHandle::dragged, this, &ThumbPane::splitTyDragged);
  connect(Split_Ty, &SplitterHandle::released, this, &ThumbPane::splitTyReleased);
}

void ThumbPane::buildScrollColumn(QWidget* client) {
  VScr1 = new QScrollBar(Qt::Vertical, client);
  VScr1->setObjectName(QStringLiteral("VScr1"));
  // The range stays 0 to 0 until a painted grid sets a maximum.
  VScr1->setRange(0, 0);
  // A thumb drag tags the value change it causes with "2", which scrollBarChanged treats as a
  // jump, never as a one-row step.
  connect(VScr1, &QScrollBar::sliderMoved, this, [this] { vscrTag_ = QStringLiteral("2"); });
  connect(VScr1, &QScrollBar::valueChanged, this, &ThumbPane::scrollBarChanged);
  for (int i = 0; i < 2; ++i) {
    auto* pic = new QWidget(client);
    pic->setObjectName(QStringLiteral("Pic_VScr(%1)").arg(i));
    pic->setEnabled(false);
    Pic_VScr[static_cast<std::size_t>(i)] = pic;
    auto* step = new QScrollBar(Qt::Vertical, client);
    step->setObjectName(QStringLiteral("VScr0(%1)").arg(i));
    // Each step button is a scroll bar resting at 0. A press moves it to +1 or -1, which
    // stepButtonChanged turns into a one-step change of VScr1 before returning it to 0.
    step->setRange(-1, 1);
    step->setValue(0);
    VScr0[static_cast<std::size_t>(i)] = step;
    connect(step, &QScrollBar::valueChanged, this, [this, i](int v) { stepButtonChanged(i, v); });
  }
}

QWidget* ThumbPane::window() const { return Pic_Base->window(); }

bool ThumbPane::windowShown() const {
  const QWidget* w = Pic_Base->window();
  // A hidden or minimised window counts as not shown, and MoveThumbFocus then does nothing.
  return w->isVisible() && !w->isMinimized();
}

// ---------------------------------------------------------------------------------------------
// The engine and its jobs

void ThumbPane::setThumbEngine(std::unique_ptr<ThumbEngine> engine) {
  // A null engine is replaced by the do-nothing default, so engine_ is never null.
  engine_ = engine ? std::move(engine) : std::make_unique<ThumbEngine>();
}

void ThumbPane::startJob(const std::string& folder) {
  // files_ is rebuilt from the host's rows before the request copies it. The job and the GridItems
  // lookups therefore agree on positions and thumbnail indexes.
  rebuildFiles();
  ThumbJobRequest request;
  request.folder = folder;
  request.files = files_;
  request.activeBox = ActiveBox;
  request.focusIndex = states_[static_cast<std::size_t>(ActiveBox)].FocusIndex;
  request.focusTop = lastFocusTop_;
  request.resetScroll = resetGridScroll_;
  // The flag is consumed, so only the first job after it was set starts the grid at the top.
  resetGridScroll_ = false;
  engine_->startJob(request);
}

void ThumbPane::rebuildFiles() {
  files_.clear();
  const int n = host_.rowCount();
  files_.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) files_.push_back(host_.thumbRow(i));
}

void ThumbPane::clearForListing() {
  files_.clear();
  ActiveBox = 0;
  // Box 0 takes the whole pane height, and the splitter and box 1 are parked just below. With a
  // 400-pixel pane the handle sits at 398 and box 1 at 400, past the parked margin, so box 1 is
  // not painted.
  const QRect box0 = boxes_[0]->geometry();
  const int paneHeight = Pic_Base->height();
  boxes_[0]->setGeometry(box0.x(), 0, box0.width(), paneHeight);
  Split_Ty->setGeometry(box0.x(), paneHeight - 2, box0.width(), 10);
  Pic_Split_Ty->setGeometry(box0.x(), paneHeight - 2, box0.width(), 10);
  boxes_[1]->setGeometry(box0.x(), paneHeight, box0.width(), 10);
  // ReleaseThumbGrid runs before the focus and scroll are reset. It saves box 0's focus top from
  // the old listing for the next job's first window.
  ReleaseThumbGrid();
  for (PictureBox* b : boxes_) b->clearCanvas();
  for (ThumbBoxState& b : states_) {
    b.FocusIndex = 0;
    b.view.ScrollTop = 0;
  }
  // The scroll bar collapses to its minimum until the next grid sets a maximum.
  VScr1->setMaximum(VScr1->minimum());
  VScr1->setValue(VScr1->minimum());
}

// ---------------------------------------------------------------------------------------------
// The grid's buffers and drawing

void ThumbPane::PrepareThumbGrid(bool rebuild) {
  // A rebuild drops the old surface and makes a new one from the current settings. Either way the
  // grid is marked dirty and the focus is placed again, which repaints the active box.
  if (rebuild) {
    ReleaseThumbGrid();
    grid_.setSettings(globals_.settings);
    grid_.makeCellSurface();
  }
  GridDirty = true;
  MoveThumbFocus();
}

void ThumbPane::paintFrameColour() {
  const QColor frame = colourOf(globals_.settings.ThumbColorFrame);
  for (PictureBox* b : boxes_) b->setBackColor(frame);
}

void ThumbPane::ReleaseThumbGrid() {
  grid_.ReleaseThumbGrid();
  paintFrameColour();
  // The next job starts its first window around the focused cell's place in box 0.
  lastFocusTop_ = states_[0].FocusRect.top;
  // The focus rectangles are cleared only after box 0's top has been saved above.
  for (ThumbBoxState& b : states_) b.FocusRect = FocusRectangle{};
}

void ThumbPane::PaintThumbGrid(int box, int offset) {
  PictureBox* b = boxes_[static_cast<std::size_t>(box)];
  // Box 1, when parked, has no visible area, and drawing is skipped.
  if (box == 1 && b->y() > Pic_Base->height() - kParkedMargin) return;  // parked below the area
  if (!grid_.hasCellSurface() || host_.rowCount() == 0) return;
  ThumbBoxState& state = states_[static_cast<std::size_t>(box)];
  // A box drawn before at another size has had its layout changed; either way its focus ring
  // goes where its own focus cell is (the caption is drawn there too).
  const bool resized = state.width > 0 && state.height > 0 &&
                       (state.width != b->width() || state.height != b->height());
  // Only a box drawn before at another size gets its scroll offset corrected; otherwise only its
  // focus rectangle is recomputed.
  keepFocusInView(box, resized);
  state.width = b->width();
  state.height = b->height();
  grid_.setSettings(globals_.settings);
  // The pane's flags are handed to the grid and read back after painting. GridDirty stays set if
  // either side says so, and the pane then sees what painting cleared or set.
  grid_.GridDirty = grid_.GridDirty || GridDirty;
  grid_.LayoutChanged = LayoutChanged;
  // Painting may change the maximum and the value, and the scroll bar is updated from them below.
  GridScrollBar scroll{VScr1->minimum(), VScr1->maximum(), VScr1->value()};
  b->drawOnCanvas(
      [&](QPainter& p) { grid_.PaintThumbGrid(p, state, offset, *gridItems_, scroll, b->font()); });
  GridDirty = grid_.GridDirty;
  LayoutChanged = grid_.LayoutChanged;
  if (scroll.maximum != VScr1->maximum()) {
    // The "1" tag marks the change as the program's own, so scrollBarChanged skips it. The tag is
    // cleared again afterwards because setMaximum may emit no valueChanged, and a stale tag would
    // swallow the user's next change.
    vscrTag_ = QStringLiteral("1");
    VScr1->setMaximum(scroll.maximum);
    // The page step is a quarter of the maximum and at least 1; a maximum of 10 gives 2.
    VScr1->setPageStep(std::max(1, scroll.maximum / 4));
    vscrTag_.clear();
  }
  if (scroll.value != VScr1->value()) {
    vscrTag_ = QStringLiteral("1");
    VScr1->setValue(scroll.value);
    vscrTag_.clear();
  }
}

void ThumbPane::keepFocusInView(int k, bool scroll) {
  const Settings& s = globals_.settings;
  const PictureBox* b = boxes_[static_cast<std::size_t>(k)];
  ThumbBoxState& st = states_[static_cast<std::size_t>(k)];
  const int count = host_.rowCount();
  const GridGeometry g = GridMetrics(b->width(), b->height(), count, s);
  // Nothing is done with no columns, an empty list, or a focus index outside the list.
  if (g.C <= 0 || count <= 0 || st.FocusIndex < 0 || st.FocusIndex >= count) return;
  // Example: FocusIndex 7 with 3 columns is row 2, column 1, so top is 2 * CH.
  const std::int64_t row = st.FocusIndex / g.C, column = st.FocusIndex % g.C;
  const std::int64_t top = row * g.CH;
  std::int64_t scrollTop = st.view.ScrollTop;
  if (scroll) {
    // The focus cell in view, and the grid not scrolled past its last row: a wider box has fewer
    // rows, and the offset that suited the narrow one would leave most of it empty.
    const std::int64_t h = b->height();
    // Example: CH 100, box height 250, top 500 and ScrollTop 0 give 500 + 100 > 250, so scrollTop
    // becomes 350. With MarginH 5 and 6 rows the bottom is 605, so at most 355 is allowed and 350
    // stands.
    if (top < scrollTop) scrollTop = top;
    if (top + g.CH > scrollTop + h) scrollTop = top + g.CH - h;
    const std::int64_t bottom = s.MarginH + std::int64_t(g.R) * g.CH;
    scrollTop = std::clamp<std::int64_t>(scrollTop, 0, std::max<std::int64_t>(0, bottom - h));
    st.view.ScrollTop = static_cast<std::int32_t>(scrollTop);
  }
  st.FocusRect.left = static_cast<std::int32_t>(column * g.CW);
  // The rectangle is relative to the box's top and can be negative or past the bottom when no
  // scroll was asked for.
  st.FocusRect.top = static_cast<std::int32_t>(top - scrollTop);
  st.FocusRect.right = st.FocusRect.left + g.CW;
  st.FocusRect.bottom = st.FocusRect.top + g.CH;
}

void ThumbPane::scrollThumbRows(int k, int rows) {
  if (rows == 0 || !grid_.hasCellSurface() || !thumbsShown() || host_.rowCount() == 0) return;
  const Settings& s = globals_.settings;
  const int ch = s.ThumbH + 2 * s.MarginH;
  if (ch < 1) return;
  // As far as a drag of the grid could take it: its top or its bottom meets the box's edge.
  const double limit = 1 << 24;
  const double by = clampedThumbDrag(k, std::clamp(double(rows) * ch, -limit, limit));
  // A positive drag moves the grid down, which scrolls toward the top, so it is negated for
  // ScrollTop. Example: ch 130 and ScrollTop 100 with one row up clamp to 100, and ScrollTop
  // becomes 0.
  const int d = static_cast<int>(roundToEven(-by));
  if (d == 0) return;
  ThumbBoxState& st = states_[static_cast<std::size_t>(k)];
  st.view.ScrollTop += d;
  // The focus rectangle moves opposite to the scroll, so it stays over the same cell.
  st.FocusRect.top -= d;
  st.FocusRect.bottom -= d;
  PaintThumbGrid(k);
}

// ---------------------------------------------------------------------------------------------
// The focus

void ThumbPane::MoveThumbFocus(std::optional<GridStep> step) {
  if (!grid_.hasCellSurface() || !windowShown()) return;
  const Settings& s = globals_.settings;
  const int cw = s.ThumbW + 2 * s.MarginW;
  const int ch = s.ThumbH + 2 * s.MarginH;
  if (cw < 1 || ch < 1) return;
  const std::size_t k = static_cast<std::size_t>(ActiveBox);
  PictureBox* box = boxes_[k];
  ThumbBoxState& st = states_[k];
  int w = box->width();
  const int h = box->height();
  // A box narrower than one cell still gets one column.
  if (w < cw) w = cw;
  GridCols = std::max(1, w / cw);
  const int count = host_.rowCount();

  if (step) {
    // No next index means the step can't move: past an edge or on an empty list.
    const std::optional<std::int32_t> next = steppedFocus(st.FocusIndex, *step, count, GridCols);
    if (!next) {
      if (*step == GridStep::Up && st.view.ScrollTop != 0) {
        // The first row: back to the very top without moving the focus.
        st.view.ScrollTop = 0;
        st.FocusRect.top = 0;
        st.FocusRect.bottom = ch;
        PaintThumbGrid(ActiveBox);
      }
      return;
    }
    st.FocusIndex = *next;
  }
  if (count == 0) return;
  // The early return keeps clamp away from a reversed range when the list is empty. A focus index
  // beyond a shortened list falls back to its last row.
  st.FocusIndex = std::clamp(st.FocusIndex, 0, count - 1);

  host_.followFocus(st.FocusIndex);
  // The preview is clicked only while the folder pane is hidden.
  if (host_.paneShown(ThumbPaneHost::Pane::Preview) &&
      !host_.paneShown(ThumbPaneHost::Pane::Folder))
    host_.clickRow(st.FocusIndex);

  // Bring the focused cell into view.
  const int focusRow = st.FocusIndex / GridCols;
  const int column = st.FocusIndex % GridCols;
  st.view.ScrollTop = scrollToFocusRow(st.view.ScrollTop, focusRow, ch, h);
  st.FocusRect.left = cw * column;
  st.FocusRect.top = ch * focusRow - st.view.ScrollTop;
  st.FocusRect.right = st.FocusRect.left + cw;
  st.FocusRect.bottom = st.FocusRect.top + ch;

  PaintThumbGrid(ActiveBox);

  // The status text is written only once painting has left the grid clean. FocusIndex 7 reads "#
  // 8. " followed by the name, size and properties.
  if (!GridDirty) {
    const int row = st.FocusIndex;
    host_.statusBar1()->setPanelText(
        5, QStringLiteral("# ") + QString::number(row + 1) + QStringLiteral(". ") +
               host_.cellText(row, ListingModel::ColFilename) + QStringLiteral("  ") +
               host_.cellText(row, ListingModel::ColSize) + QStringLiteral(" ") +
               host_.statusProperties(row));
  }
}

void ThumbPane::ThumbKeyNavigate(GridStep step) {
  ThumbBoxState& st = states_[static_cast<std::size_t>(ActiveBox)];
  if (step == GridStep::Home || step == GridStep::End) {
    // Home and End set the index directly and then go through the no-step path. The failed-step
    // handling above, including the return to the top on Up, never applies to them.
    st.FocusIndex = *steppedFocus(st.FocusIndex, step, host_.rowCount(), GridCols);
    MoveThumbFocus();
  } else {
    MoveThumbFocus(step);
  }
}

void ThumbPane::ThumbHitTest(Qt::MouseButton button, double x, double y) {
  const int count = host_.rowCount();
  if (count == 0 || !thumbsShown()) return;
  const Settings& s = globals_.settings;
  const int cw = s.ThumbW + 2 * s.MarginW;
  const int ch = s.ThumbH + 2 * s.MarginH;
  if (cw < 1 || ch < 1) return;
  ThumbBoxState& st = states_[static_cast<std::size_t>(ActiveBox)];
  // Whole cells only: a 300-pixel box with 130-pixel cells has 2 columns for the hit test.
  const int columns = boxes_[static_cast<std::size_t>(ActiveBox)]->width() / cw;
  const std::optional<std::int32_t> index = cellAt(x, y, st.view.ScrollTop, columns, cw, ch, count);
  if (!index) return;  // below the last thumbnail
  const bool changed = *index != st.FocusIndex;
  st.FocusIndex = *index;
  // MoveThumbFocus runs only for a new cell; it scrolls, repaints and refreshes the status. The
  // focus rectangle read below is then the clicked cell's.
  if (changed) MoveThumbFocus();

  const FocusRectangle& f = st.FocusRect;
  // Example: with a focus rectangle whose right is 130 and top is 0, a click with x between 114
  // and 130 and y below 16 opens the menu.
  if (s.ShowCaption && f.right - kCaptionHotSpot < x && x < f.right &&
      y < f.top + kCaptionHotSpot) {
    thumbDragging_ = false;  // the menu takes the button: no drag follows
    host_.captionMenu();
    return;
  }
  // Without the preview, a right click shows the row in the thumbnail box.
  if (!host_.paneShown(ThumbPaneHost::Pane::Preview) && button == Qt::RightButton)
    host_.showInThumbBox();
}

// ---------------------------------------------------------------------------------------------
// Events of the boxes, the scroll bar and the step buttons

bool ThumbPane::isBox(const QObject* o) const { return o && (o == boxes_[0] || o == boxes_[1]); }

bool ThumbPane::boxEvent(QObject* watched, QEvent* event) {
  // Only events of the two boxes are handled; anything else passes on untouched.
  for (int k = 0; k < 2; ++k)
    if (watched == boxes_[static_cast<std::size_t>(k)]) return thumbBoxEvent(k, event);
  return false;
}

bool ThumbPane::thumbBoxEvent(int k, QEvent* event) {
  PictureBox* box = boxes_[static_cast<std::size_t>(k)];
  ThumbBoxState& st = states_[static_cast<std::size_t>(k)];
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* me = static_cast<QMouseEvent*>(event);
      box->setFocus(Qt::MouseFocusReason);  // its focus handler runs first, as the click's would
      // The press is swallowed when there is nothing to click.
      if (!grid_.hasCellSurface() || !thumbsShown() || host_.rowCount() == 0) return true;
      ActiveBox = k;
      const bool multi =
          me->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
      host_.setMultiSelect(multi);
      // Only the left button starts a drag. ThumbHitTest may clear it when the caption menu opens,
      // so the press point is saved only if the drag is still on.
      thumbDragging_ = me->button() == Qt::LeftButton;
      ThumbHitTest(me->button(), me->position().x(), me->position().y());
      if (thumbDragging_) {
        thumbPressY_ = me->position().y();
        thumbPressX_ = me->position().x();
        box->setCursor(Qt::ClosedHandCursor);
      }
      return true;
    }
    case QEvent::MouseMove: {
      const auto* me = static_cast<QMouseEvent*>(event);
      if (!thumbDragging_ || !(me->buttons() & Qt::LeftButton) || !thumbsShown() ||
          host_.rowCount() == 0)
        return true;
      // The grid only ever moves up and down: a pointer that goes sideways further than it went
      // up or down carries the selected files away instead, and the grid goes back in place.
      const double dx = std::abs(me->position().x() - thumbPressX_);
      const double dy = std::abs(me->position().y() - thumbPressY_);
      // The drag becomes a file drag only when a handler is set and the pointer has gone sideways
      // past the system's drag distance and further than vertically. The grid is repainted at
      // offset 0 first, so it is back in place.
      if (fileDrag_ && dx >= QApplication::startDragDistance() && dx > dy) {
        thumbDragging_ = false;
        box->unsetCursor();
        PaintThumbGrid(k);
        fileDrag_(box);
        return true;
      }
      // During the drag only the drawing is offset; ScrollTop changes on release.
      PaintThumbGrid(
          k, static_cast<int>(roundToEven(clampedThumbDrag(k, me->position().y() - thumbPressY_))));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const auto* me = static_cast<QMouseEvent*>(event);
      box->unsetCursor();
      if (me->button() == Qt::LeftButton && thumbDragging_) {
        thumbDragging_ = false;
        // The offset is committed unless the layout changed during the drag. Example: press at y
        // 200 and release at 150 give -50, so ScrollTop grows by 50.
        if (!LayoutChanged) {
          const int d = static_cast<int>(
              roundToEven(-clampedThumbDrag(k, me->position().y() - thumbPressY_)));
          st.view.ScrollTop += d;
          st.FocusRect.top -= d;
          st.FocusRect.bottom -= d;
        }
        PaintThumbGrid(k);
        // A release in the box after a press in it is a click.
        if (box->rect().contains(me->position().toPoint()) &&
            host_.paneShown(ThumbPaneHost::Pane::Preview) && host_.currentRow() >= 0)
          host_.clickRow(host_.currentRow());
      } else if (me->button() != Qt::LeftButton) {
        PaintThumbGrid(k);
      }
      return true;
    }
    case QEvent::MouseButtonDblClick: {
      // A double click opens the viewer on the host's current row, if there is one.
      if (host_.currentRow() >= 0) host_.openViewer();
      return true;
    }
    case QEvent::Wheel: {
      // One notch, one row; the focus stays where it is.
      const auto* we = static_cast<QWheelEvent*>(event);
      scrollThumbRows(k, thumbWheel_.take(we->angleDelta().y()));
      return true;
    }
    case QEvent::FocusIn:
      ActiveBox = k;
      host_.setMultiSelect(false);
      // Returning false lets the box's own focus handling run too.
      return false;
    default:
      return false;
  }
}

double ThumbPane::clampedThumbDrag(int k, double dy) const {
  // The grid follows the pointer until its top or its bottom meets the box's edge.
  const ThumbBoxState& st = states_[static_cast<std::size_t>(k)];
  const int h = boxes_[static_cast<std::size_t>(k)]->height();
  // A negative offset, or content shorter than the view, allows no drag.
  if (st.view.ScrollTop < 0 || st.view.contentHeight < st.view.viewHeight) return 0;
  // The drag is limited between the rows left below and the offset above. Example: ScrollTop 100,
  // bottom 900 and box height 400 allow dy from -400 to 100.
  const double up = -(st.view.bottom - (st.view.ScrollTop + h));
  return std::clamp(dy, std::min(0.0, up), double(st.view.ScrollTop));
}

void ThumbPane::scrollBarChanged(int value) {
  // The tag is taken and cleared first, so it applies to this change only.
  const QString tag = vscrTag_;
  vscrTag_.clear();
  if (!grid_.hasCellSurface()) {
    // Without a surface, the value is only recorded as the base for the next one-row test.
    vscrLast_ = value;
    return;
  }
  PictureBox* box = boxes_[static_cast<std::size_t>(ActiveBox)];
  const auto jump = [&] {
    if (box->isVisible()) box->setFocus();
    ThumbBoxState& st = states_[static_cast<std::size_t>(ActiveBox)];
    // A jump moves the focus only when it is not already on that row.
    if (st.FocusIndex / std::max(1, GridCols) != value) {
      // The second cell of the row, kept within the list.
      st.FocusIndex = std::min(value * GridCols + 1, std::max(0, host_.rowCount() - 1));
      MoveThumbFocus();
    }
  };
  if (tag == QStringLiteral("1")) {
    // a change made by the program
  } else if (tag.isEmpty()) {
    if (box->isVisible()) box->setFocus();
    const int last = vscrLast_;
    vscrLast_ = value;
    // A change of exactly one is taken as a step, moving the focus like the arrow keys; any other
    // change jumps.
    if (value == last + 1) {
      host_.setMultiSelect(false);
      MoveThumbFocus(GridStep::Down);
    } else if (value == last - 1) {
      host_.setMultiSelect(false);
      MoveThumbFocus(GridStep::Up);
    } else {
      jump();
    }
  } else {
    jump();
  }
  vscrLast_ = value;
}

void ThumbPane::stepButtonChanged(int button, int value) {
  QScrollBar* step = VScr0[static_cast<std::size_t>(button)];
  // The step is taken only within VScr1's range.
  if (value == 1 && VScr1->value() < VScr1->maximum()) VScr1->setValue(VScr1->value() + 1);
  if (value == -1 && VScr1->value() > VScr1->minimum()) VScr1->setValue(VScr1->value() - 1);
  // Blocking signals lets the button go back to 0 without calling this method again.
  const QSignalBlocker quiet(step);
  step->setValue(0);
  PictureBox* box = boxes_[static_cast<std::size_t>(ActiveBox)];
  if (box->isVisible()) box->setFocus();
}

// ---------------------------------------------------------------------------------------------
// The layout of the boxes, their splitter and the scroll column

void ThumbPane::holdPaint(bool hold) {
  for (PictureBox* b : boxes_) {
    if (hold)
      b->tag = kNoRepaint;
    else
      b->tag.clear();
  }
}

void ThumbPane::setScrollColumnVisible(bool visible) {
  for (QWidget* w :
       {static_cast<QWidget*>(VScr1), static_cast<QWidget*>(VScr0[0]),
        static_cast<QWidget*>(VScr0[1]), Pic_VScr[0], Pic_VScr[1], static_cast<QWidget*>(Split_Ty)})
    w->setVisible(visible);
}

// The handle's tag is set only when a splitter drag is dropped; an empty tag means box 0 is
// unsplit.
bool ThumbPane::split() const { return !Split_Ty->tag.isEmpty(); }

void ThumbPane::placeBoxes(int stripLeft, int stripWidth, int height) {
  PictureBox* box0 = boxes_[0];
  // Example: height 500 with the handle at 200 puts box 1 at 210 with height 290. When no height
  // is left, box 1 keeps its old geometry.
  if (!Split_Ty->tag.isEmpty()) {
    const int s = Split_Ty->y();
    box0->setGeometry(stripLeft, 0, stripWidth, std::max(0, s));
    Split_Ty->setGeometry(stripLeft, s, stripWidth, kSplitTyHeight);
    Pic_Split_Ty->setGeometry(stripLeft, s, stripWidth, kSplitTyHeight);
    if (height - s - kSplitTyHeight > 0)
      boxes_[1]->setGeometry(stripLeft, s + kSplitTyHeight, stripWidth,
                             height - s - kSplitTyHeight);
  } else {
    box0->setGeometry(stripLeft, 0, stripWidth, std::max(0, height));
  }
}

void ThumbPane::parkSplit() {
  const int w = Pic_Base->width();
  const int h = Pic_Base->height();
  // Box 1 goes just below the area, where the parked test stops it being painted.
  Split_Ty->setGeometry(0, h - 2, w, kSplitTyHeight);
  Pic_Split_Ty->setGeometry(0, h - 2, w, kSplitTyHeight);
  boxes_[1]->setGeometry(0, h, w, kParkedBoxHeight);
}

void ThumbPane::placeSplit() {
  const QRect b = boxes_[0]->geometry();
  Split_Ty->setGeometry(b.x(), Split_Ty->y(), b.width(), kSplitTyHeight);
  Pic_Split_Ty->setGeometry(b.x(), Split_Ty->y(), b.width(), kSplitTyHeight);
  Split_Ty->raise();
}

void ThumbPane::placeScrollColumn(const MainLayout::ScrollColumn& column) {
  VScr1->setGeometry(column.bar);
  for (std::size_t i = 0; i < 2; ++i) {
    VScr0[i]->setGeometry(column.steps[i]);
    Pic_VScr[i]->setGeometry(column.steps[i]);
    Pic_VScr[i]->raise();
    VScr0[i]->raise();
  }
  VScr1->raise();
}

void ThumbPane::moveOutOfSight() {
  Pic_Split_Ty->move(Pic_Split_Ty->x(), 1000);
  boxes_[1]->move(boxes_[1]->x(), 1000);
  Split_Ty->move(Split_Ty->x(), 1000);
}

void ThumbPane::splitTyPressed(QPoint) {
  // The handle stays put during the drag; only this bar follows, and splitDragPos_ records where
  // it is.
  Pic_Split_Ty->setGeometry(boxes_[0]->x(), Split_Ty->y(), Pic_Base->width(), kSplitTyHeight);
  Pic_Split_Ty->show();
  Pic_Split_Ty->raise();
  splitDragPos_ = Split_Ty->y();
}

void ThumbPane::splitTyDragged(QPoint offset) {
  const int t = Split_Ty->y() + offset.y();
  // Positions below the area's height minus 2 are ignored, and those above the top are held at 0.
  if (t <= Pic_Base->height() - 2) {
    // Above the box's top there is nothing to split.
    splitDragPos_ = std::max(0, t);
    Pic_Split_Ty->move(Pic_Split_Ty->x(), splitDragPos_);
  }
}

void ThumbPane::splitTyReleased(QPoint) {
  const int t = splitDragPos_;
  // The tag is what split() and placeBoxes read to treat the pane as split.
  Split_Ty->tag = QStringLiteral("1");
  Split_Ty->move(boxes_[0]->x(), t);
  boxes_[0]->resize(boxes_[0]->width(), t);
  boxes_[1]->setGeometry(boxes_[0]->x(), t + kSplitTyHeight, boxes_[0]->width(),
                         Pic_Base->height() - t);
  Pic_Split_Ty->hide();
  // Box 1 appears only while thumbnails are shown.
  if (thumbsShown()) boxes_[1]->show();
  Split_Ty->raise();
  // Pending events, such as the resizes above, run before both boxes are painted at their new
  // sizes.
  QCoreApplication::processEvents();
  const int active = ActiveBox;
  // Each box is painted with ActiveBox set to it, box 1 first. The user's active box is then
  // restored.
  ActiveBox = 1;
  PaintThumbGrid(1);
  ActiveBox = 0;
  PaintThumbGrid(0);
  ActiveBox = active;
}

}  // namespace corvane8
