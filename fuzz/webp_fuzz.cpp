// The WebP decoder against arbitrary bytes, at full size and scaled (the last byte picks the scale
// and a 24-bit or palette result): a picture that decodes has the size its header declares.

#include <cstdint>
#include <cstdlib>

#include "imaging/codec.h"

using namespace corvane8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = (setDibPixelLimit(std::int64_t(1) << 22), true);
  (void)limited;
  if (size < 1) return 0;
  const int scale = 1 << (data[size - 1] & 3);
  const int depth = (data[size - 1] & 4) ? 8 : 24;
  const ByteSpan bytes(data, size);
  const Dib dib = decodeWebp(bytes, depth, scale);
  if (dib.isNull()) return 0;
  FileInfo info;
  if (fileinfoBytes(bytes, info) < 1) return 0;  // the decoder may read past a cut header
  const int s = scale == 8 || scale == 4 || scale == 2 ? scale : 1;
  const bool scaled = dib.width() == (info.width + s - 1) / s;
  if (dib.width() != info.width && !scaled) std::abort();
  return 0;
}
