// GIF through giflib, read from memory record by record (never DGifSlurp, which would read every
// frame of an animation). giflib parses the screen and the records before the first image; the
// image itself (its descriptor, colours and LZW data) is read here, since giflib refuses valid
// ones: a minimum code size above 8, which starts with 12-bit codes and soon fills the table, and
// a writer that keeps the full table without sending a clear code. The first frame is drawn on a white logical screen at its offset, clipped to the screen; its transparent colour
// leaves the white showing.

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/codec.h"
#include "imaging/compression_limits.h"
#include "imaging/decode_budget.h"

namespace corvane8 {

namespace {

constexpr int kGraphicControlExtension = 0xF9;
constexpr int kGceTransparentFlag = 0x01;
constexpr int kGceBlockLength = 4;  // flags, delay (2 bytes), transparent index
constexpr int kMaxGifSide = 65535;
// The LZW minimum code sizes a frame may give. Above 8 the codes are 12 bits from the start and
// indices can pass any colour table (they draw black); the table is full all the sooner.
constexpr int kMinLzwCodeSize = 1;
constexpr int kMaxLzwCodeSize = 11;
constexpr int kMaxIndexedCodeSize = 8;  // indices that fit an 8-bit canvas

// A screen larger than the whole file could fill at LZW's best ratio (a pixel is a byte of LZW
// data) is refused before anything is allocated for it.

struct MemorySource {
  ByteSpan bytes;
  std::size_t pos = 0;
};

int readBytes(GifFileType* gif, GifByteType* out, int length) {
  auto* src = static_cast<MemorySource*>(gif->UserData);
  if (length <= 0) return 0;
  const std::size_t n = std::min(std::size_t(length), src->bytes.size() - src->pos);
  std::memcpy(out, src->bytes.data() + src->pos, n);
  src->pos += n;
  return int(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifReader = std::unique_ptr<GifFileType, GifCloser>;

// What the records before the first image said about it.
struct FrameControl {
  int transparent = -1;
};

// The colours a frame is drawn with. Without any colour table (allowed by the format, the decoder
// then chooses) we use a gray ramp.
struct FrameColors {
  RgbQuad entries[256];
  int count = 0;
};

FrameColors colorsOf(const ColorMapObject* map) {
  FrameColors colors;
  if (map && map->Colors && map->ColorCount > 0) {
    colors.count = std::min(map->ColorCount, 256);
    for (int i = 0; i < colors.count; ++i) {
      const GifColorType c = map->Colors[i];
      colors.entries[i] = RgbQuad{c.Blue, c.Green, c.Red, 0};
    }
  } else {
    colors.count = 256;
    for (int i = 0; i < 256; ++i)
      colors.entries[i] = RgbQuad{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0};
  }
  return colors;
}

// Where the first frame's rows go: the screen canvas, as BGR or as indices into a table that is
// the frame's colours plus white.
class Canvas {
 public:
  // Indexed canvases need a white entry: index `colors.count`, or an existing white.
  static bool indexedPossible(const FrameColors& colors, int transparent, int* white) {
    for (int i = 0; i < colors.count; ++i)
      if (i != transparent && colors.entries[i] == RgbQuad{255, 255, 255, 0}) {
        *white = i;
        return true;
      }
    if (colors.count < 256) {
      *white = colors.count;
      return true;
    }
    return false;
  }

  Canvas(int width, int height, bool indexed, const FrameColors& colors, int white)
      : colors_(colors) {
    dib_ = Dib::create(width, height, indexed ? 8 : 24);
    if (dib_.isNull()) return;
    if (indexed) {
      std::copy(colors.entries, colors.entries + colors.count, dib_.palette().begin());
      dib_.palette()[std::size_t(white)] = RgbQuad{255, 255, 255, 0};
    }
    // The pixels only: row padding stays zero, as in every other Dib.
    const std::size_t rowBytes = std::size_t(width) * (indexed ? 1 : 3);
    for (int y = 0; y < height; ++y) std::memset(dib_.row(y), indexed ? white : 0xFF, rowBytes);
  }

  bool isNull() const { return dib_.isNull(); }
  Dib take() { return std::move(dib_); }

  // One row of frame indices whose first pixel belongs at (left, y) of the screen; the part
  // outside the screen is dropped.
  void put(int y, int left, const std::uint16_t* line, int count, int transparent) {
    if (y < 0 || y >= dib_.height() || left >= dib_.width()) return;
    const int n = std::min(count, dib_.width() - left);
    std::uint8_t* row = dib_.row(y);
    if (dib_.bitCount() == 8) {
      // Entries past the frame's table are black, but for the one lent to white.
      // Only frames whose indices are 8 bits come here.
      for (int i = 0; i < n; ++i)
        if (line[i] != transparent) row[left + i] = std::uint8_t(line[i]);
      return;
    }
    for (int i = 0; i < n; ++i) {
      const int index = line[i];
      if (index == transparent) continue;
      // Indices past the colour table draw black, as most decoders do.
      const RgbQuad c = index < colors_.count ? colors_.entries[index] : RgbQuad{};
      std::uint8_t* p = row + 3 * std::size_t(left + i);
      p[0] = c.blue;
      p[1] = c.green;
      p[2] = c.red;
    }
  }

 private:
  Dib dib_;
  FrameColors colors_;
};

// Rows of an interlaced frame in the order they are stored: every 8th from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
int interlacedRow(int i, int height) {
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows =
        height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (i < rows) return kStart[pass] + i * kStep[pass];
    i -= rows;
  }
  return -1;
}

// Skips the records up to the first image descriptor, remembering its graphic control; the
// source is then just past the descriptor's 0x2C. False when the file ends (or fails) before any
// image.
bool seekFirstImage(GifFileType* gif, FrameControl& control) {
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        return true;
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
        // A graphic control applies to the next image only; the last one before it wins.
        if (code == kGraphicControlExtension && block && block[0] >= kGceBlockLength)
          control.transparent = (block[1] & kGceTransparentFlag) ? block[4] : -1;
        while (block) {
          if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
        }
        break;
      }
      case TERMINATE_RECORD_TYPE:
      default:
        return false;
    }
  }
}

