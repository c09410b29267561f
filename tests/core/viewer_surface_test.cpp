#include "viewer/display_surface.h"

#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

#include "imaging/processing.h"
#include "tests/test_support.h"
#include "viewer/edges.h"
#include "viewer/fit.h"
#include "viewer/zoom.h"

namespace corvane8 {
namespace {

using test::TempDir;

// ---- Test helpers ----

// An RGB32 image of noise, so that any pixel taken from the wrong place shows.
QImage noiseImage(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(rng() & 0xFF, rng() & 0xFF, rng() & 0xFF));
  }
  return image;
}

// A Dib of the given depth with random pixels (and, for palette depths, a random colour table
// that may be shorter than the indices reach).
Dib noiseDib(int w, int h, int bits, unsigned seed) {
  std::mt19937 rng(seed);
  Dib dib = Dib::create(w, h, bits);
  if (bits <= 8) {
    dib.palette().resize(std::size_t(bits == 8 ? 200 : 1 << bits));
    for (RgbQuad& q : dib.palette()) {
      q = RgbQuad{std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()), 0};
    }
  }
  const std::size_t used = (std::size_t(w) * bits + 7) / 8;
  for (int y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < used; ++i) dib.row(y)[i] = std::uint8_t(rng());
  }
  return dib;
}

// Nearest-neighbour by the pixel centres, written plainly against QImage::pixel: destination
// pixel (x, y) shows the source pixel under its centre.
QImage nearestExpected(const QImage& source, int w, int h) {
  QImage out(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    const int sy = int(std::floor((y + 0.5) * source.height() / h));
    for (int x = 0; x < w; ++x) {
      const int sx = int(std::floor((x + 0.5) * source.width() / w));
      out.setPixel(x, y, source.pixel(sx, sy) | 0xFF000000u);
    }
  }
  return out;
}

QString savePng(const TempDir& dir, const std::string& name, const QImage& image) {
  const QString path = QString::fromStdString((dir / name).string());
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

QImage paneImage(int w, int h, QColor fill = Qt::black) {
  QImage pane(w, h, QImage::Format_RGB32);
  pane.fill(fill);
  return pane;
}

// ---- Zoom ----

TEST(Zoom, StepsStopAtTheLimitsAndUnsetCountsAsOne) {
  struct Case {
    ZoomValue from;
    StepDirection direction;
    ZoomValue to;
  } cases[] = {
      {97500, StepDirection::Plus, 100000},      // 9.75 -> 10
      {100000, StepDirection::Plus, 100000},     // no further
      {7500, StepDirection::Minus, 5000},        // 0.75 -> 0.5
      {5000, StepDirection::Minus, 5000},        // no further
      {kZoomUnset, StepDirection::Plus, 12500},  // unset is 1 first
      {kZoomUnset, StepDirection::Minus, 7500}, {kZoomUnset, StepDirection::None, kZoomOne},
      {30000, StepDirection::Plus, 32500},  // from a digit key's whole number
      {50000, StepDirection::Minus, 47500},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StepZoom(c.from, c.direction), c.to)
        << c.from << " " << static_cast<int>(c.direction);
  }
  // Every value reachable by steps from 1 stays exact and in range.
  ZoomValue z = kZoomOne;
  for (int i = 0; i < 50; ++i) z = StepZoom(z, StepDirection::Plus);
  EXPECT_EQ(z, kZoomMax);
  for (int i = 0; i < 50; ++i) z = StepZoom(z, StepDirection::Minus);
  EXPECT_EQ(z, kZoomMin);
}

TEST(Zoom, ZoomedSideRoundsHalvesToEven) {
  struct Case {
    int side;
    ZoomValue zoom;
    int expected;
  } cases[] = {
      {101, 5000, 50},  // 50.5
      {51, 5000, 26},   // 25.5
      {3, 7500, 2},     // 2.25
      {7, 12500, 9},    // 8.75
      {2, 12500, 2},    // 2.5
      {6, 12500, 8},    // 7.5
      {1, 5000, 0},     // 0.5
      {10, kZoomUnset, 10},
      {6000, 100000, 60000},
      {-3, 5000, -2},                    // -1.5
      {-1, 5000, 0},                     // -0.5
      {2147483647, 100000, 2147483647},  // saturates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zoomedSide(c.side, c.zoom), c.expected) << c.side << " x " << c.zoom;
  }
}

