#include "imaging/processing.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace corvane8 {
namespace {

// --- Building and reading test images ------------------------------------------------------------

using Gray = std::function<int(int x, int y)>;

// A 24-bit Dib with the same value in all three channels.
Dib grayDib(int w, int h, const Gray& value) {
  Dib dib = Dib::create(w, h, 24);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = dib.row(y);
    for (int x = 0; x < w; ++x) {
      const auto v = std::uint8_t(value(x, y));
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
    }
  }
  return dib;
}

// The same picture stored with a palette of all 256 greys (8 bits) or as B, G, R, A (32 bits,
// opaque).
Dib grayDibAtDepth(int w, int h, int bits, const Gray& value) {
  if (bits == 24) return grayDib(w, h, value);
  Dib dib = Dib::create(w, h, bits);
  if (bits == 8) {
    for (int i = 0; i < 256; ++i) {
      const auto v = std::uint8_t(i);
      dib.palette()[std::size_t(i)] = {v, v, v, 0};
    }
  }
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = dib.row(y);
    for (int x = 0; x < w; ++x) {
      const auto v = std::uint8_t(value(x, y));
      if (bits == 8) {
        row[x] = v;
      } else {
        row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = v;
        row[4 * x + 3] = 255;
      }
    }
  }
  return dib;
}

QImage grayImage(int w, int h, const Gray& value) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = value(x, y);
      image.setPixel(x, y, qRgb(v, v, v));
    }
  return image;
}

int lum(QRgb p) { return (qRed(p) + qGreen(p) + qBlue(p)) / 3; }

struct Stats {
  double mean = 0;
  double stddev = 0;
  int min = 255;
  int max = 0;
};

Stats statsOf(const QImage& image) {
  Stats s;
  double sum = 0, sum2 = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int v = lum(image.pixel(x, y));
      sum += v;
      sum2 += double(v) * v;
      s.min = std::min(s.min, v);
      s.max = std::max(s.max, v);
    }
  const double n = double(image.width()) * image.height();
  s.mean = sum / n;
  s.stddev = std::sqrt(std::max(0.0, sum2 / n - s.mean * s.mean));
  return s;
}

// The steepest step between horizontal neighbours along row y.
int steepestStep(const QImage& image, int y) {
  int best = 0;
  for (int x = 1; x < image.width(); ++x)
    best = std::max(best, std::abs(lum(image.pixel(x, y)) - lum(image.pixel(x - 1, y))));
  return best;
}

// --- ScaleDib: sizes -----------------------------------------------------------------------------

struct SizeCase {
  int w, h, bits, nw, nh;
};

TEST(ScaleDib, GivesExactlyTheAskedSizeAt24Bits) {
  const SizeCase cases[] = {
      {500, 375, 24, 72, 54}, {375, 500, 24, 40, 54},  {1000, 10, 24, 72, 2},
      {7, 1, 24, 1, 1},       {1, 9, 24, 1, 2},        {1, 1, 24, 5, 3},
      {3, 2, 24, 300, 1},     {100, 100, 24, 99, 101}, {2, 3, 24, 2, 7},
      {33, 17, 8, 10, 10},    {33, 17, 4, 64, 5},      {33, 17, 1, 3, 40},
      {33, 17, 32, 16, 8},    {6000, 1, 24, 1200, 1},  {1, 4000, 24, 1, 800},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.bits) +
                 " -> " + std::to_string(c.nw) + "x" + std::to_string(c.nh));
    Dib src = Dib::create(c.w, c.h, c.bits);
    ASSERT_FALSE(src.isNull());
    const Dib out = ScaleDib(std::move(src), c.nw, c.nh);
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.width(), c.nw);
    EXPECT_EQ(out.height(), c.nh);
    EXPECT_EQ(out.bitCount(), 24);
    EXPECT_EQ(out.bitsSize(), Dib::strideFor(c.nw, 24) * std::size_t(c.nh));
  }
}

