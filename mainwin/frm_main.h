#pragma once
// The main window: one client area laid out to the pixel. The top band (image buttons, search box,
// path box), the folder tree over the file list on the left, Pic_Base with the preview and the
// thumbnail boxes on the right, the scroll column at the right edge and the status bar.

#include "base/settings.h"
#include "base/window_state.h"
#include "browser/volumes.h"
#include "mainwin/browse_pane.h"
#include "mainwin/command_set.h"
#include "mainwin/files_link.h"
#include "mainwin/commands.h"
#include "mainwin/frm_zoom.h"
#include "mainwin/main_layout.h"
#include "mainwin/pane_arranger.h"
#include "mainwin/preview_pane.h"
#include "mainwin/thumb_engine.h"
#include "mainwin/thumb_pane.h"
#include "mainwin/viewer_link.h"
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
class BandPane;
class BandStrip;
class EditLink;
class DirTree;
class FileListProxy;
class FileOpsLink;
class Frm_FolderDlg;
class ImageButton;
class Listing;
class ListingModel;
class OptionsLink;
class PictureBox;
class PaneSplitters;
class StatusBar;

class Frm_Main : public QMainWindow,
                 private PreviewPaneHost,
                 private ThumbPaneHost,
                 private BrowsePaneHost {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kStartupDelay{50};
  static constexpr std::chrono::milliseconds kDriveDelay{1000};
  static constexpr std::chrono::milliseconds kCloseDelay{200};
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

  // ---- the browsing side: the tree, the file list, the search and path boxes, the listing ----
  BrowsePane& browse() { return *browse_; }
  const Listing& listing() const { return browse_->listing(); }
  QTreeView* fileList() const { return browse_->fileList(); }
  QTreeWidget* folderTree() const { return browse_->folderTree(); }
  DirTree& dirTree() const { return browse_->dirTree(); }
  QComboBox* searchBox() const { return browse_->searchBox(); }
  QLineEdit* pathBox() const { return browse_->pathBox(); }
  QMenu* folderHistoryMenu() const { return browse_->folderHistoryMenu(); }
  QAction* command(const QString& key) const { return commandSet_->command(key); }

  // The folder shown when the start-up timer fires.
  const std::string& startFolder() const { return startFolder_; }

  // ---- layout ----
  using Pane = PaneArranger::Pane;
  PaneArranger& panes() { return *panes_; }
  void ArrangeTopBand();

  Frm_FolderDlg& folderDialog();
  // The batch dialog (rename, convert, thumbnail export), made on first use.
  FileOpsLink& fileOps();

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
  Frm_Zoom& viewer() { return viewerLink_->viewer(); }
  bool viewerOpen() const { return viewerLink_->viewerOpen(); }
  EditLink& editing() { return *editLink_; }

  // ---- the options dialog ----
  OptionsLink& options() { return *options_; }

  // ---- keys ----
  // The window sees every key before the focused control; true when it handled the key.
  bool handleKey(QObject* watched, class QKeyEvent* e);

  std::map<QString, QIcon>& images() { return images_; }

  // ---- the folder and file commands ----
  FilesLink& files() { return *files_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setMultiSelect(bool on) override { browse_->setMultiSelect(on); }
  void viewerClosed();  // the preview has its surface back

  // PreviewPaneHost (and setPanelText above)
  int listedCount() const override;
  int modelRowOfListRow(int listRow) const override;
  int selectedModelRow() const override { return browse_->CurSelItem; }
  QString pathOfModelRow(int modelRow) const override;
  bool previewShown() const override { return isChecked("m_CtlShowPreview"); }
  void stepList(ListStep step) override { browse_->stepList(step); }
  void openViewer() override { openViewerFromEnter(); }
  void reshowSelected() override;
  void imageChanged() override;

  // ThumbPaneHost
  int rowCount() const override;
  ThumbRow thumbRow(int listRow) const override;
  QString cellText(int listRow, int column) const override;
  QString statusProperties(int listRow) override;
  int currentRow() const override { return browse_->selectedListRow(); }
  void followFocus(int listRow) override { browse_->followFocus(listRow); }
  void clickRow(int listRow) override { browse_->clickRow(listRow); }
  bool paneShown(ThumbPaneHost::Pane pane) const override;
  void captionMenu() override;
  void showInThumbBox() override { ShowInPane(PaneTarget::ThumbBox); }
  void pageList(int key, Qt::KeyboardModifiers modifiers) override;
  void typeAhead(QChar letter) override { browse_->typeAhead(letter); }
  // BrowsePaneHost (and paneShown, setPanelText above)
  void warn(const QString& text) override {
    if (warn_) warn_(text);
  }
  void clearForListing() override;
  void clearPreview() override;
  void stopThumbJob() override { thumbPane_->stopJob(); }
  void folderListed(bool resetGridScroll) override;
  void startThumbJob(const std::string& folder) override { thumbPane_->startJob(folder); }
  void thumbFocusTo(int listRow, bool move) override;
  void listOrderChanged(int selectedRow) override;
  QString imageInfoText(int modelRow) override { return preview_->ImageInfoText(modelRow); }
  void showSelectedInPreview() override { preview_->ShowInPane(PaneTarget::Preview); }
  void fileListMenu(const QPoint& globalPos) override;
  void folderMenu(const QPoint& globalPos) override;

  // ---- commands (see commands.h and command_set.h) ----
  using CommandContext = CommandSet::Context;
  void bindWindowCommands();
  KeyFocus focusOf(const QObject* watched) const;
  void openSelectedWithSystem();
  void openHelp();
  void openViewerFromEnter();
  void runImageInfo();

  void buildPanes();
  void buildCommands();
  void buildFileCommands();
  void RestoreViewState();
  ViewState gatherViewState() const;
  void SaveViewState();

  bool isChecked(const char* key) const { return commandSet_->isChecked(key); }
  void toggleView(const QString& key, int group);

  void onClientResized();
  void onStartupTimer();
  void onDriveTimer();
  void onCloseTimer();
  void unload();

  void showPaneIndicator(QObject* focused);

  SettingsStore& store_;
  ThreadGlobals& globals_;
  std::string startFolder_;
  std::unique_ptr<VolumeSource> volumes_;
  std::unique_ptr<ThumbPane> thumbPane_;
  std::function<void(const QString&)> warn_;
  std::function<void(const QUrl&)> openUrl_;

  std::unique_ptr<BrowsePane> browse_;
  std::unique_ptr<PreviewPane> preview_;
  std::unique_ptr<ViewerLink> viewerLink_;  // the full-screen viewer and its host
  std::unique_ptr<OptionsLink> options_;    // the options dialog and its host
  std::unique_ptr<EditLink> editLink_;      // crop, adjustments, save, clipboard
  std::unique_ptr<class TagLists> tagLists_;
  std::unique_ptr<class LiveFolder> liveFolder_;  // the shown folder follows other programs
  std::map<QString, QIcon> images_;
  std::unique_ptr<CommandSet> commandSet_;
  std::unique_ptr<FileOpsLink> fileOps_;

  QWidget* client_ = nullptr;
  std::unique_ptr<BandPane> band_;
  QWidget* Pic_Base = nullptr;
  PictureBox* Pic_Image = nullptr;
  std::unique_ptr<PaneSplitters> splits_;
  std::unique_ptr<PaneArranger> panes_;
  StatusBar* StatusBar1 = nullptr;
  Frm_FolderDlg* folderDlg_ = nullptr;

  QTimer Timer1;  // deferred close
  bool closeAccepted_ = false;
  bool unloaded_ = false;
  bool loading_ = false;
  WindowShow windowShow_ = WindowShow::Maximized;  // restored at load
  std::unique_ptr<FilesLink> files_;               // last: it reaches into the panes above
};

}  // namespace corvane8
