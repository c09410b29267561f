// The main window's pane layout: SizeControlsX, ArrangePanes, ArrangeTopBand and the three
// splitters. All geometry is in pixels of the client area.

#include "mainwin/frm_main.h"

#include "mainwin/band_pane.h"
#include "mainwin/pane_splitters.h"

#include "mainwin/main_layout.h"

#include "base/settings.h"
#include "base/thread_globals.h"
#include "browser/listing.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace corvane8 {

namespace {

constexpr int kPaneTop = Frm_Main::kBandHeight;

int px(double v) { return static_cast<int>(std::lrint(v)); }

}  // namespace

int Frm_Main::thumbStripWidth() const {
  if (!isChecked("m_CtlShowPreview") || !isChecked("m_CtlShowThumb")) return 0;
  const Settings& s = globals_.settings;
  const std::int64_t t =
      static_cast<std::int64_t>(s.ThumbW + 2 * s.MarginW) * ThumbsRow + kScrollColumn;
  return static_cast<int>(std::min<std::int64_t>(t, 1 << 20));
}

void Frm_Main::placeInsideBase(bool preview, bool thumbs, int R, int T, int H) {
  const bool oneBox = !thumbPane_->split();
  if (preview) {
    const QRect pane = MainLayout::preview(R, T, H);
    preview_->setPaneSize(pane.width(), pane.height());
    Pic_Image->tag.clear();
  }
  if (thumbs) {
    const MainLayout::Strip strip = MainLayout::thumbStripIn(R, T, preview);
    thumbPane_->placeBoxes(strip.left, strip.width, H);
    if (oneBox) thumbPane_->MoveThumbFocus();
  }
}

void Frm_Main::SizeControlsX(float& x) {
  if (isMinimized()) return;
  const int cw = client_->width();
  const int ch = client_->height();
  thumbPane_->markDirty();
  StatusBar1->setGeometry(MainLayout::statusBar(cw, ch));
  x = static_cast<float>(reachableSplitX(px(std::max(x, 0.0f)), cw));
  const bool preview = isChecked("m_CtlShowPreview");
  const bool thumbs = isChecked("m_CtlShowThumb");
  const int T = thumbStripWidth();
  const std::optional<MainLayout::Panes> panes = MainLayout::panes(cw, ch, px(x), TreeListRatio, T);
  if (!panes) return;
  const int H = panes->base.height();
  const int R = panes->base.width();

  PictureBox* active = thumbPane_->activeBox();
  active->tag = kNoRepaint;
  splits_->x()->setGeometry(panes->splitX);
  splits_->barX()->setGeometry(panes->splitX);
  folderTree()->setGeometry(panes->tree);
  if (!panes->list.isNull()) fileList()->setGeometry(panes->list);
  splits_->y()->setGeometry(panes->splitY);
  splits_->barY()->setGeometry(panes->splitYBar);
  splits_->x()->raise();
  splits_->y()->raise();
  Pic_Base->setGeometry(panes->base);

  if (!thumbPane_->split()) thumbPane_->parkSplit();
  active->tag.clear();
  placeInsideBase(preview, thumbs, R, T, H);
  thumbPane_->placeSplit();
  thumbPane_->placeScrollColumn(MainLayout::scrollColumn(cw, ch));

  const QModelIndex current = fileList()->currentIndex();
  if (current.isValid()) fileList()->scrollTo(current);
  if (QTreeWidgetItem* node = folderTree()->currentItem()) folderTree()->scrollToItem(node);
}

