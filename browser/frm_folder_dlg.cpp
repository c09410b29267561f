/*
 * Builds a fixed-size modal dialog with a coloured band and picture on the left, a path label, a
 * folder tree driven by a DirTree, and OK and Cancel buttons. Clicking or moving to a node shows
 * its key, passed through displayName, in the label. OK stores the current node's key in
 * SelectedPath only when that node is selected, while Cancel clears it. Both hide the dialog and
 * then set its result.
 */
#include "browser/frm_folder_dlg.h"

#include "browser/listing_text.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace corvane8 {

namespace {
constexpr int kBandWidth = 56;
}  // namespace

// CustomizeWindowHint with only WindowTitleHint gives a title bar without Qt's default window
// buttons.
Frm_FolderDlg::Frm_FolderDlg(const VolumeSource& volumes, const std::map<QString, QIcon>& icons,
                             DirTree::WarningSink warn, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("Frm_FolderDlg"));
  setWindowTitle(QStringLiteral("Browse for folder"));
  setFixedSize(kSize);
  setModal(true);

  auto* band = new QLabel(this);
  band->setObjectName(QStringLiteral("Label1"));
  band->setGeometry(0, 0, kBandWidth, kSize.height());
  // A QLabel paints no background of its own, so without this the palette's Window colour would
  // not show.
  band->setAutoFillBackground(true);
  QPalette bp = band->palette();
  bp.setColor(QPalette::Window, QColor(226, 232, 242));
  band->setPalette(bp);

  Image2 = new QLabel(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry(0, 8, kBandWidth, 64);
  Image2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Crops a 52 by 44 pixel area starting 8 pixels in from the picture's left edge.
  Image2->setPixmap(QPixmap(QStringLiteral(":/pictures/tbtn7.png")).copy(8, 0, 52, 44));

  Lbl_Path = new QLabel(this);
  Lbl_Path->setObjectName(QStringLiteral("Lbl_Path"));
  Lbl_Path->setGeometry(kBandWidth + 8, 8, kSize.width() - kBandWidth - 16, 18);
  QPalette lp = Lbl_Path->palette();
  lp.setColor(QPalette::WindowText, QColor(0, 0, 128));
  Lbl_Path->setPalette(lp);

  Tvw_Dir = new QTreeWidget(this);
  Tvw_Dir->setObjectName(QStringLiteral("Tvw_Dir"));
  Tvw_Dir->setGeometry(kBandWidth + 8, 30, kSize.width() - kBandWidth - 16, kSize.height() - 80);
  tree_ = new DirTree(Tvw_Dir, volumes, std::move(warn));
  tree_->setIcons(icons);
  tree_->setDialogDriveLevel();
  // itemClicked also fires when the already current node is clicked again. currentItemChanged
  // covers keyboard moves and can pass a null node, hence the check below.
  connect(Tvw_Dir, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* node) { Lbl_Path->setText(displayName(DirTree::keyOf(node))); });
  connect(Tvw_Dir, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
    if (node) Lbl_Path->setText(displayName(DirTree::keyOf(node)));
  });

  cmdOK = new QPushButton(QStringLiteral("&OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);
  // Each button is 80 wide. Cancel spans 225 to 305, leaving an 8 pixel right margin, and OK spans
  // 137 to 217, 8 pixels to its left.
  cmdOK->setGeometry(kSize.width() - 176, kSize.height() - 38, 80, 26);
  connect(cmdOK, &QPushButton::clicked, this, &Frm_FolderDlg::clickOK);

  cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  cmdCancel->setGeometry(kSize.width() - 88, kSize.height() - 38, 80, 26);
  connect(cmdCancel, &QPushButton::clicked, this, &Frm_FolderDlg::clickCancel);
}

void Frm_FolderDlg::clickOK() {
  QTreeWidgetItem* node = Tvw_Dir->currentItem();
  // A current node that is not selected leaves the dialog open and SelectedPath unchanged.
  if (!node || !node->isSelected()) return;
  SelectedPath = DirTree::keyOf(node);
  hide();
  setResult(QDialog::Accepted);
}

void Frm_FolderDlg::clickCancel() {
  SelectedPath.clear();
  hide();
  setResult(QDialog::Rejected);
}

}  // namespace corvane8
