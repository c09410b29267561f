// Photo CD image packs: our own decoder for the three resolutions stored without compression.
//
// An image pack is a series of 2 KiB sectors. Its header ("PCD_IPI" at 0x800) holds the picture's
// rotation in the low two bits of the byte at 0x0E02; the pictures follow at fixed offsets:
// Base/16 (192 x 128) at 0x2000, Base/4 (384 x 256) at 0xB800 and Base (768 x 512) at 0x30000.
// Each is PhotoYCC 4:2:0, stored per pair of rows: the two rows of luma, then one row of each
// chroma channel at half width. The larger resolutions (4Base, 16Base) are Huffman-coded
// residuals on top of Base and are not read.
//
// Colour: PhotoYCC to RGB with the standard matrix (luma scaled by 1.3584, chroma centred on 156
// and 137), clipped to 0..255; chroma is repeated over its 2 x 2 block.
// Rotation: 1 means the picture is stored turned so that it must be turned a quarter
// counter-clockwise to stand upright, 3 a quarter clockwise, 2 half a turn; the decoder always
// gives the picture upright (and file information reports that upright size).

#include <QFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "imaging/codec.h"
#include "imaging/decode_budget.h"

namespace corvane8 {

namespace {

constexpr std::size_t kSignatureOffset = 0x800;
constexpr char kSignature[] = "PCD_IPI";
constexpr std::size_t kSignatureBytes = sizeof kSignature - 1;
constexpr std::size_t kRotationOffset = 0x0E02;

struct Layout {
  std::size_t offset;
  int width;
  int height;
};

constexpr Layout kLayouts[] = {
    {0x2000, 192, 128},   // Base/16
    {0xB800, 384, 256},   // Base/4
    {0x30000, 768, 512},  // Base
};

std::size_t packBytes(const Layout& l) {
  return std::size_t(l.width) * std::size_t(l.height) * 3 / 2;
}

// PhotoYCC to RGB, one table per term.
struct YccTables {
  std::array<int, 256> luma{}, c1Blue{}, c2Red{}, c1Green{}, c2Green{};
  YccTables() {
    for (int i = 0; i < 256; ++i) {
      const double l = 1.3584 * i;
      const double c1 = 2.2179 * (i - 156);
      const double c2 = 1.8215 * (i - 137);
      luma[std::size_t(i)] = int(std::lround(l * 256));
      c1Blue[std::size_t(i)] = int(std::lround(c1 * 256));
      c2Red[std::size_t(i)] = int(std::lround(c2 * 256));
      c1Green[std::size_t(i)] = int(std::lround(-0.194 * c1 * 256));
      c2Green[std::size_t(i)] = int(std::lround(-0.509 * c2 * 256));
    }
  }
};

std::uint8_t clip8(int v256) { return std::uint8_t(std::clamp((v256 + 128) >> 8, 0, 255)); }

// The picture as stored (not yet turned), 24 bits.
Dib decodeStored(ByteSpan bytes, const Layout& l) {
  static const YccTables t;
  Dib dib = Dib::create(l.width, l.height, 24);
  if (dib.isNull()) return dib;
  const std::size_t w = std::size_t(l.width);
  const std::size_t pairBytes = w * 3;
  for (int pair = 0; pair < l.height / 2; ++pair) {
    const std::size_t at = l.offset + std::size_t(pair) * pairBytes;
    if (at + pairBytes > bytes.size()) break;  // cut short: the remaining rows stay black
    const std::uint8_t* y0 = bytes.data() + at;
    const std::uint8_t* c1 = y0 + 2 * w;
    const std::uint8_t* c2 = c1 + w / 2;
    for (int half = 0; half < 2; ++half) {
      const std::uint8_t* y = y0 + std::size_t(half) * w;
      std::uint8_t* d = dib.row(2 * pair + half);
      for (std::size_t x = 0; x < w; ++x, d += 3) {
        const int l256 = t.luma[y[x]];
        const std::uint8_t a = c1[x / 2], b = c2[x / 2];
        d[0] = clip8(l256 + t.c1Blue[a]);
        d[1] = clip8(l256 + t.c1Green[a] + t.c2Green[b]);
        d[2] = clip8(l256 + t.c2Red[b]);
      }
    }
  }
  return dib;
}

// Turns the stored picture upright.
Dib upright(Dib s, int rotation) {
  if (rotation == 0) return s;
  const int w = s.width(), h = s.height();
  const bool quarter = rotation == 1 || rotation == 3;
  Dib out = Dib::create(quarter ? h : w, quarter ? w : h, 24);
  if (out.isNull()) return out;
  for (int oy = 0; oy < out.height(); ++oy) {
    std::uint8_t* d = out.row(oy);
    for (int ox = 0; ox < out.width(); ++ox, d += 3) {
      int sx = 0, sy = 0;
      switch (rotation) {
        case 1:
          sx = w - 1 - oy, sy = ox;
          break;  // a quarter counter-clockwise
        case 3:
          sx = oy, sy = h - 1 - ox;
          break;  // a quarter clockwise
        default:
          sx = w - 1 - ox, sy = h - 1 - oy;
          break;  // half a turn
      }
      std::memcpy(d, s.row(sy) + 3 * std::size_t(sx), 3);
    }
  }
  return out;
}

const Layout* layoutFor(PcdResolution resolution) {
  const int i = int(resolution);
  if (i < 0 || i >= int(std::size(kLayouts))) return nullptr;
  return &kLayouts[i];
}

}  // namespace

Dib decodePcd(ByteSpan bytes, int depth, PcdResolution resolution) {
  const Layout* l = layoutFor(resolution);
  if (!l || bytes.size() <= kRotationOffset ||
      std::memcmp(bytes.data() + kSignatureOffset, kSignature, kSignatureBytes) != 0)
    return {};
  // Not even the first pair of rows of this resolution: nothing to show.
  if (bytes.size() < l->offset + std::size_t(l->width) * 3) return {};
  if (std::int64_t(l->width) * l->height > dibPixelLimit()) return {};
  const DecodeReservation reservation(std::int64_t(l->width) * l->height);
  Dib stored = decodeStored(bytes, *l);
  if (stored.isNull()) return stored;
  return toTargetDepth(upright(std::move(stored), bytes[kRotationOffset] & 3), depth);
}

Dib readpcdfiledib(const QString& path, int depth, PcdResolution resolution) {
  const Layout* l = layoutFor(resolution);
  if (!l) return {};
  // Only the sectors up to the asked resolution's end are read.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const qint64 want = std::min<qint64>(file.size(), qint64(l->offset + packBytes(*l)));
  if (want <= 0) return {};
  std::vector<std::uint8_t> bytes(std::size_t(want), 0);
  qint64 got = 0;
  while (got < want) {
    const qint64 n = file.read(reinterpret_cast<char*>(bytes.data()) + got, want - got);
    if (n <= 0) break;
    got += n;
  }
  bytes.resize(std::size_t(got));
  return decodePcd(bytes, depth, resolution);
}

}  // namespace corvane8
