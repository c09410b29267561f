#pragma once
// The thumbnail grid's geometry for a box of a given size: columns, rows, the first batch of
// thumbnails after which the grid is first drawn, and the rows drawn.

#include <cstdint>
#include <optional>

#include "base/settings.h"

namespace corvane8 {

struct GridGeometry {
  std::int32_t CW = 0;  // cell width: ThumbW + 2 MarginW
  std::int32_t CH = 0;  // cell height: ThumbH + 2 MarginH
  double boxWidth = 0;  // the box's inner width, widened to one cell when narrower
  std::int32_t C = 0;   // columns
  std::int32_t R = 0;   // rows: N div C + 1
  std::int32_t V = 0;   // visible rows, rounded up
  std::int32_t firstBatch = 0;
  std::int32_t V1 = 0;  // rows drawn: V + 1
};

// `innerWidth` and `innerHeight` are the box's client size in pixels; `N` the number of list items.
GridGeometry GridMetrics(double innerWidth, double innerHeight, std::int32_t N, const Settings& s);

// A step of the grid's focus, as the arrow, Home and End keys ask for it.
enum class GridStep { Left, Right, Up, Down, Home, End };

// The cell a step moves the focus to among `count` cells in rows of `columns`; none when the step
// would leave the grid (Left from the first cell, Right from the last, Down where the column has
// no cell below, Up from the first row).
std::optional<std::int32_t> steppedFocus(std::int32_t focus, GridStep step, std::int32_t count,
                                         std::int32_t columns);

// The scroll offset that brings the focus cell's row into a box `boxHeight` high. A row below the
// box comes up to the bottom edge and a quarter row more, or to the middle when the grid was at
// its top; a row above it comes to 40 pixels below the top edge, the first row to the very top.
std::int32_t scrollToFocusRow(std::int32_t scrollTop, std::int32_t focusRow,
                              std::int32_t cellHeight, std::int32_t boxHeight);

// The cell under the point (x, y) of a box whose grid is scrolled by `scrollTop`; none below the
// last cell.
std::optional<std::int32_t> cellAt(double x, double y, std::int32_t scrollTop, std::int32_t columns,
                                   std::int32_t cellWidth, std::int32_t cellHeight,
                                   std::int32_t count);

}  // namespace corvane8
