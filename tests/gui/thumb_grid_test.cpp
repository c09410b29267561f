// The thumbnail grid drawing: where cells, frames, fills, captions and the focus ring land in the
// box, how the row strip follows the scroll, and the caption and highlight rules.

#include "thumbs/grid_painter.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <cstdlib>
#include <functional>
#include <map>

#include <gmock/gmock.h>

#include "viewer/display_surface.h"

namespace corvane8 {
namespace {

constexpr QRgb kSentinel = 0xFFFF00FF;  // never painted by the grid in these tests

// 0x00BBGGRR
constexpr ColourRef ref(int r, int g, int b) { return ColourRef(r | (g << 8) | (b << 16)); }

Settings gridSettings(bool captions) {
  Settings s;
  s.ThumbW = 72;
  s.ThumbH = 54;
  s.MarginW = 10;
  s.MarginH = 20;
  s.ThumbColor = ref(200, 200, 200);
  s.ThumbColorFrame = ref(40, 60, 90);
  s.ThumbColorText = ref(250, 240, 10);
  s.ShowCaption = captions;
  return s;
}
constexpr int kCW = 92, kCH = 94;

// A colour of its own for every cell up to 65535; blue 0x55 keeps it apart from the fill colours.
QRgb cellColour(std::int64_t cell) { return qRgb(int(cell & 0xFF), int((cell >> 8) & 0xFF), 0x55); }

std::vector<std::uint8_t> encode(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format, quality));
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

QImage solid(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// The list as the grid sees it. Every cell's thumbnail is a small BMP (lossless) in its own colour,
// made when first asked for, so a cell that shows the wrong list item is caught by colour.
class FakeContent : public GridContent {
 public:
  explicit FakeContent(std::int32_t n) : n_(n) {}

  std::int32_t count() const override { return n_; }
  QString name(std::int32_t cell) const override {
    const auto it = names.find(cell);
    return it != names.end() ? it->second : QString();
  }
  QString caption2(std::int32_t cell) const override {
    const auto it = captions2.find(cell);
    return it != captions2.end() ? it->second : QString();
  }
  std::span<const std::uint8_t> slot(std::int32_t position) const override {
    ++slotReads;
    if (position < 1 || position > n_) {
      ++outOfRange;
      return {};
    }
    auto it = made_.find(position);
    if (it == made_.end()) it = made_.emplace(position, thumbOf(position)).first;
    return it->second;
  }
  bool fastCache() const override { return fast; }
  std::vector<std::uint8_t> cachedThumb(std::int32_t position) override {
    ++cacheReads;
    const auto it = cached.find(position);
    return it != cached.end() ? it->second : std::vector<std::uint8_t>{};
  }

  std::function<std::vector<std::uint8_t>(std::int32_t)> thumbOf = [](std::int32_t position) {
    return encode(solid(8, 6, cellColour(position - 1)), "BMP");
  };
  std::map<std::int32_t, QString> names, captions2;
  std::map<std::int32_t, std::vector<std::uint8_t>> cached;
  bool fast = false;
  mutable int slotReads = 0, outOfRange = 0;
  int cacheReads = 0;

 private:
  std::int32_t n_;
  mutable std::map<std::int32_t, std::vector<std::uint8_t>> made_;
};

// A grid, its box and scroll bar, drawing into an image that starts out in the sentinel colour.
struct Rig {
  Rig(std::int32_t n, int boxW, int boxH, bool captions)
      : settings(gridSettings(captions)), content(n) {
    box.width = boxW;
    box.height = boxH;
    box.FocusIndex = n;  // no focus unless a test sets one
    grid.setSettings(settings);
    grid.makeCellSurface();
    grid.GridDirty = true;
  }
  QImage paint(int scrollTop, int offset = 0) {
    box.view.ScrollTop = scrollTop;
    QImage image(box.width, box.height, QImage::Format_RGB32);
    image.fill(kSentinel);
    QPainter painter(&image);
    grid.PaintThumbGrid(painter, box, offset, content, bar, font);
    painter.end();
    return image;
  }
  // The top-left corner of cell i's image box in the box (after the caption lift).
  QPoint imageBox(std::int64_t cell, int scrollTop, int offset = 0) const {
    const std::int64_t C = box.view.right / kCW;
    const int shift = settings.ShowCaption ? 10 : 0;
    return QPoint(int(10 + (cell % C) * kCW),
                  int((cell / C) * kCH + 20 + offset - scrollTop - shift));
  }

  Settings settings;
  FakeContent content;
  ThumbGrid grid;
  ThumbBoxState box;
  GridScrollBar bar;
  QFont font;
};

QColor frameColour() { return colourOf(gridSettings(false).ThumbColorFrame); }

int distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b));
}

