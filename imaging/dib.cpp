/*
 * Allocates bitmaps and converts them. allocate checks the sides, the depth and the pixel limit,
 * sizes each row with strideFor and fills the header and a black colour table; create then zeroes
 * every byte, while createUninitialized zeroes only each row's padding. toImage and fromImage
 * convert to and from QImage, and toDepth24 expands palette and 32-bit pixels to B, G, R. Two
 * process-wide atomics hold the pixel limit and the running total of bytes allocated.
 */
#include "imaging/dib.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <malloc.h>

namespace corvane8 {

namespace {
std::atomic<std::int64_t> g_pixelLimit{std::int64_t(1) << 28};
std::atomic<std::int64_t> g_bytesAllocated{0};
}  // namespace

void keepImageMemory() {
  // Blocks up to 1 GiB come from the heap, and up to 1 GiB of freed heap stays with the process.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// Relaxed ordering is enough: each atomic is read alone, and no other data is published through
// it.
std::int64_t dibPixelLimit() { return g_pixelLimit.load(std::memory_order_relaxed); }
void setDibPixelLimit(std::int64_t pixels) {
  g_pixelLimit.store(pixels, std::memory_order_relaxed);
}
std::int64_t dibBytesAllocated() { return g_bytesAllocated.load(std::memory_order_relaxed); }

std::size_t Dib::strideFor(int width, int bitCount) {
  // Width 3 at 24 bits: 72 + 31 = 103 bits, 3 words, 12 bytes; width 10 at 1 bit: 41 / 32 = 1
  // word, 4 bytes.
  return ((std::size_t(width) * std::size_t(bitCount) + 31) / 32) * 4;
}

Dib Dib::create(int width, int height, int bitCount) {
  Dib dib = allocate(width, height, bitCount);
  std::fill(dib.bits_.begin(), dib.bits_.end(), std::uint8_t(0));
  return dib;
}

Dib Dib::createUninitialized(int width, int height, int bitCount) {
  Dib dib = allocate(width, height, bitCount);
  // Width 3 at 24 bits uses 9 of the 12 stride bytes, so 3 padding bytes a row are zeroed; this
  // matters because operator== compares bits_ whole, padding included.
  const std::size_t used = (std::size_t(width) * std::size_t(bitCount) + 7) / 8;
  if (!dib.isNull() && used < dib.stride_) {
    for (int y = 0; y < height; ++y) std::memset(dib.row(y) + used, 0, dib.stride_ - used);
  }
  return dib;
}

Dib Dib::allocate(int width, int height, int bitCount) {
  Dib dib;
  if (width <= 0 || height <= 0) return dib;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
    return dib;
  // The product is taken in 64 bits so that two large ints cannot overflow; a refusal here returns
  // before anything is counted in g_bytesAllocated.
  if (std::int64_t(width) * height > dibPixelLimit()) return dib;
  dib.stride_ = strideFor(width, bitCount);
  dib.bits_.resize(dib.stride_ * std::size_t(height));
  g_bytesAllocated.fetch_add(std::int64_t(dib.bits_.size()), std::memory_order_relaxed);
  // 2^bitCount entries, all black: 2 for 1 bit, 256 for 8 bits.
  if (bitCount <= 8) dib.palette_.assign(std::size_t(1) << bitCount, RgbQuad{});
  dib.header_.biWidth = width;
  dib.header_.biHeight = height;
  dib.header_.biBitCount = std::uint16_t(bitCount);
  dib.header_.biSizeImage = std::uint32_t(dib.bits_.size());
  dib.header_.biClrUsed = std::uint32_t(dib.palette_.size());
  return dib;
}

QImage Dib::toImage() const {
  if (isNull()) return {};
  const int w = width(), h = height();
  switch (bitCount()) {
    case 24: {
      QImage image(w, h, QImage::Format_RGB32);
      if (image.isNull()) return {};
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = row(y);
        auto* d = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x, s += 3) d[x] = qRgb(s[2], s[1], s[0]);
      }
      return image;
    }
    case 32: {
      QImage image(w, h, QImage::Format_ARGB32);
      if (image.isNull()) return {};
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = row(y);
        auto* d = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x, s += 4) d[x] = qRgba(s[2], s[1], s[0], s[3]);
      }
      return image;
    }
    case 1:
    case 4:
    case 8: {
      QImage image(w, h, QImage::Format_Indexed8);
      if (image.isNull()) return {};
      QList<QRgb> table;
      for (const RgbQuad& q : palette_) table.push_back(qRgb(q.red, q.green, q.blue));
      // A palette emptied by a caller still gets one black entry, so every index clamps to 0.
      if (table.isEmpty()) table.push_back(qRgb(0, 0, 0));
      image.setColorTable(table);
      const int bits = bitCount();
      const int perByte = 8 / bits;
      const int mask = (1 << bits) - 1;
      const int last = int(table.size()) - 1;
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = row(y);
        std::uint8_t* d = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
          int index = s[x / perByte];
          // Pixels run from the high bits: at 4 bits, x = 2 shifts by 4 (high nibble) and x = 3 by
          // 0; at 1 bit, x = 0 shifts by 7.
          if (bits < 8) index = (index >> ((perByte - 1 - x % perByte) * bits)) & mask;
          // An index past the table shows its last entry, e.g. index 200 with a 16-entry table
          // shows entry 15.
          d[x] = std::uint8_t(index > last ? last : index);
        }
      }
      return image;
    }
    default:
      return {};
  }
}

