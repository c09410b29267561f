#pragma once
// The geometry of the main window's tab-shaped frame, without widgets: the outline (a tab as wide
// as the caption and its three buttons, on top of a body that spans the whole window), the buttons'
// rectangles and glyphs, which button a point is on, the edges a resize grabs, and the press and
// release of a tab button. Everything is in window pixels, the origin at the window's top-left
// corner.

#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <array>

namespace corvane8 {

// The frame measures the style gives: the sizing frame's width and height, the caption's height
// and a caption button's width.
struct FrameMetrics {
  int frameWidth = 4;
  int frameHeight = 4;
  int captionHeight = 18;
  int buttonWidth = 18;
};

enum class TabButton { None = -1, Minimise = 0, Maximise = 1, Close = 2 };
enum class TabLook { Raised, Sunken };

struct TabPolygon {
  // P0 to P6; the outline is P0 to P5, P6 closes it where it began.
  std::array<QPoint, 7> points{};
  int X = 0;  // the tab's right edge
  int Y = 0;  // the tab's bottom, where the body begins
  int W = 0;  // the window's outer width
  int H = 0;  // and height

  // The window's shape: inside P0..P5, alternate fill.
  QRegion region() const;
};

// The tab fits the caption's text (its width in the window's font) and four button widths beside
// the frame; the body below it is the whole window's width and height.
TabPolygon ComputeTabPolygon(const FrameMetrics& metrics, double captionTextWidth, QSize window);

// Each button is 12 by 17 pixels at the tab's right end: minimise, maximise or restore, close.
inline constexpr int kTabButtonWidth = 12;
inline constexpr int kTabButtonTop = 5;
inline constexpr int kTabButtonBottom = 22;  // exclusive
QRect tabButtonRect(const TabPolygon& tab, TabButton button);

// The button's glyph: the minimise bar, the small window, the close box. Pressed, it moves one pixel
// down and right.
QRect tabButtonGlyph(const TabPolygon& tab, TabButton button, TabLook look);

// The button a window point is on: a point on the tab, below the window's top edge, whose x falls
// strictly inside a button's span (the tab's whole height is the button's).
TabButton tabButtonAt(const TabPolygon& tab, QPoint windowPoint);

// The body's inner rectangle, where the window's own controls go: inside the sizing frame, below
// the tab.
QRect frameClientRect(const TabPolygon& tab, const FrameMetrics& metrics);

// Which of the window's edges a point grabs for resizing (none, one, or two at a corner): the sizing
// frame around the body and the tab's top edge. Corners take a caption height along each side.
Qt::Edges frameEdgesAt(const TabPolygon& tab, const FrameMetrics& metrics, QPoint windowPoint);

// A tab button's press and release: the button pressed is drawn sunken until the release, and only
// a release on the button that was pressed does its work.
class TabButtonClick {
 public:
  // True when the press is on a button: the window then does not start to move.
  bool press(const TabPolygon& tab, QPoint windowPoint);
  // The button whose work is to be done; None for a release elsewhere or without a press.
  TabButton release(const TabPolygon& tab, QPoint windowPoint);
  // The button drawn sunken, None when all are raised.
  TabButton sunken() const { return pressed_; }

 private:
  TabButton pressed_ = TabButton::None;
};

}  // namespace corvane8
