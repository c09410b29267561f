// TIFF decoding through libtiff, on bytes in memory.
//
// libtiff's RGBA reader does the colour work for every photometric it knows (bilevel, gray and
// min-is-white, palette with 8- or 16-bit colour maps, RGB, YCbCr, CMYK, Lab, 16-bit samples,
// associated and unassociated alpha) and every compression it was built with. We read the first
// page in bands (one strip, or one row of tiles, at a time) and reduce each band as it arrives, so
// a reduced read never holds the picture at full size. A file stored as one huge compressed strip
// still needs that strip's band in memory: reading it in smaller pieces would decompress it again
// for every piece.
//
// Choices:
// - The Orientation tag is ignored: rows are taken in the order they are stored, as most TIFF
//   writers mean them (and as the first page's size is reported).
// - Transparent pixels are composed over white. libtiff hands colour pixels premultiplied
//   (associated) whatever the file stored; gray pixels with unassociated alpha it leaves as stored.
// - Reduction to 60 or 30 percent averages the source pixels whose centres fall in each target
//   pixel (an area filter, exact enough at these ratios).
// - A strip or tile that cannot be read ends the decoding; the rows not reached stay black. When
//   not even the first band could be read the result is null.

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "imaging/codec.h"
#include "imaging/compression_limits.h"
#include "imaging/decode_budget.h"

namespace corvane8 {

namespace {

constexpr tmsize_t kMaxLibtiffAllocBytes = tmsize_t(1) << 30;
constexpr tmsize_t kMinLibtiffAllocBytes = tmsize_t(64) << 20;

// The most bytes of samples one byte of the file can give, by compression; JPEG as our JPEG decoder
// allows it (pixels of up to 4 samples). Zero: no bound we can state (CCITT codes a blank line of any width in a bit; JBIG, LZMA,
// Zstandard and the others can go further), so the declared size is taken as it is.
std::int64_t maxSampleBytesPerFileByte(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return kPackBitsMaxExpansion;
    case COMPRESSION_LZW:
      return kLzwMaxExpansion;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return kDeflateMaxExpansion;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
      return kJpegMaxPixelsPerByte * 4;
    default:
      return 0;
  }
}

// False when the first page declares more samples than the whole file could hold compressed.
// Called only for sizes within the pixel limit.
bool sizeFitsTheBytes(TIFF* tif, std::uint32_t width, std::uint32_t height,
                      std::uint64_t fileBytes) {
  if (std::int64_t(width) * height <= kAlwaysAllowedPixels) return true;
  std::uint16_t compression = COMPRESSION_NONE, bitsPerSample = 1, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const std::int64_t ratio = maxSampleBytesPerFileByte(compression);
  if (ratio == 0) return true;
  // Within the pixel limit this cannot overflow: 2^28 pixels of at most 2^32 bits.
  const std::int64_t sampleBytes =
      (std::int64_t(width) * bitsPerSample * samples + 7) / 8 * std::int64_t(height);
  return sampleBytes / ratio <= std::int64_t(fileBytes);
}

// The bytes libtiff reads through its client procedures.
struct MemoryStream {
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  std::uint64_t pos = 0;
};

tmsize_t streamRead(thandle_t handle, void* buffer, tmsize_t n) {
  auto* s = static_cast<MemoryStream*>(handle);
  if (n <= 0 || s->pos >= s->size) return 0;
  const std::uint64_t take = std::min<std::uint64_t>(std::uint64_t(n), s->size - s->pos);
  std::memcpy(buffer, s->data + s->pos, std::size_t(take));
  s->pos += take;
  return tmsize_t(take);
}

tmsize_t streamWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t streamSeek(thandle_t handle, toff_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(handle);
  std::uint64_t base = 0;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = s->pos;
      break;
    case SEEK_END:
      base = s->size;
      break;
    default:
      return toff_t(-1);
  }
  // Offsets come unsigned; a "negative" one wraps, which we refuse rather than follow.
  if (offset > UINT64_MAX - base) return toff_t(-1);
  s->pos = base + offset;
  return s->pos;
}

int streamClose(thandle_t) { return 0; }
toff_t streamSize(thandle_t handle) { return static_cast<MemoryStream*>(handle)->size; }
int streamMap(thandle_t, void**, toff_t*) { return 0; }
void streamUnmap(thandle_t, void*, toff_t) {}

// Damaged files are an everyday matter for a browser: libtiff's messages go nowhere.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

void silenceLibtiffOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Codecs inside libtiff that still report through the process-wide handlers.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// Collects full-size rows into the (possibly smaller) 24-bit output, top row first.
class RowReducer {
 public:
  RowReducer(int srcWidth, int srcHeight, Dib& out)
      : srcW_(srcWidth),
        srcH_(srcHeight),
        out_(out),
        same_(srcWidth == out.width() && srcHeight == out.height()) {
    if (same_) return;
    columnOf_.resize(std::size_t(srcW_));
    for (int x = 0; x < srcW_; ++x)
      columnOf_[std::size_t(x)] = int(std::int64_t(x) * out_.width() / srcW_);
    sums_.assign(std::size_t(out_.width()) * 3, 0);
    counts_.assign(std::size_t(out_.width()), 0);
  }

