// The grid's focus arithmetic without a window: steps by the arrow, Home and End keys, the scroll
// that brings the focused row into view, and the cell under a click.

#include <gtest/gtest.h>

#include <optional>

#include "thumbs/grid_metrics.h"

namespace corvane8 {
namespace {

// Ten cells in rows of four:   0 1 2 3
//                              4 5 6 7
//                              8 9
TEST(GridFocus, StepsStayInsideTheGrid) {
  struct Case {
    std::int32_t focus;
    GridStep step;
    std::int32_t count;
    std::optional<std::int32_t> next;
  };
  const Case cases[] = {
      {0, GridStep::Left, 10, std::nullopt},
      {5, GridStep::Left, 10, 4},
      {4, GridStep::Left, 10, 3},  // back to the end of the row above
      {9, GridStep::Right, 10, std::nullopt},
      {3, GridStep::Right, 10, 4},
      {5, GridStep::Down, 10, 9},
      {6, GridStep::Down, 10, std::nullopt},  // nothing below in the short row
      {9, GridStep::Down, 10, std::nullopt},
      {3, GridStep::Up, 10, std::nullopt},
      {4, GridStep::Up, 10, 0},
      {9, GridStep::Up, 10, 5},
      {7, GridStep::Home, 10, 0},
      {2, GridStep::End, 10, 9},
      {0, GridStep::End, 0, 0},
      {0, GridStep::Right, 0, std::nullopt},
      {0, GridStep::Down, 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(steppedFocus(c.focus, c.step, c.count, 4), c.next)
        << "focus " << c.focus << " step " << int(c.step) << " count " << c.count;
}

TEST(GridFocus, TheFocusedRowIsScrolledIntoView) {
  constexpr std::int32_t kCH = 94, kBox = 300;
  struct Case {
    const char* what;
    std::int32_t scrollTop, row, expected;
  };
  const Case cases[] = {
      {"in view", 0, 1, 0},
      {"below, grid at the top: to the middle", 0, 5, 367},
      {"below, grid scrolled: bottom a quarter row above the edge", 100, 5, 287},
      {"above: 40 pixels below the top edge", 500, 2, 148},
      {"cut at the top: 40 pixels below the top edge", 100, 1, 54},
      {"the first row: the very top", 50, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scrollToFocusRow(c.scrollTop, c.row, kCH, kBox), c.expected) << c.what;
}

TEST(GridFocus, AClickFindsTheCellUnderIt) {
  constexpr std::int32_t kCW = 92, kCH = 94;
  struct Case {
    double x, y;
    std::int32_t scrollTop;
    std::optional<std::int32_t> cell;
  };
  const Case cases[] = {
      {10, 10, 0, 0},
      {100, 10, 0, 1},
      {10, 100, 0, 4},
      {10, 100, 94, 8},             // scrolled by a row
      {200, 190, 0, std::nullopt},  // below the last cell
      {10, 93.5, 0, 4},             // half pixels round to even
      {10, 92.5, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cellAt(c.x, c.y, c.scrollTop, 4, kCW, kCH, 10), c.cell)
        << c.x << "," << c.y << " +" << c.scrollTop;
}

}  // namespace
}  // namespace corvane8
