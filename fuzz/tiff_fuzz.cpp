// TIFF decoding through libtiff against arbitrary bytes, at full size and reduced: no crash, no
// hang, no runaway memory, and a result is always 24 bits.

#include <cstdint>
#include <cstdlib>

#include "imaging/codec.h"

using namespace corvane8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = (setDibPixelLimit(std::int64_t(1) << 22), true);
  (void)limited;
  const int percents[] = {100, 60, 30};
  const Dib dib = decodeTiff(ByteSpan(data, size), 24, percents[size % 3]);
  if (!dib.isNull() && dib.bitCount() != 24) std::abort();
  return 0;
}
