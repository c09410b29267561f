#pragma once
// The codec library: decoding and encoding BMP, GIF, JPEG, PCX, PNG, TIFF and Photo CD files and
// in-memory streams, decoding WebP, HEIF/HEIC, AVIF and JPEG XL, file information, turning and
// cropping. The operations keep the names the
// rest of the program knows them by; image file access (image_file.h) chooses among them.
//
// Conventions shared by every operation here:
// - A decoder gives a null Dib (or a null QImage) on failure and never throws. Truncated data
//   gives what could be decoded (rows not reached stay as the decoder's background) or null.
// - `depth` is the caller's target: more than 8 gives a 24-bit result; 1, 4 or 8 gives a palette
//   result of that depth made by the quantiser. Transparent pixels are composed over white.
// - The loaders call readbmpfile and readtiffile with the file's own depth; since a QImage carries
//   its own format, they decode to the nearest QImage format.
// - Encoders write through a temporary file renamed over the target, so a failed write never
//   leaves half a file in place of an old one; they give false and write nothing on failure.
// - Paths are QStrings; file names are the file system's bytes through QFile::encodeName.

#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/dib.h"

namespace corvane8 {

using ByteSpan = std::span<const std::uint8_t>;

// --- File information ---------------------------------------------------------------------------

// What fileinfo reports. `type` is one of "jpg", "bmp", "gif", "pcd", "pcx", "png", "tif", "webp",
// "heic" (HEIF with any coding but AV1), "avif", "jxl", NUL-terminated; width and height are the
// stored size, before `orientation` is applied; `depth` is the file's own bits per pixel: the index depth for palette images,
// 8 for gray, 24 RGB, 32 RGBA or CMYK, 48 or 64 for 16-bit samples. `extra` are two further
// numbers: the count of images (frames, pages) and the bits per sample.
struct FileInfo {
  char type[5] = {};
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t depth = 0;
  std::int32_t extra[2] = {};
  // How the stored picture is shown upright, 1..8 as EXIF numbers it (1: as stored): the EXIF
  // Orientation of a JPEG, the Orientation tag of a TIFF, the header's orientation of a JPEG XL;
  // for HEIF and AVIF a quarter turn the file's transformations make reads as 6 (the library does
  // not tell its direction; the size it gives is right either way).
  std::int32_t orientation = 1;
};

// Tells the format by content, not by name. Result > 0 on success, 0 when the bytes are no image
// this library knows or its header is damaged.
int fileinfo(const QString& path, FileInfo& info);
int fileinfoBytes(ByteSpan bytes, FileInfo& info);

// --- Decoders to a Dib --------------------------------------------------------------------------

// `scale` is 1, 2, 4 or 8: DCT-domain reduced decoding to 1/scale of each side (rounded up).
Dib rdjpgfiledib(const QString& path, int depth, int scale);
Dib rdbmpfiledib(const QString& path, int depth);
Dib rdpcxfiledib(const QString& path, int depth);
Dib rdpngfiledib(const QString& path, int depth);
Dib rdgiffiledib(const QString& path, int depth);  // first frame

// Photo CD image packs hold one picture at several resolutions.
enum class PcdResolution : int {
  Base16 = 0,  // 192 x 128
  Base4 = 1,   // 384 x 256
  Base = 2,    // 768 x 512
};
Dib readpcdfiledib(const QString& path, int depth, PcdResolution resolution);

// The same decoders on bytes in memory (what the file variants call after reading the file).
Dib decodeJpeg(ByteSpan bytes, int depth, int scale);
Dib decodeBmp(ByteSpan bytes, int depth);
Dib decodePcx(ByteSpan bytes, int depth);
Dib decodePng(ByteSpan bytes, int depth);
Dib decodeGif(ByteSpan bytes, int depth);
Dib decodePcd(ByteSpan bytes, int depth, PcdResolution resolution);
// A JPEG at full size only when every row decodes without a complaint from the decoder (data
// that is cut or damaged gives null instead of a patched picture).
Dib decodeJpegFlawless(ByteSpan bytes, int depth);
// `scale` as for JPEG, by libwebp's scaler; an animation gives its first frame on its canvas.
Dib decodeWebp(ByteSpan bytes, int depth, int scale);
// The primary image, upright. With a thumbnail box (both sides > 0), a thumbnail item that can
// stand in for the primary image there (embeddedThumbServes) is decoded instead when there is one.
Dib decodeHeif(ByteSpan bytes, int depth, int thumbBoxW = 0, int thumbBoxH = 0);
// Only the thumbnail item of decodeHeif's thumbnail path: null when none can stand in.
Dib decodeHeifThumbnailItem(ByteSpan bytes, int depth, int thumbBoxW, int thumbBoxH);
// An AVIF picture through libavif on every core, upright (clean aperture, rotation, mirroring).
Dib decodeAvif(ByteSpan bytes, int depth);
// The first frame, upright.
Dib decodeJxl(ByteSpan bytes, int depth);
// `percent` is 100, 60 or 30: the first page reduced to that share of each side (rounded, at
// least 1 pixel), by area averaging while the strips or tiles are read.
Dib decodeTiff(ByteSpan bytes, int depth, int percent);

// --- Decoders to a QImage (the device-dependent bitmap) ------------------------------------------

QImage readjpgfile(const QString& path, int depth, int scale);
QImage readbmpfile(const QString& path, int depth);
QImage readpcxfile(const QString& path, int depth);
QImage readpngfile(const QString& path, int depth);
QImage readgiffile(const QString& path, int depth);
QImage readpcdfile(const QString& path, int depth, PcdResolution resolution);
QImage readtiffile(const QString& path, int depth, int percent);

// The bitmap as a Dib of the given depth (24, or 8/4/1 through the quantiser).
Dib DdbtoDib(const QImage& ddb, int depth);

// --- Streams in memory --------------------------------------------------------------------------

Dib rdjpgstreamdib(ByteSpan bytes, int depth, int scale);
Dib rdbmpstreamdib(ByteSpan bytes, int depth);
// Replace `out` with the encoded bytes; false (and `out` empty) on failure.
bool wrjpgstreamdib(std::vector<std::uint8_t>& out, int quality, const Dib& dib);
bool wrbmpstreamdib(std::vector<std::uint8_t>& out, int depth, const Dib& dib);

// --- Encoders to files --------------------------------------------------------------------------

// JPEG is always written at 24 bits (8-bit gray sources too), baseline, 4:2:0, quality 1..100.
bool wrjpgfiledib(const QString& path, int quality, const Dib& dib);
bool wrbmpfiledib(const QString& path, int depth, const Dib& dib);  // 1, 4, 8 or 24
bool wrpcxfiledib(const QString& path, int depth, const Dib& dib);  // 8 or 24
bool wrpngfiledib(const QString& path, int depth, const Dib& dib);  // 8 or 24
bool wrgiffiledib(const QString& path, int depth,
                  const Dib& dib);  // always 8 (1, 4 give fewer colours)

bool writejpgfile(const QString& path, int quality, int depth, const QImage& ddb);
bool writebmpfile(const QString& path, int depth, const QImage& ddb);
bool writepcxfile(const QString& path, int depth, const QImage& ddb);
bool writepngfile(const QString& path, int depth, const QImage& ddb);
bool writegiffile(const QString& path, int depth, const QImage& ddb);

// The same encoders into memory (used by the file variants and by tests).
bool encodeJpeg(std::vector<std::uint8_t>& out, int quality, const Dib& dib);
bool encodeBmp(std::vector<std::uint8_t>& out, int depth, const Dib& dib);
bool encodePcx(std::vector<std::uint8_t>& out, int depth, const Dib& dib);
bool encodePng(std::vector<std::uint8_t>& out, int depth, const Dib& dib);
bool encodeGif(std::vector<std::uint8_t>& out, int depth, const Dib& dib);

// --- Depth and colour reduction -----------------------------------------------------------------

// A Dib of `depth` bits: more than 8 gives 24 bits; 1, 4 or 8 gives a palette Dib of at most
// 2^depth colours chosen by libimagequant (with dithering). Null for a null input.
Dib toTargetDepth(Dib dib, int depth);

// --- Turning and cropping -----------------------------------------------------------------------

// Turns the bitmap 90 degrees clockwise in place; false (bitmap unchanged) on failure.
bool RotateDdb90(int depth, QImage& ddb);
// A new Dib of the area `width` x `height` whose lower-left corner is (x, y), y counted from the
// bottom row. The area is clipped to the bitmap; null when nothing of it is inside.
Dib CropDIB(const Dib& dib, int x, int y, int width, int height);

// --- Helpers the decoders share -----------------------------------------------------------------

// The whole file, read without following it past a sane size (1 GiB); empty when unreadable.
std::vector<std::uint8_t> readWholeFile(const QString& path);
// Writes bytes through a temporary file in the same folder, synced and renamed over the
// target (which keeps its mode; a link keeps pointing at the file replaced). On failure
// the target is as it was and `failure`, when given, gets the system's reason (a full disk, a
// folder that may not be written).
bool writeWholeFile(const QString& path, ByteSpan bytes, QString* failure = nullptr);

}  // namespace corvane8
