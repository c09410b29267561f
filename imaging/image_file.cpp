/*
 * Describes image files through the codec library, then loads them with the decoder chosen by the
 * content type the library reports. For thumbnails it picks a reduced decode size from the image's
 * larger side against the thumbnail box, and for JPEG and AVIF it first tries a thumbnail embedded
 * in the file. Loaded pictures are turned upright from their recorded orientation. Saving encodes
 * by the path's extension and writes through writeWholeFile. The screen depth is a process-wide
 * atomic: the window's thread sets it, and loaders on any thread read it through targetDepth.
 * Encoded thumbnail bytes from the cache are checked for wholeness, decoded and drawn centred in
 * the box.
 */
#include "imaging/image_file.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/rounding.h"
#include "platform/little_endian.h"
#include "imaging/orientation.h"
#include "imaging/processing.h"

namespace corvane8 {

namespace {

// Anything shorter is refused before the codec library is asked.
constexpr qint64 kMinImageFileBytes = 8;

// For example, a 160x120 box gives 160.
std::int64_t thumbBoxSide(const Settings& s) { return std::max<std::int64_t>(s.ThumbW, s.ThumbH); }

QString lowerSuffix(const QString& path) { return QFileInfo(path).suffix().toLower(); }

}  // namespace

// `type` is bounded by strnlen to the size of the raw field, so a type with no terminator is still
// read within it. False for a missing path, a non-regular file, under 8 bytes, or a fileinfo
// result of 0 or less.
bool ReadImageInfo(ImageInfo& info) {
  const QFileInfo file(info.path);
  if (!file.exists() || !file.isFile() || file.size() < kMinImageFileBytes) return false;
  FileInfo raw;
  if (fileinfo(info.path, raw) <= 0) return false;
  info.type = QString::fromLatin1(raw.type, int(strnlen(raw.type, sizeof raw.type)));
  info.width = raw.width;
  info.height = raw.height;
  info.depth = raw.depth;
  info.extra[0] = raw.extra[0];
  info.extra[1] = raw.extra[1];
  info.orientation = raw.orientation;
  return true;
}

namespace {
// Until the window's thread sets it, and in programs without a screen (tests, the command-line
// modes, worker processes), the screen is taken to be a true-colour one.
constexpr int kTrueColourDepth = 24;
// Only this int is shared, so relaxed loads and stores are enough; no other data is published with
// it.
std::atomic<int> g_screenDepth{kTrueColourDepth};
}  // namespace

void setScreenDepth(int bitsPerPixel) {
  g_screenDepth.store(bitsPerPixel > 0 ? bitsPerPixel : kTrueColourDepth,
                      std::memory_order_relaxed);
}

int screenDepth() { return g_screenDepth.load(std::memory_order_relaxed); }

// Traces: kScreen on a 32-bit screen gives 24, 16 gives 24, 15 and 8 stay as they are. 0 becomes
// 24 only for the Dib loader; LoadImageDdb keeps 0.
int targetDepth(int deviceDepth, bool dibLoader) {
  int depth = deviceDepth == kScreen ? screenDepth() : deviceDepth;
  if (depth > 15) depth = 24;
  if (dibLoader && depth == 0) depth = 24;
  return depth;
}

// Example: m=1000, tm=160 gives thresholds 320, 640 and 1120. 1000 is under 1120, so the result is
// 4. With m=3000 the result is 8.
int jpegScaleFor(std::int64_t m, std::int64_t tm) {
  if (m < 2 * tm) return 1;
  if (m < 4 * tm) return 2;
  if (m < 7 * tm) return 4;
  return 8;
}

// Example with tm=160: m=320 gives 100 (the bound is inclusive), m=1000 gives 60, and m=1600 gives
// 30.
int tiffPercentFor(std::int64_t m, std::int64_t tm) {
  if (m <= 2 * tm) return 100;
  if (m < 10 * tm) return 60;
  return 30;
}

namespace {

// The EXIF segment sits near the start of a JPEG (APP segments are at most 64 KiB each); this much
// of the head holds it and the thumbnail inside it, whatever comes before.
constexpr qint64 kJpegHeadBytes = 160 * 1024;

// Reads at most n bytes, fewer for a shorter file, in a single read. It returns empty on an open
// failure, and a read error's -1 becomes 0.
std::vector<std::uint8_t> readHead(const QString& path, qint64 n) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  std::vector<std::uint8_t> bytes(std::size_t(std::min(n, std::max<qint64>(file.size(), 0))));
  const qint64 got = file.read(reinterpret_cast<char*>(bytes.data()), qint64(bytes.size()));
  bytes.resize(std::size_t(std::max<qint64>(got, 0)));
  return bytes;
}

// The EXIF thumbnail of a JPEG, upright, when it can stand in for the picture in the thumbnail box;
// null otherwise (none, too small, another aspect ratio, damaged).
Dib embeddedJpegThumb(const QString& path, const ImageInfo& info, int depth,
                      const Settings& settings) {
  const std::vector<std::uint8_t> head = readHead(path, kJpegHeadBytes);
  const ByteSpan exif = findJpegExif(head);
  ExifFacts facts;
  // A thumbLength of 0 means the EXIF holds no thumbnail.
  if (exif.empty() || !parseExif(exif, facts) || facts.thumbLength == 0) return {};
  const ByteSpan thumb = exif.subspan(facts.thumbOffset, facts.thumbLength);
  FileInfo thumbInfo;
  // The thumbnail must start with a JPEG marker byte and be describable, or it is passed over.
  if (thumb.size() < 4 || thumb[0] != 0xFF || fileinfoBytes(thumb, thumbInfo) < 1) return {};
  // The thumbnail is stored as the picture is, so the picture's orientation turns both.
  const bool swap = info.orientation >= 5;
  // Orientations 5 to 8 swap the sides: a 160x120 thumbnail with orientation 6 is judged as
  // 120x160 upright.
  const std::int64_t tw = swap ? thumbInfo.height : thumbInfo.width;
  const std::int64_t th = swap ? thumbInfo.width : thumbInfo.height;
  if (!embeddedThumbServes(tw, th, info.uprightWidth(), info.uprightHeight(), settings.ThumbW,
                           settings.ThumbH))
    return {};
  Dib dib = decodeJpegFlawless(thumb, depth);
  // A decoded size that differs from the thumbnail's own header counts as damage. Returning null
  // then lets the caller decode the whole picture.
  if (dib.isNull() || dib.width() != thumbInfo.width || dib.height() != thumbInfo.height) return {};
  return orientDib(std::move(dib), info.orientation);
}

}  // namespace

