#pragma once
// The browsing side of the main window: the folder tree, the file list with its sorted view, the
// search box, the path box and the folder history menu, and the listing of a folder into the list.
// It owns the listing, the histories and the selection (the row last clicked, the armed item
// click), and reaches the window only through BrowsePaneHost.

#include "base/window_state.h"
#include "browser/histories.h"
#include "browser/listing.h"
#include "mainwin/list_step.h"
#include "mainwin/thumb_pane_host.h"

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QEvent;
class QLineEdit;
class QMimeData;
class QMenu;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane8 {

class DirTree;
class FileListProxy;
class VolumeSource;

// What the browsing side needs of the window: which panes are shown, the status bar, warnings,
// the menus, and what the thumbnail pane and the preview do when the list changes. Rows are
// 0-based list rows unless named model rows.
class BrowsePaneHost {
 public:
  using Pane = ThumbPaneHost::Pane;

  virtual ~BrowsePaneHost() = default;
  virtual bool paneShown(Pane pane) const = 0;
  virtual void setPanelText(int panel, const QString& text) = 0;
  virtual void warn(const QString& text) = 0;
  // A listing begins: the file commands go off, and nothing of the last folder stays on the
  // thumbnail pane, the preview, the progress or the listing's panels.
  virtual void clearForListing() = 0;
  // The preview lets go of its picture and is cleared: the rows it belonged to are gone.
  virtual void clearPreview() = 0;
  virtual void stopThumbJob() = 0;
  // The folder is listed: the file commands come on; the grid's scroll starts over when asked.
  virtual void folderListed(bool resetGridScroll) = 0;
  virtual void startThumbJob(const std::string& folder) = 0;
  // The item click moves the thumbnail focus to the row, and the grid with it when `move`.
  virtual void thumbFocusTo(int listRow, bool move) = 0;
  // The list's order changed; `selectedRow` is the selected row in the new order, or -1.
  virtual void listOrderChanged(int selectedRow) = 0;
  virtual QString imageInfoText(int modelRow) = 0;
  virtual void showSelectedInPreview() = 0;
  // The file menu at the file list and the folder menu.
  virtual void fileListMenu(const QPoint& globalPos) = 0;
  virtual void folderMenu(const QPoint& globalPos) = 0;
};

class BrowsePane : public QObject {
  Q_OBJECT

 public:
  BrowsePane(BrowsePaneHost& host, FileTypeList types, const VolumeSource& volumes,
             const std::map<QString, QIcon>& images);
  ~BrowsePane() override;

  // Makes the search box, the path box, the tree and the list inside `parent` in that order (the
  // focus order), the history menu under `window`, and has `filter` see their events.
  void build(QWidget* parent, QWidget* window, QObject* filter);
  // The pane's own handling of its controls' events, as the window's filter passes them on;
  // true when the event was taken.
  bool widgetEvent(QObject* watched, QEvent* event);

  Listing& listing() const { return *listing_; }
  QTreeView* fileList() const { return Lvw_Files; }
  QTreeWidget* folderTree() const { return Tvw_Dir; }
  DirTree& dirTree() const { return *dirTree_; }
  QComboBox* searchBox() const { return Txt_Filter; }
  QLineEdit* pathBox() const { return Lvw_DirHist; }
  QMenu* folderHistoryMenu() const { return Mnu_DirHistory; }
  FolderHistory& folderHistory() { return folderHistory_; }
  SearchHistory& searchHistory() { return searchHistory_; }

  // ---- listing ----
  // Lists a folder. A listing asked for while another one waits for the running job to stop (a
  // key held down in the folder tree) takes its turn after it, and only the last one asked for is
  // listed. The folder is read on another thread; the list fills when it is done, at once for
  // a folder read within the wait (see setListingWait), else when the window's thread gets back
  // to it, so that a folder of any size never holds the window.
  void ListFolder(const std::string& nodeKey);
  // How long ListFolder waits for the folder to be read before it lets the window go on; with no
  // wait, the rows always come through the window's event loop.
  void setListingWait(std::chrono::milliseconds wait) { listingWait_ = wait; }
  bool listingPending() const { return scan_ != nullptr; }
  // Numbers the thumbnails in list order and starts the job, when thumbnails are allowed.
  void startThumbJob();
  void startThumbJobIfShown() {
    if (shown(BrowsePaneHost::Pane::Thumbs)) startThumbJob();
  }
  void stopThumbJob() { host_.stopThumbJob(); }
  std::string selectedNodeKey() const;

  // ---- the file list ----
  void columnHeaderClick(int column);
  // The item-click of the file list for a row in list order (0-based); acts only when armed.
  void itemClick(int listRow);
  void clickRow(int listRow);  // armed
  bool ItemClickArmed = false;
  int CurSelItem = -1;  // the model row last clicked, or -1
  bool ThumbsAllowed = true;

