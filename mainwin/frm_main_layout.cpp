// The main window's pane layout: SizeControlsX, ArrangePanes, ArrangeTopBand and the three
// splitters. All geometry is in pixels of the client area.

#include "mainwin/frm_main.h"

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
constexpr int kContentMargin = Frm_Main::kBandHeight + Frm_Main::kStatusHeight;  // H = ch - 66
constexpr int kMinContentHeight = 50;
constexpr int kSplitTyHeight = 10;
constexpr int kParkedBoxHeight = 5;
constexpr int kStepButtonHeight = 33;
constexpr int kScrollBarTop = 63;
constexpr int kScrollBarShorter = 103;  // VScr1 is ch - 103 high
constexpr int kLowerStepFromBottom = 56;
constexpr int kMinSplitXLeft = 100;
constexpr int kMinSplitYTop = 48;
constexpr int kBandLeft = 148;
constexpr int kButtonTop = 1;
constexpr int kSearchTop = 3;
constexpr int kPathTop = 27;
constexpr int kWideBand = 800;
constexpr int kNarrowBand = 640;
constexpr int kBoxesNeedWidth = 490;

int px(double v) { return static_cast<int>(std::lrint(v)); }

}  // namespace

bool Frm_Main::isChecked(const char* key) const {
  const QAction* a = command(QString::fromLatin1(key));
  return a && a->isChecked();
}

int Frm_Main::thumbStripWidth() const {
  if (!isChecked("m_CtlShowPreview") || !isChecked("m_CtlShowThumb")) return 0;
  const Settings& s = globals_.settings;
  const std::int64_t t = static_cast<std::int64_t>(s.ThumbW + 2 * s.MarginW) * ThumbsRow + kScrollColumn;
  return static_cast<int>(std::min<std::int64_t>(t, 1 << 20));
}

void Frm_Main::setPreviewPaneSize(int w, int h) {
  // The display surface's pane size (PaneW, PaneH) follows the preview's; the preview re-centres
  // its pan when it is resized.
  surface_.PaneW = std::max(0, w);
  surface_.PaneH = std::max(0, h);
  surface_.CentreView();
  Pic_Image->setGeometry(0, 0, std::max(0, w), std::max(0, h));
}

void Frm_Main::placeThumbBoxes(int stripLeft, int stripWidth, int height) {
  PictureBox* box0 = Pic_Thumb[0];
  if (!Split_Ty->tag.isEmpty()) {
    const int s = Split_Ty->y();
    box0->setGeometry(stripLeft, 0, stripWidth, std::max(0, s));
    Split_Ty->setGeometry(stripLeft, s, stripWidth, kSplitTyHeight);
    Pic_Split_Ty->setGeometry(stripLeft, s, stripWidth, kSplitTyHeight);
    if (height - s - kSplitTyHeight > 0)
      Pic_Thumb[1]->setGeometry(stripLeft, s + kSplitTyHeight, stripWidth, height - s - kSplitTyHeight);
  } else {
    box0->setGeometry(stripLeft, 0, stripWidth, std::max(0, height));
  }
}

void Frm_Main::parkThumbSplit() {
  const int w = Pic_Base->width();
  const int h = Pic_Base->height();
  Split_Ty->setGeometry(0, h - 2, w, kSplitTyHeight);
  Pic_Split_Ty->setGeometry(0, h - 2, w, kSplitTyHeight);
  Pic_Thumb[1]->setGeometry(0, h, w, kParkedBoxHeight);
}

void Frm_Main::placeSplitTy() {
  const QRect b = Pic_Thumb[0]->geometry();
  Split_Ty->setGeometry(b.x(), Split_Ty->y(), b.width(), kSplitTyHeight);
  Pic_Split_Ty->setGeometry(b.x(), Split_Ty->y(), b.width(), kSplitTyHeight);
  Split_Ty->raise();
}

void Frm_Main::placeScrollColumn(int cw, int ch) {
  const int left = cw - kScrollColumn;
  VScr1->setGeometry(left, kScrollBarTop, kScrollColumn, std::max(0, ch - kScrollBarShorter));
  for (int i = 0; i < 2; ++i) {
    const int top = i == 0 ? kPaneTop : ch - kLowerStepFromBottom;
    VScr0[static_cast<std::size_t>(i)]->setGeometry(left, top, kScrollColumn, kStepButtonHeight);
    Pic_VScr[static_cast<std::size_t>(i)]->setGeometry(left, top, kScrollColumn, kStepButtonHeight);
    Pic_VScr[static_cast<std::size_t>(i)]->raise();
    VScr0[static_cast<std::size_t>(i)]->raise();
  }
  VScr1->raise();
}

