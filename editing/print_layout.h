#pragma once
// The geometry of the print preview: the page box (a miniature of the printer's page, as wide as
// the page in screen pixels divided by the print scale c), where it sits in the window, and the
// picture on it at the size it would have on paper at the screen's resolution. Every position and
// size is a whole pixel, rounded to the nearest with halves to the even neighbour.

#include "base/window_state.h"

#include <QPageLayout>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>

namespace corvane8 {

// The preview window's client size, and the grey area ("Shape1") under its two buttons.
inline constexpr QSize kPrintWindowSize{482, 484};
inline constexpr QRect kPrintGreyArea{0, 28, 480, 455};
// The page box for a portrait page; a landscape page turns it.
inline constexpr QSize kPortraitPageBox{320, 440};

enum class PageOrientation : std::uint8_t { Portrait, Landscape };

// A twip is 1/20 of a point (and 1/15 of a screen pixel, kTwipsPerPixel).
inline constexpr int kTwipsPerPoint = 20;

// What the preview needs of a printer's page: its width in twips and its orientation.
struct PrintPage {
  std::int64_t widthTwips = 0;
  PageOrientation orientation = PageOrientation::Portrait;
};

// The page as laid out (the paper's width as oriented, not its printable part).
PrintPage printPageOf(const QPageLayout& layout);

QSize pageBoxSize(PageOrientation orientation);
// The box centred in the grey area, in window coordinates.
QRect pageBoxRect(PageOrientation orientation);
// The page's width in screen pixels: twips / 15, rounded.
std::int64_t pageWidthPixels(std::int64_t widthTwips);
// The print scale c = the page's width in screen pixels / the box's width.
double printScale(const PrintPage& page);
// The picture's size on the box: each side of `image` (screen pixels) divided by c, rounded.
// Worked as one exact fraction (side × box width / page pixels), so a half is a true half.
QSize pictureSizeOnBox(QSize image, const PrintPage& page);
// The top-left corner of a picture of `picture`'s size centred in a box of `box`'s size.
QPoint pictureCentredInBox(QSize box, QSize picture);
// The top-left corner of a picture centred on a point of the box (a click places it so).
QPoint pictureCentredOn(QPoint at, QSize picture);

}  // namespace corvane8
