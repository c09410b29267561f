#pragma once
// Image file access: what a file is (format, size, depth), loading it as a Dib or a QImage with the
// right decoder and decoding size, saving a bitmap in the format its file name asks for, and
// drawing a thumbnail held as encoded bytes. Every image the browser, the thumbnail engine, the
// viewer and the tools read from disk comes through LoadImageDib or LoadImageDdb.
//
// The decoder is chosen by the type the codec library reports from the file's content, never by
// the file name; the encoder by the file name's extension.

#include <QImage>
#include <QString>
#include <cstdint>

#include "base/settings.h"
#include "imaging/codec.h"
#include "imaging/dib.h"

class QPainter;

namespace corvane8 {

struct ImageInfo {
  QString path;  // the file asked about
  QString type;  // "jpg", "bmp", "gif", "pcd", "pcx", "png", "tif", "webp", "heic", "avif", "jxl"
  std::int32_t width = 0;        // as stored
  std::int32_t height = 0;       // as stored
  std::int32_t depth = 0;        // bits per pixel of the file
  std::int32_t extra[2] = {};    // reported by the library, not used
  std::int32_t orientation = 1;  // 1..8 as EXIF numbers it: how the stored picture shows upright

  // The size the picture is shown at, once turned upright.
  std::int32_t uprightWidth() const { return orientation >= 5 ? height : width; }
  std::int32_t uprightHeight() const { return orientation >= 5 ? width : height; }
};

// True when the file exists, has at least 8 bytes and the library could describe it.
bool ReadImageInfo(ImageInfo& info);

// The colour depth a loader works to. A device context is represented by its depth in bits per
// pixel; kScreen stands for "no device context", i.e. the screen's.
inline constexpr int kScreen = -1;
// The screen's depth, as a value: the window's thread reads it from the window system once at
// start and sets it here, because loads run on pool threads, where the window system must not be
// asked. Until it is set (and for a depth that is not positive) it is 24.
void setScreenDepth(int bitsPerPixel);
int screenDepth();
// More than 15 bits gives 24; the Dib loader also turns 0 into 24.
int targetDepth(int deviceDepth, bool dibLoader);

// Reduced decoding for thumbnails. `m` is the larger side of the image, `tm` the larger side of the
// thumbnail box.
int jpegScaleFor(std::int64_t m, std::int64_t tm);    // 1, 2, 4 or 8
int tiffPercentFor(std::int64_t m, std::int64_t tm);  // 100, 60 or 30

// The image as a Dib, at full size or (fullSize false) reduced for the thumbnail box of `settings`,
// always upright: the orientation a JPEG, TIFF, HEIF, AVIF or JPEG XL file records is applied, so
// every user of a loaded picture (thumbnails, preview, viewer, crop, convert, print) sees it as the
// camera's user did. For a thumbnail, with UseEmbeddedThumbs on, a JPEG's EXIF thumbnail or a HEIF
// file's thumbnail item stands in for the whole picture when it can (embeddedThumbServes); a
// damaged one is passed over. Null when the file cannot be described or decoded. The caller owns
// the result.
Dib LoadImageDib(const QString& path, int deviceDepth, bool fullSize, const Settings& settings);
// The image as a QImage, upright as LoadImageDib's; the JPEG scale compares the width with ThumbW
// alone, TIFF is never reduced.
QImage LoadImageDdb(const QString& path, int deviceDepth, bool fullSize, const Settings& settings);

// Writes the bitmap in the format of the path's extension (bmp, gif, jpg, pcx, png, case
// ignored); any other extension ("jpeg" and "tif" included) writes nothing and gives false.
bool SaveImageDdb(const QString& path, const QImage& ddb, int depth, int quality);
bool SaveImageDib(const QString& path, const Dib& dib, int depth, int quality);
// The bytes SaveImageDib writes for that path, in memory, so that the encoding and the write (with
// its sync to disk) can be done on different threads. False, and `out` empty, when it would write
// nothing.
bool EncodeImageDib(std::vector<std::uint8_t>& out, const QString& path, const Dib& dib, int depth,
                    int quality);

// Decodes encoded thumbnail bytes (JPEG, first byte 0xFF; BMP, first byte 'B') as a 24-bit Dib; a
// null Dib when they are neither, declare a picture far larger than any thumbnail, or fail to
// decode.
Dib DecodeThumbStream(ByteSpan bytes);
// Whether encoded thumbnail bytes are whole, by their structure and without decoding them: a JPEG
// that ends with its end-of-image marker, a BMP that holds every row its header declares. A
// thumbnail read from the cache file that is not whole is made again.
bool ThumbStreamIsWhole(ByteSpan bytes);

// Draws encoded thumbnail bytes (JPEG, first byte 0xFF; BMP, first byte 'B') centred in the
// ThumbW x ThumbH box whose top-left corner is the painter's origin, shrunk to fit when larger
// (ScaleDib when E_Quality is on, else a plain stretch). False when nothing was drawn.
bool DrawThumbStream(ByteSpan bytes, QPainter& dc, const Settings& settings);

// Where DrawThumbStream puts an image of w x h in a box of tw x th: the drawn size and offset.
struct ThumbPlacement {
  int x = 0, y = 0, width = 0, height = 0;
  bool shrink = false;  // the image is larger than the box in a side
};
ThumbPlacement placeThumb(int w, int h, int tw, int th);

}  // namespace corvane8