TEST(ScaleDib, SameSizeGivesTheSameBitmapBack) {
  for (int bits : {8, 24}) {
    Dib src = grayDibAtDepth(9, 4, bits, [](int x, int y) { return x * 20 + y; });
    const Dib copy = src;
    const std::uint8_t* data = src.bits();
    const Dib out = ScaleDib(std::move(src), 9, 4);
    EXPECT_EQ(out.bits(), data) << "not the same block";
    EXPECT_EQ(out, copy);
  }
}

TEST(ScaleDib, RefusesNullInputAndEmptySizes) {
  EXPECT_TRUE(ScaleDib(Dib{}, 10, 10).isNull());
  EXPECT_TRUE(ScaleDib(Dib::create(4, 4, 24), 0, 10).isNull());
  EXPECT_TRUE(ScaleDib(Dib::create(4, 4, 24), 10, -1).isNull());
}

// --- ScaleDib: against an exact area average -----------------------------------------------------

// For every target pixel the mean of the source over the target pixel's footprint, each source
// pixel weighted by the area of it inside the footprint, in double precision.
std::vector<double> exactBoxMean(const std::vector<int>& src, int w, int h, int nw, int nh) {
  std::vector<double> out(std::size_t(nw) * std::size_t(nh));
  for (int j = 0; j < nh; ++j) {
    const double y0 = double(j) * h / nh, y1 = double(j + 1) * h / nh;
    for (int i = 0; i < nw; ++i) {
      const double x0 = double(i) * w / nw, x1 = double(i + 1) * w / nw;
      double sum = 0;
      for (int y = int(std::floor(y0)); y < int(std::ceil(y1)); ++y) {
        const double wy = std::min(y + 1.0, y1) - std::max(double(y), y0);
        for (int x = int(std::floor(x0)); x < int(std::ceil(x1)); ++x) {
          const double wx = std::min(x + 1.0, x1) - std::max(double(x), x0);
          sum += wx * wy * src[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        }
      }
      out[std::size_t(j) * std::size_t(nw) + std::size_t(i)] = sum / ((x1 - x0) * (y1 - y0));
    }
  }
  return out;
}

struct ScaleError {
  double max = 0;   // largest absolute difference, 8-bit levels
  double rmse = 0;  // root mean square difference, 8-bit levels
  bool withinBounds() const { return max <= 2.0 && rmse <= 0.7; }
};

// Compares every channel of a 24-bit Dib with a grey reference.
ScaleError compare(const Dib& dib, const std::vector<double>& reference) {
  ScaleError e;
  double sum2 = 0;
  for (int y = 0; y < dib.height(); ++y)
    for (int x = 0; x < dib.width(); ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = dib.row(y)[3 * x + c] -
                         reference[std::size_t(y) * std::size_t(dib.width()) + std::size_t(x)];
        e.max = std::max(e.max, std::abs(d));
        sum2 += d * d;
      }
  e.rmse = std::sqrt(sum2 / (3.0 * dib.width() * dib.height()));
  return e;
}

// Nearest-neighbour decimation: what a scaler without area averaging does.
Dib nearestNeighbour(const Dib& src, int nw, int nh) {
  Dib out = Dib::create(nw, nh, 24);
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x) {
      const int sx = int((x + 0.5) * src.width() / nw), sy = int((y + 0.5) * src.height() / nh);
      std::copy_n(src.row(sy) + 3 * sx, 3, out.row(y) + 3 * x);
    }
  return out;
}

struct Pattern {
  const char* name;
  Gray value;
};

std::vector<Pattern> aliasingPatterns(int w, int h) {
  // A zone plate whose rings reach one cycle per two pixels at the corners, a one-pixel
  // checkerboard, and one-pixel vertical stripes.
  const double cx = w / 2.0, cy = h / 2.0;
  const double k = std::numbers::pi / (2.0 * std::hypot(cx, cy));
  return {
      {"zone plate",
       [=](int x, int y) {
         const double r2 = (x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy);
         return int(std::lround(127.5 + 127.5 * std::cos(k * r2)));
       }},
      {"checkerboard", [](int x, int y) { return (x + y) % 2 ? 255 : 0; }},
      {"stripes", [](int x, int) { return x % 2 ? 230 : 20; }},
  };
}