Dib LoadImageDib(const QString& path, int deviceDepth, bool fullSize, const Settings& settings) {
  const int depth = targetDepth(deviceDepth, true);
  ImageInfo info;
  info.path = path;
  if (!ReadImageInfo(info)) return {};
  const QString type = info.type.toLower();
  // The larger side is the same before and after turning upright, so the stored sides serve.
  const std::int64_t m = std::max(info.width, info.height);
  const std::int64_t tm = thumbBoxSide(settings);

  // Embedded thumbnails are tried only for thumbnail loads with the setting on.
  const bool embedded = !fullSize && settings.UseEmbeddedThumbs;

  if (type == u"jpg" || type == u"jpeg") {
    if (embedded) {
      Dib thumb = embeddedJpegThumb(path, info, depth, settings);
      if (!thumb.isNull()) return thumb;
    }
    // Also the fallback when the embedded thumbnail is refused; the orientation is applied after
    // decoding at the chosen scale.
    return orientDib(rdjpgfiledib(path, depth, fullSize ? 1 : jpegScaleFor(m, tm)),
                     info.orientation);
  }
  if (type == u"webp")
    return decodeWebp(readWholeFile(path), depth, fullSize ? 1 : jpegScaleFor(m, tm));
  if (type == u"heic") {
    // The box size is passed only when embedded thumbnails apply, zeros otherwise.
    return decodeHeif(readWholeFile(path), depth, embedded ? settings.ThumbW : 0,
                      embedded ? settings.ThumbH : 0);
  }
  if (type == u"avif") {
    const std::vector<std::uint8_t> bytes = readWholeFile(path);
    if (embedded) {
      // The file is read once; when its thumbnail item is refused, the same bytes are decoded
      // whole.
      Dib thumb = decodeHeifThumbnailItem(bytes, depth, settings.ThumbW, settings.ThumbH);
      if (!thumb.isNull()) return thumb;
    }
    return decodeAvif(bytes, depth);
  }
  if (type == u"jxl") return decodeJxl(readWholeFile(path), depth);
  if (type == u"bmp") {
    // When the Dib reader fails, the BMP is read as a QImage at the file's own depth and
    // converted.
    Dib dib = rdbmpfiledib(path, depth);
    if (!dib.isNull()) return dib;
    const QImage ddb = readbmpfile(path, info.depth);
    return ddb.isNull() ? Dib() : DdbtoDib(ddb, depth);
  }
  if (type == u"gif") return rdgiffiledib(path, depth);
  if (type == u"png") return rdpngfiledib(path, depth);
  if (type == u"pcx") return rdpcxfiledib(path, depth);
  if (type == u"pcd") {
    // Full size reads the Base resolution, a thumbnail Base16.
    return readpcdfiledib(path, depth, fullSize ? PcdResolution::Base : PcdResolution::Base16);
  }
  if (type == u"tif" || type == u"tiff") {
    const int percent = fullSize ? 100 : tiffPercentFor(m, tm);
    // The file's depth is passed, and the reduction percent comes from the sizes (e.g. 1000 vs 160
    // gives 60).
    const QImage ddb = readtiffile(path, info.depth, percent);
    return ddb.isNull() ? Dib() : orientDib(DdbtoDib(ddb, depth), info.orientation);
  }
  // Any other reported type gives null.
  return {};
}

