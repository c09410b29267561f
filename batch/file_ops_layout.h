#pragma once
// Where the batch dialog's controls go: its first size, what its grip may do, and the layout of a
// window made taller. Pixels throughout; heights that the grip compares are in twips (15 to the
// pixel).

#include <QRect>

namespace corvane8 {

struct FileOpsLayout {
  static constexpr int kWidth = 599;  // the window's first size
  static constexpr int kHeight = 319;
  static constexpr int kTwipsPerPixel = 15;
  static constexpr int kGripLimitTwips = 4771;   // a drag to this height or lower is refused
  static constexpr int kLayoutFromTwips = 4770;  // taller than this: laid out again
  static constexpr int kGripSize = 16;
  static constexpr int kPageLeft = 44;
  static constexpr int kPageBelowTabs = 22;
  static constexpr int kListLeft = 42;
  static constexpr int kTabStripHeight = 147;
  static constexpr int kTabStripWidth = 476;
  static constexpr int kPageWidth = 470;
  static constexpr int kPageHeight = 118;
  static constexpr int kButtonLeft = 522;
  static constexpr int kButtonWidth = 72;
  static constexpr int kButtonHeight = 23;
  static constexpr int kButtonGap = 1;
  static constexpr int kStripWidth = 40;
  static constexpr int kPictureWidth = 36;
  static constexpr int kPictureHeight = 120;
  static constexpr int kProgressLeft = 12;
  static constexpr int kProgressTop = 4;
  static constexpr int kProgressWidth = 16;

  struct Rects {
    QRect grip, tabStrip, page, list, ok, close, minimize, picture, stripLabel, progress;
  };

  static bool gripAllows(int windowHeight) {
    return windowHeight * kTwipsPerPixel > kGripLimitTwips;
  }
  static bool laysOut(int windowHeight) { return windowHeight * kTwipsPerPixel > kLayoutFromTwips; }

  static Rects compute(int clientWidth, int clientHeight) {
    Rects r;
    r.grip = QRect(clientWidth - kGripSize, clientHeight - kGripSize, kGripSize, kGripSize);
    const int t = clientHeight - kTabStripHeight - 3;
    r.tabStrip = QRect(kListLeft, t, kTabStripWidth, kTabStripHeight);
    r.page = QRect(kPageLeft, t + kPageBelowTabs, kPageWidth, kPageHeight);
    r.list = QRect(kListLeft, 0, kButtonLeft - kListLeft - 4, t - 2);
    r.ok = QRect(kButtonLeft, t + 20, kButtonWidth, kButtonHeight);
    r.close = r.ok.translated(0, kButtonHeight + kButtonGap);
    r.minimize = r.close.translated(0, kButtonHeight + kButtonGap);
    r.picture = QRect(2, clientHeight - 2 - kPictureHeight, kPictureWidth, kPictureHeight);
    r.stripLabel = QRect(0, 0, kStripWidth, r.picture.top() + 4);
    r.progress = QRect(kProgressLeft, kProgressTop, kProgressWidth, clientHeight - 50);
    return r;
  }
};

}  // namespace corvane8
