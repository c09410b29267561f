// File information against arbitrary bytes: a success always names a known type with a positive
// size and depth; a failure leaves the record empty.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/codec.h"

using namespace corvane8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FileInfo info;
  const int result = fileinfoBytes(ByteSpan(data, size), info);
  if (result == 0) {
    if (info.type[0] != '\0' || info.width != 0) std::abort();
    return 0;
  }
  if (result != 1 || size < 8) std::abort();
  if (info.type[sizeof info.type - 1] != '\0') std::abort();
  static const char* const kTypes[] = {"jpg", "bmp",  "gif",  "pcd",  "pcx", "png",
                                       "tif", "webp", "heic", "avif", "jxl"};
  bool known = false;
  for (const char* t : kTypes) known = known || std::strcmp(info.type, t) == 0;
  if (!known || info.width <= 0 || info.height <= 0 || info.depth <= 0 || info.extra[0] < 1)
    std::abort();
  if (info.orientation < 1 || info.orientation > 8) std::abort();
  return 0;
}