TEST(Zoom, StatusTextIsTheShortestDecimalWithTheLocaleSeparator) {
  const QLocale c(QLocale::C), german(QLocale::German);
  struct Case {
    ZoomValue zoom;
    const char* inC;
    const char* inGerman;
  } cases[] = {
      {12500, "1.25", "1,25"},     {20000, "2", "2"},       {5000, "0.5", "0,5"},
      {7500, "0.75", "0,75"},      {100000, "10", "10"},    {kZoomUnset, "1", "1"},
      {10001, "1.0001", "1,0001"}, {10500, "1.05", "1,05"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(zoomNumber(k.zoom, c), QString::fromLatin1(k.inC));
    EXPECT_EQ(zoomNumber(k.zoom, german), QString::fromLatin1(k.inGerman));
  }
  EXPECT_EQ(zoomStatusText(12500, c), QStringLiteral("Zoom: 1.25X"));
  EXPECT_EQ(zoomStatusText(20000, german), QStringLiteral("Zoom: 2X"));
}

// ---- Placement ----

TEST(Placement, CentresSmallImagesAndClipsLargeOnes) {
  struct Case {
    int PW, PH, IW, IH;
    Placement expected;
  } cases[] = {
      // pane 5 wider: round(2.5) = 2; 7 taller: round(3.5) = 4
      {15, 17, 10, 10, {10, 10, 2, 4, 0, 0}},
      // one pixel wider than the pane: round(0.5) = 0, no room to pan
      {10, 10, 11, 10, {10, 10, 0, 0, 0, 0}},
      // three wider: round(1.5) = 2
      {10, 10, 13, 10, {10, 10, 0, 0, 2, 0}},
      // larger both ways, shown from the centre
      {100, 50, 301, 151, {100, 50, 0, 0, 100, 50}},
      // taller only
      {40, 20, 10, 25, {10, 20, 15, 0, 0, 2}},
      {8, 8, 8, 8, {8, 8, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    DisplaySurface s;
    s.PaneW = c.PW;
    s.PaneH = c.PH;
    s.ImageW = c.IW;
    s.ImageH = c.IH;
    s.ViewRect = {7, 7, 7, 7};
    const Placement p = s.ComputePlacement();
    EXPECT_EQ(p, c.expected) << c.PW << "x" << c.PH << " image " << c.IW << "x" << c.IH;
    EXPECT_EQ(s.ViewRect, (ViewRectangle{p.srcLeft, p.srcTop, c.IW, c.IH}));

    // CentreView gives the same pan offset without a placement.
    s.ViewRect = {7, 7, 7, 7};
    s.CentreView();
    EXPECT_EQ(s.ViewRect, (ViewRectangle{c.expected.srcLeft, c.expected.srcTop, c.IW, c.IH}));
  }
}

TEST(Placement, MarginBandsAreExactAndLeaveTheImageAlone) {
  const QColor view(10, 200, 30);
  const QRgb untouched = qRgb(0, 0, 0);
  struct Case {
    int paneW, paneH;
    Placement p;
  } cases[] = {
      {11, 9, {6, 4, 2, 2, 0, 0}},   // pane 5 wider: left band 2, right band 2, last column left
      {9, 12, {9, 5, 0, 3, 0, 0}},   // top and bottom only, 7 spare rows: last row left
      {10, 6, {10, 6, 0, 0, 0, 0}},  // no margins
      {12, 10, {4, 4, 4, 3, 0, 0}},  // all four
  };
  for (const Case& c : cases) {
    QImage pane = paneImage(c.paneW, c.paneH);
    {
      QPainter painter(&pane);
      PaintMargins(painter, c.p, view);
    }
    const int L = c.p.destLeft, T = c.p.destTop, w = c.p.width, h = c.p.height;
    for (int y = 0; y < c.paneH; ++y) {
      for (int x = 0; x < c.paneW; ++x) {
        const bool vertical = L > 0 && y < h + 2 * T && (x < L || (x >= L + w && x < 2 * L + w));
        const bool horizontal = T > 0 && x < w + 2 * L && (y < T || (y >= T + h && y < 2 * T + h));
        const QRgb want = vertical || horizontal ? view.rgb() : untouched;
        ASSERT_EQ(pane.pixel(x, y), want)
            << "at " << x << "," << y << " pane " << c.paneW << "x" << c.paneH;
      }
    }
    // The image area itself is never painted.
    for (int y = T; y < T + h; ++y) {
      for (int x = L; x < L + w; ++x) ASSERT_EQ(pane.pixel(x, y), untouched);
    }
  }
}

TEST(Placement, DrawPlacedCopiesTheCentreOfALargeSurface) {
  DisplaySurface s;
  s.surface = noiseImage(30, 20, 7);
  s.ImageW = 30;
  s.ImageH = 20;
  s.PaneW = 25;  // narrower: source left round(2.5) = 2
  s.PaneH = 26;  // taller: destination top 3
  const Placement p = s.ComputePlacement();
  ASSERT_EQ(p, (Placement{25, 20, 0, 3, 2, 0}));

  const QColor view(1, 2, 3);
  QImage pane = paneImage(25, 26, Qt::white);
  {
    QPainter painter(&pane);
    DrawPlaced(painter, s, p, view);
  }
  for (int y = 0; y < 26; ++y) {
    for (int x = 0; x < 25; ++x) {
      const QRgb want = (y < 3 || y >= 23) ? view.rgb() : s.surface.pixel(x + 2, y - 3);
      ASSERT_EQ(pane.pixel(x, y), want) << x << "," << y;
    }
  }
}

// ---- RenderFitted ----

TEST(RenderFitted, NeedsASource) {
  DisplaySurface s;
  Settings settings;
  EXPECT_FALSE(s.RenderFitted(QString(), 100, 100, FitMode::Auto, kZoomOne, settings));
  EXPECT_FALSE(s.hasSurface());
  EXPECT_EQ(s.sourceHandle, 0u);

  TempDir dir;
  const QString broken =
      QString::fromStdString(dir.write("broken.png", "\x89PNG\r\n\x1a\n garbage").string());
  EXPECT_FALSE(s.RenderFitted(broken, 100, 100, FitMode::Auto, kZoomOne, settings));
  EXPECT_FALSE(s.RenderFitted(QString::fromStdString((dir / "missing.png").string()), 100, 100,
                              FitMode::Auto, kZoomOne, settings));
  EXPECT_FALSE(s.hasSurface());
  EXPECT_EQ(s.sourceHandle, 0u);
}

TEST(RenderFitted, StretchesADecodedFileByNearestNeighbour) {
  TempDir dir;
  const QImage original = noiseImage(97, 61, 1);
  const QString path = savePng(dir, "noise.png", original);
  Settings settings;
  settings.E_Quality = true;  // only FitNormal below 1 uses the scaler

  struct Case {
    FitMode mode;
    int paneW, paneH;
    ZoomValue zoom;
    int w, h;
  } cases[] = {
      {FitMode::Auto, 40, 40, kZoomOne, 40, 25},  // shrink: 61*40/97 = 25.15
      {FitMode::Auto, 300, 150, 20000, 238,
       150},  // enlarge (238.52 floored); the zoom does nothing here
      {FitMode::Width, 50, 10, kZoomOne, 50, 31},  // 31.44
      {FitMode::Height, 10, 100, kZoomOne, 159, 100},
      {FitMode::Normal, 10, 10, 12500, 121, 76},      // 121.25, 76.25
      {FitMode::Normal, 10, 10, kZoomUnset, 97, 61},  // a plain copy
      {FitMode::Normal, 500, 500, 30000, 291, 183},
  };
  DisplaySurface s;
  std::uint64_t handle = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << textOf(c.mode).toStdString() << " " << c.paneW << "x"
                                    << c.paneH << " zoom " << c.zoom);
    ASSERT_TRUE(s.RenderFitted(path, c.paneW, c.paneH, c.mode, c.zoom, settings));
    if (handle == 0) handle = s.sourceHandle;
    EXPECT_NE(s.sourceHandle, 0u);
    EXPECT_EQ(s.sourceHandle, handle);  // decoded once, re-rendered from the cache
    EXPECT_EQ(s.ImageW, c.w);
    EXPECT_EQ(s.ImageH, c.h);
    EXPECT_EQ(s.PaneW, c.paneW);
    EXPECT_EQ(s.PaneH, c.paneH);
    ASSERT_EQ(s.surface.format(), QImage::Format_RGB32);
    ASSERT_EQ(s.surface.size(), QSize(c.w, c.h));
    EXPECT_EQ(s.surface, nearestExpected(original, c.w, c.h));
  }
}

TEST(RenderFitted, DecodesOnceUntilTheSourceIsReleased) {
  TempDir dir;
  const QString path = savePng(dir, "a.png", noiseImage(20, 10, 2));
  Settings settings;
  DisplaySurface s;
  ASSERT_TRUE(s.RenderFitted(path, 50, 50, FitMode::Auto, kZoomOne, settings));
  const std::uint64_t first = s.sourceHandle;
  ASSERT_NE(first, 0u);

  // With the file gone, the cached source still renders, with a path or without one.
  std::filesystem::remove(path.toStdString());
  EXPECT_TRUE(s.RenderFitted(path, 30, 30, FitMode::Normal, 20000, settings));
  EXPECT_EQ(s.sourceHandle, first);
  EXPECT_EQ(s.ImageW, 40);
  EXPECT_TRUE(s.RenderFitted(QString(), 30, 30, FitMode::Auto, kZoomOne, settings));
  EXPECT_EQ(s.sourceHandle, first);

  s.ReleaseSource();
  EXPECT_EQ(s.sourceHandle, 0u);
  EXPECT_FALSE(s.RenderFitted(path, 30, 30, FitMode::Auto, kZoomOne, settings));
  EXPECT_FALSE(s.hasSurface());

  // Every new decode gets a new handle.
  const QString again = savePng(dir, "b.png", noiseImage(20, 10, 2));
  ASSERT_TRUE(s.RenderFitted(again, 30, 30, FitMode::Auto, kZoomOne, settings));
  EXPECT_NE(s.sourceHandle, 0u);
  EXPECT_NE(s.sourceHandle, first);
}

TEST(RenderFitted, ScalerOnlyForFitNormalBelowOneWithQuality) {
  DisplaySurface s;
  s.hSourceDib = Dib::fromImage(noiseImage(101, 51, 3));
  s.sourceHandle = 1;
  const QImage source = s.hSourceDib.toImage();
  Settings quality;
  quality.E_Quality = true;
  Settings plain;

  // 101x51 at 0.5: 50.5 and 25.5 round to 50 and 26.
  ASSERT_TRUE(s.RenderFitted(QString(), 10, 10, FitMode::Normal, 5000, quality));
  ASSERT_EQ(s.surface.size(), QSize(50, 26));
  EXPECT_EQ(s.surface, ScaleDib(Dib(s.hSourceDib), 50, 26).toImage());
  EXPECT_NE(s.surface, nearestExpected(source, 50, 26));

  ASSERT_TRUE(s.RenderFitted(QString(), 10, 10, FitMode::Normal, 7500, plain));
  EXPECT_EQ(s.surface, nearestExpected(source, 76, 38));  // 75.75, 38.25

  // FitAuto shrinks too, but by the stretch whatever E_Quality says.
  ASSERT_TRUE(s.RenderFitted(QString(), 50, 50, FitMode::Auto, 5000, quality));
  EXPECT_EQ(s.surface, nearestExpected(source, 50, 25));
}

TEST(RenderFitted, EveryDibDepthStretchesLikeItsImage) {
  struct Size {
    int w, h;
  } sizes[] = {{1, 1}, {7, 3}, {33, 17}, {64, 5}};
  struct Pane {
    int w, h;
  } panes[] = {{5, 5}, {50, 40}, {13, 90}};
  for (int bits : {1, 4, 8, 24, 32}) {
    for (const Size& size : sizes) {
      DisplaySurface s;
      s.hSourceDib = noiseDib(size.w, size.h, bits, unsigned(bits * 100 + size.w));
      s.sourceHandle = 1;
      // Dib's own conversion, with transparency composed over white, is the reference.
      const QImage reference = toDepth24(Dib(s.hSourceDib)).toImage();
      for (const Pane& pane : panes) {
        SCOPED_TRACE(testing::Message() << bits << " bits " << size.w << "x" << size.h << " into "
                                        << pane.w << "x" << pane.h);
        ASSERT_TRUE(s.RenderFitted(QString(), pane.w, pane.h, FitMode::Auto, kZoomOne, Settings{}));
        EXPECT_EQ(s.surface, nearestExpected(reference, s.ImageW, s.ImageH));
      }
    }
  }
}

TEST(RenderFitted, DegenerateSizesStillGiveASurface) {
  Settings settings;
  settings.E_Quality = true;
  DisplaySurface s;
  s.hSourceDib = Dib::fromImage(noiseImage(1, 1, 4));
  s.sourceHandle = 1;
  // One pixel at 0.5 rounds to nothing; it keeps one pixel.
  ASSERT_TRUE(s.RenderFitted(QString(), 10, 10, FitMode::Normal, 5000, settings));
  EXPECT_EQ(s.surface.size(), QSize(1, 1));
  // A collapsed pane: a one-pixel surface, and nothing of it placed.
  ASSERT_TRUE(s.RenderFitted(QString(), 0, -5, FitMode::Auto, kZoomOne, settings));
  EXPECT_EQ(s.surface.size(), QSize(1, 1));
  const Placement p = s.ComputePlacement();
  EXPECT_EQ(p.width, 0);
  EXPECT_EQ(p.height, 0);
  // A text that names no mode has no FitMode, so it never reaches a render.
  EXPECT_FALSE(fitModeFromText(u"FitSideways").has_value());
  // A surface past the pixel limit is refused rather than allocated.
  s.hSourceDib = Dib::fromImage(noiseImage(64, 64, 5));
  const std::int64_t limit = dibPixelLimit();
  setDibPixelLimit(64 * 64 * 4);
  EXPECT_TRUE(s.RenderFitted(QString(), 10, 10, FitMode::Normal, 20000, settings));
  EXPECT_FALSE(s.RenderFitted(QString(), 10, 10, FitMode::Normal, 30000, settings));
  setDibPixelLimit(limit);
  // A refused render leaves no surface but keeps the source.
  EXPECT_FALSE(s.hasSurface());
  EXPECT_FALSE(s.hSourceDib.isNull());
}

// ---- High zoom: only the part a pane shows ----

// A large noise image, filled row by row (setPixel on millions of pixels is slow under the
// sanitizers).
QImage largeNoise(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = 0xFF000000u | (rng() & 0xFFFFFFu);
  }
  return image;
}

