// Where the panes go: SizeControlsX for a client size, ArrangePanes when a group of panes is shown
// or hidden, and the tree/list split. All geometry is in pixels of the client area.

#include "mainwin/pane_arranger.h"

#include "base/settings.h"
#include "mainwin/browse_pane.h"
#include "mainwin/main_layout.h"
#include "mainwin/pane_splitters.h"
#include "mainwin/panes.h"
#include "mainwin/preview_pane.h"
#include "mainwin/status_bar.h"
#include "mainwin/thumb_pane.h"

#include <QApplication>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace corvane8 {

namespace {

// The panes start below the top band; the tree's top edge and the tree/list ratio in treeListSplit
// are both measured from here.
constexpr int kPaneTop = MainLayout::kBandHeight;

// Rounds to the nearest pixel using the current rounding mode. By default that sends halves to
// even, so 2.5 gives 2 and 3.5 gives 4.
int px(double v) { return static_cast<int>(std::lrint(v)); }

}  // namespace

PaneArranger::PaneArranger(Widgets widgets, Host host, const Settings& settings)
    : w_(widgets), host_(std::move(host)), settings_(settings) {}

bool PaneArranger::shown(Pane pane) const { return host_.shown(pane); }

// Each thumbnail column takes ThumbW plus a margin on both sides, and the scroll column is added
// once. With ThumbW 100, MarginW 5 and ThumbsRow 3 that is 330 plus kScrollColumn. The product is
// formed in 64 bits and capped at 1 << 20 so the result fits an int.
int PaneArranger::thumbStripWidth() const {
  if (!shown(Pane::Preview) || !shown(Pane::Thumbs)) return 0;
  const Settings& s = settings_;
  const std::int64_t t =
      static_cast<std::int64_t>(s.ThumbW + 2 * s.MarginW) * ThumbsRow + MainLayout::kScrollColumn;
  return static_cast<int>(std::min<std::int64_t>(t, 1 << 20));
}

void PaneArranger::placeInsideBase(bool preview, bool thumbs, int R, int T, int H) {
  // Read before the boxes are placed; the focus is moved to follow the active thumbnail only when
  // there is a single box.
  const bool oneBox = !w_.thumbs->split();
  if (preview) {
    const QRect pane = MainLayout::preview(R, T, H);
    w_.preview->setPaneSize(pane.width(), pane.height());
    // Clears the kNoRepaint the caller set while the panes moved, so the preview's next paint may
    // run its handler again.
    w_.image->tag.clear();
  }
  if (thumbs) {
    const MainLayout::Strip strip = MainLayout::thumbStripIn(R, T, preview);
    w_.thumbs->placeBoxes(strip.left, strip.width, H);
    if (oneBox) w_.thumbs->MoveThumbFocus();
  }
}

void PaneArranger::SizeControlsX(float& x) {
  // A minimized window keeps its last layout, and `x` comes back exactly as it was passed in.
  if (w_.client->window()->isMinimized()) return;
  const int cw = w_.client->width();
  const int ch = w_.client->height();
  w_.thumbs->markDirty();
  w_.status->setGeometry(MainLayout::statusBar(cw, ch));
  // A negative width counts as 0. The value is rounded and limited to what the client width can
  // reach, then written back so the caller keeps the limited value.
  x = static_cast<float>(MainLayout::reachableSplitX(px(std::max(x, 0.0f)), cw));
  const bool preview = shown(Pane::Preview);
  const bool thumbs = shown(Pane::Thumbs);
  const int T = thumbStripWidth();
  const std::optional<MainLayout::Panes> panes = MainLayout::panes(cw, ch, px(x), TreeListRatio, T);
  // With no layout for this size, only the status bar and `x` have been updated.
  if (!panes) return;
  const int H = panes->base.height();
  const int R = panes->base.width();

  PictureBox* active = w_.thumbs->activeBox();
  // While the splitters, the tree, the list and Pic_Base move, their resize events must not run
  // the active box's paint handler half-way. The tag is cleared again before placeInsideBase.
  active->tag = kNoRepaint;
  w_.splits->x()->setGeometry(panes->splitX);
  w_.splits->barX()->setGeometry(panes->splitX);
  w_.browse->folderTree()->setGeometry(panes->tree);
  // A null list rectangle leaves the file list where it was.
  if (!panes->list.isNull()) w_.browse->fileList()->setGeometry(panes->list);
  w_.splits->y()->setGeometry(panes->splitY);
  w_.splits->barY()->setGeometry(panes->splitYBar);
  // Raised after all the moves so the splitter handles stay above the tree, the list and Pic_Base
  // and keep receiving the mouse.
  w_.splits->x()->raise();
  w_.splits->y()->raise();
  w_.base->setGeometry(panes->base);

  if (!w_.thumbs->split()) w_.thumbs->parkSplit();
  active->tag.clear();
  placeInsideBase(preview, thumbs, R, T, H);
  w_.thumbs->placeSplit();
  w_.thumbs->placeScrollColumn(MainLayout::scrollColumn(cw, ch));

  // The list and tree just changed size; this keeps their current file and folder in view.
  const QModelIndex current = w_.browse->fileList()->currentIndex();
  if (current.isValid()) w_.browse->fileList()->scrollTo(current);
  if (QTreeWidgetItem* node = w_.browse->folderTree()->currentItem())
    w_.browse->folderTree()->scrollToItem(node);
}