QImage LoadImageDdb(const QString& path, int deviceDepth, bool fullSize, const Settings& settings) {
  // With dibLoader false, a depth of 0 stays 0.
  const int depth = targetDepth(deviceDepth, false);
  ImageInfo info;
  info.path = path;
  if (!ReadImageInfo(info)) return {};
  const QString type = info.type.toLower();

  if (type == u"jpg" || type == u"jpeg") {
    // Only width against ThumbW: a 1000x3000 picture in a 160-wide box gives scale 4 here, but 8
    // in LoadImageDib, which uses 3000.
    return orientImage(
        readjpgfile(path, depth, fullSize ? 1 : jpegScaleFor(info.width, settings.ThumbW)),
        info.orientation);
  }
  if (type == u"webp" || type == u"heic" || type == u"avif" || type == u"jxl")
    return LoadImageDib(path, deviceDepth, fullSize, settings).toImage();
  // BMP is read at the file's depth, not the target depth.
  if (type == u"bmp") return readbmpfile(path, info.depth);
  if (type == u"gif") return readgiffile(path, depth);
  if (type == u"png") return readpngfile(path, depth);
  if (type == u"pcx") return readpcxfile(path, depth);
  if (type == u"pcd") {
    return readpcdfile(path, depth, fullSize ? PcdResolution::Base : PcdResolution::Base16);
  }
  if (type == u"tif" || type == u"tiff")
    return orientImage(readtiffile(path, info.depth, 100), info.orientation);
  return {};
}

// A null image writes nothing.
bool SaveImageDdb(const QString& path, const QImage& ddb, int depth, int quality) {
  if (ddb.isNull()) return false;
  const QString ext = lowerSuffix(path);
  if (ext == u"jpg") return writejpgfile(path, quality, depth, ddb);
  if (ext == u"gif") return writegiffile(path, depth, ddb);
  if (ext == u"bmp") return writebmpfile(path, depth, ddb);
  if (ext == u"pcx") return writepcxfile(path, depth, ddb);
  if (ext == u"png") return writepngfile(path, depth, ddb);
  return false;
}

bool EncodeImageDib(std::vector<std::uint8_t>& out, const QString& path, const Dib& dib, int depth,
                    int quality) {
  // Cleared first, so every false return leaves `out` empty.
  out.clear();
  if (dib.isNull()) return false;
  const QString ext = lowerSuffix(path);
  bool ok = false;
  if (ext == u"jpg")
    ok = encodeJpeg(out, quality, dib);
  else if (ext == u"gif")
    ok = encodeGif(out, depth, dib);
  else if (ext == u"bmp")
    ok = encodeBmp(out, depth, dib);
  else if (ext == u"pcx")
    ok = encodePcx(out, depth, dib);
  else if (ext == u"png")
    ok = encodePng(out, depth, dib);
  if (!ok) out.clear();
  // An encoder that claims success but produced no bytes still gives false.
  return ok && !out.empty();
}

bool SaveImageDib(const QString& path, const Dib& dib, int depth, int quality) {
  std::vector<std::uint8_t> bytes;
  // Nothing is written unless encoding succeeded, so a failed encode leaves an existing file as it
  // was.
  return EncodeImageDib(bytes, path, dib, depth, quality) && writeWholeFile(path, bytes);
}

ThumbPlacement placeThumb(int w, int h, int tw, int th) {
  ThumbPlacement p;
  // Any side of 0 or less gives an all-zero placement, which DrawThumbStream treats as nothing to
  // draw.
  if (w <= 0 || h <= 0 || tw <= 0 || th <= 0) return p;
  std::int64_t dw, dh;
  // w / tw > h / th, compared without division.
  if (std::int64_t(w) * th > std::int64_t(h) * tw) {
    dw = tw;
    dh = std::int64_t(tw) * h / w;
  } else {
    dw = std::int64_t(th) * w / h;
    dh = th;
  }
  // Thin images keep at least one pixel: 1000x1 in a 160-wide box gives 160*1/1000 = 0, raised to
  // 1.
  dw = std::max<std::int64_t>(dw, 1);
  dh = std::max<std::int64_t>(dh, 1);
  // Images smaller than the box are never enlarged. 100x50 in 160x120 fits to 160x80, neither side
  // is below the original, so it is drawn at 100x50.
  p.shrink = dw < w || dh < h;
  if (p.shrink) {
    p.width = int(dw);
    p.height = int(dh);
    // The offsets come from halfToEven of the gap between the drawn side and the box side.
    p.x = int(halfToEven(std::abs(dw - tw)));
    p.y = int(halfToEven(std::abs(dh - th)));
  } else {
    p.width = w;
    p.height = h;
    p.x = int(halfToEven(std::abs(std::int64_t(tw) - w)));
    p.y = int(halfToEven(std::abs(std::int64_t(th) - h)));
  }
  return p;
}

