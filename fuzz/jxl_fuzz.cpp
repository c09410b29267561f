// The JPEG XL decoder against arbitrary bytes: a picture that decodes is the size the header
// declares, turned upright.

#include <cstdint>
#include <cstdlib>

#include "imaging/codec.h"

using namespace corvane8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = (setDibPixelLimit(std::int64_t(1) << 22), true);
  (void)limited;
  const ByteSpan bytes(data, size);
  const Dib dib = decodeJxl(bytes, 24);
  if (dib.isNull()) return 0;
  FileInfo info;
  if (fileinfoBytes(bytes, info) < 1) return 0;
  const bool swap = info.orientation >= 5;
  if (dib.width() != (swap ? info.height : info.width)) std::abort();
  return 0;
}