void Frm_Main::placeInsideBase(bool preview, bool thumbs, int R, int T, int H) {
  const bool oneBox = Split_Ty->tag.isEmpty();
  if (preview) {
    setPreviewPaneSize(R - T, H);
    Pic_Image->tag.clear();
  }
  if (thumbs) {
    if (preview)
      placeThumbBoxes(R - T, T, H);
    else
      placeThumbBoxes(0, R, H);
    if (oneBox) MoveThumbFocus(0);
  }
}

void Frm_Main::SizeControlsX(float& x) {
  if (isMinimized()) return;
  const int cw = client_->width();
  const int ch = client_->height();
  if (gridExists()) GridDirty = true;
  StatusBar1->setGeometry(0, ch - kStatusHeight, cw, kStatusHeight);
  x = static_cast<float>(reachableSplitX(px(std::max(x, 0.0f)), cw));
  const int H = ch - kContentMargin;
  if (H < kMinContentHeight) return;

  const bool preview = isChecked("m_CtlShowPreview");
  const bool thumbs = isChecked("m_CtlShowThumb");
  const int T = thumbStripWidth();
  const int xi = px(x);
  const int R = std::max(cw - xi - 6, T);

  PictureBox* active = Pic_Thumb[static_cast<std::size_t>(ActiveBox)];
  active->tag = kNoRepaint;
  SplitX->setGeometry(xi, kPaneTop, kSplitterWidth, H);
  Pic_SplitX->setGeometry(xi, kPaneTop, kSplitterWidth, H);
  const double r = TreeListRatio;
  const int columnWidth = xi == 0 ? 0 : xi - 1;
  Tvw_Dir->setGeometry(2, kPaneTop, columnWidth, px(H * r));
  const int listTop = px(H * r + 51);
  const int listHeight = px((1 - r) * H - 4);
  if (listHeight > 1) Lvw_Files->setGeometry(2, listTop, columnWidth, listHeight);
  SplitY->setGeometry(2, listTop - kSplitterWidth, xi, kSplitterWidth);
  Pic_SplitY->setGeometry(2, listTop - kSplitterWidth, xi <= 2 ? 0 : xi - 2, kSplitterWidth);
  SplitX->raise();
  SplitY->raise();
  Pic_Base->setGeometry(xi + kSplitterWidth, kPaneTop, R, H);

  if (Split_Ty->tag.isEmpty()) parkThumbSplit();
  active->tag.clear();
  placeInsideBase(preview, thumbs, R, T, H);
  placeSplitTy();
  placeScrollColumn(cw, ch);

  const QModelIndex current = Lvw_Files->currentIndex();
  if (current.isValid()) Lvw_Files->scrollTo(current);
  if (QTreeWidgetItem* node = Tvw_Dir->currentItem()) Tvw_Dir->scrollToItem(node);
}

