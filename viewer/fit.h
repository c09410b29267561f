#pragma once
// Placing a picture in a pane: the fitted size of an image for each fit mode, and the scaling of an
// image to the thumbnail box for the thumbnail cache.

#include <QString>
#include <cstddef>

#include "base/settings.h"
#include "imaging/dib.h"

namespace corvane8 {

inline constexpr char kFitAuto[] = "FitAuto";
inline constexpr char kFitNormal[] = "FitNormal";
inline constexpr char kFitWidth[] = "FitWidth";
inline constexpr char kFitHeight[] = "FitHeight";

// The fitted size of a W x H image in a PW x PH pane for the fit mode:
// FitAuto fills the pane keeping the shape (floored; equal ratios take the height branch),
// FitWidth and FitHeight fill one side (rounded, halves to even), FitNormal keeps the size.
// An unknown mode leaves width and height untouched and gives false.
bool ComputeFit(const QString& mode, int W, int H, int PW, int PH, int& width, int& height);

// The bitmap that goes into the thumbnail cache for an image file, and its byte size. Null when the
// file cannot be loaded, or when CacheThumbs is off.
struct CacheThumbnail {
  Dib dib;
  std::size_t bytes = 0;
};
CacheThumbnail MakeCacheThumbnail(const QString& path, int deviceDepth, const Settings& settings);

}  // namespace corvane8
