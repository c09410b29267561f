// BMP: our own decoder and encoder.
//
// The decoder reads every header the format grew over the years: OS/2 1.x (12 bytes, 16-bit sizes,
// 3-byte palette entries), OS/2 2.x (16 to 64 bytes), Windows' 40-byte header and its 52/56-byte,
// V4 (108) and V5 (124) successors; 1, 2, 4 and 8-bit palettes (a short palette leaves the
// remaining indices black), 16 and 32 bits with or without bit-field masks, 24 bits, RLE8 and
// RLE4, bottom-up and top-down rows. Pixel data cut short gives the rows that were there.
//
// Alpha: a 32-bit (or 16-bit) file carries alpha when its masks name an alpha channel, and a
// 32-bit BI_RGB file is read as having alpha in its fourth byte. Either way, when every pixel's
// alpha is zero the file is taken as opaque: many writers leave that byte 0 and mean nothing by it.
//
// The encoder writes a 40-byte header, BI_RGB, bottom-up rows, at 1, 4 or 8 bits (palette through
// the quantiser) or 24 bits.

#include <algorithm>
#include <cstring>

#include "imaging/byte_reader.h"
#include "platform/little_endian.h"
#include "imaging/codec.h"
#include "imaging/decode_budget.h"

namespace corvane8 {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kCoreHeaderBytes = 12;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kMaxHeaderBytes = 124;  // V5

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitfields = 3,
  kAlphaBitfields = 6,
};

// One channel of a bit-field pixel: where it sits and how to bring it to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;

  static Channel of(std::uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    while (!((mask >> c.shift) & 1u)) ++c.shift;
    c.max = mask >> c.shift;
    return c;
  }
  std::uint8_t get(std::uint32_t pixel) const {
    if (max == 0) return 0;
    const std::uint64_t v = (pixel & mask) >> shift;
    return std::uint8_t((v * 255u + max / 2) / max);
  }
};

struct BmpHeader {
  std::uint32_t dataOffset = 0;
  std::uint32_t headerSize = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // rows; topDown tells the order
  bool topDown = false;
  int bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colorsUsed = 0;
  std::uint32_t masks[4] = {};  // red, green, blue, alpha
  bool hasMasks = false;
  std::size_t paletteOffset = 0;
  int paletteEntryBytes = 4;
};

