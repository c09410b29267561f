#include "viewer/zoom.h"

#include <limits>

namespace corvane8 {

namespace {

// p / d rounded to the nearest integer, halves to even; d > 0. Symmetric about zero, so -0.5
// gives 0 and -1.5 gives -2.
std::int64_t divideHalfToEven(std::int64_t p, std::int64_t d) {
  const bool negative = p < 0;
  // |p| fits: callers keep p well inside the 64-bit range.
  const std::int64_t a = negative ? -p : p;
  std::int64_t q = a / d;
  const std::int64_t twiceRest = 2 * (a % d);
  if (twiceRest > d || (twiceRest == d && (q & 1))) ++q;
  return negative ? -q : q;
}

}  // namespace

ZoomValue StepZoom(ZoomValue zoom, StepDirection direction) {
  const ZoomValue z = effectiveZoom(zoom);
  if (direction == StepDirection::Plus && z + kZoomStep <= kZoomMax) return z + kZoomStep;
  if (direction == StepDirection::Minus && z - kZoomStep >= kZoomMin) return z - kZoomStep;
  return z;
}

int zoomedSide(int side, ZoomValue zoom) {
  // The zoom reaches 10 at most; a larger value (an edited setting, a caller's mistake) is held
  // where the product still fits in 64 bits, and the result saturates at the int range.
  constexpr ZoomValue kZoomBound = std::numeric_limits<std::int32_t>::max();
  ZoomValue z = effectiveZoom(zoom);
  if (z > kZoomBound) z = kZoomBound;
  if (z < -kZoomBound) z = -kZoomBound;
  const std::int64_t r = divideHalfToEven(std::int64_t(side) * z, kZoomOne);
  if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (r < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return int(r);
}

QString zoomNumber(ZoomValue zoom, const QLocale& locale) {
  const ZoomValue z = effectiveZoom(zoom);
  // Work on the magnitude as unsigned so that the most negative value has one too.
  const bool negative = z < 0;
  const std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(z) : std::uint64_t(z);
  std::uint64_t fraction = magnitude % std::uint64_t(kZoomOne);
  QString text = QString::number(magnitude / std::uint64_t(kZoomOne));
  if (fraction != 0) {
    int digits = 4;  // ten-thousandths
    while (fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    text += locale.decimalPoint();
    text += QStringLiteral("%1").arg(fraction, digits, 10, QLatin1Char('0'));
  }
  if (negative) text.prepend(locale.negativeSign());
  return text;
}

QString zoomStatusText(ZoomValue zoom, const QLocale& locale) {
  return QStringLiteral("Zoom: ") + zoomNumber(zoom, locale) + QLatin1Char('X');
}

}  // namespace corvane8
