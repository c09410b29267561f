#pragma once
// The drawing of the thumbnail grid: one cell surface that a thumbnail is decoded into, a row
// strip that keeps the drawn cells of the rows around the visible ones (so scrolling by one row
// decodes one row), and the painting of the visible cells, their frames, captions and the focus
// highlight into a box. Widget-free: it draws with a QPainter onto whatever the box shows.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "base/settings.h"
#include "thumbs/grid_metrics.h"

class QFontMetrics;
class QPainter;

namespace corvane8 {

// What the grid shows, in list order. Cell i is list item i + 1.
class GridContent {
 public:
  virtual ~GridContent() = default;
  virtual std::int32_t count() const = 0;
  virtual QString name(std::int32_t cell) const = 0;      // the item's text
  virtual QString caption2(std::int32_t cell) const = 0;  // the sub-item CaptionIndex + 1
  // The store's encoded thumbnail of list position `position` (1-based); fewer than 2 bytes
  // when it has none.
  virtual std::span<const std::uint8_t> slot(std::int32_t position) const = 0;
  // Fast Cache: the thumbnail read straight from the cache file; empty when missing. Only called
  // when fastCache() is true.
  virtual bool fastCache() const { return false; }
  virtual std::vector<std::uint8_t> cachedThumb(std::int32_t /*position*/) { return {}; }
};

// The view record of a box, as the grid layout fills it.
struct BoxView {
  std::int32_t viewWidth = 0;
  std::int32_t viewHeight = 0;
  std::int32_t contentHeight = 0;
  std::int32_t ScrollTop = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// left, top, right, bottom
struct FocusRectangle {
  std::int32_t left = -200, top = -200, right = -200, bottom = -200;
  bool operator==(const FocusRectangle&) const = default;
};

// One thumbnail box's state: its size, scroll offset and focus.
struct ThumbBoxState {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t FocusIndex = 0;
  FocusRectangle FocusRect;
  BoxView view;
};

// The grid's scroll bar (VScr1) as the drawing sees it. Values set by the drawing are program
// changes (the caller applies them with the tag "1").
struct GridScrollBar {
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t value = 0;
};

class ThumbGrid {
 public:
  ThumbGrid();
  ~ThumbGrid();

  void setSettings(const Settings& settings) { settings_ = settings; }
  const Settings& settings() const { return settings_; }
  // Which column the second caption line shows: 0 size, 1 date, 2 properties.
  std::int32_t CaptionIndex = 0;
  // The next PaintThumbGrid rebuilds the row strip from scratch.
  bool GridDirty = false;
  // Cleared by every PaintThumbGrid (a drag that ends before the next drawing is not committed).
  bool LayoutChanged = false;

  // PrepareThumbGrid's buffer part: release the buffers and make a new cell surface.
  void makeCellSurface();
  bool hasCellSurface() const { return !cell_.isNull(); }
  // Frees the row strip and the cell surface.
  void ReleaseThumbGrid();

  // Draws list item `position` (1-based) into the cell surface.
  void PaintCell(std::int32_t position, GridContent& content);

  // Draws the whole box (box.width x box.height) with the drawing offset `offset` (non-zero while
  // the grid is dragged). `boxFont` is the box's font (the caption font is made from it).
  // Updates box.view and, when the focused row changed, the scroll bar's value.
  void PaintThumbGrid(QPainter& painter, ThumbBoxState& box, std::int32_t offset,
                      GridContent& content, GridScrollBar& scroll, const QFont& boxFont);

  // Draws the focused cell's highlight, mark, edge and bold captions.
  void DrawFocusCell(QPainter& painter, const ThumbBoxState& box, std::int32_t offset,
                     GridContent& content, const QFont& boxFont);

  // For tests and the benchmark.
  const QImage& cellSurface() const { return cell_; }
  const QImage& rowStrip() const { return strip_; }
  std::int32_t stripTopRow() const { return stripTop_; }
  std::int64_t cellsPainted() const { return cellsPainted_; }  // PaintCell calls so far

 private:
  struct Frame;  // the geometry and colours of one drawing

  // Makes a row strip for `frame` (slots x TW wide, TH + caption band high), filled with the frame
  // colour; takes the caption font from `boxFont`. False when it cannot be had.
  bool makeStrip(const Frame& frame, const QFont& boxFont);
  bool stripFits(const Frame& frame) const;
  // Draws the cells of slots [first, first + count) for a strip whose top visible row is `top`
  // (slot k holds cell (top - 2)·C + k); slots whose cell is outside the list keep what they had.
  void fillSlots(const Frame& frame, std::int64_t top, std::int64_t first, std::int64_t count,
                 GridContent& content);
  // Moves the strip's content by `by` slots: left when negative, right when positive.
  void moveStrip(std::int64_t by);
  void SelectCaptionFont(const QFont& boxFont);
  void DrawStripCaption(QPainter& painter, const QFontMetrics& metrics, std::int32_t cell,
                        std::int32_t x, GridContent& content) const;
  void DrawCellFrame(QPainter& painter, const Frame& frame, std::int32_t x, std::int32_t y,
                     std::int32_t c, std::int32_t r) const;
  void DrawFocusCaption(QPainter& painter, const ThumbBoxState& box, std::int32_t offset,
                        GridContent& content, const QFont& boxFont) const;
  const QImage& focusMark();

  Settings settings_;
  QImage cell_;
  QImage strip_;
  std::int32_t stripTop_ = 0;
  std::int64_t stripSlots_ = 0;  // slots of the strip as made
  std::int64_t cellsPainted_ = 0;
  QFont captionFont_;
  QImage focusMark_;  // made on first use
};

// The first line of a caption: `text` when it is at most `limit` wide, else the longest prefix
// narrower than `limit` minus the width of "..." followed by "...", or "..." alone.
QString shortenCaption(const QString& text, int limit, const QFontMetrics& metrics);

// The focus highlight colour derived from ThumbColorFrame: black gives (120, 120, 120), white
// (155, 155, 155), (100, 100, 140) gives (0, 0, 0).
QColor focusHighlight(ColourRef thumbColorFrame);

}  // namespace corvane8
