/*
 * Builds the options dialog as fixed-position widgets on three tab pages and keeps them in step
 * with the OptionsSession it owns. Each control's signal writes to the session's model, or to the
 * session itself for the settings that act at once. While the dialog sets controls from the model,
 * `showing_` is true and the handlers skip writing back. showState fills every control once at
 * construction, and redrawSample repaints the live sample after changes that show in it. OK hides
 * the dialog, applies, then accepts; every close through `done` records the front tab in the
 * session.
 */
#include "options/frm_options.h"

#include "options/options_sample.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>

namespace corvane8 {

// Pic_Thumb: shows the sample and hands its clicks to the dialog.
class OptionsSamplePicture : public QWidget {
 public:
  // The fixed size keeps the widget and the sample image the same size, so a click point is also a
  // pixel of the sample.
  OptionsSamplePicture(Frm_Options& dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {
    setObjectName(QStringLiteral("Pic_Thumb"));
    setFixedSize(kSampleSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(QPoint(0, 0), dialog_.sampleImage());
  }
  // `position()` is in widget coordinates, which match the image's because paintEvent draws it at
  // the origin.
  void mousePressEvent(QMouseEvent* e) override { dialog_.sampleClicked(e->position().toPoint()); }
  void mouseDoubleClickEvent(QMouseEvent*) override { dialog_.sampleDoubleClicked(); }

 private:
  Frm_Options& dialog_;
};

namespace {

QColor qcolour(ColourRef c) { return colourOf(c); }
// Packs red into the low byte, green into the next and blue into the third, and drops alpha; for
// example QColor(255, 128, 0) gives 0x80FF.
ColourRef colourRef(const QColor& c) {
  return ColourRef(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// named and placed return the widget they are given, so a constructor call can be wrapped in both
// in one expression.
template <typename W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

template <typename W>
W* placed(W* w, int x, int y, int width, int height) {
  w->setGeometry(x, y, width, height);
  return w;
}

QLabel* label(QWidget* page, const QString& text, int x, int y, int width, int height = 16) {
  auto* l = new QLabel(text, page);
  l->setGeometry(x, y, width, height);
  return l;
}

}  // namespace

Frm_Options::Prompts Frm_Options::systemPrompts() {
  Prompts p;
  // Any answer other than Yes counts as no.
  p.confirm = [](QWidget* parent, const QString& question) {
    return QMessageBox::warning(parent, QStringLiteral("Options"), question,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  p.warn = [](QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QStringLiteral("Options"), text);
  };
  // The table is copied into Qt before the dialog opens and read back after it closes, even when
  // it is cancelled, so custom colours the user edited are kept either way.
  p.pickColour = [](QWidget* parent, QColor start, CustomColours& custom) -> std::optional<QColor> {
    // Qt keeps one custom table for the whole program: lend it ours for this dialog.
    for (int i = 0; i < kCustomColours; ++i)
      QColorDialog::setCustomColor(i, qcolour(custom[static_cast<std::size_t>(i)]));
    const QColor chosen = QColorDialog::getColor(start, parent);
    for (int i = 0; i < kCustomColours; ++i)
      custom[static_cast<std::size_t>(i)] = colourRef(QColorDialog::customColor(i));
    // getColor returns an invalid colour when the user cancels.
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
  };
  return p;
}

Frm_Options::Frm_Options(OptionsHost& host, QWidget* owner, Prompts prompts)
    : QDialog(owner), session_(host), prompts_(std::move(prompts)) {
  setObjectName(QStringLiteral("Frm_Options"));
  setWindowTitle(QStringLiteral("Options"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setFixedSize(kSize);

  Picture1 = placed(named(new QLabel(this), "Picture1"), 4, 8, 32, kSize.height() - 16);
  Picture1->setPixmap(QPixmap(QStringLiteral(":/pictures/options_side.png")));
  Picture1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  // With kPagePos (42, 30) and kSize 424 wide, the tab widget goes at (40, 4) and is 380 wide, so
  // its page area starts at kPagePos.
  SSTab1 = named(new QTabWidget(this), "SSTab1");
  // The tab widget's frame is 2 pixels wide on the left; its tab bar and frame take 26 at the top.
  SSTab1->setGeometry(kPagePos.x() - 2, kPagePos.y() - 26, kSize.width() - kPagePos.x() - 2, 334);
  auto* effects = named(new QWidget, "Frame_Effects");
  auto* thumbs = named(new QWidget, "Frame_Thumbs");
  auto* general = named(new QWidget, "Frame_General");
  SSTab1->addTab(effects, QStringLiteral("&Preview Effects"));
  SSTab1->addTab(thumbs, QStringLiteral("&Thumbnails"));
  SSTab1->addTab(general, QStringLiteral("&General"));
  // The pages must be built before buildToolTips and showState, which use the controls they
  // create.
  buildEffectsPage(effects);
  buildThumbnailsPage(thumbs);
  buildGeneralPage(general);

  // 381 - 34 puts the 26-pixel-high buttons at y 347, 8 pixels above the bottom edge.
  const int buttonsTop = kSize.height() - 34;
  Btn_OK = placed(named(new QPushButton(QStringLiteral("&OK"), this), "Btn_OK"), 162, buttonsTop,
                  80, 26);
  Btn_Cancel = placed(named(new QPushButton(QStringLiteral("&Cancel"), this), "Btn_Cancel"), 250,
                      buttonsTop, 80, 26);
  Btn_Apply = placed(named(new QPushButton(QStringLiteral("&Apply"), this), "Btn_Apply"), 338,
                     buttonsTop, 80, 26);
  Btn_OK->setDefault(true);
  connect(Btn_OK, &QPushButton::clicked, this, &Frm_Options::clickOK);
  connect(Btn_Cancel, &QPushButton::clicked, this, &Frm_Options::clickCancel);
  connect(Btn_Apply, &QPushButton::clicked, this, &Frm_Options::clickApply);

  // showState runs after all three pages exist; it ends with showCaptionRule, which draws the
  // first sample.
  buildToolTips();
  showState();
  connect(SSTab1, &QTabWidget::currentChanged, this, &Frm_Options::tabChanged);
  // initialTab is 1-based. When it is 1, index 0 is already current, so currentChanged does not
  // fire; the explicit tabChanged call below enables the right page in every case.
  SSTab1->setCurrentIndex(static_cast<int>(session_.initialTab()) - 1);
  tabChanged(SSTab1->currentIndex());
}

Frm_Options::~Frm_Options() = default;

// ---------------------------------------------------------------------------------------------
// The pages

void Frm_Options::buildEffectsPage(QWidget* page) {
  label(page, QStringLiteral("Transition:"), 8, 6, 200);
  List1 = placed(named(new QListWidget(page), "List1"), 8, 24, 220, 112);
  for (const char* name : kTransitionNames) List1->addItem(QString::fromLatin1(name));
  // The row is -1 when the list has no current item; that case is skipped so the model never gets
  // -1.
  connect(List1, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!showing_ && row >= 0) session_.model().setTransition(row);
  });

  const char* captions[] = {"Iterations:", "Delay (ms):"};
  for (int i = 0; i < 2; ++i) {
    const int top = 150 + i * 44;
    label(page, QString::fromLatin1(captions[i]), 8, top, 100);
    auto* slider = new QSlider(Qt::Horizontal, page);
    slider->setObjectName(QStringLiteral("Slider1(%1)").arg(i));
    slider->setGeometry(8, top + 18, 220, 22);
    slider->setRange(kMinEffectValue, kMaxEffectValue);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(5);
    Slider1[static_cast<std::size_t>(i)] = slider;
    Lbl_Slider[static_cast<std::size_t>(i)] = label(page, {}, 236, top + 20, 40);
    // The number label follows the slider even while showing_ is set. Only a user's move reaches
    // the model: index 0 sets iterations and index 1 sets delay.
    connect(slider, &QSlider::valueChanged, this, [this, i](int v) {
      Lbl_Slider[static_cast<std::size_t>(i)]->setText(QString::number(v));
      if (showing_) return;
      if (i == 0)
        session_.model().setIterations(v);
      else
        session_.model().setDelay(v);
    });
  }

  Lbl_ViewColor = placed(named(new QLabel(page), "Lbl_ViewColor"), 8, 250, 40, 24);
  Lbl_ViewColor->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // The frameless swatch is filled from the palette's Window colour, which showViewColour sets.
  Lbl_ViewColor->setAutoFillBackground(true);
  Btn_ViewColor =
      placed(named(new QPushButton(QStringLiteral("&Back color..."), page), "Btn_ViewColor"), 56,
             250, 110, 24);
  connect(Btn_ViewColor, &QPushButton::clicked, this, &Frm_Options::editViewColour);
}

void Frm_Options::buildThumbnailsPage(QWidget* page) {
  // The sample widget holds a reference to this dialog; it reads sampleImage to paint and reports
  // clicks back.
  Pic_Thumb = new OptionsSamplePicture(*this, page);
  Pic_Thumb->move(4, 4);

  const char* colourCaptions[] = {"&Frame color...", "&Back color...", "&Text color..."};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(QString::fromLatin1(colourCaptions[i]), page);
    b->setObjectName(QStringLiteral("Btn_ThumbColors(%1)").arg(i));
    b->setGeometry(252, 4 + i * 24, 118, 22);
    Btn_ThumbColors[static_cast<std::size_t>(i)] = b;
    // The button index is cast straight to ThumbColour, so the captions must stay in the enum's
    // order: frame, back, text.
    connect(b, &QPushButton::clicked, this,
            [this, i] { editThumbColour(static_cast<ThumbColour>(i)); });
  }

  Chk_ThumbCaption =
      placed(named(new QCheckBox(QStringLiteral("&Show Caption"), page), "Chk_ThumbCaption"), 252,
             76, 118, 20);
  // Turning captions on or off can change the frame value in the model, so showCaptionRule then
  // shows the frame slider again, updates which controls are enabled and redraws the sample.
  connect(Chk_ThumbCaption, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_) return;
    session_.model().setShowCaption(on);
    showCaptionRule();
  });
  const char* kinds[] = {"File Size", "File Date", "File Info"};
  for (int i = 0; i < 3; ++i) {
    auto* o = new QRadioButton(QString::fromLatin1(kinds[i]), page);
    o->setObjectName(QStringLiteral("Opt_Caption(%1)").arg(i));
    o->setGeometry(264, 96 + i * 17, 106, 17);
    Opt_Caption[static_cast<std::size_t>(i)] = o;
    // `clicked` fires only for the user's clicks, not for setChecked in showState, so these
    // handlers need no showing_ check.
    connect(o, &QRadioButton::clicked, this, [this, i] {
      session_.chooseCaptionKind(static_cast<CaptionKind>(i));
      redrawSample();
    });
  }

  label(page, QStringLiteral("Thumbs Columns:"), 252, 148, 118);
  Slider_TRows =
      placed(named(new QSlider(Qt::Horizontal, page), "Slider_TRows"), 252, 164, 118, 20);
  Slider_TRows->setRange(kMinColumns, kMaxColumns);
  Slider_TRows->setTickPosition(QSlider::TicksBelow);
  Slider_TRows->setPageStep(1);
  connect(Slider_TRows, &QSlider::valueChanged, this, [this](int v) {
    if (!showing_) session_.model().setColumns(v);
  });

  auto* aspect = placed(new QGroupBox(QStringLiteral("Aspect &ratio:"), page), 252, 186, 118, 42);
  const char* aspects[] = {"4:3", "3:4"};
  for (int i = 0; i < 2; ++i) {
    auto* o = new QRadioButton(QString::fromLatin1(aspects[i]), aspect);
    o->setObjectName(QStringLiteral("Opt_Aspect(%1)").arg(i));
    o->setGeometry(8 + i * 54, 20, 50, 18);
    Opt_Aspect[static_cast<std::size_t>(i)] = o;
    connect(o, &QRadioButton::clicked, this, [this, i] {
      session_.model().setAspect(static_cast<ThumbAspect>(i));
      redrawSample();
    });
  }

  label(page, QStringLiteral("Thumbnails Size:"), 4, 190, 110);
  HScroll1 = placed(named(new QScrollBar(Qt::Horizontal, page), "HScroll1"), 114, 190, 100, 17);
  HScroll1->setRange(kMinThumbSize, kMaxThumbSize);
  HScroll1->setSingleStep(kThumbSizeStep);
  HScroll1->setPageStep(kThumbSizeStep * 4);
  Lbl_Size = label(page, {}, 218, 190, 30);
  // The size label follows the bar even while showing_ is set; the model and sample change only on
  // a user's move.
  connect(HScroll1, &QScrollBar::valueChanged, this, [this](int v) {
    Lbl_Size->setText(QString::number(v));
    if (showing_) return;
    session_.model().setThumbSize(v);
    redrawSample();
  });

  label(page, QStringLiteral("Frame Size:"), 4, 212, 100);
  label(page, QStringLiteral("0"), 104, 212, 10);
  Slider_Frame =
      placed(named(new QSlider(Qt::Horizontal, page), "Slider_Frame"), 114, 210, 100, 20);
  Slider_Frame->setRange(0, kMaxFrame);
  label(page, QStringLiteral("20"), 218, 212, 20);
  // The model ignores setFrame while captions are on, so a drag then leaves the stored frame as it
  // was.
  connect(Slider_Frame, &QSlider::valueChanged, this, [this](int v) {
    if (showing_) return;
    session_.model().setFrame(v);
    redrawSample();
  });

  Chk_Cache = placed(named(new QCheckBox(QStringLiteral("C&ache thumbs"), page), "Chk_Cache"), 4,
                     234, 114, 20);
  connect(Chk_Cache, &QCheckBox::toggled, this, [this](bool on) {
    if (!showing_) session_.model().setCache(on);
  });
  Chk_Trans = placed(named(new QCheckBox(QStringLiteral("Fast Cache"), page), "Chk_Trans"), 120,
                     234, 96, 20);
  // Fast Cache goes to the session, not the model, and acts without Apply. `clicked` ignores the
  // setChecked in showState.
  connect(Chk_Trans, &QCheckBox::clicked, this, [this](bool on) { session_.setFastCache(on); });
  Chk_Quality = placed(named(new QCheckBox(QStringLiteral("&High Quality"), page), "Chk_Quality"),
                       222, 234, 110, 20);
  connect(Chk_Quality, &QCheckBox::toggled, this, [this](bool on) {
    if (!showing_) session_.model().setHighQuality(on);
  });

  label(page, QStringLiteral("Storage Location:"), 4, 260, 108);
  Text1 = placed(named(new QLineEdit(page), "Text1"), 114, 256, 222, 22);
  // `textEdited` fires only for typing, not for setText, so the model gets each keystroke and is
  // not written back when the dialog fills the field.
  connect(Text1, &QLineEdit::textEdited, this,
          [this](const QString& t) { session_.model().setCacheDir(t); });
  Btn_FolderSelect = placed(named(new QPushButton(QStringLiteral("..."), page), "Btn_FolderSelect"),
                            340, 256, 28, 22);
  // The field is updated only when a folder was chosen. The setText does not fire textEdited, so
  // the model is not set twice.
  connect(Btn_FolderSelect, &QPushButton::clicked, this, [this] {
    if (session_.chooseCacheFolder()) Text1->setText(session_.model().cacheDir());
  });
  Btn_TCache =
      placed(named(new QPushButton(QStringLiteral("&Delete"), page), "Btn_TCache"), 4, 282, 70, 22);
  connect(Btn_TCache, &QPushButton::clicked, this, &Frm_Options::deleteCache);
}

void Frm_Options::buildGeneralPage(QWidget* page) {
  label(page, QStringLiteral("Available image format:"), 8, 6, 150);
  List_FTypes = placed(named(new QListWidget(page), "List_FTypes"), 8, 24, 140, 220);
  // itemChanged also fires while showTypes builds the items and sets their ticks; typeItemChanged
  // ignores those through showing_.
  connect(List_FTypes, &QListWidget::itemChanged, this, &Frm_Options::typeItemChanged);

  auto* hint =
      label(page, QStringLiteral("Type the new file  type extension here:"), 160, 24, 200, 32);
  hint->setWordWrap(true);
  Txt_Addtype = placed(named(new QLineEdit(page), "Txt_Addtype"), 160, 60, 70, 22);
  Txt_Addtype->setMaxLength(kMaxTypeLength);
  Btn_Addtype =
      placed(named(new QPushButton(QStringLiteral("Add"), page), "Btn_Addtype"), 236, 60, 56, 22);
  connect(Btn_Addtype, &QPushButton::clicked, this, &Frm_Options::addType);

  auto* tasks = placed(new QGroupBox(QStringLiteral("&Multi Tasking"), page), 160, 96, 200, 86);
  const char* modes[] = {"Single thread", "Multi thread", "External Task"};
  for (int i = 0; i < 3; ++i) {
    auto* o = new QRadioButton(QString::fromLatin1(modes[i]), tasks);
    o->setObjectName(QStringLiteral("Opt_Threads(%1)").arg(i));
    o->setGeometry(10, 20 + i * 20, 180, 18);
    Opt_Threads[static_cast<std::size_t>(i)] = o;
    connect(o, &QRadioButton::clicked, this,
            [this, i] { session_.model().setThreadMode(static_cast<ThumbThreadMode>(i)); });
  }
  // External Task stays disabled; the model's setThreadMode refuses that mode as well.
  Opt_Threads[2]->setEnabled(false);

  Chk_ShowInfo = placed(
      named(new QCheckBox(QStringLiteral("&Show image info on statusbar"), page), "Chk_ShowInfo"),
      8, 256, 300, 20);
  connect(Chk_ShowInfo, &QCheckBox::toggled, this, [this](bool on) {
    if (!showing_) session_.model().setShowImageInfo(on);
  });
}

void Frm_Options::buildToolTips() {
  Chk_Cache->setToolTip(QStringLiteral("Activates/deactivates the thumbnail caching."));
  Chk_Trans->setToolTip(
      QStringLiteral("Display from the last created thumbnail cache file without loading all."));
  Chk_Quality->setToolTip(
      QStringLiteral("Increase image quality by applying sharpening and anti-aliasing."));
  Btn_FolderSelect->setToolTip(QStringLiteral("Browse for the folder location."));
  Btn_TCache->setToolTip(QStringLiteral("Deletes the thumb cache file for the current folder."));
  Opt_Aspect[0]->setToolTip(QStringLiteral("Landscape orentation."));
  Opt_Aspect[1]->setToolTip(QStringLiteral("Potrait orentation."));
  Slider_Frame->setToolTip(QStringLiteral("Adjusts the thumbs frame thickness."));
  Chk_ThumbCaption->setToolTip(QStringLiteral("Show caption elements on the thumbnail frame."));
  Slider_TRows->setToolTip(QStringLiteral("Adjusts the number of thumbnail columns to show."));
  Opt_Threads[1]->setToolTip(QStringLiteral("Use multiple threads to display the thumbnails"));
  Opt_Threads[2]->setToolTip(QStringLiteral("Use an external process to display the thumbnails"));
}

// ---------------------------------------------------------------------------------------------
// Showing the state

void Frm_Options::showState() {
  const OptionsModel& m = session_.model();
  showing_ = true;
  // With showing_ set, each setter below fires its control's signal without writing back to the
  // model.
  List1->setCurrentRow(m.transition());
  Slider1[0]->setValue(m.iterations());
  Slider1[1]->setValue(m.delay());
  // setValue emits nothing when the value is already the slider's current one, such as its minimum
  // right after setRange. The labels are therefore set here directly so they are never left empty.
  Lbl_Slider[0]->setText(QString::number(m.iterations()));
  Lbl_Slider[1]->setText(QString::number(m.delay()));
  Chk_Quality->setChecked(m.highQuality());
  HScroll1->setValue(m.thumbSize());
  Lbl_Size->setText(QString::number(m.thumbSize()));
  // The enums index the radio-button arrays directly, so each value must be within its array.
  Opt_Aspect[static_cast<std::size_t>(m.aspect())]->setChecked(true);
  Slider_TRows->setValue(m.columns());
  Slider_TRows->setEnabled(m.columnsEnabled());
  Chk_Cache->setChecked(m.cache());
  Chk_ThumbCaption->setChecked(m.showCaption());
  Text1->setText(m.cacheDir());
  Opt_Threads[static_cast<std::size_t>(m.threadMode())]->setChecked(true);
  Opt_Caption[static_cast<std::size_t>(m.captionKind())]->setChecked(true);
  Chk_Trans->setChecked(m.fastCache());
  Chk_ShowInfo->setChecked(m.showImageInfo());
  showTypes();
  showViewColour();
  showing_ = false;
  // Runs after showing_ is cleared because it saves and restores showing_ itself and also draws
  // the first sample.
  showCaptionRule();
}

void Frm_Options::showCaptionRule() {
  const OptionsModel& m = session_.model();
  // Keeps the caller's showing_ value instead of forcing false, so a call from inside another fill
  // does not end that fill's suppression.
  const bool was = showing_;
  showing_ = true;
  Slider_Frame->setValue(m.frame());
  Slider_Frame->setEnabled(m.frameEnabled());
  for (QRadioButton* o : Opt_Caption) o->setEnabled(m.captionKindEnabled());
  showing_ = was;
  redrawSample();
}

void Frm_Options::showTypes() {
  const bool was = showing_;
  showing_ = true;
  // Clears and rebuilds every line from the model; the list keeps no selection of its own.
  List_FTypes->clear();
  for (const FileTypeLine& line : session_.model().typeLines()) {
    auto* item = new QListWidgetItem(line.text, List_FTypes);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Setting the tick here fires itemChanged, which showing_ keeps from reaching the model.
    item->setCheckState(line.ticked ? Qt::Checked : Qt::Unchecked);
  }
  showing_ = was;
}

void Frm_Options::showViewColour() {
  QPalette p = Lbl_ViewColor->palette();
  p.setColor(QPalette::Window, qcolour(session_.model().viewColour()));
  Lbl_ViewColor->setPalette(p);
}

void Frm_Options::redrawSample() {
  // Drawn with the sample widget's font on the dialog's window colour. update() then only
  // schedules a paint of the stored image.
  sample_ = drawThumbSample(session_.sampleSettings(), session_.model().captionKind(),
                            Pic_Thumb->font(), palette().color(QPalette::Window));
  Pic_Thumb->update();
}

void Frm_Options::tabChanged(int index) {
  // Only the page in front takes input.
  for (int i = 0; i < SSTab1->count(); ++i) SSTab1->widget(i)->setEnabled(i == index);
}

// ---------------------------------------------------------------------------------------------
// What the buttons do

void Frm_Options::clickOK() {
  // processEvents lets the hide take effect before Apply runs.
  hide();
  QCoreApplication::processEvents();
  clickApply();
  accept();
}

void Frm_Options::clickApply() {
  // Apply stores the model's state and returns the texts of any problems; an empty list means it
  // applied cleanly.
  const QStringList problems = session_.apply();
  // A cache folder that could not be used is back to the one in use.
  showing_ = true;
  Text1->setText(session_.model().cacheDir());
  showing_ = false;
  // The warnings come after the folder field shows the folder in use, one message box per problem.
  for (const QString& text : problems) prompts_.warn(this, text);
}

void Frm_Options::done(int result) {
  // OK and Cancel both close through here, through accept and reject. The index is stored 1-based,
  // so the first tab is saved as 1.
  session_.closed(static_cast<OptionsTab>(SSTab1->currentIndex() + 1));
  QDialog::done(result);
}

void Frm_Options::editThumbColour(ThumbColour which) {
  const ColourRef start = session_.model().colour(which);
  // The custom colour table is the session's, chosen by whether it is for the view colour and by
  // the starting colour.
  const std::optional<QColor> chosen =
      prompts_.pickColour(this, qcolour(start), session_.customColours(false, start));
  // A cancelled dialog changes no thumbnail colour, though edits to the custom table are kept.
  if (!chosen) return;
  session_.model().setColour(which, colourRef(*chosen));
  redrawSample();
}

void Frm_Options::editViewColour() {
  const ColourRef start = session_.model().viewColour();
  const std::optional<QColor> chosen =
      prompts_.pickColour(this, qcolour(start), session_.customColours(true, start));
  if (!chosen) return;
  session_.model().setViewColour(colourRef(*chosen));
  showViewColour();
}

void Frm_Options::sampleClicked(QPoint at) {
  // Only remembers which colour is under the point and moves focus to its button; a double click
  // then presses that button.
  picked_ = sampleColourAt(session_.sampleSettings(), at);
  Btn_ThumbColors[static_cast<std::size_t>(picked_)]->setFocus(Qt::MouseFocusReason);
}

// The press that starts a double click has picked the button.
void Frm_Options::sampleDoubleClicked() {
  Btn_ThumbColors[static_cast<std::size_t>(picked_)]->click();
}

void Frm_Options::deleteCache() {
  if (!session_.canDeleteCache()) return;
  if (!prompts_.confirm(this, session_.deleteCacheQuestion())) return;
  // The button is off for the length of the call and on again after it, whatever the deletion
  // does.
  Btn_TCache->setEnabled(false);
  session_.deleteCache();
  Btn_TCache->setEnabled(true);
}

void Frm_Options::addType() {
  const int line = session_.model().addType(Txt_Addtype->text());
  // -1 means the model refused the text: nothing after the first kMaxTypeLength characters counts,
  // and an empty entry, "*", a NUL or a slash is refused. The list and field are left as they are.
  if (line < 0) return;
  showTypes();
  // The returned row is where the sorted insert put the line, so after the rebuild it selects the
  // new entry.
  List_FTypes->setCurrentRow(line);
}

void Frm_Options::typeItemChanged(QListWidgetItem* item) {
  // Ignores the itemChanged signals fired while the list is being rebuilt or a refused tick is
  // undone.
  if (showing_) return;
  const int line = List_FTypes->row(item);
  const bool ticked = item->checkState() == Qt::Checked;
  // The model refuses a new tick when kFileTypeSlots lines are already ticked, and refuses a row
  // outside the list.
  if (!session_.model().setTypeTicked(line, ticked)) {
    // Every slot of the stored list is taken: the tick does not hold.
    showing_ = true;
    item->setCheckState(Qt::Unchecked);
    showing_ = false;
  }
}

}  // namespace corvane8
