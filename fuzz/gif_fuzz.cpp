// The GIF decoder against arbitrary bytes. The last byte picks a 24-bit or an 8-bit result;
// whatever decodes is written again. An 8-bit result is written with its own colour table, so it
// must read back exactly; a 24-bit one goes through the quantiser and must keep its size.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/codec.h"

using namespace corvane8;

namespace {
constexpr std::int64_t kRoundTripPixels = std::int64_t(1) << 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = (setDibPixelLimit(std::int64_t(1) << 22), true);
  (void)limited;
  if (size < 1) return 0;
  const int depth = (data[size - 1] & 1) ? 8 : 24;

  const Dib dib = decodeGif(ByteSpan(data, size), depth);
  if (dib.isNull()) return 0;
  if (std::int64_t(dib.width()) * dib.height() > kRoundTripPixels) return 0;

  std::vector<std::uint8_t> encoded;
  if (!encodeGif(encoded, 8, dib)) std::abort();
  const Dib back = decodeGif(encoded, 24);
  if (back.width() != dib.width() || back.height() != dib.height()) std::abort();
  if (dib.bitCount() == 8 && !(back == toDepth24(dib))) std::abort();
  return 0;
}
