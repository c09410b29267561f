/*
 * Builds and runs the main window. The constructor makes the panes, the commands and the links in
 * a fixed order, because each later part takes references to the ones made before it. load
 * restores the stored view state, shows the window and starts the start-up and drive timers.
 * closeEvent defers the close through Timer1 and then calls unload, which saves the view state.
 * The destructor removes, first, the parts that call back into the window.
 */
#include "mainwin/frm_main.h"

#include "mainwin/band_pane.h"
#include "mainwin/custom_frame.h"
#include "mainwin/edit_link.h"
#include "mainwin/pane_splitters.h"
#include "mainwin/file_ops_link.h"
#include "mainwin/options_link.h"
#include "mainwin/live_folder.h"
#include "mainwin/tag_lists.h"
#include "mainwin/viewer_link.h"

#include "base/thread_globals.h"
#include "browser/dir_tree.h"
#include "browser/frm_folder_dlg.h"
#include "browser/listing.h"
#include "browser/listing_text.h"
#include "browser/volumes.h"
#include "mainwin/commands.h"
#include "mainwin/file_list.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"
#include "viewer/fit.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QWindow>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>

namespace corvane8 {

namespace {

// Names of the small pictures loaded from the :/pictures/ resources into images_; a name whose PNG
// does not load gets no entry.
const QString kSmallImages[] = {
    QStringLiteral("drive"),    QStringLiteral("cd"),     QStringLiteral("disk"),
    QStringLiteral("netdrive"), QStringLiteral("closed"), QStringLiteral("open"),
    QStringLiteral("bmp"),      QStringLiteral("dbdoc"),  QStringLiteral("tree"),
    QStringLiteral("flist"),    QStringLiteral("docs"),   QStringLiteral("thumbs"),
    QStringLiteral("pin")};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

Frm_Main::Frm_Main(SettingsStore& store, ThreadGlobals& globals, std::string startFolder,
                   QWidget* parent, std::unique_ptr<VolumeSource> volumes)
    : QMainWindow(parent),
      store_(store),
      globals_(globals),
      startFolder_(std::move(startFolder)),
      volumes_(volumes ? std::move(volumes) : std::make_unique<SystemVolumes>()),
      thumbPane_(std::make_unique<ThumbPane>(static_cast<ThumbPaneHost&>(*this), globals)),
      browse_(std::make_unique<BrowsePane>(static_cast<BrowsePaneHost&>(*this),
                                           globals.settings.FileTypes, *volumes_, images_)),
      preview_(std::make_unique<PreviewPane>(static_cast<PreviewPaneHost&>(*this), globals.settings,
                                             browse_->listing().model())) {
  setObjectName(QStringLiteral("Frm_Main"));
  // Warnings default to a message box titled with kAppTitle; setWarningSink replaces this.
  warn_ = [this](const QString& text) {
    QMessageBox::warning(this, QString::fromLatin1(kAppTitle), text);
  };
  openUrl_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  for (const QString& key : kSmallImages) {
    const QPixmap p(QStringLiteral(":/pictures/") + key + QStringLiteral(".png"));
    if (!p.isNull()) images_[key] = QIcon(p);
  }

  // The client widget holds every pane, and its events reach this window's eventFilter.
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  setCentralWidget(client_);
  client_->installEventFilter(this);

  // Commands come first: the band, the viewer and edit links and the tag lists below all take
  // *commandSet_.
  buildCommands();
  band_ = std::make_unique<BandPane>(*commandSet_);
  band_->build(client_);
  browse_->build(client_, this, this);
  buildPanes();

  StatusBar1 = new StatusBar(client_);
  StatusBar1->setProgressPicture(QPixmap(QStringLiteral(":/pictures/progress.png")));
  // The arranger needs every pane and the splitters built above, and it reads paneShown and
  // loading_ through the host lambdas.
  panes_ = std::make_unique<PaneArranger>(
      PaneArranger::Widgets{client_, StatusBar1, splits_.get(), browse_.get(), Pic_Base, Pic_Image,
                            preview_.get(), thumbPane_.get()},
      PaneArranger::Host{[this](Pane pane) { return paneShown(pane); },
                         [this] { return loading_; }},
      globals_.settings);

  Timer1.setObjectName(QStringLiteral("Timer1"));
  // A single shot of kCloseDelay (200 ms): each close request that closeEvent refuses comes back
  // through this timer.
  Timer1.setSingleShot(true);
  Timer1.setInterval(kCloseDelay);
  connect(&Timer1, &QTimer::timeout, this, &Frm_Main::onCloseTimer);

  viewerLink_ = std::make_unique<ViewerLink>(
      ViewerLink::Parts{*browse_, *preview_, *thumbPane_, *commandSet_, globals_.settings}, this,
      [this] { viewerClosed(); });
  options_ = std::make_unique<OptionsLink>(
      OptionsLink::Parts{*browse_, *preview_, *thumbPane_, globals_, store_},
      OptionsLink::Window{[this] { return panes_->ThumbsRow; },
                          [this](std::int32_t n) { panes_->ThumbsRow = n; },
                          [this] { return isChecked("m_CtlShowPreview"); },
                          [this] { return isChecked("m_CtlShowThumb"); },
                          [this] { panes_->ArrangePanes(Pane::Thumbs); },
                          [this](const QString&) -> std::optional<QString> {
                            // A cancelled folder dialog gives no path (nullopt); the same dialog,
                            // made on first use, serves every request.
                            if (folderDialog().exec() != QDialog::Accepted) return std::nullopt;
                            return QString::fromStdString(folderDialog().SelectedPath);
                          }});
  // Set after options_ exists, since the viewer link is made before the options link.
  viewerLink_->setOptionsOpener([this](QWidget* owner) { options_->open(owner); });
  editLink_ = std::make_unique<EditLink>(
      EditLink::Parts{
          *browse_, *preview_, *viewerLink_, *commandSet_, globals_.settings, Pic_Base,
          [this](int panel, const QString& text) { setPanelText(panel, text); },
          [this] { ShowInPane(viewerOpen() ? PaneTarget::Viewer : PaneTarget::Preview); }},
      this);
  editLink_->bindCommands();
  // File commands are built before TagLists, which takes files_->commands().
  buildFileCommands();
  tagLists_ = std::make_unique<TagLists>(*browse_, *thumbPane_, *commandSet_, files_->commands());
  liveFolder_ = std::make_unique<LiveFolder>(*browse_, globals_.settings);
  new CustomFrame(this, globals_, *commandSet_);  // the window's child
  resize(1000, 640);
}

Frm_Main::~Frm_Main() {
  // Closing the window moves the focus out of the search box, and the box reacts with signals
  // that must not reach a window that is going away.
  searchBox()->disconnect(browse_.get());
  searchBox()->lineEdit()->removeEventFilter(this);
  // The engine lets its worker's thread end while running the window's events, which reach this
  // window's filter and the browsing side: it goes while every pane is still here.
  thumbPane_->setThumbEngine(nullptr);
  // The viewer and the dialogs reach back into this window; they go first.
  editLink_.reset();
  viewerLink_.reset();
  options_.reset();
  liveFolder_.reset();
  // The tree's items go before the volume list the tree reads.
  delete folderDlg_;
  folderDlg_ = nullptr;
}

void Frm_Main::buildPanes() {
  Pic_Base = new QWidget(client_);
  Pic_Base->setObjectName(QStringLiteral("Pic_Base"));

  Pic_Base->installEventFilter(this);
  Pic_Image = preview_->createBox(Pic_Base);
  Pic_Image->installEventFilter(this);
  thumbPane_->buildBoxes(Pic_Base, this);

  splits_ = std::make_unique<PaneSplitters>(
      client_, PaneSplitters::Host{[this] { return StatusBar1->height(); },
                                   [this](float x) { panes_->SizeControlsX(x); },
                                   [this](int t) { panes_->treeListSplit(t); }});
  thumbPane_->buildScrollColumn(client_);
}

// ---------------------------------------------------------------------------------------------
// Load and unload

void Frm_Main::load() {
  // While loading_ is true, the arranger's host reports a load in progress.
  loading_ = true;
  setWindowTitle(QString::fromLatin1(kAppTitle));

  // The drag bars wait out of sight.
  splits_->barX()->move(-100, splits_->barX()->y());
  splits_->barY()->move(splits_->barY()->x(), -100);
  thumbPane_->moveOutOfSight();
  // The folder tree and the file list start by sharing their height equally.
  panes_->TreeListRatio = 0.5f;

  // The tree is filled before RestoreViewState, which opens the start folder in it.
  dirTree().SetDirTree();
  RestoreViewState();
  band_->loadPictures();

  switch (windowShow_) {
    case WindowShow::Maximized:
      // Without a window manager a maximise request is not carried out: the window takes the
      // screen's work area itself first.
      if (screen()) setGeometry(screen()->availableGeometry());
      showMaximized();
      break;
    case WindowShow::Minimized:
      showMinimized();
      break;
    default:
      show();
      break;
  }
  // The first layout and the start-up timers run only when the window is visible after the show.
  if (isVisible()) {
    onClientResized();  // the first layout, whether or not the show was reported as a resize
    QTimer::singleShot(kStartupDelay, this, &Frm_Main::onStartupTimer);
    QTimer::singleShot(kDriveDelay, this, &Frm_Main::onDriveTimer);
  }
  // 0 until a normal exit sets it back to 1: the next start can tell a run that did not end.
  store_.WriteSetting(QStringLiteral("StartUp"), QStringLiteral("LastOK"), std::int32_t{0});
  preview_->showZoomStatus();
  commandSet_->enableFileCommands(false);
  // The folder history starts with its first entry as the default.
  browse_->folderHistory().setDefaultIndex(0);
  loading_ = false;
}

void Frm_Main::RestoreViewState() {
  const QScreen* scr = screen();
  // With no screen, a 1024x768 screen with no reserved areas is assumed.
  const QSize screenSize = scr ? scr->size() : QSize(1024, 768);
  const QRect available = scr ? scr->availableGeometry() : QRect(QPoint(0, 0), screenSize);
  const ViewState v = ReadViewState(store_, screenSize);

  browse_->restoreState(v);
  thumbPane_->paintFrameColour();

  std::string folder = startFolder_.empty() ? v.LastFolder : startFolder_;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder = corvane8::startFolder(folder, QFile::encodeName(QDir::homePath()).toStdString());
  // Kept, so that gatherViewState saves it and onStartupTimer can list it.
  startFolder_ = folder;

  browse_->openStartFolder(folder);

  panes_->ThumbsRow = v.ThumbsRow;
  const FitMode fit = v.Imagefit;
  preview_->setFit(fit);
  windowShow_ = v.windowState;
  int innerWidth = available.width();
  // Only a normal window takes the stored geometry; otherwise the screen's available width bounds
  // the splitter.
  if (v.windowState == WindowShow::Normal) {
    const QRect g = corvane8::normalGeometry(v, available);
    setGeometry(g);
    innerWidth = g.width();
  }
  // A stored position past the window (a wider screen, or a splitter lost under the scroll
  // column) comes back within reach.
  const int x = reachableSplitX(v.SplitLeft, innerWidth);
  // The splitter bar sits 2 pixels left of x, and its tag keeps the same number: x = 300 places it
  // at 298 with tag "298".
  splits_->x()->move(x - 2, splits_->x()->y());
  splits_->x()->tag = QString::number(x - 2);

  command(QStringLiteral("m_ImgFitN"))->setChecked(fit == FitMode::Normal);
  command(QStringLiteral("m_ImgFitA"))->setChecked(fit == FitMode::Auto);
  command(QStringLiteral("m_ImgFitH"))->setChecked(fit == FitMode::Height);
  command(QStringLiteral("m_ImgFitW"))->setChecked(fit == FitMode::Width);
  command(QStringLiteral("m_CtlShowFolder"))->setChecked(v.Treeview);
  command(QStringLiteral("m_CtlShowPreview"))->setChecked(v.Imageview);
  command(QStringLiteral("m_CtlShowThumb"))->setChecked(v.Thumbview);

  // Each pane is arranged once its view command carries the stored state.
  panes_->ArrangePanes(Pane::Folder);
  panes_->ArrangePanes(Pane::Preview);
  panes_->ArrangePanes(Pane::Thumbs);
  preview_->setZoom(kZoomOne);
}

ViewState Frm_Main::gatherViewState() const {
  ViewState v;
  // A saved state is marked as a normal end, the counterpart of the 0 written at load.
  v.LastOK = true;
  browse_->saveState(v, startFolder_);
  v.ThumbsRow = panes_->ThumbsRow;
  v.Imagefit = preview_->fit();
  v.SplitLeft = splits_->x()->x();
  v.Treeview = command(QStringLiteral("m_CtlShowFolder"))->isChecked();
  v.Imageview = command(QStringLiteral("m_CtlShowPreview"))->isChecked();
  v.Thumbview = command(QStringLiteral("m_CtlShowThumb"))->isChecked();
  v.windowState = isMaximized()   ? WindowShow::Maximized
                  : isMinimized() ? WindowShow::Minimized
                                  : WindowShow::Normal;
  if (v.windowState == WindowShow::Normal) {
    const QRect g = geometry();
    // Position and size are stored in twips: pixels times kTwipsPerPixel.
    v.Left = g.x() * kTwipsPerPixel;
    v.Top = g.y() * kTwipsPerPixel;
    v.Width = g.width() * kTwipsPerPixel;
    v.Height = g.height() * kTwipsPerPixel;
  }
  return v;
}

void Frm_Main::SaveViewState() {
  WriteViewState(store_, gatherViewState());
  SaveSettings(store_, globals_.settings);
}

QString Frm_Main::panelText(int panel) const { return StatusBar1->panelText(panel); }

void Frm_Main::setPanelText(int panel, const QString& text) {
  StatusBar1->setPanelText(panel, text);
}

void Frm_Main::onStartupTimer() {
  // With rows already listed, the grid is released and a thumbnail job started for them; otherwise
  // the selected node, or the start folder when none is selected, is listed.
  if (browse_->listing().model().size() > 0) {
    thumbPane_->ReleaseThumbGrid();
    browse_->startThumbJob();
    return;
  }
  const std::string key = browse_->selectedNodeKey();
  browse_->ListFolder(key.empty() ? startFolder_ : key);
}

void Frm_Main::onDriveTimer() { dirTree().DescribeDrives(); }

void Frm_Main::closeEvent(QCloseEvent* event) {
  // The first request is refused and comes back from the close timer, so that nothing is torn
  // down inside the handler of the message that asked for it.
  if (!closeAccepted_) {
    event->ignore();
    // A repeated close while the timer runs does not restart it.
    if (!Timer1.isActive()) Timer1.start();
    return;
  }
  unload();
  event->accept();
}

void Frm_Main::onCloseTimer() {
  // With the flag set, the close that follows passes closeEvent's guard and reaches unload.
  closeAccepted_ = true;
  close();
}

void Frm_Main::unload() {
  // unload does its work once, however many closes reach it.
  if (unloaded_) return;
  unloaded_ = true;
  // The view state is saved before the viewer closes and the grid and preview are released.
  SaveViewState();
  viewerLink_->closeViewer();
  thumbPane_->stopJob();
  thumbPane_->ReleaseThumbGrid();
  preview_->releasePreview();
}

Frm_FolderDlg& Frm_Main::folderDialog() {
  if (!folderDlg_)
    folderDlg_ = new Frm_FolderDlg(
        *volumes_, images_,
        [this](const QString& t) {
          // The warning goes through warn_ as it is when the message is shown, so a sink set later
          // is followed.
          if (warn_) warn_(t);
        },
        this);
  return *folderDlg_;
}

}  // namespace corvane8