struct Reduction {
  int w, h, nw, nh;
};

TEST(ScaleDib, ShrinkingMatchesTheExactAreaAverage) {
  const Reduction reductions[] = {{800, 600, 72, 54}, {501, 377, 72, 54}, {300, 200, 7, 199}};
  for (const Reduction& r : reductions) {
    for (const Pattern& p : aliasingPatterns(r.w, r.h)) {
      std::vector<int> values(std::size_t(r.w) * std::size_t(r.h));
      for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
          values[std::size_t(y) * std::size_t(r.w) + std::size_t(x)] = p.value(x, y);
      const std::vector<double> reference = exactBoxMean(values, r.w, r.h, r.nw, r.nh);
      // The palette and 32-bit readers are checked on the smaller sizes, to keep the test quick.
      for (int bits : {24, 8, 32}) {
        if (bits != 24 && r.w * r.h > 300000) continue;
        SCOPED_TRACE(std::string(p.name) + " " + std::to_string(r.w) + "x" + std::to_string(r.h) +
                     " -> " + std::to_string(r.nw) + "x" + std::to_string(r.nh) + " at " +
                     std::to_string(bits) + " bits");
        const Dib out = ScaleDib(grayDibAtDepth(r.w, r.h, bits, p.value), r.nw, r.nh);
        ASSERT_EQ(out.width(), r.nw);
        const ScaleError e = compare(out, reference);
        EXPECT_TRUE(e.withinBounds()) << "max " << e.max << " rmse " << e.rmse;
      }
    }
  }
}

TEST(ScaleDib, TheAreaAverageCheckCatchesAliasing) {
  const int w = 800, h = 600, nw = 72, nh = 54;
  const Gray checker = [](int x, int y) { return (x + y) % 2 ? 255 : 0; };
  std::vector<int> values(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      values[std::size_t(y) * std::size_t(w) + std::size_t(x)] = checker(x, y);
  const ScaleError e =
      compare(nearestNeighbour(grayDib(w, h, checker), nw, nh), exactBoxMean(values, w, h, nw, nh));
  EXPECT_FALSE(e.withinBounds()) << "max " << e.max << " rmse " << e.rmse;
  EXPECT_GT(e.max, 100);
}

TEST(ScaleDib, KeepsColoursApartAndFlatAreasExact) {
  // A red left half and a blue right half, shrunk by a non-integer factor: the channels must not
  // mix, and every target pixel wholly inside one half keeps that half's colour exactly.
  Dib src = Dib::create(90, 30, 24);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 90; ++x) {
      std::uint8_t* p = src.row(y) + 3 * x;
      p[0] = x < 45 ? 0 : 200;  // blue
      p[1] = 17;                // green
      p[2] = x < 45 ? 250 : 0;  // red
    }
  const Dib out = ScaleDib(std::move(src), 13, 4);
  for (int y = 0; y < 4; ++y) {
    const std::uint8_t* first = out.row(y);
    const std::uint8_t* last = out.row(y) + 3 * 12;
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], 17);
    EXPECT_EQ(first[2], 250);
    EXPECT_EQ(last[0], 200);
    EXPECT_EQ(last[1], 17);
    EXPECT_EQ(last[2], 0);
    // The middle pixel straddles the border (45 is at 6.5 target pixels): half of each.
    const std::uint8_t* middle = out.row(y) + 3 * 6;
    EXPECT_NEAR(middle[0], 100, 1);
    EXPECT_NEAR(middle[2], 125, 1);
  }
}