void PaneArranger::ArrangePanes(Pane group) {
  const bool folder = shown(Pane::Folder);
  const bool preview = shown(Pane::Preview);
  const bool thumbs = shown(Pane::Thumbs);
  const int T = thumbStripWidth();
  w_.thumbs->setScrollColumnVisible(thumbs);
  // The preview's paint handler and the thumbnail painting are held back while widgets move and
  // hide. Each case below releases them for the panes that stay shown.
  w_.image->tag = kNoRepaint;
  w_.thumbs->holdPaint(true);
  const Settings& s = settings_;
  w_.image->setBackColor(colourOf(s.ViewColor));

  const int cw = w_.client->width();
  const int ch = w_.client->height();
  const int H = std::max(0, MainLayout::contentHeight(ch));
  QWidget* focused = QApplication::focusWidget();
  // Checks whether the focus was on the widget itself or inside it. The focus widget is read
  // before anything is hidden, so focus can be moved out of a pane that goes.
  const auto hadFocus = [focused](QWidget* w) {
    return focused && (focused == w || w->isAncestorOf(focused));
  };
  const bool stripRight = preview && thumbs;

  switch (group) {
    case Pane::Folder: {
      const bool treeFocused = hadFocus(w_.browse->folderTree()) || hadFocus(w_.browse->fileList());
      w_.browse->folderTree()->setVisible(folder);
      w_.browse->fileList()->setVisible(folder);
      w_.splits->x()->setEnabled(folder);
      w_.splits->x()->setVisible(folder);
      w_.splits->y()->setVisible(folder);
      w_.splits->barX()->setVisible(folder);
      w_.splits->barY()->setVisible(folder);
      // `p` is the x at which SplitX was last let go, kept as text in its tag; an empty tag reads
      // as 0. With p 200, the tree and list are 200 wide, SplitX sits at 202 and Pic_Base starts
      // at 205.
      const int p = px(w_.splits->x()->tag.toFloat());
      int baseLeft = 0;
      if (folder) {
        w_.browse->folderTree()->resize(p, w_.browse->folderTree()->height());
        w_.browse->fileList()->resize(p, w_.browse->fileList()->height());
        w_.splits->x()->move(p + 2, w_.splits->x()->y());
        baseLeft = p + 5;
      } else {
        w_.browse->folderTree()->resize(0, w_.browse->folderTree()->height());
        w_.browse->fileList()->resize(0, w_.browse->fileList()->height());
        w_.splits->x()->move(0, w_.splits->x()->y());
      }
      // Pic_Base is kept at least one pixel wider than the thumbnail strip.
      int baseWidth = std::max(cw - baseLeft, T + 1);
      // When the client is no wider than the splitter's x, Pic_Base is parked. With the folder
      // side shown it sits 1 px wide past the right edge: with cw 150 it sits at 153. Otherwise it
      // is 0 wide at the left.
      if (cw <= w_.splits->x()->x()) {
        baseLeft = folder ? cw + 3 : 0;
        baseWidth = folder ? 1 : 0;
      }
      w_.base->setGeometry(baseLeft, kPaneTop, baseWidth, H);
      if (!w_.thumbs->split()) w_.thumbs->parkSplit();
      placeInsideBase(preview, thumbs, w_.base->width(), T, H);
      w_.image->tag.clear();
      w_.image->update();
      w_.thumbs->markDirty();
      w_.thumbs->MoveThumbFocus();
      w_.browse->folderTree()->setFocusPolicy(folder ? Qt::StrongFocus : Qt::NoFocus);
      w_.browse->fileList()->setFocusPolicy(folder ? Qt::StrongFocus : Qt::NoFocus);
      // Focus leaves the tree or list only if it was there. It goes to the preview first, else to
      // the first thumbnail box if that box is visible.
      if (!folder && treeFocused) {
        if (preview)
          w_.image->setFocus();
        else if (thumbs && w_.thumbs->box(0)->isVisible())
          w_.thumbs->box(0)->setFocus();
      }
      break;
    }
    case Pane::Preview: {
      // T is 0 unless both the preview and the thumbnails are shown. With R 800 and T 330, the
      // preview gets 470, and the strip starts at 470 and is 330 wide.
      if (w_.base->width() < T) w_.base->resize(T, w_.base->height());
      const int R = w_.base->width();
      w_.preview->setPaneSize(R - T, w_.base->height());
      if (thumbs)
        w_.thumbs->placeBoxes(stripRight ? R - T : 0, stripRight ? T : R, w_.base->height());
      if (preview) {
        w_.image->show();
        w_.image->tag.clear();
        w_.image->update();
      } else {
        const bool previewFocused = hadFocus(w_.image);
        w_.image->hide();
        // A hidden preview gives up its picture. If it held the focus, the focus goes to the file
        // list, or else to the first visible thumbnail box.
        w_.preview->releasePreview();
        if (previewFocused) {
          if (folder)
            w_.browse->fileList()->setFocus();
          else if (thumbs && w_.thumbs->box(0)->isVisible())
            w_.thumbs->box(0)->setFocus();
        }
      }
      w_.image->setFocusPolicy(preview ? Qt::StrongFocus : Qt::NoFocus);
      if (thumbs) {
        w_.thumbs->placeSplit();
        w_.thumbs->holdPaint(false);
        w_.thumbs->markDirty();
        w_.thumbs->MoveThumbFocus();
      }
      break;
    }
    case Pane::Thumbs: {
      if (w_.base->width() < T) w_.base->resize(T, w_.base->height());
      const int R = w_.base->width();
      if (preview) {
        w_.preview->setPaneSize(R - T, w_.base->height());
        w_.image->tag.clear();
        w_.image->update();
      } else {
        w_.preview->releasePreview();
      }
      // The boxes are placed even when the thumbnails are being hidden.
      w_.thumbs->placeBoxes(stripRight ? R - T : 0, stripRight ? T : R, w_.base->height());
      w_.thumbs->holdPaint(false);
      if (thumbs) {
        w_.thumbs->activeBox()->show();
        w_.thumbs->box(1)->setVisible(w_.thumbs->split());
        w_.thumbs->box(0)->show();
        w_.thumbs->placeSplit();
        // An existing grid only needs to be laid out again. Without one, a thumbnail job is
        // started, unless the window is still loading.
        if (w_.thumbs->gridExists()) {
          w_.thumbs->GridDirty = true;
          w_.thumbs->MoveThumbFocus();
        } else if (!host_.loading()) {
          w_.browse->startThumbJob();
        }
      } else {
        // The focus is moved before the boxes hide, while hadFocus can still see it.
        const bool boxFocused = hadFocus(w_.thumbs->box(0)) || hadFocus(w_.thumbs->box(1));
        if (boxFocused) {
          if (folder)
            w_.browse->fileList()->setFocus();
          else if (preview)
            w_.image->setFocus();
        }
        w_.thumbs->box(0)->hide();
        w_.thumbs->box(1)->hide();
      }
      // Every box can take the focus only while the thumbnails are shown.
      for (PictureBox* b : w_.thumbs->boxes())
        b->setFocusPolicy(thumbs ? Qt::StrongFocus : Qt::NoFocus);
      break;
    }
  }
  // Placed last, after whichever group changed.
  w_.thumbs->placeScrollColumn(MainLayout::scrollColumn(cw, ch));
}

// SplitY let go at t: the tree ends and the list begins there.
void PaneArranger::treeListSplit(int t) {
  // The tree runs from kPaneTop to t and is at least 1 px high; the list starts one splitter width
  // lower. With S 600, b 20 and t 300, the list is 600 - (300 + 44 - 20) = 276 high.
  const int S = w_.client->height();
  const int b = w_.status->height();
  w_.browse->folderTree()->setGeometry(2, kPaneTop, w_.browse->folderTree()->width(),
                                       t <= kPaneTop ? 1 : t - kPaneTop);
  w_.browse->fileList()->setGeometry(2, t + MainLayout::kSplitterWidth,
                                     w_.browse->fileList()->width(), S - (t + 44 - b));
  // The tree's share of the height between the band and the status bar. SizeControlsX passes it to
  // MainLayout::panes, so the split keeps its proportion when the window is resized.
  TreeListRatio = static_cast<float>(t - kPaneTop) / static_cast<float>(S - (b + kPaneTop));
}

}  // namespace corvane8
