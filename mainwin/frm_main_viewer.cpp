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

QString Frm_Main::pathOfModelRow(int modelRow) const {
  const std::string& name = listing_->model().record(modelRow).name;
  std::string path = listing_->FolderX;
  if (path.empty() || path.back() != '/') path += '/';
  return QFile::decodeName(QByteArray::fromStdString(path + name));
}

int Frm_Main::selectedListRow() const {
  const QModelIndex current = Lvw_Files->currentIndex();
  if (!current.isValid() || !Lvw_Files->selectionModel()->isSelected(current)) return -1;
  return current.row();
}

const Settings& Frm_Main::settings() const { return globals_.settings; }

// ---------------------------------------------------------------------------------------------
// Showing an image

void Frm_Main::onPreviewTimer() {
  if (CurSelItem >= 0) preview_->ShowInPane(PaneTarget::Preview);
}

void Frm_Main::ShowInPane(PaneTarget target) {
  PictureBox* other = nullptr;
  if (target == PaneTarget::ThumbBox) other = Pic_Thumb[static_cast<std::size_t>(ActiveBox)];
  if (target == PaneTarget::Viewer) other = &viewer();
  preview_->ShowInPane(target, other);
}

void Frm_Main::enableHandled(const char* key, bool enable) {
  QAction* a = command(QString::fromLatin1(key));
  a->setEnabled(enable && handledCommands_.count(a->objectName()) > 0);
}

int Frm_Main::listedCount() const { return sorted_->rowCount(); }

void Frm_Main::reshowSelected() {
  const int row = selectedListRow();
  if (row >= 0) {
    ItemClickArmed = true;
    itemClick(row);
  }
}

// ---------------------------------------------------------------------------------------------
// The viewer's host

Frm_Zoom& Frm_Main::viewer() {
  if (!viewer_) viewer_ = new Frm_Zoom(*this, this);
  return *viewer_;
}

bool Frm_Main::viewerOpen() const { return viewer_ && viewer_->isVisible(); }

void Frm_Main::openViewerFromEnter() {
  if (selectedListRow() < 0) return;
  viewer().OpenViewer(StepDirection::None);
}

int Frm_Main::itemCount() const { return sorted_->rowCount(); }

int Frm_Main::selectedIndex() const {
  const QModelIndex current = Lvw_Files->currentIndex();
  return current.isValid() ? current.row() + 1 : 0;
}

void Frm_Main::selectItem(int index) {
  if (index < 1 || index > sorted_->rowCount()) return;
  const bool armed = ItemClickArmed;
  ItemClickArmed = false;
  selectListRow(index - 1);
  ItemClickArmed = armed;
  CurSelItem = modelRowOfListRow(index - 1);
  // The thumbnail focus follows, so the grid keeps this item when the viewer closes.
  boxes_[static_cast<std::size_t>(ActiveBox)].FocusIndex = index - 1;
}

QString Frm_Main::itemName(int index) const {
  return listing_->model().text(modelRowOfListRow(index - 1), ListingModel::ColFilename);
}

QString Frm_Main::itemSizeText(int index) const {
  return listing_->model().text(modelRowOfListRow(index - 1), ListingModel::ColSize);
}

QString Frm_Main::itemPropertiesText(int index) const {
  return listing_->model().text(modelRowOfListRow(index - 1), ListingModel::ColProperties);
}

QString Frm_Main::folderPath() const {
  return QFile::decodeName(QByteArray::fromStdString(listing_->FolderX));
}

void Frm_Main::fillSelectedImageInfo() { preview_->fillSelectedImageInfo(); }

void Frm_Main::showInViewer() { ShowInPane(PaneTarget::Viewer); }

void Frm_Main::setMultiSelect(bool on) {
  const auto mode = on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
  if (Lvw_Files->selectionMode() != mode) Lvw_Files->setSelectionMode(mode);
}

void Frm_Main::setActiveFocusIndex(int cellIndex) {
  boxes_[static_cast<std::size_t>(ActiveBox)].FocusIndex = std::max(0, cellIndex);
}

void Frm_Main::setViewType(FitMode fit) {
  preview_->setFit(fit);
  const std::pair<const char*, FitMode> fits[] = {{"m_ImgFitN", FitMode::Normal},
                                                  {"m_ImgFitA", FitMode::Auto},
                                                  {"m_ImgFitW", FitMode::Width},
                                                  {"m_ImgFitH", FitMode::Height}};
  for (const auto& [key, type] : fits) command(QString::fromLatin1(key))->setChecked(fit == type);
}

bool Frm_Main::canDeleteFiles() const {
  return handledCommands_.count(QStringLiteral("m_FileDelete")) > 0;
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