Dib Dib::fromImage(const QImage& image) {
  if (image.isNull()) return {};
  // Converting to ARGB32 first lets every source format be read as QRgb.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  Dib dib = create(argb.width(), argb.height(), 24);
  if (dib.isNull()) return dib;
  for (int y = 0; y < argb.height(); ++y) {
    const auto* s = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    std::uint8_t* d = dib.row(y);
    for (int x = 0; x < argb.width(); ++x, d += 3) {
      const unsigned a = unsigned(qAlpha(s[x]));
      // Alpha 0 gives (255 * 255 + 127) / 255 = 255, white; alpha 255 keeps the value.
      d[0] = overWhite(unsigned(qBlue(s[x])), a);
      d[1] = overWhite(unsigned(qGreen(s[x])), a);
      d[2] = overWhite(unsigned(qRed(s[x])), a);
    }
  }
  return dib;
}

// Resolution, biSizeImage, biClrUsed and the other header fields are not compared.
bool operator==(const Dib& a, const Dib& b) {
  return a.header_.biWidth == b.header_.biWidth && a.header_.biHeight == b.header_.biHeight &&
         a.header_.biBitCount == b.header_.biBitCount && a.palette_ == b.palette_ &&
         a.bits_ == b.bits_;
}

// Taken by value, so a 24-bit or null input is handed back without a conversion.
Dib toDepth24(Dib dib) {
  if (dib.isNull() || dib.bitCount() == 24) return dib;
  Dib out = Dib::create(dib.width(), dib.height(), 24);
  if (out.isNull()) return out;
  const int bits = dib.bitCount();
  const auto& pal = dib.palette();
  for (int y = 0; y < dib.height(); ++y) {
    const std::uint8_t* s = dib.row(y);
    std::uint8_t* d = out.row(y);
    for (int x = 0; x < dib.width(); ++x, d += 3) {
      if (bits == 32) {
        const std::uint8_t* p = s + 4 * x;
        d[0] = overWhite(p[0], p[3]);
        d[1] = overWhite(p[1], p[3]);
        d[2] = overWhite(p[2], p[3]);
        continue;
      }
      const int perByte = 8 / bits;
      int index = s[x / perByte];
      if (bits < 8) index = (index >> ((perByte - 1 - x % perByte) * bits)) & ((1 << bits) - 1);
      // Here an index past the palette reads as black, unlike toImage, which shows the last entry.
      const RgbQuad q = std::size_t(index) < pal.size() ? pal[std::size_t(index)] : RgbQuad{};
      d[0] = q.blue;
      d[1] = q.green;
      d[2] = q.red;
    }
  }
  return out;
}

}  // namespace corvane8