void Frm_Main::ArrangePanes(int group) {
  const bool folder = isChecked("m_CtlShowFolder");
  const bool preview = isChecked("m_CtlShowPreview");
  const bool thumbs = isChecked("m_CtlShowThumb");
  const int T = thumbStripWidth();
  for (QWidget* w : {static_cast<QWidget*>(VScr1), static_cast<QWidget*>(VScr0[0]), static_cast<QWidget*>(VScr0[1]),
                     Pic_VScr[0], Pic_VScr[1], static_cast<QWidget*>(Split_Ty)})
    w->setVisible(thumbs);
  Pic_Image->tag = kNoRepaint;
  Pic_Thumb[0]->tag = kNoRepaint;
  Pic_Thumb[1]->tag = kNoRepaint;
  const Settings& s = globals_.settings;
  Pic_Image->setBackColor(colourOf(s.ViewColor));

  const int cw = client_->width();
  const int ch = client_->height();
  const int H = std::max(0, ch - kContentMargin);
  QWidget* focused = QApplication::focusWidget();
  const auto hadFocus = [focused](QWidget* w) { return focused && (focused == w || w->isAncestorOf(focused)); };
  const bool stripRight = preview && thumbs;

  switch (group) {
    case 2: {
      const bool treeFocused = hadFocus(Tvw_Dir) || hadFocus(Lvw_Files);
      Tvw_Dir->setVisible(folder);
      Lvw_Files->setVisible(folder);
      SplitX->setEnabled(folder);
      SplitX->setVisible(folder);
      SplitY->setVisible(folder);
      Pic_SplitX->setVisible(folder);
      Pic_SplitY->setVisible(folder);
      const int p = px(SplitX->tag.toFloat());
      int baseLeft = 0;
      if (folder) {
        Tvw_Dir->resize(p, Tvw_Dir->height());
        Lvw_Files->resize(p, Lvw_Files->height());
        SplitX->move(p + 2, SplitX->y());
        baseLeft = p + 5;
      } else {
        Tvw_Dir->resize(0, Tvw_Dir->height());
        Lvw_Files->resize(0, Lvw_Files->height());
        SplitX->move(0, SplitX->y());
      }
      int baseWidth = std::max(cw - baseLeft, T + 1);
      if (cw <= SplitX->x()) {
        baseLeft = folder ? cw + 3 : 0;
        baseWidth = folder ? 1 : 0;
      }
      Pic_Base->setGeometry(baseLeft, kPaneTop, baseWidth, H);
      if (Split_Ty->tag.isEmpty()) parkThumbSplit();
      placeInsideBase(preview, thumbs, Pic_Base->width(), T, H);
      Pic_Image->tag.clear();
      Pic_Image->update();
      if (gridExists()) GridDirty = true;
      MoveThumbFocus(0);
      Tvw_Dir->setFocusPolicy(folder ? Qt::StrongFocus : Qt::NoFocus);
      Lvw_Files->setFocusPolicy(folder ? Qt::StrongFocus : Qt::NoFocus);
      if (!folder && treeFocused) {
        if (preview)
          Pic_Image->setFocus();
        else if (thumbs && Pic_Thumb[0]->isVisible())
          Pic_Thumb[0]->setFocus();
      }
      break;
    }
    case 3: {
      if (Pic_Base->width() < T) Pic_Base->resize(T, Pic_Base->height());
      const int R = Pic_Base->width();
      setPreviewPaneSize(R - T, Pic_Base->height());
      if (thumbs) placeThumbBoxes(stripRight ? R - T : 0, stripRight ? T : R, Pic_Base->height());
      if (preview) {
        Pic_Image->show();
        Pic_Image->tag.clear();
        Pic_Image->update();
      } else {
        const bool previewFocused = hadFocus(Pic_Image);
        Pic_Image->hide();
        releasePreview();
        if (previewFocused) {
          if (folder)
            Lvw_Files->setFocus();
          else if (thumbs && Pic_Thumb[0]->isVisible())
            Pic_Thumb[0]->setFocus();
        }
      }
      Pic_Image->setFocusPolicy(preview ? Qt::StrongFocus : Qt::NoFocus);
      if (thumbs) {
        placeSplitTy();
        Pic_Thumb[0]->tag.clear();
        Pic_Thumb[1]->tag.clear();
        if (gridExists()) GridDirty = true;
        MoveThumbFocus(0);
      }
      break;
    }
    case 4: {
      if (Pic_Base->width() < T) Pic_Base->resize(T, Pic_Base->height());
      const int R = Pic_Base->width();
      if (preview) {
        setPreviewPaneSize(R - T, Pic_Base->height());
        Pic_Image->tag.clear();
        Pic_Image->update();
      } else {
        releasePreview();
      }
      placeThumbBoxes(stripRight ? R - T : 0, stripRight ? T : R, Pic_Base->height());
      Pic_Thumb[0]->tag.clear();
      Pic_Thumb[1]->tag.clear();
      if (thumbs) {
        Pic_Thumb[static_cast<std::size_t>(ActiveBox)]->show();
        Pic_Thumb[1]->setVisible(!Split_Ty->tag.isEmpty());
        Pic_Thumb[0]->show();
        placeSplitTy();
        if (gridExists()) {
          GridDirty = true;
          MoveThumbFocus(0);
        } else if (!loading_) {
          startThumbJob();
        }
      } else {
        const bool boxFocused = hadFocus(Pic_Thumb[0]) || hadFocus(Pic_Thumb[1]);
        if (boxFocused) {
          if (folder)
            Lvw_Files->setFocus();
          else if (preview)
            Pic_Image->setFocus();
        }
        Pic_Thumb[0]->hide();
        Pic_Thumb[1]->hide();
      }
      for (PictureBox* b : Pic_Thumb) b->setFocusPolicy(thumbs ? Qt::StrongFocus : Qt::NoFocus);
      break;
    }
    default:
      break;
  }
  placeScrollColumn(cw, ch);
}

void Frm_Main::ArrangeTopBand() {
  const int cw = client_->width();
  Image1->setGeometry(0, 0, cw, kBandHeight);
  const int bw = TBtns[0]->width();
  if (cw <= kBandLeft) return;
  for (int i = 0; i < static_cast<int>(TBtns.size()); ++i) {
    int left = 0;
    if (cw > kWideBand) {
      left = kBandLeft + i * (bw + 5);
    } else if (cw > kNarrowBand) {
      const int d = (kWideBand - cw) / 40;
      left = kBandLeft + i * (bw - d + 4);
    } else {
      left = kBandLeft + i * (bw - 12);
    }
    TBtns[static_cast<std::size_t>(i)]->move(left, kButtonTop);
    TBtns[static_cast<std::size_t>(i)]->raise();
  }
  const int L = TBtns[7]->x();
  const int W = TBtns[7]->width();
  const int V = cw > kBoxesNeedWidth ? cw - (L + W) - 2 : 1;
  Txt_Filter->setGeometry(L + W - 2, kSearchTop, V, Txt_Filter->sizeHint().height());
  Lvw_DirHist->setGeometry(L + W, kPathTop, V, Lvw_DirHist->height());
}

