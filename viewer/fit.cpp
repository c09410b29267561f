/*
 * Sizes pictures for panes and builds cached thumbnails. ComputeFit maps a W x H image into a PW x
 * PH pane using 64-bit products. MakeCacheThumbnail loads a file, shrinks it to the thumbnail box
 * only when it is larger, may refine it with Better, and reports the bytes the bitmap occupies.
 */
#include "viewer/fit.h"

#include <cstdint>

#include "base/rounding.h"
#include "imaging/image_file.h"
#include "imaging/processing.h"

namespace corvane8 {

namespace {

// a * b / c rounded to the nearest integer, halves to even, in integers.
std::int64_t mulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) {
  const std::int64_t p = a * b;
  std::int64_t q = p / c;
  // Twice the remainder against c decides the rounding: 7 * 3 / 2 gives q = 10 and r2 = 2, which
  // equals c, and q is even, so 10.5 gives 10.
  const std::int64_t r2 = 2 * (p % c);
  if (r2 > c || (r2 == c && (q & 1))) ++q;
  return q;
}

// What the bitmap takes as one block: header, colour table and rows.
std::size_t blockSize(const Dib& dib) {
  // Each colour-table entry counts four bytes.
  return std::size_t(dib.header().biSize) + 4 * dib.palette().size() + dib.bitsSize();
}

}  // namespace

bool ComputeFit(FitMode mode, int W, int H, int PW, int PH, int& width, int& height) {
  if (mode == FitMode::Normal) {
    width = W;
    height = H;
    return true;
  }
  if (W <= 0 || H <= 0) return false;  // no image to fit
  if (mode == FitMode::Auto) {
    // W / PW > H / PH, compared without division.
    if (std::int64_t(W) * PH > std::int64_t(H) * PW) {
      width = PW;
      // Floored: 800 x 600 into 400 x 400 takes this branch and gives 400 x 300.
      height = int(std::int64_t(H) * PW / W);
    } else {
      width = int(std::int64_t(W) * PH / H);
      height = PH;
    }
    return true;
  }
  if (mode == FitMode::Width) {
    width = PW;
    height = int(mulDivRound(H, PW, W));
    return true;
  }
  if (mode == FitMode::Height) {
    width = int(mulDivRound(W, PH, H));
    height = PH;
    return true;
  }
  return false;
}

CacheThumbnail MakeCacheThumbnail(const QString& path, int deviceDepth, const Settings& settings) {
  CacheThumbnail out;
  Dib loaded = LoadImageDib(path, deviceDepth, false, settings);
  if (loaded.isNull() || !settings.CacheThumbs) return out;

  const std::int64_t W = loaded.width(), H = loaded.height();
  const std::int64_t TW = settings.ThumbW, TH = settings.ThumbH;
  // A box with no area, or an image already inside the box, is cached at its own size.
  if (TW <= 0 || TH <= 0 || (W <= TW && H <= TH)) {
    out.bytes = blockSize(loaded);
    out.dib = std::move(loaded);
    return out;
  }
  std::int64_t tw, th;
  if (W * TH > H * TW) {
    tw = TW;
    th = H * TW / W;
  } else {
    tw = W * TH / H;
    th = TH;
  }
  // Flooring a very thin image can give a zero side, which becomes 2.
  if (tw == 0) tw = 2;
  if (th == 0) th = 2;
  // The scaler always changes both sides.
  if (tw == W) --tw;
  if (th == H) --th;
  Dib scaled = ScaleDib(std::move(loaded), int(tw), int(th));
  if (scaled.isNull()) return out;
  if (settings.E_Quality) {
    // If Better fails, the plain scaled bitmap is kept.
    Dib better = Better(scaled, 6, DibRect{0, 0, int(tw), int(th)});
    if (!better.isNull()) scaled = std::move(better);
  }
  out.bytes = blockSize(scaled);
  out.dib = std::move(scaled);
  return out;
}

}  // namespace corvane8
