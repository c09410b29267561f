#include "mainwin/frm_main.h"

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
#include <QMouseEvent>
#include <QPainter>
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

const QString kSmallImages[] = {
    QStringLiteral("drive"),    QStringLiteral("cd"),     QStringLiteral("disk"),
    QStringLiteral("netdrive"), QStringLiteral("closed"), QStringLiteral("open"),
    QStringLiteral("bmp"),      QStringLiteral("dbdoc"),  QStringLiteral("tree"),
    QStringLiteral("flist"),    QStringLiteral("docs"),   QStringLiteral("thumbs"),
    QStringLiteral("pin")};

constexpr int kButtonCount = 8;
constexpr QSize kButtonSize{48, 44};
constexpr QSize kWideButtonSize{68, 44};  // button 7
constexpr int kButtonTop = 1;
constexpr int kPathHeight = 17;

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
      ActiveBox(thumbPane_->ActiveBox),
      boxes_(thumbPane_->boxStates()),
      Pic_Thumb(thumbPane_->boxes()),
      listing_(std::make_unique<Listing>(globals.settings.FileTypes)),
      preview_(std::make_unique<PreviewPane>(static_cast<PreviewPaneHost&>(*this), globals.settings,
                                             listing_->model())),
      surface_(preview_->surface()),
      DoImageInfo(preview_->doImageInfoFlag()) {
  setObjectName(QStringLiteral("Frm_Main"));
  warn_ = [this](const QString& text) {
    QMessageBox::warning(this, QString::fromLatin1(kAppTitle), text);
  };
  openUrl_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  for (const QString& key : kSmallImages) {
    const QPixmap p(QStringLiteral(":/pictures/") + key + QStringLiteral(".png"));
    if (!p.isNull()) images_[key] = QIcon(p);
  }

  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  setCentralWidget(client_);
  client_->installEventFilter(this);

  buildCommands();
  buildBand();
  buildTree();
  buildListView();
  buildPanes();

  StatusBar1 = new StatusBar(client_);
  StatusBar1->setProgressPicture(QPixmap(QStringLiteral(":/pictures/progress.png")));

  Tmr_LvwClick.setObjectName(QStringLiteral("Tmr_LvwClick"));
  Tmr_LvwClick.setSingleShot(true);
  Tmr_LvwClick.setInterval(kPreviewDelay);
  connect(&Tmr_LvwClick, &QTimer::timeout, this, &Frm_Main::onPreviewTimer);

  Timer1.setObjectName(QStringLiteral("Timer1"));
  Timer1.setSingleShot(true);
  Timer1.setInterval(kCloseDelay);
  connect(&Timer1, &QTimer::timeout, this, &Frm_Main::onCloseTimer);

  resize(1000, 640);
}

Frm_Main::~Frm_Main() {
  scan_.reset();  // a folder still being read is not wanted
  // Closing the window moves the focus out of the search box, and the box reacts with signals
  // that must not reach a window that is going away.
  Txt_Filter->disconnect(this);
  Txt_Filter->lineEdit()->removeEventFilter(this);
  // The viewer reaches back into this window; it goes first.
  delete viewer_;
  viewer_ = nullptr;
  // The tree's items go before the volume list the tree reads.
  delete folderDlg_;
  folderDlg_ = nullptr;
}