void Frm_Main::ArrangePanes(int group) {
  const bool folder = isChecked("m_CtlShowFolder");
  const bool preview = isChecked("m_CtlShowPreview");
  const bool thumbs = isChecked("m_CtlShowThumb");
  const int T = thumbStripWidth();
  thumbPane_->setScrollColumnVisible(thumbs);
  Pic_Image->tag = kNoRepaint;
  thumbPane_->holdPaint(true);
  const Settings& s = globals_.settings;
  Pic_Image->setBackColor(colourOf(s.ViewColor));

  const int cw = client_->width();
  const int ch = client_->height();
  const int H = std::max(0, MainLayout::contentHeight(ch));
  QWidget* focused = QApplication::focusWidget();
  const auto hadFocus = [focused](QWidget* w) {
    return focused && (focused == w || w->isAncestorOf(focused));
  };
  const bool stripRight = preview && thumbs;

  switch (group) {
    case 2: {
      const bool treeFocused = hadFocus(folderTree()) || hadFocus(fileList());
      folderTree()->setVisible(folder);
      fileList()->setVisible(folder);
      splits_->x()->setEnabled(folder);
      splits_->x()->setVisible(folder);
      splits_->y()->setVisible(folder);
      splits_->barX()->setVisible(folder);
      splits_->barY()->setVisible(folder);
      const int p = px(splits_->x()->tag.toFloat());
      int baseLeft = 0;
      if (folder) {
        folderTree()->resize(p, folderTree()->height());
        fileList()->resize(p, fileList()->height());
        splits_->x()->move(p + 2, splits_->x()->y());
        baseLeft = p + 5;
      } else {
        folderTree()->resize(0, folderTree()->height());
        fileList()->resize(0, fileList()->height());
        splits_->x()->move(0, splits_->x()->y());
      }
      int baseWidth = std::max(cw - baseLeft, T + 1);
      if (cw <= splits_->x()->x()) {
        baseLeft = folder ? cw + 3 : 0;
        baseWidth = folder ? 1 : 0;
      }
      Pic_Base->setGeometry(baseLeft, kPaneTop, baseWidth, H);
      if (!thumbPane_->split()) thumbPane_->parkSplit();
      placeInsideBase(preview, thumbs, Pic_Base->width(), T, H);
      Pic_Image->tag.clear();
      Pic_Image->update();
      thumbPane_->markDirty();
      thumbPane_->MoveThumbFocus();
      folderTree()->setFocusPolicy(folder ? Qt::StrongFocus : Qt::NoFocus);
      fileList()->setFocusPolicy(folder ? Qt::StrongFocus : Qt::NoFocus);
      if (!folder && treeFocused) {
        if (preview)
          Pic_Image->setFocus();
        else if (thumbs && thumbPane_->box(0)->isVisible())
          thumbPane_->box(0)->setFocus();
      }
      break;
    }
    case 3: {
      if (Pic_Base->width() < T) Pic_Base->resize(T, Pic_Base->height());
      const int R = Pic_Base->width();
      preview_->setPaneSize(R - T, Pic_Base->height());
      if (thumbs)
        thumbPane_->placeBoxes(stripRight ? R - T : 0, stripRight ? T : R, Pic_Base->height());
      if (preview) {
        Pic_Image->show();
        Pic_Image->tag.clear();
        Pic_Image->update();
      } else {
        const bool previewFocused = hadFocus(Pic_Image);
        Pic_Image->hide();
        preview_->releasePreview();
        if (previewFocused) {
          if (folder)
            fileList()->setFocus();
          else if (thumbs && thumbPane_->box(0)->isVisible())
            thumbPane_->box(0)->setFocus();
        }
      }
      Pic_Image->setFocusPolicy(preview ? Qt::StrongFocus : Qt::NoFocus);
      if (thumbs) {
        thumbPane_->placeSplit();
        thumbPane_->holdPaint(false);
        thumbPane_->markDirty();
        thumbPane_->MoveThumbFocus();
      }
      break;
    }
    case 4: {
      if (Pic_Base->width() < T) Pic_Base->resize(T, Pic_Base->height());
      const int R = Pic_Base->width();
      if (preview) {
        preview_->setPaneSize(R - T, Pic_Base->height());
        Pic_Image->tag.clear();
        Pic_Image->update();
      } else {
        preview_->releasePreview();
      }
      thumbPane_->placeBoxes(stripRight ? R - T : 0, stripRight ? T : R, Pic_Base->height());
      thumbPane_->holdPaint(false);
      if (thumbs) {
        thumbPane_->activeBox()->show();
        thumbPane_->box(1)->setVisible(thumbPane_->split());
        thumbPane_->box(0)->show();
        thumbPane_->placeSplit();
        if (thumbPane_->gridExists()) {
          thumbPane_->GridDirty = true;
          thumbPane_->MoveThumbFocus();
        } else if (!loading_) {
          browse_->startThumbJob();
        }
      } else {
        const bool boxFocused = hadFocus(thumbPane_->box(0)) || hadFocus(thumbPane_->box(1));
        if (boxFocused) {
          if (folder)
            fileList()->setFocus();
          else if (preview)
            Pic_Image->setFocus();
        }
        thumbPane_->box(0)->hide();
        thumbPane_->box(1)->hide();
      }
      for (PictureBox* b : thumbPane_->boxes())
        b->setFocusPolicy(thumbs ? Qt::StrongFocus : Qt::NoFocus);
      break;
    }
    default:
      break;
  }
  thumbPane_->placeScrollColumn(MainLayout::scrollColumn(cw, ch));
}

void Frm_Main::ArrangeTopBand() {
  const int cw = client_->width();
  if (!band_->place(cw)) return;
  const MainLayout::Boxes boxes = MainLayout::bandBoxes(
      cw, band_->lastButton(), searchBox()->sizeHint().height(), pathBox()->height());
  searchBox()->setGeometry(boxes.search);
  pathBox()->setGeometry(boxes.path);
}

void Frm_Main::onClientResized() {
  if (!isVisible()) return;
  float x = static_cast<float>(splits_->x()->x());
  SizeControlsX(x);
  thumbPane_->LayoutChanged = true;
  ArrangeTopBand();
}

// ---- splitters ----

void Frm_Main::treeListSplit(int t) {
  const int S = client_->height();
  const int b = StatusBar1->height();
  folderTree()->setGeometry(2, kPaneTop, folderTree()->width(), t <= kPaneTop ? 1 : t - kPaneTop);
  fileList()->setGeometry(2, t + kSplitterWidth, fileList()->width(), S - (t + 44 - b));
  TreeListRatio = static_cast<float>(t - kPaneTop) / static_cast<float>(S - (b + kPaneTop));
}

}  // namespace corvane8
