/*
 * Checks the image layer end to end: the arithmetic that picks a reduced decode size and a bit
 * depth, where a thumbnail lands in its box, reading a file's kind and size from its content,
 * loading, saving by extension, and drawing encoded bytes straight into a painter. Fixtures come
 * from the shared test folder under layer/. Every load here targets kScreen, so its depth follows
 * the process-wide screen depth. The one test that changes that depth puts it back to 24 when it
 * ends.
 */
#include "imaging/image_file.h"

#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

#include <thread>

#include "tests/test_support.h"

namespace corvane8 {
namespace {

// Full path of a fixture in the layer folder, as the QString the loaders take.
QString layerFile(const char* name) {
  return QString::fromStdString(test::fixture(std::string("layer/") + name).string());
}

// Settings carrying only the thumbnail box and the quality-scaler flag; every other field keeps
// its default.
Settings thumbBox(int w, int h, bool quality = false) {
  Settings s;
  s.ThumbW = w;
  s.ThumbH = h;
  s.E_Quality = quality;
  return s;
}

// The thresholds are multiples of the box side tm. With tm 72, a JPEG is decoded at 1/2 from 144,
// at 1/4 from 288 and at 1/8 from 504 (7 * 72). A TIFF drops to 60 percent only above 144 and to
// 30 percent from 720 (10 * 72).
TEST(ReducedDecoding, ScaleAndPercentFollowTheLargerSides) {
  struct Case {
    std::int64_t m, tm;
    int scale, percent;
  } cases[] = {
      {1000, 72, 8, 30}, {140, 72, 1, 100}, {143, 72, 1, 100}, {144, 72, 2, 100},
      {145, 72, 2, 60},  {287, 72, 2, 60},  {288, 72, 4, 60},  {503, 72, 4, 60},
      {504, 72, 8, 60},  {719, 72, 8, 60},  {720, 72, 8, 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jpegScaleFor(c.m, c.tm), c.scale) << c.m;
    EXPECT_EQ(tiffPercentFor(c.m, c.tm), c.percent) << c.m;
  }
}

// Depths 32 and 16 come out as 24 while 15 and 8 stay; a zero depth becomes 24 only when the flag
// is true, and kScreen resolves to the screen depth, 24 here.
TEST(ReducedDecoding, TargetDepthOfTheDeviceContext) {
  EXPECT_EQ(targetDepth(32, false), 24);
  EXPECT_EQ(targetDepth(16, false), 24);
  EXPECT_EQ(targetDepth(15, false), 15);
  EXPECT_EQ(targetDepth(8, true), 8);
  EXPECT_EQ(targetDepth(0, true), 24);
  EXPECT_EQ(targetDepth(0, false), 0);
  EXPECT_EQ(targetDepth(kScreen, true), 24);  // no display here: a true-colour screen
}

// The screen's depth is a value the window's thread sets once; loads for the screen on any other
// thread work to it.
TEST(ReducedDecoding, ScreenDepthIsSetOnceAndServesEveryThread) {
  // Puts the screen back to true colour even when an assertion returns early, so the tests after
  // this one still load at 24 bits.
  struct Restore {
    ~Restore() { setScreenDepth(24); }
  } restore;
  setScreenDepth(8);
  EXPECT_EQ(screenDepth(), 8);
  EXPECT_EQ(targetDepth(kScreen, true), 8);
  Dib fromPool;
  // The load runs on a thread that never set a depth, yet its 8-bit result shows it read the depth
  // set above.
  std::thread pool(
      [&] { fromPool = LoadImageDib(layerFile("small.bmp"), kScreen, true, thumbBox(72, 54)); });
  pool.join();
  ASSERT_FALSE(fromPool.isNull());
  EXPECT_EQ(fromPool.bitCount(), 8);

  // A 32-bit screen maps to 24 just as a plain 32 does.
  setScreenDepth(32);
  EXPECT_EQ(targetDepth(kScreen, false), 24);
  setScreenDepth(0);  // a screen that reports nothing sensible is a true-colour one
  EXPECT_EQ(screenDepth(), 24);
}

// Sizes are cut toward zero with at least one pixel kept, while offsets round halves to even; a
// 1000 x 800 image is bound by the height, and 1000 * 54 / 800 = 67.5 gives 67 columns.
TEST(ThumbPlacement, CentresWithHalvesToEven) {
  struct Case {
    int w, h;
    ThumbPlacement want;
  } cases[] = {
      {60, 40, {6, 7, 60, 40, false}},    // fits: drawn at its own size
      {59, 40, {6, 7, 59, 40, false}},    // 13 / 2 = 6.5 goes to 6
      {61, 41, {6, 6, 61, 41, false}},    // 11 / 2 = 5.5 goes to 6, 13 / 2 = 6.5 to 6
      {720, 540, {0, 0, 72, 54, true}},   // same shape, just smaller
      {1000, 10, {0, 26, 72, 1, true}},   // 0.72 rows become 1; (54 - 1) / 2 = 26.5 → 26
      {10, 1000, {36, 0, 1, 54, true}},   // 0.54 columns become 1; 71 / 2 = 35.5 → 36
      {1000, 800, {2, 0, 67, 54, true}},  // 5 / 2 = 2.5 → 2
      {73, 20, {0, 18, 72, 19, true}},  // one column too wide shrinks: 19.7 → 19 rows, 17.5 → 18
  };
  for (const Case& c : cases) {
    const ThumbPlacement p = placeThumb(c.w, c.h, 72, 54);
    EXPECT_EQ(p.x, c.want.x) << c.w << "x" << c.h;
    EXPECT_EQ(p.y, c.want.y) << c.w << "x" << c.h;
    EXPECT_EQ(p.width, c.want.width) << c.w << "x" << c.h;
    EXPECT_EQ(p.height, c.want.height) << c.w << "x" << c.h;
    EXPECT_EQ(p.shrink, c.want.shrink) << c.w << "x" << c.h;
  }
}

// bmp_named.png holds BMP data, so the type comes from the bytes, not from the name.
TEST(ReadImageInfo, TellsTheFormatByContent) {
  ImageInfo info;
  info.path = layerFile("bmp_named.png");
  ASSERT_TRUE(ReadImageInfo(info));
  EXPECT_EQ(info.type, "bmp");
  EXPECT_EQ(info.width, 60);
  EXPECT_EQ(info.height, 40);
  EXPECT_EQ(info.depth, 24);

  // A truncated JPEG, a text file and a missing path all fail alike.
  for (const char* bad : {"seven.jpg", "notes.txt", "missing.jpg"}) {
    ImageInfo none;
    none.path = layerFile(bad);
    EXPECT_FALSE(ReadImageInfo(none)) << bad;
  }
}

// The reduction follows the larger side, so tall.jpg at 300 x 1000 is read at an eighth and its
// 37.5 columns come out as 38. The 24-bit depth in every case is the screen depth the earlier test
// restored.
TEST(LoadImageDib, ReducesForThumbnailsByTheLargerSide) {
  const Settings box = thumbBox(72, 54);
  struct Case {
    const char* file;
    bool fullSize;
    int w, h;
  } cases[] = {
      {"photo.jpeg", false, 125, 100},  // 1000 >= 7 * 72: an eighth
      {"photo.jpeg", true, 1000, 800},  {"small.jpg", false, 140, 100},  // 140 < 2 * 72: full size
      {"tall.jpg", false, 38, 125},  // the larger side is the height: an eighth
      {"big.tif", false, 300, 240},  // 1000 >= 10 * 72: 30 percent
      {"big.tif", true, 1000, 800},     {"box.tif", false, 144, 100},  // 144 <= 2 * 72: 100 percent
      {"bmp_named.png", false, 60, 40},                                // BMP data under a PNG name
      {"pal.gif", false, 100, 50},      {"rgb.png", false, 100, 50},    {"rgb.pcx", false, 100, 50},
  };
  for (const Case& c : cases) {
    const Dib dib = LoadImageDib(layerFile(c.file), kScreen, c.fullSize, box);
    ASSERT_FALSE(dib.isNull()) << c.file;
    EXPECT_EQ(dib.width(), c.w) << c.file;
    EXPECT_EQ(dib.height(), c.h) << c.file;
    EXPECT_EQ(dib.bitCount(), 24) << c.file;
  }
  EXPECT_TRUE(LoadImageDib(layerFile("notes.txt"), kScreen, true, box).isNull());
  EXPECT_TRUE(LoadImageDib(layerFile("seven.jpg"), kScreen, true, box).isNull());
}

TEST(LoadImageDdb, ScalesJpegByWidthAloneAndNeverReducesTiff) {
  const Settings box = thumbBox(72, 54);
  // 300 wide: below 7 * 72 but not below 4 * 72, so a quarter, although the height is 1000.
  const QImage tall = LoadImageDdb(layerFile("tall.jpg"), kScreen, false, box);
  ASSERT_FALSE(tall.isNull());
  EXPECT_EQ(tall.size(), QSize(75, 250));
  // The TIFF comes back at its full 1000 x 800, although the same file loads as a DIB at 30
  // percent.
  const QImage tif = LoadImageDdb(layerFile("big.tif"), kScreen, false, box);
  EXPECT_EQ(tif.size(), QSize(1000, 800));
  // Colours come through: the top-left quadrant is red.
  const QRgb px = tall.pixel(5, 5);
  EXPECT_GT(qRed(px), 200);
  EXPECT_LT(qGreen(px), 60);
}

// One 60-pixel-wide image is written through both the DIB path and the image path under each name.
// The case of the extension does not matter, while .jpeg, .tif, .tiff or no extension writes
// nothing and reports failure. Each file that is written is read back by content to show which
// encoder made it.
TEST(SaveImage, EncoderFollowsTheExtension) {
  test::TempDir dir;
  const Dib dib = LoadImageDib(layerFile("small.bmp"), kScreen, true, thumbBox(72, 54));
  ASSERT_FALSE(dib.isNull());
  const QImage ddb = dib.toImage();
  struct Case {
    const char* name;
    const char* type;  // what the written file is; null when nothing may be written
  } cases[] = {
      {"a.jpg", "jpg"},    {"b.JPG", "jpg"},   {"c.gif", "gif"},    {"d.bmp", "bmp"},
      {"e.pcx", "pcx"},    {"f.png", "png"},   {"g.jpeg", nullptr}, {"h.tif", nullptr},
      {"i.tiff", nullptr}, {"noext", nullptr},
  };
  for (const Case& c : cases) {
    for (const bool asDdb : {false, true}) {
      const QString path =
          QString::fromStdString((dir / (std::string(asDdb ? "ddb_" : "dib_") + c.name)).string());
      const bool saved = asDdb ? SaveImageDdb(path, ddb, 24, 85) : SaveImageDib(path, dib, 24, 85);
      EXPECT_EQ(saved, c.type != nullptr) << c.name;
      EXPECT_EQ(QFile::exists(path), c.type != nullptr) << c.name;
      if (!c.type) continue;
      ImageInfo info;
      info.path = path;
      ASSERT_TRUE(ReadImageInfo(info)) << c.name;
      EXPECT_EQ(info.type, c.type) << c.name;
      EXPECT_EQ(info.width, 60) << c.name;
    }
  }
}

// Both streams come from the same 60 x 40 fixture, so one set of pixel checks serves the BMP and
// the JPEG.
TEST(DrawThumbStream, DrawsJpegAndBmpBytesCentredInTheBox) {
  const Dib dib = LoadImageDib(layerFile("small.bmp"), kScreen, true, thumbBox(72, 54));
  ASSERT_FALSE(dib.isNull());
  std::vector<std::uint8_t> bmp, jpg;
  ASSERT_TRUE(wrbmpstreamdib(bmp, 24, dib));
  ASSERT_TRUE(wrjpgstreamdib(jpg, 90, dib));
  ASSERT_EQ(bmp[0], 'B');
  ASSERT_EQ(jpg[0], 0xFF);

  for (const auto* bytes : {&bmp, &jpg}) {
    QImage cell(72, 54, QImage::Format_RGB32);
    cell.fill(Qt::black);
    {
      QPainter dc(&cell);
      ASSERT_TRUE(DrawThumbStream(*bytes, dc, thumbBox(72, 54)));
    }
    // The 60 x 40 image sits at (6, 7): red at its top-left, black around it.
    EXPECT_EQ(cell.pixel(5, 8), qRgb(0, 0, 0));
    EXPECT_EQ(cell.pixel(7, 6), qRgb(0, 0, 0));
    EXPECT_GT(qRed(cell.pixel(7, 8)), 200);
    EXPECT_GT(qRed(cell.pixel(65, 46)), 200);  // bottom-right quadrant is yellow
    EXPECT_GT(qGreen(cell.pixel(65, 46)), 200);
    // (66, 47) is one past the image's last column and row: 6 + 60 and 7 + 40.
    EXPECT_EQ(cell.pixel(66, 47), qRgb(0, 0, 0));
  }

  // Shrinking, with and without the quality scaler: a 30 x 20 box takes the image at 30 x 20.
  for (const bool quality : {false, true}) {
    QImage cell(30, 20, QImage::Format_RGB32);
    cell.fill(Qt::black);
    QPainter dc(&cell);
    ASSERT_TRUE(DrawThumbStream(bmp, dc, thumbBox(30, 20, quality)));
    dc.end();
    // Half the 60 x 40 image fills the 30 x 20 box exactly, so its corner pixels keep the
    // fixture's corner colours.
    EXPECT_GT(qRed(cell.pixel(0, 0)), 200);
    EXPECT_GT(qBlue(cell.pixel(0, 19)), 200);
  }

  const std::uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
  const std::uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0x00};
  QImage cell(72, 54, QImage::Format_RGB32);
  QPainter dc(&cell);
  // Only BMP and JPEG bytes are drawn; another format, a stream that breaks off early and an empty
  // span each return false.
  EXPECT_FALSE(DrawThumbStream(gif, dc, thumbBox(72, 54)));
  EXPECT_FALSE(DrawThumbStream(junk, dc, thumbBox(72, 54)));
  EXPECT_FALSE(DrawThumbStream({}, dc, thumbBox(72, 54)));
}

}  // namespace
}  // namespace corvane8
