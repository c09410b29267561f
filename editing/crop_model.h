#pragma once
// The crop dialog's logic without its window: where the image is drawn in the picture area, the
// crop rectangle and how the mouse and the keys move and size it, the size check, and the mapping
// of the rectangle onto the pixels of the image it was drawn over.

#include "imaging/processing.h"

#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>

namespace corvane8 {

// The crop rectangle (Shape1) in picture-area pixels. Left and top may fall between pixels: a
// resize about the centre puts them at a half.
struct CropRect {
  double left = 0;
  double top = 0;
  int width = 100;
  int height = 100;
  bool operator==(const CropRect&) const = default;
};

// What a point is over. The numbers are the ones the mouse handling keys on.
enum class CropHit : int {
  Outside = -1,
  Inside = 0,
  LeftEdge = 1,
  RightEdge = 2,
  TopEdge = 3,
  BottomEdge = 4
};
enum class CropCursor : std::uint8_t { Arrow, SizeHorizontal, SizeVertical, Move };
struct CropHitResult {
  CropHit hit = CropHit::Outside;
  CropCursor cursor = CropCursor::Arrow;
  bool operator==(const CropHitResult&) const = default;
};

// `t` is the grab tolerance: a point strictly within t of an edge's line grabs the edge when it
// lies along the rectangle, and counts as inside when it lies beside it. With t = 0 no edge is
// found.
CropHitResult HitTestCropRect(const CropRect& r, double x, double y, double t);

// Where an image of w x h is drawn, fitted and centred, in an area of cw x ch (ImageRect).
QRect fitImageRect(int w, int h, int cw, int ch);

// Rounds to four decimals, halves to even.
double roundTo4(double v);

// The rectangle mapped onto an image of W x H that was drawn at `imageRect`: the offsets from the
// drawn image's corner rounded to whole pixels, scaled by the ratios of the sizes (each rounded to
// four decimals), each product rounded with halves to even, and clamped to the image. Nothing when
// no pixel of the image is left inside it.
std::optional<DibRect> mapCropToImage(const CropRect& r, const QRect& imageRect, int W, int H);

class CropModel {
 public:
  static constexpr int kAreaWidth = 441;  // Pic_Crop's inner size
  static constexpr int kAreaHeight = 311;
  static constexpr int kMinSide = 16;  // the smallest area "&Crop" accepts
  static constexpr double kHoverTolerance = 2;
  static constexpr double kHeldTolerance = 16;

  // A new image of w x h is shown: where it is drawn, and the rectangle centred with its size.
  void synch(QSize shown);
  const CropRect& rect() const { return rect_; }
  void setRect(const CropRect& r) { rect_ = r; }
  const QRect& imageRect() const { return imageRect_; }
  double tolerance() const { return t_; }

  // The mouse with the left button: pressed, moved (held or not), let go. Each gives the cursor.
  CropCursor press(double x, double y);
  CropCursor move(double x, double y, bool leftHeld);
  CropCursor release();

  // An arrow key with its modifiers; true when it was an arrow (taken), whether or not the
  // rectangle could move.
  bool key(int qtKey, bool shift, bool ctrl, bool alt);

  // A size field set by the dialog: a value above 0 resizes the rectangle about its centre.
  void setWidthField(int value);
  void setHeightField(int value);
  // "<>": width and height swap; the top-left corner stays.
  void swapSides();

  // The rectangle is at least 16 x 16 and no larger than the drawn image.
  bool sizeAcceptable() const;

 private:
  CropRect rect_;
  QRect imageRect_;
  double t_ = kHoverTolerance;
  bool pressed_ = false;
  bool edgeHeld_ = false;
  double pressX_ = 0, pressY_ = 0;
  CropRect atPress_;
};

}  // namespace corvane8