void Frm_Main::onClientResized() {
  if (!isVisible()) return;
  float x = static_cast<float>(SplitX->x());
  SizeControlsX(x);
  LayoutChanged = true;
  ArrangeTopBand();
}

// ---- splitters ----

void Frm_Main::splitXPressed(QPoint) {
  Pic_SplitX->setGeometry(SplitX->x(), SplitX->y(), kSplitterWidth, SplitX->height());
  Pic_SplitX->show();
  Pic_SplitX->raise();
  SplitX->raise();
  splitDragPos_ = SplitX->x();
}

void Frm_Main::splitXDragged(QPoint offset) {
  splitDragPos_ = std::max(reachableSplitX(SplitX->x() + offset.x(), client_->width()), kMinSplitXLeft);
  Pic_SplitX->move(splitDragPos_, Pic_SplitX->y());
}

void Frm_Main::splitXReleased(QPoint) {
  SplitX->tag = QString::number(Pic_SplitX->x());
  float x = static_cast<float>(Pic_SplitX->x());
  SizeControlsX(x);
}

void Frm_Main::splitYPressed(QPoint) {
  Pic_SplitY->setGeometry(SplitY->x(), SplitY->y(), SplitX->x() - 1, kSplitterWidth);
  Pic_SplitY->show();
  Pic_SplitY->raise();
  SplitY->raise();
  splitDragPos_ = SplitY->y();
}

void Frm_Main::splitYDragged(QPoint offset) {
  const int t = SplitY->y() + offset.y();
  const int S = client_->height();
  const int b = StatusBar1->height();
  if (t > kMinSplitYTop && S - (t + 44 - b) > 1) {
    splitDragPos_ = t;
    Pic_SplitY->move(Pic_SplitY->x(), t);
  }
}

void Frm_Main::splitYReleased(QPoint) {
  const int t = splitDragPos_;
  const int S = client_->height();
  const int b = StatusBar1->height();
  if (S - (t + 44 - b) < 1) return;
  SplitY->tag = QString::number(t);
  SplitY->setGeometry(2, t, SplitX->x(), kSplitterWidth);
  Tvw_Dir->setGeometry(2, kPaneTop, Tvw_Dir->width(), t <= kPaneTop ? 1 : t - kPaneTop);
  Lvw_Files->setGeometry(2, t + kSplitterWidth, Lvw_Files->width(), S - (t + 44 - b));
  TreeListRatio = static_cast<float>(t - kPaneTop) / static_cast<float>(S - (b + kPaneTop));
}

void Frm_Main::splitTyPressed(QPoint) {
  Pic_Split_Ty->setGeometry(Pic_Thumb[0]->x(), Split_Ty->y(), Pic_Base->width(), kSplitTyHeight);
  Pic_Split_Ty->show();
  Pic_Split_Ty->raise();
  splitDragPos_ = Split_Ty->y();
}

void Frm_Main::splitTyDragged(QPoint offset) {
  const int t = Split_Ty->y() + offset.y();
  if (t <= Pic_Base->height() - 2) {
    // Above the box's top there is nothing to split.
    splitDragPos_ = std::max(0, t);
    Pic_Split_Ty->move(Pic_Split_Ty->x(), splitDragPos_);
  }
}

void Frm_Main::splitTyReleased(QPoint) {
  const int t = splitDragPos_;
  Split_Ty->tag = QStringLiteral("1");
  Split_Ty->move(Pic_Thumb[0]->x(), t);
  Pic_Thumb[0]->resize(Pic_Thumb[0]->width(), t);
  Pic_Thumb[1]->setGeometry(Pic_Thumb[0]->x(), t + kSplitTyHeight, Pic_Thumb[0]->width(), Pic_Base->height() - t);
  Pic_Split_Ty->hide();
  if (isChecked("m_CtlShowThumb")) Pic_Thumb[1]->show();
  Split_Ty->raise();
  QCoreApplication::processEvents();
  const int active = ActiveBox;
  ActiveBox = 1;
  PaintThumbGrid(1);
  ActiveBox = 0;
  PaintThumbGrid(0);
  ActiveBox = active;
}

}  // namespace corvane8
