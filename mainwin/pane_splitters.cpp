/*
 * Builds the two drag bars and the two invisible handles inside the client widget, and turns each
 * handle's press, drag and release into bar movement. A press puts the bar over its handle, drags
 * move only the bar, and a release records the bar's place in the handle's tag and hands it to the
 * host to lay the panes out. Both splitters share splitDragPos_, so only one drag is tracked at a
 * time.
 */
#include "mainwin/pane_splitters.h"

#include "mainwin/main_layout.h"
#include "mainwin/panes.h"

#include <algorithm>

namespace corvane8 {

namespace {

// The folder side cannot be dragged narrower than this.
constexpr int kMinSplitXLeft = 100;
// SplitY's drag must stay below this y.
constexpr int kMinSplitYTop = 48;
constexpr int kSplitterWidth = MainLayout::kSplitterWidth;

}  // namespace

PaneSplitters::PaneSplitters(QWidget* client, Host host) : client_(client), host_(std::move(host)) {
  Pic_SplitX =
      new SplitterBar(QStringLiteral("Pic_SplitX"), SplitterBar::Look::RaisedEdge, client_);
  Pic_SplitY =
      new SplitterBar(QStringLiteral("Pic_SplitY"), SplitterBar::Look::RaisedEdge, client_);
  // Disabled, the bars receive no mouse input; only the handles react to the mouse.
  Pic_SplitX->setEnabled(false);
  Pic_SplitY->setEnabled(false);
  SplitX = new SplitterHandle(QStringLiteral("SplitX"), Qt::Horizontal, SplitterBar::Look::None,
                              client_);
  SplitY =
      new SplitterHandle(QStringLiteral("SplitY"), Qt::Vertical, SplitterBar::Look::None, client_);
  connect(SplitX, &SplitterHandle::pressed, this, &PaneSplitters::splitXPressed);
  connect(SplitX, &SplitterHandle::dragged, this, &PaneSplitters::splitXDragged);
  connect(SplitX, &SplitterHandle::released, this, &PaneSplitters::splitXReleased);
  connect(SplitY, &SplitterHandle::pressed, this, &PaneSplitters::splitYPressed);
  connect(SplitY, &SplitterHandle::dragged, this, &PaneSplitters::splitYDragged);
  connect(SplitY, &SplitterHandle::released, this, &PaneSplitters::splitYReleased);
}

void PaneSplitters::splitXPressed(QPoint) {
  Pic_SplitX->setGeometry(SplitX->x(), SplitX->y(), kSplitterWidth, SplitX->height());
  Pic_SplitX->show();
  Pic_SplitX->raise();
  // The handle is raised above its bar so it keeps receiving the drag's mouse events.
  SplitX->raise();
  splitDragPos_ = SplitX->x();
}

void PaneSplitters::splitXDragged(QPoint offset) {
  // The handle does not move during the drag, so its x plus the pointer offset is the pointer's x
  // in the client. With the handle at 200 and an offset of -150, that gives 50, which is then
  // raised to 100.
  splitDragPos_ = std::max(MainLayout::reachableSplitX(SplitX->x() + offset.x(), client_->width()),
                           kMinSplitXLeft);
  Pic_SplitX->move(splitDragPos_, Pic_SplitX->y());
}

void PaneSplitters::splitXReleased(QPoint) {
  // Records the bar's x, not the handle's; the host's layout moves the handle, and ArrangePanes
  // reads this tag.
  SplitX->tag = QString::number(Pic_SplitX->x());
  host_.splitXReleased(static_cast<float>(Pic_SplitX->x()));
}

void PaneSplitters::splitYPressed(QPoint) {
  // The bar spans the folder side, up to just left of SplitX.
  Pic_SplitY->setGeometry(SplitY->x(), SplitY->y(), SplitX->x() - 1, kSplitterWidth);
  Pic_SplitY->show();
  Pic_SplitY->raise();
  SplitY->raise();
  splitDragPos_ = SplitY->y();
}

void PaneSplitters::splitYDragged(QPoint offset) {
  const int t = SplitY->y() + offset.y();
  const int S = client_->height();
  const int b = host_.statusHeight();
  // A move is taken only while the list below would stay more than 1 px high. Otherwise the bar
  // stays at its last accepted place.
  if (t > kMinSplitYTop && S - (t + 44 - b) > 1) {
    splitDragPos_ = t;
    Pic_SplitY->move(Pic_SplitY->x(), t);
  }
}

void PaneSplitters::splitYReleased(QPoint) {
  const int t = splitDragPos_;
  const int S = client_->height();
  const int b = host_.statusHeight();
  // A release that would leave the list under 1 px high is dropped, and the old split stays.
  if (S - (t + 44 - b) < 1) return;
  SplitY->tag = QString::number(t);
  SplitY->setGeometry(2, t, SplitX->x(), kSplitterWidth);
  host_.splitYReleased(t);
}

}  // namespace corvane8
