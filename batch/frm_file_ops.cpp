/*
 * Implements the Qt window for the batch dialog and the message-box form of its prompts. The
 * window builds fixed-place widgets for the list, the tab strip and four pages, then forwards user
 * signals to FileOps. It redraws itself from FileOps whenever the changed, rowsReset or rowChanged
 * signals arrive. While refresh, refreshRows or refreshRow write into the widgets, the refreshing_
 * flag is set, so that the signals these writes raise are dropped instead of being sent back to
 * FileOps. Control placement comes from FileOpsLayout on each resize, and the grip changes only
 * the height. An event filter screens keys for the "Start from:" field and handles F2, Delete,
 * Ctrl+C and Ctrl+V on the list.
 */
#include "batch/frm_file_ops.h"

#include "base/settings.h"
#include "batch/file_ops_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTreeWidget>

namespace corvane8 {

namespace {

// Pixel widths of the list's five columns. The last is 0, so "New Size" stays hidden until refresh
// sets column 4 to newSizeWidth().
constexpr int kColumnWidths[5] = {130, 110, 64, 110, 0};

// The cells as usual, with the grid lines of a report list along their right and bottom edges.
class GridLines : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The stock cell is painted first and the lines go over it. save/restore keeps the pen change
    // from carrying over to the next cell painted with the same painter.
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight));
    const QRect r = option.rect;
    // Each cell draws only its right and bottom edges, so every border between two cells gets
    // exactly one line.
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
  }
};

