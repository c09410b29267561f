// Photo CD decoding against arbitrary bytes, at each resolution: no crash, and a result always has
// the resolution's size, turned or not.

#include <cstdint>
#include <cstdlib>

#include "imaging/codec.h"

using namespace corvane8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = (setDibPixelLimit(std::int64_t(1) << 22), true);
  (void)limited;
  const struct {
    PcdResolution resolution;
    int width, height;
  } sizes[] = {{PcdResolution::Base16, 192, 128},
               {PcdResolution::Base4, 384, 256},
               {PcdResolution::Base, 768, 512}};
  for (const auto& s : sizes) {
    const Dib dib = decodePcd(ByteSpan(data, size), 24, s.resolution);
    if (dib.isNull()) continue;
    const bool upright = dib.width() == s.width && dib.height() == s.height;
    const bool turned = dib.width() == s.height && dib.height() == s.width;
    if (!upright && !turned) std::abort();
  }
  return 0;
}
