// The crop dialog's geometry: hit tests, the mouse, the keys and their limits, the size fields,
// the size check and the mapping of the rectangle onto the image's pixels.

#include "editing/crop_model.h"

#include <gtest/gtest.h>

#include <Qt>

namespace corvane8 {
namespace {

TEST(CropHitTest, EdgesInsideOutsideAndTheBandBesideTheRectangle) {
  const CropRect r{100, 50, 200, 100};  // L 100, T 50, R 300, B 150
  struct Case {
    double x, y, t;
    CropHit hit;
    CropCursor cursor;
  };
  const Case cases[] = {
      {299, 100, 2, CropHit::RightEdge, CropCursor::SizeHorizontal},
      {101, 100, 2, CropHit::LeftEdge, CropCursor::SizeHorizontal},
      {200, 149, 2, CropHit::BottomEdge, CropCursor::SizeVertical},
      {200, 51, 2, CropHit::TopEdge, CropCursor::SizeVertical},
      {200, 100, 2, CropHit::Inside, CropCursor::Move},
      {400, 100, 2, CropHit::Outside, CropCursor::Arrow},
      // Strictly within t: exactly t away is not the edge.
      {302, 100, 2, CropHit::Outside, CropCursor::Arrow},
      {310, 100, 16, CropHit::RightEdge, CropCursor::SizeHorizontal},
      // On the right edge's line but above the rectangle: 0, which a drag takes as a move.
      {300, 20, 16, CropHit::Inside, CropCursor::SizeHorizontal},
      // The right edge is tested first: where both bands meet, it wins.
      {300, 150, 2, CropHit::RightEdge, CropCursor::SizeHorizontal},
      // Tolerance 0 (just after a release): only inside and outside.
      {300, 100, 0, CropHit::Outside, CropCursor::Arrow},
      {150, 100, 0, CropHit::Inside, CropCursor::Move},
      // The 2-pixel rim inside the outline is neither inside nor an edge at t = 0.
      {101.5, 100, 0, CropHit::Outside, CropCursor::Arrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " t=" << c.t);
    const CropHitResult got = HitTestCropRect(r, c.x, c.y, c.t);
    EXPECT_EQ(got.hit, c.hit);
    EXPECT_EQ(got.cursor, c.cursor);
  }
}

TEST(CropMouse, MoveResizeAndTheToleranceAfterARelease) {
  CropModel m;
  m.synch(QSize(400, 300));
  m.setRect({100, 50, 200, 100});
  // A drag from inside moves the rectangle.
  EXPECT_EQ(m.press(150, 100), CropCursor::Move);
  m.move(160, 95, true);
  EXPECT_EQ(m.rect(), (CropRect{110, 45, 200, 100}));
  m.release();
  EXPECT_EQ(m.tolerance(), 0);
  // The next move sets the hover tolerance again.
  m.move(0, 0, false);
  EXPECT_EQ(m.tolerance(), CropModel::kHoverTolerance);

  // Holding the right edge: the tolerance grows so a quick drag keeps the edge.
  m.setRect({100, 50, 200, 100});
  EXPECT_EQ(m.press(301, 100), CropCursor::SizeHorizontal);
  EXPECT_EQ(m.tolerance(), CropModel::kHeldTolerance);
  m.move(311, 100, true);
  EXPECT_EQ(m.rect(), (CropRect{100, 50, 210, 100}));
  m.release();

  // Holding the left edge: the pointer has to move first after a release (the tolerance is 0
  // until then, and no edge can be grabbed). The edge follows in steps within the tolerance.
  m.setRect({100, 50, 200, 100});
  EXPECT_EQ(m.press(100, 100), CropCursor::Arrow);
  m.release();
  m.move(100, 100, false);
  EXPECT_EQ(m.press(100, 100), CropCursor::SizeHorizontal);
  m.move(110, 100, true);
  m.move(125, 100, true);
  EXPECT_EQ(m.rect(), (CropRect{125, 50, 175, 100}));
  // A jump further than the tolerance leaves the edge: the point is inside, and the drag moves
  // the rectangle by the offset from the press.
  m.move(150, 100, true);
  EXPECT_EQ(m.rect(), (CropRect{150, 50, 175, 100}));
  m.release();
}

TEST(CropKeys, StepsLimitsAndResizesAboutTheCentre) {
  struct Case {
    CropRect start;
    int key;
    bool shift, ctrl, alt;
    CropRect expected;
  };
  const Case cases[] = {
      {{100, 100, 50, 50}, Qt::Key_Right, false, false, false, {102, 100, 50, 50}},
      {{100, 100, 50, 50}, Qt::Key_Left, false, true, false, {92, 100, 50, 50}},
      {{100, 100, 50, 50}, Qt::Key_Up, false, false, true, {100, 99, 50, 50}},
      {{100, 100, 50, 50}, Qt::Key_Down, true, true, false, {100, 102, 50, 50}},  // Ctrl+Shift: 2
      {{100, 100, 50, 50}, Qt::Key_Right, true, false, false, {99, 100, 52, 50}},
      {{100, 100, 50, 50}, Qt::Key_Up, true, false, false, {100, 101, 50, 48}},
      // Shrinking stops at 3, growing at the area's size - 2.
      {{100, 100, 3, 50}, Qt::Key_Left, true, false, false, {100, 100, 3, 50}},
      {{0, 100, 439, 50}, Qt::Key_Right, true, false, false, {0, 100, 439, 50}},
      // At least step + 8 pixels stay inside the area.
      {{-38, 100, 50, 50}, Qt::Key_Left, false, false, false, {-40, 100, 50, 50}},
      {{-39, 100, 50, 50}, Qt::Key_Left, false, false, false, {-39, 100, 50, 50}},
      {{100, 299, 50, 50}, Qt::Key_Down, false, false, false, {100, 301, 50, 50}},
      {{100, 300, 50, 50}, Qt::Key_Down, false, false, false, {100, 300, 50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " shift " << c.shift << " ctrl " << c.ctrl
                                    << " alt " << c.alt);
    CropModel m;
    m.setRect(c.start);
    EXPECT_TRUE(m.key(c.key, c.shift, c.ctrl, c.alt));
    EXPECT_EQ(m.rect(), c.expected);
  }
  CropModel m;
  EXPECT_FALSE(m.key(Qt::Key_A, false, false, false));

  // Sixty Ctrl+Right presses never bring the left edge within 16 pixels of the right edge.
  m.setRect({100, 100, 50, 50});
  for (int i = 0; i < 60; ++i) m.key(Qt::Key_Right, false, true, false);
  EXPECT_LE(m.rect().left, CropModel::kAreaWidth - 16);
  EXPECT_GT(m.rect().left, CropModel::kAreaWidth - 16 - 8);
}

TEST(CropFields, SwapKeepsTheCornerAndFieldsResizeAboutTheCentre) {
  CropModel m;
  m.setRect({100, 50, 200, 100});
  m.swapSides();
  EXPECT_EQ(m.rect(), (CropRect{100, 50, 100, 200}));
  m.setRect({100, 50, 200, 100});
  m.setWidthField(101);  // centre 200; 200 - 50.5
  EXPECT_EQ(m.rect(), (CropRect{149.5, 50, 101, 100}));
  m.setHeightField(0);  // not above 0: nothing
  EXPECT_EQ(m.rect().height, 100);
}

TEST(CropSize, SmallAndLargeRectanglesAreRefused) {
  CropModel m;
  m.synch(QSize(300, 600));  // a tall image: drawn 155 x 311
  ASSERT_EQ(m.imageRect(), QRect(143, 0, 155, 311));
  struct Case {
    int w, h;
    bool ok;
  };
  const Case cases[] = {
      {15, 40, false}, {16, 16, true}, {155, 311, true}, {156, 100, false}, {100, 312, false}};
  for (const Case& c : cases) {
    m.setRect({0, 0, c.w, c.h});
    EXPECT_EQ(m.sizeAcceptable(), c.ok) << c.w << " x " << c.h;
  }
  // "<>" on a wide rectangle over the tall image makes it too tall... and too wide before.
  m.setRect({0, 0, 200, 100});
  EXPECT_FALSE(m.sizeAcceptable());
  m.swapSides();
  EXPECT_TRUE(m.sizeAcceptable());
}

TEST(CropMapping, RatiosRoundToFourDecimalsAndProductsHalfToEven) {
  struct Case {
    CropRect r;
    QRect image;
    int W, H;
    DibRect expected;
  };
  const Case cases[] = {
      // 4000 / 437 = 9.15331... -> 9.1533: 10 -> 91.533 -> 92, 110 -> 1006.863 -> 1007.
      {{12, 0, 100, 100}, QRect(2, 0, 437, 328), 4000, 3000, {92, 0, 1007, 915}},
      // Partly outside the drawn image: clamped to its edges.
      {{-20, -10, 100, 100}, QRect(0, 0, 200, 100), 400, 200, {0, 0, 160, 180}},
      {{150, 50, 100, 100}, QRect(0, 0, 200, 100), 400, 200, {300, 100, 400, 200}},
      // Products round halves to the even neighbour: 1 * 2.5 -> 2, 3 * 2.5 = 7.5 -> 8.
      {{1, 0, 2, 1}, QRect(0, 0, 10, 10), 25, 10, {2, 0, 8, 1}},
  };
  for (const Case& c : cases) {
    const std::optional<DibRect> got = mapCropToImage(c.r, c.image, c.W, c.H);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->left, c.expected.left);
    EXPECT_EQ(got->top, c.expected.top);
    EXPECT_EQ(got->right, c.expected.right);
    EXPECT_EQ(got->bottom, c.expected.bottom);
  }
  // Wholly outside the image: nothing to cut.
  EXPECT_FALSE(mapCropToImage({300, 0, 50, 50}, QRect(0, 0, 200, 100), 400, 200));
  EXPECT_DOUBLE_EQ(roundTo4(4000.0 / 437), 9.1533);
}

TEST(CropFit, DrawnSizeAndCentring) {
  EXPECT_EQ(fitImageRect(4000, 3000, 441, 311), QRect(14, 0, 414, 311));
  EXPECT_EQ(fitImageRect(1000, 200, 441, 311), QRect(0, 112, 441, 88));
  EXPECT_EQ(fitImageRect(0, 10, 441, 311), QRect());
}

}  // namespace
}  // namespace corvane8
