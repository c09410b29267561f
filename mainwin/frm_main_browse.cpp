// The main window as the browsing side's host: what the thumbnail pane and the preview do when a
// folder is listed, clicked or sorted, the file list's menu, and the window's event filter that
// hands each control's events to the pane that owns it.

#include "mainwin/frm_main.h"

#include "browser/dir_tree.h"

#include "browser/listing.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

namespace corvane8 {

void Frm_Main::clearForListing() {
  // Nothing of the old listing survives: the thumbnail pane goes back to its rest layout without
  // its grid, pictures and focus (an empty or unreadable folder starts no job, so nothing else
  // would wipe the last folder's thumbnails); the preview, the progress and the listing's panels
  // are cleared.
  commandSet_->enableFileCommands(false);
  thumbPane_->clearForListing();
  Pic_Image->update();
  setPanelText(3, QString());
  setPanelText(5, QString());
  StatusBar1->clearProgress();
  preview_->releasePreview();
  Pic_Image->clearCanvas();
}

void Frm_Main::clearPreview() {
  preview_->releasePreview();
  Pic_Image->clearCanvas();
  // Save, Save As and Copy go off with the picture they would act on.
  imageChanged();
}

void Frm_Main::folderListed(bool resetGridScroll) {
  commandSet_->enableFileCommands(true);
  thumbPane_->setResetScroll(resetGridScroll);
}

void Frm_Main::thumbFocusTo(int listRow, bool move) {
  const int before = thumbPane_->focusIndex(thumbPane_->ActiveBox);
  thumbPane_->setActiveFocus(listRow);
  if (move && before != listRow) thumbPane_->MoveThumbFocus();
}

void Frm_Main::listOrderChanged(int selectedRow) {
  thumbPane_->rebuildFiles();
  thumbPane_->GridDirty = true;
  if (isChecked("m_CtlShowThumb")) {
    if (selectedRow >= 0) thumbPane_->setActiveFocus(selectedRow);
    thumbPane_->MoveThumbFocus();
  }
}

void Frm_Main::fileListMenu(const QPoint& globalPos) {
  const int listRow = browse_->selectedListRow();
  if (listRow < 0) return;
  QAction* scan = command(QStringLiteral("m_Scan"));
  QAction* exit = command(QStringLiteral("m_Exit"));
  scan->setVisible(false);
  exit->setVisible(false);
  const int row = browse_->modelRowOfListRow(listRow);
  command(QStringLiteral("m_TagImage"))
      ->setText(listing().model().record(row).tagged ? QStringLiteral("&UnTag image")
                                                     : QStringLiteral("&Tag image"));
  // Save and Save As need a rendered image.
  commandSet_->refresh([](Enabling rule) { return rule == Enabling::ImageShown; });
  commandSet_->fileMenu()->exec(globalPos);
  scan->setVisible(true);
  exit->setVisible(true);
}

void Frm_Main::folderMenu(const QPoint& globalPos) {
  // The menu acts on the node under the pointer; drives cannot be copied, moved, deleted or renamed.
  QTreeWidget* tree = folderTree();
  QTreeWidgetItem* at = tree->itemAt(tree->viewport()->mapFromGlobal(globalPos));
  files_->commands().setCommandTarget(at != tree->currentItem() ? at : nullptr);
  const QTreeWidgetItem* target = files_->commands().commandTarget();
  const bool drive = !target || DirTree::tagOf(target) == QLatin1String("Root");
  for (const char* k : {"m_FolderCopyTo", "m_FolderMoveTo", "m_FolderDelete", "m_FolderRename"})
    commandSet_->enableHandled(k, !drive);
  commandSet_->folderMenu()->popup(globalPos);
}

// ---------------------------------------------------------------------------------------------
// Events

void Frm_Main::showPaneIndicator(QObject* focused) {
  struct Pane {
    QObject* control;
    const char* text;
    const char* image;
  };
  const Pane panes[] = {{folderTree(), "Folder", "tree"},
                        {fileList(), "Files", "flist"},
                        {Pic_Image, "Image", "docs"},
                        {thumbPane_->box(0), "Thumbs", "thumbs"},
                        {thumbPane_->box(1), "Thumbs", "thumbs"},
                        {searchBox(), "Search", "pin"},
                        {searchBox()->lineEdit(), "Search", "pin"},
                        {pathBox(), "History", "tree"}};
  for (const Pane& p : panes) {
    if (p.control != focused) continue;
    setPanelText(2, QString::fromLatin1(p.text));
    const auto it = images_.find(QString::fromLatin1(p.image));
    StatusBar1->setPanelIcon(2, it == images_.end() ? QIcon() : it->second);
    return;
  }
}

bool Frm_Main::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && thumbPane_->boxEvent(watched, event)) return true;
  if (watched == Pic_Base && event->type() == QEvent::MouseButtonPress) {
    if (fileList()->isVisible()) fileList()->setFocus(Qt::MouseFocusReason);
    return true;
  }
  switch (event->type()) {
    case QEvent::Resize:
      if (watched == client_) onClientResized();
      break;
    case QEvent::KeyPress:
      if (handleKey(watched, static_cast<QKeyEvent*>(event))) return true;
      break;
    case QEvent::ContextMenu:
      // The Menu key: the window system asks the focused control for its own menu before the key
      // itself arrives, and that menu would then take the key. The key opens the File menu
      // through the key table wherever the focus is; a right click keeps the control's own menu.
      if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard)
        return true;
      break;
    case QEvent::FocusIn:
      showPaneIndicator(watched);
      break;
    default:
      break;
  }
  // While the window is taken down (a pane waiting for its job lets events run) the browsing side
  // may be gone already.
  if (browse_ && browse_->widgetEvent(watched, event)) return true;
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace corvane8