bool parseHeader(ByteSpan bytes, BmpHeader& h) {
  bytes::Reader r(bytes);
  if (r.u8() != 'B' || r.u8() != 'M') return false;
  r.skip(8);  // file size and reserved words, which writers often get wrong
  h.dataOffset = r.u32();
  h.headerSize = r.u32();
  if (!r.ok()) return false;
  if (h.headerSize == kCoreHeaderBytes) {
    h.width = r.u16();
    h.height = r.u16();
    if (r.u16() != 1) return false;  // planes
    h.bits = r.u16();
    h.paletteEntryBytes = 3;
  } else if ((h.headerSize >= 16 && h.headerSize <= 64 && h.headerSize % 4 == 0) ||
             h.headerSize == 108 || h.headerSize == kMaxHeaderBytes) {
    bytes::Reader info(bytes.subspan(0, std::min(bytes.size(), kFileHeaderBytes + h.headerSize)));
    info.seek(kFileHeaderBytes + 4);
    h.width = info.i32();
    const std::int32_t height = info.i32();
    if (info.u16() != 1) return false;  // planes
    h.bits = info.u16();
    if (!info.ok()) return false;
    if (height == INT32_MIN) return false;
    h.topDown = height < 0;
    h.height = height < 0 ? -std::int64_t(height) : height;
    // The rest of the header is optional (OS/2 2.x writers cut it short); missing fields are 0.
    if (h.headerSize >= 20) h.compression = info.u32();
    if (h.headerSize >= 36) {
      info.seek(kFileHeaderBytes + 32);  // past image size and resolution
      h.colorsUsed = info.u32();
    }
    if (!info.ok()) return false;
    const bool os2 = h.headerSize != 40 && h.headerSize != 52 && h.headerSize != 56 &&
                     h.headerSize != 108 && h.headerSize != 124;
    if (os2 && h.compression >= 3) return false;  // OS/2's Huffman 1D and RLE24: not supported
    if (h.headerSize >= 52) {
      info.seek(kFileHeaderBytes + 40);
      for (int i = 0; i < (h.headerSize >= 56 ? 4 : 3); ++i) h.masks[i] = info.u32();
      if (!info.ok()) return false;
      h.hasMasks = true;
    }
  } else {
    return false;
  }
  if (!r.ok() || h.width <= 0 || h.height <= 0) return false;

  h.paletteOffset = kFileHeaderBytes + h.headerSize;
  if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
    if (h.bits != 16 && h.bits != 32) return false;
    if (h.headerSize == kInfoHeaderBytes) {
      // The masks follow a 40-byte header.
      bytes::Reader m(bytes);
      m.seek(h.paletteOffset);
      const int n = h.compression == kAlphaBitfields ? 4 : 3;
      for (int i = 0; i < n; ++i) h.masks[i] = m.u32();
      if (!m.ok()) return false;
      h.paletteOffset += std::size_t(n) * 4;
      h.hasMasks = true;
    }
    if (!h.hasMasks) return false;
  } else if (h.compression == kRle8) {
    if (h.bits != 8 || h.topDown) return false;
  } else if (h.compression == kRle4) {
    if (h.bits != 4 || h.topDown) return false;
  } else if (h.compression != kRgb) {
    return false;  // embedded JPEG/PNG, CMYK
  }
  if (h.bits != 1 && h.bits != 2 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 &&
      h.bits != 32)
    return false;
  if (!h.hasMasks || (h.compression != kBitfields && h.compression != kAlphaBitfields)) {
    // Without bit fields, 16-bit pixels are 5-5-5 and 32-bit ones B, G, R, A.
    if (h.bits == 16) {
      h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F, h.masks[3] = 0;
    } else if (h.bits == 32) {
      h.masks[0] = 0x00FF0000, h.masks[1] = 0x0000FF00, h.masks[2] = 0x000000FF,
      h.masks[3] = 0xFF000000;
    }
  }
  return true;
}

void readPalette(ByteSpan bytes, const BmpHeader& h, Dib& dib) {
  std::size_t count = h.colorsUsed ? h.colorsUsed : (std::size_t(1) << h.bits);
  count = std::min(count, dib.palette().size());
  const std::size_t entry = std::size_t(h.paletteEntryBytes);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = h.paletteOffset + i * entry;
    if (at + 3 > bytes.size()) break;
    dib.palette()[i] = RgbQuad{bytes[at], bytes[at + 1], bytes[at + 2], 0};
  }
}

// Where row `fileRow` (in the order the file stores them) goes in the Dib, counted from the top.
int targetRow(const BmpHeader& h, std::int64_t fileRow) {
  return int(h.topDown ? fileRow : h.height - 1 - fileRow);
}

// Expands 2-bit indices to the 4-bit Dib we keep them in.
void widen2to4(const std::uint8_t* src, int width, std::uint8_t* dst) {
  for (int x = 0; x < width; ++x) {
    const int index = (src[x / 4] >> (6 - 2 * (x % 4))) & 3;
    dst[x / 2] = std::uint8_t(dst[x / 2] | (index << (x % 2 ? 0 : 4)));
  }
}

