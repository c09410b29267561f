/*
 * Keeps the crop dialog's rectangle in picture-area pixels and maps it onto image pixels. synch
 * fits the image into the fixed area and centres the rectangle. press, move and release make one
 * drag: press snapshots the rectangle so that each move applies the whole offset from the press
 * point. key and the size fields resize about a rounded centre through recentred.
 */
#include "editing/crop_model.h"

#include "base/rounding.h"

#include <Qt>

#include <algorithm>
#include <cmath>

namespace corvane8 {

// Edges are rounded with halves to even and tried right, left, bottom, top, so the first wins
// where tolerances overlap. A point near an edge's line but past its ends gives Inside with the
// resize cursor: for r = {10, 10, 100, 50} and t = 2, (109, 30) is RightEdge and (109, 100) is
// Inside.
CropHitResult HitTestCropRect(const CropRect& r, double x, double y, double t) {
  const double L = double(roundToEven(r.left));
  const double T = double(roundToEven(r.top));
  const double R = double(roundToEven(r.left + r.width));
  const double B = double(roundToEven(r.top + r.height));
  const auto edge = [](bool along, CropHit hit, CropCursor cursor) {
    return CropHitResult{along ? hit : CropHit::Inside, cursor};
  };
  const bool alongY = T <= y && y <= B;
  const bool alongX = L <= x && x <= R;
  if (R - t < x && x < R + t) return edge(alongY, CropHit::RightEdge, CropCursor::SizeHorizontal);
  if (L - t < x && x < L + t) return edge(alongY, CropHit::LeftEdge, CropCursor::SizeHorizontal);
  if (B - t < y && y < B + t) return edge(alongX, CropHit::BottomEdge, CropCursor::SizeVertical);
  if (T - t < y && y < T + t) return edge(alongX, CropHit::TopEdge, CropCursor::SizeVertical);
  if (L + 2 < x && x < R - 2 && T + 2 < y && y < B - 2) return {CropHit::Inside, CropCursor::Move};
  return {CropHit::Outside, CropCursor::Arrow};
}

QRect fitImageRect(int w, int h, int cw, int ch) {
  if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return {};
  int dw = 0, dh = 0;
  // The image takes the full width when it is wider in proportion, else the full height. Example:
  // 800 x 600 in 441 x 311 compares 1.81 with 1.93, giving dw = floor(414.67) = 414, dh = 311 and
  // left = 13.5 rounded to even = 14.
  if (double(w) / cw > double(h) / ch) {
    dw = cw;
    dh = int(std::floor(double(cw) * h / w));
  } else {
    dw = int(std::floor(double(ch) * w / h));
    dh = ch;
  }
  const int left = int(roundToEven((cw - dw) / 2.0));
  const int top = int(roundToEven((ch - dh) / 2.0));
  return QRect(left, top, dw, dh);
}

double roundTo4(double v) { return double(roundToEven(v * 10000.0)) / 10000.0; }

std::optional<DibRect> mapCropToImage(const CropRect& r, const QRect& imageRect, int W, int H) {
  if (imageRect.width() <= 0 || imageRect.height() <= 0 || W <= 0 || H <= 0) return std::nullopt;
  const double left = double(roundToEven(r.left - imageRect.left()));
  const double top = double(roundToEven(r.top - imageRect.top()));
  const double right = left + r.width;
  const double bottom = top + r.height;
  // For imageRect (14, 0, 414, 311) and an image 800 wide, fx = 1.9324, so a left offset of 156
  // maps to 301.45, rounded to 301.
  const double fx = roundTo4(double(W) / imageRect.width());
  const double fy = roundTo4(double(H) / imageRect.height());
  DibRect out;
  out.left = int(std::max<std::int64_t>(roundToEven(left * fx), 0));
  out.top = int(std::max<std::int64_t>(roundToEven(top * fy), 0));
  out.right = int(std::min<std::int64_t>(roundToEven(right * fx), W));
  out.bottom = int(std::min<std::int64_t>(roundToEven(bottom * fy), H));
  if (out.right <= out.left || out.bottom <= out.top) return std::nullopt;
  return out;
}

void CropModel::synch(QSize shown) {
  imageRect_ = fitImageRect(shown.width(), shown.height(), kAreaWidth, kAreaHeight);
  rect_.left = (kAreaWidth - rect_.width) / 2.0;
  rect_.top = (kAreaHeight - rect_.height) / 2.0;
}

CropCursor CropModel::press(double x, double y) {
  pressed_ = true;
  pressX_ = x;
  pressY_ = y;
  atPress_ = rect_;
  // Uses the tolerance the last move left; after release it is 0 until a move restores it, and
  // then no edge is grabbed. A held edge widens it to 16 so that later moves keep finding that
  // edge.
  const CropHitResult r = HitTestCropRect(rect_, x, y, t_);
  edgeHeld_ = r.hit != CropHit::Inside && r.hit != CropHit::Outside;
  t_ = edgeHeld_ ? kHeldTolerance : kHoverTolerance;
  return r.cursor;
}

CropCursor CropModel::move(double x, double y, bool leftHeld) {
  if (t_ == 0) t_ = kHoverTolerance;
  const CropHitResult r = HitTestCropRect(rect_, x, y, t_);
  if (!leftHeld || !pressed_) return r.cursor;
  // Offsets from the press point are applied to the rectangle as it was at press, so moves do not
  // accumulate. Each move re-tests the hit; an edge resizes only if one was grabbed at press, and
  // only while its side stays above 0.
  const double dx = x - pressX_;
  const double dy = y - pressY_;
  switch (r.hit) {
    case CropHit::Inside:
      rect_.left = atPress_.left + dx;
      rect_.top = atPress_.top + dy;
      break;
    case CropHit::LeftEdge:
      if (edgeHeld_ && atPress_.width - dx > 0) {
        rect_.left = atPress_.left + dx;
        rect_.width = int(atPress_.width - dx);
      }
      break;
    case CropHit::RightEdge:
      if (edgeHeld_ && atPress_.width + dx > 0) rect_.width = int(atPress_.width + dx);
      break;
    case CropHit::TopEdge:
      if (edgeHeld_ && atPress_.height - dy > 0) {
        rect_.top = atPress_.top + dy;
        rect_.height = int(atPress_.height - dy);
      }
      break;
    case CropHit::BottomEdge:
      if (edgeHeld_ && atPress_.height + dy > 0) rect_.height = int(atPress_.height + dy);
      break;
    case CropHit::Outside:
      break;
  }
  return r.cursor;
}

CropCursor CropModel::release() {
  pressed_ = false;
  edgeHeld_ = false;
  t_ = 0;
  return CropCursor::Arrow;
}

namespace {

// The new start of a side resized about its centre.
double recentred(double start, int side, int newSide) {
  // Example: start 170.5 and side 100 give centre 220 (220.5 to even); a new side of 102 starts at
  // 169, one of 101 at 169.5.
  const double c = double(roundToEven(side / 2.0 + start));
  return c - newSide / 2.0;
}

}  // namespace

bool CropModel::key(int qtKey, bool shift, bool ctrl, bool alt) {
  if (qtKey != Qt::Key_Up && qtKey != Qt::Key_Down && qtKey != Qt::Key_Left &&
      qtKey != Qt::Key_Right)
    return false;
  const bool vertical = qtKey == Qt::Key_Up || qtKey == Qt::Key_Down;
  if (shift && !ctrl && !alt) {
    const bool grow = qtKey == Qt::Key_Down || qtKey == Qt::Key_Right;
    int& side = vertical ? rect_.height : rect_.width;
    double& start = vertical ? rect_.top : rect_.left;
    const int area = vertical ? kAreaHeight : kAreaWidth;
    // A side grows only while below area - 2 and shrinks only while above 3.
    if (grow ? side < area - 2 : side > 3) {
      const int newSide = side + (grow ? 2 : -2);
      start = recentred(start, side, newSide);
      side = newSide;
    }
    return true;
  }
  int s = 2;
  if (ctrl && !shift && !alt) s = 8;
  if (alt && !shift && !ctrl) s = 1;
  // At least s + 8 pixels of the rectangle stay inside the area after the move.
  const double keep = s + 8;
  switch (qtKey) {
    case Qt::Key_Up:
      // With s = 2, Up needs the new bottom at 10 or more, and Down needs the new top at 301 or
      // less.
      if (rect_.top - s + rect_.height >= keep) rect_.top -= s;
      break;
    case Qt::Key_Down:
      if (rect_.top + s <= kAreaHeight - keep) rect_.top += s;
      break;
    case Qt::Key_Left:
      if (rect_.left - s + rect_.width >= keep) rect_.left -= s;
      break;
    default:
      if (rect_.left + s <= kAreaWidth - keep) rect_.left += s;
      break;
  }
  return true;
}

void CropModel::setWidthField(int value) {
  if (value <= 0) return;
  rect_.left = recentred(rect_.left, rect_.width, value);
  rect_.width = value;
}

void CropModel::setHeightField(int value) {
  if (value <= 0) return;
  rect_.top = recentred(rect_.top, rect_.height, value);
  rect_.height = value;
}

void CropModel::swapSides() {
  const double left = rect_.left, top = rect_.top;
  const int w = rect_.width, h = rect_.height;
  // Each setter resizes about its centre; restoring the corner afterwards leaves only the sizes
  // swapped.
  setWidthField(h);
  setHeightField(w);
  rect_.left = left;
  rect_.top = top;
}

bool CropModel::sizeAcceptable() const {
  // Before synch, imageRect_ has width 0, so no rectangle passes.
  return rect_.width >= kMinSide && rect_.height >= kMinSide && rect_.width <= imageRect_.width() &&
         rect_.height <= imageRect_.height();
}

}  // namespace corvane8
