// The main window as the thumbnail pane's host: the file list's rows in list order, the selection
// that follows the grid's focus, and the file menu at a thumbnail's caption.

#include "mainwin/frm_main.h"

#include "browser/listing.h"
#include "browser/listing_model.h"
#include "mainwin/file_list.h"
#include "mainwin/panes.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QTreeView>

namespace corvane8 {

int Frm_Main::rowCount() const { return browse_->rowCount(); }

ThumbRow Frm_Main::thumbRow(int listRow) const {
  const ListedFile& f = listing().model().record(browse_->modelRowOfListRow(listRow));
  // A row of another folder (the tagged list) is handed on by its full path.
  return {f.folder.empty() ? f.name : pathOfRow(f, f.folder), f.idd};
}

QString Frm_Main::cellText(int listRow, int column) const {
  return browse_->cellText(listRow, column);
}

QString Frm_Main::statusProperties(int listRow) {
  const int modelRow = browse_->modelRowOfListRow(listRow);
  if (preview_->doImageInfoFlag()) return preview_->ImageInfoText(modelRow);
  return listing().model().text(modelRow, ListingModel::ColProperties);
}

bool Frm_Main::paneShown(ThumbPaneHost::Pane pane) const {
  switch (pane) {
    case ThumbPaneHost::Pane::Folder:
      return isChecked("m_CtlShowFolder");
    case ThumbPaneHost::Pane::Preview:
      return isChecked("m_CtlShowPreview");
    case ThumbPaneHost::Pane::Thumbs:
      return isChecked("m_CtlShowThumb");
  }
  return false;
}

void Frm_Main::captionMenu() {
  const int modelRow = browse_->CurSelItem;
  QAction* tag = command(QStringLiteral("m_TagImage"));
  if (modelRow >= 0 && modelRow < listing().model().size())
    tag->setText(listing().model().record(modelRow).tagged ? QStringLiteral("&Untag image")
                                                           : QStringLiteral("&Tag image"));
  const char* hidden[] = {"m_ImgInfo", "m_Scan", "m_Exit"};
  for (const char* k : hidden) command(QString::fromLatin1(k))->setVisible(false);
  for (const char* k : {"m_FileSaveAs", "m_FileSave"})
    commandSet_->enableHandled(k, preview_->surface().hasSurface());
  commandSet_->fileMenu()->exec(QCursor::pos());
  for (const char* k : hidden) command(QString::fromLatin1(k))->setVisible(true);
}

}  // namespace corvane8