// `part` of `source` stretched to zoomedW x zoomedH, pixel by pixel: each takes the source pixel
// under its centre.
QImage zoomedPart(const QImage& source, int zoomedW, int zoomedH, const QRect& part) {
  QImage out(part.size(), QImage::Format_RGB32);
  for (int y = 0; y < part.height(); ++y) {
    const int sy = int(std::floor((part.top() + y + 0.5) * source.height() / zoomedH));
    for (int x = 0; x < part.width(); ++x) {
      const int sx = int(std::floor((part.left() + x + 0.5) * source.width() / zoomedW));
      out.setPixel(x, y, source.pixel(sx, sy) | 0xFF000000u);
    }
  }
  return out;
}

// The pane as drawPart leaves it for the view at the pan offset.
QImage drawnView(DisplaySurface& s, QSize pane, QColor fill = Qt::black) {
  QImage out = paneImage(pane.width(), pane.height(), fill);
  QPainter painter(&out);
  s.drawPart(painter, QPoint(0, 0), QRect(QPoint(s.ViewRect.left, s.ViewRect.top), pane));
  return out;
}

TEST(RenderFitted, EveryZoomStepRendersWhatThePaneShowsOfALargeImage) {
  // 1800 x 1500 at zoom 10 is 18000 x 15000, more pixels than any image may have.
  DisplaySurface s;
  s.adoptSource(Dib::fromImage(largeNoise(1800, 1500, 11)));
  const QImage source = s.hSourceDib.toImage();
  const QSize pane(320, 200);
  Settings settings;
  settings.E_Quality = false;

  std::vector<ZoomValue> zooms;
  for (ZoomValue z = kZoomMin; z <= kZoomMax; z += kZoomStep) zooms.push_back(z);
  for (const ZoomValue z : zooms) {
    SCOPED_TRACE(testing::Message() << "zoom " << z);
    ASSERT_TRUE(
        s.RenderFitted(QString(), pane.width(), pane.height(), FitMode::Normal, z, settings));
    EXPECT_EQ(s.ImageW, zoomedSide(1800, z));
    EXPECT_EQ(s.ImageH, zoomedSide(1500, z));
    EXPECT_LE(std::int64_t(s.surface.width()) * s.surface.height(), kWholeSurfacePixels);
    const Placement p = s.ComputePlacement();
    QImage shown = paneImage(pane.width(), pane.height());
    {
      QPainter painter(&shown);
      DrawPlaced(painter, s, p, Qt::black);
    }
    ASSERT_EQ(shown, zoomedPart(source, s.ImageW, s.ImageH,
                                QRect(p.srcLeft, p.srcTop, p.width, p.height)));
  }
  // At zoom 10 the surface is the pane's size.
  EXPECT_EQ(s.surface.size(), pane);
}

