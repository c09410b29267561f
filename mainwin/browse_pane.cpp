// The browsing side of the main window: listing a folder into the file list, the file list's
// clicks, sorts and selection, the tree's node click, and the folder and search histories.

#include "mainwin/browse_pane.h"

#include "browser/dir_tree.h"
#include "browser/listing_text.h"
#include "mainwin/file_list.h"

#include <algorithm>
#include <sys/stat.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFocusEvent>
#include <QHeaderView>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>

namespace corvane8 {

namespace {

constexpr int kPathHeight = 17;
constexpr std::chrono::milliseconds kPreviewDelay{10};

bool folderExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Set while an item click moves the grid's focus, which calls back into followFocus: the list's
// own click keeps the selection the list is making. The window's thread only.
bool gItemClickMovesGrid = false;

}  // namespace

BrowsePane::BrowsePane(BrowsePaneHost& host, FileTypeList types, const VolumeSource& volumes,
                       const std::map<QString, QIcon>& images)
    : host_(host),
      volumes_(volumes),
      images_(images),
      listing_(std::make_unique<Listing>(std::move(types))) {
  Tmr_LvwClick.setObjectName(QStringLiteral("Tmr_LvwClick"));
  Tmr_LvwClick.setSingleShot(true);
  Tmr_LvwClick.setInterval(kPreviewDelay);
  connect(&Tmr_LvwClick, &QTimer::timeout, this, [this] {
    if (CurSelItem >= 0) host_.showSelectedInPreview();
  });
}

BrowsePane::~BrowsePane() {
  scan_.reset();  // a folder still being read is not wanted
}

// ---------------------------------------------------------------------------------------------
// Construction

void BrowsePane::build(QWidget* parent, QWidget* window, QObject* filter) {
  buildSearchAndPath(parent, filter);
  buildTree(parent, filter);
  buildListView(parent, window, filter);
  Mnu_DirHistory = new QMenu(window);
  Mnu_DirHistory->setObjectName(QStringLiteral("Mnu_DirHistory"));
}

void BrowsePane::buildSearchAndPath(QWidget* parent, QObject* filter) {
  Txt_Filter = new QComboBox(parent);
  Txt_Filter->setObjectName(QStringLiteral("Txt_Filter"));
  Txt_Filter->setEditable(true);
  Txt_Filter->setInsertPolicy(QComboBox::NoInsert);
  // What the user types is what is searched: the history is offered in the drop-down only, never
  // completed into the text while typing.
  Txt_Filter->setCompleter(nullptr);
  Txt_Filter->addItem(QStringLiteral("...Clear search items"));
  Txt_Filter->setEditText(QString());
  Txt_Filter->installEventFilter(filter);
  Txt_Filter->lineEdit()->installEventFilter(filter);
  connect(Txt_Filter, qOverload<int>(&QComboBox::activated), this, &BrowsePane::searchItemChosen);

  Lvw_DirHist = new QLineEdit(parent);
  Lvw_DirHist->setObjectName(QStringLiteral("Lvw_DirHist"));
  Lvw_DirHist->setReadOnly(true);
  Lvw_DirHist->setFrame(false);
  Lvw_DirHist->setFixedHeight(kPathHeight);
  Lvw_DirHist->setCursor(Qt::PointingHandCursor);
  QPalette pp = Lvw_DirHist->palette();
  pp.setColor(QPalette::Text, QColor(0, 0, 128));
  pp.setColor(QPalette::Base, QColor(0, 0, 0, 0));
  Lvw_DirHist->setPalette(pp);
  Lvw_DirHist->installEventFilter(filter);
}

void BrowsePane::buildTree(QWidget* parent, QObject* filter) {
  Tvw_Dir = new QTreeWidget(parent);
  Tvw_Dir->setObjectName(QStringLiteral("Tvw_Dir"));
  Tvw_Dir->setCursor(Qt::PointingHandCursor);
  dirTree_ = new DirTree(Tvw_Dir, volumes_, [this](const QString& text) { host_.warn(text); });
  dirTree_->setIcons(images_);
  Tvw_Dir->installEventFilter(filter);
  Tvw_Dir->viewport()->installEventFilter(filter);
  connect(Tvw_Dir, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
    if (!treeQuiet_ && !dirTree_->busy() && node) nodeClick(node);
  });
  connect(Tvw_Dir, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
    // A click on the node that already was the current one lists it again; a click that made
    // it current was handled by the change.
    if (node && node == pressedOnCurrent_) nodeClick(node);
    pressedOnCurrent_ = nullptr;
  });
}

