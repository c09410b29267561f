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

int Frm_Main::rowCount() const { return sorted_->rowCount(); }

ThumbRow Frm_Main::thumbRow(int listRow) const {
  const ListedFile& f = listing_->model().record(modelRowOfListRow(listRow));
  return {f.name, f.idd};
}

QString Frm_Main::cellText(int listRow, int column) const {
  return listing_->model().text(modelRowOfListRow(listRow), column);
}

QString Frm_Main::statusProperties(int listRow) {
  const int modelRow = modelRowOfListRow(listRow);
  if (DoImageInfo) return ImageInfoText(modelRow);
  return listing_->model().text(modelRow, ListingModel::ColProperties);
}

void Frm_Main::followFocus(int listRow) {
  if (selectedListRow() != listRow) {
    const bool quiet = ItemClickArmed;
    ItemClickArmed = false;
    selectListRow(listRow);
    ItemClickArmed = quiet;
  }
  const int modelRow = modelRowOfListRow(listRow);
  CurSelItem = modelRow;
  listing_->RememberSelection(listing_->FolderX, listing_->model().record(modelRow).name);

  const QModelIndex current = sorted_->index(listRow, 0);
  const QRect r = Lvw_Files->visualRect(current);
  if (r.top() < 20 || Lvw_Files->viewport()->height() < r.top() + 20) Lvw_Files->scrollTo(current);
}

void Frm_Main::clickRow(int listRow) {
  ItemClickArmed = true;
  itemClick(listRow);
}

bool Frm_Main::paneShown(Pane pane) const {
  switch (pane) {
    case Pane::Folder:
      return isChecked("m_CtlShowFolder");
    case Pane::Preview:
      return isChecked("m_CtlShowPreview");
    case Pane::Thumbs:
      return isChecked("m_CtlShowThumb");
  }
  return false;
}

void Frm_Main::captionMenu() {
  const int modelRow = CurSelItem;
  QAction* tag = command(QStringLiteral("m_TagImage"));
  if (modelRow >= 0 && modelRow < listing_->model().size())
    tag->setText(listing_->model().record(modelRow).tagged ? QStringLiteral("&Untag image")
                                                           : QStringLiteral("&Tag image"));
  const char* hidden[] = {"m_ImgInfo", "m_Scan", "m_Exit"};
  for (const char* k : hidden) command(QString::fromLatin1(k))->setVisible(false);
  for (const char* k : {"m_FileSaveAs", "m_FileSave"}) enableHandled(k, surface_.hasSurface());
  menuFile_->exec(QCursor::pos());
  for (const char* k : hidden) command(QString::fromLatin1(k))->setVisible(true);
}

void Frm_Main::typeAhead(QChar letter) {
  const int n = sorted_->rowCount();
  const ListingModel& m = listing_->model();
  for (int i = 0; i < n; ++i) {
    if (!m.text(modelRowOfListRow(i), ListingModel::ColFilename)
             .startsWith(letter, Qt::CaseInsensitive))
      continue;
    selectListRow(i);
    ItemClickArmed = true;
    itemClick(i);
    return;
  }
}

}  // namespace corvane8