TEST(RenderFitted, PanningAtHighZoomRendersTheNewlyShownPartFromTheSource) {
  DisplaySurface s;
  s.adoptSource(Dib::fromImage(largeNoise(1800, 1500, 12)));
  const QImage source = s.hSourceDib.toImage();
  QSize pane(320, 200);
  ASSERT_TRUE(s.RenderFitted(QString(), pane.width(), pane.height(), FitMode::Normal, kZoomMax,
                             Settings{}));
  s.ComputePlacement();
  const int maxLeft = s.ImageW - pane.width(), maxTop = s.ImageH - pane.height();

  // Steps as keys and drags make them, jumps further than the pane, the far corners, and a pane
  // that grows; each is drawn after the one before, so a shift in the wrong direction shows.
  struct Pan {
    int dx, dy;
    int growW = 0, growH = 0;
  } pans[] = {{4, 0},      {0, 4},
              {-4, -4},    {80, 0},
              {0, -80},    {-6, 6},
              {17, -23},   {321, 0},
              {0, -201},   {-5000, -5000},
              {100000, 0}, {0, 100000},
              {-1, -1},    {-50, -30, 40, 30},
              {25, 25},    {-3000, 1000}};
  for (const Pan& pan : pans) {
    SCOPED_TRACE(testing::Message() << "by " << pan.dx << "," << pan.dy << " grown " << pan.growW);
    pane += QSize(pan.growW, pan.growH);
    s.ViewRect.left = std::clamp(s.ViewRect.left + pan.dx, 1, s.ImageW - pane.width());
    s.ViewRect.top = std::clamp(s.ViewRect.top + pan.dy, 1, s.ImageH - pane.height());
    ASSERT_EQ(drawnView(s, pane), zoomedPart(source, s.ImageW, s.ImageH,
                                             QRect(QPoint(s.ViewRect.left, s.ViewRect.top), pane)));
    EXPECT_EQ(s.surface.size(), pane);
  }
  EXPECT_GT(maxLeft, 0);
  EXPECT_GT(maxTop, 0);

  // Another source (the selection moved on) is never drawn into this image's view: what the
  // surface no longer can render is left as the pane had it.
  const QRect held = s.surfaceRect();
  s.adoptSource(Dib::fromImage(largeNoise(1800, 1500, 13)));
  s.ViewRect.left = held.left() + 100;
  s.ViewRect.top = held.top();
  const QImage after = drawnView(s, pane, Qt::green);
  const QImage want =
      zoomedPart(source, s.ImageW, s.ImageH, QRect(QPoint(s.ViewRect.left, s.ViewRect.top), pane));
  EXPECT_EQ(after.copy(0, 0, pane.width() - 100, pane.height()),
            want.copy(0, 0, pane.width() - 100, pane.height()));
  EXPECT_EQ(after.pixelColor(pane.width() - 1, 0), QColor(Qt::green));
  EXPECT_EQ(s.surfaceRect(), held);
}

