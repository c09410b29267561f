/*
 * Works out the print preview's page box and the picture's size and place on it, all in whole
 * pixels. printPageOf turns a Qt page layout into a width in twips. pageWidthPixels and
 * pictureSizeOnBox divide exactly in integers through divideToEven, while the box and centring
 * positions round doubles with roundToEven.
 */
#include "editing/print_layout.h"

#include "base/rounding.h"

namespace corvane8 {

namespace {

// num / den (den > 0) rounded to the nearest integer, halves to the even neighbour, exactly.
std::int64_t divideToEven(std::int64_t num, std::int64_t den) {
  // C++ division truncates toward zero: -7 / 2 gives q -3 and r -1, which the step below makes q
  // -4 and r 1.
  std::int64_t q = num / den;
  std::int64_t r = num % den;
  if (r < 0) {  // floor division, so the remainder is in [0, den)
    q -= 1;
    r += den;
  }
  // Rounds up past a half, or at an exact half when q is odd: 5/2 gives q 2 and r 1, a half with q
  // even, so 2; 7/2 gives 3, then 4.
  if (2 * r > den || (2 * r == den && q % 2 != 0)) q += 1;
  return q;
}

}  // namespace

PrintPage printPageOf(const QPageLayout& layout) {
  PrintPage page;
  // From the paper's own definition: Qt's sizes in points are whole points (A4 would be 595
  // points, not 595.28), and its conversions round to two decimals.
  const QPageSize paper = layout.pageSize();
  const QSizeF defined = paper.definitionSize();
  // Landscape turns the paper, so its defined height is the width across.
  const double side =
      layout.orientation() == QPageLayout::Landscape ? defined.height() : defined.width();
  double twips = 0;
  switch (paper.definitionUnits()) {
    case QPageSize::Millimeter:
      twips = side * 1440 / 25.4;
      break;
    case QPageSize::Inch:
      twips = side * 1440;
      break;
    case QPageSize::Point:
      twips = side * kTwipsPerPoint;
      break;
    default:
      // Any other unit falls back to the layout's full rect in millimetres, which is already
      // oriented.
      twips = layout.fullRect(QPageLayout::Millimeter).width() * 1440 / 25.4;
      break;
  }
  // For example, A4 portrait is defined as 210 mm: 210 × 1440 / 25.4 ≈ 11905.5 twips, rounded to
  // 11906.
  page.widthTwips = roundToEven(twips);
  page.orientation = layout.orientation() == QPageLayout::Landscape ? PageOrientation::Landscape
                                                                    : PageOrientation::Portrait;
  return page;
}

QSize pageBoxSize(PageOrientation orientation) {
  return orientation == PageOrientation::Landscape ? kPortraitPageBox.transposed()
                                                   : kPortraitPageBox;
}

QRect pageBoxRect(PageOrientation orientation) {
  const QSize box = pageBoxSize(orientation);
  // Portrait: 320 wide in 480 gives left 80; 440 tall in 455 from 28 gives 28 + 7.5 = 35.5,
  // rounded to the even 36.
  const int left = static_cast<int>(
      roundToEven(kPrintGreyArea.left() + (kPrintGreyArea.width() - box.width()) / 2.0));
  const int top = static_cast<int>(
      roundToEven(kPrintGreyArea.top() + (kPrintGreyArea.height() - box.height()) / 2.0));
  return {QPoint(left, top), box};
}

std::int64_t pageWidthPixels(std::int64_t widthTwips) {
  // The A4 page of 11906 twips over 15 is 793.73, so 794 pixels.
  return divideToEven(widthTwips, kTwipsPerPixel);
}

double printScale(const PrintPage& page) {
  return static_cast<double>(pageWidthPixels(page.widthTwips)) /
         pageBoxSize(page.orientation).width();
}

QSize pictureSizeOnBox(QSize image, const PrintPage& page) {
  const std::int64_t pagePixels = pageWidthPixels(page.widthTwips);
  // A page with no width, or an empty image, gives an empty size instead of a division by zero.
  if (pagePixels <= 0 || image.isEmpty()) return {};
  const std::int64_t boxWidth = pageBoxSize(page.orientation).width();
  // Multiplied first in 64 bits, then divided once: a 1588-pixel-wide image on a 794-pixel page
  // with a 320 box gives 1588 × 320 / 794 = 640.
  return {static_cast<int>(divideToEven(std::int64_t{image.width()} * boxWidth, pagePixels)),
          static_cast<int>(divideToEven(std::int64_t{image.height()} * boxWidth, pagePixels))};
}

QPoint pictureCentredInBox(QSize box, QSize picture) {
  // A picture larger than the box gets a negative offset, so it overhangs evenly on both sides.
  return {static_cast<int>(roundToEven((box.width() - picture.width()) / 2.0)),
          static_cast<int>(roundToEven((box.height() - picture.height()) / 2.0))};
}

QPoint pictureCentredOn(QPoint at, QSize picture) {
  return {static_cast<int>(roundToEven(at.x() - picture.width() / 2.0)),
          static_cast<int>(roundToEven(at.y() - picture.height() / 2.0))};
}

}  // namespace corvane8