void BrowsePane::buildListView(QWidget* parent, QWidget* window, QObject* filter) {
  sorted_ = new FileListProxy(
      listing_->model(), [this] { return listing_->FolderX; }, images_, window);

  Lvw_Files = new QTreeView(parent);
  Lvw_Files->setObjectName(QStringLiteral("Lvw_Files"));
  Lvw_Files->setRootIsDecorated(false);
  Lvw_Files->setUniformRowHeights(true);
  Lvw_Files->setAllColumnsShowFocus(true);
  Lvw_Files->setSelectionBehavior(QAbstractItemView::SelectRows);
  Lvw_Files->setSelectionMode(QAbstractItemView::SingleSelection);
  Lvw_Files->setIconSize(QSize(16, 16));
  Lvw_Files->setCursor(Qt::PointingHandCursor);
  Lvw_Files->setModel(sorted_);
  Lvw_Files->setDragEnabled(true);
  Lvw_Files->setDragDropMode(QAbstractItemView::DragOnly);
  Lvw_Files->setDefaultDropAction(Qt::CopyAction);
  Lvw_Files->setContextMenuPolicy(Qt::CustomContextMenu);
  Lvw_Files->setItemDelegate(new GridLineDelegate(Lvw_Files));
  QHeaderView* header = Lvw_Files->header();
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(1);  // IDD is one pixel wide: hidden in practice
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  for (int c = 0; c < static_cast<int>(kListColumns.size()); ++c)
    header->resizeSection(c, kListColumns[static_cast<std::size_t>(c)].width);
  connect(header, &QHeaderView::sectionClicked, this, &BrowsePane::columnHeaderClick);

  connect(Lvw_Files->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) itemClick(current.row());
          });
  connect(Lvw_Files, &QTreeView::clicked, this, [this](const QModelIndex& index) {
    if (ItemClickArmed && index.isValid()) itemClick(index.row());
  });
  connect(Lvw_Files, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    host_.fileListMenu(Lvw_Files->viewport()->mapToGlobal(pos));
  });
  Lvw_Files->installEventFilter(filter);
  Lvw_Files->viewport()->installEventFilter(filter);
}

