/*
 * Builds the splash window: a frameless, fixed 420 by 220 widget whose look is painted by
 * paintEvent, with only the version line as a child label. The constructor lays that label out at
 * the bottom right; showCentred then places the window on the primary screen and forces one round
 * of event processing, so the splash is visible before the caller starts the long main-window
 * load. versionText reads the label's text back.
 */
#include "app/frm_splash.h"

#include "base/settings.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace corvane8 {

namespace {
constexpr QSize kSplashSize{420, 220};
}

Frm_Splash::Frm_Splash(const QString& versionLine, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("Frm_Splash"));
  setFixedSize(kSplashSize);
  setWindowTitle(QString::fromLatin1(kAppTitle));

  Lbl_Version = new QLabel(versionLine, this);
  Lbl_Version->setObjectName(QStringLiteral("Lbl_Version"));
  QPalette pal = Lbl_Version->palette();
  pal.setColor(QPalette::WindowText, QColor(230, 236, 245));
  Lbl_Version->setPalette(pal);

  // The stretch above the label takes all spare height, which pushes the version line down to the
  // bottom margin.
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  layout->addWidget(Lbl_Version, 0, Qt::AlignRight | Qt::AlignBottom);
  layout->setContentsMargins(16, 16, 16, 12);
}

QString Frm_Splash::versionText() const { return Lbl_Version->text(); }

void Frm_Splash::showCentred() {
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // The widget's rect().center() is (209, 109), so its top-left corner lands that far up and
    // left of the centre of the screen's free area. With no primary screen, the window keeps its
    // position.
    move(area.center() - rect().center());
  }
  show();
  // Without this call the window would stay unpainted until the caller returns to the event loop.
  QApplication::processEvents();
}

void Frm_Splash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, height());
  sky.setColorAt(0.0, QColor(28, 44, 78));
  sky.setColorAt(1.0, QColor(70, 110, 150));
  p.fillRect(rect(), sky);

  // A stack of three tilted frames: the picture of a folder of photos.
  const QColor frames[] = {QColor(240, 200, 120), QColor(200, 225, 245), QColor(250, 250, 250)};
  for (int i = 0; i < 3; ++i) {
    p.save();
    p.translate(80, 100);
    // The frames turn -12, -3 and 6 degrees and shift 6 right and 4 up each, with the later ones
    // drawn on top. The save and restore calls stop the translations from adding up.
    p.rotate(-12 + i * 9);
    p.setPen(QPen(QColor(20, 30, 50), 2));
    p.setBrush(frames[i]);
    p.drawRect(-40 + i * 6, -30 - i * 4, 80, 60);
    p.restore();
  }

  QFont title = font();
  title.setPointSize(26);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  // The title box starts at x = 150, right of the frames, and ends 10 px before the right edge.
  p.drawText(QRect(150, 60, width() - 160, 60), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromLatin1(kAppTitle));
}

}  // namespace corvane8
