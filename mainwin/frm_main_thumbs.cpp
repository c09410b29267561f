// The thumbnail pane: the grid drawn into the active box, the focus moved by keys, clicks and the
// scroll bar, dragging and wheeling the grid, the caption hot spot's menu and the quick look over
// the grid.

#include "mainwin/frm_main.h"
#include "mainwin/grid_items.h"

#include "base/rounding.h"
#include "base/thread_globals.h"
#include "browser/listing.h"
#include "browser/listing_model.h"
#include "mainwin/file_list.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"
#include "thumbs/grid_metrics.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace corvane8 {

namespace {

constexpr int kKeyEnd = 35, kKeyHome = 36, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
constexpr int kCaptionHotSpot = 16;
constexpr int kParkedMargin = 12;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The grid's buffers and drawing

void Frm_Main::PrepareThumbGrid(bool rebuild) {
  if (rebuild) {
    ReleaseThumbGrid();
    grid_.setSettings(globals_.settings);
    grid_.makeCellSurface();
  }
  GridDirty = true;
  MoveThumbFocus(0);
}

void Frm_Main::ReleaseThumbGrid() {
  grid_.ReleaseThumbGrid();
  const QColor frame = colourOf(globals_.settings.ThumbColorFrame);
  for (PictureBox* b : Pic_Thumb) b->setBackColor(frame);
  // The next job starts its first window around the focused cell's place in box 0.
  lastFocusTop_ = boxes_[0].FocusRect.top;
  for (ThumbBoxState& b : boxes_) b.FocusRect = FocusRectangle{};
}

void Frm_Main::PaintThumbGrid(int box, int offset) {
  PictureBox* b = Pic_Thumb[static_cast<std::size_t>(box)];
  if (box == 1 && b->y() > Pic_Base->height() - kParkedMargin) return;  // parked below the area
  if (!grid_.hasCellSurface() || sorted_->rowCount() == 0) return;
  ThumbBoxState& state = boxes_[static_cast<std::size_t>(box)];
  // A box drawn before at another size has had its layout changed; either way its focus ring
  // goes where its own focus cell is (the caption is drawn there too).
  const bool resized = state.width > 0 && state.height > 0 && (state.width != b->width() || state.height != b->height());
  keepFocusInView(box, resized);
  state.width = b->width();
  state.height = b->height();
  grid_.setSettings(globals_.settings);
  grid_.GridDirty = grid_.GridDirty || GridDirty;
  grid_.LayoutChanged = LayoutChanged;
  GridScrollBar scroll{VScr1->minimum(), VScr1->maximum(), VScr1->value()};
  b->drawOnCanvas([&](QPainter& p) { grid_.PaintThumbGrid(p, state, offset, *gridItems_, scroll, b->font()); });
  GridDirty = grid_.GridDirty;
  LayoutChanged = grid_.LayoutChanged;
  if (scroll.maximum != VScr1->maximum()) {
    vscrTag_ = QStringLiteral("1");
    VScr1->setMaximum(scroll.maximum);
    VScr1->setPageStep(std::max(1, scroll.maximum / 4));
    vscrTag_.clear();
  }
  if (scroll.value != VScr1->value()) {
    vscrTag_ = QStringLiteral("1");
    VScr1->setValue(scroll.value);
    vscrTag_.clear();
  }
}

void Frm_Main::keepFocusInView(int k, bool scroll) {
  const Settings& s = globals_.settings;
  const PictureBox* b = Pic_Thumb[static_cast<std::size_t>(k)];
  ThumbBoxState& st = boxes_[static_cast<std::size_t>(k)];
  const int count = sorted_->rowCount();
  const GridGeometry g = GridMetrics(b->width(), b->height(), count, s);
  if (g.C <= 0 || count <= 0 || st.FocusIndex < 0 || st.FocusIndex >= count) return;
  const std::int64_t row = st.FocusIndex / g.C, column = st.FocusIndex % g.C;
  const std::int64_t top = row * g.CH;
  std::int64_t scrollTop = st.view.ScrollTop;
  if (scroll) {
    // The focus cell in view, and the grid not scrolled past its last row: a wider box has fewer
    // rows, and the offset that suited the narrow one would leave most of it empty.
    const std::int64_t h = b->height();
    if (top < scrollTop) scrollTop = top;
    if (top + g.CH > scrollTop + h) scrollTop = top + g.CH - h;
    const std::int64_t bottom = s.MarginH + std::int64_t(g.R) * g.CH;
    scrollTop = std::clamp<std::int64_t>(scrollTop, 0, std::max<std::int64_t>(0, bottom - h));
    st.view.ScrollTop = static_cast<std::int32_t>(scrollTop);
  }
  st.FocusRect.left = static_cast<std::int32_t>(column * g.CW);
  st.FocusRect.top = static_cast<std::int32_t>(top - scrollTop);
  st.FocusRect.right = st.FocusRect.left + g.CW;
  st.FocusRect.bottom = st.FocusRect.top + g.CH;
}

void Frm_Main::scrollThumbRows(int k, int rows) {
  if (rows == 0 || !grid_.hasCellSurface() || !isChecked("m_CtlShowThumb") || sorted_->rowCount() == 0) return;
  const Settings& s = globals_.settings;
  const int ch = s.ThumbH + 2 * s.MarginH;
  if (ch < 1) return;
  // As far as a drag of the grid could take it: its top or its bottom meets the box's edge.
  const double limit = 1 << 24;
  const double by = clampedThumbDrag(k, std::clamp(double(rows) * ch, -limit, limit));
  const int d = static_cast<int>(roundToEven(-by));
  if (d == 0) return;
  ThumbBoxState& st = boxes_[static_cast<std::size_t>(k)];
  st.view.ScrollTop += d;
  st.FocusRect.top -= d;
  st.FocusRect.bottom -= d;
  PaintThumbGrid(k);
}

// ---------------------------------------------------------------------------------------------
// The focus

void Frm_Main::MoveThumbFocus(int key) {
  if (!grid_.hasCellSurface() || !isVisible() || isMinimized()) return;
  const Settings& s = globals_.settings;
  const int cw = s.ThumbW + 2 * s.MarginW;
  const int ch = s.ThumbH + 2 * s.MarginH;
  if (cw < 1 || ch < 1) return;
  const std::size_t k = static_cast<std::size_t>(ActiveBox);
  PictureBox* box = Pic_Thumb[k];
  ThumbBoxState& st = boxes_[k];
  int w = box->width();
  const int h = box->height();
  if (w < cw) w = cw;
  GridCols = std::max(1, w / cw);
  const int count = sorted_->rowCount();

  switch (key) {
    case kKeyLeft:
      if (st.FocusIndex == 0) return;
      --st.FocusIndex;
      break;
    case kKeyRight:
      if (st.FocusIndex >= count - 1) return;
      ++st.FocusIndex;
      break;
    case kKeyDown:
      if (st.FocusIndex + GridCols > count - 1) return;
      st.FocusIndex += GridCols;
      break;
    case kKeyUp:
      if (st.FocusIndex - GridCols >= 0) {
        st.FocusIndex -= GridCols;
        break;
      }
      if (st.view.ScrollTop != 0) {
        // The first row: back to the very top without moving the focus.
        st.view.ScrollTop = 0;
        st.FocusRect.top = 0;
        st.FocusRect.bottom = ch;
        PaintThumbGrid(ActiveBox);
      }
      return;
    default:
      break;
  }
  if (count == 0) return;
  st.FocusIndex = std::clamp(st.FocusIndex, 0, count - 1);

  const int row = selectedListRow();
  if (row != st.FocusIndex) {
    const bool quiet = ItemClickArmed;
    ItemClickArmed = false;
    selectListRow(st.FocusIndex);
    ItemClickArmed = quiet;
  }
  const int modelRow = modelRowOfListRow(st.FocusIndex);
  CurSelItem = modelRow;
  listing_->RememberSelection(listing_->FolderX, listing_->model().record(modelRow).name);

  if (isChecked("m_CtlShowPreview") && !isChecked("m_CtlShowFolder")) {
    ItemClickArmed = true;
    itemClick(st.FocusIndex);
  }

  // Bring the focused cell into view.
  const int focusRow = st.FocusIndex / GridCols;
  const int column = st.FocusIndex % GridCols;
  const int B = ch * (focusRow + 1) - st.view.ScrollTop;
  if (B > h) {
    if (st.view.ScrollTop != 0)
      st.view.ScrollTop += (B - h) + ch / 4;
    else
      st.view.ScrollTop = B - (h + ch) / 2;
  }
  if (B - ch <= 0) {
    if (focusRow == 0)
      st.view.ScrollTop = 0;
    else
      st.view.ScrollTop = st.view.ScrollTop + B - ch - 40;
  }
  st.FocusRect.left = cw * column;
  st.FocusRect.top = ch * focusRow - st.view.ScrollTop;
  st.FocusRect.right = st.FocusRect.left + cw;
  st.FocusRect.bottom = st.FocusRect.top + ch;

  PaintThumbGrid(ActiveBox);

  if (!GridDirty) {
    const ListingModel& m = listing_->model();
    QString props = m.text(modelRow, ListingModel::ColProperties);
    if (DoImageInfo) props = ImageInfoText(modelRow);
    setPanelText(5, QStringLiteral("# ") + QString::number(st.FocusIndex + 1) + QStringLiteral(". ") +
                        m.text(modelRow, ListingModel::ColFilename) + QStringLiteral("  ") +
                        m.text(modelRow, ListingModel::ColSize) + QStringLiteral(" ") + props);
  }

  const QModelIndex current = sorted_->index(st.FocusIndex, 0);
  const QRect r = Lvw_Files->visualRect(current);
  if (r.top() < 20 || Lvw_Files->viewport()->height() < r.top() + 20) Lvw_Files->scrollTo(current);
}

void Frm_Main::ThumbKeyNavigate(int key) {
  ThumbBoxState& st = boxes_[static_cast<std::size_t>(ActiveBox)];
  switch (key) {
    case kKeyEnd:
      st.FocusIndex = std::max(0, sorted_->rowCount() - 1);
      MoveThumbFocus(0);
      break;
    case kKeyHome:
      st.FocusIndex = 0;
      MoveThumbFocus(0);
      break;
    default:
      MoveThumbFocus(key);
      break;
  }
}

void Frm_Main::ThumbHitTest(Qt::MouseButton button, double x, double y) {
  const int count = sorted_->rowCount();
  if (count == 0 || !isChecked("m_CtlShowThumb")) return;
  const Settings& s = globals_.settings;
  const int cw = s.ThumbW + 2 * s.MarginW;
  const int ch = s.ThumbH + 2 * s.MarginH;
  if (cw < 1 || ch < 1) return;
  ThumbBoxState& st = boxes_[static_cast<std::size_t>(ActiveBox)];
  const int columns = Pic_Thumb[static_cast<std::size_t>(ActiveBox)]->width() / cw;
  const std::int64_t row = roundToEven(y + st.view.ScrollTop) / ch;
  const std::int64_t column = roundToEven(x) / cw;
  const std::int64_t index = row * columns + column;
  if (index > count - 1 || index < 0) return;  // below the last thumbnail
  const bool changed = index != st.FocusIndex;
  st.FocusIndex = static_cast<int>(index);
  if (changed) MoveThumbFocus(0);

  const FocusRectangle& f = st.FocusRect;
  if (s.ShowCaption && f.right - kCaptionHotSpot < x && x < f.right && y < f.top + kCaptionHotSpot) {
    thumbCaptionMenu();
    return;
  }
  if (!isChecked("m_CtlShowPreview") && button == Qt::RightButton) ShowInPane(PaneTarget::ThumbBox);
}

void Frm_Main::thumbCaptionMenu() {
  const int modelRow = CurSelItem;
  QAction* tag = command(QStringLiteral("m_TagImage"));
  if (modelRow >= 0 && modelRow < listing_->model().size())
    tag->setText(listing_->model().record(modelRow).tagged ? QStringLiteral("&Untag image") : QStringLiteral("&Tag image"));
  const char* hidden[] = {"m_ImgInfo", "m_Scan", "m_Exit"};
  for (const char* k : hidden) command(QString::fromLatin1(k))->setVisible(false);
  for (const char* k : {"m_FileSaveAs", "m_FileSave"}) enableHandled(k, surface_.hasSurface());
  thumbDragging_ = false;  // the menu takes the button: no drag follows
  menuFile_->exec(QCursor::pos());
  for (const char* k : hidden) command(QString::fromLatin1(k))->setVisible(true);
}

// ---------------------------------------------------------------------------------------------
// Events of the boxes, the scroll bar and the step buttons

bool Frm_Main::thumbBoxEvent(int k, QEvent* event) {
  PictureBox* box = Pic_Thumb[static_cast<std::size_t>(k)];
  ThumbBoxState& st = boxes_[static_cast<std::size_t>(k)];
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* me = static_cast<QMouseEvent*>(event);
      box->setFocus(Qt::MouseFocusReason);  // its focus handler runs first, as the click's would
      if (!grid_.hasCellSurface() || !isChecked("m_CtlShowThumb") || sorted_->rowCount() == 0) return true;
      ActiveBox = k;
      const bool multi = me->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
      setMultiSelect(multi);
      thumbDragging_ = me->button() == Qt::LeftButton;
      ThumbHitTest(me->button(), me->position().x(), me->position().y());
      if (thumbDragging_) {
        thumbPressY_ = me->position().y();
        box->setCursor(Qt::ClosedHandCursor);
      }
      return true;
    }
    case QEvent::MouseMove: {
      const auto* me = static_cast<QMouseEvent*>(event);
      if (!thumbDragging_ || !(me->buttons() & Qt::LeftButton) || !isChecked("m_CtlShowThumb") ||
          sorted_->rowCount() == 0)
        return true;
      PaintThumbGrid(k, static_cast<int>(roundToEven(clampedThumbDrag(k, me->position().y() - thumbPressY_))));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const auto* me = static_cast<QMouseEvent*>(event);
      box->unsetCursor();
      if (me->button() == Qt::LeftButton && thumbDragging_) {
        thumbDragging_ = false;
        if (!LayoutChanged) {
          const int d = static_cast<int>(roundToEven(-clampedThumbDrag(k, me->position().y() - thumbPressY_)));
          st.view.ScrollTop += d;
          st.FocusRect.top -= d;
          st.FocusRect.bottom -= d;
        }
        PaintThumbGrid(k);
        // A release in the box after a press in it is a click.
        if (box->rect().contains(me->position().toPoint()) && isChecked("m_CtlShowPreview") &&
            selectedListRow() >= 0) {
          ItemClickArmed = true;
          itemClick(selectedListRow());
        }
      } else if (me->button() != Qt::LeftButton) {
        PaintThumbGrid(k);
      }
      return true;
    }
    case QEvent::MouseButtonDblClick: {
      if (selectedListRow() >= 0) openViewerFromEnter();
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
      setMultiSelect(false);
      return false;
    default:
      return false;
  }
}