// The first image as the file holds it after its 0x2C.
struct FirstFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlace = false;
  bool hasLocalColors = false;
  FrameColors localColors;
  int minCodeSize = 0;
  std::vector<std::uint8_t> data;  // the LZW data, its sub-blocks joined
};

constexpr int kImageDescriptorBytes = 9;  // left, top, width, height, flags
constexpr int kLocalTableFlag = 0x80;
constexpr int kInterlaceFlag = 0x40;
constexpr int kTableSizeBits = 0x07;

// Reads the image at `pos`. False when the descriptor, its colour table or the code size is cut
// off; data cut short gives what came before the cut.
bool readFirstFrame(ByteSpan bytes, std::size_t pos, FirstFrame& f) {
  const auto left = [&] { return bytes.size() - pos; };
  if (pos > bytes.size() || left() < std::size_t(kImageDescriptorBytes)) return false;
  const std::uint8_t* d = bytes.data() + pos;
  f.left = d[0] | d[1] << 8;
  f.top = d[2] | d[3] << 8;
  f.width = d[4] | d[5] << 8;
  f.height = d[6] | d[7] << 8;
  const int flags = d[8];
  f.interlace = (flags & kInterlaceFlag) != 0;
  pos += kImageDescriptorBytes;
  if (flags & kLocalTableFlag) {
    const int entries = 2 << (flags & kTableSizeBits);
    if (left() < std::size_t(entries) * 3) return false;
    f.hasLocalColors = true;
    f.localColors.count = entries;
    for (int i = 0; i < entries; ++i, pos += 3)
      f.localColors.entries[i] = RgbQuad{bytes[pos + 2], bytes[pos + 1], bytes[pos], 0};
  }
  if (left() < 1) return false;
  f.minCodeSize = bytes[pos++];
  while (left() > 0) {
    const std::size_t length = bytes[pos++];
    if (length == 0) break;
    const std::size_t n = std::min(length, left());
    f.data.insert(f.data.end(), bytes.begin() + std::ptrdiff_t(pos),
                  bytes.begin() + std::ptrdiff_t(pos + n));
    pos += n;
  }
  return true;
}