void decodeRle(ByteSpan data, const BmpHeader& h, Dib& dib) {
  const bool four = h.compression == kRle4;
  const int width = dib.width(), height = dib.height();
  auto put = [&](int x, int fileRow, int index) {
    std::uint8_t* row = dib.row(targetRow(h, fileRow));
    if (four) {
      const int shift = (x % 2) ? 0 : 4;
      row[x / 2] = std::uint8_t((row[x / 2] & ~(0xF << shift)) | ((index & 0xF) << shift));
    } else {
      row[x] = std::uint8_t(index);
    }
  };
  int x = 0, y = 0;  // y counts rows in file order (bottom-up)
  std::size_t i = 0;
  while (i + 1 < data.size() && y < height) {
    const int count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {
      // An encoded run; a run past the end of the row is cut there.
      for (int n = 0; n < count && x < width; ++n, ++x)
        put(x, y, four ? ((n % 2) ? value & 0xF : value >> 4) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return;
      case 2: {  // delta: move right and up
        if (i + 1 >= data.size()) return;
        x += data[i];
        y += data[i + 1];
        i += 2;
        if (x >= width) x = width;  // later pixels of this row fall outside and are dropped
        break;
      }
      default: {  // an absolute run of `value` pixels, padded to a 16-bit boundary
        const int n = value;
        const std::size_t runBytes = four ? std::size_t(n + 1) / 2 : std::size_t(n);
        for (int k = 0; k < n; ++k) {
          const std::size_t at = i + (four ? std::size_t(k / 2) : std::size_t(k));
          if (at >= data.size()) return;
          if (x < width) {
            const int index = four ? ((k % 2) ? data[at] & 0xF : data[at] >> 4) : data[at];
            put(x, y, index);
            ++x;
          }
        }
        i += (runBytes + 1) & ~std::size_t(1);
        break;
      }
    }
  }
}

}  // namespace

Dib decodeBmp(ByteSpan bytes, int depth) {
  BmpHeader h;
  if (!parseHeader(bytes, h)) return {};
  if (h.width * h.height > dibPixelLimit() || h.width > INT32_MAX || h.height > INT32_MAX)
    return {};
  // Pixel data cut short still gives the rows that were there, but a file that declares far more
  // pixels than its bytes could describe is refused before a bitmap is made for it.
  constexpr std::int64_t kPixelsPerByte = 1024, kAlwaysAllowed = std::int64_t(1) << 22;
  if (h.width * h.height >
      std::max<std::int64_t>(kAlwaysAllowed, std::int64_t(bytes.size()) * kPixelsPerByte))
    return {};
  if (h.dataOffset >= bytes.size()) return {};
  const DecodeReservation reservation(h.width * h.height);
  const ByteSpan data = bytes.subspan(h.dataOffset);
  const int width = int(h.width), height = int(h.height);

  if (h.bits <= 8) {
    Dib dib = Dib::create(width, height, h.bits == 2 ? 4 : h.bits);
    if (dib.isNull()) return dib;
    readPalette(bytes, h, dib);
    if (h.compression == kRle8 || h.compression == kRle4) {
      decodeRle(data, h, dib);
    } else {
      const std::size_t fileStride = Dib::strideFor(width, h.bits);
      for (std::int64_t fy = 0; fy < h.height; ++fy) {
        const std::size_t at = std::size_t(fy) * fileStride;
        if (at >= data.size()) break;
        const std::size_t n = std::min(fileStride, data.size() - at);
        std::uint8_t* out = dib.row(targetRow(h, fy));
        if (h.bits == 2) {
          std::vector<std::uint8_t> padded(fileStride, 0);
          std::memcpy(padded.data(), data.data() + at, n);
          widen2to4(padded.data(), width, out);
        } else {
          std::memcpy(out, data.data() + at, std::min(n, dib.stride()));
        }
      }
    }
    return toTargetDepth(std::move(dib), depth);
  }

  if (h.bits == 24) {
    Dib dib = Dib::create(width, height, 24);
    if (dib.isNull()) return dib;
    const std::size_t stride = dib.stride();
    for (std::int64_t fy = 0; fy < h.height; ++fy) {
      const std::size_t at = std::size_t(fy) * stride;
      if (at >= data.size()) break;
      std::memcpy(dib.row(targetRow(h, fy)), data.data() + at, std::min(stride, data.size() - at));
    }
    return toTargetDepth(std::move(dib), depth);
  }

  // 16 and 32 bits through the channel masks, into B, G, R, A.
  Dib dib = Dib::create(width, height, 32);
  if (dib.isNull()) return dib;
  const Channel red = Channel::of(h.masks[0]), green = Channel::of(h.masks[1]);
  const Channel blue = Channel::of(h.masks[2]), alpha = Channel::of(h.masks[3]);
  const int pixelBytes = h.bits / 8;
  const std::size_t fileStride = Dib::strideFor(width, h.bits);
  bool anyAlpha = false;
  std::int64_t rowsRead = 0;
  for (std::int64_t fy = 0; fy < h.height; ++fy) {
    const std::size_t at = std::size_t(fy) * fileStride;
    if (at >= data.size()) break;
    const std::size_t n = std::min(fileStride, data.size() - at);
    const std::uint8_t* in = data.data() + at;
    std::uint8_t* out = dib.row(targetRow(h, fy));
    for (int x = 0; x < width; ++x) {
      const std::size_t p = std::size_t(x) * std::size_t(pixelBytes);
      if (p + std::size_t(pixelBytes) > n) break;
      const std::uint32_t v = pixelBytes == 2 ? le::load16(in + p) : le::load32(in + p);
      std::uint8_t* o = out + 4 * std::size_t(x);
      o[0] = blue.get(v);
      o[1] = green.get(v);
      o[2] = red.get(v);
      o[3] = alpha.get(v);
      anyAlpha = anyAlpha || o[3] != 0;
    }
    ++rowsRead;
  }
  if (!anyAlpha) {
    // No alpha at all (or none meant): opaque. Rows never reached stay black.
    for (std::int64_t fy = 0; fy < rowsRead; ++fy) {
      std::uint8_t* out = dib.row(targetRow(h, fy));
      for (int x = 0; x < width; ++x) out[4 * std::size_t(x) + 3] = 255;
    }
  }
  return toTargetDepth(std::move(dib), depth);
}

