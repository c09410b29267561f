/*
 * Builds the geometry of the tab-shaped window frame from the style's metrics and the window size,
 * then answers questions about points in it. ComputeTabPolygon fills a TabPolygon, and every other
 * function reads its X, Y, W and H. The button rectangles and glyphs hang off X. tabButtonAt and
 * frameEdgesAt classify a point against X and Y, and frameClientRect sits below Y. TabButtonClick
 * holds the pressed button between a press and its release, so only a release on that same button
 * acts.
 */
#include "mainwin/tab_frame.h"

#include <algorithm>
#include <cmath>

namespace corvane8 {

namespace {

// The left edge of button 0, 1 or 2: the three sit side by side, ending 4 pixels inside the tab.
int buttonLeft(const TabPolygon& tab, TabButton button) {
  // Worked example with X = 200: minimise starts at 160, maximise at 172 and close at 184, so
  // close ends at 196.
  return tab.X - 40 + kTabButtonWidth * static_cast<int>(button);
}

// A rectangle given by its edges, right and bottom exclusive.
QRect edges(int left, int top, int right, int bottom) {
  // QRect takes a width and height, so an exclusive right and bottom become plain differences;
  // edges(160, 5, 172, 22) is 12 by 17 pixels.
  return {left, top, right - left, bottom - top};
}

}  // namespace

QRegion TabPolygon::region() const {
  // Only P0 to P5 build the polygon; P6 repeats P0, and a polygon region is closed anyway.
  const QPolygon outline(QList<QPoint>(points.begin(), points.begin() + 6));
  return QRegion(outline, Qt::OddEvenFill);
}

TabPolygon ComputeTabPolygon(const FrameMetrics& m, double captionTextWidth, QSize window) {
  TabPolygon t;
  // Example: frameWidth 4, buttonWidth 18 and a caption 100.4 pixels wide give 4 + 72 + 100.4,
  // rounded to 176. A negative text width counts as 0, so the tab is never narrower than the frame
  // plus four buttons.
  t.X = static_cast<int>(
      std::lround(m.frameWidth + 4.0 * m.buttonWidth + std::max(0.0, captionTextWidth)));
  // With the default metrics Y is 18 + 4 - 2 = 20.
  t.Y = m.captionHeight + m.frameHeight - 2;
  t.W = window.width();
  t.H = window.height();
  // The outline runs along the top to the tab's right edge, down to the tab's bottom, out to the
  // window's right side, down, across the bottom and back up, so the corner beside the tab is cut
  // away.
  t.points = {QPoint(0, 0),     QPoint(t.X, 0), QPoint(t.X, t.Y), QPoint(t.W, t.Y),
              QPoint(t.W, t.H), QPoint(0, t.H), QPoint(0, 0)};
  return t;
}

QRect tabButtonRect(const TabPolygon& tab, TabButton button) {
  if (button == TabButton::None) return {};
  const int left = buttonLeft(tab, button);
  return edges(left, kTabButtonTop, left + kTabButtonWidth, kTabButtonBottom);
}

QRect tabButtonGlyph(const TabPolygon& tab, TabButton button, TabLook look) {
  if (button == TabButton::None) return {};
  // c shifts the glyph one pixel right and down when sunken. For minimise at left 160, raised
  // gives edges(162, 14, 170, 20) and sunken gives edges(163, 15, 171, 21).
  const int c = look == TabLook::Sunken ? 1 : 0;
  const int left = buttonLeft(tab, button);
  const int right = left + kTabButtonWidth;
  switch (button) {
    case TabButton::Minimise:
      return edges(left + c + 2, c + 14, right + c - 2, c + 20);
    case TabButton::Maximise:
      return edges(left + c + 2, c + 7, right + c - 2, 2 * c + 13);
    case TabButton::Close:
      return edges(left + c + 2, c + 10, right + c - 2, 18 - 2 * (1 - c));
    case TabButton::None:
      break;
  }
  return {};
}

TabButton tabButtonAt(const TabPolygon& tab, QPoint p) {
  // Points on row 0 or at or below the tab's bottom are on no button. The strict comparisons leave
  // each button's left edge pixel unowned: with X = 200, x = 172 hits nothing and x = 173 hits
  // maximise.
  if (p.y() <= 0 || p.y() >= tab.Y) return TabButton::None;
  for (TabButton b : {TabButton::Minimise, TabButton::Maximise, TabButton::Close}) {
    const int left = buttonLeft(tab, b);
    if (p.x() > left && p.x() < left + kTabButtonWidth) return b;
  }
  return TabButton::None;
}

QRect frameClientRect(const TabPolygon& tab, const FrameMetrics& m) {
  // The body's top border is the two raised lines at Y and Y + 1.
  return edges(m.frameWidth, tab.Y + 2, tab.W - m.frameWidth, tab.H - m.frameHeight);
}

Qt::Edges frameEdgesAt(const TabPolygon& tab, const FrameMetrics& m, QPoint p) {
  const int x = p.x();
  const int y = p.y();
  if (x < 0 || y < 0 || x >= tab.W || y >= tab.H) return {};
  if (x >= tab.X && y < tab.Y) return {};  // cut away beside the tab
  const int corner = m.captionHeight;
  // Left of the tab, the top edge is the window's top with a band of frameHeight. Beside the tab,
  // it is the body's top at Y with a 2-pixel band for its two raised lines.
  const int top = x < tab.X ? 0 : tab.Y;  // the top edge here
  const int topBand = x < tab.X ? m.frameHeight : 2;
  Qt::Edges e;
  const bool nearLeft = x < m.frameWidth;
  const bool nearRight = x >= tab.W - m.frameWidth;
  const bool nearTop = y < top + topBand;
  const bool nearBottom = y >= tab.H - m.frameHeight;
  // Corners reach a caption height along each side. With captionHeight 18 and frameWidth 4, the
  // point (10, 2) is in the top band and left of 18, so it grabs Left and Top.
  if (nearLeft || (x < corner && (nearTop || nearBottom))) e |= Qt::LeftEdge;
  if (nearRight || (x >= tab.W - corner && (nearTop || nearBottom))) e |= Qt::RightEdge;
  if (nearTop || (y < top + corner && (nearLeft || nearRight))) e |= Qt::TopEdge;
  if (nearBottom || (y >= tab.H - corner && (nearLeft || nearRight))) e |= Qt::BottomEdge;
  return e;
}

bool TabButtonClick::press(const TabPolygon& tab, QPoint p) {
  // A press off every button stores None, so an earlier press can never survive into this click.
  pressed_ = tabButtonAt(tab, p);
  return pressed_ != TabButton::None;
}

TabButton TabButtonClick::release(const TabPolygon& tab, QPoint p) {
  const TabButton pressed = pressed_;
  // The press is cleared before the comparison, so every release restores the raised look, whether
  // or not it triggers the button.
  pressed_ = TabButton::None;
  return pressed != TabButton::None && tabButtonAt(tab, p) == pressed ? pressed : TabButton::None;
}

}  // namespace corvane8
