/*
 * Turns stored pictures upright by their EXIF/TIFF orientation and reads what that needs from a
 * JPEG's EXIF block. orientDib builds a new Dib pixel by pixel: SourceOf maps each upright
 * position back to the stored one, and pixelBits/setPixelBits handle rows packed below 8 bits.
 * orientImage does the same turn for a QImage with Qt's mirror and rotate. findJpegExif walks the
 * JPEG segments to the APP1 Exif payload, which parseExif reads for the orientation and the
 * embedded thumbnail's place; embeddedThumbServes then decides whether that thumbnail may stand
 * in.
 */
#include "imaging/orientation.h"

#include <QTransform>
#include <cstring>

#include "imaging/byte_reader.h"

namespace corvane8 {

namespace {

// Where the upright picture's pixel (x, y) comes from in the stored picture of w x h.
struct SourceOf {
  // w and h are the stored picture's sides, not the upright output's, which are swapped for 5..8.
  int orientation, w, h;
  void operator()(int x, int y, int& sx, int& sy) const {
    switch (orientation) {
      case 2:
        sx = w - 1 - x;
        sy = y;
        break;
      case 3:
        sx = w - 1 - x;
        sy = h - 1 - y;
        break;
      case 4:
        sx = x;
        sy = h - 1 - y;
        break;
      case 5:
        sx = y;
        sy = x;
        break;
      // Example: stored 4 x 3 with orientation 6 gives a 3 x 4 output whose (0,0) reads stored (0,
      // 2), so the stored bottom-left becomes the top-left.
      case 6:
        sx = y;
        sy = h - 1 - x;
        break;
      case 7:
        sx = w - 1 - y;
        sy = h - 1 - x;
        break;
      case 8:
        sx = w - 1 - y;
        sy = x;
        break;
      default:
        sx = x;
        sy = y;
        break;
    }
  }
};

int pixelBits(const std::uint8_t* row, int x, int bits) {
  const int perByte = 8 / bits;
  // The leftmost pixel sits in the most significant bits. With 4 bits and x = 3 that is byte 1
  // with shift 0, the low nibble.
  const int shift = (perByte - 1 - x % perByte) * bits;
  return (row[x / perByte] >> shift) & ((1 << bits) - 1);
}

void setPixelBits(std::uint8_t* row, int x, int bits, int value) {
  const int perByte = 8 / bits;
  const int shift = (perByte - 1 - x % perByte) * bits;
  // The mask keeps the byte's other pixels, since one byte holds several.
  const int mask = ((1 << bits) - 1) << shift;
  row[x / perByte] = std::uint8_t((row[x / perByte] & ~mask) | ((value << shift) & mask));
}

}  // namespace

Dib orientDib(Dib dib, int orientation) {
  // An out-of-range value reads as upright, so the input comes back as it is.
  if (dib.isNull() || validOrientation(orientation) == kUpright) return dib;
  const int w = dib.width(), h = dib.height(), bits = dib.bitCount();
  const bool swap = orientationSwapsSides(orientation);
  Dib out = Dib::create(swap ? h : w, swap ? w : h, bits);
  // A failed allocation gives a null Dib rather than a partly turned one.
  if (out.isNull()) return {};
  // Indexed pixels are copied as indices, so the palette must come with them; the resolution
  // follows the swapped axes.
  out.palette() = dib.palette();
  out.header().biXPelsPerMeter = swap ? dib.header().biYPelsPerMeter : dib.header().biXPelsPerMeter;
  out.header().biYPelsPerMeter = swap ? dib.header().biXPelsPerMeter : dib.header().biYPelsPerMeter;
  const SourceOf from{orientation, w, h};
  const int ow = out.width(), oh = out.height();
  // Whole-byte depths copy bits / 8 bytes per pixel, and packed depths go pixel by pixel.
  if (bits >= 8) {
    const int bpp = bits / 8;
    for (int y = 0; y < oh; ++y) {
      std::uint8_t* dst = out.row(y);
      for (int x = 0; x < ow; ++x, dst += bpp) {
        int sx = 0, sy = 0;
        from(x, y, sx, sy);
        std::memcpy(dst, dib.row(sy) + std::size_t(sx) * std::size_t(bpp), std::size_t(bpp));
      }
    }
  } else {
    for (int y = 0; y < oh; ++y) {
      for (int x = 0; x < ow; ++x) {
        int sx = 0, sy = 0;
        from(x, y, sx, sy);
        setPixelBits(out.row(y), x, bits, pixelBits(dib.row(sy), sx, bits));
      }
    }
  }
  return out;
}

QImage orientImage(QImage image, int orientation) {
  if (image.isNull()) return image;
  // Qt turns by multiples of 90 degrees exactly, without resampling.
  switch (validOrientation(orientation)) {
    case 2:
      return image.mirrored(true, false);
    case 3:
      return image.mirrored(true, true);
    case 4:
      return image.mirrored(false, true);
    case 5:
      return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
      return image.transformed(QTransform().rotate(90));
    case 7:
      return image.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8:
      return image.transformed(QTransform().rotate(270));
    default:
      return image;
  }
}

bool embeddedThumbServes(std::int64_t tw, std::int64_t th, std::int64_t w, std::int64_t h,
                         std::int64_t boxW, std::int64_t boxH) {
  // A thumbnail smaller than the box in either direction would have to be enlarged, so it never
  // serves.
  if (tw <= 0 || th <= 0 || w <= 0 || h <= 0 || tw < boxW || th < boxH) return false;
  // |tw / th - w / h| <= 1 % of w / h, without division.
  constexpr std::int64_t kPercent = 100;
  // Multiplying the 1 % test through by th * h avoids division. For 160 x 107 against 4000 x 3000,
  // diff is 52000, and 5,200,000 exceeds 428,000, so it fails.
  const std::int64_t diff = tw * h - th * w;
  return (diff < 0 ? -diff : diff) * kPercent <= w * th;
}

namespace {

// TIFF field types and the tags we read.
constexpr std::uint16_t kTypeShort = 3, kTypeLong = 4;
constexpr std::uint16_t kTagOrientation = 0x0112;
constexpr std::uint16_t kTagThumbOffset = 0x0201;  // JPEGInterchangeFormat
constexpr std::uint16_t kTagThumbLength = 0x0202;  // JPEGInterchangeFormatLength
constexpr std::size_t kEntryBytes = 12;
// Caps the entry count so a damaged count cannot make the loop run on.
constexpr std::uint32_t kMaxEntries = 1024;

// The first value of a SHORT or LONG entry with a count of 1 (held inline).
bool inlineNumber(bytes::Reader& r, std::size_t entry, std::uint32_t& value) {
  // Skips the tag. A count of 1 keeps the value inline at entry + 8, read as its first u16 or u32
  // in the file's byte order.
  r.seek(entry + 2);
  const std::uint16_t type = r.u16();
  const std::uint32_t count = r.u32();
  if (!r.ok() || count != 1) return false;
  if (type == kTypeShort)
    value = r.u16();
  else if (type == kTypeLong)
    value = r.u32();
  else
    return false;
  return r.ok();
}

}  // namespace

bool parseExif(ByteSpan tiff, ExifFacts& facts) {
  facts = ExifFacts{};
  // Eight bytes hold the byte-order mark, the 42 and IFD0's offset.
  if (tiff.size() < 8) return false;
  bool big = false;
  if (tiff[0] == 'M' && tiff[1] == 'M')
    big = true;
  else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
    return false;
  bytes::Reader r(tiff, big);
  r.seek(2);
  if (r.u16() != 42) return false;
  const std::uint32_t ifd0 = r.u32();

  // IFD0 holds the orientation; the IFD it links to (IFD1) describes the thumbnail. Two directories
  // at most, so a link back to IFD0 cannot loop.
  std::uint32_t ifd = ifd0;
  std::uint32_t thumbOffset = 0, thumbLength = 0;
  for (int which = 0; which < 2 && ifd != 0; ++which) {
    if (!r.seek(ifd)) break;
    const std::uint16_t n = r.u16();
    if (!r.ok() || n > kMaxEntries) break;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::size_t entry = std::size_t(ifd) + 2 + i * kEntryBytes;
      // A directory cut short keeps the facts read before the cut.
      if (entry + kEntryBytes > tiff.size()) break;
      r.seek(entry);
      const std::uint16_t tag = r.u16();
      std::uint32_t value = 0;
      if (which == 0 && tag == kTagOrientation && inlineNumber(r, entry, value))
        facts.orientation = validOrientation(value);
      if (which == 1 && tag == kTagThumbOffset && inlineNumber(r, entry, value))
        thumbOffset = value;
      if (which == 1 && tag == kTagThumbLength && inlineNumber(r, entry, value))
        thumbLength = value;
    }
    const std::size_t next = std::size_t(ifd) + 2 + std::size_t(n) * kEntryBytes;
    if (!r.seek(next)) break;
    const std::uint32_t link = r.u32();
    // A directory linking to itself ends the walk.
    if (!r.ok() || link == ifd) break;
    ifd = link;
  }
  // Offsets below 8 would point into the header. Subtracting instead of adding keeps offset +
  // length from overflowing.
  if (thumbLength > 0 && thumbOffset >= 8 && thumbOffset <= tiff.size() &&
      thumbLength <= tiff.size() - thumbOffset) {
    facts.thumbOffset = thumbOffset;
    facts.thumbLength = thumbLength;
  }
  return true;
}