Dib DecodeThumbStream(ByteSpan bytes) {
  if (bytes.empty()) return {};
  // A thumbnail is the size of its box or smaller. Bytes from a damaged cache file that declare a
  // picture far larger are refused before anything is allocated for it.
  constexpr std::int64_t kThumbPixelLimit = std::int64_t(4096) * 4096;
  FileInfo info;
  // 4096*4096 = 16,777,216 pixels, with the product taken in 64 bits.
  if (fileinfoBytes(bytes, info) < 1 || std::int64_t(info.width) * info.height > kThumbPixelLimit)
    return {};
  // JPEG is decoded at 24 bits and full scale; BMP is recognised by its 'B' byte.
  if (bytes[0] == 0xFF) return rdjpgstreamdib(bytes, 24, 1);
  if (bytes[0] == 0x42) return rdbmpstreamdib(bytes, 24);
  return {};
}

bool ThumbStreamIsWhole(ByteSpan bytes) {
  FileInfo info;
  // Only a zero height is refused: a BMP's height may be negative for top-down rows, hence the
  // absolute value below.
  if (bytes.empty() || fileinfoBytes(bytes, info) < 1 || info.width <= 0 || info.height == 0)
    return false;
  if (bytes[0] == 0xFF) {
    // Every JPEG the encoder writes ends with its end-of-image marker; a cut one does not.
    const std::size_t n = bytes.size();
    return n >= 4 && bytes[n - 2] == 0xFF && bytes[n - 1] == 0xD9;
  }
  if (bytes[0] == 0x42) {
    // 54 bytes: the 14-byte file header and the 40-byte BITMAPINFOHEADER.
    constexpr std::size_t kHeaderBytes = 14 + 40;  // file header and BITMAPINFOHEADER
    if (bytes.size() < kHeaderBytes) return false;
    constexpr std::uint32_t kRgb = 0, kBitFields = 3;
    // biCompression lies at offset 30 (14 + 16), little-endian.
    const std::uint32_t compression = ::corvane8::le::load32(bytes.data() + 30);
    // Packed rows are checked by their decoder.
    if (compression != kRgb && compression != kBitFields) return !DecodeThumbStream(bytes).isNull();
    // bfOffBits is at offset 10 and biBitCount at offset 28.
    const std::uint64_t pixelsAt = ::corvane8::le::load32(bytes.data() + 10);
    const int bitCount = ::corvane8::le::load16(bytes.data() + 28);
    const std::uint64_t rows = std::uint64_t(std::abs(std::int64_t(info.height)));
    // The pixels start plus one stride per row must lie within the bytes, computed in 64 bits.
    return pixelsAt + Dib::strideFor(info.width, bitCount) * rows <= bytes.size();
  }
  return false;
}

bool DrawThumbStream(ByteSpan bytes, QPainter& dc, const Settings& settings) {
  Dib dib = DecodeThumbStream(bytes);
  if (dib.isNull()) return false;

  const ThumbPlacement p = placeThumb(dib.width(), dib.height(), settings.ThumbW, settings.ThumbH);
  // A zero width means the placement was refused.
  if (p.width <= 0) return false;
  if (p.shrink && settings.E_Quality) {
    // The quality path scales to the placed size itself and then draws unscaled at the offset.
    const Dib scaled = ScaleDib(std::move(dib), p.width, p.height);
    if (scaled.isNull()) return false;
    dc.drawImage(QPoint(p.x, p.y), scaled.toImage());
  } else if (p.shrink) {
    // A plain stretch that drops rows and columns, as a colour-on-colour stretch does.
    const bool smooth = dc.testRenderHint(QPainter::SmoothPixmapTransform);
    // The smoothing hint is saved and restored, so the painter's state for later drawing is
    // unchanged.
    dc.setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc.drawImage(QRect(p.x, p.y, p.width, p.height), dib.toImage());
    dc.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  } else {
    // Images no larger than the box are drawn at their own size.
    dc.drawImage(QPoint(p.x, p.y), dib.toImage());
  }
  return true;
}

}  // namespace corvane8
