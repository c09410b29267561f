/*
 * Turns the client size, the folder splitter's place, the tree/list ratio and the thumbnail
 * strip's width into the rectangles of the panes, the scroll column and the band's buttons and
 * boxes. Each function is independent and keeps no state, so they can be called in any order.
 */
#include "mainwin/main_layout.h"

#include <cmath>

namespace corvane8 {

namespace {

constexpr int kStepButtonHeight = 33;
constexpr int kScrollBarTop = 63;
constexpr int kScrollBarShorter = 103;  // VScr1 is ch - 103 high
constexpr int kLowerStepFromBottom = 56;
constexpr int kSearchTop = 3;
constexpr int kPathTop = 27;
constexpr int kWideBand = 800;
constexpr int kNarrowBand = 640;
constexpr int kBoxesNeedWidth = 490;

// Rounds to the nearest integer, with ties going to even under the default rounding mode.
int px(double v) { return static_cast<int>(std::lrint(v)); }

}  // namespace

std::optional<MainLayout::Panes> MainLayout::panes(int cw, int ch, int x, double r, int T) {
  const int H = contentHeight(ch);
  if (H < kMinContentHeight) return std::nullopt;
  // The base is never narrower than the thumbnail strip, even when the splitter sits far to the
  // right.
  const int R = std::max(cw - x - 6, T);
  Panes p;
  p.splitX = {x, kBandHeight, kSplitterWidth, H};
  const int columnWidth = x == 0 ? 0 : x - 1;
  p.tree = {2, kBandHeight, columnWidth, px(H * r)};
  // 51 is the band (46) plus one splitter (5). Example: ch = 600 and r = 0.5 give H = 534, a tree
  // 267 high, and a list from 318 that is 263 high.
  const int listTop = px(H * r + 51);
  const int listHeight = px((1 - r) * H - 4);
  if (listHeight > 1) p.list = {2, listTop, columnWidth, listHeight};
  p.splitY = {2, listTop - kSplitterWidth, x, kSplitterWidth};
  p.splitYBar = {2, listTop - kSplitterWidth, x <= 2 ? 0 : x - 2, kSplitterWidth};
  p.base = {x + kSplitterWidth, kBandHeight, R, H};
  return p;
}

MainLayout::ScrollColumn MainLayout::scrollColumn(int cw, int ch) {
  const int left = cw - kScrollColumn;
  ScrollColumn c;
  c.bar = {left, kScrollBarTop, kScrollColumn, std::max(0, ch - kScrollBarShorter)};
  c.steps[0] = {left, kBandHeight, kScrollColumn, kStepButtonHeight};
  c.steps[1] = {left, ch - kLowerStepFromBottom, kScrollColumn, kStepButtonHeight};
  return c;
}

std::array<int, MainLayout::kButtonCount> MainLayout::buttonLefts(int cw, int bw) {
  std::array<int, kButtonCount> lefts{};
  for (int i = 0; i < kButtonCount; ++i) {
    if (cw > kWideBand) {
      lefts[static_cast<std::size_t>(i)] = kBandLeft + i * (bw + 5);
    } else if (cw > kNarrowBand) {
      // For cw = 720, d = 2 and the buttons stand bw + 2 apart; d reaches at most 3, at cw = 641.
      const int d = (kWideBand - cw) / 40;
      lefts[static_cast<std::size_t>(i)] = kBandLeft + i * (bw - d + 4);
    } else {
      lefts[static_cast<std::size_t>(i)] = kBandLeft + i * (bw - 12);
    }
  }
  return lefts;
}

MainLayout::Boxes MainLayout::bandBoxes(int cw, QRect lastButton, int searchHeight,
                                        int pathHeight) {
  const int L = lastButton.x();
  const int W = lastButton.width();
  // On a narrow client the boxes shrink to 1 pixel wide rather than to a negative width.
  const int V = cw > kBoxesNeedWidth ? cw - (L + W) - 2 : 1;
  return {{L + W - 2, kSearchTop, V, searchHeight}, {L + W, kPathTop, V, pathHeight}};
}

}  // namespace corvane8
