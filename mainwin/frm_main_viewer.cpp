// The main window's side of the preview and of the full-screen viewer: the rows, paths and
// selection they ask for, and the hand-over of the display surface between them.

#include "mainwin/frm_main.h"

#include "base/thread_globals.h"
#include "browser/listing.h"
#include "browser/listing_model.h"
#include "mainwin/file_list.h"
#include "mainwin/panes.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QTreeView>

#include <algorithm>

namespace corvane8 {

QString Frm_Main::pathOfModelRow(int modelRow) const { return browse_->pathOfModelRow(modelRow); }

int Frm_Main::modelRowOfListRow(int listRow) const { return browse_->modelRowOfListRow(listRow); }

// ---------------------------------------------------------------------------------------------
// Showing an image

void Frm_Main::ShowInPane(PaneTarget target) {
  PictureBox* other = nullptr;
  if (target == PaneTarget::ThumbBox) other = thumbPane_->activeBox();
  if (target == PaneTarget::Viewer) other = &viewer();
  preview_->ShowInPane(target, other);
}

int Frm_Main::listedCount() const { return browse_->rowCount(); }

void Frm_Main::reshowSelected() {
  const int row = browse_->selectedListRow();
  if (row >= 0) browse_->clickRow(row);
}

// ---------------------------------------------------------------------------------------------
// The viewer

void Frm_Main::openViewerFromEnter() {
  if (browse_->selectedListRow() < 0) return;
  viewer().OpenViewer(StepDirection::None);
}

void Frm_Main::viewerClosed() {
  if (unloaded_) return;
  panes_->ArrangePanes(Pane::Thumbs);
  QCoreApplication::processEvents();
  if (isChecked("m_CtlShowPreview")) Pic_Image->redraw();
}

}  // namespace corvane8