// Pixels of `area` that differ from `colour`.
int pixelsNot(const QImage& image, const QRect& area, QRgb colour) {
  int n = 0;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += image.pixel(x, y) != colour;
  return n;
}

TEST(ThumbGrid, LayoutOfTheBox) {
  struct Case {
    int boxW, boxH;
    std::int32_t n;
    std::int32_t C, R;
  };
  const Case cases[] = {
      {300, 250, 10, 3, 4},  // 300 div 92
      {300, 250, 9, 3, 4},   // a full last row still counts one more
      {60, 250, 5, 1, 6},    // narrower than a cell: one column
      {800, 600, 10000, 8, 1251},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.boxW << "x" << c.boxH << " n " << c.n);
    Rig rig(c.n, c.boxW, c.boxH, false);
    rig.paint(0);
    EXPECT_EQ(rig.box.view.viewWidth, c.boxW);
    EXPECT_EQ(rig.box.view.viewHeight, c.boxH);
    EXPECT_EQ(rig.box.view.contentHeight, c.R * kCH);
    EXPECT_EQ(rig.box.view.right, c.C * kCW);
    EXPECT_EQ(rig.box.view.bottom, 20 + c.R * kCH);
    EXPECT_EQ(rig.bar.maximum, c.R - 1);
  }
}

TEST(ThumbGrid, EveryPixelOfTheBoxIsPainted) {
  struct Case {
    std::int32_t n;
    int boxW, boxH, scrollTop, offset;
  };
  const Case cases[] = {
      {10, 300, 250, 0, 0},     {7, 300, 250, 0, 0},       {6, 300, 250, 0, 0},
      {100, 300, 250, 1234, 0}, {100, 300, 250, 1234, 40}, {100, 333, 401, 2900, -17},
      {1, 60, 90, 0, 0},        {2, 800, 600, 0, 0},
  };
  for (const bool captions : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "n " << c.n << " box " << c.boxW << "x" << c.boxH << " S " << c.scrollTop
                   << " O " << c.offset << " captions " << captions);
      Rig rig(c.n, c.boxW, c.boxH, captions);
      const QImage image = rig.paint(c.scrollTop, c.offset);
      EXPECT_EQ(pixelsNot(image, image.rect(), kSentinel), image.width() * image.height());
    }
  }
}

TEST(ThumbGrid, AfterTheLastFileTheRowAndBelowAreFrameColour) {
  const QRgb frame = frameColour().rgb();
  for (const bool captions : {false, true}) {
    // 7 files: cell 6 opens row 2; the rest of that row and all below is frame.
    Rig seven(7, 300, 400, captions);
    const QImage a = seven.paint(0);
    EXPECT_EQ(pixelsNot(a, QRect(92, 2 * kCH, 300 - 92, kCH), frame), 0) << captions;
    EXPECT_EQ(pixelsNot(a, QRect(0, 3 * kCH, 300, 400 - 3 * kCH), frame), 0) << captions;
    // Right of the three columns.
    EXPECT_EQ(pixelsNot(a, QRect(3 * kCW, 0, 300 - 3 * kCW, 400), frame), 0) << captions;
    // Cell 6 itself is drawn.
    EXPECT_EQ(a.pixel(seven.imageBox(6, 0) + QPoint(36, 27)), cellColour(6)) << captions;

    // 6 files: the whole of row 2 is empty and filled.
    Rig six(6, 300, 400, captions);
    const QImage b = six.paint(0);
    EXPECT_EQ(pixelsNot(b, QRect(0, 2 * kCH, 300, 400 - 2 * kCH), frame), 0) << captions;
    EXPECT_EQ(b.pixel(six.imageBox(5, 0) + QPoint(36, 27)), cellColour(5)) << captions;
  }
}