// The small grip at the lower right: dragging it changes the window's height only.
class HeightGrip : public QWidget {
 public:
  // The grip sits on parent but resizes dialog; build passes the same window for both.
  HeightGrip(Frm_FileOps* dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {
    setObjectName(QStringLiteral("Grip"));
    setCursor(Qt::SizeVerCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    // Draws parallel diagonals from the bottom edge to the right edge. For the 16-pixel grip, i
    // takes 4, 8 and 12, giving lines (4,15)-(15,4), (8,15)-(15,8) and (12,15)-(15,12).
    for (int i = 4; i < width(); i += 4) p.drawLine(i, height() - 1, width() - 1, i);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Global coordinates are used because the grip moves with the window's bottom edge while it is
    // dragged, so local positions would drift.
    startY_ = e->globalPosition().toPoint().y();
    startHeight_ = dialog_->height();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // The new height is the height at the press plus the vertical distance moved since then.
    // gripTo may refuse it, and the width is never changed.
    if (e->buttons() & Qt::LeftButton)
      dialog_->gripTo(startHeight_ + e->globalPosition().toPoint().y() - startY_);
  }

 private:
  Frm_FileOps* dialog_;
  int startY_ = 0;
  int startHeight_ = 0;
};

}  // namespace

// ---- message boxes ----

bool MessageBoxPrompts::askCreateFolder(const QString& folder) {
  // True only for Yes; any other answer counts as No.
  return QMessageBox::question(
             parent_, QStringLiteral("Create Directory"),
             QStringLiteral("Directory does not exist, create ") + folder + QStringLiteral(" ?"),
             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void MessageBoxPrompts::invalidLocation(const QString& description, const QString& folder) {
  QMessageBox::information(
      parent_, QStringLiteral("Invalid location"),
      description + QStringLiteral("\n\nLocation ") + folder +
          QStringLiteral(" cannot be created, please select another location"));
}

void MessageBoxPrompts::renameFailed(const QString& description) {
  QMessageBox::critical(parent_, QString::fromLatin1(kAppTitle), description,
                        QMessageBox::Ok | QMessageBox::Cancel);
}

void MessageBoxPrompts::notConverted(const QStringList& lines) {
  // All rows left out are shown in one box, one line each.
  QMessageBox::warning(parent_, QString::fromLatin1(kAppTitle), lines.join(u'\n'));
}

// ---- the window ----

Frm_FileOps::Frm_FileOps(FileOps& ops, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ops_(ops) {
  setObjectName(QStringLiteral("Frm_FileOps"));
  build();
  // The first size is set before layOut, so the controls are placed for 599 by 319 at once,
  // without waiting for a resize event.
  resize(FileOpsLayout::kWidth, FileOpsLayout::kHeight);
  layOut();
  connect(&ops_, &FileOps::changed, this, &Frm_FileOps::refresh);
  connect(&ops_, &FileOps::rowsReset, this, &Frm_FileOps::refreshRows);
  connect(&ops_, &FileOps::rowChanged, this, &Frm_FileOps::refreshRow);
  connect(&ops_, &FileOps::showRequested, this, [this](bool modal) {
    // Modality is set before show(), because Qt applies a changed modality only when a window is
    // shown. The convert mode asks for a non-modal window.
    setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    // The rows and state are copied in before show(), so the first paint already reflects the
    // current mode.
    refreshRows();
    refresh();
    show();
    raise();
    activateWindow();
  });
  connect(&ops_, &FileOps::hideRequested, this, &QWidget::hide);
  connect(&ops_, &FileOps::restoreRequested, this, [this] {
    // Only a minimised or maximised window is made normal; an ordinary window keeps its place.
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) showNormal();
  });
  // Fills the widgets from the state before the first open.
  refresh();
}

// Maps tab keys to pages. "Location" is a tab key, not a mode key. An unknown key yields null,
// which refresh guards against before raising.
QWidget* Frm_FileOps::page(const QString& key) const {
  if (key == u"FileRename") return renamePage_;
  if (key == u"FileConvert") return formatPage_;
  if (key == u"Location") return locationPage_;
  if (key == u"ThumbExport") return dimensionPage_;
  return nullptr;
}

void Frm_FileOps::build() {
  stripLabel_ = new QLabel(this);
  stripLabel_->setAutoFillBackground(true);
  stripLabel_->setBackgroundRole(QPalette::Dark);
  Picture1 = new QLabel(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setPixmap(QPixmap(QStringLiteral(":/pictures/strip.png")));
  Picture1->setScaledContents(true);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setOrientation(Qt::Vertical);
  ProgressBar1->setTextVisible(false);

  Lvw_Files = new QTreeWidget(this);
  Lvw_Files->setObjectName(QStringLiteral("Lvw_Files"));
  Lvw_Files->setRootIsDecorated(false);
  Lvw_Files->setColumnCount(5);
  Lvw_Files->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Lvw_Files->setSelectionBehavior(QAbstractItemView::SelectRows);
  // No mouse or key trigger starts editing. Only listKey's editItem on F2 does, and that works
  // whatever the triggers are.
  Lvw_Files->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Lvw_Files->setItemDelegate(new GridLines(Lvw_Files));
  // Without stretching, column 4 keeps the width refresh gives it instead of filling the rest of
  // the list.
  Lvw_Files->header()->setStretchLastSection(false);
  for (int c = 0; c < 5; ++c) Lvw_Files->setColumnWidth(c, kColumnWidths[c]);
  Lvw_Files->installEventFilter(this);
  // Column 0 carries both the check box and the text, so one signal reports either change. The
  // check state is always forwarded, and editRow is called only when the text differs from the
  // row's column1, so ticking a box is not taken as an edit.
  connect(Lvw_Files, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (refreshing_) return;
    const int row = Lvw_Files->indexOfTopLevelItem(item);
    if (column == 0) {
      ops_.setChecked(row, item->checkState(0) == Qt::Checked);
      if (row >= 0 && row < int(ops_.rows().size()) &&
          item->text(0) != ops_.rows()[std::size_t(row)].column1)
        ops_.editRow(row, item->text(0));
    }
  });
  connect(Lvw_Files, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (refreshing_) return;
    // Forwards the indices of every selected row, in the order selectedItems returns them.
    std::vector<int> rows;
    for (QTreeWidgetItem* item : Lvw_Files->selectedItems())
      rows.push_back(Lvw_Files->indexOfTopLevelItem(item));
    ops_.setHighlighted(rows);
  });
  connect(Lvw_Files, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!refreshing_) ops_.setCurrentRow(Lvw_Files->indexOfTopLevelItem(item));
  });
  connect(Lvw_Files, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    ops_.doubleClickRow(Lvw_Files->indexOfTopLevelItem(item));
  });

  TabStrip1 = new QTabBar(this);
  TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
  TabStrip1->setExpanding(false);
  // tabBarClicked comes only from the user. The removeTab, addTab and setCurrentIndex calls in
  // refresh therefore never reach selectTab. A click outside any tab gives -1 and is ignored.
  connect(TabStrip1, &QTabBar::tabBarClicked, this, [this](int index) {
    if (index >= 0 && index < int(ops_.tabs().size()))
      ops_.selectTab(ops_.tabs()[std::size_t(index)].key);
  });

  Btn_OK = new QPushButton(QStringLiteral("OK"), this);
  Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
  // With autoDefault off, focus never makes a button the default, so Enter in a field does not
  // press OK, Close or Minimize.
  Btn_OK->setAutoDefault(false);
  connect(Btn_OK, &QPushButton::clicked, this, [this] { ops_.ok(); });
  Btn_Close = new QPushButton(QStringLiteral("&Close"), this);
  Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
  Btn_Close->setAutoDefault(false);
  connect(Btn_Close, &QPushButton::clicked, this, [this] { ops_.close(); });
  Btn_Minimize = new QPushButton(QStringLiteral("&Minimize"), this);
  Btn_Minimize->setObjectName(QStringLiteral("Btn_Minimize"));
  Btn_Minimize->setAutoDefault(false);
  // Minimising is done by the window. changeEvent then reports the new state to FileOps.
  connect(Btn_Minimize, &QPushButton::clicked, this, [this] { showMinimized(); });
  grip_ = new HeightGrip(this, this);

  buildRenamePage();
  buildFormatPage();
  buildLocationPage();
  buildDimensionPage();
}

