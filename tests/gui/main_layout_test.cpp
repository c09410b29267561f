// The main window's pixel layout without a window: a few client sizes and splitter places, and
// the rectangles they give.

#include "mainwin/main_layout.h"

#include <gtest/gtest.h>

namespace corvane8 {
namespace {

// Checks MainLayout's geometry functions against expected rectangles, so the main window's pixel
// layout can be tested without any widget. Each table case gives panes a client size, the vertical
// splitter's x, the tree-to-list ratio and the thumbnail strip width. It checks every rectangle of
// the optional result, then feeds the base's width and height to preview. The other tests cover
// where the strip sits, the scroll column, the band's button lefts and its search and path boxes.
TEST(MainLayout, PanesFollowTheClientTheSplitterTheRatioAndTheThumbnailStrip) {
  struct Case {
    const char* what;
    int cw, ch, x;
    double ratio;
    int strip;
    QRect tree, list, splitY, splitYBar, base, preview;
  };
  // Traced on the first case: the content is 640 - 66 = 574 high from y 46, so the tree gets 0.5 *
  // 574 = 287 and splitY starts at 46 + 287 = 333. The base is 1000 - 305 - 1 = 694 wide, leaving
  // 694 - 110 = 584 for the preview. In the narrow case 0.25 * 234 = 58.5 gives 58; in the last,
  // 0.95 * 50 = 47.5 gives 48.
  const Case cases[] = {
      {"a wide window",
       1000,
       640,
       300,
       0.5,
       110,
       {2, 46, 299, 287},
       {2, 338, 299, 283},
       {2, 333, 300, 5},
       {2, 333, 298, 5},
       {305, 46, 694, 574},
       {0, 0, 584, 574}},
      // Halves round to even; the base keeps the strip's width and the preview gets nothing.
      {"a narrow window",
       400,
       300,
       352,
       0.25,
       110,
       {2, 46, 351, 58},
       {2, 110, 351, 172},
       {2, 105, 352, 5},
       {2, 105, 350, 5},
       {357, 46, 110, 234},
       {0, 0, 0, 234}},
      {"the folder pane at the left edge",
       800,
       600,
       0,
       0.5,
       0,
       {2, 46, 0, 267},
       {2, 318, 0, 263},
       {2, 313, 0, 5},
       {2, 313, 0, 5},
       {5, 46, 794, 534},
       {0, 0, 794, 534}},
      // A list of one pixel or less is not placed.
      {"the tree taking nearly all",
       600,
       116,
       200,
       0.95,
       0,
       {2, 46, 199, 48},
       {},
       {2, 93, 200, 5},
       {2, 93, 198, 5},
       {205, 46, 394, 50},
       {0, 0, 394, 50}},
  };
  for (const Case& c : cases) {
    const auto p = MainLayout::panes(c.cw, c.ch, c.x, c.ratio, c.strip);
    ASSERT_TRUE(p) << c.what;
    // splitX is checked apart from the table because it is 5 wide at the case's x in every case,
    // from y 46 down to 20 rows above the client's bottom.
    EXPECT_EQ(p->splitX, QRect(c.x, 46, 5, c.ch - 66)) << c.what;
    EXPECT_EQ(p->tree, c.tree) << c.what;
    EXPECT_EQ(p->list, c.list) << c.what;
    EXPECT_EQ(p->splitY, c.splitY) << c.what;
    EXPECT_EQ(p->splitYBar, c.splitYBar) << c.what;
    EXPECT_EQ(p->base, c.base) << c.what;
    EXPECT_EQ(MainLayout::preview(p->base.width(), c.strip, p->base.height()), c.preview) << c.what;
  }
  // Under fifty pixels of content nothing is laid out.
  EXPECT_FALSE(MainLayout::panes(600, 115, 200, 0.5, 0));
  EXPECT_EQ(MainLayout::statusBar(600, 115), QRect(0, 95, 600, 20));
}

TEST(MainLayout, TheStripSitsRightOfThePreviewOrFillsTheBaseAlone) {
  // With the preview shown the strip is the base's right 110 pixels, 694 - 110 = 584, the
  // preview's width in the first case; without it the strip fills the base.
  EXPECT_EQ(MainLayout::thumbStripIn(694, 110, true).left, 584);
  EXPECT_EQ(MainLayout::thumbStripIn(694, 110, true).width, 110);
  EXPECT_EQ(MainLayout::thumbStripIn(694, 110, false).left, 0);
  EXPECT_EQ(MainLayout::thumbStripIn(694, 110, false).width, 694);
}

TEST(MainLayout, TheScrollColumnAndTheBandFollowTheClientsWidth) {
  const MainLayout::ScrollColumn column = MainLayout::scrollColumn(1000, 640);
  EXPECT_EQ(column.bar, QRect(982, 63, 18, 537));
  EXPECT_EQ(column.steps[0], QRect(982, 46, 18, 33));
  EXPECT_EQ(column.steps[1], QRect(982, 584, 18, 33));

  struct Case {
    int cw, step;  // the distance between two buttons' left edges
  };
  // In each case the first button is at 148 and the gap narrows with the client: 53 down to 801,
  // then 50, 49, and 36 at 640.
  for (const Case& c :
       {Case{1000, 53}, Case{801, 53}, Case{700, 50}, Case{641, 49}, Case{640, 36}}) {
    const auto lefts = MainLayout::buttonLefts(c.cw, 48);
    for (int i = 0; i < MainLayout::kButtonCount; ++i)
      EXPECT_EQ(lefts[static_cast<std::size_t>(i)], 148 + i * c.step) << c.cw << " button " << i;
  }
  const MainLayout::Boxes wide = MainLayout::bandBoxes(1000, QRect(519, 1, 68, 44), 22, 17);
  EXPECT_EQ(wide.search, QRect(585, 3, 411, 22));
  EXPECT_EQ(wide.path, QRect(587, 27, 411, 17));
  EXPECT_EQ(MainLayout::bandBoxes(490, QRect(400, 1, 68, 44), 22, 17).search.width(), 1);
}

}  // namespace
}  // namespace corvane8
