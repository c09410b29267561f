#pragma once
// The main window's pixel layout without widgets: from the client's size, the folder splitter's
// place, the tree/list ratio and the thumbnail strip's width, the rectangles of the panes below
// the band, of the band's buttons and boxes and of the scroll column. All in client pixels.

#include <QRect>

#include <algorithm>
#include <array>
#include <optional>

namespace corvane8 {

struct MainLayout {
  static constexpr int kBandHeight = 46;    // panes start below the top band
  static constexpr int kStatusHeight = 20;  // StatusBar1
  static constexpr int kScrollColumn = 18;  // VScr1's width
  static constexpr int kSplitterWidth = 5;
  static constexpr int kMinContentHeight = 50;
  // How far from the client's right edge the folder splitter may go: past the scroll column,
  // with some of the pane beside it left to see, so the splitter can always be grabbed again.
  static constexpr int kSplitXRightReach = 48;
  static constexpr int kBandLeft = 148;  // the buttons start right of the program's mark
  static constexpr int kButtonCount = 8;

  static int reachableSplitX(int x, int clientWidth) {
    return std::max(0, std::min(x, clientWidth - kSplitXRightReach));
  }
  // The height of the panes below the band (H).
  static int contentHeight(int clientHeight) { return clientHeight - kBandHeight - kStatusHeight; }
  static QRect statusBar(int clientWidth, int clientHeight) {
    return {0, clientHeight - kStatusHeight, clientWidth, kStatusHeight};
  }

  // The panes for the folder splitter at x (already within reach).
  struct Panes {
    QRect splitX;     // SplitX and Pic_SplitX
    QRect tree;       // Tvw_Dir
    QRect list;       // Lvw_Files; empty when the list would be one pixel high or less
    QRect splitY;     // SplitY
    QRect splitYBar;  // Pic_SplitY
    QRect base;       // Pic_Base
  };
  // Nothing when the content is under kMinContentHeight high: then nothing moves.
  static std::optional<Panes> panes(int clientWidth, int clientHeight, int x, double treeListRatio,
                                    int thumbStrip);

  // Inside Pic_Base (R wide, H high): the preview left of the thumbnail strip, or the strip alone.
  static QRect preview(int baseWidth, int thumbStrip, int height) {
    return {0, 0, std::max(0, baseWidth - thumbStrip), std::max(0, height)};
  }
  struct Strip {
    int left, width;
  };
  static Strip thumbStripIn(int baseWidth, int thumbStrip, bool preview) {
    return preview ? Strip{baseWidth - thumbStrip, thumbStrip} : Strip{0, baseWidth};
  }

  // The scroll column at the client's right edge: VScr1 and the two step buttons VScr0(0), VScr0(1).
  struct ScrollColumn {
    QRect bar;
    std::array<QRect, 2> steps;
  };
  static ScrollColumn scrollColumn(int clientWidth, int clientHeight);

  // The band: the buttons' left edges (closer together on a narrow client), and the search and
  // path boxes right of the last button. Nothing moves on a client no wider than kBandLeft.
  static std::array<int, kButtonCount> buttonLefts(int clientWidth, int buttonWidth);
  struct Boxes {
    QRect search;  // Txt_Filter
    QRect path;    // Lvw_DirHist
  };
  static Boxes bandBoxes(int clientWidth, QRect lastButton, int searchHeight, int pathHeight);
};

}  // namespace corvane8