TEST(RenderFitted, PartsOfEveryDibDepthStretchLikeTheWhole) {
  // 700 x 600 at zoom 10 is rendered in parts; each part must match the image's own conversion.
  for (int bits : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    DisplaySurface s;
    s.adoptSource(noiseDib(700, 600, bits, unsigned(bits)));
    const QImage reference = toDepth24(Dib(s.hSourceDib)).toImage();
    const QSize pane(90, 70);
    ASSERT_TRUE(s.RenderFitted(QString(), pane.width(), pane.height(), FitMode::Normal, kZoomMax,
                               Settings{}));
    ASSERT_TRUE(s.partial);
    s.ComputePlacement();
    for (const QPoint by :
         {QPoint(0, 0), QPoint(13, 0), QPoint(0, -29), QPoint(-95, 71), QPoint(3, 3)}) {
      s.ViewRect.left += by.x();
      s.ViewRect.top += by.y();
      ASSERT_EQ(
          drawnView(s, pane),
          zoomedPart(reference, 7000, 6000, QRect(QPoint(s.ViewRect.left, s.ViewRect.top), pane)))
          << by.x() << "," << by.y();
    }
  }
}

TEST(DisplaySurface, ReleaseSurfaceKeepsTheViewRectAndTheSource) {
  DisplaySurface s;
  s.hSourceDib = Dib::fromImage(noiseImage(40, 30, 6));
  s.sourceHandle = 9;
  ASSERT_TRUE(s.RenderFitted(QString(), 20, 20, FitMode::Normal, kZoomOne, Settings{}));
  s.ComputePlacement();
  s.original = s.surface.copy();
  const ViewRectangle view = s.ViewRect;
  EXPECT_EQ(view, (ViewRectangle{10, 5, 40, 30}));

  s.ReleaseSurface();
  EXPECT_FALSE(s.hasSurface());
  EXPECT_TRUE(s.original.isNull());
  EXPECT_EQ(s.PaneW + s.PaneH + s.ImageW + s.ImageH, 0);
  EXPECT_EQ(s.ViewRect, view);
  EXPECT_EQ(s.sourceHandle, 9u);
  EXPECT_FALSE(s.hSourceDib.isNull());

  // Releasing when there is no surface changes nothing.
  s.PaneW = 5;
  s.ReleaseSurface();
  EXPECT_EQ(s.PaneW, 5);
}

