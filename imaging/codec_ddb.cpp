// The codec library's bitmap side: decoding files to QImages (this program's device-dependent
// bitmaps), encoding QImages, turning a bitmap by 90 degrees, and the two conversions between
// bitmaps and Dibs (DdbtoDib, and CropDIB's cut of a Dib).
//
// The screen bitmaps are true colour: the readers decode at 24 bits and hand over the Dib as a
// QImage, except the two "file's own depth" readers, which decode at the depth they are given.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "imaging/codec.h"

namespace corvane8 {

namespace {

constexpr int kScreenDepth = 24;

int paletteBitsFor(int depth) { return depth <= 1 ? 1 : depth <= 4 ? 4 : 8; }

// Index x of a row of 1-, 4- or 8-bit pixels, packed most significant first.
int indexAt(const std::uint8_t* row, int x, int bits) {
  if (bits == 8) return row[x];
  const int perByte = 8 / bits;
  return (row[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & ((1 << bits) - 1);
}

void setIndex(std::uint8_t* row, int x, int bits, int index) {
  if (bits == 8) {
    row[x] = std::uint8_t(index);
    return;
  }
  const int perByte = 8 / bits;
  const int shift = (perByte - 1 - x % perByte) * bits;
  const int mask = ((1 << bits) - 1) << shift;
  row[x / perByte] = std::uint8_t((row[x / perByte] & ~mask) | ((index << shift) & mask));
}

// A palette bitmap whose colours fit the target depth keeps its indices and colours exactly
// (quantising it again would dither colours that are already right). Null when it does not fit.
Dib indexedDib(const QImage& ddb, int depth) {
  const QImage indexed =
      ddb.format() == QImage::Format_Indexed8 ? ddb : ddb.convertToFormat(QImage::Format_Indexed8);
  const int bits = paletteBitsFor(depth);
  const QList<QRgb> table = indexed.colorTable();
  if (indexed.isNull() || table.isEmpty() || table.size() > (1 << bits)) return {};
  Dib dib = Dib::create(indexed.width(), indexed.height(), bits);
  if (dib.isNull()) return dib;
  for (qsizetype i = 0; i < table.size(); ++i) {
    const QRgb c = table[i];
    const auto a = unsigned(qAlpha(c));
    dib.palette()[std::size_t(i)] = {overWhite(unsigned(qBlue(c)), a),
                                     overWhite(unsigned(qGreen(c)), a),
                                     overWhite(unsigned(qRed(c)), a), 0};
  }
  for (int y = 0; y < indexed.height(); ++y) {
    const std::uint8_t* s = indexed.constScanLine(y);
    std::uint8_t* d = dib.row(y);
    for (int x = 0; x < indexed.width(); ++x) {
      if (s[x] >= table.size()) return {};
      setIndex(d, x, bits, s[x]);
    }
  }
  return dib;
}

bool isPaletteFormat(QImage::Format f) {
  return f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB;
}

}  // namespace

// --- Decoders to a QImage ------------------------------------------------------------------------

QImage readjpgfile(const QString& path, int, int scale) {
  return rdjpgfiledib(path, kScreenDepth, scale).toImage();
}

QImage readbmpfile(const QString& path, int depth) { return rdbmpfiledib(path, depth).toImage(); }

QImage readpcxfile(const QString& path, int) { return rdpcxfiledib(path, kScreenDepth).toImage(); }

QImage readpngfile(const QString& path, int) { return rdpngfiledib(path, kScreenDepth).toImage(); }

QImage readgiffile(const QString& path, int) { return rdgiffiledib(path, kScreenDepth).toImage(); }

QImage readpcdfile(const QString& path, int, PcdResolution resolution) {
  return readpcdfiledib(path, kScreenDepth, resolution).toImage();
}

QImage readtiffile(const QString& path, int depth, int percent) {
  const std::vector<std::uint8_t> bytes = readWholeFile(path);
  if (bytes.empty()) return {};
  return decodeTiff(bytes, depth, percent).toImage();
}

Dib DdbtoDib(const QImage& ddb, int depth) {
  if (ddb.isNull()) return {};
  if (depth > 0 && depth <= 8 && isPaletteFormat(ddb.format())) {
    Dib exact = indexedDib(ddb, depth);
    if (!exact.isNull()) return exact;
  }
  return toTargetDepth(Dib::fromImage(ddb), depth);
}

// --- Encoders from a QImage ----------------------------------------------------------------------

bool writejpgfile(const QString& path, int quality, int, const QImage& ddb) {
  if (ddb.isNull()) return false;
  return wrjpgfiledib(path, quality, Dib::fromImage(ddb));
}

bool writebmpfile(const QString& path, int depth, const QImage& ddb) {
  if (ddb.isNull()) return false;
  return wrbmpfiledib(path, depth, Dib::fromImage(ddb));
}

bool writepcxfile(const QString& path, int depth, const QImage& ddb) {
  if (ddb.isNull()) return false;
  return wrpcxfiledib(path, depth, Dib::fromImage(ddb));
}

bool writepngfile(const QString& path, int depth, const QImage& ddb) {
  if (ddb.isNull()) return false;
  return wrpngfiledib(path, depth, Dib::fromImage(ddb));
}

bool writegiffile(const QString& path, int depth, const QImage& ddb) {
  if (ddb.isNull()) return false;
  return wrgiffiledib(path, depth, Dib::fromImage(ddb));
}

// --- Turning and cropping ------------------------------------------------------------------------

bool RotateDdb90(int, QImage& ddb) {
  if (ddb.isNull()) return false;
  // Whole-byte pixels are moved as they are; bitmaps of 1 bit per pixel are widened to 8 first.
  const QImage src = ddb.depth() % 8 == 0 ? ddb : ddb.convertToFormat(QImage::Format_Indexed8);
  if (src.isNull()) return false;
  const int w = src.width(), h = src.height();
  QImage dst(h, w, src.format());
  if (dst.isNull()) return false;
  dst.setColorTable(src.colorTable());
  dst.setDotsPerMeterX(src.dotsPerMeterY());
  dst.setDotsPerMeterY(src.dotsPerMeterX());

  // Clockwise: source row y becomes target column h - 1 - y, read top to bottom.
  const std::size_t bytes = std::size_t(src.depth() / 8);
  const std::size_t dstLine = std::size_t(dst.bytesPerLine());
  std::uint8_t* const target = dst.bits();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = src.constScanLine(y);
    std::uint8_t* d = target + std::size_t(h - 1 - y) * bytes;
    if (bytes == 4) {
      for (int x = 0; x < w; ++x, s += 4, d += dstLine) std::memcpy(d, s, 4);
    } else {
      for (int x = 0; x < w; ++x, s += bytes, d += dstLine) std::memcpy(d, s, bytes);
    }
  }
  ddb = dst;
  return true;
}

Dib CropDIB(const Dib& dib, int x, int y, int width, int height) {
  if (dib.isNull() || width <= 0 || height <= 0) return {};
  const int bits = dib.bitCount();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};
  // Rows counted from the bottom, as the Dib stores them.
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t bottom = std::max<std::int64_t>(y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t(x) + width, dib.width());
  const std::int64_t top = std::min<std::int64_t>(std::int64_t(y) + height, dib.height());
  if (left >= right || bottom >= top) return {};

  const int w = int(right - left), h = int(top - bottom);
  Dib out = Dib::create(w, h, bits);
  if (out.isNull()) return out;
  out.palette() = dib.palette();
  out.header().biClrUsed = std::uint32_t(out.palette().size());
  out.header().biClrImportant = dib.header().biClrImportant;
  out.header().biXPelsPerMeter = dib.header().biXPelsPerMeter;
  out.header().biYPelsPerMeter = dib.header().biYPelsPerMeter;

  for (int r = 0; r < h; ++r) {
    const std::uint8_t* s = dib.bits() + std::size_t(bottom + r) * dib.stride();
    std::uint8_t* d = out.bits() + std::size_t(r) * out.stride();
    if (bits >= 8) {
      const std::size_t pixelBytes = std::size_t(bits / 8);
      std::memcpy(d, s + std::size_t(left) * pixelBytes, std::size_t(w) * pixelBytes);
    } else {
      for (int i = 0; i < w; ++i) setIndex(d, i, bits, indexAt(s, int(left) + i, bits));
    }
  }
  return out;
}

}  // namespace corvane8