namespace {

// Places a fixed 18-pixel-high caption; the width defaults to 70.
QLabel* label(const QString& text, QWidget* parent, int x, int y, int w = 70) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, 18);
  return l;
}

}  // namespace

void Frm_FileOps::buildRenamePage() {
  renamePage_ = new QWidget(this);
  renamePage_->setObjectName(QStringLiteral("Pic_Rename"));
  const char* captions[4] = {"Prefix", "Format:", "Suffix", "Ext."};
  const int xs[4] = {0, 190, 290, 380};
  const int widths[4] = {110, 90, 80, 80};
  // Index i follows the order of FileOps::Field (Prefix, Format, Suffix, Ext), which the cast
  // below depends on.
  for (int i = 0; i < 4; ++i) {
    label(QString::fromLatin1(captions[i]), renamePage_, xs[i], 0);
    Text1[i] = new QLineEdit(renamePage_);
    Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
    Text1[i]->setGeometry(xs[i], 18, widths[i], 21);
    // textEdited fires for user input only, not for setText, so refresh writing these fields does
    // not loop back into setField.
    connect(Text1[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
      ops_.setField(static_cast<FileOps::Field>(i), text);
    });
  }
  Text1[1]->setMaxLength(kFormatLimit);
  // Only the length counts: each character is shown as "#".
  Text1[1]->setEchoMode(QLineEdit::Password);
  Text1[1]->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
  Text1[2]->setMaxLength(kSuffixLimit);
  Text1[3]->setMaxLength(kExtLimit);
  label(QStringLiteral("Start from:"), renamePage_, 114, 0);
  Txt_No = new QLineEdit(renamePage_);
  Txt_No->setObjectName(QStringLiteral("Txt_No"));
  Txt_No->setGeometry(114, 18, 56, 21);
  // Keys for this field go through eventFilter first.
  Txt_No->installEventFilter(this);
  VScroll2 = new QScrollBar(Qt::Vertical, renamePage_);
  VScroll2->setObjectName(QStringLiteral("VScroll2"));
  VScroll2->setGeometry(170, 18, 16, 21);
  VScroll2->setRange(0, int(kStartLimit));
  VScroll2->setInvertedAppearance(true);  // the upper arrow raises the number
  // Inverting the controls makes the wheel and Page Up/Down move the number the same way the
  // arrows show.
  VScroll2->setInvertedControls(true);
  connect(VScroll2, &QScrollBar::valueChanged, this, [this](int v) {
    if (!refreshing_) ops_.setSpinnerValue(v);
  });
  label(QStringLiteral("Template:"), renamePage_, 0, 46);
  Txt_Renumber = new QComboBox(renamePage_);
  Txt_Renumber->setObjectName(QStringLiteral("Txt_Renumber"));
  Txt_Renumber->setEditable(true);
  // Typed texts are not added to the list; the list comes from templateHistory and is reloaded in
  // refresh.
  Txt_Renumber->setInsertPolicy(QComboBox::NoInsert);
  Txt_Renumber->setGeometry(70, 44, 200, 22);
  // A template is applied only when activated, by a pick from the list or Enter. Typing alone only
  // stores the text through typeTemplateText.
  connect(Txt_Renumber, &QComboBox::textActivated, this, [this](const QString& text) {
    if (!refreshing_) ops_.ApplyTemplateText(text);
  });
  connect(Txt_Renumber->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString& text) { ops_.typeTemplateText(text); });
  auto* matchCaption = label(QStringLiteral("Matching similar name:"), renamePage_, 0, 74, 140);
  const QString tip = QStringLiteral(
      "Shows the last filename in the folder with a similar name. This will help you in "
      "determining the next number to assign to the new name.");
  matchCaption->setToolTip(tip);
  Lbl_Match = new QLabel(renamePage_);
  Lbl_Match->setObjectName(QStringLiteral("Lbl_Match"));
  Lbl_Match->setGeometry(150, 74, 230, 18);
  Lbl_Match->setToolTip(tip);
  Btn_Undo = new QPushButton(QStringLiteral("&Undo"), renamePage_);
  Btn_Undo->setObjectName(QStringLiteral("Btn_Undo"));
  Btn_Undo->setAutoDefault(false);
  Btn_Undo->setGeometry(380, 44, 80, 23);
  connect(Btn_Undo, &QPushButton::clicked, this, [this] { ops_.undo(); });
}

