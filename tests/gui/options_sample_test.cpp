// The options dialog's live sample against the grid's own drawing of a cell (fonts need the
// application the widget tests run in).

#include "options/options_sample.h"
#include "thumbs/grid_painter.h"

#include <QFont>
#include <QPainter>

#include <gmock/gmock.h>

#include <algorithm>

namespace corvane8 {
namespace {

constexpr ColourRef ref(int r, int g, int b) { return ColourRef(r | (g << 8) | (b << 16)); }

Settings defaults() {
  Settings s;
  s.ThumbW = 72;
  s.ThumbH = 54;
  s.MarginW = 10;
  s.MarginH = 20;
  s.ShowCaption = true;
  return s;
}

// Every cell of a grid of six, named and captioned as the sample is, without thumbnails.
class SameCells : public GridContent {
 public:
  explicit SameCells(CaptionKind kind) : kind_(kind) {}
  std::int32_t count() const override { return 6; }
  QString name(std::int32_t) const override { return QStringLiteral("Image001.jpg"); }
  QString caption2(std::int32_t) const override { return sampleCaption(kind_); }
  std::span<const std::uint8_t> slot(std::int32_t) const override { return {}; }

 private:
  CaptionKind kind_;
};

// The middle cell of the bottom row of a three-by-two grid.
QImage gridCell(const Settings& s, CaptionKind kind, const QFont& font) {
  const int CW = s.ThumbW + 2 * s.MarginW, CH = s.ThumbH + 2 * s.MarginH;
  QImage box(3 * CW, 2 * CH, QImage::Format_RGB32);
  box.fill(colourOf(s.ThumbColorFrame));
  ThumbGrid grid;
  grid.setSettings(s);
  grid.CaptionIndex = int(kind);
  grid.makeCellSurface();
  ThumbBoxState state;
  state.width = box.width();
  state.height = box.height();
  state.FocusIndex = -1;
  GridScrollBar scroll;
  SameCells content(kind);
  QPainter p(&box);
  grid.PaintThumbGrid(p, state, 0, content, scroll, font);
  p.end();
  return box.copy(CW, CH, CW, CH);
}

TEST(OptionsSample, IsTheGridsOwnCellWithTheSizeWrittenOnIt) {
  struct Case {
    int w, h, mw, mh;
    bool captions;
    CaptionKind kind;
  };
  const Case cases[] = {
      {72, 54, 10, 20, true, CaptionKind::FileSize},
      {72, 96, 10, 20, true, CaptionKind::FileInfo},
      {48, 36, 4, 4, false, CaptionKind::FileSize},
      {176, 132, 10, 20, true, CaptionKind::FileDate},
      {240, 216, 10, 20, true, CaptionKind::FileSize},  // wider than the sample: cut at its edge
  };
  const QFont font;
  const QColor background(1, 2, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " captions " << c.captions);
    Settings s = defaults();
    s.ThumbW = c.w;
    s.ThumbH = c.h;
    s.MarginW = c.mw;
    s.MarginH = c.mh;
    s.ShowCaption = c.captions;
    s.ThumbColor = ref(200, 210, 220);
    s.ThumbColorFrame = ref(30, 60, 90);
    s.ThumbColorText = ref(250, 250, 0);
    const QImage sample = drawThumbSample(s, c.kind, font, background);
    const QImage cell = gridCell(s, c.kind, font);
    const QRect label = sampleLabelRect(s, font);
    ASSERT_EQ(sample.size(), kSampleSize);
    int differing = 0, labelInk = 0;
    for (int y = 0; y < kSampleSize.height(); ++y) {
      for (int x = 0; x < kSampleSize.width(); ++x) {
        const QRgb got = sample.pixel(x, y);
        if (x >= cell.width() || y >= cell.height()) {
          differing += got != background.rgb();
        } else if (label.contains(x, y)) {
          labelInk += got == colourOf(s.ThumbColorText).rgb();
        } else {
          differing += got != cell.pixel(x, y);
        }
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(labelInk, 0);
    // The captions reach the sample when shown: text-coloured pixels below the image box.
    int captionInk = 0;
    for (int y = c.mh - 10 + c.h + 1; y < std::min(cell.height(), kSampleSize.height()); ++y)
      for (int x = 0; x < std::min(cell.width(), kSampleSize.width()); ++x)
        captionInk +=
            !label.contains(x, y) && sample.pixel(x, y) == colourOf(s.ThumbColorText).rgb();
    EXPECT_EQ(captionInk > 0, c.captions && c.mh - 10 + c.h + 2 < kSampleSize.height());
  }
  Settings s = defaults();
  s.ThumbW = 240;
  s.ThumbH = 216;
  EXPECT_EQ(sampleLabel(s), " 240X216 ");
}

}  // namespace
}  // namespace corvane8