// Checks that every cell whose image centre lies in the box shows its own thumbnail.
void expectCellsInPlace(const Rig& rig, const QImage& image, int scrollTop, int offset) {
  const std::int32_t n = rig.content.count();
  int checked = 0;
  for (std::int64_t cell = 0; cell < n; ++cell) {
    const QPoint centre = rig.imageBox(cell, scrollTop, offset) + QPoint(36, 27);
    if (!image.rect().contains(centre)) continue;
    ++checked;
    ASSERT_EQ(image.pixel(centre), cellColour(cell))
        << "cell " << cell << " at " << centre.x() << "," << centre.y();
  }
  EXPECT_GT(checked, 0);
}

// The incremental drawing against a grid drawn from scratch at each step, and the decoding each
// step costs: a one-row scroll decodes one row, a jump the whole strip, a move inside a row none.
TEST(ThumbGrid, ScrollingMovesTheStripAndDecodesOnlyTheNewRow) {
  // Box 300 x 250: C = 3, V = 3, V1 = 4, 24 slots; 100 files make rows 0..33.
  struct Step {
    int scrollTop, offset, boxH;
    std::int64_t decoded;
  };
  const Step steps[] = {
      {0, 0, 250, 18},         // new strip for row 0: cells 0..17 (rows -2, -1 are empty)
      {kCH, 0, 250, 3},        // one row down: row 6 comes into reach
      {20 * kCH, 0, 250, 24},  // jump: the whole strip
      {21 * kCH, 0, 250, 3},   // row by row down: each brings one row into reach, and what
      {22 * kCH, 0, 250, 3},   // was fetched ahead comes into view two rows later
      {23 * kCH, 0, 250, 3},
      {24 * kCH, 0, 250, 3},
      {23 * kCH, 0, 250, 3},  // and back up
      {22 * kCH, 0, 250, 3},
      {21 * kCH, 0, 250, 3},
      {20 * kCH, 0, 250, 3},       // row 18
      {20 * kCH, -50, 250, 0},     // dragged up within the row
      {20 * kCH, 60, 250, 3},      // dragged down into row 19: row 17
      {30 * kCH, 0, 250, 16},      // jump near the end: cells 84..99
      {31 * kCH, 0, 250, 0},       // one row down past the end: nothing left to decode
      {31 * kCH + 7, 0, 401, 13},  // taller box, new strip: cells 87..99
      {2 * kCH, 0, 401, 30},       // jump back up (30 slots now)
      {kCH + 93, 0, 401, 0},       // one row up: the row coming into reach is row -1
  };
  for (const bool captions : {false, true}) {
    Rig rig(100, 300, 250, captions);
    rig.box.FocusIndex = 4;
    rig.content.names[4] = QStringLiteral("focused.jpg");
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message() << "S " << step.scrollTop << " O " << step.offset << " h "
                                      << step.boxH << " captions " << captions);
      rig.box.height = step.boxH;
      const std::int64_t before = rig.grid.cellsPainted();
      const QImage image = rig.paint(step.scrollTop, step.offset);
      EXPECT_EQ(rig.grid.cellsPainted() - before, step.decoded);
      expectCellsInPlace(rig, image, step.scrollTop, step.offset);

      Rig fresh(100, 300, step.boxH, captions);
      fresh.box.FocusIndex = 4;
      fresh.content.names[4] = QStringLiteral("focused.jpg");
      EXPECT_TRUE(image == fresh.paint(step.scrollTop, step.offset));
      // The strip holds the same cells as a new one: the rows two above and two below included.
      const QImage& strip = rig.grid.rowStrip();
      ASSERT_EQ(strip.size(), fresh.grid.rowStrip().size());
      ASSERT_EQ(rig.grid.stripTopRow(), fresh.grid.stripTopRow());
      const std::int64_t slotCount = strip.width() / 72;
      const std::int64_t first = (std::int64_t(rig.grid.stripTopRow()) - 2) * 3;
      for (std::int64_t k = 0; k < slotCount; ++k) {
        if (first + k < 0 || first + k >= 100) continue;
        const QRect r(int(k * 72), 0, 72, strip.height());
        ASSERT_TRUE(strip.copy(r) == fresh.grid.rowStrip().copy(r)) << "slot " << k;
      }
    }
    EXPECT_EQ(rig.content.outOfRange, 0);
  }
}

