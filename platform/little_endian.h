#pragma once
// Little-endian integers in byte buffers: every file format and wire frame this program reads or
// writes stores its numbers this way. Loads and stores go byte by byte, so they need no alignment
// and read the same on any host; compilers turn them into single moves. Bounds are the caller's:
// each load reads exactly 2, 4 or 8 bytes at `p`, so check the remaining length first.

#include <cstdint>

namespace corvane8::le {

constexpr std::uint16_t load16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::uint32_t load32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}
constexpr std::uint64_t load64(const std::uint8_t* p) {
  return std::uint64_t(load32(p)) | (std::uint64_t(load32(p + 4)) << 32);
}
constexpr std::int32_t loadI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(load32(p));
}

// The same from bytes held as char (std::string, QByteArray, pipe buffers).
inline std::uint16_t load16(const char* p) {
  return load16(reinterpret_cast<const std::uint8_t*>(p));
}
inline std::uint32_t load32(const char* p) {
  return load32(reinterpret_cast<const std::uint8_t*>(p));
}

constexpr void store16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void store32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
constexpr void store64(std::uint8_t* p, std::uint64_t v) {
  store32(p, static_cast<std::uint32_t>(v));
  store32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// Appends the bytes of `v` to a byte container (std::vector<std::uint8_t>, std::string,
// QByteArray): anything with push_back of its value_type.
template <typename Bytes>
void append16(Bytes& out, std::uint16_t v) {
  using Byte = typename Bytes::value_type;
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<Byte>(v >> (8 * i)));
}
template <typename Bytes>
void append32(Bytes& out, std::uint32_t v) {
  using Byte = typename Bytes::value_type;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<Byte>(v >> (8 * i)));
}

}  // namespace corvane8::le