TEST(ScaleDib, EnlargingInterpolatesBetweenSourcePixels) {
  // A horizontal ramp enlarged 4x across and 3x down: rows stay identical, values run monotonically
  // from the first to the last source value, and the middle lies between its neighbours.
  Dib src = grayDib(5, 2, [](int x, int) { return 10 + 60 * x; });
  const Dib out = ScaleDib(std::move(src), 20, 6);
  ASSERT_EQ(out.width(), 20);
  for (int y = 0; y < 6; ++y) {
    EXPECT_TRUE(std::equal(out.row(y), out.row(y) + 60, out.row(0)));
    EXPECT_EQ(out.row(y)[0], 10);
    EXPECT_EQ(out.row(y)[3 * 19], 250);
    for (int x = 1; x < 20; ++x) EXPECT_GE(out.row(y)[3 * x], out.row(y)[3 * (x - 1)]);
  }
  // Target pixel 9's centre falls on source position 1.875 (pixel centres at whole numbers):
  // seven eighths of the way from source pixel 1 (70) to pixel 2 (130).
  EXPECT_NEAR(out.row(0)[3 * 9], 70 + 0.875 * 60, 1);
}

// --- Better --------------------------------------------------------------------------------------

TEST(Better, SharpensASoftenedEdgeAndLeavesFlatAreas) {
  // A hard edge softened the way a downscale softens it.
  Dib big = grayDib(120, 40, [](int x, int) { return x < 61 ? 60 : 200; });
  const Dib soft = ScaleDib(std::move(big), 36, 12);
  const Dib better = Better(soft, 6, {0, 0, 36, 12});
  ASSERT_FALSE(better.isNull());
  ASSERT_EQ(better.width(), 36);
  auto steepest = [](const Dib& d, int y) {
    int best = 0;
    for (int x = 1; x < d.width(); ++x)
      best = std::max(best, std::abs(int(d.row(y)[3 * x]) - int(d.row(y)[3 * x - 3])));
    return best;
  };
  for (int y = 0; y < 12; ++y) {
    EXPECT_GT(steepest(better, y), steepest(soft, y));
    EXPECT_EQ(better.row(y)[0], 60);  // far from the edge: untouched
    EXPECT_EQ(better.row(y)[3 * 35], 200);
  }
}

TEST(Better, RemovesASpeckButKeepsAThinLine) {
  Dib dib = grayDib(20, 20, [](int x, int y) {
    if (x == 5 && y == 5) return 250;  // speck
    if (y == 14) return 30;            // one-pixel line
    return 120;
  });
  const Dib better = Better(dib, 6, {0, 0, 20, 20});
  ASSERT_FALSE(better.isNull());
  EXPECT_EQ(better.row(5)[3 * 5], 120);
  for (int x = 0; x < 20; ++x) EXPECT_LE(better.row(14)[3 * x], 30) << x;
}

TEST(Better, WorksOnlyInsideTheRectangle) {
  Dib dib = grayDib(
      20, 20, [](int x, int y) { return (x == 3 && y == 3) || (x == 15 && y == 15) ? 0 : 100; });
  const Dib better = Better(dib, 6, {0, 0, 10, 10});
  ASSERT_FALSE(better.isNull());
  EXPECT_EQ(better.row(3)[9], 100);
  EXPECT_EQ(better.row(15)[45], 0);
}

TEST(Better, GivesNullWhenThereIsNothingToDo) {
  const Dib flat = grayDib(16, 16, [](int, int) { return 90; });
  const Dib specked = grayDib(16, 16, [](int x, int y) { return x == 8 && y == 8 ? 0 : 90; });
  EXPECT_TRUE(Better(flat, 6, {0, 0, 16, 16}).isNull());
  EXPECT_TRUE(Better(Dib{}, 6, {0, 0, 16, 16}).isNull());
  EXPECT_TRUE(Better(specked, 5, {0, 0, 16, 16}).isNull());       // unknown mode
  EXPECT_TRUE(Better(specked, 6, {16, 0, 30, 16}).isNull());      // outside
  EXPECT_TRUE(Better(specked, 6, {4, 4, 4, 12}).isNull());        // empty
  EXPECT_FALSE(Better(specked, 6, {-5, -5, 100, 100}).isNull());  // clipped
}

