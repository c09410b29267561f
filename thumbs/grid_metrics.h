#pragma once
// The thumbnail grid's geometry for a box of a given size: columns, rows, the first batch of
// thumbnails after which the grid is first drawn, and the rows drawn.

#include <cstdint>

#include "base/settings.h"

namespace corvane8 {

struct GridGeometry {
  std::int32_t CW = 0;      // cell width: ThumbW + 2 MarginW
  std::int32_t CH = 0;      // cell height: ThumbH + 2 MarginH
  double boxWidth = 0;      // the box's inner width, widened to one cell when narrower
  std::int32_t C = 0;       // columns
  std::int32_t R = 0;       // rows: N div C + 1
  std::int32_t V = 0;       // visible rows, rounded up
  std::int32_t firstBatch = 0;
  std::int32_t V1 = 0;      // rows drawn: V + 1
};

// `innerWidth` and `innerHeight` are the box's client size in pixels; `N` the number of list items.
GridGeometry GridMetrics(double innerWidth, double innerHeight, std::int32_t N, const Settings& s);

}  // namespace corvane8