ByteSpan findJpegExif(ByteSpan jpeg) {
  // 0xFF 0xD8 is the JPEG start-of-image marker.
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {};
  std::size_t pos = 2;
  constexpr int kMaxSegments = 64;
  // At most 64 segments are walked, which bounds the loop on damaged input.
  for (int segment = 0; segment < kMaxSegments && pos + 4 <= jpeg.size(); ++segment) {
    if (jpeg[pos] != 0xFF) return {};
    const std::uint8_t marker = jpeg[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    // The EXIF block comes among the application segments before the frame and the tables.
    if (marker == 0xDA || marker == 0xD9 ||
        (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC))
      return {};
    // The big-endian length counts its own two bytes but not the marker, hence pos + 2 + length.
    const std::size_t length = bytes::be16(jpeg.data() + pos + 2);
    if (length < 2 || pos + 2 + length > jpeg.size()) return {};
    constexpr std::uint8_t kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (marker == 0xE1 && length >= 2 + sizeof kExifId &&
        std::memcmp(jpeg.data() + pos + 4, kExifId, sizeof kExifId) == 0)
      return jpeg.subspan(pos + 4 + sizeof kExifId, length - 2 - sizeof kExifId);
    pos += 2 + length;
  }
  return {};
}

}  // namespace corvane8