double Frm_Main::clampedThumbDrag(int k, double dy) const {
  // The grid follows the pointer until its top or its bottom meets the box's edge.
  const ThumbBoxState& st = boxes_[static_cast<std::size_t>(k)];
  const int h = Pic_Thumb[static_cast<std::size_t>(k)]->height();
  if (st.view.ScrollTop < 0 || st.view.contentHeight < st.view.viewHeight) return 0;
  const double up = -(st.view.bottom - (st.view.ScrollTop + h));
  return std::clamp(dy, std::min(0.0, up), double(st.view.ScrollTop));
}

void Frm_Main::scrollBarChanged(int value) {
  const QString tag = vscrTag_;
  vscrTag_.clear();
  if (!grid_.hasCellSurface()) {
    vscrLast_ = value;
    return;
  }
  PictureBox* box = Pic_Thumb[static_cast<std::size_t>(ActiveBox)];
  const auto jump = [&] {
    if (box->isVisible()) box->setFocus();
    ThumbBoxState& st = boxes_[static_cast<std::size_t>(ActiveBox)];
    if (st.FocusIndex / std::max(1, GridCols) != value) {
      // The second cell of the row, kept within the list.
      st.FocusIndex = std::min(value * GridCols + 1, std::max(0, sorted_->rowCount() - 1));
      MoveThumbFocus(0);
    }
  };
  if (tag == QStringLiteral("1")) {
    // a change made by the program
  } else if (tag.isEmpty()) {
    if (box->isVisible()) box->setFocus();
    const int last = vscrLast_;
    vscrLast_ = value;
    if (value == last + 1) {
      setMultiSelect(false);
      MoveThumbFocus(kKeyDown);
    } else if (value == last - 1) {
      setMultiSelect(false);
      MoveThumbFocus(kKeyUp);
    } else {
      jump();
    }
  } else {
    jump();
  }
  vscrLast_ = value;
}

void Frm_Main::stepButtonChanged(int button, int value) {
  QScrollBar* step = VScr0[static_cast<std::size_t>(button)];
  if (value == 1 && VScr1->value() < VScr1->maximum()) VScr1->setValue(VScr1->value() + 1);
  if (value == -1 && VScr1->value() > VScr1->minimum()) VScr1->setValue(VScr1->value() - 1);
  const QSignalBlocker quiet(step);
  step->setValue(0);
  PictureBox* box = Pic_Thumb[static_cast<std::size_t>(ActiveBox)];
  if (box->isVisible()) box->setFocus();
}

void Frm_Main::typeAhead(QChar letter) {
  const int n = sorted_->rowCount();
  const ListingModel& m = listing_->model();
  for (int i = 0; i < n; ++i) {
    if (!m.text(modelRowOfListRow(i), ListingModel::ColFilename).startsWith(letter, Qt::CaseInsensitive)) continue;
    selectListRow(i);
    ItemClickArmed = true;
    itemClick(i);
    return;
  }
}

}  // namespace corvane8