void Frm_FileOps::buildFormatPage() {
  formatPage_ = new QWidget(this);
  formatPage_->setObjectName(QStringLiteral("Pic_Format"));
  label(QStringLiteral("&Convert to:"), formatPage_, 0, 0, 100);
  Lst_Format = new QListWidget(formatPage_);
  Lst_Format->setObjectName(QStringLiteral("Lst_Format"));
  Lst_Format->setGeometry(0, 18, 150, 96);
  // The list rows follow kFormatChoices, so a row index is the choice index passed to
  // chooseFormat.
  for (const FormatChoice& f : kFormatChoices) Lst_Format->addItem(QString::fromLatin1(f.caption));
  connect(Lst_Format, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row -1 (no current row) is never sent.
    if (!refreshing_ && row >= 0) ops_.chooseFormat(row);
  });
  label(QStringLiteral("&Quality:"), formatPage_, 170, 0);
  VScroll1 = new QScrollBar(Qt::Vertical, formatPage_);
  VScroll1->setObjectName(QStringLiteral("VScroll1"));
  VScroll1->setGeometry(170, 18, 16, 60);
  VScroll1->setRange(kQualityMin, kQualityMax);
  VScroll1->setInvertedAppearance(true);
  VScroll1->setInvertedControls(true);
  connect(VScroll1, &QScrollBar::valueChanged, this, [this](int v) {
    if (!refreshing_) ops_.setQuality(v);
  });
  Lbl_Quality = new QLabel(formatPage_);
  Lbl_Quality->setObjectName(QStringLiteral("Lbl_Quality"));
  Lbl_Quality->setGeometry(190, 38, 50, 18);
}

