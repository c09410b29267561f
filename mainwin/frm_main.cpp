#include "mainwin/frm_main.h"

#include "app/startup.h"
#include "browser/listing.h"

#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTreeView>

namespace corvane8 {

Frm_Main::Frm_Main(SettingsStore& store, ThreadGlobals& globals, std::string startFolder,
                   QWidget* parent)
    : QMainWindow(parent),
      store_(store),
      globals_(globals),
      startFolder_(std::move(startFolder)),
      listing_(std::make_unique<Listing>(globals.settings.FileTypes)) {
  setObjectName(QStringLiteral("Frm_Main"));
  resize(1000, 640);

  sorted_ = new QSortFilterProxyModel(this);
  sorted_->setSourceModel(&listing_->model());
  sorted_->setSortRole(ListingModel::SortRole);
  sorted_->setSortCaseSensitivity(Qt::CaseInsensitive);

  Lvw_Files = new QTreeView(this);
  Lvw_Files->setObjectName(QStringLiteral("Lvw_Files"));
  Lvw_Files->setRootIsDecorated(false);
  Lvw_Files->setUniformRowHeights(true);
  Lvw_Files->setAllColumnsShowFocus(true);
  Lvw_Files->setSelectionBehavior(QAbstractItemView::SelectRows);
  Lvw_Files->setModel(sorted_);
  Lvw_Files->header()->setStretchLastSection(false);
  Lvw_Files->header()->setMinimumSectionSize(1);  // IDD is one pixel wide: hidden in practice
  for (int c = 0; c < static_cast<int>(kListColumns.size()); ++c)
    Lvw_Files->header()->resizeSection(c, kListColumns[static_cast<std::size_t>(c)].width);
  setCentralWidget(Lvw_Files);
  connect(Lvw_Files, &QTreeView::clicked, this, [this](const QModelIndex& index) {
    const QModelIndex source = sorted_->mapToSource(index);
    if (!source.isValid()) return;
    const std::string& name = listing_->model().record(source.row()).name;
    listing_->RememberSelection(listing_->FolderX, name);
  });

  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar1"));
  for (int i = 0; i < kStatusPanels; ++i) {
    auto* panel = new QLabel(bar);
    panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    bar->addWidget(panel, i == kStatusPanels - 1 ? 1 : 0);
    panels_[static_cast<std::size_t>(i)] = panel;
  }

  Timer1.setObjectName(QStringLiteral("Timer1"));
  Timer1.setSingleShot(true);
  Timer1.setInterval(kCloseDelay);
  connect(&Timer1, &QTimer::timeout, this, &Frm_Main::onCloseTimer);
}

Frm_Main::~Frm_Main() = default;

void Frm_Main::load() {
  setWindowTitle(QString::fromLatin1(kAppTitle));
  if (startFolder_.empty()) startFolder_ = QDir::homePath().toStdString();
  show();
  if (isVisible()) {
    QTimer::singleShot(kStartupDelay, this, &Frm_Main::onStartupTimer);
    QTimer::singleShot(kDriveDelay, this, &Frm_Main::onDriveTimer);
  }
  // 0 until a normal exit sets it back to 1: the next start can tell a run that did not end.
  store_.WriteSetting(QStringLiteral("StartUp"), QStringLiteral("LastOK"), std::int32_t{0});
}

QString Frm_Main::panelText(int panel) const {
  return panels_.at(static_cast<std::size_t>(panel - 1))->text();
}

void Frm_Main::setPanelText(int panel, const QString& text) {
  panels_.at(static_cast<std::size_t>(panel - 1))->setText(text);
}

void Frm_Main::onStartupTimer() {
  if (listing_->model().size() == 0) listFolder(startFolder_);
}

void Frm_Main::onDriveTimer() {
  // The drive descriptions belong to the folder tree, which is not in this window yet.
}

void Frm_Main::listFolder(const std::string& nodeKey) {
  setPanelText(3, QString());
  setPanelText(5, QString());
  std::string key = nodeKey;
  while (key.size() > 1 && key.back() == '/') key.pop_back();

  const ListFolderOutcome out = listing_->ListFolder(key, QString(), /*thumbsShown=*/false);
  if (out.result != ListFolderOutcome::Result::Listed) return;

  setPanelText(3, out.panel3);
  setPanelText(5, out.panel5);
  Lvw_Files->sortByColumn(ListingModel::ColFilename, Qt::AscendingOrder);
  Lvw_Files->setSortingEnabled(true);
  if (out.selectRow >= 0) {
    const QModelIndex index = sorted_->mapFromSource(listing_->model().index(out.selectRow, 0));
    Lvw_Files->setCurrentIndex(index);
    Lvw_Files->scrollTo(index);
  }
}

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
  SaveSettings(store_, globals_.settings);
  store_.WriteSetting(QStringLiteral("StartUp"), QStringLiteral("LastOK"), std::int32_t{1});
}

}  // namespace corvane8
