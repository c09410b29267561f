#pragma once
// Bounds-checked reading of little- and big-endian numbers from bytes a file gave us (the
// little-endian ones through platform/little_endian.h). Every read checks the remaining length
// first; a read past the end gives 0 and marks the reader failed, so a parser can read a whole
// header and check ok() once before it trusts any of it.

#include "platform/little_endian.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvane8::bytes {

inline std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
inline std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data, bool bigEndian = false)
      : data_(data), big_(bigEndian) {}

  std::size_t size() const { return data_.size(); }
  std::size_t pos() const { return pos_; }
  std::size_t remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
  bool ok() const { return ok_; }
  bool has(std::size_t n) const { return remaining() >= n; }

  // Moves to an absolute offset; past the end fails the reader.
  bool seek(std::size_t offset) {
    if (offset > data_.size()) return fail();
    pos_ = offset;
    return true;
  }
  bool skip(std::size_t n) {
    if (!has(n)) return fail();
    pos_ += n;
    return true;
  }

  std::uint8_t u8() {
    if (!has(1)) return fail(), 0;
    return data_[pos_++];
  }
  std::uint16_t u16() {
    if (!has(2)) return fail(), 0;
    const std::uint8_t* p = data_.data() + pos_;
    pos_ += 2;
    return big_ ? be16(p) : le::load16(p);
  }
  std::uint32_t u32() {
    if (!has(4)) return fail(), 0;
    const std::uint8_t* p = data_.data() + pos_;
    pos_ += 4;
    return big_ ? be32(p) : le::load32(p);
  }
  std::int32_t i32() { return std::int32_t(u32()); }

  // The next n bytes, or an empty span (and a failed reader) when fewer are left.
  std::span<const std::uint8_t> take(std::size_t n) {
    if (!has(n)) return fail(), std::span<const std::uint8_t>{};
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

 private:
  bool fail() {
    ok_ = false;
    return false;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool big_ = false;
  bool ok_ = true;
};

}  // namespace corvane8::bytes