void Frm_FileOps::buildLocationPage() {
  locationPage_ = new QWidget(this);
  locationPage_->setObjectName(QStringLiteral("Pic_Location"));
  label(QStringLiteral("New Location:"), locationPage_, 0, 0, 100);
  Txt_NewLocation = new QComboBox(locationPage_);
  Txt_NewLocation->setObjectName(QStringLiteral("Txt_NewLocation"));
  Txt_NewLocation->setEditable(true);
  Txt_NewLocation->setInsertPolicy(QComboBox::NoInsert);
  Txt_NewLocation->setGeometry(0, 18, 400, 22);
  // Fires for both typed text and history picks, so locationText follows every change the user
  // makes.
  connect(Txt_NewLocation, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    if (!refreshing_) ops_.setLocationText(text);
  });
  Btn_Browse = new QPushButton(QStringLiteral("..."), locationPage_);
  Btn_Browse->setObjectName(QStringLiteral("Btn_Browse"));
  Btn_Browse->setAutoDefault(false);
  Btn_Browse->setGeometry(404, 18, 30, 22);
  connect(Btn_Browse, &QPushButton::clicked, this, [this] { ops_.browseLocation(); });
  Btn_ApplyLocation = new QPushButton(QStringLiteral("&Apply to all selected"), locationPage_);
  Btn_ApplyLocation->setObjectName(QStringLiteral("Btn_ApplyLocation"));
  Btn_ApplyLocation->setAutoDefault(false);
  // The pressed state is sent to FileOps, and refresh sets the check from applyPressed, so FileOps
  // decides whether the button stays down.
  Btn_ApplyLocation->setCheckable(true);
  Btn_ApplyLocation->setGeometry(0, 48, 150, 23);
  connect(Btn_ApplyLocation, &QPushButton::clicked, this,
          [this](bool pressed) { ops_.ApplyLocationToSelected(pressed); });
}

void Frm_FileOps::buildDimensionPage() {
  dimensionPage_ = new QWidget(this);
  dimensionPage_->setObjectName(QStringLiteral("Pic_Dimension"));
  label(QStringLiteral("Current Dimension:"), dimensionPage_, 0, 0, 120);
  Lbl_Size[1] = new QLabel(dimensionPage_);
  Lbl_Size[1]->setObjectName(QStringLiteral("Lbl_Size_1"));
  Lbl_Size[1]->setGeometry(120, 0, 140, 18);
  Chk_Current = new QCheckBox(QStringLiteral("Use current"), dimensionPage_);
  Chk_Current->setObjectName(QStringLiteral("Chk_Current"));
  Chk_Current->setGeometry(0, 22, 120, 20);
  connect(Chk_Current, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) ops_.setUseCurrent(on);
  });
  Lbl_NewDimension = label(QStringLiteral("New Dimension:"), dimensionPage_, 0, 48, 100);
  HScroll1 = new QScrollBar(Qt::Horizontal, dimensionPage_);
  HScroll1->setObjectName(QStringLiteral("HScroll1"));
  HScroll1->setGeometry(100, 48, 200, 16);
  HScroll1->setRange(FileOps::kDimensionMin, FileOps::kDimensionMax);
  // For example, an arrow click moves 48 to 56, and a click in the trough moves 48 to 96.
  HScroll1->setSingleStep(FileOps::kDimensionSmallStep);
  HScroll1->setPageStep(FileOps::kDimensionLargeStep);
  connect(HScroll1, &QScrollBar::valueChanged, this, [this](int v) {
    if (!refreshing_) ops_.setDimension(v);
  });
  Lbl_Size[0] = new QLabel(dimensionPage_);
  Lbl_Size[0]->setObjectName(QStringLiteral("Lbl_Size_0"));
  Lbl_Size[0]->setGeometry(310, 48, 100, 18);
  const char* aspects[2] = {"Landscape", "Potrait"};
  for (int i = 0; i < 2; ++i) {
    Opt_Aspect[i] = new QRadioButton(QString::fromLatin1(aspects[i]), dimensionPage_);
    Opt_Aspect[i]->setObjectName(QStringLiteral("Opt_Aspect_%1").arg(i));
    Opt_Aspect[i]->setToolTip(Opt_Aspect[i]->text());
    Opt_Aspect[i]->setGeometry(100 + 110 * i, 72, 100, 20);
    // Index 0 is landscape. clicked comes only from the user, and the two buttons share a parent,
    // so checking one unchecks the other.
    connect(Opt_Aspect[i], &QRadioButton::clicked, this, [this, i] {
      if (!refreshing_) ops_.setLandscape(i == 0);
    });
  }
}

