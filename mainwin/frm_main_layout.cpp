// The main window's top band and its reaction to a new client size; the panes below the band are
// the PaneArranger's.

#include "mainwin/frm_main.h"

#include "mainwin/band_pane.h"
#include "mainwin/main_layout.h"
#include "mainwin/pane_arranger.h"
#include "mainwin/pane_splitters.h"

#include <QComboBox>
#include <QLineEdit>

namespace corvane8 {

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
  panes_->SizeControlsX(x);
  thumbPane_->LayoutChanged = true;
  ArrangeTopBand();
}

}  // namespace corvane8