void Frm_Main::buildBand() {
  Image1 = new BandStrip(client_);
  Image1->installEventFilter(this);
  for (int i = 0; i < kButtonCount; ++i) {
    auto* b = new ImageButton(QStringLiteral("TBtns(%1)").arg(i),
                              i == 7 ? kWideButtonSize : kButtonSize, client_);
    b->move(MainLayout::kBandLeft + i * (kButtonSize.width() + 5), kButtonTop);
    TBtns[static_cast<std::size_t>(i)] = b;
    connect(b, &ImageButton::entered, this, [this, i] {
      if (i == 7) return;  // no hover picture
      for (ImageButton* other : TBtns)
        other->setHovered(other == TBtns[static_cast<std::size_t>(i)]);
    });
  }
  for (const BandButton& button : kBandButtons) {
    ImageButton* b = TBtns[static_cast<std::size_t>(button.index)];
    const std::string_view name = button.command;
    if (button.onClick)
      connect(b, &ImageButton::clicked, this, [this, b, name] {
        runWindowCommand(name, {0, b, QPoint()});
      });
    else
      connect(b, &ImageButton::pressed, this, [this, b, name](QPoint at) {
        runWindowCommand(name, {0, b, at});
      });
  }

  Txt_Filter = new QComboBox(client_);
  Txt_Filter->setObjectName(QStringLiteral("Txt_Filter"));
  Txt_Filter->setEditable(true);
  Txt_Filter->setInsertPolicy(QComboBox::NoInsert);
  // What the user types is what is searched: the history is offered in the drop-down only, never
  // completed into the text while typing.
  Txt_Filter->setCompleter(nullptr);
  Txt_Filter->addItem(QStringLiteral("...Clear search items"));
  Txt_Filter->setEditText(QString());
  Txt_Filter->installEventFilter(this);
  Txt_Filter->lineEdit()->installEventFilter(this);
  connect(Txt_Filter, qOverload<int>(&QComboBox::activated), this, &Frm_Main::searchItemChosen);

  Lvw_DirHist = new QLineEdit(client_);
  Lvw_DirHist->setObjectName(QStringLiteral("Lvw_DirHist"));
  Lvw_DirHist->setReadOnly(true);
  Lvw_DirHist->setFrame(false);
  Lvw_DirHist->setFixedHeight(kPathHeight);
  Lvw_DirHist->setCursor(Qt::PointingHandCursor);
  QPalette pp = Lvw_DirHist->palette();
  pp.setColor(QPalette::Text, QColor(0, 0, 128));
  pp.setColor(QPalette::Base, QColor(0, 0, 0, 0));
  Lvw_DirHist->setPalette(pp);
  Lvw_DirHist->installEventFilter(this);
}

void Frm_Main::buildTree() {
  Tvw_Dir = new QTreeWidget(client_);
  Tvw_Dir->setObjectName(QStringLiteral("Tvw_Dir"));
  Tvw_Dir->setCursor(Qt::PointingHandCursor);
  dirTree_ = new DirTree(Tvw_Dir, *volumes_, [this](const QString& text) {
    if (warn_) warn_(text);
  });
  dirTree_->setIcons(images_);
  Tvw_Dir->installEventFilter(this);
  Tvw_Dir->viewport()->installEventFilter(this);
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

void Frm_Main::buildListView() {
  sorted_ = new FileListProxy(
      listing_->model(), [this] { return listing_->FolderX; }, images_, this);

  Lvw_Files = new QTreeView(client_);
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
  connect(header, &QHeaderView::sectionClicked, this, &Frm_Main::columnHeaderClick);

  connect(Lvw_Files->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) itemClick(current.row());
          });
  connect(Lvw_Files, &QTreeView::clicked, this, [this](const QModelIndex& index) {
    if (ItemClickArmed && index.isValid()) itemClick(index.row());
  });
  connect(Lvw_Files, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { fileListMenu(Lvw_Files->viewport()->mapToGlobal(pos)); });
  Lvw_Files->installEventFilter(this);
  Lvw_Files->viewport()->installEventFilter(this);
}