TEST(ThumbGrid, RowStripIsSizedForTheVisibleRowsAndFourMore) {
  Rig rig(100, 300, 250, true);
  rig.paint(0);
  EXPECT_EQ(rig.grid.rowStrip().width(), 72 * 3 * (4 + 4));
  EXPECT_EQ(rig.grid.rowStrip().height(), 54 + 30);
  EXPECT_EQ(rig.grid.cellSurface().size(), QSize(72, 54 + 30));

  Rig plain(100, 300, 250, false);
  plain.paint(0);
  EXPECT_EQ(plain.grid.rowStrip().height(), 54);
}

// Beyond 32767 cells, rows and positions keep counting: the last cells are where they belong.
TEST(ThumbGrid, GridBeyond32767CellsDrawsEveryCell) {
  Rig rig(40000, 300, 250, false);
  rig.box.FocusIndex = 39004;
  for (const std::int64_t row : {std::int64_t(10923), std::int64_t(13000), std::int64_t(13331)}) {
    const int scrollTop = int(row * kCH + 11);
    const QImage image = rig.paint(scrollTop);
    expectCellsInPlace(rig, image, scrollTop, 0);
  }
  EXPECT_EQ(rig.bar.maximum, 13333);
  EXPECT_EQ(rig.bar.value, 13001);
  // The end of the grid: the row after cell 39999 (row 13333, column 0) is filled.
  const int scrollTop = 13331 * kCH;
  const QImage image = rig.paint(scrollTop);
  const int rowTop = 13333 * kCH - scrollTop;
  EXPECT_EQ(pixelsNot(image, QRect(kCW, rowTop, 300 - kCW, 250 - rowTop), frameColour().rgb()), 0);
  EXPECT_EQ(rig.content.outOfRange, 0);
}

TEST(ThumbGrid, ThumbnailsAreCentredInTheirImageBox) {
  for (const bool captions : {false, true}) {
    SCOPED_TRACE(captions);
    Rig rig(5, 300, 250, captions);
    const QRgb red = qRgb(220, 30, 30);
    const QRgb thumbColour = colourOf(rig.settings.ThumbColor).rgb();
    const auto fullJpeg = encode(solid(72, 54, red), "JPG", 95);
    const auto smallBmp = encode(solid(20, 10, qRgb(10, 20, 230)), "BMP");
    rig.content.thumbOf = [&](std::int32_t position) {
      if (position == 1) return fullJpeg;
      if (position == 5) return smallBmp;
      return std::vector<std::uint8_t>{};
    };
    const QImage image = rig.paint(0);
    // Cell 0: a whole-box JPEG, from corner to corner of the image box (inside the edge ring).
    const QPoint box0 = rig.imageBox(0, 0);
    for (const QPoint p : {QPoint(36, 27), QPoint(2, 2), QPoint(69, 51)})
      EXPECT_LT(distance(image.pixel(box0 + p), red), 30) << p.x() << "," << p.y();
    // Cell 4 (row 1, column 1): 20 x 10 centred at (26, 22); the box around it is ThumbColor.
    const QPoint box4 = rig.imageBox(4, 0);
    EXPECT_EQ(pixelsNot(image, QRect(box4 + QPoint(26, 22), QSize(20, 10)), qRgb(10, 20, 230)), 0);
    EXPECT_EQ(image.pixel(box4 + QPoint(25, 22)), thumbColour);
    EXPECT_EQ(image.pixel(box4 + QPoint(46, 31)), thumbColour);
    EXPECT_EQ(image.pixel(box4 + QPoint(36, 21)), thumbColour);
    // Cell 1 has no thumbnail: an empty image box.
    EXPECT_EQ(
        pixelsNot(image, QRect(rig.imageBox(1, 0) + QPoint(1, 1), QSize(70, 52)), thumbColour), 0);
  }
}

