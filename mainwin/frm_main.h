#pragma once
// The main window: one client area laid out to the pixel. The top band (image buttons, search box,
// path box), the folder tree over the file list on the left, Pic_Base with the preview and the
// thumbnail boxes on the right, the scroll column at the right edge and the status bar.

#include "app/settings.h"
#include "app/window_state.h"
#include "browser/histories.h"
#include "browser/volumes.h"
#include "mainwin/thumb_engine.h"

#include <QIcon>
#include <QMainWindow>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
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

class Frm_Main : public QMainWindow {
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
  void ListFolder(const std::string& nodeKey);
  void EnableFileCommands(bool enable);
  void columnHeaderClick(int column);
  // The item-click of the file list for a row in list order (0-based); acts only when armed.
  void itemClick(int listRow);
  bool ItemClickArmed = false;
  int CurSelItem = -1;  // the model row last clicked, or -1
  bool ThumbsAllowed = true;
  QString ViewType = QStringLiteral("FitNormal");
  int focusIndex(int box) const { return FocusIndex[static_cast<std::size_t>(box)]; }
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
  // Shows a model row in the preview when Tmr_LvwClick fires.
  void setPreviewHandler(std::function<void(int modelRow)> h) { showPreview_ = std::move(h); }
  // The preview pane was hidden or cleared: release the cached source image and the surface.
  void setPreviewReleaseHandler(std::function<void()> h) { releasePreview_ = std::move(h); }
  // The image-information step: the Properties text of a model row, "" when off or unreadable.
  void setImageInfoHandler(std::function<QString(int modelRow)> h) { imageInfo_ = std::move(h); }
  // Warnings to the user (a message box unless replaced, as tests do).
  void setWarningSink(std::function<void(const QString&)> sink) { warn_ = std::move(sink); }

  std::map<QString, QIcon>& images() { return images_; }
  // The thumbnail boxes (0 and 1) and the grid's scroll bar, for the grid drawing.
  PictureBox* thumbBox(int box) const { return Pic_Thumb[static_cast<std::size_t>(box)]; }
  QScrollBar* thumbScrollBar() const { return VScr1; }
  PictureBox* previewBox() const { return Pic_Image; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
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

  bool handleKey(QObject* watched, class QKeyEvent* e);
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
  std::function<void(int)> showPreview_;
  std::function<QString(int)> imageInfo_;
  std::function<void()> releasePreview_;
  std::function<void(const QString&)> warn_;

  std::unique_ptr<Listing> listing_;
  FileListProxy* sorted_ = nullptr;
  bool sortedMode_ = false;
  int sortColumn_ = 0;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  std::vector<ThumbRow> thumbFiles_;
  std::array<int, 2> FocusIndex{0, 0};
  bool resetGridScroll_ = false;  // the next job starts at the top of the grid

  FolderHistory folderHistory_;
  SearchHistory searchHistory_;
  std::map<QString, QIcon> images_;
  std::map<QString, QAction*> commands_;
  std::set<QString> handledCommands_;  // commands with their work in this build
  QMenu* menuFile_ = nullptr;
  QMenu* menuEdit_ = nullptr;
  QMenu* menuControls_ = nullptr;
  QMenu* menuHelp_ = nullptr;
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
 public:
  double PreviewZoom = 0.0;  // 0: unset
 private:
  int splitDragPos_ = 0;  // the bar's place while a splitter is dragged
};

}  // namespace corvane8
