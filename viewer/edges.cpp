/*
 * Draws bevelled borders one pixel per ring. drawEdge picks a colour pair for each Edge style and
 * hands it to ring, which paints the four sides with fillRect. The two-ring styles draw a second
 * ring one pixel inside the first.
 */
#include "viewer/edges.h"

#include <QPainter>

namespace corvane8 {

namespace {

// One ring: `topLeft` along the top and left, `bottomRight` along the bottom and right.
void ring(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  // Empty or inverted rectangles draw nothing, so the inner ring of a rectangle two pixels or less
  // across is skipped.
  if (r.width() < 1 || r.height() < 1) return;
  const int l = r.left(), t = r.top(), rr = r.left() + r.width() - 1, b = r.top() + r.height() - 1;
  p.fillRect(QRect(l, t, r.width(), 1), topLeft);
  p.fillRect(QRect(l, t, 1, r.height()), topLeft);
  // The bottom and right sides are painted last, so the top-right and bottom-left corners take the
  // bottomRight colour.
  p.fillRect(QRect(l, b, r.width(), 1), bottomRight);
  p.fillRect(QRect(rr, t, 1, r.height()), bottomRight);
}

}  // namespace

void drawEdge(QPainter& p, const QRect& r, Edge edge, const EdgeColours& c) {
  const QRect inner = r.adjusted(1, 1, -1, -1);
  switch (edge) {
    case Edge::RaisedOuter:
      ring(p, r, c.light, c.darkShadow);
      break;
    case Edge::SoftRaisedOuter:
      ring(p, r, c.highlight, c.darkShadow);
      break;
    case Edge::SunkenOuter:
      ring(p, r, c.shadow, c.highlight);
      break;
    case Edge::Raised:
      ring(p, r, c.light, c.darkShadow);
      ring(p, inner, c.highlight, c.shadow);
      break;
    case Edge::Sunken:
      ring(p, r, c.shadow, c.highlight);
      ring(p, inner, c.darkShadow, c.light);
      break;
  }
}

}  // namespace corvane8