TEST(ThumbGrid, PaintCellDrawsOnlyTheBackgroundForBadBytes) {
  const auto jpeg = encode(solid(40, 30, qRgb(0, 200, 0)), "JPG", 90);
  const auto bmp = encode(solid(40, 30, qRgb(0, 200, 0)), "BMP");
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool blank;  // nothing at all may be drawn
  };
  const Case cases[] = {
      {"empty", {}, true},
      {"one byte", {0xFF}, true},
      {"JPEG marker only", {0xFF, 0xD8}, true},
      {"neither JPEG nor BMP", {'P', 'K', 3, 4, 0, 0}, true},
      {"BMP header only", {'B', 'M', 0, 0, 0, 0}, true},
      {"JPEG cut in half", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),
       false},
      {"BMP cut short", std::vector<std::uint8_t>(bmp.begin(), bmp.begin() + 60), false},
      {"JPEG with garbage",
       [] {
         std::vector<std::uint8_t> b(300, 0x5A);
         b[0] = 0xFF;
         b[1] = 0xD8;
         return b;
       }(),
       false},
  };
  const Settings s = gridSettings(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeContent content(1);
    content.thumbOf = [&](std::int32_t) { return c.bytes; };
    ThumbGrid grid;
    grid.setSettings(s);
    grid.makeCellSurface();
    grid.PaintCell(1, content);
    const QImage& cell = grid.cellSurface();
    ASSERT_EQ(cell.size(), QSize(72, 84));
    EXPECT_EQ(pixelsNot(cell, QRect(0, 54, 72, 30), colourOf(s.ThumbColorFrame).rgb()), 0);
    if (c.blank) {
      EXPECT_EQ(pixelsNot(cell, QRect(0, 0, 72, 54), colourOf(s.ThumbColor).rgb()), 0);
    }
  }
}

TEST(ThumbGrid, FastCacheDrawsFromTheCacheNotTheSlots) {
  Rig rig(3, 300, 250, false);
  rig.content.fast = true;
  rig.content.cached[1] = encode(solid(8, 6, qRgb(1, 2, 3)), "BMP");
  rig.content.cached[3] = encode(solid(8, 6, qRgb(4, 5, 6)), "BMP");
  const QImage image = rig.paint(0);
  EXPECT_EQ(image.pixel(rig.imageBox(0, 0) + QPoint(36, 27)), qRgb(1, 2, 3));
  EXPECT_EQ(image.pixel(rig.imageBox(1, 0) + QPoint(36, 27)),
            colourOf(rig.settings.ThumbColor).rgb());
  EXPECT_EQ(image.pixel(rig.imageBox(2, 0) + QPoint(36, 27)), qRgb(4, 5, 6));
  EXPECT_EQ(rig.content.slotReads, 0);
  EXPECT_EQ(rig.content.cacheReads, 3);
}

TEST(ThumbGrid, FocusRingFillsTheMarginsInTheHighlightColour) {
  // Cell 4 of 9 (row 1, column 1), the grid scrolled by 50 and dragged by `offset`.
  for (const int offset : {0, -20, 30}) {
    SCOPED_TRACE(offset);
    Rig rig(9, 300, 300, false);
    rig.box.FocusIndex = 4;
    rig.box.FocusRect = {kCW, kCH - 50, 2 * kCW, 2 * kCH - 50};
    const QImage image = rig.paint(50, offset);
    const QRgb hi = focusHighlight(rig.settings.ThumbColorFrame).rgb();
    ASSERT_EQ(hi, qRgb(160, 180, 210));
    const int L = kCW, T = kCH - 50 + offset;
    EXPECT_EQ(pixelsNot(image, QRect(L + 1, T + 1, 9, kCH - 2), hi), 0);              // left
    EXPECT_EQ(pixelsNot(image, QRect(L + kCW - 10 + 1, T + 1, 8, kCH - 2), hi), 0);   // right
    EXPECT_EQ(pixelsNot(image, QRect(L + 1, T + 1, kCW - 2, 19), hi), 0);             // top
    EXPECT_EQ(pixelsNot(image, QRect(L + 1, T + kCH - 20 + 1, kCW - 2, 18), hi), 0);  // bottom
    // The cell's own edge ring and its neighbours are left alone.
    EXPECT_NE(image.pixel(L, T + 40), hi);
    EXPECT_NE(image.pixel(L + kCW - 1, T + 40), hi);
    EXPECT_EQ(pixelsNot(image, QRect(0, T + 1, L - 1, kCH - 2), hi), (L - 1) * (kCH - 2));
    // A raised edge around the image box: white inside the outer ring at its top left.
    EXPECT_EQ(image.pixel(L + 11, T + 21), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(L + 10, T + 20), qRgb(227, 227, 227));
    EXPECT_EQ(image.pixel(L + 10 + 72, T + 20 + 54), qRgb(105, 105, 105));
  }
}

