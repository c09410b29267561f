// The JPEG decoder against arbitrary bytes: the first byte picks the reduction (1, 2, 4 or 8) and
// whether a gray file is asked for as a palette Dib; the rest is the file. Whatever decodes goes
// through the encoder and back, and must come back at the same size.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/codec.h"

using namespace corvane8;

namespace {
// Round trips of bigger pictures only cost time: their encoding is no hostile input.
constexpr std::int64_t kRoundTripPixels = std::int64_t(1) << 18;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = (setDibPixelLimit(std::int64_t(1) << 22), true);
  (void)limited;
  if (size < 1) return 0;
  static constexpr int kScales[4] = {1, 2, 4, 8};
  const int scale = kScales[data[0] & 3];
  const int depth = (data[0] & 4) ? 8 : 24;
  const ByteSpan file(data + 1, size - 1);

  const Dib dib = decodeJpeg(file, depth, scale);
  if (dib.isNull()) return 0;
  if (dib.bitCount() != (depth == 8 ? 8 : 24)) std::abort();
  if (std::int64_t(dib.width()) * dib.height() > kRoundTripPixels) return 0;

  std::vector<std::uint8_t> encoded;
  if (!encodeJpeg(encoded, int(data[0]), dib)) std::abort();
  const Dib back = decodeJpeg(encoded, 24, 1);
  if (back.width() != dib.width() || back.height() != dib.height()) std::abort();
  return 0;
}