TEST(Better, TreatsEachChannelOnItsOwn) {
  // Three different grey pictures (specks, edges, a ramp, reaching the borders) packed as the
  // blue, green and red of one picture: each channel must come out as its grey picture does.
  const Gray patterns[3] = {
      [](int x, int y) { return (x * 7 + y * 3) % 5 == 0 ? 240 : 40 + 9 * x; },
      [](int x, int y) { return x + y < 9 ? 30 : 220; },
      [](int x, int y) { return (x == 0 || y == 10) ? 255 : 100 + (x * y) % 17; },
  };
  const int w = 13, h = 11;
  Dib colour = Dib::create(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) colour.row(y)[3 * x + c] = std::uint8_t(patterns[c](x, y));
  for (const DibRect rect : {DibRect{0, 0, w, h}, DibRect{1, 2, 9, 10}, DibRect{-3, 5, 40, 11}}) {
    const Dib better = Better(colour, 6, rect);
    ASSERT_FALSE(better.isNull());
    for (int c = 0; c < 3; ++c) {
      const Dib grey = Better(grayDib(w, h, patterns[c]), 6, rect);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const std::uint8_t want =
              grey.isNull() ? std::uint8_t(patterns[c](x, y)) : grey.row(y)[3 * x];
          ASSERT_EQ(better.row(y)[3 * x + c], want)
              << "channel " << c << " at " << x << "," << y << " rect " << rect.left;
        }
    }
  }
}

// --- The adjustments of the shown image ----------------------------------------------------------

// Levels 65..191 around mid-grey.
QImage ramp() {
  return grayImage(64, 16, [](int x, int) { return 65 + 2 * x; });
}

// A vertical edge from 80 to 170, softened over six pixels or hard.
QImage softEdge() {
  return grayImage(40, 10, [](int x, int) { return 80 + 90 * std::clamp(x - 17, 0, 6) / 6; });
}
QImage hardEdge() {
  return grayImage(40, 10, [](int x, int) { return x < 20 ? 80 : 170; });
}

// Asserts that `after` moved from `before` in the direction of `sign` by more than `margin`, or
// stayed within `margin` for a sign of 0.
void expectMoved(double before, double after, int sign, double margin) {
  if (sign > 0) {
    EXPECT_GT(after, before + margin);
  } else if (sign < 0) {
    EXPECT_LT(after, before - margin);
  } else {
    EXPECT_NEAR(after, before, margin);
  }
}

