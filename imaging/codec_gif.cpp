// GIF through giflib, read from memory record by record (never DGifSlurp, which would read every
// frame of an animation). The first frame is drawn on a white logical screen at its offset,
// clipped to the screen; its transparent colour leaves the white showing.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/codec.h"
#include "imaging/compression_limits.h"
#include "imaging/decode_budget.h"

namespace corvane8 {

namespace {

constexpr int kGraphicControlExtension = 0xF9;
constexpr int kGceTransparentFlag = 0x01;
constexpr int kGceBlockLength = 4;  // flags, delay (2 bytes), transparent index
constexpr int kMaxGifSide = 65535;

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
  void put(int y, int left, const GifPixelType* line, int count, int transparent) {
    if (y < 0 || y >= dib_.height() || left >= dib_.width()) return;
    const int n = std::min(count, dib_.width() - left);
    std::uint8_t* row = dib_.row(y);
    if (dib_.bitCount() == 8) {
      // Entries past the frame's table are black, but for the one lent to white.
      for (int i = 0; i < n; ++i)
        if (line[i] != transparent) row[left + i] = line[i];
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

// Skips the records up to the first image descriptor, remembering its graphic control. False
// when the file ends (or fails) before any image.
bool seekFirstImage(GifFileType* gif, FrameControl& control) {
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        return DGifGetImageDesc(gif) == GIF_OK;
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

}  // namespace

Dib decodeGif(ByteSpan bytes, int depth) {
  if (bytes.size() < 13) return {};
  MemorySource source{bytes, 0};
  int error = 0;
  GifReader gif(DGifOpen(&source, readBytes, &error));
  if (!gif) return {};

  FrameControl control;
  if (!seekFirstImage(gif.get(), control)) return {};
  const GifImageDesc& frame = gif->Image;
  if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0) return {};

  // Many writers leave the screen size at zero: then the screen is what the frame covers.
  int screenW = gif->SWidth, screenH = gif->SHeight;
  if (screenW <= 0 || screenH <= 0) {
    screenW = std::min(frame.Left + frame.Width, kMaxGifSide);
    screenH = std::min(frame.Top + frame.Height, kMaxGifSide);
  }
  const std::int64_t screenPixels = std::int64_t(screenW) * screenH;
  if (screenW <= 0 || screenH <= 0 || screenPixels > dibPixelLimit()) return {};
  if (screenPixels > std::max(kAlwaysAllowedPixels, std::int64_t(bytes.size()) * kLzwMaxExpansion))
    return {};
  const DecodeReservation reservation(screenPixels);

  const FrameColors colors = colorsOf(frame.ColorMap ? frame.ColorMap : gif->SColorMap);
  const int transparent = control.transparent;
  int white = 0;
  const bool indexed =
      depth >= 5 && depth <= 8 && Canvas::indexedPossible(colors, transparent, &white);
  Canvas canvas(screenW, screenH, indexed, colors, white);
  if (canvas.isNull()) return {};

  if (frame.Width > 0 && frame.Height > 0) {
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    for (int i = 0; i < frame.Height; ++i) {
      if (DGifGetLine(gif.get(), line.data(), frame.Width) != GIF_OK) {
        if (i == 0) return {};
        break;  // what was drawn so far stays; the rest of the screen is white
      }
      const int y = frame.Interlace ? interlacedRow(i, frame.Height) : i;
      canvas.put(frame.Top + y, frame.Left, line.data(), frame.Width, transparent);
    }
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