// GIF's LZW: codes of minCodeSize + 1 to 12 bits, packed from the least significant bit, a clear
// code (1 << minCodeSize) that starts the table again and an end code after it. Each code after
// the first adds an entry to the table until it holds 4096; a full table stays as it is, with
// 12-bit codes, until a clear code. Gives each pixel index to `put`, at most `wanted` of them,
// and stops at the end code, at the end of the data or at a code that is not in the table.
template <class Put>
void decodeLzw(const std::vector<std::uint8_t>& data, int minCodeSize, std::int64_t wanted,
               Put put) {
  constexpr int kTableSize = 4096;
  constexpr int kMaxBits = 12;
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  // Each entry is an earlier entry (its prefix, always a smaller code) followed by one index.
  std::array<std::uint16_t, kTableSize> prefix{};
  std::array<std::uint16_t, kTableSize> suffix{};
  std::array<std::uint16_t, kTableSize> firstIndex{};
  for (int i = 0; i < clear; ++i)
    suffix[std::size_t(i)] = firstIndex[std::size_t(i)] = std::uint16_t(i);
  // A string is never longer than the chain of smaller codes under it.
  std::array<std::uint16_t, kTableSize> string{};

  int width = minCodeSize + 1;
  int next = end + 1;
  int previous = -1;
  std::uint32_t bits = 0;
  int bitCount = 0;
  std::size_t pos = 0;
  std::int64_t given = 0;
  while (given < wanted) {
    while (bitCount < width && pos < data.size()) {
      bits |= std::uint32_t(data[pos++]) << bitCount;
      bitCount += 8;
    }
    if (bitCount < width) return;
    const int code = int(bits & ((1u << width) - 1));
    bits >>= width;
    bitCount -= width;
    if (code == clear) {
      width = minCodeSize + 1;
      next = end + 1;
      previous = -1;
      continue;
    }
    if (code == end) return;
    if (previous < 0) {
      if (code >= clear) return;  // the first code after a clear is a single index
    } else if (code < next || (code == next && next < kTableSize)) {
      if (next < kTableSize) {
        // The new entry is the previous string and the first index of this one (of the previous
        // one again when this code is the entry being made).
        prefix[std::size_t(next)] = std::uint16_t(previous);
        suffix[std::size_t(next)] = firstIndex[std::size_t(code < next ? code : previous)];
        firstIndex[std::size_t(next)] = firstIndex[std::size_t(previous)];
        ++next;
        if (next == (1 << width) && width < kMaxBits) ++width;
      }
    } else {
      return;  // a code the table does not hold yet
    }
    std::size_t length = 0;
    for (int c = code;; c = prefix[std::size_t(c)]) {
      string[length++] = suffix[std::size_t(c)];
      if (c < clear) break;
    }
    while (length > 0 && given < wanted) {
      put(string[--length]);
      ++given;
    }
    previous = code;
  }
}

}  // namespace

