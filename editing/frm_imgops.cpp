/*
 * Builds the Image Control tool window and turns its buttons and sliders into ImageAdjuster calls.
 * Slider moves are coalesced by a zero-delay single-shot timer and sent as one setLevels call,
 * with brightness, contrast and sharpness read from slots 0, 1 and 3. Slot 2 is a hidden slider
 * that is only ever zeroed. zeroSliders sets the values under quiet_ so that resetting never
 * starts work, and Esc or F1 hand the focus back to the main window.
 */
#include "editing/frm_imgops.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

namespace corvane8 {

Frm_ImgOps::Frm_ImgOps(ImageAdjuster& adjuster, QWidget* owner, std::function<void()> toMainWindow,
                       std::function<void()> f1)
    : QDialog(owner, Qt::Tool),
      adjuster_(adjuster),
      toMainWindow_(std::move(toMainWindow)),
      f1_(std::move(f1)) {
  setObjectName(QStringLiteral("Frm_ImgOps"));
  setWindowTitle(QStringLiteral("Image Control"));
  setFixedSize(kWidth, kHeight);
  setModal(false);

  // The left column: the turn and the two mirrors.
  const struct {
    const char* text;
    const char* tip;
  } turns[] = {{"\u21bb", "Rotate 90deg clockwise"},
               {"\u21c5", "Mirror/Filp Vertical"},
               {"\u21c6", "Mirror/Filp Horizontal"}};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("Btn_Rotate(%1)").arg(i));
    b->setText(QString::fromUtf8(turns[i].text));
    b->setToolTip(QString::fromLatin1(turns[i].tip));
    b->setGeometry(6, 6 + i * 36, 32, 32);
    QFont f = b->font();
    f.setPointSize(f.pointSize() + 6);
    b->setFont(f);
    // The loop index is the kind TurnImage takes: 0 turns, while 1 and 2 mirror.
    connect(b, &QToolButton::clicked, this, [this, i] { adjuster_.TurnImage(i); });
  }

  const struct {
    int index;
    const char* label;
    const char* tip;
    int range;
  } rows[] = {{0, "Brightness:", "Adjust Brightness", ImageAdjuster::kLevelRange},
              {1, "Contrast:", "Adjust Brightness", ImageAdjuster::kLevelRange},
              {3, "Sharpness:", "", ImageAdjuster::kSharpnessRange}};
  int y = 6;
  for (const auto& row : rows) {
    auto* label = new QLabel(QString::fromLatin1(row.label), this);
    label->setGeometry(46, y, 66, 22);
    auto* s = new QSlider(Qt::Horizontal, this);
    s->setObjectName(QStringLiteral("Slider1(%1)").arg(row.index));
    // Each slider runs from -range to +range and starts at 0, where all three at 0 mean no change.
    s->setRange(-row.range, row.range);
    s->setValue(0);
    s->setToolTip(QString::fromLatin1(row.tip));
    s->setGeometry(114, y, 205, 22);
    // Sliders are stored by their index, not by row, so Sharpness lands in slot 3.
    sliders_[std::size_t(row.index)] = s;
    connect(s, &QSlider::valueChanged, this,
            [this, i = row.index](int value) { sliderChanged(i, value); });
    y += 28;
  }
  // The hidden slider, kept at 0 with the others.
  sliders_[2] = new QSlider(Qt::Horizontal, this);
  sliders_[2]->setObjectName(QStringLiteral("Slider1(2)"));
  sliders_[2]->hide();

  const auto button = [this](const char* name, const char* text, int x, int yy, int w) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, yy, w, 26);
    return b;
  };
  auto* autoContrast = button("Command1", "Auto &Contrast", 46, 92, 100);
  auto* autoSmooth = button("Command2", "Auto &Smooth", 150, 92, 100);
  auto* apply = button("Btn_Apply", "&Apply", 46, 121, 100);
  auto* reset = button("CancelButton", "&Reset", 150, 121, 100);
  connect(autoContrast, &QPushButton::clicked, this, [this] { adjuster_.autoContrast(); });
  connect(autoSmooth, &QPushButton::clicked, this, [this] { adjuster_.autoSmooth(); });
  connect(apply, &QPushButton::clicked, this, [this] { adjuster_.apply(); });
  connect(reset, &QPushButton::clicked, this, [this] {
    // The sliders go to 0 first, under quiet_, so no levels request follows the adjuster's reset.
    zeroSliders();
    adjuster_.reset();
  });

  sliderTimer_.setSingleShot(true);
  // Restarting a pending zero-interval single-shot timer only delays it, so any number of value
  // changes before the event loop runs again give a single runPendingSlider.
  sliderTimer_.setInterval(0);
  connect(&sliderTimer_, &QTimer::timeout, this, &Frm_ImgOps::runPendingSlider);

  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  installEventFilter(this);
}

void Frm_ImgOps::showBeside(const QRect& picBase) {
  // A window that is already showing stays where it is.
  if (isVisible()) return;
  // right() + 1 is the rectangle's outer right edge: with right() at 999, the window goes to x =
  // 1000 - 325 - 8 = 667.
  move(picBase.right() + 1 - kWidth - 8, picBase.top() + 2);
  show();
}

void Frm_ImgOps::resetSliders() {
  zeroSliders();
  adjuster_.imageShown();  // a step still running is dropped when it comes back
}

void Frm_ImgOps::zeroSliders() {
  quiet_ = true;
  // Without quiet_, each setValue would emit valueChanged and restart the timer.
  for (QSlider* s : sliders_) s->setValue(0);
  sliders_[0]->setToolTip(QStringLiteral("Adjust Brightness"));
  sliders_[1]->setToolTip(QStringLiteral("Adjust Brightness"));
  quiet_ = false;
  // Stopping the timer drops a run already queued by earlier moves.
  sliderTimer_.stop();
}

void Frm_ImgOps::sliderChanged(int index, int value) {
  if (quiet_) return;
  // Only brightness and contrast show their value as a tooltip.
  if (index <= 1) sliders_[std::size_t(index)]->setToolTip(QString::number(value));
  // The window's events run first; the latest values are worked once they have.
  sliderTimer_.start();
}

void Frm_ImgOps::runPendingSlider() {
  // The three values as they stand now; moves in between are taken together.
  adjuster_.setLevels(sliders_[0]->value(), sliders_[1]->value(), sliders_[3]->value());
}

bool Frm_ImgOps::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      hide();
      // Esc is consumed here, so the dialog's own Escape handling does not run; the window is just
      // hidden.
      if (toMainWindow_) toMainWindow_();
      return true;
    }
    if (key == Qt::Key_F1) {
      if (toMainWindow_) toMainWindow_();
      // F1 returns the focus first, so the help callback runs after the main window has it back.
      if (f1_) f1_();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace corvane8
