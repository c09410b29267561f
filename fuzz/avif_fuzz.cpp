// The AVIF reader (libavif, with our clean aperture, rotation and mirroring) against arbitrary
// bytes, as the preview and the thumbnails call it. Only crashes, leaks and undefined behaviour are
// findings: libavif decides what a damaged file still shows.

#include <cstdint>

#include "imaging/codec.h"

using namespace corvane8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = (setDibPixelLimit(std::int64_t(1) << 22), true);
  (void)limited;
  const Dib dib = decodeAvif(ByteSpan(data, size), 24);
  (void)dib;
  return 0;
}