TEST(ThumbGrid, FocusMarkAndBoldCaptionWithCaptionsOn) {
  Rig rig(3, 300, 250, true);
  rig.box.FocusIndex = 1;
  rig.box.FocusRect = {kCW, 0, 2 * kCW, kCH};
  rig.content.names[1] = QStringLiteral("Wide caption wider than the cell.jpg");
  rig.content.captions2[1] = QStringLiteral("12 KB");
  const QImage image = rig.paint(0);
  const QRgb hi = focusHighlight(rig.settings.ThumbColorFrame).rgb();
  const QRgb frame = frameColour().rgb();
  const QRgb text = colourOf(rig.settings.ThumbColorText).rgb();
  // The mark: its outline at (Rt - 14, Tp + 2), white inside it shows the highlight through.
  const QPoint mark(2 * kCW - 14, 2);
  EXPECT_EQ(image.pixel(mark), qRgb(48, 48, 48));
  EXPECT_EQ(image.pixel(mark + QPoint(11, 11)), qRgb(48, 48, 48));
  EXPECT_EQ(image.pixel(mark + QPoint(1, 1)), hi);
  EXPECT_EQ(image.pixel(mark + QPoint(5, 2)), qRgb(48, 48, 48));
  // The caption band under the focused image: bold text in the frame colour on the highlight,
  // none of the strip's caption colour left.
  const QRect band(kCW + 1, 54 + 20 - 10 + 1, kCW - 2, 28);
  int frameInk = 0, textInk = 0;
  for (int y = band.top(); y <= band.bottom(); ++y) {
    for (int x = band.left(); x <= band.right(); ++x) {
      frameInk += distance(image.pixel(x, y), frame) < 40;
      textInk += distance(image.pixel(x, y), text) < 120;
    }
  }
  EXPECT_GT(frameInk, 20);
  EXPECT_EQ(textInk, 0);
}

TEST(ThumbGrid, CaptionsAreClippedToTheirCell) {
  Rig rig(3, 300, 250, true);
  rig.box.FocusIndex = 3;  // none
  rig.content.names[0] = QStringLiteral("A very long file name that does not fit.jpg");
  rig.content.captions2[0] = QStringLiteral("1,234,567 KB and a long tail of words that runs on");
  const QImage image = rig.paint(0);
  const QRgb frame = frameColour().rgb();
  const QRgb text = colourOf(rig.settings.ThumbColorText).rgb();
  // Band of cell 0: from the image box's bottom, 28 rows of text space.
  const QRect band0(10, 54 + 20 - 10 + 1, 72, 28);
  int ink = 0;
  for (int y = band0.top(); y <= band0.bottom(); ++y)
    for (int x = band0.left(); x <= band0.right(); ++x)
      ink += distance(image.pixel(x, y), text) < 235;
  EXPECT_GT(ink, 20);
  // Cell 1 has no captions: its band, and the margin between, stay plain.
  EXPECT_EQ(pixelsNot(image, QRect(kCW + 10, 54 + 10 + 1, 72, 28), frame), 0);
  EXPECT_EQ(pixelsNot(image, QRect(82, 54 + 10 + 1, 9, 28), frame), 0);
}

// The bounding box of the pixels in `area` nearer to `ink` than to `paper`.
QRect inkBox(const QImage& image, const QRect& area, QRgb ink, QRgb paper) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (distance(p, ink) < distance(p, paper)) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