Dib decodeGif(ByteSpan bytes, int depth) {
  if (bytes.size() < 13) return {};
  MemorySource source{bytes, 0};
  int error = 0;
  GifReader gif(DGifOpen(&source, readBytes, &error));
  if (!gif) return {};

  FrameControl control;
  if (!seekFirstImage(gif.get(), control)) return {};
  FirstFrame frame;
  if (!readFirstFrame(bytes, source.pos, frame)) return {};
  if (frame.minCodeSize < kMinLzwCodeSize || frame.minCodeSize > kMaxLzwCodeSize) return {};

  // Many writers leave the screen size at zero: then the screen is what the frame covers.
  int screenW = gif->SWidth, screenH = gif->SHeight;
  if (screenW <= 0 || screenH <= 0) {
    screenW = std::min(frame.left + frame.width, kMaxGifSide);
    screenH = std::min(frame.top + frame.height, kMaxGifSide);
  }
  const std::int64_t screenPixels = std::int64_t(screenW) * screenH;
  if (screenW <= 0 || screenH <= 0 || screenPixels > dibPixelLimit()) return {};
  if (screenPixels > std::max(kAlwaysAllowedPixels, std::int64_t(bytes.size()) * kLzwMaxExpansion))
    return {};
  const DecodeReservation reservation(screenPixels);

  const FrameColors colors = frame.hasLocalColors ? frame.localColors : colorsOf(gif->SColorMap);
  const int transparent = control.transparent;
  int white = 0;
  const bool indexed = depth >= 5 && depth <= 8 && frame.minCodeSize <= kMaxIndexedCodeSize &&
                       Canvas::indexedPossible(colors, transparent, &white);
  Canvas canvas(screenW, screenH, indexed, colors, white);
  if (canvas.isNull()) return {};

  if (frame.width > 0 && frame.height > 0) {
    // Pixels come in rows of the frame; the rows not reached (data cut short) stay white.
    std::vector<std::uint16_t> line(static_cast<std::size_t>(frame.width));
    std::size_t x = 0;
    int row = 0;
    // Rows stored in order stop mattering at the screen's bottom; interlaced ones come in passes.
    const int rows =
        frame.interlace ? frame.height : std::clamp(screenH - frame.top, 0, frame.height);
    decodeLzw(frame.data, frame.minCodeSize, std::int64_t(frame.width) * rows,
              [&](std::uint16_t index) {
                line[x] = index;
                if (++x < line.size()) return;
                x = 0;
                const int y = frame.interlace ? interlacedRow(row, frame.height) : row;
                canvas.put(frame.top + y, frame.left, line.data(), frame.width, transparent);
                ++row;
              });
  }

  Dib out = canvas.take();
  if (indexed || depth <= 0 || depth > 8) return out;
  return toTargetDepth(std::move(out), depth);
}

Dib rdgiffiledib(const QString& path, int depth) {
  const std::vector<std::uint8_t> bytes = readWholeFile(path);
  return decodeGif(bytes, depth);
}

// --- Encoding -----------------------------------------------------------------------------------

namespace {

int writeBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  if (length <= 0) return 0;
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return length;
}

struct MapFreer {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Closes the writer; EGifCloseFile frees it whatever happens, and reports whether the trailer went out.
bool closeWriter(GifFileType* gif) {
  int error = 0;
  return EGifCloseFile(gif, &error) == GIF_OK;
}

}  // namespace

bool encodeGif(std::vector<std::uint8_t>& out, int depth, const Dib& dib) {
  out.clear();
  if (dib.isNull() || dib.width() > kMaxGifSide || dib.height() > kMaxGifSide) return false;
  const int target = depth >= 1 && depth <= 8 ? depth : 8;
  const int bits = target <= 1 ? 1 : target <= 4 ? 4 : 8;
  Dib converted;
  const Dib* source = &dib;
  if (dib.bitCount() != bits) {
    converted = toTargetDepth(dib, target);
    if (converted.isNull() || converted.bitCount() != bits) return false;
    source = &converted;
  }

  // GIF colour tables hold a power of two of entries, as does the Dib's.
  std::vector<GifColorType> entries(std::size_t(1) << bits);
  for (std::size_t i = 0; i < entries.size() && i < source->palette().size(); ++i) {
    const RgbQuad q = source->palette()[i];
    entries[i] = GifColorType{q.red, q.green, q.blue};
  }
  std::unique_ptr<ColorMapObject, MapFreer> map(
      GifMakeMapObject(int(entries.size()), entries.data()));
  if (!map) return false;

  int error = 0;
  GifFileType* gif = EGifOpen(&out, writeBytes, &error);
  if (!gif) return false;
  EGifSetGifVersion(gif, true);
  const int w = source->width(), h = source->height();
  bool ok = EGifPutScreenDesc(gif, w, h, bits, 0, map.get()) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<std::size_t>(w));
  const int perByte = 8 / bits;
  const int mask = (1 << bits) - 1;
  for (int y = 0; ok && y < h; ++y) {
    const std::uint8_t* s = source->row(y);
    for (int x = 0; x < w; ++x)
      line[std::size_t(x)] =
          GifPixelType((s[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & mask);
    ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
  }
  ok = closeWriter(gif) && ok;
  if (!ok) out.clear();
  return ok;
}

bool wrgiffiledib(const QString& path, int depth, const Dib& dib) {
  std::vector<std::uint8_t> bytes;
  return encodeGif(bytes, depth, dib) && writeWholeFile(path, bytes);
}

}  // namespace corvane8