  // `pixels` are libtiff's packed A, B, G, R words.
  void addRow(int y, const std::uint32_t* pixels, bool premultiplied) {
    if (same_) {
      std::uint8_t* d = out_.row(y);
      for (int x = 0; x < srcW_; ++x, d += 3) compose(pixels[x], premultiplied, d);
      return;
    }
    const int target = int(std::int64_t(y) * out_.height() / srcH_);
    if (target != current_) {
      flush();
      current_ = target;
    }
    std::uint8_t bgr[3];
    for (int x = 0; x < srcW_; ++x) {
      compose(pixels[x], premultiplied, bgr);
      const std::size_t t = std::size_t(columnOf_[std::size_t(x)]);
      sums_[3 * t] += bgr[0];
      sums_[3 * t + 1] += bgr[1];
      sums_[3 * t + 2] += bgr[2];
      ++counts_[t];
    }
  }

  void flush() {
    if (same_ || current_ < 0) return;
    std::uint8_t* d = out_.row(current_);
    for (std::size_t t = 0; t < counts_.size(); ++t, d += 3) {
      const std::uint32_t n = counts_[t];
      if (n == 0) continue;
      for (int c = 0; c < 3; ++c) d[c] = std::uint8_t((sums_[3 * t + std::size_t(c)] + n / 2) / n);
    }
    std::fill(sums_.begin(), sums_.end(), 0);
    std::fill(counts_.begin(), counts_.end(), 0);
    current_ = -1;
  }

 private:
  static void compose(std::uint32_t p, bool premultiplied, std::uint8_t* bgr) {
    const unsigned a = TIFFGetA(p);
    const unsigned r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p);
    if (a == 255) {
      bgr[0] = std::uint8_t(b), bgr[1] = std::uint8_t(g), bgr[2] = std::uint8_t(r);
    } else if (premultiplied) {
      bgr[0] = std::uint8_t(std::min(255u, b + 255u - a));
      bgr[1] = std::uint8_t(std::min(255u, g + 255u - a));
      bgr[2] = std::uint8_t(std::min(255u, r + 255u - a));
    } else {
      bgr[0] = overWhite(b, a), bgr[1] = overWhite(g, a), bgr[2] = overWhite(r, a);
    }
  }

  int srcW_, srcH_;
  Dib& out_;
  bool same_;
  std::vector<int> columnOf_;
  std::vector<std::uint32_t> sums_;
  std::vector<std::uint32_t> counts_;
  int current_ = -1;
};

int reducedSide(std::uint32_t side, int percent) {
  const std::int64_t v = (std::int64_t(side) * percent + 50) / 100;
  return int(std::max<std::int64_t>(1, v));
}

}  // namespace

Dib decodeTiff(ByteSpan bytes, int depth, int percent) {
  if (bytes.size() < 8) return {};
  percent = std::clamp(percent, 1, 100);
  silenceLibtiffOnce();

  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return {};
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quietHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quietHandler, nullptr);
  const std::int64_t allocCap =
      std::clamp<std::int64_t>(dibPixelLimit() * 8, kMinLibtiffAllocBytes, kMaxLibtiffAllocBytes);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(allocCap));

  MemoryStream stream{bytes.data(), bytes.size(), 0};
  std::unique_ptr<TIFF, TiffCloser> tif(
      TIFFClientOpenExt("memory", "rm", &stream, streamRead, streamWrite, streamSeek, streamClose,
                        streamSize, streamMap, streamUnmap, options.get()));
  if (!tif) return {};

  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
      width > INT32_MAX || height > INT32_MAX ||
      std::int64_t(width) * std::int64_t(height) > dibPixelLimit())
    return {};
  if (!sizeFitsTheBytes(tif.get(), width, height, bytes.size())) return {};
  const DecodeReservation reservation(std::int64_t(width) * height);

  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif.get(), message)) return {};
  TIFFRGBAImage img{};
  if (!TIFFRGBAImageBegin(&img, tif.get(), 1, message)) return {};
  struct ImageEnd {
    TIFFRGBAImage* img;
    ~ImageEnd() { TIFFRGBAImageEnd(img); }
  } end{&img};
  img.req_orientation = img.orientation;  // rows as stored: no flipping

  const bool gray =
      img.photometric == PHOTOMETRIC_MINISBLACK || img.photometric == PHOTOMETRIC_MINISWHITE;
  const bool premultiplied = !(gray && img.alpha == EXTRASAMPLE_UNASSALPHA);

  // One strip, or one row of tiles, per band.
  std::uint32_t bandRows = 0;
  if (TIFFIsTiled(tif.get())) {
    TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &bandRows);
  } else {
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &bandRows);
  }
  bandRows = std::clamp<std::uint32_t>(bandRows, 1, height);

  Dib out = Dib::create(reducedSide(width, percent), reducedSide(height, percent), 24);
  if (out.isNull()) return out;
  RowReducer reducer(int(width), int(height), out);
  std::vector<std::uint32_t> band(std::size_t(width) * bandRows);
  bool anyBand = false;
  for (std::uint32_t row = 0; row < height; row += bandRows) {
    const std::uint32_t rows = std::min(bandRows, height - row);
    img.row_offset = int(row);
    img.col_offset = 0;
    if (!TIFFRGBAImageGet(&img, band.data(), width, rows)) break;
    anyBand = true;
    for (std::uint32_t r = 0; r < rows; ++r)
      reducer.addRow(int(row + r), band.data() + std::size_t(r) * width, premultiplied);
  }
  reducer.flush();
  if (!anyBand) return {};
  return toTargetDepth(std::move(out), depth);
}

}  // namespace corvane8
