#pragma once
// The zoom factor of the preview and the viewer: a fixed-point decimal counting ten-thousandths,
// so 1.25 is exactly 12500 and every step of 0.25 stays exact. 0 means unset and reads as 1.

#include <QLocale>
#include <QString>
#include <cstdint>

namespace corvane8 {

using ZoomValue = std::int64_t;
inline constexpr ZoomValue kZoomUnset = 0;
inline constexpr ZoomValue kZoomOne = 10000;
inline constexpr ZoomValue kZoomStep = 2500;
inline constexpr ZoomValue kZoomMin = 5000;
inline constexpr ZoomValue kZoomMax = 100000;

// An unset zoom reads as 1.
constexpr ZoomValue effectiveZoom(ZoomValue z) { return z == kZoomUnset ? kZoomOne : z; }
constexpr ZoomValue zoomOfDigit(int digit) { return ZoomValue(digit) * kZoomOne; }

// The way the + and - keys step: to a larger zoom or the next picture (Plus), to a smaller zoom or
// the previous picture (Minus), or not at all.
enum class StepDirection : std::uint8_t { None, Plus, Minus };

// One step: Plus adds 0.25 while the result stays at most 10, Minus subtracts 0.25 while it stays
// at least 0.5; otherwise (or for None) the zoom is unchanged. Unset becomes 1 first, so it comes
// back as 1 when no step is taken.
ZoomValue StepZoom(ZoomValue zoom, StepDirection direction);

// round(side x zoom), halves to even, computed exactly; unset reads as 1. Saturates at the int
// range for zooms no step can reach.
int zoomedSide(int side, ZoomValue zoom);

// The zoom in its shortest decimal form with the locale's separator: "1.25", "2", "0.5" (unset
// reads "1"). Digits are ASCII whatever the locale.
QString zoomNumber(ZoomValue zoom, const QLocale& locale = QLocale());
// The zoom panel's text: "Zoom: 1.25X".
QString zoomStatusText(ZoomValue zoom, const QLocale& locale = QLocale());

}  // namespace corvane8