bool BrowsePane::widgetEvent(QObject* watched, QEvent* event) {
  switch (event->type()) {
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
        if (me->button() == Qt::RightButton) host_.folderMenu(me->globalPosition().toPoint());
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
  return false;
}

// ---------------------------------------------------------------------------------------------
// Listing

void BrowsePane::ListFolder(const std::string& nodeKey) {
  if (listingInProgress_) {
    queuedListing_ = nodeKey;
    if (scan_) scan_->cancel();  // the folder being read is not wanted any more
    return;
  }
  listingInProgress_ = true;
  runListings(nodeKey);
}

void BrowsePane::runListings(std::optional<std::string> next) {
  while (next) {
    const std::string key = std::move(*next);
    queuedListing_.reset();
    if (listFolderNow(key)) return;  // scanFinished goes on from here
    next = std::exchange(queuedListing_, std::nullopt);
  }
  listingInProgress_ = false;
}

bool BrowsePane::listFolderNow(const std::string& nodeKey) {
  // 1.-3. Nothing of the old listing survives (see BrowsePaneHost::clearForListing).
  host_.clearForListing();

  ownRows_ = false;
  emit listingBegins();

  // 4.-5. Multi-selection is off while the list fills; the running job stops first.
  Lvw_Files->setSelectionMode(QAbstractItemView::SingleSelection);
  host_.stopThumbJob();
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

void BrowsePane::scanFinished(std::uint64_t generation) {
  if (!scan_ || generation != scanGeneration_) return;  // a scan that was already taken
  const std::unique_ptr<BackgroundScan> task = std::move(scan_);
  FolderScan scan = task->take();
  if (!queuedListing_ && !scan.cancelled) applyListing(std::move(scan));
  runListings(std::exchange(queuedListing_, std::nullopt));
}

void BrowsePane::applyListing(FolderScan scan) {
  const bool thumbs = shown(BrowsePaneHost::Pane::Thumbs);
  const ListFolderOutcome out = listing_->FinishListing(std::move(scan), thumbs);
  markTagged();
  Lvw_Files->viewport()->update();
  if (out.result != ListFolderOutcome::Result::FolderMissing) emit folderShown();
  if (out.result != ListFolderOutcome::Result::Listed) return;

  host_.folderListed(out.resetGridScroll);
  folderHistory_.AddToHistory(listing_->FolderX);
  host_.setPanelText(3, out.panel3);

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
    clickRow(listRow);
  } else {
    Lvw_Files->clearSelection();
  }

  if (out.startThumbJob)
    startThumbJob();
  else
    host_.setPanelText(5, out.panel5);
}

void BrowsePane::startThumbJob() {
  if (!ThumbsAllowed || listing_->model().size() == 0) return;
  // IDD becomes the list position now: the grid shows the thumbnails in list order.
  std::vector<int> order(static_cast<std::size_t>(sorted_->rowCount()));
  for (int i = 0; i < static_cast<int>(order.size()); ++i)
    order[static_cast<std::size_t>(i)] = modelRowOfListRow(i);
  listing_->model().renumber(order);
  host_.startThumbJob(listing_->FolderX);
}

void BrowsePane::markTagged() {
  // A file tagged earlier in the run shows as tagged whenever its folder is listed again.
  if (!taggedTest_) return;
  ListingModel& model = listing_->model();
  for (int r = 0; r < model.size(); ++r)
    if (taggedTest_(pathOfRow(model.record(r), listing_->FolderX))) model.setTagged(r, true);
}

void BrowsePane::showOwnRows(std::vector<ListedFile> rows) {
  host_.stopThumbJob();
  emit listingBegins();  // the list no longer shows the folder as it is on disk
  ownRows_ = true;
  Lvw_Files->clearSelection();
  CurSelItem = -1;
  host_.clearPreview();
  const bool any = !rows.empty();
  // The totals on the status bar describe the rows shown, not the folder listed before.
  listing_->ListedCount = static_cast<std::int32_t>(rows.size());
  listing_->ListedBytes = 0;
  for (const ListedFile& f : rows) listing_->ListedBytes += f.size;
  listing_->model().replaceRows(std::move(rows));
  host_.setPanelText(3, listing_->panel3Text());
  if (any) host_.folderListed(false);
}

void BrowsePane::rowsChangedOutside() {
  if (listing_->model().size() > 0) host_.folderListed(false);
  host_.setPanelText(3, listing_->panel3Text());
  startThumbJobIfShown();
}

bool BrowsePane::editingLabel() const {
  const auto* editor = qobject_cast<const QLineEdit*>(QApplication::focusWidget());
  return editor && (Tvw_Dir->isAncestorOf(editor) || Lvw_Files->isAncestorOf(editor));
}

std::string BrowsePane::selectedNodeKey() const { return DirTree::keyOf(Tvw_Dir->currentItem()); }

// ---------------------------------------------------------------------------------------------
// Rows and the selection

int BrowsePane::rowCount() const { return sorted_->rowCount(); }

int BrowsePane::listRowOfModelRow(int modelRow) const {
  return sorted_->mapFromSource(listing_->model().index(modelRow, 0)).row();
}

int BrowsePane::modelRowOfListRow(int listRow) const {
  return sorted_->mapToSource(sorted_->index(listRow, 0)).row();
}

int BrowsePane::selectedListRow() const {
  const QModelIndex current = Lvw_Files->currentIndex();
  if (!current.isValid() || !Lvw_Files->selectionModel()->isSelected(current)) return -1;
  return current.row();
}

int BrowsePane::currentListRow() const {
  const QModelIndex current = Lvw_Files->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void BrowsePane::selectListRow(int listRow) {
  const QModelIndex index = sorted_->index(listRow, 0);
  if (!index.isValid()) return;
  Lvw_Files->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  Lvw_Files->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void BrowsePane::selectQuietly(int listRow) {
  const bool armed = ItemClickArmed;
  ItemClickArmed = false;
  selectListRow(listRow);
  ItemClickArmed = armed;
}

QString BrowsePane::cellText(int listRow, int column) const {
  return listing_->model().text(modelRowOfListRow(listRow), column);
}

QString BrowsePane::pathOfModelRow(int modelRow) const {
  // A row of the tagged list names its own file, never one of that name in the current folder.
  return QFile::decodeName(
      QByteArray::fromStdString(pathOfRow(listing_->model().record(modelRow), listing_->FolderX)));
}

std::vector<int> BrowsePane::selectedModelRows() const {
  std::vector<int> listRows;
  for (const QModelIndex& i : Lvw_Files->selectionModel()->selectedRows())
    listRows.push_back(i.row());
  std::sort(listRows.begin(), listRows.end());
  std::vector<int> rows;
  rows.reserve(listRows.size());
  for (const int r : listRows) rows.push_back(modelRowOfListRow(r));
  return rows;
}

QMimeData* BrowsePane::selectedFilesData() const {
  const QModelIndexList rows = Lvw_Files->selectionModel()->selectedRows();
  return rows.isEmpty() ? nullptr : sorted_->mimeData(rows);
}

QString BrowsePane::folderPath() const {
  return QFile::decodeName(QByteArray::fromStdString(listing_->FolderX));
}

void BrowsePane::followFocus(int listRow) {
  // While the list's own click moves the grid, the selection is the list's: a Ctrl+click has made
  // the row current but not yet added it, and selecting it here alone would drop the other rows.
  if (!gItemClickMovesGrid && selectedListRow() != listRow) selectQuietly(listRow);
  const int modelRow = modelRowOfListRow(listRow);
  CurSelItem = modelRow;
  listing_->RememberSelection(listing_->FolderX, listing_->model().record(modelRow).name);

  const QModelIndex current = sorted_->index(listRow, 0);
  const QRect r = Lvw_Files->visualRect(current);
  if (r.top() < 20 || Lvw_Files->viewport()->height() < r.top() + 20) Lvw_Files->scrollTo(current);
}

void BrowsePane::stepList(ListStep step) {
  // Down or Up in the file list, wrapping from the last row to the first and back.
  const int n = sorted_->rowCount();
  if (n == 0) return;
  const int row = selectedListRow();
  int next = row < 0 ? 0 : row + (step == ListStep::Next ? 1 : -1);
  if (next >= n) next = 0;
  if (next < 0) next = n - 1;
  selectListRow(next);
  clickRow(next);
}

void BrowsePane::typeAhead(QChar letter) {
  const int n = sorted_->rowCount();
  const ListingModel& m = listing_->model();
  for (int i = 0; i < n; ++i) {
    if (!m.text(modelRowOfListRow(i), ListingModel::ColFilename)
             .startsWith(letter, Qt::CaseInsensitive))
      continue;
    selectListRow(i);
    clickRow(i);
    return;
  }
}

void BrowsePane::setMultiSelect(bool on) {
  const auto mode = on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
  if (Lvw_Files->selectionMode() != mode) Lvw_Files->setSelectionMode(mode);
}

// ---------------------------------------------------------------------------------------------
// The file list

void BrowsePane::columnHeaderClick(int column) {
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
  host_.listOrderChanged(selectedListRow());
}

void BrowsePane::clickRow(int listRow) {
  ItemClickArmed = true;
  itemClick(listRow);
}

void BrowsePane::itemClick(int listRow) {
  if (!ItemClickArmed) return;
  const int modelRow = modelRowOfListRow(listRow);
  if (modelRow < 0) {
    ItemClickArmed = false;
    return;
  }
  CurSelItem = modelRow;
  if (!Tmr_LvwClick.isActive() && shown(BrowsePaneHost::Pane::Preview)) Tmr_LvwClick.start();

  const ListingModel& model = listing_->model();
  const bool grid = shown(BrowsePaneHost::Pane::Thumbs) && shown(BrowsePaneHost::Pane::Folder);
  {
    const bool outer = std::exchange(gItemClickMovesGrid, true);
    host_.thumbFocusTo(listRow, grid);
    gItemClickMovesGrid = outer;
  }
  if (!grid) {
    QString properties = model.text(modelRow, ListingModel::ColProperties);
    if (properties.isEmpty()) properties = host_.imageInfoText(modelRow);
    host_.setPanelText(5, QStringLiteral("# ") + QString::number(listRow + 1) +
                              QStringLiteral(" - ") +
                              model.text(modelRow, ListingModel::ColFilename) +
                              QStringLiteral("  ") + model.text(modelRow, ListingModel::ColSize) +
                              QStringLiteral(" bytes  ") + properties);
  }
  const std::string& name = model.record(modelRow).name;
  listing_->LastFile = name;
  listing_->RememberSelection(listing_->FolderX, name);
  ItemClickArmed = false;
}

// ---------------------------------------------------------------------------------------------
// The tree

void BrowsePane::selectNodeQuietly(QTreeWidgetItem* node) {
  const bool quiet = std::exchange(treeQuiet_, true);
  Tvw_Dir->setCurrentItem(node);
  treeQuiet_ = quiet;
}

void BrowsePane::nodeClick(QTreeWidgetItem* node) {
  if (!node) return;
  const std::string key = DirTree::keyOf(node);
  if (key.empty()) return;
  ThumbsAllowed = true;

  // Only the folder last clicked shows the open folder; drives keep their pictures.
  const QString closed = QStringLiteral("closed");
  std::vector<QTreeWidgetItem*> pending;
  pending.reserve(static_cast<std::size_t>(Tvw_Dir->topLevelItemCount()));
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

void BrowsePane::rebuildHistoryMenu() {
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

void BrowsePane::popUpFolderHistory() {
  Lvw_DirHist->selectAll();
  rebuildHistoryMenu();
  Mnu_DirHistory->popup(Lvw_DirHist->mapToGlobal(QPoint(0, Lvw_DirHist->height())));
}

void BrowsePane::folderHistoryClick(int menuIndex) {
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

void BrowsePane::rebuildSearchItems() {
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

void BrowsePane::searchEnter() {
  // The selected folder is listed again with the new text first.
  const std::string key = selectedNodeKey();
  if (!key.empty()) ListFolder(key);
  const QString text = Txt_Filter->currentText();
  if (searchHistory_.enter(text)) rebuildSearchItems();
}

void BrowsePane::searchItemChosen(int index) {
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
// The view state

void BrowsePane::restoreState(const ViewState& v) {
  ThumbsAllowed = v.LastOK;
  listing_->LastFolder = v.LastFolder;
  listing_->LastFile = v.LastFile;
  Txt_Filter->setEditText(v.LastFilter);
  Txt_Filter->lineEdit()->setCursorPosition(static_cast<int>(v.LastFilter.size()));
  folderHistory_.restore(v.FolderHistory);
  searchHistory_.restore(v.FilterHistory);
  rebuildSearchItems();
}

void BrowsePane::openStartFolder(const std::string& folder) {
  const bool quiet = treeQuiet_;
  treeQuiet_ = true;
  QTreeWidgetItem* node = dirTree_->openPath(folder);
  if (node) {
    Tvw_Dir->setCurrentItem(node);
    node->setExpanded(true);
    Tvw_Dir->scrollToItem(node);
    if (DirTree::keyOf(node) == folder) {
      Lvw_DirHist->setText(displayName(folder));
      dirHistTag_ = DirTree::tagOf(node);
    }
  }
  treeQuiet_ = quiet;
}

void BrowsePane::saveState(ViewState& v, const std::string& startFolder) const {
  v.LastFolder = !listing_->FolderX.empty() ? listing_->FolderX : startFolder;
  v.FolderHistory = folderHistory_.folders();
  v.FilterHistory = searchHistory_.texts();
  v.LastFile = listing_->LastFile;
  const int row = selectedListRow();
  if (row >= 0) {
    const int modelRow = modelRowOfListRow(row);
    if (modelRow >= 0) v.LastFile = listing_->model().record(modelRow).name;
  }
  v.LastFilter = Txt_Filter->currentText();
}

}  // namespace corvane8
