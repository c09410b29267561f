#pragma once
// Reading file names, which are bytes, as UTF-8 where they are UTF-8.

#include <cstddef>

namespace corvane8 {

struct Utf8Char {
  char32_t code = 0;  // the character; for an invalid byte, that byte
  int length = 1;     // bytes taken
  bool valid = false;
};

// The character at p. Strict: no overlong forms, no surrogates, nothing above U+10FFFF, no
// truncated sequence. A byte that does not start a valid sequence is taken alone and invalid.
inline Utf8Char decodeUtf8(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = *p;
  if (b < 0x80) return {b, 1, true};
  int need = 0;
  char32_t code = 0;
  char32_t min = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    code = b & 0x1F;
    min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    code = b & 0x0F;
    min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    code = b & 0x07;
    min = 0x10000;
  }
  if (need == 0 || end - p <= need) return {b, 1, false};
  for (int i = 1; i <= need; ++i) {
    if ((p[i] & 0xC0) != 0x80) return {b, 1, false};
    code = (code << 6) | (p[i] & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {b, 1, false};
  return {code, need + 1, true};
}

}  // namespace corvane8
