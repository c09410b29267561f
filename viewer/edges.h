#pragma once
// The three-dimensional edges drawn around thumbnail cells, the quick look and mosaic cells: one
// or two one-pixel rings, light on the top and left, dark on the bottom and right when raised,
// the other way round when sunken. The rectangle's right and bottom are exclusive.

#include <QColor>
#include <QRect>

class QPainter;

namespace corvane8 {

enum class Edge {
  RaisedOuter,      // one ring: light grey over dark grey
  SoftRaisedOuter,  // one ring: white over dark grey
  SunkenOuter,      // one ring: grey over white
  Raised,           // two rings: RaisedOuter with white over grey inside it
  Sunken,           // two rings: grey over white, dark grey over light grey inside it
};

// The system's 3-D colours.
struct EdgeColours {
  QColor highlight{255, 255, 255};
  QColor light{227, 227, 227};
  QColor shadow{160, 160, 160};
  QColor darkShadow{105, 105, 105};
};

// Draws the edge along the inside of `r` (left, top, right exclusive, bottom exclusive).
void drawEdge(QPainter& painter, const QRect& r, Edge edge, const EdgeColours& colours = {});

// A rectangle from left, top, right and bottom with right and bottom exclusive.
inline QRect rectLTRB(int left, int top, int right, int bottom) {
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace corvane8
