// PCX: our own decoder and encoder.
//
// The decoder reads headers of versions 0, 2, 3, 4 and 5 (there never was a version 1; with a
// signature of one byte, refusing it keeps stray files out): 1 bit in 1 plane (black and white),
// 1 bit in 2 to 4 planes and 2 or 4 bits in 1 plane (colours from the 16-entry palette in the
// header, or the standard EGA colours for version 3, which has none), 8 bits in 1 plane (the
// 256-colour palette after a 0x0C byte at the end of the file, or gray when there is none), and 8
// bits in 3 planes (RGB) or 4 planes (RGB and alpha, composed over white). A run-length run that
// reaches past the end of its scan line is cut there: each line decodes on its own, so one bad run
// cannot shift the rest of the picture. Data cut short leaves the remaining lines black.
//
// The encoder writes version 5, run-length encoded: 8 bits with a 256-colour palette (depth 1
// and 4 give a palette of that many colours) or 24 bits in 3 planes.

#include <algorithm>
#include <cstring>

#include "platform/little_endian.h"
#include "imaging/codec.h"
#include "imaging/compression_limits.h"
#include "imaging/decode_budget.h"

namespace corvane8 {

namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::uint8_t kManufacturer = 0x0A;
constexpr std::size_t kHeaderPaletteOffset = 16;  // 16 RGB triples
constexpr std::size_t kPlanesOffset = 65;
constexpr std::size_t kBytesPerLineOffset = 66;
constexpr std::size_t kPaletteInfoOffset = 68;
constexpr std::uint8_t kVgaPaletteMarker = 0x0C;
constexpr std::size_t kVgaPaletteBytes = 768;
constexpr int kMaxRun = 63;

// The EGA colours, for files that carry no palette of their own.
constexpr std::uint8_t kEgaColours[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};

struct PcxHeader {
  int version = 0;
  bool rle = false;
  int bits = 0;
  int planes = 0;
  int width = 0;
  int height = 0;
  std::size_t bytesPerLine = 0;
  int paletteInfo = 0;
};

bool parseHeader(ByteSpan bytes, PcxHeader& h) {
  if (bytes.size() < kHeaderBytes || bytes[0] != kManufacturer) return false;
  h.version = bytes[1];
  if (h.version != 0 && h.version != 2 && h.version != 3 && h.version != 4 && h.version != 5)
    return false;
  if (bytes[2] > 1) return false;
  h.rle = bytes[2] == 1;
  h.bits = bytes[3];
  const std::uint8_t* p = bytes.data();
  const int xMin = le::load16(p + 4), yMin = le::load16(p + 6);
  const int xMax = le::load16(p + 8), yMax = le::load16(p + 10);
  if (xMax < xMin || yMax < yMin) return false;
  h.width = xMax - xMin + 1;
  h.height = yMax - yMin + 1;
  h.planes = p[kPlanesOffset];
  h.bytesPerLine = le::load16(p + kBytesPerLineOffset);
  h.paletteInfo = le::load16(p + kPaletteInfoOffset);
  const bool known = (h.bits == 1 && h.planes >= 1 && h.planes <= 4) ||
                     ((h.bits == 2 || h.bits == 4) && h.planes == 1) ||
                     (h.bits == 8 && (h.planes == 1 || h.planes == 3 || h.planes == 4));
  if (!known) return false;
  return h.bytesPerLine * 8 >= std::size_t(h.width) * std::size_t(h.bits);
}

// Decodes one scan line (all planes) into `line`; returns false when the data ran out before the
// line was complete (what was decoded stays in `line`).
bool readLine(ByteSpan data, std::size_t& pos, bool rle, std::vector<std::uint8_t>& line) {
  const std::size_t n = line.size();
  if (!rle) {
    const std::size_t take = std::min(n, data.size() - std::min(pos, data.size()));
    std::memcpy(line.data(), data.data() + pos, take);
    pos += take;
    return take == n;
  }
  std::size_t x = 0;
  while (x < n) {
    if (pos >= data.size()) return false;
    std::uint8_t b = data[pos++];
    std::size_t count = 1;
    if ((b & 0xC0) == 0xC0) {
      count = b & 0x3F;
      if (pos >= data.size()) return false;
      b = data[pos++];
    }
    count = std::min(count, n - x);
    std::memset(line.data() + x, b, count);
    x += count;
  }
  return true;
}

// The fewest bytes that can encode a scan line of n bytes: runs hold at most 63 bytes in 2 and
// never reach into the next line; what is left over takes a single byte (1) or one more run (2).
std::uint64_t minEncodedLineBytes(std::size_t n) {
  const std::size_t rest = n % kMaxRun;
  return 2 * std::uint64_t(n / kMaxRun) + (rest == 0 ? 0 : rest == 1 ? 1 : 2);
}

void setPalette(Dib& dib, const std::uint8_t* rgb, std::size_t count) {
  for (std::size_t i = 0; i < count && i < dib.palette().size(); ++i)
    dib.palette()[i] = RgbQuad{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
}

}  // namespace

Dib decodePcx(ByteSpan bytes, int depth) {
  PcxHeader h;
  if (!parseHeader(bytes, h)) return {};
  const std::int64_t pixels = std::int64_t(h.width) * h.height;
  if (pixels > dibPixelLimit()) return {};
  const int w = h.width;
  const std::size_t bpl = h.bytesPerLine;
  // A header that declares far more lines than the bytes after it could hold even at the best
  // run-length ratio is refused before the bitmap is made (uncompressed data needs more still).
  if (pixels > kAlwaysAllowedPixels &&
      std::uint64_t(h.height) * minEncodedLineBytes(bpl * std::size_t(h.planes)) >
          bytes.size() - kHeaderBytes)
    return {};
  const DecodeReservation reservation(pixels);
  std::vector<std::uint8_t> line(bpl * std::size_t(h.planes), 0);
  const ByteSpan data = bytes.subspan(kHeaderBytes);
  std::size_t pos = 0;

  // Palette pictures: 1 bit black and white; up to 16 colours from the header; 256 from the end.
  const bool trueColour = h.bits == 8 && h.planes >= 3;
  const int outBits = trueColour                       ? (h.planes == 4 ? 32 : 24)
                      : h.bits == 8                    ? 8
                      : (h.bits == 1 && h.planes == 1) ? 1
                                                       : 4;
  Dib dib = Dib::create(w, h.height, outBits);
  if (dib.isNull()) return dib;
  if (outBits == 1) {
    dib.palette()[1] = RgbQuad{255, 255, 255, 0};
  } else if (outBits == 4) {
    if (h.version == 3)
      setPalette(dib, &kEgaColours[0][0], 16);
    else
      setPalette(dib, bytes.data() + kHeaderPaletteOffset, 16);
  } else if (outBits == 8) {
    const std::size_t tail = kVgaPaletteBytes + 1;
    if (h.version >= 5 && bytes.size() >= kHeaderBytes + tail &&
        bytes[bytes.size() - tail] == kVgaPaletteMarker) {
      setPalette(dib, bytes.data() + bytes.size() - kVgaPaletteBytes, 256);
    } else {
      for (int i = 0; i < 256; ++i)
        dib.palette()[std::size_t(i)] =
            RgbQuad{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0};
    }
  }

  for (int y = 0; y < h.height; ++y) {
    std::fill(line.begin(), line.end(), 0);
    const bool complete = readLine(data, pos, h.rle, line);
    std::uint8_t* out = dib.row(y);
    if (trueColour) {
      const std::uint8_t* r = line.data();
      const std::uint8_t* g = r + bpl;
      const std::uint8_t* b = g + bpl;
      const std::uint8_t* a = h.planes == 4 ? b + bpl : nullptr;
      const int step = outBits / 8;
      for (int x = 0; x < w; ++x) {
        std::uint8_t* o = out + std::size_t(x) * std::size_t(step);
        o[0] = b[x];
        o[1] = g[x];
        o[2] = r[x];
        if (a) o[3] = a[x];
      }
    } else if (h.planes == 1 && (h.bits == 1 || h.bits == 8 || h.bits == 4)) {
      std::memcpy(out, line.data(), std::min(bpl, dib.stride()));
    } else if (h.planes == 1 && h.bits == 2) {
      for (int x = 0; x < w; ++x) {
        const int index = (line[std::size_t(x) / 4] >> (6 - 2 * (x % 4))) & 3;
        out[x / 2] = std::uint8_t(out[x / 2] | (index << (x % 2 ? 0 : 4)));
      }
    } else {
      // 1 bit in several planes: plane k gives bit k of the index.
      for (int x = 0; x < w; ++x) {
        int index = 0;
        for (int k = 0; k < h.planes; ++k)
          index |= ((line[std::size_t(k) * bpl + std::size_t(x) / 8] >> (7 - x % 8)) & 1) << k;
        out[x / 2] = std::uint8_t(out[x / 2] | (index << (x % 2 ? 0 : 4)));
      }
    }
    if (!complete) break;
  }
  return toTargetDepth(std::move(dib), depth);
}

Dib rdpcxfiledib(const QString& path, int depth) { return decodePcx(readWholeFile(path), depth); }

namespace {

void encodeLine(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b = in[i];
    std::size_t run = 1;
    while (i + run < n && run < kMaxRun && in[i + run] == b) ++run;
    if (run > 1 || (b & 0xC0) == 0xC0) out.push_back(std::uint8_t(0xC0 | run));
    out.push_back(b);
    i += run;
  }
}

}  // namespace

