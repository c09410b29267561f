#pragma once
// The one display surface that the preview pane and the full-screen viewer share: the decoded
// source image, kept so that a fit, zoom or pane-size change does not decode the file again, and
// the image rendered from it at the size it is shown. Where the surface goes in a pane (centred
// when smaller, clipped and panned when larger) is a Placement. Widget-free: panes draw the
// surface with a QPainter.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>

#include "base/modes.h"
#include "base/settings.h"
#include "imaging/dib.h"
#include "viewer/zoom.h"

class QPainter;

namespace corvane8 {

// Which part of the surface goes where in the pane.
struct Placement {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t destLeft = 0;
  std::int32_t destTop = 0;
  std::int32_t srcLeft = 0;
  std::int32_t srcTop = 0;
  bool operator==(const Placement&) const = default;
};

// left and top are the pan offset (the image pixel at the pane's top left corner); right and
// bottom the image's extent. For the quick look, the picture's rectangle in the pane.
struct ViewRectangle {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const ViewRectangle&) const = default;
};

// Above this many pixels the zoomed image is not rendered whole: the surface holds only the part a
// pane shows and follows the pan (a 24-megapixel photograph at zoom 10 would take almost 10 GB).
inline constexpr std::int64_t kWholeSurfacePixels = std::int64_t(1) << 22;

struct DisplaySurface {
  // The rendered image (RGB32), or the part of it at surfaceOrigin; null when there is no surface.
  // Every position outside this struct (ViewRect, Placement, parts) is in the whole image's pixels.
  QImage surface;
  QImage original;  // the unadjusted copy the image adjustments keep; null otherwise
  std::int32_t PaneW = 0, PaneH = 0;
  std::int32_t ImageW = 0, ImageH = 0;  // the whole zoomed image, whatever the surface holds
  ViewRectangle ViewRect;
  Dib hSourceDib;                  // the decoded source; null when none
  std::uint64_t sourceHandle = 0;  // changes with every source loaded; 0 when none
  // Where the surface's first pixel lies in the zoomed image; (0, 0) for a whole surface.
  QPoint surfaceOrigin;
  // True when the surface holds only a part, rendered from the source of handle renderedFrom.
  bool partial = false;
  std::uint64_t renderedFrom = 0;

  bool hasSurface() const { return !surface.isNull(); }
  QRect surfaceRect() const { return QRect(surfaceOrigin, surface.size()); }

  // Renders `path` (or, for an empty path, the cached source) fitted to a paneW x paneH pane in
  // `mode` at `zoom` (the zoom acts only in FitMode::Normal). Decodes the file only when no source is
  // cached: a path given while a source is cached renders the cached one, so callers release the
  // source when the selection moves to another file. A new decode gets a new sourceHandle.
  // Below zoom 1 with E_Quality the image library scales; otherwise a nearest-neighbour stretch
  // (each surface pixel takes the source pixel under its centre). A side that rounds to 0 is
  // rendered 1 pixel wide. A stretched image of more than kWholeSurfacePixels is rendered only
  // where the pane shows it, centred (a partial surface); holdPart renders more as the view moves.
  // False, with no surface, when no source could be had, for an empty source, or when a whole
  // surface would be larger than dibPixelLimit() pixels; the source stays cached then. ViewRect
  // is not touched: the caller presents the result (PresentSurface), which re-centres the pan
  // offset.
  bool RenderFitted(const QString& path, int paneW, int paneH, FitMode mode, ZoomValue zoom,
                    const Settings& settings);

  // The quick look: the image fitted to two thirds of the pane, centred; ViewRect is the picture's
  // rectangle in the pane, and ImageW/H and PaneW/H are both the picture's size. False when the
  // file cannot be loaded or the pane is too small to hold a picture (nothing changes then).
  bool RenderFramed(const QString& path, int paneW, int paneH, const Settings& settings);

  // Reads PaneW, PaneH, ImageW, ImageH; resets ViewRect to the centred pan offset and the extent.
  Placement ComputePlacement();
  // Resets the pan offset for the current pane size without drawing.
  void CentreView();
  void ReleaseSurface();
  void ReleaseSource();
  // Where the pixel at the pan offset lands in the pane: centred (halves to even) along an axis
  // whose pan offset is 0, at the pane's edge along one that is panned.
  QPoint viewOrigin() const;
  // Makes the surface hold `part` of the zoomed image, as far as the image reaches. A partial
  // surface moves as little as it must (growing to the part's size when that is larger), keeping
  // the pixels it has and rendering the newly covered ones from the cached source. False when the
  // part cannot be had: no surface, or the source it was rendered from is gone; the surface then
  // stays as it was.
  bool holdPart(const QRect& part);
  // Copies `part` of the zoomed image to `to` (holdPart first); whatever of it lies outside the
  // image or cannot be had is left as it was.
  void drawPart(QPainter& painter, QPoint to, const QRect& part);
  // `placement` (in the zoomed image's pixels) as it addresses the surface, after holding its part.
  Placement onSurface(const Placement& placement);
  // Takes a source decoded elsewhere (off the window's thread) as the cached one, with a new
  // handle; a null one just releases the cached source.
  void adoptSource(Dib source);
};

// `source` stretched (nearest neighbour, as the surface is) to w x h as an RGB32 image; null when
// it cannot be made.
QImage stretchedImage(const Dib& source, int w, int h);

// Copies `part` of `from` to `to`; whatever of it lies outside the image is left as it was.
void copyPart(QPainter& painter, const QImage& from, QPoint to, const QRect& part);

// Fills the pane outside the placed image with `viewColour`: bands as wide as the left offset on
// both sides and as high as the top offset above and below, so where the spare width or height is
// odd the last column or row of the pane is left to the widget's own background.
void PaintMargins(QPainter& painter, const Placement& placement, const QColor& viewColour);

// Presenting without a transition: margins (when the image does not start at the pane's corner),
// then the placed part of the surface. The surface must hold that part, as it does after a render
// and its ComputePlacement.
void DrawPlaced(QPainter& painter, const DisplaySurface& surface, const Placement& placement,
                const QColor& viewColour);

// Draws the quick look rendered by RenderFramed: the purple-grey frame with its edges and the
// picture in it.
void DrawFramed(QPainter& painter, const DisplaySurface& surface);

// One mosaic cell: the image fitted into `rect` (FitAuto), centred, with a raised edge around the
// whole rectangle. Draws nothing when the file cannot be loaded.
void DrawCellFitted(const QString& path, QPainter& painter, const QRect& rect,
                    const Settings& settings);

// DrawCellFitted in two halves, so that the decoding can run off the window's thread:
// RenderCellFitted loads and fits the picture (thread-safe), DrawCellPicture draws it.
struct CellPicture {
  bool loaded = false;  // false: the file could not be loaded and nothing is drawn
  QImage picture;       // null when the cell is too small for a picture (the edge is still drawn)
};
CellPicture RenderCellFitted(const QString& path, QSize cell, const Settings& settings);
void DrawCellPicture(QPainter& painter, const QRect& rect, const CellPicture& cell);

}  // namespace corvane8
