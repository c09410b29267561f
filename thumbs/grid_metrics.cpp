/*
 * Works out the thumbnail grid's layout from the box size and settings, steps the keyboard focus
 * between cells, finds the scroll offset that shows the focus row, and maps a point to its cell.
 * Each function works only on the numbers passed in and keeps no state between calls.
 */
#include "thumbs/grid_metrics.h"

#include <algorithm>
#include <cmath>

#include "base/rounding.h"

namespace corvane8 {

GridGeometry GridMetrics(double innerWidth, double innerHeight, std::int32_t N, const Settings& s) {
  GridGeometry g;
  g.CW = s.ThumbW + 2 * s.MarginW;
  g.CH = s.ThumbH + 2 * s.MarginH;
  // A zero or negative cell size returns every count as zero, so nothing below divides by it.
  if (g.CW <= 0 || g.CH <= 0) return g;
  g.boxWidth = std::max(innerWidth, double(g.CW));
  // Columns are the whole cells in the rounded width: a width of 1000 with CW 180 gives 5.
  g.C = std::int32_t(roundToEven(g.boxWidth) / g.CW);
  if (g.C <= 0) return g;
  // Always one row more than the full rows: N 10 with C 5 gives 3.
  g.R = N / g.C + 1;
  g.V = std::int32_t(std::ceil(std::max(innerHeight, 0.0) / g.CH));
  // Worked in 64 bits so that C times (V + 5) cannot overflow; 5 columns and 5 visible rows give
  // 50, capped at N.
  const std::int64_t batch = std::int64_t(g.C) * (g.V + 5);
  g.firstBatch = batch < N ? std::int32_t(batch) : N;
  g.V1 = g.V + 1;
  return g;
}

std::optional<std::int32_t> steppedFocus(std::int32_t focus, GridStep step, std::int32_t count,
                                         std::int32_t columns) {
  switch (step) {
    case GridStep::Left:
      if (focus == 0) return std::nullopt;
      return focus - 1;
    case GridStep::Right:
      if (focus >= count - 1) return std::nullopt;
      return focus + 1;
    case GridStep::Down:
      if (focus + columns > count - 1) return std::nullopt;
      return focus + columns;
    case GridStep::Up:
      if (focus - columns < 0) return std::nullopt;
      return focus - columns;
    case GridStep::Home:
      return 0;
    case GridStep::End:
      // An empty list gives 0, as Home does.
      return std::max(0, count - 1);
  }
  return std::nullopt;
}

std::int32_t scrollToFocusRow(std::int32_t scrollTop, std::int32_t focusRow,
                              std::int32_t cellHeight, std::int32_t boxHeight) {
  const std::int32_t ch = cellHeight, h = boxHeight;
  const std::int32_t B = ch * (focusRow + 1) - scrollTop;  // the row's bottom in the box
  // With ch 100, h 450 and row 5 at scrollTop 0, B is 600, so scrollTop becomes 600 - 275 = 325.
  if (B > h) {
    if (scrollTop != 0)
      scrollTop += (B - h) + ch / 4;
    else
      scrollTop = B - (h + ch) / 2;
  }
  // This test uses B as it was before any change above.
  if (B - ch <= 0) {
    if (focusRow == 0)
      scrollTop = 0;
    else
      scrollTop = scrollTop + B - ch - 40;
  }
  return scrollTop;
}

std::optional<std::int32_t> cellAt(double x, double y, std::int32_t scrollTop, std::int32_t columns,
                                   std::int32_t cellWidth, std::int32_t cellHeight,
                                   std::int32_t count) {
  // Worked in 64 bits, so the index never wraps before it is checked against count.
  const std::int64_t row = roundToEven(y + scrollTop) / cellHeight;
  const std::int64_t column = roundToEven(x) / cellWidth;
  const std::int64_t index = row * columns + column;
  if (index > count - 1 || index < 0) return std::nullopt;
  return static_cast<std::int32_t>(index);
}

}  // namespace corvane8
