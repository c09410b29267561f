// The main window's browsing: listing a folder into the file list, the file list's clicks, sorts
// and menu, the tree's node click, the folder and search histories, and the window's own keys.

#include "mainwin/frm_main.h"

#include "base/thread_globals.h"
#include "browser/dir_tree.h"
#include "browser/listing.h"
#include "browser/listing_text.h"
#include "mainwin/file_list.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

namespace corvane8 {

namespace {

bool folderExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Listing

void Frm_Main::ListFolder(const std::string& nodeKey) {
  if (listingInProgress_) {
    queuedListing_ = nodeKey;
    if (scan_) scan_->cancel();  // the folder being read is not wanted any more
    return;
  }
  listingInProgress_ = true;
  runListings(nodeKey);
}

void Frm_Main::runListings(std::optional<std::string> next) {
  while (next) {
    const std::string key = std::move(*next);
    queuedListing_.reset();
    if (listFolderNow(key)) return;  // scanFinished goes on from here
    next = std::exchange(queuedListing_, std::nullopt);
  }
  listingInProgress_ = false;
}

bool Frm_Main::listFolderNow(const std::string& nodeKey) {
  // 1.-3. Nothing of the old listing survives: the thumbnail pane goes back to its rest layout
  // without its grid, pictures and focus (an empty or unreadable folder starts no job, so nothing
  // else would wipe the last folder's thumbnails); the preview, the progress and the listing's
  // panels are cleared.
  EnableFileCommands(false);
  thumbPane_->clearForListing();
  Pic_Image->update();
  setPanelText(3, QString());
  setPanelText(5, QString());
  StatusBar1->clearProgress();
  preview_->releasePreview();
  Pic_Image->clearCanvas();

  // 4.-5. Multi-selection is off while the list fills; the running job stops first.
  Lvw_Files->setSelectionMode(QAbstractItemView::SingleSelection);
  thumbPane_->stopJob();
  if (queuedListing_)
    return false;  // another folder was asked for while the job stopped: it is next
  CurSelItem = -1;

  std::optional<FolderScan> scan = listing_->BeginListing(nodeKey, Txt_Filter->currentText());
  Lvw_Files->viewport()->update();
  if (!scan) return false;
  // The list's order is made with the rows: by name for a list not sorted yet.
  scan->sortColumn = sortedMode_ ? sorted_->sortColumn() : ListingModel::ColFilename;
  scan->sortOrder = sortedMode_ ? sorted_->sortOrder() : Qt::AscendingOrder;

  // The folder is read on its own thread. A small folder is done within the wait and fills the
  // list at once; a big one lets the window go on and fills it when the scan says it is done.
  const std::uint64_t generation = ++scanGeneration_;
  auto task = std::make_unique<BackgroundScan>(std::move(*scan), [this, generation] {
    QMetaObject::invokeMethod(
        this, [this, generation] { scanFinished(generation); }, Qt::QueuedConnection);
  });
  if (listingWait_.count() <= 0 || !task->waitFor(listingWait_)) {
    scan_ = std::move(task);
    return true;
  }
  applyListing(task->take());
  return false;
}

void Frm_Main::scanFinished(std::uint64_t generation) {
  if (!scan_ || generation != scanGeneration_) return;  // a scan that was already taken
  const std::unique_ptr<BackgroundScan> task = std::move(scan_);
  FolderScan scan = task->take();
  if (!queuedListing_ && !scan.cancelled) applyListing(std::move(scan));
  runListings(std::exchange(queuedListing_, std::nullopt));
}

void Frm_Main::applyListing(FolderScan scan) {
  const bool thumbs = isChecked("m_CtlShowThumb");
  const ListFolderOutcome out = listing_->FinishListing(std::move(scan), thumbs);
  Lvw_Files->viewport()->update();
  if (out.result != ListFolderOutcome::Result::Listed) return;

  EnableFileCommands(true);
  thumbPane_->setResetScroll(out.resetGridScroll);
  folderHistory_.AddToHistory(listing_->FolderX);
  setPanelText(3, out.panel3);

  if (!sortedMode_) {
    Lvw_Files->clearSelection();
    sortColumn_ = 0;
    sortOrder_ = Qt::AscendingOrder;
    sorted_->sort(sortColumn_, sortOrder_);
    sortedMode_ = true;
  }

  // RestoreSelection: the remembered row is selected and acted on as a click.
  if (out.selectRow >= 0) {
    const int listRow = listRowOfModelRow(out.selectRow);
    Lvw_Files->clearSelection();
    selectListRow(listRow);
    ItemClickArmed = true;
    itemClick(listRow);
  } else {
    Lvw_Files->clearSelection();
  }

  if (out.startThumbJob)
    startThumbJob();
  else
    setPanelText(5, out.panel5);
}

void Frm_Main::startThumbJob() {
  if (!ThumbsAllowed || listing_->model().size() == 0) return;
  // IDD becomes the list position now: the grid shows the thumbnails in list order.
  std::vector<int> order(static_cast<std::size_t>(sorted_->rowCount()));
  for (int i = 0; i < static_cast<int>(order.size()); ++i)
    order[static_cast<std::size_t>(i)] = modelRowOfListRow(i);
  listing_->model().renumber(order);
  thumbPane_->startJob(listing_->FolderX);
}

int Frm_Main::listRowOfModelRow(int modelRow) const {
  return sorted_->mapFromSource(listing_->model().index(modelRow, 0)).row();
}

int Frm_Main::modelRowOfListRow(int listRow) const {
  return sorted_->mapToSource(sorted_->index(listRow, 0)).row();
}

void Frm_Main::selectListRow(int listRow) {
  const QModelIndex index = sorted_->index(listRow, 0);
  if (!index.isValid()) return;
  Lvw_Files->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  Lvw_Files->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

std::string Frm_Main::selectedNodeKey() const { return DirTree::keyOf(Tvw_Dir->currentItem()); }

// ---------------------------------------------------------------------------------------------
// The file list

void Frm_Main::columnHeaderClick(int column) {
  if (listing_->model().size() == 0) return;
  Lvw_Files->setUpdatesEnabled(false);
  sortedMode_ = false;
  const QModelIndex current = Lvw_Files->currentIndex();
  const int currentModelRow = current.isValid() ? sorted_->mapToSource(current).row() : -1;
  const bool wasSelected = current.isValid() && Lvw_Files->selectionModel()->isSelected(current);
  Lvw_Files->clearSelection();

  // The order flips on every click, also when another column was sorted before.
  sortColumn_ = column;
  sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  sorted_->sort(sortColumn_, sortOrder_);
  sortedMode_ = true;

  if (currentModelRow >= 0 && wasSelected) {
    const QModelIndex again = sorted_->mapFromSource(listing_->model().index(currentModelRow, 0));
    Lvw_Files->selectionModel()->select(again,
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  Lvw_Files->setUpdatesEnabled(true);
  QCoreApplication::processEvents();

  thumbPane_->rebuildFiles();
  thumbPane_->GridDirty = true;
  if (isChecked("m_CtlShowThumb")) {
    const QModelIndex now = Lvw_Files->currentIndex();
    if (now.isValid() && Lvw_Files->selectionModel()->isSelected(now))
      thumbPane_->setActiveFocus(now.row());
    thumbPane_->MoveThumbFocus();
  }
}

void Frm_Main::itemClick(int listRow) {
  if (!ItemClickArmed) return;
  const int modelRow = modelRowOfListRow(listRow);
  if (modelRow < 0) {
    ItemClickArmed = false;
    return;
  }
  CurSelItem = modelRow;
  if (!Tmr_LvwClick.isActive() && isChecked("m_CtlShowPreview")) Tmr_LvwClick.start();

  const int before = thumbPane_->focusIndex(thumbPane_->ActiveBox);
  thumbPane_->setActiveFocus(listRow);
  const ListingModel& model = listing_->model();
  if (isChecked("m_CtlShowThumb") && isChecked("m_CtlShowFolder")) {
    if (before != listRow) thumbPane_->MoveThumbFocus();
  } else {
    QString properties = model.text(modelRow, ListingModel::ColProperties);
    if (properties.isEmpty()) properties = preview_->ImageInfoText(modelRow);
    setPanelText(5, QStringLiteral("# ") + QString::number(listRow + 1) + QStringLiteral(" - ") +
                        model.text(modelRow, ListingModel::ColFilename) + QStringLiteral("  ") +
                        model.text(modelRow, ListingModel::ColSize) + QStringLiteral(" bytes  ") +
                        properties);
  }
  const std::string& name = model.record(modelRow).name;
  listing_->LastFile = name;
  listing_->RememberSelection(listing_->FolderX, name);
  ItemClickArmed = false;
}

void Frm_Main::fileListMenu(const QPoint& globalPos) {
  const QModelIndex current = Lvw_Files->currentIndex();
  if (!current.isValid() || !Lvw_Files->selectionModel()->isSelected(current)) return;
  QAction* scan = command(QStringLiteral("m_Scan"));
  QAction* exit = command(QStringLiteral("m_Exit"));
  scan->setVisible(false);
  exit->setVisible(false);
  const int row = sorted_->mapToSource(current).row();
  command(QStringLiteral("m_TagImage"))
      ->setText(listing_->model().record(row).tagged ? QStringLiteral("&UnTag image")
                                                     : QStringLiteral("&Tag image"));
  // Save and Save As need a rendered image.
  refreshCommands([](Enabling rule) { return rule == Enabling::ImageShown; });
  menuFile_->exec(globalPos);
  scan->setVisible(true);
  exit->setVisible(true);
}

// ---------------------------------------------------------------------------------------------
// The tree

void Frm_Main::nodeClick(QTreeWidgetItem* node) {
  if (!node) return;
  const std::string key = DirTree::keyOf(node);
  if (key.empty()) return;
  ThumbsAllowed = true;

  // Only the folder last clicked shows the open folder; drives keep their pictures.
  const QString closed = QStringLiteral("closed");
  std::vector<QTreeWidgetItem*> pending;
  for (int i = 0; i < Tvw_Dir->topLevelItemCount(); ++i)
    pending.push_back(Tvw_Dir->topLevelItem(i));
  while (!pending.empty()) {
    QTreeWidgetItem* n = pending.back();
    pending.pop_back();
    if (DirTree::tagOf(n).isEmpty() && DirTree::imageOf(n) != closed) dirTree_->setImage(n, closed);
    for (int i = 0; i < n->childCount(); ++i) pending.push_back(n->child(i));
  }
  if (DirTree::tagOf(node).isEmpty()) dirTree_->setImage(node, QStringLiteral("open"));

  Lvw_DirHist->setText(displayName(key));
  dirHistTag_ = DirTree::tagOf(node);
  Tvw_Dir->viewport()->update();
  ListFolder(key);
}

// ---------------------------------------------------------------------------------------------
// Histories and the search box

void Frm_Main::rebuildHistoryMenu() {
  Mnu_DirHistory->clear();
  QAction* clear = Mnu_DirHistory->addAction(QStringLiteral("...Clear history items"));
  connect(clear, &QAction::triggered, this, [this] { folderHistoryClick(0); });
  Mnu_DirHistory->addSeparator();
  const int count = static_cast<int>(folderHistory_.folders().size());
  for (int i = 0; i < count; ++i) {
    const int index = FolderHistory::kFirstFolderItem + i;
    QAction* a = Mnu_DirHistory->addAction(
        displayName(folderHistory_.folders()[static_cast<std::size_t>(i)]));
    connect(a, &QAction::triggered, this, [this, index] { folderHistoryClick(index); });
  }
  const QList<QAction*> items = Mnu_DirHistory->actions();
  const int d = folderHistory_.defaultIndex();
  Mnu_DirHistory->setDefaultAction(
      d >= 0 && d < items.size() && !items[d]->isSeparator() ? items[d] : nullptr);
}

void Frm_Main::popUpFolderHistory() {
  Lvw_DirHist->selectAll();
  rebuildHistoryMenu();
  Mnu_DirHistory->popup(Lvw_DirHist->mapToGlobal(QPoint(0, Lvw_DirHist->height())));
}

void Frm_Main::folderHistoryClick(int menuIndex) {
  Mnu_DirHistory->hide();
  if (menuIndex < FolderHistory::kFirstFolderItem) {
    folderHistory_.clear();
    return;
  }
  const std::string* entry = folderHistory_.folderAt(menuIndex);
  if (!entry || entry->empty()) return;
  const std::string path = *entry;
  if (!folderExists(path)) {
    folderHistory_.removeAt(menuIndex);
    return;
  }
  folderHistory_.PromoteHistory(path);

  treeQuiet_ = true;
  QTreeWidgetItem* node = dirTree_->openPath(path, /*ignoreCase=*/true);
  if (node && QString::fromStdString(DirTree::keyOf(node))
                      .compare(QString::fromStdString(path), Qt::CaseInsensitive) == 0) {
    Tvw_Dir->setCurrentItem(node);
    treeQuiet_ = false;
    nodeClick(node);
    Tvw_Dir->scrollToItem(node);
  }
  treeQuiet_ = false;
}

void Frm_Main::rebuildSearchItems() {
  const QString text = Txt_Filter->currentText();
  Txt_Filter->blockSignals(true);
  Txt_Filter->clear();
  Txt_Filter->addItem(QStringLiteral("...Clear search items"));
  Txt_Filter->addItems(searchHistory_.texts());
  Txt_Filter->setCurrentIndex(-1);
  Txt_Filter->setEditText(text);
  Txt_Filter->lineEdit()->setCursorPosition(static_cast<int>(text.size()));
  Txt_Filter->blockSignals(false);
}

void Frm_Main::searchEnter() {
  // The selected folder is listed again with the new text first.
  const std::string key = selectedNodeKey();
  if (!key.empty()) ListFolder(key);
  const QString text = Txt_Filter->currentText();
  if (searchHistory_.enter(text)) rebuildSearchItems();
}

void Frm_Main::searchItemChosen(int index) {
  if (index <= 0) {
    searchHistory_.clear();
    Txt_Filter->setEditText(QString());
    rebuildSearchItems();
    return;
  }
  const QString text = Txt_Filter->itemText(index);
  Txt_Filter->setEditText(text);
  searchEnter();
}

// ---------------------------------------------------------------------------------------------
// Events and keys

void Frm_Main::showPaneIndicator(QObject* focused) {
  struct Pane {
    QObject* control;
    const char* text;
    const char* image;
  };
  const Pane panes[] = {{Tvw_Dir, "Folder", "tree"},
                        {Lvw_Files, "Files", "flist"},
                        {Pic_Image, "Image", "docs"},
                        {thumbPane_->box(0), "Thumbs", "thumbs"},
                        {thumbPane_->box(1), "Thumbs", "thumbs"},
                        {Txt_Filter, "Search", "pin"},
                        {Txt_Filter->lineEdit(), "Search", "pin"},
                        {Lvw_DirHist, "History", "tree"}};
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
  if (watched == Image1 && event->type() == QEvent::MouseButtonPress) {
    // The strip moves the window as its caption would.
    if (QWindow* w = windowHandle()) w->startSystemMove();
    return true;
  }
  if (watched == Pic_Base && event->type() == QEvent::MouseButtonPress) {
    if (Lvw_Files->isVisible()) Lvw_Files->setFocus(Qt::MouseFocusReason);
    return true;
  }
  switch (event->type()) {
    case QEvent::Resize:
      if (watched == client_) onClientResized();
      break;
    case QEvent::KeyPress:
      if (handleKey(watched, static_cast<QKeyEvent*>(event))) return true;
      break;
    case QEvent::FocusOut:
      if (watched == Txt_Filter->lineEdit() &&
          static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // Leaving the search box neither searches nor swaps the text for a history entry that
        // matches it (the box's own handling of a finished edit would do both).
        const QSignalBlocker quiet(Txt_Filter->lineEdit());
        static_cast<QObject*>(Txt_Filter->lineEdit())->event(event);
        return true;
      }
      break;
    case QEvent::FocusIn:
      showPaneIndicator(watched);
      if (watched == Txt_Filter->lineEdit()) Txt_Filter->lineEdit()->end(false);
      if (watched == Lvw_Files &&
          Lvw_Files->selectionMode() != QAbstractItemView::ExtendedSelection)
        Lvw_Files->setSelectionMode(QAbstractItemView::ExtendedSelection);
      break;
    case QEvent::MouseButtonPress: {
      const auto* me = static_cast<QMouseEvent*>(event);
      if (watched == Lvw_Files->viewport() && me->button() == Qt::LeftButton) ItemClickArmed = true;
      if (watched == Tvw_Dir->viewport()) {
        // The right button opens the folder menu and leaves the selection alone.
        if (me->button() == Qt::RightButton) menuFolder_->popup(me->globalPosition().toPoint());
        if (me->button() != Qt::LeftButton) return true;
        QTreeWidgetItem* at = Tvw_Dir->itemAt(me->position().toPoint());
        pressedOnCurrent_ = at && at == Tvw_Dir->currentItem() ? at : nullptr;
      }
      if (watched == Lvw_DirHist) {
        popUpFolderHistory();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace corvane8
