#pragma once
// The main window: one client area laid out to the pixel. The top band (image buttons, search box,
// path box), the folder tree over the file list on the left, Pic_Base with the preview and the
// thumbnail boxes on the right, the scroll column at the right edge and the status bar.

#include "base/settings.h"
#include "base/window_state.h"
#include "browser/histories.h"
#include "browser/volumes.h"
#include "mainwin/frm_zoom.h"
#include "mainwin/thumb_engine.h"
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

class Frm_Main : public QMainWindow, private ViewerHost {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kStartupDelay{50};
  static constexpr std::chrono::milliseconds kDriveDelay{1000};
  static constexpr std::chrono::milliseconds kCloseDelay{200};
  static constexpr std::chrono::milliseconds kPreviewDelay{10};
  static constexpr int kStatusPanels = 5;
  static constexpr int kBandHeight = 46;    // panes start below the top band
  static constexpr int kStatusHeight = 20;  // StatusBar1
  static constexpr int kScrollColumn = 18;  // VScr1's width
  static constexpr int kSplitterWidth = 5;
  // How far from the client's right edge the folder splitter may go: past the scroll column,
  // with some of the pane beside it left to see, so the splitter can always be grabbed again.
  static constexpr int kSplitXRightReach = 48;
  static int reachableSplitX(int x, int clientWidth) {
    return std::max(0, std::min(x, clientWidth - kSplitXRightReach));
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
  void setPanelText(int panel, const QString& text);
  StatusBar* statusBar1() const { return StatusBar1; }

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
  bool GridDirty = false;
  bool LayoutChanged = false;

  // ---- listing and the file list ----
  // Lists a folder. A listing asked for while another one waits for the running job to stop (a
  // key held down in the folder tree) takes its turn after it, and only the last one asked for is
  // listed.
  void ListFolder(const std::string& nodeKey);
  void EnableFileCommands(bool enable);
  void columnHeaderClick(int column);
  // The item-click of the file list for a row in list order (0-based); acts only when armed.
  void itemClick(int listRow);
  bool ItemClickArmed = false;
  int CurSelItem = -1;  // the model row last clicked, or -1
  bool ThumbsAllowed = true;
  QString ViewType = QStringLiteral("FitNormal");
  int focusIndex(int box) const { return boxes_[static_cast<std::size_t>(box)].FocusIndex; }
  int ActiveBox = 0;
  const std::vector<ThumbRow>& thumbFiles() const { return thumbFiles_; }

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
  void setThumbEngine(std::unique_ptr<ThumbEngine> engine);
  ThumbEngine& thumbEngine() const { return *thumbEngine_; }
  // Warnings to the user (a message box unless replaced, as tests do).
  void setWarningSink(std::function<void(const QString&)> sink) { warn_ = std::move(sink); }
  // Hands a file or page to the program the desktop associates with it (xdg-open unless replaced,
  // as tests do).
  void setUrlOpener(std::function<void(const QUrl&)> open) { openUrl_ = std::move(open); }

  // ---- the thumbnail grid and its boxes ----
  void PrepareThumbGrid(bool rebuild);
  void ReleaseThumbGrid();
  bool gridExists() const { return grid_.hasCellSurface(); }
  ThumbGrid& grid() { return grid_; }
  // Draws box k with the grid shifted down by `offset` (while it is dragged).
  void PaintThumbGrid(int box, int offset = 0);
  void MoveThumbFocus(int key);
  void ThumbKeyNavigate(int key);
  void ThumbHitTest(Qt::MouseButton button, double x, double y);
  ThumbBoxState& boxState(int box) { return boxes_[static_cast<std::size_t>(box)]; }
  int GridCols = 1;

  // ---- the preview ----
  enum class PaneTarget { Preview, ThumbBox, Viewer };
  void ShowInPane(PaneTarget target);
  void RepaintPreview(int dx, int dy);
  void PanPreviewByKey(int key);
  QString ImageInfoText(int modelRow);
  void FillImageInfo();
  void ZoomChanged();
  void releasePreview();  // ReleaseSource and ReleaseSurface
  DisplaySurface& displaySurface() { return surface_; }
  ZoomValue PreviewZoom = kZoomUnset;
  bool DoImageInfo = false;
  // The model row whose tag holds the cached source's handle, -1 when none.
  int sourceTagRow() const { return sourceTagRow_; }

  // ---- the full-screen viewer ----
  Frm_Zoom& viewer();
  bool viewerOpen() const;

  // ---- keys ----
  // The window sees every key before the focused control; true when it handled the key.
  bool handleKey(QObject* watched, class QKeyEvent* e);

  std::map<QString, QIcon>& images() { return images_; }
  // The thumbnail boxes (0 and 1) and the grid's scroll bar, for the grid drawing.
  PictureBox* thumbBox(int box) const { return Pic_Thumb[static_cast<std::size_t>(box)]; }
  QScrollBar* thumbScrollBar() const { return VScr1; }
  PictureBox* previewBox() const { return Pic_Image; }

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
  QString viewType() const override { return ViewType; }
  void setViewType(const QString& fit) override;
  ZoomValue previewZoom() const override { return PreviewZoom; }
  void setPreviewZoom(ZoomValue zoom) override { PreviewZoom = zoom; }
  void showZoomStatus() override;
  bool canDeleteFiles() const override;
  bool deleteSelectedFiles(QWidget* owner) override;
  bool canOpenOptions() const override;
  void openOptions(QWidget* owner) override;
  void viewerClosed() override;
  const Settings& settings() const override;
  DisplaySurface& surface() override { return surface_; }

  // The thumbnail boxes' and the preview's events.
  bool thumbBoxEvent(int box, QEvent* event);
  // Scrolls box k by whole rows, as far as dragging the grid could (a positive count scrolls up).
  void scrollThumbRows(int k, int rows);
  // Puts box k's FocusRect on its focus cell; with `scroll` (after the box changed its size) first
  // brings that cell into view without leaving the grid scrolled past its last row.
  void keepFocusInView(int k, bool scroll);
  bool previewEvent(QEvent* event);
  void scrollBarChanged(int value);
  void stepButtonChanged(int button, int value);
  double clampedThumbDrag(int box, double dy) const;
  void thumbCaptionMenu();
  void presentOn(PictureBox* pane);
  void renderInto(PictureBox* pane);
  // Enables a command only when its work is in this build.
  void enableHandled(const char* key, bool enable = true);
  void startDecode(const QString& path, PaneTarget target);
  void sourceDecoded(std::uint64_t serial, Dib dib);
  void paintPreview(PictureBox& box, QPainter& p);
  void drawPreview(QPainter& p, int dx, int dy);
  void zoomKey(ZoomValue zoom);
  void zoomStep(char direction);
  void openSelectedWithSystem();
  void openHelp();
  void openViewerFromEnter();
  int selectedListRow() const;  // -1 when no row is selected
  QString pathOfModelRow(int modelRow) const;
  void stepList(int direction);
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

  void placeThumbBoxes(int stripLeft, int stripWidth, int height);
  void parkThumbSplit();
  void placeSplitTy();
  void placeScrollColumn(int cw, int ch);
  void placeInsideBase(bool preview, bool thumbs, int R, int T, int H);
  bool isChecked(const char* key) const;
  void setPreviewPaneSize(int w, int h);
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
  void rebuildThumbFiles();
  int listRowOfModelRow(int modelRow) const;
  int modelRowOfListRow(int listRow) const;
  void selectListRow(int listRow);
  std::string selectedNodeKey() const;

  void splitXPressed(QPoint);
  void splitXDragged(QPoint);
  void splitXReleased(QPoint);
  void splitYPressed(QPoint);
  void splitYDragged(QPoint);
  void splitYReleased(QPoint);
  void splitTyPressed(QPoint);
  void splitTyDragged(QPoint);
  void splitTyReleased(QPoint);

  SettingsStore& store_;
  ThreadGlobals& globals_;
  std::string startFolder_;
  std::unique_ptr<VolumeSource> volumes_;
  std::unique_ptr<ThumbEngine> thumbEngine_;
  std::function<void(const QString&)> warn_;
  std::function<void(const QUrl&)> openUrl_;

  std::unique_ptr<Listing> listing_;
  FileListProxy* sorted_ = nullptr;
  bool sortedMode_ = false;
  int sortColumn_ = 0;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  std::vector<ThumbRow> thumbFiles_;
  std::array<ThumbBoxState, 2> boxes_{};
  ThumbGrid grid_;
  class GridItems;
  std::unique_ptr<GridItems> gridItems_;
  QString vscrTag_;    // VScr1's tag: "1" program change, "2" drag or jump, empty an arrow or page
  int vscrLast_ = 0;   // the value the change handler saw last
  double thumbPressY_ = 0;
  WheelSteps thumbWheel_;    // the wheel over the thumbnail boxes: rows
  WheelSteps previewWheel_;  // over the preview: images, or zoom steps with Ctrl
  int lastFocusTop_ = -1;
  bool thumbDragging_ = false;
  DisplaySurface surface_;
  int sourceTagRow_ = -1;
  std::uint64_t sourceTag_ = 0;
  QPointF previewPress_;
  // The decode of the image asked for last, running off the window's thread.
  std::shared_ptr<std::atomic<std::uint64_t>> latestDecode_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  bool decodePending_ = false;
  int decodeRow_ = -1;
  QString decodePath_;
  PaneTarget decodeTarget_ = PaneTarget::Preview;
  Frm_Zoom* viewer_ = nullptr;
  bool resetGridScroll_ = false;  // the next job starts at the top of the grid
  void listFolderNow(const std::string& nodeKey);
  bool listingInProgress_ = false;
  std::optional<std::string> queuedListing_;  // asked for during a listing

  FolderHistory folderHistory_;
  SearchHistory searchHistory_;
  std::map<QString, QIcon> images_;
  std::map<QString, QAction*> commands_;
  std::set<QString> handledCommands_;  // commands with their work in this build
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
  std::array<PictureBox*, 2> Pic_Thumb{};
  SplitterHandle* SplitX = nullptr;
  SplitterBar* Pic_SplitX = nullptr;
  SplitterHandle* SplitY = nullptr;
  SplitterBar* Pic_SplitY = nullptr;
  SplitterHandle* Split_Ty = nullptr;
  SplitterBar* Pic_Split_Ty = nullptr;
  QScrollBar* VScr1 = nullptr;
  std::array<QScrollBar*, 2> VScr0{};
  std::array<QWidget*, 2> Pic_VScr{};
  StatusBar* StatusBar1 = nullptr;
  Frm_FolderDlg* folderDlg_ = nullptr;

  QTimer Tmr_LvwClick;
  QTimer Timer1;  // deferred close
  bool closeAccepted_ = false;
  bool unloaded_ = false;
  bool loading_ = false;
  bool treeQuiet_ = false;  // the code moves the tree's selection: no listing
  int windowShow_ = 2;      // WindowShow restored at load
  int splitDragPos_ = 0;  // the bar's place while a splitter is dragged
};

}  // namespace corvane8
