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

const Settings& Frm_Main::settings() const { return globals_.settings; }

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
// The viewer's host

Frm_Zoom& Frm_Main::viewer() {
  if (!viewer_) viewer_ = new Frm_Zoom(*this, this);
  return *viewer_;
}

bool Frm_Main::viewerOpen() const { return viewer_ && viewer_->isVisible(); }

void Frm_Main::openViewerFromEnter() {
  if (browse_->selectedListRow() < 0) return;
  viewer().OpenViewer(QString());
}

int Frm_Main::itemCount() const { return browse_->rowCount(); }

int Frm_Main::selectedIndex() const { return browse_->currentListRow() + 1; }

void Frm_Main::selectItem(int index) {
  if (index < 1 || index > browse_->rowCount()) return;
  browse_->selectQuietly(index - 1);
  browse_->CurSelItem = browse_->modelRowOfListRow(index - 1);
  // The thumbnail focus follows, so the grid keeps this item when the viewer closes.
  thumbPane_->setActiveFocus(index - 1);
}

QString Frm_Main::itemName(int index) const {
  return browse_->cellText(index - 1, ListingModel::ColFilename);
}

QString Frm_Main::itemSizeText(int index) const {
  return browse_->cellText(index - 1, ListingModel::ColSize);
}

QString Frm_Main::itemPropertiesText(int index) const {
  return browse_->cellText(index - 1, ListingModel::ColProperties);
}

QString Frm_Main::folderPath() const { return browse_->folderPath(); }

void Frm_Main::fillSelectedImageInfo() { preview_->fillSelectedImageInfo(); }

void Frm_Main::showInViewer() { ShowInPane(PaneTarget::Viewer); }

void Frm_Main::setMultiSelect(bool on) { browse_->setMultiSelect(on); }

void Frm_Main::setActiveFocusIndex(int cellIndex) {
  thumbPane_->setActiveFocus(std::max(0, cellIndex));
}

void Frm_Main::setViewType(const QString& fit) {
  preview_->setFit(fit);
  const std::pair<const char*, const char*> fits[] = {{"m_ImgFitN", "FitNormal"},
                                                      {"m_ImgFitA", "FitAuto"},
                                                      {"m_ImgFitW", "FitWidth"},
                                                      {"m_ImgFitH", "FitHeight"}};
  for (const auto& [key, type] : fits)
    command(QString::fromLatin1(key))->setChecked(fit == QLatin1String(type));
}

bool Frm_Main::canDeleteFiles() const {
  return commandSet_->handled(QStringLiteral("m_FileDelete"));
}

bool Frm_Main::deleteSelectedFiles(QWidget*) {
  // Deleting files comes with the file operations; until then nothing is deleted.
  return false;
}

bool Frm_Main::canOpenOptions() const { return false; }

void Frm_Main::openOptions(QWidget*) {}

void Frm_Main::viewerClosed() {
  preview_->takeSurfaceBack();
  if (unloaded_) return;
  ArrangePanes(4);
  QCoreApplication::processEvents();
  if (isChecked("m_CtlShowPreview")) Pic_Image->redraw();
}

}  // namespace corvane8