// ---- showing the state ----

void Frm_FileOps::refresh() {
  // Set while widgets are written, so their value and selection signals are dropped; cleared at
  // the end.
  refreshing_ = true;
  setWindowTitle(ops_.caption());
  Lvw_Files->setHeaderLabels({ops_.header(1), ops_.header(2), QStringLiteral("Size (kb)"),
                              QStringLiteral("Date"), QStringLiteral("New Size")});
  Lvw_Files->setColumnWidth(4, ops_.newSizeWidth());
  Lvw_Files->setToolTip(ops_.listTip());
  Lvw_Files->setSelectionMode(ops_.singleSelection() ? QAbstractItemView::SingleSelection
                                                     : QAbstractItemView::ExtendedSelection);
  while (TabStrip1->count() > 0) TabStrip1->removeTab(0);
  int current = -1;
  for (std::size_t i = 0; i < ops_.tabs().size(); ++i) {
    TabStrip1->addTab(ops_.tabs()[i].caption);
    if (ops_.tabs()[i].key == ops_.currentTab()) current = int(i);
  }
  if (current >= 0) TabStrip1->setCurrentIndex(current);
  TabStrip1->setEnabled(ops_.tabsEnabled());
  for (const QString& key : {QStringLiteral("FileRename"), QStringLiteral("FileConvert"),
                             QStringLiteral("Location"), QStringLiteral("ThumbExport")})
    page(key)->setVisible(key == ops_.currentTab() && current >= 0);
  // All four pages share one rectangle, so the shown page is raised above the others.
  if (QWidget* shown = page(ops_.currentTab())) shown->raise();
  Btn_OK->setEnabled(ops_.okEnabled());
  Btn_Close->setEnabled(ops_.closeEnabled());
  Btn_Minimize->setVisible(ops_.minimizeVisible());
  ProgressBar1->setVisible(ops_.progressVisible());
  // A range of 0 to 0 turns a QProgressBar into a busy indicator; a maximum of at least 1 prevents
  // that.
  ProgressBar1->setRange(0, std::max(ops_.progressMaximum(), 1));
  ProgressBar1->setValue(ops_.progressValue());

  const RenameFields& f = ops_.fields();
  const QString texts[4] = {f.prefix, f.format, f.suffix, f.ext};
  for (int i = 0; i < 4; ++i)
    if (Text1[i]->text() != texts[i]) Text1[i]->setText(texts[i]);
  if (Txt_No->text() != ops_.startText()) {
    Txt_No->setText(ops_.startText());
    // Puts the cursor at the end without selecting anything.
    Txt_No->end(false);
  }
  VScroll2->setValue(int(ops_.spinnerValue()));
  if (Txt_Renumber->count() != ops_.templateHistory().size()) {
    Txt_Renumber->clear();
    Txt_Renumber->addItems(ops_.templateHistory());
  }
  if (Txt_Renumber->currentText() != ops_.templateText())
    Txt_Renumber->setEditText(ops_.templateText());
  Lbl_Match->setText(ops_.matchText());

  // A choice of -1 clears the list's current row; the signal this raises is dropped by the guard.
  Lst_Format->setCurrentRow(ops_.formatChoice());
  VScroll1->setValue(ops_.quality());
  // Quality can be changed only for the JPEG choice.
  VScroll1->setEnabled(ops_.qualityEnabled());
  Lbl_Quality->setEnabled(ops_.qualityEnabled());
  Lbl_Quality->setText(QString::number(ops_.quality()) + QStringLiteral(" %"));

  if (Txt_NewLocation->count() != ops_.locationHistory().size()) {
    Txt_NewLocation->clear();
    Txt_NewLocation->addItems(ops_.locationHistory());
  }
  if (Txt_NewLocation->currentText() != ops_.locationText())
    Txt_NewLocation->setEditText(ops_.locationText());
  Btn_ApplyLocation->setVisible(ops_.mode() == FileOpsMode::FileConvert);
  Btn_ApplyLocation->setChecked(ops_.applyPressed());

  Lbl_Size[1]->setText(ops_.currentDimensionText());
  Chk_Current->setChecked(ops_.useCurrent());
  // With "Use current" ticked, the size, its label and the aspect buttons are disabled.
  for (QWidget* w : {static_cast<QWidget*>(Lbl_NewDimension), static_cast<QWidget*>(HScroll1),
                     static_cast<QWidget*>(Lbl_Size[0]), static_cast<QWidget*>(Opt_Aspect[0]),
                     static_cast<QWidget*>(Opt_Aspect[1])})
    w->setEnabled(!ops_.useCurrent());
  HScroll1->setValue(ops_.dimension());
  Lbl_Size[0]->setText(ops_.dimensionText());
  Opt_Aspect[0]->setChecked(ops_.landscape());
  Opt_Aspect[1]->setChecked(!ops_.landscape());
  refreshing_ = false;
}