void Frm_Main::buildPanes() {
  Pic_Base = new QWidget(client_);
  Pic_Base->setObjectName(QStringLiteral("Pic_Base"));

  Pic_Base->installEventFilter(this);
  Pic_Image = preview_->createBox(Pic_Base);
  Pic_Image->installEventFilter(this);
  thumbPane_->buildBoxes(Pic_Base, this);

  Pic_SplitX =
      new SplitterBar(QStringLiteral("Pic_SplitX"), SplitterBar::Look::RaisedEdge, client_);
  Pic_SplitY =
      new SplitterBar(QStringLiteral("Pic_SplitY"), SplitterBar::Look::RaisedEdge, client_);
  Pic_SplitX->setEnabled(false);
  Pic_SplitY->setEnabled(false);
  SplitX = new SplitterHandle(QStringLiteral("SplitX"), Qt::Horizontal, SplitterBar::Look::None,
                              client_);
  SplitY =
      new SplitterHandle(QStringLiteral("SplitY"), Qt::Vertical, SplitterBar::Look::None, client_);
  connect(SplitX, &SplitterHandle::pressed, this, &Frm_Main::splitXPressed);
  connect(SplitX, &SplitterHandle::dragged, this, &Frm_Main::splitXDragged);
  connect(SplitX, &SplitterHandle::released, this, &Frm_Main::splitXReleased);
  connect(SplitY, &SplitterHandle::pressed, this, &Frm_Main::splitYPressed);
  connect(SplitY, &SplitterHandle::dragged, this, &Frm_Main::splitYDragged);
  connect(SplitY, &SplitterHandle::released, this, &Frm_Main::splitYReleased);
  thumbPane_->buildScrollColumn(client_);
}

// ---------------------------------------------------------------------------------------------
// Load and unload

