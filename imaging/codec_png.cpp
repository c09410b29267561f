// PNG through libpng's progressive reader, fed the file from memory.
//
// Every colour type and bit depth comes out as 24-bit BGR with transparency composed over white.
// When a palette result is asked for and the file's own colours fit it (palette files, gray of at
// most 8 bits), the indices are kept as they are instead of going through the quantiser.
//
// libpng reports errors by longjmp to the setjmp in the one function that drives it; what must
// survive the jump lives in a struct outside that function.

#include <png.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <new>

#include "imaging/codec.h"
#include "imaging/compression_limits.h"
#include "imaging/decode_budget.h"

namespace corvane8 {

namespace {

// A file whose declared image needs more than Deflate's best expansion cannot hold it. Over a size
// where the allocation starts to hurt, refuse such a header.
constexpr std::int64_t kRatioCheckPixels = std::int64_t(1) << 24;

// Ancillary chunks we have no use for: discarded unread, so that their (compressed) contents cost
// nothing and cannot fail a decode.
constexpr png_byte kIgnoredChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME"
    "\0zTXt";
constexpr int kIgnoredChunkCount = int(sizeof kIgnoredChunks / 5);

[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

int paletteBitsFor(int depth) { return depth <= 1 ? 1 : depth <= 4 ? 4 : 8; }

void packIndices(const std::uint8_t* indices, int width, int bits, std::uint8_t* out) {
  if (bits == 8) {
    std::memcpy(out, indices, std::size_t(width));
    return;
  }
  const int perByte = 8 / bits;
  for (int x = 0; x < width; ++x) {
    const int shift = (perByte - 1 - x % perByte) * bits;
    out[x / perByte] = std::uint8_t(out[x / perByte] | (indices[x] << shift));
  }
}

void composeRow(const std::uint8_t* bgra, int width, std::uint8_t* bgr) {
  for (int x = 0; x < width; ++x, bgra += 4, bgr += 3) {
    const unsigned a = bgra[3];
    bgr[0] = overWhite(bgra[0], a);
    bgr[1] = overWhite(bgra[1], a);
    bgr[2] = overWhite(bgra[2], a);
  }
}

enum class PngOutput {
  Indexed,  // the file's own indices or gray levels, one byte each in `scratch`, packed afterwards
  Bgr,      // straight into the 24-bit Dib
  Bgra,     // composed over white row by row (interlaced: gathered in `scratch` first)
};

struct Reader {
  std::optional<DecodeReservation> reservation;  // taken once the header passed
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::size_t fileBytes = 0;
  int depth = 24;

  PngOutput output = PngOutput::Bgr;
  bool interlaced = false;
  int paletteBits = 8;  // Indexed: bits of the Dib made from `scratch`
  Dib dib;
  std::vector<std::uint8_t> scratch;
  std::vector<png_bytep> rows;  // where interlaced passes are combined
  long rowsRead = 0;            // rows delivered, over all passes
  int rowsFinal = 0;            // rows complete in the Dib (non-interlaced)
  bool ended = false;           // the image data ended properly

  ~Reader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

// The colour table of an Indexed result: the file's palette (with tRNS alpha over white), or a
// gray ramp for gray files (with the tRNS gray level white).
void fillPalette(Reader& r, int colorType, int bitDepth) {
  auto& pal = r.dib.palette();
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp colors = nullptr;
    int count = 0;
    png_get_PLTE(r.png, r.info, &colors, &count);
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    png_color_16p unused = nullptr;
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS))
      png_get_tRNS(r.png, r.info, &alpha, &alphaCount, &unused);
    for (int i = 0; i < count && std::size_t(i) < pal.size(); ++i) {
      const unsigned a = alpha && i < alphaCount ? alpha[i] : 255u;
      pal[std::size_t(i)] = RgbQuad{overWhite(colors[i].blue, a), overWhite(colors[i].green, a),
                                    overWhite(colors[i].red, a), 0};
    }
    return;
  }
  const int levels = 1 << bitDepth;
  for (int i = 0; i < levels && std::size_t(i) < pal.size(); ++i) {
    const auto v = std::uint8_t(i * 255 / (levels - 1));
    pal[std::size_t(i)] = RgbQuad{v, v, v, 0};
  }
  png_color_16p key = nullptr;
  if (png_get_valid(r.png, r.info, PNG_INFO_tRNS) &&
      png_get_tRNS(r.png, r.info, nullptr, nullptr, &key) && key && key->gray < levels)
    pal[key->gray] = RgbQuad{255, 255, 255, 0};
}

// After the header: chooses the output and its transformations and makes the Dib. False refuses
// the image.
bool prepare(Reader& r) {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(r.png, r.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  const std::int64_t pixels = std::int64_t(width) * height;
  if (width == 0 || height == 0 || pixels > dibPixelLimit()) return false;
  const std::int64_t rawBytes =
      (std::int64_t(width) * png_get_channels(r.png, r.info) * bitDepth / 8 + 1) * height;
  if (pixels > kRatioCheckPixels && rawBytes / kDeflateMaxExpansion > std::int64_t(r.fileBytes))
    return false;
  r.reservation.emplace(pixels);

  const bool hasAlpha =
      (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(r.png, r.info, PNG_INFO_tRNS);
  const bool wantsPalette = r.depth >= 1 && r.depth <= 8;
  r.paletteBits = paletteBitsFor(r.depth);
  const bool fitsPalette =
      (colorType == PNG_COLOR_TYPE_PALETTE || colorType == PNG_COLOR_TYPE_GRAY) &&
      bitDepth <= r.paletteBits;
  r.output = wantsPalette && fitsPalette ? PngOutput::Indexed
             : hasAlpha                  ? PngOutput::Bgra
                                         : PngOutput::Bgr;
  if (r.output == PngOutput::Indexed) {
    png_set_packing(r.png);
  } else {
    png_set_expand(r.png);
    png_set_scale_16(r.png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
  }
  r.interlaced = png_set_interlace_handling(r.png) > 1;
  png_read_update_info(r.png, r.info);

  const int w = int(width), h = int(height);
  const std::size_t channels = r.output == PngOutput::Indexed ? 1
                               : r.output == PngOutput::Bgr   ? 3
                                                              : 4;
  if (png_get_rowbytes(r.png, r.info) != std::size_t(w) * channels) return false;

  r.dib = Dib::create(w, h, r.output == PngOutput::Indexed ? r.paletteBits : 24);
  if (r.dib.isNull()) return false;
  if (r.output == PngOutput::Indexed) {
    fillPalette(r, colorType, bitDepth);
    r.scratch.assign(std::size_t(w) * std::size_t(h), 0);
  } else if (r.output == PngOutput::Bgra && r.interlaced) {
    r.scratch.assign(std::size_t(w) * 4 * std::size_t(h), 0);  // transparent until a pass fills it
  }
  if (r.interlaced) {
    // Pixels that no pass reached show the white background.
    if (r.output == PngOutput::Bgr)
      for (int y = 0; y < h; ++y) std::memset(r.dib.row(y), 0xFF, std::size_t(w) * 3);
    r.rows.resize(std::size_t(h));
    for (int y = 0; y < h; ++y) {
      const std::size_t at = std::size_t(y) * std::size_t(w) * channels;
      r.rows[std::size_t(y)] = r.output == PngOutput::Bgr ? r.dib.row(y) : r.scratch.data() + at;
    }
  }
  return true;
}

void onInfo(png_structp png, png_infop) {
  auto* r = static_cast<Reader*>(png_get_progressive_ptr(png));
  if (!prepare(*r)) png_error(png, "image refused");
}

void onRow(png_structp png, png_bytep data, png_uint_32 rowNumber, int) {
  auto* r = static_cast<Reader*>(png_get_progressive_ptr(png));
  const int y = int(rowNumber), w = r->dib.width();
  if (!data || y >= r->dib.height()) return;
  if (r->interlaced) {
    png_progressive_combine_row(png, r->rows[std::size_t(y)], data);
  } else {
    switch (r->output) {
      case PngOutput::Indexed:
        std::memcpy(r->scratch.data() + std::size_t(y) * std::size_t(w), data, std::size_t(w));
        break;
      case PngOutput::Bgr:
        std::memcpy(r->dib.row(y), data, std::size_t(w) * 3);
        break;
      case PngOutput::Bgra:
        composeRow(data, w, r->dib.row(y));
        break;
    }
    r->rowsFinal = y + 1;
  }
  ++r->rowsRead;
}

void onEnd(png_structp png, png_infop) {
  static_cast<Reader*>(png_get_progressive_ptr(png))->ended = true;
}

// Feeds the whole file to libpng's progressive reader, which hands over each row as soon as its
// data is in: a file that ends early leaves the rows it had. False on a libpng error.
bool runDecode(Reader& r, ByteSpan bytes) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
  png_set_benign_errors(r.png, 1);
  png_set_progressive_read_fn(r.png, &r, onInfo, onRow, onEnd);
  // libpng only reads the buffer.
  png_process_data(r.png, r.info, const_cast<png_bytep>(bytes.data()), bytes.size());
  return r.ended;
}

}  // namespace

Dib decodePng(ByteSpan bytes, int depth) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return {};
  Reader r;
  r.fileBytes = bytes.size();
  r.depth = depth;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (!r.png) return {};
  r.info = png_create_info_struct(r.png);
  if (!r.info) return {};

  const bool complete = runDecode(r, bytes);
  if (r.dib.isNull() || r.rowsRead == 0) return {};
  const int w = r.dib.width(), h = r.dib.height();
  switch (r.output) {
    case PngOutput::Indexed:
      for (int y = 0; y < h; ++y)
        packIndices(r.scratch.data() + std::size_t(y) * std::size_t(w), w, r.paletteBits,
                    r.dib.row(y));
      return std::move(r.dib);
    case PngOutput::Bgra:
      if (r.interlaced)
        for (int y = 0; y < h; ++y)
          composeRow(r.scratch.data() + std::size_t(y) * std::size_t(w) * 4, w, r.dib.row(y));
      [[fallthrough]];
    case PngOutput::Bgr:
      if (!r.interlaced && !complete)
        for (int y = r.rowsFinal; y < h; ++y) std::memset(r.dib.row(y), 0xFF, std::size_t(w) * 3);
      break;
  }
  if (depth >= 1 && depth <= 8) return toTargetDepth(std::move(r.dib), depth);
  return std::move(r.dib);
}

Dib rdpngfiledib(const QString& path, int depth) {
  const std::vector<std::uint8_t> bytes = readWholeFile(path);
  return decodePng(bytes, depth);
}

// --- Encoding -----------------------------------------------------------------------------------

namespace {

struct Writer {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<std::uint8_t>* out = nullptr;
  ~Writer() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

void writeBytes(png_structp png, png_bytep data, size_t length) {
  auto* w = static_cast<Writer*>(png_get_io_ptr(png));
  try {
    w->out->insert(w->out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}
void flushBytes(png_structp) {}

// Entries of the colour table that the pixels use (the quantiser may leave the end unused).
int usedPaletteEntries(const Dib& dib) {
  const int bits = dib.bitCount();
  const int perByte = 8 / bits;
  int highest = 0;
  for (int y = 0; y < dib.height(); ++y) {
    const std::uint8_t* s = dib.row(y);
    for (int x = 0; x < dib.width(); ++x) {
      const int index =
          (s[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & ((1 << bits) - 1);
      highest = std::max(highest, index);
    }
  }
  return std::min(highest + 1, int(dib.palette().size()));
}

bool runEncode(Writer& w, const Dib& dib, const std::vector<png_color>& palette) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &w, writeBytes, flushBytes);
  const bool indexed = dib.bitCount() <= 8;
  png_set_IHDR(w.png, w.info, png_uint_32(dib.width()), png_uint_32(dib.height()),
               indexed ? dib.bitCount() : 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) png_set_PLTE(w.png, w.info, palette.data(), int(palette.size()));
  png_write_info(w.png, w.info);
  if (!indexed) png_set_bgr(w.png);
  for (int y = 0; y < dib.height(); ++y)
    png_write_row(w.png, const_cast<png_bytep>(dib.row(y)));  // libpng only reads the row
  png_write_end(w.png, nullptr);
  return true;
}

}  // namespace

bool encodePng(std::vector<std::uint8_t>& out, int depth, const Dib& dib) {
  out.clear();
  if (dib.isNull()) return false;
  const bool indexed = depth >= 1 && depth <= 8;
  Dib converted;
  const Dib* source = &dib;
  if (indexed ? dib.bitCount() != paletteBitsFor(depth) : dib.bitCount() != 24) {
    converted = indexed ? toTargetDepth(dib, depth) : toDepth24(dib);
    if (converted.isNull()) return false;
    source = &converted;
  }
  std::vector<png_color> palette;
  if (indexed) {
    palette.resize(std::size_t(usedPaletteEntries(*source)));
    for (std::size_t i = 0; i < palette.size(); ++i) {
      const RgbQuad q = source->palette()[i];
      palette[i] = png_color{q.red, q.green, q.blue};
    }
  }

  Writer w;
  w.out = &out;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (!w.png) return false;
  w.info = png_create_info_struct(w.png);
  if (!w.info || !runEncode(w, *source, palette)) {
    out.clear();
    return false;
  }
  return true;
}

bool wrpngfiledib(const QString& path, int depth, const Dib& dib) {
  std::vector<std::uint8_t> bytes;
  return encodePng(bytes, depth, dib) && writeWholeFile(path, bytes);
}

}  // namespace corvane8
