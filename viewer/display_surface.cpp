#include "viewer/display_surface.h"

#include <QPainter>
#include <QRect>
#include <QRegion>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "base/rounding.h"
#include "imaging/image_file.h"
#include "imaging/processing.h"
#include "viewer/edges.h"
#include "viewer/fit.h"

namespace corvane8 {

namespace {

// The quick look's frame: 14 pixels of purple-grey around the picture.
constexpr int kFrameMargin = 14;
constexpr int kSunkenMargin = 2;
const QColor kFrameFill(160, 145, 160);

// Every decoded source gets a new serial, so a list item's tag can tell whether the cached source
// is still its own.
std::uint64_t nextSourceHandle() {
  static std::atomic<std::uint64_t> serial{0};
  return ++serial;
}

// A surface larger than the decoders would accept as an image is refused rather than allocated:
// a 24-megapixel photograph at zoom 10 would take almost 10 GB.
bool surfaceSizeAllowed(int w, int h) {
  return w > 0 && h > 0 && std::int64_t(w) * h <= dibPixelLimit();
}

// Nearest-neighbour sampling, as a stretch that drops eliminated rows and columns: destination
// pixel i of n takes source pixel floor((2i + 1) * m / 2n), the one under its centre. Each entry
// is multiplied by `scale` (bytes per pixel for byte-aligned rows, 1 otherwise).
int nearestIndex(int i, int m, int n) {
  return int((2 * std::int64_t(i) + 1) * m / (2 * std::int64_t(n)));
}

// The destination index i of n stands for n - first indices further on: a part of a stretch that
// starts at `first` samples as the whole stretch does there.
std::vector<std::int32_t> nearestMap(int m, int n, int first, int count, int scale) {
  std::vector<std::int32_t> map(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) map[std::size_t(i)] = nearestIndex(first + i, m, n) * scale;
  return map;
}

// A part of a stretch: `into` (a rectangle of the destination image) shows the stretched image's
// pixels from `from` on, of a stretch to zoomedW x zoomedH.
struct StretchPart {
  int zoomedW = 0, zoomedH = 0;
  QPoint from;
  QRect into;
};

StretchPart wholeStretch(const QImage& dst) {
  return {dst.width(), dst.height(), QPoint(0, 0), dst.rect()};
}

// The colours of a palette Dib's indices. Indices past the table read black, as the image
// library's scaler and toDepth24 read them, so that a surface looks the same scaled or stretched.
std::array<QRgb, 256> paletteColours(const Dib& dib) {
  std::array<QRgb, 256> lut;
  const auto& pal = dib.palette();
  for (std::size_t i = 0; i < lut.size(); ++i) {
    const RgbQuad q = i < pal.size() ? pal[i] : RgbQuad{};
    lut[i] = qRgb(q.red, q.green, q.blue);
  }
  return lut;
}

// Walks the destination rows of the part, repeating the previous row with one copy where it
// samples the same source row (every enlarged row after the first). fillRow gets the source row
// and the part's first pixel in the destination row.
template <typename FillRow>
void forEachDestRow(int srcH, const StretchPart& part, QImage& dst, FillRow fillRow) {
  const QRect& r = part.into;
  const std::size_t rowBytes = std::size_t(r.width()) * sizeof(QRgb);
  int previous = -1;
  for (int j = 0; j < r.height(); ++j) {
    const int sy = nearestIndex(part.from.y() + j, srcH, part.zoomedH);
    auto* d = reinterpret_cast<QRgb*>(dst.scanLine(r.y() + j)) + r.x();
    if (sy == previous) {
      std::memcpy(d, reinterpret_cast<const QRgb*>(dst.constScanLine(r.y() + j - 1)) + r.x(),
                  rowBytes);
      continue;
    }
    fillRow(sy, d);
    previous = sy;
  }
}

// Stretches (or, at the same size, copies) any Dib into an RGB32 image: the part `part` of a
// stretch to part.zoomedW x part.zoomedH, so a pane-sized piece of a huge zoom costs what the
// piece costs. Reads straight from the Dib's rows, without building a full-size QImage of the
// source first. 32-bit pixels are composed over white, as every other 24-bit result of a
// transparent image is. False for a bit count the Dib cannot hold, rows that do not match the
// header, or a part outside the stretch or the destination.
bool stretchDibPart(const Dib& src, const StretchPart& part, QImage& dst) {
  if (src.isNull() || dst.isNull() || dst.format() != QImage::Format_RGB32) return false;
  const int sw = src.width(), sh = src.height(), bits = src.bitCount();
  if (sh <= 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  if (src.stride() < Dib::strideFor(sw, bits) || src.bitsSize() < src.stride() * std::size_t(sh)) {
    return false;
  }
  const QRect& r = part.into;
  if (r.isEmpty()) return true;
  if (!dst.rect().contains(r) || part.from.x() < 0 || part.from.y() < 0 ||
      std::int64_t(part.from.x()) + r.width() > part.zoomedW ||
      std::int64_t(part.from.y()) + r.height() > part.zoomedH) {
    return false;
  }
  const int dw = r.width(), first = part.from.x();

  switch (bits) {
    case 24: {
      if (part.zoomedW == sw) {
        // Columns one to one (FitNormal at zoom 1, the scaler's output): a straight pass the
        // compiler can unroll, without the column table.
        forEachDestRow(sh, part, dst, [&](int sy, QRgb* d) {
          const std::uint8_t* p = src.row(sy) + std::size_t(first) * 3;
          for (int x = 0; x < dw; ++x, p += 3) {
            d[x] = 0xFF000000u | (QRgb(p[2]) << 16) | (QRgb(p[1]) << 8) | QRgb(p[0]);
          }
        });
        return true;
      }
      const auto xmap = nearestMap(sw, part.zoomedW, first, dw, 3);
      forEachDestRow(sh, part, dst, [&](int sy, QRgb* d) {
        const std::uint8_t* s = src.row(sy);
        for (int x = 0; x < dw; ++x) {
          const std::uint8_t* p = s + xmap[std::size_t(x)];
          d[x] = 0xFF000000u | (QRgb(p[2]) << 16) | (QRgb(p[1]) << 8) | QRgb(p[0]);
        }
      });
      return true;
    }
    case 32: {
      const auto xmap = nearestMap(sw, part.zoomedW, first, dw, 4);
      forEachDestRow(sh, part, dst, [&](int sy, QRgb* d) {
        const std::uint8_t* s = src.row(sy);
        for (int x = 0; x < dw; ++x) {
          const std::uint8_t* p = s + xmap[std::size_t(x)];
          const unsigned a = p[3];
          if (a == 255) {
            d[x] = 0xFF000000u | (QRgb(p[2]) << 16) | (QRgb(p[1]) << 8) | QRgb(p[0]);
          } else {
            d[x] = qRgb(overWhite(p[2], a), overWhite(p[1], a), overWhite(p[0], a));
          }
        }
      });
      return true;
    }
    case 8: {
      const auto lut = paletteColours(src);
      const auto xmap = nearestMap(sw, part.zoomedW, first, dw, 1);
      forEachDestRow(sh, part, dst, [&](int sy, QRgb* d) {
        const std::uint8_t* s = src.row(sy);
        for (int x = 0; x < dw; ++x) d[x] = lut[s[xmap[std::size_t(x)]]];
      });
      return true;
    }
    default: {  // 1 or 4 bits, most significant bits first
      const auto lut = paletteColours(src);
      const auto xmap = nearestMap(sw, part.zoomedW, first, dw, 1);
      const int perByte = 8 / bits;
      const unsigned mask = (1u << bits) - 1u;
      forEachDestRow(sh, part, dst, [&](int sy, QRgb* d) {
        const std::uint8_t* s = src.row(sy);
        for (int x = 0; x < dw; ++x) {
          const int sx = xmap[std::size_t(x)];
          const int shift = (perByte - 1 - sx % perByte) * bits;
          d[x] = lut[(unsigned(s[sx / perByte]) >> shift) & mask];
        }
      });
      return true;
    }
  }
}

bool stretchDibInto(const Dib& src, QImage& dst) {
  return stretchDibPart(src, wholeStretch(dst), dst);
}

// The same stretch from a QImage (the quick look's device-dependent bitmap). Transparent pixels
// are composed over white.
bool stretchImageInto(const QImage& image, QImage& dst) {
  if (image.isNull() || dst.isNull() || dst.format() != QImage::Format_RGB32) return false;
  QImage rgb;
  if (image.hasAlphaChannel()) {
    rgb = QImage(image.size(), QImage::Format_RGB32);
    if (rgb.isNull()) return false;
    rgb.fill(Qt::white);
    QPainter p(&rgb);
    p.drawImage(0, 0, image);
  } else {
    rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) return false;
  }
  const int dw = dst.width();
  const auto xmap = nearestMap(rgb.width(), dw, 0, dw, 1);
  forEachDestRow(rgb.height(), wholeStretch(dst), dst, [&](int sy, QRgb* d) {
    const auto* s = reinterpret_cast<const QRgb*>(rgb.constScanLine(sy));
    for (int x = 0; x < dw; ++x) d[x] = s[xmap[std::size_t(x)]];
  });
  return true;
}

// A new RGB32 image of w x h, or a null one when the size is refused.
QImage newSurface(int w, int h) {
  if (!surfaceSizeAllowed(w, h)) return {};
  return QImage(w, h, QImage::Format_RGB32);
}

// The Dib at w x h as a new RGB32 image, scaled by the image library (which takes the Dib by
// value) or stretched. Null when it cannot be made.
QImage renderScaled(Dib source, int w, int h) {
  QImage out = newSurface(w, h);
  if (out.isNull()) return {};
  const Dib scaled = ScaleDib(std::move(source), w, h);
  if (scaled.isNull() || !stretchDibInto(scaled, out)) return {};
  return out;
}

QImage renderStretched(const Dib& source, int w, int h) {
  QImage out = newSurface(w, h);
  if (out.isNull() || !stretchDibInto(source, out)) return {};
  return out;
}

// Moves the rows of the `kept` part of the surface (in the zoomed image's pixels) from where the
// surface at `from` holds them to where a surface of the same size at `to` holds them, in place.
void shiftKept(QImage& surface, QPoint from, QPoint to, const QRect& kept) {
  const QPoint source = kept.topLeft() - from, dest = kept.topLeft() - to;
  const std::size_t bytes = std::size_t(kept.width()) * sizeof(QRgb);
  const auto move = [&](int j) {
    auto* d = reinterpret_cast<QRgb*>(surface.scanLine(dest.y() + j)) + dest.x();
    const auto* s =
        reinterpret_cast<const QRgb*>(surface.constScanLine(source.y() + j)) + source.x();
    std::memmove(d, s, bytes);
  };
  // Rows moving up are taken in order from the top, rows moving down from the bottom, so that no
  // row is overwritten before it has moved.
  if (dest.y() <= source.y()) {
    for (int j = 0; j < kept.height(); ++j) move(j);
  } else {
    for (int j = kept.height() - 1; j >= 0; --j) move(j);
  }
}

}  // namespace

void DisplaySurface::adoptSource(Dib source) {
  ReleaseSource();
  hSourceDib = std::move(source);
  if (!hSourceDib.isNull()) sourceHandle = nextSourceHandle();
}

bool DisplaySurface::RenderFitted(const QString& path, int paneW, int paneH, FitMode mode,
                                  ZoomValue zoom, const Settings& settings) {
  ReleaseSurface();
  if (!path.isEmpty() && hSourceDib.isNull()) {
    ReleaseSource();
    hSourceDib = LoadImageDib(path, kScreen, true, settings);
    if (!hSourceDib.isNull()) sourceHandle = nextSourceHandle();
  }
  if (hSourceDib.isNull()) return false;

  const int W = hSourceDib.width(), H = hSourceDib.height();
  const int PW = std::max(paneW, 0), PH = std::max(paneH, 0);
  int FW = 0, FH = 0;
  if (!ComputeFit(mode, W, H, PW, PH, FW, FH)) return false;  // an empty image: nothing to render

  const bool normal = mode == FitMode::Normal;
  const ZoomValue z = normal ? effectiveZoom(zoom) : kZoomOne;
  // A side that rounds to nothing (a one-pixel image at zoom 0.5, a collapsed pane) keeps one
  // pixel, so that a surface always exists after a render that had a source.
  const int IW = std::max(zoomedSide(FW, z), 1);
  const int IH = std::max(zoomedSide(FH, z), 1);

  // The library's smoother scaler only for shrinking in FitNormal (zoom 0.5 or 0.75). It takes its
  // input by value and the source stays cached, so it works on a copy.
  const bool scaled = z < kZoomOne && settings.E_Quality;
  const bool onlyShown = !scaled && std::int64_t(IW) * IH > kWholeSurfacePixels;
  QPoint origin(0, 0);
  QImage rendered;
  if (onlyShown) {
    // Only what the pane shows, where presenting places it: the centre.
    origin = QPoint(PW < IW ? int(halfToEven(std::int64_t(IW) - PW)) : 0,
                    PH < IH ? int(halfToEven(std::int64_t(IH) - PH)) : 0);
    rendered = newSurface(std::clamp(PW, 1, IW), std::clamp(PH, 1, IH));
    if (!rendered.isNull() &&
        !stretchDibPart(hSourceDib, {IW, IH, origin, rendered.rect()}, rendered))
      rendered = QImage();
  } else {
    rendered = scaled ? renderScaled(Dib(hSourceDib), IW, IH) : renderStretched(hSourceDib, IW, IH);
  }
  if (rendered.isNull()) return false;

  surface = std::move(rendered);
  original = QImage();  // a new render carries no adjustments
  surfaceOrigin = origin;
  partial = onlyShown;
  renderedFrom = sourceHandle;
  ImageW = IW;
  ImageH = IH;
  PaneW = PW;
  PaneH = PH;
  return true;
}

bool DisplaySurface::holdPart(const QRect& part) {
  if (!hasSurface()) return false;
  const QRect want = part.intersected(QRect(0, 0, ImageW, ImageH));
  const QRect held = surfaceRect();
  if (want.isEmpty() || held.contains(want) || !partial) return true;
  if (renderedFrom != sourceHandle || hSourceDib.isNull()) return false;

  // The least move that covers the part; both lie inside the image, so the result does too.
  const int w = std::max(held.width(), want.width()), h = std::max(held.height(), want.height());
  const auto place = [](int heldStart, int wantStart, int wantEnd, int size, int extent) {
    int start = heldStart;
    if (wantStart < start)
      start = wantStart;
    else if (wantEnd > start + size)
      start = wantEnd - size;
    return std::clamp(start, 0, extent - size);
  };
  const QRect next(place(held.left(), want.left(), want.left() + want.width(), w, ImageW),
                   place(held.top(), want.top(), want.top() + want.height(), h, ImageH), w, h);

  const QRect kept = held.intersected(next);
  if (next.size() == held.size()) {
    if (!kept.isEmpty()) shiftKept(surface, held.topLeft(), next.topLeft(), kept);
  } else {
    QImage grown = newSurface(w, h);
    if (grown.isNull()) return false;
    if (!kept.isEmpty()) {
      QPainter p(&grown);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(kept.topLeft() - next.topLeft(), surface, kept.translated(-held.topLeft()));
    }
    surface = std::move(grown);
  }
  surfaceOrigin = next.topLeft();
  // What the surface did not hold before comes from the source.
  for (const QRect& r : QRegion(next).subtracted(QRegion(kept))) {
    stretchDibPart(hSourceDib, {ImageW, ImageH, r.topLeft(), r.translated(-next.topLeft())},
                   surface);
  }
  return true;
}

void DisplaySurface::drawPart(QPainter& painter, QPoint to, const QRect& part) {
  if (!hasSurface()) return;
  holdPart(part);
  copyPart(painter, surface, to, part.translated(-surfaceOrigin));
}

Placement DisplaySurface::onSurface(const Placement& placement) {
  holdPart(QRect(placement.srcLeft, placement.srcTop, placement.width, placement.height));
  Placement p = placement;
  p.srcLeft -= surfaceOrigin.x();
  p.srcTop -= surfaceOrigin.y();
  return p;
}

bool DisplaySurface::RenderFramed(const QString& path, int paneW, int paneH,
                                  const Settings& settings) {
  const QImage loaded = LoadImageDdb(path, kScreen, true, settings);
  if (loaded.isNull()) return false;

  // Two thirds held in single precision, as the box has always been measured.
  const float twoThirds = 2.0f / 3.0f;
  const int boxW = int(roundToEven(double(twoThirds) * paneW));
  const int boxH = int(roundToEven(double(twoThirds) * paneH));
  int w = 0, h = 0;
  ComputeFit(FitMode::Auto, loaded.width(), loaded.height(), boxW, boxH, w, h);
  // A pane too small to hold a picture shows none; the previous quick look stays.
  QImage rendered = newSurface(w, h);
  if (rendered.isNull() || !stretchImageInto(loaded, rendered)) return false;

  const int x = int(halfToEven(std::int64_t(paneW) - w));
  const int y = int(halfToEven(std::int64_t(paneH) - h));
  ReleaseSurface();
  surface = std::move(rendered);
  ViewRect = ViewRectangle{x, y, x + w, y + h};
  ImageW = PaneW = w;
  ImageH = PaneH = h;
  return true;
}

Placement DisplaySurface::ComputePlacement() {
  const std::int64_t PW = PaneW, PH = PaneH, IW = ImageW, IH = ImageH;
  Placement p;
  p.width = ImageW;
  p.height = ImageH;
  p.destLeft = std::int32_t(halfToEven(PW - IW));
  p.destTop = std::int32_t(halfToEven(PH - IH));
  if (PW < IW) {
    p.destLeft = 0;
    p.srcLeft = std::int32_t(halfToEven(IW - PW));
    p.width = PaneW;
  }
  if (PH < IH) {
    p.destTop = 0;
    p.srcTop = std::int32_t(halfToEven(IH - PH));
    p.height = PaneH;
  }
  ViewRect = ViewRectangle{p.srcLeft, p.srcTop, ImageW, ImageH};
  return p;
}

void DisplaySurface::CentreView() {
  ViewRect.left = PaneW < ImageW ? std::int32_t(halfToEven(std::int64_t(ImageW) - PaneW)) : 0;
  ViewRect.top = PaneH < ImageH ? std::int32_t(halfToEven(std::int64_t(ImageH) - PaneH)) : 0;
  ViewRect.right = ImageW;
  ViewRect.bottom = ImageH;
}

void DisplaySurface::ReleaseSurface() {
  if (surface.isNull()) return;
  surface = QImage();
  original = QImage();
  PaneW = PaneH = ImageW = ImageH = 0;
  surfaceOrigin = QPoint(0, 0);
  partial = false;
  renderedFrom = 0;
}

void DisplaySurface::ReleaseSource() {
  hSourceDib = Dib();
  sourceHandle = 0;
}

QPoint DisplaySurface::viewOrigin() const {
  return QPoint(ViewRect.left == 0 ? int(halfToEven(std::int64_t(PaneW) - ImageW)) : 0,
                ViewRect.top == 0 ? int(halfToEven(std::int64_t(PaneH) - ImageH)) : 0);
}

QImage stretchedImage(const Dib& source, int w, int h) { return renderStretched(source, w, h); }

void copyPart(QPainter& painter, const QImage& from, QPoint to, const QRect& part) {
  const QRect clipped = part.intersected(from.rect());
  if (clipped.isEmpty()) return;
  painter.drawImage(to + (clipped.topLeft() - part.topLeft()), from, clipped);
}

void PaintMargins(QPainter& painter, const Placement& placement, const QColor& viewColour) {
  const int L = placement.destLeft, T = placement.destTop;
  const int w = placement.width, h = placement.height;
  // The bands are as wide as the left and top offsets on both sides; where the pane's spare
  // width or height is odd, the far band stops one pixel short of the pane's edge.
  if (L > 0) {
    painter.fillRect(QRect(0, 0, L, h + 2 * T), viewColour);
    painter.fillRect(QRect(L + w, 0, L, h + 2 * T), viewColour);
  }
  if (T > 0) {
    painter.fillRect(QRect(0, 0, w + 2 * L, T), viewColour);
    painter.fillRect(QRect(0, T + h, w + 2 * L, T), viewColour);
  }
}

void DrawPlaced(QPainter& painter, const DisplaySurface& surface, const Placement& placement,
                const QColor& viewColour) {
  if (placement.destLeft + placement.destTop != 0) PaintMargins(painter, placement, viewColour);
  if (!surface.hasSurface()) return;
  painter.drawImage(QPoint(placement.destLeft, placement.destTop), surface.surface,
                    QRect(QPoint(placement.srcLeft, placement.srcTop) - surface.surfaceOrigin,
                          QSize(placement.width, placement.height)));
}

void DrawFramed(QPainter& painter, const DisplaySurface& surface) {
  if (!surface.hasSurface()) return;
  const int x = surface.ViewRect.left, y = surface.ViewRect.top;
  const int w = surface.ImageW, h = surface.ImageH;
  const QRect outer =
      rectLTRB(x - kFrameMargin, y - kFrameMargin, x + w + kFrameMargin, y + h + kFrameMargin);
  // A filled rectangle with a one-pixel black pen: the outline lies along the inside of the
  // rectangle, right and bottom exclusive.
  painter.fillRect(outer, Qt::black);
  painter.fillRect(outer.adjusted(1, 1, -1, -1), kFrameFill);
  drawEdge(
      painter,
      rectLTRB(x - kSunkenMargin, y - kSunkenMargin, x + w + kSunkenMargin, y + h + kSunkenMargin),
      Edge::Sunken);
  drawEdge(painter, outer, Edge::Raised);
  painter.drawImage(QPoint(x, y), surface.surface);
}

CellPicture RenderCellFitted(const QString& path, QSize cell, const Settings& settings) {
  CellPicture out;
  Dib loaded = LoadImageDib(path, kScreen, true, settings);
  if (loaded.isNull()) return out;
  out.loaded = true;
  int w = 0, h = 0;
  ComputeFit(FitMode::Auto, loaded.width(), loaded.height(), cell.width(), cell.height(), w, h);
  out.picture =
      settings.E_Quality ? renderScaled(std::move(loaded), w, h) : renderStretched(loaded, w, h);
  return out;
}

void DrawCellPicture(QPainter& painter, const QRect& rect, const CellPicture& cell) {
  if (!cell.loaded) return;
  // A cell too small for a picture still gets its edge.
  if (!cell.picture.isNull()) {
    const int dx = int(halfToEven(std::int64_t(rect.width()) - cell.picture.width()));
    const int dy = int(halfToEven(std::int64_t(rect.height()) - cell.picture.height()));
    painter.drawImage(QPoint(rect.left() + dx, rect.top() + dy), cell.picture);
  }
  drawEdge(painter, rect, Edge::Raised);
}

void DrawCellFitted(const QString& path, QPainter& painter, const QRect& rect,
                    const Settings& settings) {
  DrawCellPicture(painter, rect, RenderCellFitted(path, rect.size(), settings));
}

}  // namespace corvane8
