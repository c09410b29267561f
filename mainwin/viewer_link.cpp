/*
 * Answers the full-screen viewer's ViewerHost questions by forwarding them to the file list,
 * preview, thumbnail pane and command set. The viewer counts items from 1, and list rows count
 * from 0, so each index method shifts by one. The viewer is built on the first call to viewer()
 * and deleted with the link.
 */
#include "mainwin/viewer_link.h"

#include "browser/listing_model.h"
#include "mainwin/browse_pane.h"
#include "mainwin/command_set.h"
#include "mainwin/preview_pane.h"
#include "mainwin/thumb_pane.h"

#include <QAction>

#include <algorithm>

namespace corvane8 {

ViewerLink::ViewerLink(Parts parts, QWidget* owner, std::function<void()> closed)
    : parts_(parts), owner_(owner), closed_(std::move(closed)) {}

ViewerLink::~ViewerLink() { delete viewer_; }

Frm_Zoom& ViewerLink::viewer() {
  // Only viewer() creates the viewer; viewerOpen and closeViewer just test the pointer, so they
  // never build one.
  if (!viewer_) viewer_ = new Frm_Zoom(*this, owner_);
  return *viewer_;
}

bool ViewerLink::viewerOpen() const { return viewer_ && viewer_->isVisible(); }

void ViewerLink::closeViewer() {
  if (viewer_) viewer_->closeViewer();
}

int ViewerLink::itemCount() const { return parts_.browse.rowCount(); }

// List row 0 becomes viewer index 1.
int ViewerLink::selectedIndex() const { return parts_.browse.currentListRow() + 1; }

void ViewerLink::selectItem(int index) {
  BrowsePane& browse = parts_.browse;
  // Indexes outside 1..rowCount are ignored. Index 1 selects list row 0.
  if (index < 1 || index > browse.rowCount()) return;
  browse.selectQuietly(index - 1);
  // CurSelItem holds the model row mapped from the list row, not the list row itself.
  browse.CurSelItem = browse.modelRowOfListRow(index - 1);
  // The thumbnail focus follows, so the grid keeps this item when the viewer closes.
  parts_.thumbs.setActiveFocus(index - 1);
}

QString ViewerLink::itemName(int index) const {
  return parts_.browse.cellText(index - 1, ListingModel::ColFilename);
}

QString ViewerLink::itemPath(int index) const {
  return parts_.browse.pathOfModelRow(parts_.browse.modelRowOfListRow(index - 1));
}

QString ViewerLink::itemSizeText(int index) const {
  return parts_.browse.cellText(index - 1, ListingModel::ColSize);
}

QString ViewerLink::itemPropertiesText(int index) const {
  return parts_.browse.cellText(index - 1, ListingModel::ColProperties);
}

QString ViewerLink::folderPath() const { return parts_.browse.folderPath(); }

void ViewerLink::fillSelectedImageInfo() { parts_.preview.fillSelectedImageInfo(); }

void ViewerLink::showInViewer() {
  parts_.preview.ShowInPane(PreviewPane::PaneTarget::Viewer, &viewer());
}

void ViewerLink::setMultiSelect(bool on) { parts_.browse.setMultiSelect(on); }

void ViewerLink::setActiveFocusIndex(int cellIndex) {
  // Negative cell indexes clamp to 0, so -1 focuses the first cell.
  parts_.thumbs.setActiveFocus(std::max(0, cellIndex));
}

FitMode ViewerLink::viewType() const { return parts_.preview.fit(); }

void ViewerLink::setViewType(FitMode fit) {
  parts_.preview.setFit(fit);
  // Each fit menu command is checked only when it matches `fit`, so the chosen mode's item ends up
  // checked and the other three unchecked.
  const std::pair<const char*, FitMode> fits[] = {{"m_ImgFitN", FitMode::Normal},
                                                  {"m_ImgFitA", FitMode::Auto},
                                                  {"m_ImgFitW", FitMode::Width},
                                                  {"m_ImgFitH", FitMode::Height}};
  for (const auto& [key, type] : fits)
    parts_.commands.command(QString::fromLatin1(key))->setChecked(fit == type);
}

ZoomValue ViewerLink::previewZoom() const { return parts_.preview.zoom(); }

void ViewerLink::setPreviewZoom(ZoomValue zoom) { parts_.preview.setZoom(zoom); }

void ViewerLink::showZoomStatus() { parts_.preview.showZoomStatus(); }

bool ViewerLink::canDeleteFiles() const {
  return parts_.commands.handled(QStringLiteral("m_FileDelete"));
}

// Returns false when no delete work was set.
bool ViewerLink::deleteSelectedFiles(QWidget* owner) { return deleteFiles_ && deleteFiles_(owner); }

void ViewerLink::viewerClosed() {
  // The preview takes its surface back before `closed_` runs, so the callback sees the preview
  // whole again.
  parts_.preview.takeSurfaceBack();
  closed_();
}

DisplaySurface& ViewerLink::surface() { return parts_.preview.surface(); }

}  // namespace corvane8
