// BMP decoding against arbitrary bytes; whatever decodes must survive our own encoder unchanged
// (checked on small pictures, so that large ones do not slow the search down).

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/codec.h"

using namespace corvane8;

constexpr std::int64_t kRoundTripPixels = std::int64_t(1) << 16;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = (setDibPixelLimit(std::int64_t(1) << 22), true);
  (void)limited;
  const Dib dib = decodeBmp(ByteSpan(data, size), 24);
  if (dib.isNull()) return 0;
  if (dib.bitCount() != 24 || dib.width() <= 0 || dib.height() <= 0) std::abort();
  if (std::int64_t(dib.width()) * dib.height() > kRoundTripPixels) return 0;
  std::vector<std::uint8_t> out;
  if (!encodeBmp(out, 24, dib)) std::abort();
  if (!(decodeBmp(out, 24) == dib)) std::abort();
  return 0;
}