// ---- The quick look and the mosaic cell ----

TEST(RenderFramed, FitsTwoThirdsOfThePaneAndDrawsTheFrame) {
  TempDir dir;
  const QImage original = noiseImage(60, 30, 8);
  const QString path = savePng(dir, "q.png", original);
  Settings settings;
  DisplaySurface s;
  // Box round(66.67) x 60; 60x30 fits it as 67 x floor(33.5) = 33. x = round(16.5) = 16,
  // y = round(28.5) = 28.
  ASSERT_TRUE(s.RenderFramed(path, 100, 90, settings));
  EXPECT_EQ(s.ViewRect, (ViewRectangle{16, 28, 83, 61}));
  EXPECT_EQ(s.ImageW, 67);
  EXPECT_EQ(s.ImageH, 33);
  EXPECT_EQ(s.PaneW, 67);
  EXPECT_EQ(s.PaneH, 33);
  EXPECT_EQ(s.surface, nearestExpected(original, 67, 33));

  QImage pane = paneImage(100, 90, Qt::white);
  {
    QPainter painter(&pane);
    DrawFramed(painter, s);
  }
  const int x = 16, y = 28, w = 67, h = 33;
  const EdgeColours edge;
  struct Probe {
    int px, py;
    QColor colour;
  } probes[] = {
      {x - 15, y - 15, Qt::white},                // outside the frame
      {x + w + 14, y + h + 14, Qt::white},        // the frame's right and bottom are exclusive
      {x - 14, y - 14, edge.light},               // raised edge, outer ring, top left
      {x + w + 13, y + h + 13, edge.darkShadow},  // raised edge, outer ring, bottom right
      {x - 13, y + 5, edge.highlight},            // raised edge, inner ring
      {x + w + 12, y + 5, edge.shadow},
      {x - 12, y - 12, QColor(160, 145, 160)},  // the fill
      {x - 3, y + h + 2, QColor(160, 145, 160)},
      {x - 2, y - 2, edge.shadow},  // sunken edge, outer ring
      {x + w + 1, y + h + 1, edge.highlight},
      {x - 1, y + 3, edge.darkShadow},  // sunken edge, inner ring
      {x + w, y + 3, edge.light},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(QColor(pane.pixel(p.px, p.py)), p.colour) << p.px << "," << p.py;
  }
  EXPECT_EQ(pane.copy(x, y, w, h), s.surface);

  // A file that cannot be loaded changes nothing.
  EXPECT_FALSE(
      s.RenderFramed(QString::fromStdString((dir / "none.png").string()), 100, 90, settings));
  EXPECT_EQ(s.ViewRect, (ViewRectangle{16, 28, 83, 61}));
  EXPECT_TRUE(s.hasSurface());
}

