#include "thumbs/grid_metrics.h"

#include <algorithm>
#include <cmath>

#include "base/rounding.h"

namespace corvane8 {

GridGeometry GridMetrics(double innerWidth, double innerHeight, std::int32_t N, const Settings& s) {
  GridGeometry g;
  g.CW = s.ThumbW + 2 * s.MarginW;
  g.CH = s.ThumbH + 2 * s.MarginH;
  if (g.CW <= 0 || g.CH <= 0) return g;
  g.boxWidth = std::max(innerWidth, double(g.CW));
  g.C = std::int32_t(roundToEven(g.boxWidth) / g.CW);
  if (g.C <= 0) return g;
  g.R = N / g.C + 1;
  g.V = std::int32_t(std::ceil(std::max(innerHeight, 0.0) / g.CH));
  const std::int64_t batch = std::int64_t(g.C) * (g.V + 5);
  g.firstBatch = batch < N ? std::int32_t(batch) : N;
  g.V1 = g.V + 1;
  return g;
}

}  // namespace corvane8