void Frm_FileOps::refreshRows() {
  refreshing_ = true;
  const auto& rows = ops_.rows();
  // Items are recreated only when the count changes; otherwise the existing ones are refilled in
  // place.
  if (Lvw_Files->topLevelItemCount() != int(rows.size())) {
    Lvw_Files->clear();
    QList<QTreeWidgetItem*> items;
    for (std::size_t i = 0; i < rows.size(); ++i) items.append(new QTreeWidgetItem());
    Lvw_Files->addTopLevelItems(items);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) refreshRow(int(i));
  if (ops_.currentRow() >= 0) {
    QTreeWidgetItem* item = Lvw_Files->topLevelItem(ops_.currentRow());
    // NoUpdate moves the current item without touching the selection that refreshRow just set from
    // highlighted.
    Lvw_Files->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
  }
  refreshing_ = false;
}

void Frm_FileOps::refreshRow(int row) {
  QTreeWidgetItem* item = Lvw_Files->topLevelItem(row);
  if (!item || row >= int(ops_.rows().size())) return;
  // The old flag is restored rather than cleared. refreshRows calls this with the flag already set
  // and needs it kept for the rest of its loop, while rowChanged calls it with the flag clear.
  const bool was = refreshing_;
  refreshing_ = true;
  const FileOpsRow& r = ops_.rows()[std::size_t(row)];
  // ItemIsEditable is needed for the F2 edit; NoEditTriggers keeps every other way of editing off.
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable |
                 Qt::ItemIsEditable);
  item->setText(0, r.column1);
  item->setText(1, r.nameText);
  item->setText(2, r.sizeText);
  item->setText(3, r.dateText);
  item->setText(4, r.newSize);
  item->setToolTip(4, r.newSize);  // a failure's reason is wider than the column
  item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  item->setCheckState(0, r.checked ? Qt::Checked : Qt::Unchecked);
  item->setSelected(r.highlighted);
  // During a run the current row follows the progress and the list scrolls to it. The selection
  // change this causes is dropped by the guard.
  if (ops_.running() && row == ops_.currentRow()) {
    Lvw_Files->setCurrentItem(item);
    Lvw_Files->scrollToItem(item);
  }
  refreshing_ = was;
}

