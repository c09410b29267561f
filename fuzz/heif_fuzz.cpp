// The HEIF and AVIF decoder against arbitrary bytes, for the preview and with a thumbnail box (the
// thumbnail items' path); the last byte picks which. Only crashes, leaks and undefined behaviour are
// findings: libheif decides what a damaged file still shows.

#include <cstdint>

#include "imaging/codec.h"

using namespace corvane8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = (setDibPixelLimit(std::int64_t(1) << 22), true);
  (void)limited;
  if (size < 1) return 0;
  const bool thumb = (data[size - 1] & 1) != 0;
  const Dib dib = decodeHeif(ByteSpan(data, size), 24, thumb ? 16 : 0, thumb ? 16 : 0);
  FileInfo info;
  fileinfoBytes(ByteSpan(data, size), info);
  (void)dib;
  return 0;
}
