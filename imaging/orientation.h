#pragma once
// The orientation a camera records instead of turning the pixels: the EXIF and TIFF Orientation
// values 1..8 (1 upright; 2 mirrored left-right; 3 turned a half; 4 mirrored top-bottom; 5 mirrored
// along the main diagonal; 6 stored turned a quarter to the left, shown turned a quarter clockwise;
// 7 mirrored along the other diagonal; 8 stored turned a quarter to the right). The EXIF block of a
// JPEG, and where its embedded thumbnail lies, are read here too.

#include <QImage>
#include <cstdint>

#include "imaging/codec.h"
#include "imaging/dib.h"

namespace corvane8 {

inline constexpr int kUpright = 1;

// A value outside 1..8 means nothing and reads as upright.
inline int validOrientation(long long value) { return value >= 1 && value <= 8 ? int(value) : 1; }
// Whether showing the picture upright swaps its width and height.
inline bool orientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// The picture turned and mirrored so that it shows upright. An upright value returns the input.
Dib orientDib(Dib dib, int orientation);
QImage orientImage(QImage image, int orientation);

// Whether an embedded thumbnail of tw x th (upright) can stand in for a picture of w x h (upright)
// in a thumbnail box of boxW x boxH: at least as large as the box in both directions, and of the
// picture's aspect ratio within 1 %.
bool embeddedThumbServes(std::int64_t tw, std::int64_t th, std::int64_t w, std::int64_t h,
                         std::int64_t boxW, std::int64_t boxH);

// What the TIFF-structured EXIF block (the APP1 payload after "Exif\0\0") tells us.
struct ExifFacts {
  int orientation = kUpright;
  // The embedded JPEG thumbnail (IFD1's JPEGInterchangeFormat and its length), as offset and length
  // within the EXIF block; length 0 when there is none or it does not lie within the block.
  std::uint32_t thumbOffset = 0;
  std::uint32_t thumbLength = 0;
};
// False when the bytes are no TIFF structure; a damaged entry leaves its fact at its default.
bool parseExif(ByteSpan tiff, ExifFacts& facts);

// The EXIF block of a JPEG: the payload of the first APP1 "Exif" segment before the frame, as a
// span within `jpeg` (its first 64 KiB and a little more suffice). Empty when there is none.
ByteSpan findJpegExif(ByteSpan jpeg);

}  // namespace corvane8
