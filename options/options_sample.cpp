#include "options/options_sample.h"

#include "thumbs/grid_painter.h"

#include <QFontMetrics>
#include <QPainter>

namespace corvane8 {

namespace {

// One file, no thumbnail made for it yet: the grid draws its cell with the back colour, the frame
// and the captions, which is all the sample shows.
class SampleContent : public GridContent {
 public:
  explicit SampleContent(CaptionKind kind) : kind_(kind) {}
  std::int32_t count() const override { return 1; }
  QString name(std::int32_t) const override { return QString::fromLatin1(kSampleName); }
  QString caption2(std::int32_t) const override { return sampleCaption(kind_); }
  std::span<const std::uint8_t> slot(std::int32_t) const override { return {}; }

 private:
  CaptionKind kind_;
};

// How far the grid lifts the image box inside its cell to make room for the captions under it.
constexpr int kCaptionLift = 10;

QSize cellSizeOf(const Settings& s) {
  return QSize(s.ThumbW + 2 * s.MarginW, s.ThumbH + 2 * s.MarginH);
}

}  // namespace

QString sampleCaption(CaptionKind kind) {
  switch (kind) {
    case CaptionKind::FileSize:
      return QStringLiteral("1,250.6 KB");
    case CaptionKind::FileDate:
      return QStringLiteral("01/01/2000 10:30");
    case CaptionKind::FileInfo:
      return QStringLiteral("640 x 480 - 24-bit");
  }
  return {};
}

QImage drawSampleCell(const Settings& s, CaptionKind kind, const QFont& font) {
  const QSize size = cellSizeOf(s);
  if (size.width() < 1 || size.height() < 1) return {};
  QImage cell(size, QImage::Format_RGB32);
  // The grid's boxes have the frame colour as their background.
  cell.fill(colourOf(s.ThumbColorFrame));
  ThumbGrid grid;
  grid.setSettings(s);
  grid.CaptionIndex = static_cast<std::int32_t>(kind);
  grid.makeCellSurface();
  ThumbBoxState box;
  box.width = size.width();
  box.height = size.height();
  box.FocusIndex = -1;  // the sample shows a cell at rest, not the focused one
  GridScrollBar scroll;
  SampleContent content(kind);
  QPainter painter(&cell);
  grid.PaintThumbGrid(painter, box, 0, content, scroll, font);
  return cell;
}

QString sampleLabel(const Settings& s) {
  return QStringLiteral(" %1X%2 ").arg(s.ThumbW).arg(s.ThumbH);
}

QRect sampleLabelRect(const Settings& s, const QFont& font) {
  const QFontMetrics metrics(font);
  const QString text = sampleLabel(s);
  const QSize cell = cellSizeOf(s);
  const int w = metrics.horizontalAdvance(text), h = metrics.height();
  return QRect((cell.width() - w) / 2, (cell.height() - h) / 2, w, h);
}

QImage drawThumbSample(const Settings& s, CaptionKind kind, const QFont& font,
                       const QColor& background) {
  QImage sample(kSampleSize, QImage::Format_RGB32);
  sample.fill(background);
  QPainter painter(&sample);
  painter.drawImage(QPoint(0, 0), drawSampleCell(s, kind, font));
  painter.setFont(font);
  painter.setPen(colourOf(s.ThumbColorText));
  const QRect label = sampleLabelRect(s, font);
  painter.setClipRect(label);
  painter.drawText(label, Qt::AlignCenter, sampleLabel(s));
  return sample;
}

ThumbColour sampleColourAt(const Settings& s, QPoint p) {
  // The image box and the caption band under it, where the grid puts them.
  const int top = s.ShowCaption ? s.MarginH - kCaptionLift : s.MarginH;
  const QRect image(s.MarginW, top, s.ThumbW, s.ThumbH);
  if (image.contains(p)) return ThumbColour::Back;
  if (s.ShowCaption) {
    const QRect band(s.MarginW, image.bottom() + 1, s.ThumbW, 2 * s.MarginH - top);
    if (band.contains(p)) return ThumbColour::Text;
  }
  return ThumbColour::Frame;
}

}  // namespace corvane8