Dib rdbmpfiledib(const QString& path, int depth) { return decodeBmp(readWholeFile(path), depth); }

Dib rdbmpstreamdib(ByteSpan bytes, int depth) { return decodeBmp(bytes, depth); }

bool encodeBmp(std::vector<std::uint8_t>& out, int depth, const Dib& source) {
  out.clear();
  if (source.isNull()) return false;
  const int bits = (depth <= 0 || depth > 8) ? 24 : depth <= 1 ? 1 : depth <= 4 ? 4 : 8;
  const Dib dib = toTargetDepth(source, bits);
  if (dib.isNull() || dib.bitCount() != bits) return false;

  const std::size_t paletteBytes = dib.palette().size() * 4;
  const std::size_t offset = kFileHeaderBytes + kInfoHeaderBytes + paletteBytes;
  const std::uint64_t total = std::uint64_t(offset) + dib.bitsSize();
  if (total > 0xFFFFFFFFull) return false;
  out.assign(std::size_t(total), 0);
  std::uint8_t* p = out.data();
  p[0] = 'B';
  p[1] = 'M';
  le::store32(p + 2, std::uint32_t(total));
  le::store32(p + 10, std::uint32_t(offset));
  std::uint8_t* info = p + kFileHeaderBytes;
  le::store32(info, kInfoHeaderBytes);
  le::store32(info + 4, std::uint32_t(dib.width()));
  le::store32(info + 8, std::uint32_t(dib.height()));  // positive: bottom-up
  le::store16(info + 12, 1);
  le::store16(info + 14, std::uint32_t(bits));
  le::store32(info + 16, kRgb);
  le::store32(info + 20, std::uint32_t(dib.bitsSize()));
  le::store32(info + 24, std::uint32_t(source.header().biXPelsPerMeter));
  le::store32(info + 28, std::uint32_t(source.header().biYPelsPerMeter));
  le::store32(info + 32, std::uint32_t(dib.palette().size()));
  std::uint8_t* pal = info + kInfoHeaderBytes;
  for (const RgbQuad& q : dib.palette()) {
    pal[0] = q.blue;
    pal[1] = q.green;
    pal[2] = q.red;
    pal[3] = 0;
    pal += 4;
  }
  std::memcpy(p + offset, dib.bits(), dib.bitsSize());  // a Dib keeps its rows as a BMP does
  return true;
}

bool wrbmpstreamdib(std::vector<std::uint8_t>& out, int depth, const Dib& dib) {
  return encodeBmp(out, depth, dib);
}

bool wrbmpfiledib(const QString& path, int depth, const Dib& dib) {
  std::vector<std::uint8_t> out;
  return encodeBmp(out, depth, dib) && writeWholeFile(path, out);
}

}  // namespace corvane8