  int rowCount() const;
  int selectedListRow() const;  // -1 when no row is selected
  int currentListRow() const;   // the current row, selected or not; -1 when none
  int listRowOfModelRow(int modelRow) const;
  int modelRowOfListRow(int listRow) const;
  void selectListRow(int listRow);
  // Selects the row as the code does, without an item click.
  void selectQuietly(int listRow);
  QString cellText(int listRow, int column) const;
  QString pathOfModelRow(int modelRow) const;
  // The selected rows as model rows, in list order.
  std::vector<int> selectedModelRows() const;
  // The selected rows' files as the list drags them out (text/uri-list); null when none is.
  QMimeData* selectedFilesData() const;
  QString folderPath() const;
  // The grid's focus becomes the current row: selected without an item click, remembered for the
  // folder and scrolled into the list's view.
  void followFocus(int listRow);
  void stepList(ListStep step);  // the next or previous file, wrapping
  void typeAhead(QChar letter);  // the first file whose name starts with the letter
  void setMultiSelect(bool on);
  // A label editor in the tree or the list (a folder's new name) has the focus: every key is its.
  bool editingLabel() const;

  // ---- rows from elsewhere than a listing ----
  // Shows the given rows in place of the listing (the tagged list: rows that carry their own
  // folders); the current folder stays. The running job stops, nothing is selected, and the
  // file commands come on when there are rows.
  void showOwnRows(std::vector<ListedFile> rows);
  // Whether the list shows such rows rather than the current folder's listing.
  bool showingOwnRows() const { return ownRows_; }
  // Which listed files show as tagged: asked of every row when a folder is listed.
  void setTaggedTest(std::function<bool(const std::string& path)> test) {
    taggedTest_ = std::move(test);
  }
  // Rows of the listing were added, renamed or dimmed while it was shown (another program changed
  // the folder): panel 3 shows the totals again, the file commands follow, and the thumbnails
  // are made again for the rows as they are now.
  void rowsChangedOutside();

  // ---- the tree ----
  void nodeClick(QTreeWidgetItem* node);
  // Makes the node the selected one without listing it.
  void selectNodeQuietly(QTreeWidgetItem* node);

  // ---- histories and the search box ----
  void folderHistoryClick(int menuIndex);
  void popUpFolderHistory();
  void searchEnter();
  void searchItemChosen(int index);

  // ---- the view state ----
  void restoreState(const ViewState& v);
  // Opens the tree at the start folder and selects it quietly.
  void openStartFolder(const std::string& folder);
  void saveState(ViewState& v, const std::string& startFolder) const;

 signals:
  // A listing begins (the list empties), and a folder was listed and is current, with or without
  // rows.
  void listingBegins();
  void folderShown();

 private:
  void markTagged();
  void runListings(std::optional<std::string> next);
  bool listFolderNow(const std::string& nodeKey);  // true: its scan goes on in the background
  void scanFinished(std::uint64_t generation);
  void applyListing(FolderScan scan);
  void rebuildSearchItems();
  void rebuildHistoryMenu();
  void buildSearchAndPath(QWidget* parent, QObject* filter);
  void buildTree(QWidget* parent, QObject* filter);
  void buildListView(QWidget* parent, QWidget* window, QObject* filter);
  bool shown(BrowsePaneHost::Pane pane) const { return host_.paneShown(pane); }

  BrowsePaneHost& host_;
  const VolumeSource& volumes_;
  const std::map<QString, QIcon>& images_;
  std::unique_ptr<Listing> listing_;
  FolderHistory folderHistory_;
  SearchHistory searchHistory_;

  FileListProxy* sorted_ = nullptr;
  bool sortedMode_ = false;
  int sortColumn_ = 0;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  bool listingInProgress_ = false;
  std::optional<std::string> queuedListing_;  // asked for during a listing
  std::unique_ptr<BackgroundScan> scan_;      // the folder being read off the window's thread
  std::uint64_t scanGeneration_ = 0;
  std::chrono::milliseconds listingWait_{50};
  bool ownRows_ = false;
  std::function<bool(const std::string&)> taggedTest_;

  QComboBox* Txt_Filter = nullptr;
  QLineEdit* Lvw_DirHist = nullptr;
  QString dirHistTag_;  // the path box's tag: the tag of the node last clicked
  QMenu* Mnu_DirHistory = nullptr;
  QTreeWidget* Tvw_Dir = nullptr;
  DirTree* dirTree_ = nullptr;
  QTreeWidgetItem* pressedOnCurrent_ = nullptr;
  bool treeQuiet_ = false;  // the code moves the tree's selection: no listing
  QTreeView* Lvw_Files = nullptr;
  QTimer Tmr_LvwClick;  // the preview follows the item click a moment later
};

}  // namespace corvane8