// ---- layout and the grip ----

void Frm_FileOps::gripTo(int height) {
  // Heights are compared in twips. For example, 318 pixels gives 4770, which is not above 4771 and
  // is refused, while 319 gives 4785 and is allowed, so the first height is also the smallest.
  if (!FileOpsLayout::gripAllows(height)) return;
  resize(width(), height);
}

void Frm_FileOps::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // A new layout is computed only above 4770 twips, that is from 319 pixels up; lower heights keep
  // the previous places.
  if (FileOpsLayout::laysOut(height())) layOut();
}

void Frm_FileOps::layOut() {
  const FileOpsLayout::Rects r = FileOpsLayout::compute(width(), height());
  grip_->setGeometry(r.grip);
  TabStrip1->setGeometry(r.tabStrip);
  for (QWidget* p : {renamePage_, formatPage_, locationPage_, dimensionPage_})
    p->setGeometry(r.page);
  Lvw_Files->setGeometry(r.list);
  Btn_OK->setGeometry(r.ok);
  Btn_Close->setGeometry(r.close);
  Btn_Minimize->setGeometry(r.minimize);
  Picture1->setGeometry(r.picture);
  stripLabel_->setGeometry(r.stripLabel);
  ProgressBar1->setGeometry(r.progress);
  // Raised last so the list and other controls never cover the grip.
  grip_->raise();
}

void Frm_FileOps::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Keeps FileOps' minimised flag in step with the window.
  if (event->type() == QEvent::WindowStateChange)
    ops_.setMinimized(windowState() & Qt::WindowMinimized);
}

// ---- keys ----

bool Frm_FileOps::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Txt_No) {
    if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      // Backspace always goes through to the field.
      if (k->key() == Qt::Key_Backspace) return false;
      const QString t = k->text();
      // A key is swallowed unless its text is a single character that startDigitAccepted allows at
      // the cursor. Keys with no text, such as the arrows, are swallowed too.
      if (t.size() != 1 || !startDigitAccepted(Txt_No->text(), Txt_No->cursorPosition(), t[0]))
        return true;
    } else if (event->type() == QEvent::KeyRelease) {
      // On release the field already holds the typed character, and FileOps takes the text over
      // into the spinner.
      ops_.startTextEdited(Txt_No->text());
    }
    return false;
  }
  if (watched == Lvw_Files && event->type() == QEvent::KeyPress) {
    bool handled = false;
    listKey(static_cast<QKeyEvent*>(event), handled);
    // Keys listKey leaves unhandled reach the list's own key handling.
    return handled;
  }
  return QDialog::eventFilter(watched, event);
}

void Frm_FileOps::listKey(QKeyEvent* e, bool& handled) {
  const int row = Lvw_Files->indexOfTopLevelItem(Lvw_Files->currentItem());
  // Without a current row no key is handled.
  if (row < 0) return;
  if (e->key() == Qt::Key_F2 && e->modifiers() == Qt::NoModifier) {
    Lvw_Files->editItem(Lvw_Files->currentItem(), 0);
    handled = true;
  } else if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier) {
    ops_.deleteRow(row);
    handled = true;
  } else if (e->key() == Qt::Key_C && e->modifiers() == Qt::ControlModifier) {
    // Copies column 1 of the current row, whose meaning depends on the mode.
    QApplication::clipboard()->setText(ops_.rows()[std::size_t(row)].column1);
    handled = true;
  } else if (e->key() == Qt::Key_V && e->modifiers() == Qt::ControlModifier) {
    // A paste takes the same path as an in-place edit.
    ops_.editRow(row, QApplication::clipboard()->text());
    handled = true;
  }
}

}  // namespace corvane8
