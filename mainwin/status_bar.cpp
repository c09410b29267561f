/*
 * StatusBar draws all of its panels itself inside one widget. Panels are numbered from 1. Each
 * panel starts where the earlier panels' widths and gaps end, and the last panel takes whatever
 * width is left. Panel 1 shows the progress strip with its "n/count" text, and every other panel
 * shows an optional icon followed by its text, cut short with an ellipsis when it does not fit.
 * The widths are fitted to the font again whenever the font changes. The accessible description is
 * rebuilt from the panel texts.
 */
#include "mainwin/status_bar.h"

#include "base/rounding.h"

#include <QPainter>
#include <QEvent>
#include <QStringList>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>

namespace corvane8 {

namespace {
constexpr int kGap = 2;
constexpr int kIconSize = 16;
constexpr int kTextInset = 3;  // between a panel's edge and its text
}  // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StatusBar1"));
  setFixedHeight(kHeight);
  setAutoFillBackground(true);
  setAccessibleName(QStringLiteral("Status bar"));
  fitWidthsToFont();
}

void StatusBar::fitWidthsToFont() {
  widths_ = kFixedWidths;
  const int zoomText = fontMetrics().horizontalAdvance(QString::fromLatin1(kWidestZoomText));
  // Panel 4 is made wide enough for the widest zoom text, its inset on both sides and 2 for the
  // sunken border, and never narrower than its fixed width.
  widths_[3] = std::max(kFixedWidths[3], zoomText + 2 * kTextInset + 2);
}

void StatusBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    fitWidthsToFont();
    update();
  }
  QWidget::changeEvent(event);
}

// The panels are drawn, not child widgets, so a screen reader learns their texts from the bar's
// description.
void StatusBar::describeForAccessibility() {
  QStringList parts;
  for (int i = 0; i < kPanels; ++i) {
    // Panel 1 draws progressText_ rather than texts_[0], so the description reads it the same way.
    const QString& text = i == 0 ? progressText_ : texts_[static_cast<std::size_t>(i)];
    if (!text.isEmpty()) parts << text;
  }
  setAccessibleDescription(parts.join(QStringLiteral("; ")));
}

QRect StatusBar::panelRect(int panel) const {
  int x = 0;
  // Widths are stored from index 0 for panel 1; for panel 3, x = widths_[0] + 2 + widths_[1] + 2.
  for (int i = 1; i < panel; ++i) x += widths_[static_cast<std::size_t>(i - 1)] + kGap;
  // The last panel's width is what remains of the bar, and 0 when the earlier panels already fill
  // it.
  const int w =
      panel < kPanels ? widths_[static_cast<std::size_t>(panel - 1)] : std::max(0, width() - x);
  return {x, 0, w, height()};
}

QString StatusBar::panelText(int panel) const {
  return texts_.at(static_cast<std::size_t>(panel - 1));
}

void StatusBar::setPanelText(int panel, const QString& text) {
  QString& t = texts_.at(static_cast<std::size_t>(panel - 1));
  // Unchanged text neither repaints nor rebuilds the description.
  if (t == text) return;
  t = text;
  update(panelRect(panel));
  describeForAccessibility();
}

void StatusBar::setPanelIcon(int panel, const QIcon& icon) {
  icons_.at(static_cast<std::size_t>(panel - 1)) = icon;
  update(panelRect(panel));
}

StatusBar::ProgressRect StatusBar::progressRect() const {
  const QRect p = panelRect(1);
  return {p.left() + 2, 3, p.width(), height() + 3 - 5};
}

void StatusBar::DrawProgress(int index, int done, int count) {
  if (count <= 0) return;
  const ProgressRect r = progressRect();
  // For a panel 100 wide, 98 pixels are used: with count 4 and done 1, perFile is 24.5 and
  // roundToEven gives a strip 24 wide, clamped to 0..98.
  const double perFile = static_cast<double>(r.right - 2) / count;
  progressWidth_ =
      static_cast<int>(std::clamp<std::int64_t>(roundToEven(perFile * done), 0, r.right - 2));
  // The index is shown counted from 1, so index 0 of 4 reads "1/4"; the 64-bit sum cannot
  // overflow.
  progressText_ = QString::number(static_cast<qint64>(index) + 1) + u'/' + QString::number(count);
  // Drawn now, not at the next idle moment: a job in the user-interface thread shows its progress
  // while it runs.
  repaint(panelRect(1));
}

void StatusBar::clearProgress() {
  progressWidth_ = 0;
  progressText_.clear();
  update(panelRect(1));
  describeForAccessibility();
}

void StatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int i = 1; i <= kPanels; ++i) {
    const QRect r = panelRect(i);
    // A last panel squeezed to nothing is not drawn at all.
    if (r.width() <= 0) continue;
    qDrawShadePanel(&p, r, palette(), /*sunken=*/true, 1);
    QRect inner = r.adjusted(kTextInset, 1, -kTextInset, -1);
    if (i == 1 && progressWidth_ > 0) {
      const ProgressRect pr = progressRect();
      // The strip is kept 4 pixels narrower than the panel, so it stays clear of the border.
      const QRect strip(pr.left, pr.top + 1, std::min(progressWidth_, r.width() - 4),
                        kProgressStripHeight);
      // Without a progress picture the strip is a plain green fill.
      if (progressPicture_.isNull())
        p.fillRect(strip, QColor(60, 150, 70));
      else
        p.drawTiledPixmap(strip, progressPicture_);
    }
    if (i == 1) {
      // The count sits over the strip: the panel is the only place that does not belong to
      // another text.
      if (!progressText_.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(inner, Qt::AlignCenter, progressText_);
      }
      continue;
    }
    const QIcon& icon = icons_[static_cast<std::size_t>(i - 1)];
    if (!icon.isNull()) {
      icon.paint(&p,
                 QRect(inner.left(), r.top() + (r.height() - kIconSize) / 2, kIconSize, kIconSize));
      // The text begins 4 pixels after the icon.
      inner.setLeft(inner.left() + kIconSize + 4);
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(texts_[static_cast<std::size_t>(i - 1)], Qt::ElideRight,
                                          inner.width()));
  }
}

}  // namespace corvane8