TEST(VEnhanceBMP, MovesTheMeanAndTheSpread) {
  const Stats before = statsOf(ramp());
  struct Case {
    int brightness, contrast;
    int meanSign, spreadSign;
  };
  const Case cases[] = {{40, 0, +1, 0},  {-40, 0, -1, 0},  {0, 50, 0, +1},
                        {0, -50, 0, -1}, {0, -100, 0, -1}, {30, 30, +1, +1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("brightness " + std::to_string(c.brightness) + " contrast " +
                 std::to_string(c.contrast));
    QImage image = ramp();
    const qint64 key = image.cacheKey();
    VEnhanceBMP(image, c.brightness, c.contrast, 10, 10, 10);
    ASSERT_NE(image.cacheKey(), key);
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    const Stats after = statsOf(image);
    expectMoved(before.mean, after.mean, c.meanSign, c.meanSign ? 20 : 1);
    expectMoved(before.stddev, after.stddev, c.spreadSign, c.spreadSign ? 0.25 * before.stddev : 1);
  }
}

TEST(VEnhanceBMP, ChannelGammaTouchesOnlyItsChannel) {
  QImage image = ramp();
  VEnhanceBMP(image, 0, 0, 20, 10, 10);
  const QRgb p = image.pixel(20, 3);
  EXPECT_GT(qRed(p), 105 + 40);  // 105 lifted by a gamma of 2
  EXPECT_EQ(qGreen(p), 105);
  EXPECT_EQ(qBlue(p), 105);
}

TEST(VBetterBMP, SharpeningSteepensAndBlurringFlattensAnEdge) {
  const int before = steepestStep(softEdge(), 5);
  int previous = before;
  for (double amount : {2.0, 5.0, 9.0}) {
    QImage image = softEdge();
    VBetterBMP(image, amount);
    const int now = steepestStep(image, 5);
    EXPECT_GT(now, previous) << amount;
    previous = now;
  }
  previous = steepestStep(hardEdge(), 5);
  for (double amount : {-1.0, -4.0, -9.0}) {
    QImage image = hardEdge();
    VBetterBMP(image, amount);
    const int now = steepestStep(image, 5);
    EXPECT_LT(now, previous) << amount;
    previous = now;
    // A blur keeps the levels within the original range.
    const Stats s = statsOf(image);
    EXPECT_GE(s.min, 80);
    EXPECT_LE(s.max, 170);
  }
}

TEST(VAutoContrastBMP, StretchesTheLevelsToTheFullRange) {
  QImage image = grayImage(51, 20, [](int x, int) { return 100 + x; });
  VAutoContrastBMP(image);
  EXPECT_EQ(lum(image.pixel(0, 0)), 0);
  EXPECT_EQ(lum(image.pixel(50, 0)), 255);
  EXPECT_NEAR(lum(image.pixel(25, 0)), 128, 1);
  for (int x = 1; x < 51; ++x) EXPECT_GT(lum(image.pixel(x, 7)), lum(image.pixel(x - 1, 7)));
}

TEST(VAutoContrastBMP, IgnoresTheOutermostHalfPercent) {
  // 100..150 with a few black and white pixels (0.2% of the image each): the stretch is still set
  // by 100 and 150.
  QImage image = grayImage(51, 200, [](int x, int y) {
    if (y == 0 && x < 20) return 0;
    if (y == 199 && x < 20) return 255;
    return 100 + x;
  });
  VAutoContrastBMP(image);
  EXPECT_LE(lum(image.pixel(0, 100)), 1);
  EXPECT_GE(lum(image.pixel(50, 100)), 254);
}

TEST(VPixelFixBMP, RemovesSpecksAndKeepsEdgesAndLines) {
  QImage image = grayImage(30, 30, [](int x, int y) {
    if ((x == 5 && y == 5) || (x == 20 && y == 6)) return 255;  // specks
    if (x == 8 && y == 20) return 0;
    if (x == 9 && y == 20) return 0;  // a two-pixel speck
    if (y == 25) return 10;           // a one-pixel line
    return x < 15 ? 100 : 180;        // a step edge
  });
  VPixelFixBMP(image);
  EXPECT_EQ(lum(image.pixel(5, 5)), 100);
  EXPECT_EQ(lum(image.pixel(20, 6)), 180);
  EXPECT_EQ(lum(image.pixel(8, 20)), 100);
  EXPECT_EQ(lum(image.pixel(9, 20)), 100);
  for (int x = 0; x < 30; ++x) {
    EXPECT_EQ(lum(image.pixel(x, 25)), 10) << x;
    EXPECT_EQ(lum(image.pixel(x, 12)), x < 15 ? 100 : 180) << x;
  }
}

TEST(ILMirrorBMP, MirrorsEachWayAndTwiceIsTheIdentity) {
  const QImage original = grayImage(5, 3, [](int x, int y) { return 10 * x + 70 * y; });
  QImage topBottom = original;
  ILMirrorBMP(topBottom, 0, 1);
  QImage leftRight = original;
  ILMirrorBMP(leftRight, 1, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(topBottom.pixel(x, y), original.pixel(x, 2 - y));
      EXPECT_EQ(leftRight.pixel(x, y), original.pixel(4 - x, y));
    }
  ILMirrorBMP(topBottom, 0, 1);
  ILMirrorBMP(leftRight, 1, 0);
  EXPECT_EQ(topBottom, original);
  EXPECT_EQ(leftRight, original);
}

// Every adjustment with neutral arguments, or on a picture it cannot improve, leaves the very
// same image in place; a null image stays null.
TEST(Adjustments, NoChangeKeepsTheImage) {
  struct Case {
    const char* name;
    QImage image;
    std::function<void(QImage&)> apply;
  };
  const QImage flat = grayImage(12, 9, [](int, int) { return 77; });
  const QImage fullRange = grayImage(20, 20, [](int x, int) { return x < 10 ? 0 : 255; });
  const Case cases[] = {
      {"enhance 0 0", ramp(), [](QImage& i) { VEnhanceBMP(i, 0, 0, 10, 10, 10); }},
      {"sharpness 0", ramp(), [](QImage& i) { VBetterBMP(i, 0.0); }},
      {"auto contrast flat", flat, [](QImage& i) { VAutoContrastBMP(i); }},
      {"auto contrast full range", fullRange, [](QImage& i) { VAutoContrastBMP(i); }},
      {"smooth flat", flat, [](QImage& i) { VPixelFixBMP(i); }},
      {"smooth ramp", ramp(), [](QImage& i) { VPixelFixBMP(i); }},
      {"mirror 0 0", ramp(), [](QImage& i) { ILMirrorBMP(i, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image = c.image;
    const qint64 key = image.cacheKey();
    c.apply(image);
    EXPECT_EQ(image.cacheKey(), key);
  }
  const std::function<void(QImage&)> all[] = {
      [](QImage& i) { VEnhanceBMP(i, 50, 50, 10, 10, 10); },
      [](QImage& i) { VBetterBMP(i, 5.0); },
      [](QImage& i) { VAutoContrastBMP(i); },
      [](QImage& i) { VPixelFixBMP(i); },
      [](QImage& i) { ILMirrorBMP(i, 1, 1); },
  };
  for (const auto& apply : all) {
    QImage null;
    apply(null);
    EXPECT_TRUE(null.isNull());
  }
}

// The neighbourhood filters repeat edge pixels; on pictures smaller than their kernels they must
// still read only inside the picture (the sanitiser run checks that) and keep its size.
TEST(Adjustments, TinyPicturesKeepTheirSize) {
  const std::function<void(QImage&)> all[] = {
      [](QImage& i) { VEnhanceBMP(i, -30, 70, 10, 10, 10); },
      [](QImage& i) { VBetterBMP(i, 9.0); },
      [](QImage& i) { VBetterBMP(i, -9.0); },
      [](QImage& i) { VAutoContrastBMP(i); },
      [](QImage& i) { VPixelFixBMP(i); },
      [](QImage& i) { ILMirrorBMP(i, 1, 1); },
  };
  for (const QSize size : {QSize(1, 1), QSize(1, 7), QSize(7, 1), QSize(2, 3)}) {
    for (const auto& apply : all) {
      QImage image =
          grayImage(size.width(), size.height(), [](int x, int y) { return 40 * x + 90 * y; });
      apply(image);
      EXPECT_EQ(image.size(), size);
    }
    const Dib dib = grayDib(size.width(), size.height(),
                            [](int x, int y) { return x == 1 && y == 1 ? 255 : 9 * x; });
    const Dib better = Better(dib, 6, {0, 0, size.width(), size.height()});
    if (!better.isNull()) {
      EXPECT_EQ(better.width(), size.width());
      EXPECT_EQ(better.height(), size.height());
    }
  }
}

TEST(Adjustments, OtherFormatsComeBackAsRgb32) {
  QImage indexed = ramp().convertToFormat(QImage::Format_Indexed8);
  VEnhanceBMP(indexed, 20, 0, 10, 10, 10);
  EXPECT_EQ(indexed.format(), QImage::Format_RGB32);
  EXPECT_EQ(qRed(indexed.pixel(20, 3)), 105 + 26);
  QImage argb = ramp().convertToFormat(QImage::Format_ARGB32);
  VBetterBMP(argb, -3.0);
  EXPECT_EQ(argb.format(), QImage::Format_RGB32);
}

}  // namespace
}  // namespace corvane8