TEST(DrawCellFitted, CentresThePictureInsideARaisedEdge) {
  TempDir dir;
  const QImage original = noiseImage(40, 10, 9);
  const QString path = savePng(dir, "cell.png", original);
  const QRect cell(10, 20, 50, 30);  // 40x10 fits as 50 x 12; dy = round(9) = 9
  for (bool quality : {false, true}) {
    Settings settings;
    settings.E_Quality = quality;
    QImage pane = paneImage(80, 60, Qt::white);
    {
      QPainter painter(&pane);
      DrawCellFitted(path, painter, cell, settings);
    }
    const QImage want = quality ? ScaleDib(Dib::fromImage(original), 50, 12).toImage()
                                : nearestExpected(original, 50, 12);
    // The edge covers the picture's outer pixels in the rows and columns it shares with it.
    EXPECT_EQ(pane.copy(12, 29, 46, 12), want.copy(2, 0, 46, 12)) << quality;
    EXPECT_EQ(QColor(pane.pixel(10, 20)), EdgeColours{}.light);
    EXPECT_EQ(QColor(pane.pixel(59, 49)), EdgeColours{}.darkShadow);
    EXPECT_EQ(QColor(pane.pixel(30, 25)), QColor(Qt::white));  // above the picture
    EXPECT_EQ(QColor(pane.pixel(9, 19)), QColor(Qt::white));
  }
  QImage pane = paneImage(80, 60, Qt::white);
  const QImage before = pane;
  {
    QPainter painter(&pane);
    DrawCellFitted(QString::fromStdString((dir / "none.png").string()), painter, cell, Settings{});
  }
  EXPECT_EQ(pane, before);
}

}  // namespace
}  // namespace corvane8
