#pragma once
// Placing a picture in a pane: the fitted size of an image for each fit mode, and the scaling of an
// image to the thumbnail box for the thumbnail cache.

#include <QString>
#include <cstddef>

#include "base/modes.h"
#include "base/settings.h"
#include "imaging/dib.h"

namespace corvane8 {

// The fitted size of a W x H image in a PW x PH pane for the fit mode:
// Auto fills the pane keeping the shape (floored; equal ratios take the height branch),
// Width and Height fill one side (rounded, halves to even), Normal keeps the size.
// Any mode but Normal leaves width and height untouched and gives false for an empty image.
bool ComputeFit(FitMode mode, int W, int H, int PW, int PH, int& width, int& height);

// The bitmap that goes into the thumbnail cache for an image file, and its byte size. Null when the
// file cannot be loaded, or when CacheThumbs is off.
struct CacheThumbnail {
  Dib dib;
  std::size_t bytes = 0;
};
CacheThumbnail MakeCacheThumbnail(const QString& path, int deviceDepth, const Settings& settings);

}  // namespace corvane8
