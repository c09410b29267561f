// The PNG decoder against arbitrary bytes. Chunk CRCs are mended first, so that mutations reach the
// decoder instead of failing the checksum. The last byte picks a 24-bit or a palette result;
// whatever decodes is written again and must read back exactly (PNG is lossless).

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/codec.h"

using namespace corvane8;

namespace {

constexpr std::int64_t kRoundTripPixels = std::int64_t(1) << 18;
constexpr std::size_t kSignatureBytes = 8;

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void mendChunkCrcs(std::vector<std::uint8_t>& png) {
  std::size_t at = kSignatureBytes;
  while (png.size() >= at + 12) {
    const std::size_t length = std::size_t(png[at]) << 24 | std::size_t(png[at + 1]) << 16 |
                               std::size_t(png[at + 2]) << 8 | png[at + 3];
    if (length > png.size() - at - 12) break;
    const std::uint32_t crc = crc32(png.data() + at + 4, length + 4);
    std::uint8_t* field = png.data() + at + 8 + length;
    for (int i = 0; i < 4; ++i) field[i] = std::uint8_t(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = (setDibPixelLimit(std::int64_t(1) << 22), true);
  (void)limited;
  if (size < 1) return 0;
  std::vector<std::uint8_t> file(data, data + size);
  mendChunkCrcs(file);
  const int depth = (data[size - 1] & 1) ? 8 : 24;

  const Dib dib = decodePng(file, depth);
  if (dib.isNull()) return 0;
  if (std::int64_t(dib.width()) * dib.height() > kRoundTripPixels) return 0;

  std::vector<std::uint8_t> encoded;
  if (!encodePng(encoded, dib.bitCount() == 24 ? 24 : dib.bitCount(), dib)) std::abort();
  const Dib back = decodePng(encoded, 24);
  if (!(back == toDepth24(dib))) std::abort();
  return 0;
}