bool encodePcx(std::vector<std::uint8_t>& out, int depth, const Dib& source) {
  out.clear();
  if (source.isNull()) return false;
  const bool trueColour = depth <= 0 || depth > 8;
  const Dib dib = toTargetDepth(source, trueColour ? 24 : depth);
  if (dib.isNull()) return false;
  const int w = dib.width(), h = dib.height();
  if (w > 0xFFFF || h > 0xFFFF) return false;
  const int planes = trueColour ? 3 : 1;
  const std::size_t bpl = (std::size_t(w) + 1) & ~std::size_t(1);  // even, as the format asks

  out.assign(kHeaderBytes, 0);
  std::uint8_t* p = out.data();
  p[0] = kManufacturer;
  p[1] = 5;
  p[2] = 1;
  p[3] = 8;
  le::store16(p + 8, std::uint32_t(w - 1));
  le::store16(p + 10, std::uint32_t(h - 1));
  le::store16(p + 12, 72);
  le::store16(p + 14, 72);
  p[kPlanesOffset] = std::uint8_t(planes);
  le::store16(p + kBytesPerLineOffset, std::uint32_t(bpl));
  le::store16(p + kPaletteInfoOffset, 1);

  std::vector<std::uint8_t> line(bpl, 0);
  const int bits = dib.bitCount();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = dib.row(y);
    for (int k = 0; k < planes; ++k) {
      for (int x = 0; x < w; ++x) {
        if (trueColour) {
          line[std::size_t(x)] = s[3 * std::size_t(x) + std::size_t(2 - k)];
        } else {
          const int perByte = 8 / bits;
          int index = s[x / perByte];
          if (bits < 8) index = (index >> ((perByte - 1 - x % perByte) * bits)) & ((1 << bits) - 1);
          line[std::size_t(x)] = std::uint8_t(index);
        }
      }
      encodeLine(line.data(), bpl, out);
    }
  }
  if (!trueColour) {
    out.push_back(kVgaPaletteMarker);
    for (std::size_t i = 0; i < 256; ++i) {
      const RgbQuad q = i < dib.palette().size() ? dib.palette()[i] : RgbQuad{};
      out.push_back(q.red);
      out.push_back(q.green);
      out.push_back(q.blue);
    }
  }
  return true;
}

bool wrpcxfiledib(const QString& path, int depth, const Dib& dib) {
  std::vector<std::uint8_t> out;
  return encodePcx(out, depth, dib) && writeWholeFile(path, out);
}

}  // namespace corvane8
