// The EXIF reader against arbitrary bytes, as the head of a JPEG: the orientation is always one of
// the eight, an embedded thumbnail always lies inside the EXIF block, and the whole file's
// thumbnail path (description, thumbnail check, decode) never reads outside the bytes.

#include <cstdint>
#include <cstdlib>

#include "imaging/orientation.h"

using namespace corvane8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = (setDibPixelLimit(std::int64_t(1) << 22), true);
  (void)limited;
  const ByteSpan jpeg(data, size);
  const ByteSpan exif = findJpegExif(jpeg);
  if (!exif.empty() && (exif.data() < data || exif.data() + exif.size() > data + size))
    std::abort();
  ExifFacts facts;
  // The block alone, too: a hostile TIFF structure straight into the parser.
  const ByteSpan block = exif.empty() ? jpeg : exif;
  if (!parseExif(block, facts)) return 0;
  if (facts.orientation < 1 || facts.orientation > 8) std::abort();
  if (facts.thumbLength > 0) {
    if (std::uint64_t(facts.thumbOffset) + facts.thumbLength > block.size()) std::abort();
    const Dib thumb = decodeJpegFlawless(block.subspan(facts.thumbOffset, facts.thumbLength), 24);
    (void)orientDib(thumb, facts.orientation);
  }
  return 0;
}