void Frm_Main::load() {
  loading_ = true;
  setWindowTitle(QString::fromLatin1(kAppTitle));

  // The drag bars wait out of sight.
  Pic_SplitX->move(-100, Pic_SplitX->y());
  Pic_SplitY->move(Pic_SplitY->x(), -100);
  thumbPane_->moveOutOfSight();
  TreeListRatio = 0.5f;

  dirTree_->SetDirTree();
  RestoreViewState();
  loadPictures();

  switch (static_cast<WindowShow>(windowShow_)) {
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
  if (isVisible()) {
    onClientResized();  // the first layout, whether or not the show was reported as a resize
    QTimer::singleShot(kStartupDelay, this, &Frm_Main::onStartupTimer);
    QTimer::singleShot(kDriveDelay, this, &Frm_Main::onDriveTimer);
  }
  // 0 until a normal exit sets it back to 1: the next start can tell a run that did not end.
  store_.WriteSetting(QStringLiteral("StartUp"), QStringLiteral("LastOK"), std::int32_t{0});
  showZoomStatus();
  EnableFileCommands(false);
  folderHistory_.setDefaultIndex(0);
  loading_ = false;
}

void Frm_Main::loadPictures() {
  Image1->setPicture(QPixmap(QStringLiteral(":/pictures/strip.png")));
  for (int i = 0; i < kButtonCount; ++i) {
    const QString base = QStringLiteral(":/pictures/tbtn%1").arg(i);
    TBtns[static_cast<std::size_t>(i)]->setPictures(QPixmap(base + QStringLiteral(".png")),
                                                    QPixmap(base + QStringLiteral("_hover.png")));
  }
}

void Frm_Main::RestoreViewState() {
  const QScreen* scr = screen();
  const QSize screenSize = scr ? scr->size() : QSize(1024, 768);
  const QRect available = scr ? scr->availableGeometry() : QRect(QPoint(0, 0), screenSize);
  const ViewState v = ReadViewState(store_, screenSize);

  ThumbsAllowed = v.LastOK;
  listing_->LastFolder = v.LastFolder;
  listing_->LastFile = v.LastFile;
  Txt_Filter->setEditText(v.LastFilter);
  Txt_Filter->lineEdit()->setCursorPosition(static_cast<int>(v.LastFilter.size()));
  thumbPane_->paintFrameColour();

  folderHistory_.restore(v.FolderHistory);
  searchHistory_.restore(v.FilterHistory);
  rebuildSearchItems();

  std::string folder = startFolder_.empty() ? v.LastFolder : startFolder_;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder = corvane8::startFolder(folder, QFile::encodeName(QDir::homePath()).toStdString());
  startFolder_ = folder;

  {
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

  ThumbsRow = v.ThumbsRow;
  const FitMode fit = v.Imagefit;
  preview_->setFit(fit);
  windowShow_ = static_cast<int>(v.windowState);
  int innerWidth = available.width();
  if (v.windowState == WindowShow::Normal) {
    const QRect g = corvane8::normalGeometry(v, available);
    setGeometry(g);
    innerWidth = g.width();
  }
  // A stored position past the window (a wider screen, or a splitter lost under the scroll
  // column) comes back within reach.
  const int x = reachableSplitX(v.SplitLeft, innerWidth);
  SplitX->move(x - 2, SplitX->y());
  SplitX->tag = QString::number(x - 2);

  command(QStringLiteral("m_ImgFitN"))->setChecked(fit == FitMode::Normal);
  command(QStringLiteral("m_ImgFitA"))->setChecked(fit == FitMode::Auto);
  command(QStringLiteral("m_ImgFitH"))->setChecked(fit == FitMode::Height);
  command(QStringLiteral("m_ImgFitW"))->setChecked(fit == FitMode::Width);
  command(QStringLiteral("m_CtlShowFolder"))->setChecked(v.Treeview);
  command(QStringLiteral("m_CtlShowPreview"))->setChecked(v.Imageview);
  command(QStringLiteral("m_CtlShowThumb"))->setChecked(v.Thumbview);

  ArrangePanes(2);
  ArrangePanes(3);
  ArrangePanes(4);
  preview_->setZoom(kZoomOne);
}

ViewState Frm_Main::gatherViewState() const {
  ViewState v;
  v.LastOK = true;
  v.LastFolder = !listing_->FolderX.empty() ? listing_->FolderX : startFolder_;
  v.FolderHistory = folderHistory_.folders();
  v.FilterHistory = searchHistory_.texts();
  v.LastFile = listing_->LastFile;
  const QModelIndex current = Lvw_Files->currentIndex();
  if (current.isValid() && Lvw_Files->selectionModel()->isSelected(current)) {
    const int row = sorted_->mapToSource(current).row();
    if (row >= 0) v.LastFile = listing_->model().record(row).name;
  }
  v.LastFilter = Txt_Filter->currentText();
  v.ThumbsRow = ThumbsRow;
  v.Imagefit = preview_->fit();
  v.SplitLeft = SplitX->x();
  v.Treeview = command(QStringLiteral("m_CtlShowFolder"))->isChecked();
  v.Imageview = command(QStringLiteral("m_CtlShowPreview"))->isChecked();
  v.Thumbview = command(QStringLiteral("m_CtlShowThumb"))->isChecked();
  v.windowState = isMaximized()   ? WindowShow::Maximized
                  : isMinimized() ? WindowShow::Minimized
                                  : WindowShow::Normal;
  if (v.windowState == WindowShow::Normal) {
    const QRect g = geometry();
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
  if (listing_->model().size() > 0) {
    thumbPane_->ReleaseThumbGrid();
    startThumbJob();
    return;
  }
  const std::string key = selectedNodeKey();
  ListFolder(key.empty() ? startFolder_ : key);
}

void Frm_Main::onDriveTimer() { dirTree_->DescribeDrives(); }

void Frm_Main::closeEvent(QCloseEvent* event) {
  // The first request is refused and comes back from the close timer, so that nothing is torn
  // down inside the handler of the message that asked for it.
  if (!closeAccepted_) {
    event->ignore();
    if (!Timer1.isActive()) Timer1.start();
    return;
  }
  unload();
  event->accept();
}

void Frm_Main::onCloseTimer() {
  closeAccepted_ = true;
  close();
}

void Frm_Main::unload() {
  if (unloaded_) return;
  unloaded_ = true;
  SaveViewState();
  if (viewer_) viewer_->closeViewer();
  thumbPane_->stopJob();
  thumbPane_->ReleaseThumbGrid();
  preview_->releasePreview();
}

Frm_FolderDlg& Frm_Main::folderDialog() {
  if (!folderDlg_)
    folderDlg_ = new Frm_FolderDlg(
        *volumes_, images_,
        [this](const QString& t) {
          if (warn_) warn_(t);
        },
        this);
  return *folderDlg_;
}

}  // namespace corvane8
