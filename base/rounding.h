#pragma once
// Positions and scaled sizes round to the nearest integer with halves going to the even neighbour.

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace corvane8 {

// The nearest integer to v, halves to even (the default rounding mode of the floating-point unit).
inline std::int64_t roundToEven(double v) { return std::llrint(v); }

// n / 2 rounded to the nearest integer, halves to even: 13 / 2 = 6.5 gives 6, 15 / 2 gives 8.
inline std::int64_t halfToEven(std::int64_t n) {
  const std::int64_t q = n / 2;
  if (n % 2 == 0) return q;
  // n odd: q is n/2 truncated towards zero; the other neighbour is one step further from zero.
  const std::int64_t other = n > 0 ? q + 1 : q - 1;
  return (q % 2 == 0) ? q : other;
}

}  // namespace corvane8