// Where `text` in `font` puts ink when its top-centre is at the origin.
QRect inkOfCentredText(const QString& text, const QFont& font) {
  QImage image(400, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const QFontMetrics metrics = painter.fontMetrics();
  painter.drawText(QPoint(200 - metrics.horizontalAdvance(text) / 2, 20 + metrics.ascent()), text);
  painter.end();
  return inkBox(image, image.rect(), qRgb(0, 0, 0), qRgb(255, 255, 255)).translated(-200, -20);
}

// Captions hang from the top-centre of their line: the strip's at the band's top + 1 under each
// image box, the focused cell's (bold) at + 2, both following the scroll and the drag.
TEST(ThumbGrid, CaptionLinesHangFromTheirReferencePoint) {
  for (const int offset : {0, -20}) {
    SCOPED_TRACE(offset);
    const int scrollTop = 50;
    Rig rig(9, 300, 300, true);
    const QString name = QStringLiteral("MW.jpg");
    rig.content.names[3] = name;  // row 1, column 0
    rig.content.names[4] = name;  // row 1, column 1: focused
    rig.box.FocusIndex = 4;
    rig.box.FocusRect = {kCW, kCH - scrollTop, 2 * kCW, 2 * kCH - scrollTop};
    const QImage image = rig.paint(scrollTop, offset);

    const QRgb frame = frameColour().rgb();
    const QRgb text = colourOf(rig.settings.ThumbColorText).rgb();
    const QRgb hi = focusHighlight(rig.settings.ThumbColorFrame).rgb();
    const int bandTop = kCH + 20 + offset - scrollTop - 10 + 54;  // row 1's image box bottom

    const QRect plain = inkOfCentredText(name, rig.font);
    const QRect strip = inkBox(image, QRect(10, bandTop + 1, 72, 28), text, frame);
    EXPECT_EQ(strip.top(), bandTop + 1 + plain.top());
    EXPECT_EQ(strip.height(), plain.height());
    EXPECT_EQ(strip.left(), 10 + 36 + plain.left());
    EXPECT_EQ(strip.width(), plain.width());

    QFont boldFont = rig.font;
    boldFont.setBold(true);
    const QRect bold = inkOfCentredText(name, boldFont);
    const QRect focused = inkBox(image, QRect(kCW + 1, bandTop + 1, kCW - 2, 28), frame, hi);
    EXPECT_EQ(focused.top(), bandTop + 2 + bold.top());
    EXPECT_EQ(focused.height(), bold.height());
    EXPECT_EQ(focused.left(), kCW + 46 + bold.left());
    EXPECT_EQ(focused.width(), bold.width());
  }
}

TEST(ThumbGrid, FlagsAndScrollBar) {
  struct Case {
    bool dirty;
    std::int32_t focus;
    GridScrollBar before;
    GridScrollBar after;
  };
  // 10 files in 3 columns: rows 0..3.
  const Case cases[] = {
      {true, 7, {0, 0, 0}, {0, 3, 2}},   // new layout: maximum R - 1, value the focus row
      {false, 7, {0, 9, 0}, {0, 9, 2}},  // maximum kept when the layout did not change
      {false, 7, {0, 1, 1}, {0, 1, 0}},  // focus row beyond the maximum: the minimum
      {false, 9, {0, 1, 3}, {0, 1, 3}},  // focus row equal to the value: left alone
      {true, 0, {0, 9, 2}, {0, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dirty << " focus " << c.focus);
    Rig rig(10, 300, 250, false);
    rig.paint(0);
    rig.grid.GridDirty = c.dirty;
    rig.grid.LayoutChanged = true;
    rig.box.FocusIndex = c.focus;
    rig.bar = c.before;
    rig.paint(0);
    EXPECT_FALSE(rig.grid.GridDirty);
    EXPECT_FALSE(rig.grid.LayoutChanged);
    EXPECT_EQ(rig.bar.minimum, c.after.minimum);
    EXPECT_EQ(rig.bar.maximum, c.after.maximum);
    EXPECT_EQ(rig.bar.value, c.after.value);
  }
}

TEST(ThumbGrid, NothingIsDrawnWithoutFilesOrCellSurface) {
  Rig empty(0, 300, 250, false);
  QImage image = empty.paint(0);
  EXPECT_EQ(pixelsNot(image, image.rect(), kSentinel), 0);
  EXPECT_TRUE(empty.grid.GridDirty);

  Rig released(10, 300, 250, false);
  released.paint(0);
  released.grid.ReleaseThumbGrid();
  EXPECT_FALSE(released.grid.hasCellSurface());
  EXPECT_TRUE(released.grid.rowStrip().isNull());
  image = released.paint(0);
  EXPECT_EQ(pixelsNot(image, image.rect(), kSentinel), 0);

  // A new surface and a dirty grid draw again.
  released.grid.makeCellSurface();
  released.grid.GridDirty = true;
  image = released.paint(0);
  EXPECT_EQ(image.pixel(released.imageBox(5, 0) + QPoint(36, 27)), cellColour(5));
}

// The first caption line is kept when it fits and otherwise cut to the longest prefix that leaves
// room for "...": checked against measuring every prefix.
TEST(ShortenCaption, LongestPrefixThatLeavesRoomForTheDots) {
  const QFont font;
  const QFontMetrics metrics(font);
  const auto byEveryPrefix = [&](const QString& text, int limit) {
    if (metrics.horizontalAdvance(text) <= limit) return text;
    const int room = limit - metrics.horizontalAdvance(QStringLiteral("..."));
    for (qsizetype n = text.size() - 1; n > 0; --n) {
      if (text.at(n - 1).isHighSurrogate()) continue;
      if (metrics.horizontalAdvance(text.left(n)) < room)
        return text.left(n) + QStringLiteral("...");
    }
    return QStringLiteral("...");
  };
  const QString names[] = {
      QStringLiteral("a.jpg"),
      QStringLiteral("Holiday at the seaside, day 3 - IMG_4711.JPG"),
      QStringLiteral("WWWWWWWWWWWWWWWWWWWW"),
      QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.tif"),
      QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80.png"),
      QString::fromUtf8("Stra\xC3\x9F"
                        "enbahn M\xC3\xBCnchen.bmp"),
  };
  for (const QString& name : names) {
    for (int limit = -5; limit <= 220; limit += 3) {
      const QString got = shortenCaption(name, limit, metrics);
      ASSERT_EQ(got, byEveryPrefix(name, limit)) << name.toStdString() << " limit " << limit;
      ASSERT_TRUE(got.isValidUtf16());
    }
  }
  // At exactly the limit a name is kept; a pixel less and it is cut.
  const QString name = QStringLiteral("sunset.jpg");
  const int w = metrics.horizontalAdvance(name);
  EXPECT_EQ(shortenCaption(name, w, metrics), name);
  EXPECT_TRUE(shortenCaption(name, w - 1, metrics).endsWith(QStringLiteral("...")));
  // No prefix fits: "..." alone.
  const QString wide = QStringLiteral("WWWW");
  EXPECT_EQ(shortenCaption(wide, metrics.horizontalAdvance(QStringLiteral("...")), metrics),
            QStringLiteral("..."));
}

TEST(FocusHighlight, FromTheFrameColour) {
  struct Case {
    int r, g, b;
    QColor want;
  };
  const Case cases[] = {
      {0, 0, 0, QColor(120, 120, 120)},
      {255, 255, 255, QColor(155, 155, 155)},
      {100, 100, 140, QColor(0, 0, 0)},      // blue 40 is below 50
      {84, 84, 85, QColor(204, 204, 205)},   // average 84: lightened
      {85, 85, 85, QColor(0, 0, 0)},         // average 85: darkened
      {200, 20, 20, QColor(255, 140, 140)},  // average 80: red clamps at 255
      {90, 200, 160, QColor(0, 100, 60)},
      {250, 250, 149, QColor(150, 150, 0)},  // blue 49 is below 50
  };
  for (const Case& c : cases) {
    EXPECT_EQ(focusHighlight(ref(c.r, c.g, c.b)), c.want) << c.r << "," << c.g << "," << c.b;
  }
}

}  // namespace
}  // namespace corvane8
