#include "viewer/fit.h"

#include <QImage>
#include <gtest/gtest.h>

#include "imaging/image_file.h"
#include "tests/test_support.h"

namespace corvane8 {
namespace {

TEST(ComputeFit, EachModeByTheRules) {
  struct Case {
    FitMode mode;
    int W, H, PW, PH;
    int w, h;
  } cases[] = {
      {FitMode::Auto, 100, 50, 400, 300, 400, 200},  // enlarged to fill
      {FitMode::Auto, 4000, 3000, 640, 480, 640, 480},
      {FitMode::Auto, 800, 600, 400, 300, 400, 300},  // equal ratios: the height branch
      {FitMode::Auto, 1000, 999, 12, 13, 12, 11},     // 11.988 floors to 11
      {FitMode::Width, 3, 2, 5, 100, 5, 3},           // 3.33 → 3
      {FitMode::Height, 5, 2, 100, 5, 12, 5},         // 12.5 → 12 (halves to even)
      {FitMode::Height, 5, 2, 100, 7, 18, 7},         // 17.5 → 18
      {FitMode::Normal, 101, 51, 10, 10, 101, 51},
  };
  for (const Case& c : cases) {
    int w = -1, h = -1;
    ASSERT_TRUE(ComputeFit(c.mode, c.W, c.H, c.PW, c.PH, w, h)) << textOf(c.mode).toStdString();
    EXPECT_EQ(w, c.w) << textOf(c.mode).toStdString() << " " << c.W << "x" << c.H;
    EXPECT_EQ(h, c.h) << textOf(c.mode).toStdString() << " " << c.W << "x" << c.H;
  }
  // A stored text that names no mode has no fit (the window state reads it as FitMode::Normal).
  EXPECT_FALSE(fitModeFromText(u"FitSomething").has_value());
  int w = 7, h = 9;
  EXPECT_FALSE(ComputeFit(FitMode::Auto, 0, 50, 400, 300, w, h));
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 9);
}

TEST(MakeCacheThumbnail, FitsTheBoxAndChangesBothSides) {
  test::TempDir dir;
  auto save = [&](const char* name, int w, int h) {
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(QColor(10, 200, 30));
    const QString path = QString::fromStdString((dir / name).string());
    EXPECT_TRUE(im.save(path, "PNG"));
    return path;
  };
  Settings s;
  s.ThumbW = 72;
  s.ThumbH = 54;
  s.CacheThumbs = true;
  struct Case {
    int W, H, w, h;
  } cases[] = {
      {1000, 10, 72, 2},  // 0.72 rows: a side of 0 becomes 2
      {72, 40, 72, 40},   // fits: unscaled
      {144, 108, 72, 54},
      {72, 60, 64, 54},  // 64.8 → 64
      {73, 54, 72, 53},
      {1000, 2, 72, 1},  // 0 rows become 2, the image's own height: the scaler changes both sides
  };
  for (const Case& c : cases) {
    const QString path = save("img.png", c.W, c.H);
    const CacheThumbnail t = MakeCacheThumbnail(path, kScreen, s);
    ASSERT_FALSE(t.dib.isNull()) << c.W << "x" << c.H;
    EXPECT_EQ(t.dib.width(), c.w) << c.W << "x" << c.H;
    EXPECT_EQ(t.dib.height(), c.h) << c.W << "x" << c.H;
    EXPECT_EQ(t.bytes, 40 + t.dib.bitsSize());
  }
  // With E_Quality the result is the same size, sharpened; without caching there is no bitmap.
  s.E_Quality = true;
  EXPECT_EQ(MakeCacheThumbnail(save("q.png", 400, 300), kScreen, s).dib.width(), 72);
  s.CacheThumbs = false;
  EXPECT_TRUE(MakeCacheThumbnail(save("n.png", 400, 300), kScreen, s).dib.isNull());
  s.CacheThumbs = true;
  EXPECT_TRUE(MakeCacheThumbnail(QString::fromStdString((dir / "missing.png").string()), kScreen, s)
                  .dib.isNull());
}

}  // namespace
}  // namespace corvane8
