#pragma once
// The main window: one client area laid out to the pixel. The top band (image buttons, search box,
// path box), the folder tree over the file list on the left, Pic_Base with the preview and the
// thumbnail boxes on the right, the scroll column at the right edge and the status bar.

#include "base/settings.h"
#include "base/window_state.h"
#include "browser/histories.h"
#include "browser/listing.h"
#include "browser/volumes.h"
#include "mainwin/commands.h"
#include "mainwin/frm_zoom.h"
#include "mainwin/main_layout.h"
#include "mainwin/preview_pane.h"
#include "mainwin/thumb_engine.h"
#include "mainwin/thumb_pane.h"
#include "mainwin/wheel_steps.h"
#include "thumbs/grid_painter.h"
#include "viewer/display_surface.h"
#include "viewer/zoom.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointF>
#include <QUrl>
#include <QTimer>

#include <array>
#include <atomic>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QScrollBar;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane8 {

struct ThreadGlobals;
class BandStrip;
class DirTree;
class FileListProxy;
class Frm_FolderDlg;
class ImageButton;
class Listing;
class ListingModel;
class PictureBox;
class SplitterBar;
class SplitterHandle;
class StatusBar;

class Frm_Main : public QMainWindow,
                 private ViewerHost,
                 private PreviewPaneHost,
                 private ThumbPaneHost {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kStartupDelay{50};
  static constexpr std::chrono::milliseconds kDriveDelay{1000};
  static constexpr std::chrono::milliseconds kCloseDelay{200};
  static constexpr std::chrono::milliseconds kPreviewDelay{10};
  static constexpr int kStatusPanels = 5;
  static constexpr int kBandHeight = MainLayout::kBandHeight;
  static constexpr int kStatusHeight = MainLayout::kStatusHeight;
  static constexpr int kScrollColumn = MainLayout::kScrollColumn;
  static constexpr int kSplitterWidth = MainLayout::kSplitterWidth;
  static constexpr int kSplitXRightReach = MainLayout::kSplitXRightReach;
  static int reachableSplitX(int x, int clientWidth) {
    return MainLayout::reachableSplitX(x, clientWidth);
  }

  // Volumes default to the machine's mounted volumes.
  Frm_Main(SettingsStore& store, ThreadGlobals& globals, std::string startFolder,
           QWidget* parent = nullptr, std::unique_ptr<VolumeSource> volumes = nullptr);
  ~Frm_Main() override;

  // The load: caption, tree, the restored view state, pictures, show, the start-up timers,
  // LastOK, the zoom panel.
  void load();

  // Panels are numbered from 1, as the rest of the program names them.
  QString panelText(int panel) const;
  void setPanelText(int panel, const QString& text) override;
  StatusBar* statusBar1() const override { return StatusBar1; }

  const Listing& listing() const { return *listing_; }
  QTreeView* fileList() const { return Lvw_Files; }
  QTreeWidget* folderTree() const { return Tvw_Dir; }
  DirTree& dirTree() const { return *dirTree_; }
  QComboBox* searchBox() const { return Txt_Filter; }
  QLineEdit* pathBox() const { return Lvw_DirHist; }
  QMenu* folderHistoryMenu() const { return Mnu_DirHistory; }
  QAction* command(const QString& key) const;

  // The folder shown when the start-up timer fires.
  const std::string& startFolder() const { return startFolder_; }

  // ---- layout ----
  void SizeControlsX(float& x);
  void ArrangePanes(int group);
  void ArrangeTopBand();
  int thumbStripWidth() const;  // T
  float TreeListRatio = 0.5f;
  std::int32_t ThumbsRow = kDefaultThumbsRow;

  // ---- listing and the file list ----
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
  void EnableFileCommands(bool enable);
  void columnHeaderClick(int column);
  // The item-click of the file list for a row in list order (0-based); acts only when armed.
  void itemClick(int listRow);
  bool ItemClickArmed = false;
  int CurSelItem = -1;  // the model row last clicked, or -1
  bool ThumbsAllowed = true;

  // ---- tree ----
  void nodeClick(QTreeWidgetItem* node);

  // ---- histories and search box ----
  FolderHistory& folderHistory() { return folderHistory_; }
  SearchHistory& searchHistory() { return searchHistory_; }
  void folderHistoryClick(int menuIndex);
  void popUpFolderHistory();
  void searchEnter();
  void searchItemChosen(int index);

  Frm_FolderDlg& folderDialog();

  // ---- what other parts of the program plug in ----
  // Warnings to the user (a message box unless replaced, as tests do).
  void setWarningSink(std::function<void(const QString&)> sink) { warn_ = std::move(sink); }
  // Hands a file or page to the program the desktop associates with it (xdg-open unless replaced,
  // as tests do).
  void setUrlOpener(std::function<void(const QUrl&)> open) { openUrl_ = std::move(open); }

  // ---- the thumbnail pane: the grid, its boxes, the scroll column and the thumbnail engine ----
  ThumbPane& thumbPane() { return *thumbPane_; }

  // ---- the preview ----
  using PaneTarget = PreviewPane::PaneTarget;
  PreviewPane& preview() { return *preview_; }
  // Shows the selected row on the preview, the active thumbnail box or the viewer.
  void ShowInPane(PaneTarget target);

  // ---- the full-screen viewer ----
  Frm_Zoom& viewer();
  bool viewerOpen() const;

  // ---- keys ----
  // The window sees every key before the focused control; true when it handled the key.
  bool handleKey(QObject* watched, class QKeyEvent* e);

  std::map<QString, QIcon>& images() { return images_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ViewerHost
  int itemCount() const override;
  int selectedIndex() const override;
  void selectItem(int index) override;
  QString itemName(int index) const override;
  QString itemSizeText(int index) const override;
  QString itemPropertiesText(int index) const override;
  QString folderPath() const override;
  void fillSelectedImageInfo() override;
  void showInViewer() override;
  void setMultiSelect(bool on) override;
  void setActiveFocusIndex(int cellIndex) override;
  FitMode viewType() const override { return preview_->fit(); }
  void setViewType(FitMode fit) override;
  ZoomValue previewZoom() const override { return preview_->zoom(); }
  void setPreviewZoom(ZoomValue zoom) override { preview_->setZoom(zoom); }
  void showZoomStatus() override { preview_->showZoomStatus(); }
  bool canDeleteFiles() const override;
  bool deleteSelectedFiles(QWidget* owner) override;
  bool canOpenOptions() const override;
  void openOptions(QWidget* owner) override;
  void viewerClosed() override;
  const Settings& settings() const override;
  DisplaySurface& surface() override { return preview_->surface(); }

  // PreviewPaneHost (and setPanelText above)
  int listedCount() const override;
  int modelRowOfListRow(int listRow) const override;
  int selectedModelRow() const override { return CurSelItem; }
  QString pathOfModelRow(int modelRow) const override;
  bool previewShown() const override { return isChecked("m_CtlShowPreview"); }
  void stepList(int direction) override;
  void openViewer() override { openViewerFromEnter(); }
  void reshowSelected() override;
  void imageChanged() override;
  // The thumbnail code reads the image information through these.
  QString ImageInfoText(int modelRow) { return preview_->ImageInfoText(modelRow); }

  // ThumbPaneHost
  int rowCount() const override;
  ThumbRow thumbRow(int listRow) const override;
  QString cellText(int listRow, int column) const override;
  QString statusProperties(int listRow) override;
  int currentRow() const override { return selectedListRow(); }
  void followFocus(int listRow) override;
  void clickRow(int listRow) override;
  bool paneShown(Pane pane) const override;
  void captionMenu() override;
  void showInThumbBox() override { ShowInPane(PaneTarget::ThumbBox); }
  // Enables a command only when its work is in this build.
  void enableHandled(const char* key, bool enable = true);

  // ---- commands (see commands.h) ----
  struct CommandContext {
    int key = 0;                // the key that ran it
    QObject* target = nullptr;  // the control that had the key, or the band button
    QPoint at;                  // where the band button was pressed
  };
  using WindowHandler = std::function<void(const CommandContext&)>;
  void bindWindowCommands();
  CommandState commandState() const;
  // Sets the enabled state of the menu commands whose rule `which` picks: enabled when the rule
  // holds and the command's work is in this build.
  void refreshCommands(const std::function<bool(Enabling)>& which);
  // True when the command took the key (or the button's press).
  bool runWindowCommand(std::string_view name, const CommandContext& context);
  bool runKeyCommand(const KeyPress& press, QObject* target);
  KeyFocus focusOf(const QObject* watched) const;
  // The thumbnail grid's own keys: moving the focus cell, paging, showing, typing a name.
  bool handleGridKey(QKeyEvent* e);
  void openSelectedWithSystem();
  void openHelp();
  void openViewerFromEnter();
  int selectedListRow() const;  // -1 when no row is selected
  void runImageInfo();
  void typeAhead(QChar letter);

  void buildBand();
  void buildPanes();
  void buildCommands();
  void buildListView();
  void buildTree();
  void loadPictures();
  void RestoreViewState();
  ViewState gatherViewState() const;
  void SaveViewState();
  void rebuildSearchItems();
  void rebuildHistoryMenu();

  void placeInsideBase(bool preview, bool thumbs, int R, int T, int H);
  bool isChecked(const char* key) const;
  void toggleView(const QString& key, int group);

  void onClientResized();
  void onStartupTimer();
  void onDriveTimer();
  void onCloseTimer();
  void onPreviewTimer();
  void unload();

  void showPaneIndicator(QObject* focused);
  void fileListMenu(const QPoint& globalPos);
  void startThumbJob();
  int listRowOfModelRow(int modelRow) const;
  void selectListRow(int listRow);
  std::string selectedNodeKey() const;

  void splitXPressed(QPoint);
  void splitXDragged(QPoint);
  void splitXReleased(QPoint);
  void splitYPressed(QPoint);
  void splitYDragged(QPoint);
  void splitYReleased(QPoint);

  SettingsStore& store_;
  ThreadGlobals& globals_;
  std::string startFolder_;
  std::unique_ptr<VolumeSource> volumes_;
  std::unique_ptr<ThumbPane> thumbPane_;
  // The pane's active box, its boxes' states and the boxes themselves, as the preview code reads
  // them.
  int& ActiveBox;
  std::array<ThumbBoxState, 2>& boxes_;
  const std::array<PictureBox*, 2>& Pic_Thumb;
  std::function<void(const QString&)> warn_;
  std::function<void(const QUrl&)> openUrl_;

  std::unique_ptr<Listing> listing_;
  std::unique_ptr<PreviewPane> preview_;
  // The thumbnail code reads these of the preview.
  const DisplaySurface& surface_;
  const bool& DoImageInfo;
  FileListProxy* sorted_ = nullptr;
  bool sortedMode_ = false;
  int sortColumn_ = 0;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  Frm_Zoom* viewer_ = nullptr;
  void runListings(std::optional<std::string> next);
  bool listFolderNow(const std::string& nodeKey);  // true: its scan goes on in the background
  void scanFinished(std::uint64_t generation);
  void applyListing(FolderScan scan);
  bool listingInProgress_ = false;
  std::optional<std::string> queuedListing_;  // asked for during a listing
  std::unique_ptr<BackgroundScan> scan_;      // the folder being read off the window's thread
  std::uint64_t scanGeneration_ = 0;
  std::chrono::milliseconds listingWait_{50};

  FolderHistory folderHistory_;
  SearchHistory searchHistory_;
  std::map<QString, QIcon> images_;
  std::map<QString, QAction*> commands_;
  std::set<QString> handledCommands_;  // commands with their work in this build
  std::map<std::string_view, WindowHandler> windowCommands_;
  std::map<std::string_view, std::function<void()>>
      commandKeys_;  // a key that acts unlike its action
  bool filesListed_ = false;
  QMenu* menuFile_ = nullptr;
  QMenu* menuEdit_ = nullptr;
  QMenu* menuControls_ = nullptr;
  QMenu* menuHelp_ = nullptr;
  QMenu* menuFolder_ = nullptr;
  QMenu* Mnu_DirHistory = nullptr;

  QWidget* client_ = nullptr;
  BandStrip* Image1 = nullptr;
  std::array<ImageButton*, 8> TBtns{};
  QComboBox* Txt_Filter = nullptr;
  QLineEdit* Lvw_DirHist = nullptr;
  QString dirHistTag_;  // the path box's tag: the tag of the node last clicked
  QTreeWidget* Tvw_Dir = nullptr;
  DirTree* dirTree_ = nullptr;
  QTreeWidgetItem* pressedOnCurrent_ = nullptr;
  QTreeView* Lvw_Files = nullptr;
  QWidget* Pic_Base = nullptr;
  PictureBox* Pic_Image = nullptr;
  SplitterHandle* SplitX = nullptr;
  SplitterBar* Pic_SplitX = nullptr;
  SplitterHandle* SplitY = nullptr;
  SplitterBar* Pic_SplitY = nullptr;
  StatusBar* StatusBar1 = nullptr;
  Frm_FolderDlg* folderDlg_ = nullptr;

  QTimer Tmr_LvwClick;
  QTimer Timer1;  // deferred close
  bool closeAccepted_ = false;
  bool unloaded_ = false;
  bool loading_ = false;
  bool treeQuiet_ = false;  // the code moves the tree's selection: no listing
  int windowShow_ = 2;      // WindowShow restored at load
  int splitDragPos_ = 0;    // the bar's place while a splitter is dragged
};

}  // namespace corvane8
