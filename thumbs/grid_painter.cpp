#include "thumbs/grid_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <limits>

#include "imaging/image_file.h"
#include "viewer/display_surface.h"
#include "viewer/edges.h"

namespace corvane8 {

namespace {

// The cell surface always has room for a caption band under the image box, whether captions are
// shown or not, so switching captions on needs no new surface.
constexpr int kCellBand = 30;
// With captions on: the band under the image box, and how far the image is lifted to make room.
constexpr int kCaptionBand = 30;
constexpr int kCaptionShift = 10;
// Caption lines, from the top of the band (strip) or from the image box's bottom (focused cell).
constexpr int kStripLine1 = 1;
constexpr int kStripLine2 = 15;
constexpr int kFocusLine1 = 2;
constexpr int kFocusLine2 = 15;
// Room kept free beside the first caption line.
constexpr int kCaptionInset = 6;

constexpr int kFocusMarkSide = 12;
// The focus mark sits this far from the focused cell's right edge and below its top.
constexpr int kFocusMarkRight = 14;
constexpr int kFocusMarkTop = 2;

// Settings are clamped when loaded (288 x 216 at most); these bound what a record set in code can
// make us allocate.
constexpr int kMaxThumbSide = 4096;
constexpr std::int64_t kMaxStripBytes = std::int64_t(512) << 20;

constexpr std::int32_t kClampLow = -(1 << 30);
constexpr std::int32_t kClampHigh = 1 << 30;

// Positions are worked out in 64 bits and brought back into the range a QRect is happy with, so a
// grid of any size draws every cell (positions never wrap).
std::int32_t clampCoord(std::int64_t v) {
  return std::int32_t(std::clamp<std::int64_t>(v, kClampLow, kClampHigh));
}

std::int32_t clamp32(std::int64_t v) {
  return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

void fillBox(QPainter& p, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
             const QColor& colour) {
  if (w <= 0 || h <= 0) return;
  const std::int32_t left = clampCoord(x), top = clampCoord(y);
  const std::int32_t right = clampCoord(x + w), bottom = clampCoord(y + h);
  if (right <= left || bottom <= top) return;
  p.fillRect(QRect(left, top, right - left, bottom - top), colour);
}

// Text with its top-centre at (cx, top).
void drawCentred(QPainter& p, const QFontMetrics& metrics, int cx, int top, const QString& text) {
  if (text.isEmpty()) return;
  p.drawText(QPoint(cx - metrics.horizontalAdvance(text) / 2, top + metrics.ascent()), text);
}

void fillRows(QImage& image, int firstRow, int rows, int width, QRgb pixel) {
  for (int y = firstRow; y < firstRow + rows && y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill_n(line, width, pixel);
  }
}

QSize cellSize(const Settings& s) { return QSize(s.ThumbW, s.ThumbH + kCellBand); }

bool usableThumbSize(const Settings& s) {
  return s.ThumbW >= 1 && s.ThumbH >= 1 && s.ThumbW <= kMaxThumbSide && s.ThumbH <= kMaxThumbSide;
}

}  // namespace

// The geometry and colours of one PaintThumbGrid.
struct ThumbGrid::Frame {
  std::int32_t TW = 0, TH = 0, MW = 0, MH = 0;
  std::int32_t CW = 0, CH = 0;
  std::int32_t band = 0, shift = 0;
  std::int32_t N = 0;
  std::int32_t boxW = 0, boxH = 0;
  GridGeometry g;
  std::int64_t slotCount = 0;
  QColor frameColour;
};

ThumbGrid::ThumbGrid() = default;
ThumbGrid::~ThumbGrid() = default;

void ThumbGrid::makeCellSurface() {
  ReleaseThumbGrid();
  if (!usableThumbSize(settings_)) return;
  cell_ = QImage(cellSize(settings_), QImage::Format_RGB32);
}

void ThumbGrid::ReleaseThumbGrid() {
  strip_ = QImage();
  stripSlots_ = 0;
  stripTop_ = 0;
  cell_ = QImage();
}

void ThumbGrid::PaintCell(std::int32_t position, GridContent& content) {
  if (cell_.isNull() || !usableThumbSize(settings_)) return;
  // The thumbnail size changed under an existing surface: follow it rather than draw out of place.
  if (cell_.size() != cellSize(settings_)) {
    cell_ = QImage(cellSize(settings_), QImage::Format_RGB32);
    if (cell_.isNull()) return;
  }
  ++cellsPainted_;
  const int TW = settings_.ThumbW, TH = settings_.ThumbH;
  fillRows(cell_, 0, TH, TW, colourOf(settings_.ThumbColor).rgb());
  fillRows(cell_, TH, kCellBand, TW, colourOf(settings_.ThumbColorFrame).rgb());

  if (!content.fastCache()) {
    const std::span<const std::uint8_t> bytes = content.slot(position);
    if (bytes.size() < 2) return;
    QPainter painter(&cell_);
    DrawThumbStream(bytes, painter, settings_);
  } else {
    const std::vector<std::uint8_t> bytes = content.cachedThumb(position);
    if (bytes.empty()) return;
    QPainter painter(&cell_);
    DrawThumbStream(bytes, painter, settings_);
  }
}

void ThumbGrid::SelectCaptionFont(const QFont& boxFont) { captionFont_ = boxFont; }

bool ThumbGrid::stripFits(const Frame& f) const {
  return !strip_.isNull() && stripSlots_ == f.slotCount &&
         strip_.width() == std::int64_t(f.TW) * f.slotCount && strip_.height() == f.TH + f.band;
}

bool ThumbGrid::makeStrip(const Frame& f, const QFont& boxFont) {
  strip_ = QImage();
  stripSlots_ = 0;
  stripTop_ = 0;
  const std::int64_t width = std::int64_t(f.TW) * f.slotCount;
  const std::int64_t height = f.TH + f.band;
  if (width < 1 || height < 1 || width > std::numeric_limits<int>::max() / 4 ||
      width * height * 4 > kMaxStripBytes) {
    return false;
  }
  strip_ = QImage(int(width), int(height), QImage::Format_RGB32);
  if (strip_.isNull()) return false;
  // Slots whose cell lies outside the list are never drawn into; keep them plain.
  strip_.fill(f.frameColour);
  stripSlots_ = f.slotCount;
  SelectCaptionFont(boxFont);
  return true;
}

void ThumbGrid::fillSlots(const Frame& f, std::int64_t top, std::int64_t first, std::int64_t count,
                          GridContent& content) {
  const std::int64_t base = (top - 2) * f.g.C;
  const std::int64_t from = std::max<std::int64_t>({first, -base, 0});
  const std::int64_t to =
      std::min<std::int64_t>({first + count, std::int64_t(f.N) - base, f.slotCount});
  if (from >= to) return;

  const int rows = f.TH + f.band;
  const std::size_t cellBytes = std::size_t(f.TW) * sizeof(QRgb);
  const qsizetype stride = strip_.bytesPerLine();
  uchar* bits = strip_.bits();
  for (std::int64_t slot = from; slot < to; ++slot) {
    PaintCell(std::int32_t(base + slot + 1), content);
    if (cell_.isNull()) return;
    uchar* dst = bits + slot * std::int64_t(cellBytes);
    for (int y = 0; y < rows; ++y) std::memcpy(dst + y * stride, cell_.constScanLine(y), cellBytes);
  }

  if (!settings_.ShowCaption) return;
  QPainter painter(&strip_);
  painter.setFont(captionFont_);
  painter.setPen(colourOf(settings_.ThumbColorText));
  const QFontMetrics metrics = painter.fontMetrics();
  for (std::int64_t slot = from; slot < to; ++slot) {
    DrawStripCaption(painter, metrics, std::int32_t(base + slot), std::int32_t(slot * f.TW),
                     content);
  }
}

void ThumbGrid::moveStrip(std::int64_t by) {
  if (strip_.isNull() || stripSlots_ <= 0 || by == 0) return;
  const std::size_t slotBytes = std::size_t(strip_.width() / stripSlots_) * sizeof(QRgb);
  const std::size_t rowBytes = std::size_t(stripSlots_) * slotBytes;
  const std::size_t moved = std::size_t(by < 0 ? -by : by) * slotBytes;
  if (moved >= rowBytes) return;
  const qsizetype stride = strip_.bytesPerLine();
  uchar* bits = strip_.bits();
  for (int y = 0; y < strip_.height(); ++y) {
    uchar* row = bits + y * stride;
    if (by < 0) {
      std::memmove(row, row + moved, rowBytes - moved);
    } else {
      std::memmove(row + moved, row, rowBytes - moved);
    }
  }
}

void ThumbGrid::DrawStripCaption(QPainter& painter, const QFontMetrics& metrics, std::int32_t cell,
                                 std::int32_t x, GridContent& content) const {
  const int TW = settings_.ThumbW, TH = settings_.ThumbH;
  painter.setClipRect(QRect(x, TH + 1, TW, kCaptionBand - 2));
  const int cx = x + TW / 2;
  drawCentred(painter, metrics, cx, TH + kStripLine1,
              shortenCaption(content.name(cell), TW - kCaptionInset, metrics));
  drawCentred(painter, metrics, cx, TH + kStripLine2, content.caption2(cell));
}

void ThumbGrid::DrawCellFrame(QPainter& p, const Frame& f, std::int32_t x, std::int32_t y,
                              std::int32_t c, std::int32_t r) const {
  if (f.MW < 1) return;
  const std::int64_t left = std::int64_t(x) - f.MW, top = std::int64_t(y) - f.MH;
  const std::int64_t right = left + f.CW, bottom = top + f.CH;
  if (c == 0) {
    fillBox(p, 0, top + 1, f.boxW, f.MH - f.shift, f.frameColour);
    if (!settings_.ShowCaption) fillBox(p, 0, bottom - f.MH, f.boxW, f.MH, f.frameColour);
  }
  if (r == 0) {
    fillBox(p, left + 1, 0, f.MW - 1, f.boxH, f.frameColour);
    fillBox(p, right - f.MW, 0, f.MW - 1, f.boxH, f.frameColour);
  }
  drawEdge(p, rectLTRB(clampCoord(left), clampCoord(top), clampCoord(right), clampCoord(bottom)),
           Edge::SoftRaisedOuter);
  const std::int64_t imageTop = std::int64_t(y) - f.shift;
  drawEdge(p,
           rectLTRB(x, clampCoord(imageTop), clampCoord(std::int64_t(x) + f.TW + 1),
                    clampCoord(imageTop + f.TH + 1)),
           Edge::SunkenOuter);
}

void ThumbGrid::PaintThumbGrid(QPainter& painter, ThumbBoxState& box, std::int32_t offset,
                               GridContent& content, GridScrollBar& scroll, const QFont& boxFont) {
  const std::int32_t N = content.count();
  if (N <= 0 || cell_.isNull() || !usableThumbSize(settings_)) return;

  Frame f;
  f.TW = settings_.ThumbW;
  f.TH = settings_.ThumbH;
  f.MW = settings_.MarginW;
  f.MH = settings_.MarginH;
  f.band = settings_.ShowCaption ? kCaptionBand : 0;
  f.shift = settings_.ShowCaption ? kCaptionShift : 0;
  f.N = N;
  f.boxW = box.width;
  f.boxH = box.height;
  f.frameColour = colourOf(settings_.ThumbColorFrame);
  f.g = GridMetrics(box.width, box.height, N, settings_);
  const std::int64_t C = f.g.C;
  if (C <= 0) return;
  f.CW = f.g.CW;
  f.CH = f.g.CH;

  box.view.viewWidth = box.width;
  box.view.viewHeight = box.height;
  box.view.contentHeight = clamp32(std::int64_t(f.g.R) * f.CH);
  box.view.right = clamp32(C * f.CW);
  box.view.bottom = clamp32(f.MH + std::int64_t(f.g.R) * f.CH);

  f.slotCount = C * (std::int64_t(f.g.V1) + 4);
  const std::int64_t S = box.view.ScrollTop;
  const std::int64_t O = offset;
  // The drag is confined so that the grid never comes down past its top (O <= S); should it
  // anyway, the rows above the first are not there to draw.
  const std::int64_t T = std::max<std::int64_t>((S - O) / f.CH, 0);

  // Bring the strip to top row T. A new strip is filled for T at once: filling it for row 0 and
  // then refilling it because T is further down would decode a whole strip twice.
  enum class Move { None, Left, Right } move = Move::None;
  if (GridDirty) scroll.maximum = f.g.R - 1;
  if (GridDirty || !stripFits(f)) {
    if (!makeStrip(f, boxFont)) return;
    fillSlots(f, T, 0, f.slotCount, content);
  } else {
    const std::int64_t D = std::max<std::int32_t>(stripTop_, 0);
    if (T - D > 1 || D - T > 1) {
      fillSlots(f, T, 0, f.slotCount, content);
    } else if (D == T - 1) {
      moveStrip(-C);
      move = Move::Left;
    } else if (D == T + 1) {
      moveStrip(C);
      move = Move::Right;
    }
  }
  stripTop_ = clamp32(T);

  // The visible cells, from slot 2C on, then their frames.
  const std::int64_t firstCell = T * C;
  const std::int64_t drawn = C * f.g.V1;
  const std::int64_t rowTop = T * f.CH + f.MH + O - S;  // image box top of row T, before the shift
  const int rows = f.TH + f.band;
  for (std::int64_t j = 0; j < drawn && firstCell + j < N; ++j) {
    const std::int32_t c = std::int32_t(j % C), r = std::int32_t(j / C);
    const std::int32_t x = clampCoord(f.MW + std::int64_t(c) * f.CW);
    const std::int32_t y = clampCoord(rowTop + std::int64_t(r) * f.CH);
    const std::int64_t slot = 2 * C + j;
    painter.drawImage(QPoint(x, clampCoord(std::int64_t(y) - f.shift)), strip_,
                      QRect(int(slot * f.TW), 0, f.TW, rows));
    DrawCellFrame(painter, f, x, y, c, r);
  }

  // The row that comes into reach on the side the grid scrolled towards.
  if (move == Move::Left) {
    fillSlots(f, T, f.slotCount - C, C, content);
  } else if (move == Move::Right) {
    fillSlots(f, T, 0, C, content);
  }

  // Right of the columns; the rest of the last file's row and everything below it.
  fillBox(painter, C * f.CW, 0, std::int64_t(f.boxW) - C * f.CW, f.boxH, f.frameColour);
  if (std::int64_t(N) - 1 < firstCell + drawn) {
    const std::int64_t x0 = (N % C) * f.CW;
    const std::int64_t y0 = (N / C) * std::int64_t(f.CH) + O - S;
    fillBox(painter, x0, y0, std::int64_t(f.boxW) - x0, f.CH, f.frameColour);
    fillBox(painter, 0, y0 + f.CH, f.boxW, std::int64_t(f.boxH) - (y0 + f.CH), f.frameColour);
  }
  // With the grid dragged down past its top (see T), the band above row 0.
  if (rowTop - f.MH > 0) fillBox(painter, 0, 0, f.boxW, rowTop - f.MH, f.frameColour);

  if (box.FocusIndex >= 0 && box.FocusIndex < N)
    DrawFocusCell(painter, box, offset, content, boxFont);

  GridDirty = false;
  LayoutChanged = false;

  const std::int32_t focusRow = std::int32_t(box.FocusIndex / C);
  if (focusRow != scroll.value)
    scroll.value = focusRow > scroll.maximum ? scroll.minimum : focusRow;
}

const QImage& ThumbGrid::focusMark() {
  if (!focusMark_.isNull()) return focusMark_;
  // A small menu sign: the spot under it opens the thumbnail's context menu.
  QImage mark(kFocusMarkSide, kFocusMarkSide, QImage::Format_RGB32);
  mark.fill(Qt::white);
  {
    QPainter p(&mark);
    const QColor ink(48, 48, 48);
    p.fillRect(QRect(0, 0, kFocusMarkSide, 1), ink);
    p.fillRect(QRect(0, kFocusMarkSide - 1, kFocusMarkSide, 1), ink);
    p.fillRect(QRect(0, 0, 1, kFocusMarkSide), ink);
    p.fillRect(QRect(kFocusMarkSide - 1, 0, 1, kFocusMarkSide), ink);
    for (int y : {3, 6, 9}) p.fillRect(QRect(3, y - 1, 6, 2), ink);
  }
  // White is the transparent colour of the mark.
  focusMark_ = mark.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < focusMark_.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(focusMark_.scanLine(y));
    for (int x = 0; x < focusMark_.width(); ++x) {
      if (line[x] == 0xFFFFFFFFu) line[x] = 0;
    }
  }
  return focusMark_;
}

void ThumbGrid::DrawFocusCell(QPainter& painter, const ThumbBoxState& box, std::int32_t offset,
                              GridContent& content, const QFont& boxFont) {
  const Settings& s = settings_;
  const std::int64_t TW = s.ThumbW, TH = s.ThumbH, MW = s.MarginW, MH = s.MarginH;
  const std::int64_t CW = TW + 2 * MW, CH = TH + 2 * MH;
  const std::int64_t shift = s.ShowCaption ? kCaptionShift : 0;
  const std::int64_t L = box.FocusRect.left, Rt = box.FocusRect.right;
  const std::int64_t top = std::int64_t(box.FocusRect.top) + offset;

  const QColor highlight = focusHighlight(s.ThumbColorFrame);
  fillBox(painter, L + 1, top + 1, MW - 1, CH - 2, highlight);
  fillBox(painter, L + CW - MW + 1, top + 1, MW - 2, CH - 2, highlight);
  fillBox(painter, L + 1, top + 1, CW - 2, MH - shift - 1, highlight);
  fillBox(painter, L + 1, top + CH - shift - MH + 1, CW - 2, MH + shift - 2, highlight);

  if (s.ShowCaption) {
    painter.drawImage(QPoint(clampCoord(Rt - kFocusMarkRight), clampCoord(top + kFocusMarkTop)),
                      focusMark());
  }

  const std::int64_t imageTop = top + MH - shift;
  drawEdge(painter,
           rectLTRB(clampCoord(L + MW), clampCoord(imageTop), clampCoord(L + MW + TW + 1),
                    clampCoord(imageTop + TH + 1)),
           Edge::Raised);

  if (s.ShowCaption) DrawFocusCaption(painter, box, offset, content, boxFont);
}

void ThumbGrid::DrawFocusCaption(QPainter& painter, const ThumbBoxState& box, std::int32_t offset,
                                 GridContent& content, const QFont& boxFont) const {
  const Settings& s = settings_;
  const std::int64_t CW = std::int64_t(s.ThumbW) + 2 * s.MarginW;
  const std::int64_t CH = std::int64_t(s.ThumbH) + 2 * s.MarginH;
  if (CW <= 0 || CH <= 0) return;
  const std::int64_t shift = s.ShowCaption ? kCaptionShift : 0;
  // The columns as the box's own width gives them (a box narrower than a cell still has one).
  const std::int64_t columns = std::max<std::int64_t>(box.width / CW, 1);
  const std::int64_t i = box.FocusIndex;
  const std::int64_t x = CW * (i % columns);
  const std::int64_t y0 =
      s.ThumbH + (i / columns) * CH + s.MarginH + offset - std::int64_t(box.view.ScrollTop) - shift;
  const std::int64_t clipHeight = s.MarginH + shift;
  if (clipHeight <= 0) return;

  painter.save();
  QFont bold = boxFont;
  bold.setBold(true);
  painter.setFont(bold);
  painter.setPen(colourOf(s.ThumbColorFrame));
  painter.setClipRect(QRect(clampCoord(x), clampCoord(y0), int(CW), int(clipHeight)),
                      Qt::IntersectClip);
  const QFontMetrics metrics = painter.fontMetrics();
  const int cx = clampCoord(x + CW / 2);
  drawCentred(painter, metrics, cx, clampCoord(y0 + kFocusLine1),
              shortenCaption(content.name(std::int32_t(i)), int(CW) - kCaptionInset, metrics));
  drawCentred(painter, metrics, cx, clampCoord(y0 + kFocusLine2),
              content.caption2(std::int32_t(i)));
  painter.restore();
}

QString shortenCaption(const QString& text, int limit, const QFontMetrics& metrics) {
  if (metrics.horizontalAdvance(text) <= limit) return text;
  const QString dots = QStringLiteral("...");
  const int room = limit - metrics.horizontalAdvance(dots);
  // Longest prefix narrower than `room`. A prefix only widens as it grows, so halve the range
  // instead of measuring every length: names of a few hundred characters stay cheap per cell.
  qsizetype fits = 0, tooWide = text.size();
  while (tooWide - fits > 1) {
    const qsizetype mid = fits + (tooWide - fits) / 2;
    if (metrics.horizontalAdvance(text.left(mid)) < room) {
      fits = mid;
    } else {
      tooWide = mid;
    }
  }
  // Never end on half a surrogate pair.
  if (fits > 0 && text.at(fits - 1).isHighSurrogate()) --fits;
  return fits > 0 ? text.left(fits) + dots : dots;
}

QColor focusHighlight(ColourRef thumbColorFrame) {
  int red = thumbColorFrame & 0xFF;
  int green = (thumbColorFrame >> 8) & 0xFF;
  int blue = (thumbColorFrame >> 16) & 0xFF;
  const int delta = (red + green + blue) / 3 < 85 ? 120 : -100;
  red += delta;
  green += delta;
  blue += delta;
  if (red < 0) red = 0;
  if (green < 0) green = 0;
  if (blue < 50) blue = 0;
  return QColor(std::min(red, 255), std::min(green, 255), std::min(blue, 255));
}

}  // namespace corvane8
