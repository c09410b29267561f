/*
 * Checks the conversions between Qt images and bottom-up Dibs: clockwise rotation of QImages,
 * cropping Dibs at every depth, turning QImages into 24-bit or palette Dibs, and the file readers
 * and writers that go through them. Two views of a Dib are used. storedPixel and setStoredPixel
 * address rows as stored, from the bottom, while dibColour goes through row(y), from the top, and
 * resolves palette indices to colours. Where a Dib can't keep alpha, transparency is expected to
 * be composed over white. The TIFF and Photo CD checks skip themselves when their fixture folders
 * hold nothing readable.
 */
#include "imaging/codec.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvane8 {
namespace {

QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// A picture where every pixel differs from its neighbours, so that any misplaced pixel shows.
QImage distinctImage(int w, int h) {
  // Red follows x and green follows y, both wrapping at 256, and blue mixes the two, so horizontal
  // and vertical neighbours differ in at least two channels.
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256));
  return image;
}

// The sum of the channels' absolute differences.
int colourDistance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b));
}

// --- RotateDdb90 ---------------------------------------------------------------------------------

TEST(RotateDdb90, TurnsClockwiseAndSwapsTheSides) {
  // Turning clockwise sends source (x, y) to (H - 1 - y, x), with H = 300 the source height. The
  // loop checks the inverse, new (x, y) from source (y, 299 - x), on a sparse grid.
  const QImage original = distinctImage(400, 300);
  QImage image = original;
  ASSERT_TRUE(RotateDdb90(24, image));
  ASSERT_EQ(image.width(), 300);
  ASSERT_EQ(image.height(), 400);
  // The top-left corner goes to the top right, the bottom-left to the top left.
  EXPECT_EQ(image.pixel(299, 0), original.pixel(0, 0));
  EXPECT_EQ(image.pixel(0, 0), original.pixel(0, 299));
  EXPECT_EQ(image.pixel(0, 399), original.pixel(399, 299));
  for (int y = 0; y < 400; y += 7)
    for (int x = 0; x < 300; x += 5) ASSERT_EQ(image.pixel(x, y), original.pixel(y, 299 - x));
}

// After each turn the format must be unchanged and the width must alternate: the first turn gives
// the source height, the second the source width. After four turns the image must be identical,
// for the indexed case and for a source one pixel wide as well.
TEST(RotateDdb90, FourTurnsGiveTheImageBack) {
  struct Case {
    const char* name;
    QImage image;
  };
  // Indices cycle through the three colours as (x + 2y) mod 3, so each row is shifted against the
  // one before.
  QImage indexed(13, 6, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(9, 250, 9)});
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 13; ++x) indexed.setPixel(x, y, uint((x + 2 * y) % 3));
  const Case cases[] = {
      {"rgb32", distinctImage(31, 17)},
      {"rgb888", distinctImage(31, 17).convertToFormat(QImage::Format_RGB888)},
      {"argb32", distinctImage(5, 9).convertToFormat(QImage::Format_ARGB32)},
      {"indexed", indexed},
      {"one pixel wide", distinctImage(1, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image = c.image;
    for (int turn = 0; turn < 4; ++turn) {
      ASSERT_TRUE(RotateDdb90(24, image));
      EXPECT_EQ(image.format(), c.image.format());
      EXPECT_EQ(image.width(), turn % 2 ? c.image.width() : c.image.height());
    }
    EXPECT_EQ(image, c.image);
  }
}

// The one white pixel is source (9, 0), top right of a 10 × 3 picture. Turned clockwise it lands
// at (3 - 1 - 0, 9) = (2, 9), while source (0, 0) goes to (2, 0) and stays black.
TEST(RotateDdb90, TurnsOneBitBitmapsAsIndexed) {
  QImage mono(10, 3, QImage::Format_Mono);
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  mono.fill(0);
  mono.setPixel(9, 0, 1);
  ASSERT_TRUE(RotateDdb90(24, mono));
  ASSERT_EQ(mono.size(), QSize(3, 10));
  EXPECT_EQ(mono.pixel(2, 9), qRgb(255, 255, 255));
  EXPECT_EQ(mono.pixel(2, 0), qRgb(0, 0, 0));
}

TEST(RotateDdb90, LeavesANullBitmapAlone) {
  QImage null;
  EXPECT_FALSE(RotateDdb90(24, null));
  EXPECT_TRUE(null.isNull());
}

// --- CropDIB -------------------------------------------------------------------------------------

// The value of pixel x of the stored row r (0 = bottom): an index for palette depths, the bytes of
// the pixel for the others.
std::uint32_t storedPixel(const Dib& dib, int x, int r) {
  // Rows are reached through bits() plus r strides, the stored order. Below 8 bits, pixels are
  // packed from the high bit: at 4 bits, x = 3 starts at bit 12, so it is in byte 1 with shift 8 -
  // 4 - 4 = 0, the low nibble. Wider pixels join their bytes in stored order, high byte first;
  // only equality between such values matters.
  const std::uint8_t* row = dib.bits() + std::size_t(r) * dib.stride();
  const int bits = dib.bitCount();
  if (bits < 8) {
    const int bit = x * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
  }
  std::uint32_t v = 0;
  for (int i = 0; i < bits / 8; ++i) v = v << 8 | row[x * (bits / 8) + i];
  return v;
}

void setStoredPixel(Dib& dib, int x, int r, std::uint32_t value) {
  std::uint8_t* row = dib.bits() + std::size_t(r) * dib.stride();
  const int bits = dib.bitCount();
  if (bits < 8) {
    const int bit = x * bits;
    // Clears the pixel's bits with the same shift storedPixel uses and then ORs in the value,
    // which must already fit in bits. Wider pixels are written lowest byte last, so storedPixel
    // reads back the same value.
    const int shift = 8 - bits - bit % 8;
    row[bit / 8] = std::uint8_t((row[bit / 8] & ~(((1 << bits) - 1) << shift)) | (value << shift));
    return;
  }
  for (int i = bits / 8 - 1; i >= 0; --i, value >>= 8)
    row[x * (bits / 8) + i] = std::uint8_t(value);
}

// Palette entries get values derived from their index, and each stored pixel gets a mix of x and r
// cut to the depth. The product wraps in 32 bits, is shifted right by 7 and then masked, since >>
// binds tighter than &. At 32 bits the mask is all ones, because shifting 1 by 32 would be
// undefined.
Dib patternedDib(int w, int h, int bits) {
  Dib dib = Dib::create(w, h, bits);
  for (std::size_t i = 0; i < dib.palette().size(); ++i)
    dib.palette()[i] = {std::uint8_t(i * 3), std::uint8_t(255 - i), std::uint8_t(i * 5), 0};
  const std::uint32_t mask = bits >= 32 ? 0xffffffffu : (1u << bits) - 1;
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x)
      setStoredPixel(dib, x, r,
                     (std::uint32_t(x) * 2654435761u + std::uint32_t(r) * 40503u) >> 7 & mask);
  return dib;
}

TEST(CropDIB, CutsTheAreaAtEveryDepth) {
  struct Area {
    int x, y, w, h;            // as asked, y from the bottom row
    int left, bottom, cw, ch;  // what must come out
  };
  // Clipping to the 37 × 11 source: x = -5 with width 10 keeps 5 columns from 0, and y = -3 with
  // height 6 keeps 3 rows from 0. x = 30 keeps 37 - 30 = 7 columns, and y = 8 keeps 11 - 8 = 3
  // rows.
  const Area areas[] = {
      {3, 2, 13, 5, 3, 2, 13, 5},      // starts inside a byte at 1 and 4 bits
      {0, 0, 37, 11, 0, 0, 37, 11},    // everything
      {-5, -3, 10, 6, 0, 0, 5, 3},     // clipped at the left and the bottom
      {30, 8, 100, 100, 30, 8, 7, 3},  // clipped at the right and the top
      {36, 10, 1, 1, 36, 10, 1, 1},    // the top-right pixel
  };
  // The palette must come through unchanged, and every pixel of the cut must equal the source
  // pixel offset by the clipped left and bottom. Pixels are compared as stored values, so palette
  // depths and direct depths are checked alike.
  for (int bits : {1, 4, 8, 24, 32}) {
    const Dib source = patternedDib(37, 11, bits);
    for (const Area& a : areas) {
      SCOPED_TRACE(std::to_string(bits) + " bits, area " + std::to_string(a.x) + "," +
                   std::to_string(a.y) + " " + std::to_string(a.w) + "x" + std::to_string(a.h));
      const Dib cut = CropDIB(source, a.x, a.y, a.w, a.h);
      ASSERT_FALSE(cut.isNull());
      ASSERT_EQ(cut.width(), a.cw);
      ASSERT_EQ(cut.height(), a.ch);
      EXPECT_EQ(cut.bitCount(), bits);
      EXPECT_EQ(cut.palette(), source.palette());
      for (int r = 0; r < a.ch; ++r)
        for (int x = 0; x < a.cw; ++x)
          ASSERT_EQ(storedPixel(cut, x, r), storedPixel(source, a.left + x, a.bottom + r))
              << "at " << x << "," << r;
    }
  }
}

TEST(CropDIB, CountsRowsFromTheBottom) {
  // The crop tool asks for the rows top..bottom of the picture (top-down) as y = H - bottom.
  const Dib source = patternedDib(20, 10, 24);
  const int left = 4, top = 1, right = 9, bottom = 4;
  // With H = 10, rows 1 to 3 from the top are stored rows 6 to 8, so y = 10 - 4 = 6 and the height
  // is 4 - 1 = 3. Each cut row must equal source row top + y from byte 3 × left onward; 15 bytes
  // are 5 pixels at 24 bits.
  const Dib cut = CropDIB(source, left, 10 - bottom, right - left, bottom - top);
  ASSERT_EQ(cut.height(), 3);
  for (int y = 0; y < 3; ++y)
    EXPECT_TRUE(std::equal(cut.row(y), cut.row(y) + 15, source.row(top + y) + 3 * left)) << y;
}

// Areas wholly beyond the right, top or left edge, a zero width, a negative height and a null
// source all give null.
TEST(CropDIB, GivesNullWhenNothingIsInside) {
  const Dib source = patternedDib(20, 10, 8);
  EXPECT_TRUE(CropDIB(source, 20, 0, 5, 5).isNull());
  EXPECT_TRUE(CropDIB(source, 0, 10, 5, 5).isNull());
  EXPECT_TRUE(CropDIB(source, -5, 0, 5, 5).isNull());
  EXPECT_TRUE(CropDIB(source, 2, 2, 0, 5).isNull());
  EXPECT_TRUE(CropDIB(source, 2, 2, 5, -1).isNull());
  EXPECT_TRUE(CropDIB(Dib{}, 0, 0, 5, 5).isNull());
  // Here x + w exceeds the int range, and the result must still be null.
  EXPECT_TRUE(CropDIB(source, 2147483600, 0, 2147483600, 5).isNull());
}

// --- DdbtoDib ------------------------------------------------------------------------------------

QRgb dibColour(const Dib& dib, int x, int y) {
  // row(y) counts from the top, unlike storedPixel. At 24 bits the bytes are blue, green, red; at
  // palette depths the index is unpacked high bit first and looked up with at(), which throws if
  // the index lies past the palette.
  const std::uint8_t* row = dib.row(y);
  if (dib.bitCount() == 24) return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  const int bits = dib.bitCount();
  const int bit = x * bits;
  const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
  const RgbQuad c = dib.palette().at(std::size_t(index));
  return qRgb(c.red, c.green, c.blue);
}

TEST(DdbtoDib, At24BitsKeepsEveryPixel) {
  const QImage image = distinctImage(33, 7);
  // Every pixel of the 24-bit Dib must be exactly its source colour, read in top-down order.
  const Dib dib = DdbtoDib(image, 24);
  ASSERT_EQ(dib.bitCount(), 24);
  ASSERT_EQ(dib.width(), 33);
  ASSERT_EQ(dib.height(), 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 33; ++x) ASSERT_EQ(dibColour(dib, x, y), image.pixel(x, y));
}

TEST(DdbtoDib, At24BitsComposesTransparencyOverWhite) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(0, 0, 0, 0));
  image.setPixel(1, 0, qRgba(0, 0, 0, 255));
  // Asking for 32 bits still gives 24: a fully transparent black pixel becomes white, and an
  // opaque one stays black.
  const Dib dib = DdbtoDib(image, 32);
  ASSERT_EQ(dib.bitCount(), 24);
  EXPECT_EQ(dibColour(dib, 0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(dibColour(dib, 1, 0), qRgb(0, 0, 0));
}

TEST(DdbtoDib, At8BitsKeepsAFewColoursExactly) {
  // Twelve colours in blocks: the quantiser has room for all of them.
  QImage image(48, 16, QImage::Format_RGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x) {
      // k numbers 8 × 8 blocks, six across and two down, which makes twelve colours; each pixel
      // may then differ by at most 3 in summed channel distance.
      const int k = x / 8 + 6 * (y / 8);
      image.setPixel(x, y, qRgb(20 * k, 255 - 17 * k, (k * 97) % 256));
    }
  const Dib dib = DdbtoDib(image, 8);
  ASSERT_EQ(dib.bitCount(), 8);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x) {
      const QRgb a = dibColour(dib, x, y), b = image.pixel(x, y);
      ASSERT_LE(colourDistance(a, b), 3) << x << "," << y;
    }
}

// Entry 2 of the table is fully transparent. At 8 and 4 bits the five indices fit and are kept,
// with entry 2 turned to white; every other pixel keeps its colour.
TEST(DdbtoDib, PaletteBitmapsKeepTheirIndicesWhenTheyFit) {
  QImage indexed(9, 4, QImage::Format_Indexed8);
  indexed.setColorTable(
      {qRgb(10, 20, 30), qRgb(40, 50, 60), qRgba(0, 0, 0, 0), qRgb(1, 2, 3), qRgb(255, 0, 0)});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) indexed.setPixel(x, y, uint((x + y) % 5));
  for (int depth : {8, 4}) {
    SCOPED_TRACE(depth);
    const Dib dib = DdbtoDib(indexed, depth);
    ASSERT_EQ(dib.bitCount(), depth);
    EXPECT_EQ(dib.palette()[2], (RgbQuad{255, 255, 255, 0}));  // transparent over white
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 9; ++x) {
        const QRgb want = (x + y) % 5 == 2 ? qRgb(255, 255, 255) : indexed.pixel(x, y);
        ASSERT_EQ(dibColour(dib, x, y), want);
      }
  }
  // Five colours do not fit in one bit: the quantiser picks two.
  const Dib mono = DdbtoDib(indexed, 1);
  ASSERT_EQ(mono.bitCount(), 1);
  EXPECT_EQ(mono.width(), 9);
}

TEST(DdbtoDib, NullGivesNull) {
  EXPECT_TRUE(DdbtoDib(QImage(), 24).isNull());
  EXPECT_TRUE(DdbtoDib(QImage(), 8).isNull());
}

// --- Reading and writing files through the bitmap ------------------------------------------------

// A smooth picture with a few colours, kind to every encoder.
QImage smoothImage() {
  // Red runs from 40 to 196 across and green from 60 to 175 down, with blue fixed at 120.
  QImage image(40, 24, QImage::Format_RGB32);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) image.setPixel(x, y, qRgb(40 + 4 * x, 60 + 5 * y, 120));
  return image;
}

// Divides the summed channel distances by three channels times the pixel count, giving a mean per
// channel in 8-bit levels. a and b must be the same size.
double meanAbsDifference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), r = b.pixel(x, y);
      sum += colourDistance(p, r);
    }
  return sum / (3.0 * a.width() * a.height());
}

TEST(DdbFiles, RoundTripThroughEachFormat) {
  struct Case {
    const char* file;
    std::function<bool(const QString&, const QImage&)> write;
    std::function<QImage(const QString&)> read;
    double tolerance;  // mean absolute difference per channel, 8-bit levels
  };
  // BMP, PNG and PCX at 24 bits must come back exactly. GIF is written at 8 bits, and the
  // picture's 40 × 24 = 960 distinct colours exceed a 256-entry palette; JPEG is written at
  // quality 90. Both may differ by a mean of up to 3 per channel.
  const Case cases[] = {
      {"a.bmp", [](const QString& p, const QImage& i) { return writebmpfile(p, 24, i); },
       [](const QString& p) { return readbmpfile(p, 24); }, 0.0},
      {"a.png", [](const QString& p, const QImage& i) { return writepngfile(p, 24, i); },
       [](const QString& p) { return readpngfile(p, 24); }, 0.0},
      {"a.pcx", [](const QString& p, const QImage& i) { return writepcxfile(p, 24, i); },
       [](const QString& p) { return readpcxfile(p, 24); }, 0.0},
      {"a.gif", [](const QString& p, const QImage& i) { return writegiffile(p, 8, i); },
       [](const QString& p) { return readgiffile(p, 24); }, 3.0},
      {"a.jpg", [](const QString& p, const QImage& i) { return writejpgfile(p, 90, 24, i); },
       [](const QString& p) { return readjpgfile(p, 24, 1); }, 3.0},
  };
  test::TempDir dir;
  const QImage original = smoothImage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString path = q(dir / c.file);
    ASSERT_TRUE(c.write(path, original));
    const QImage back = c.read(path);
    ASSERT_EQ(back.size(), original.size());
    EXPECT_LE(meanAbsDifference(back, original), c.tolerance);
    // Each writer must also refuse a folder that does not exist and a null image, and each reader
    // must give null for a missing file.
    EXPECT_FALSE(c.write(q(dir / "missing" / c.file), original));
    EXPECT_FALSE(c.write(q(dir / c.file), QImage()));
    EXPECT_TRUE(c.read(q(dir / "missing.img")).isNull());
  }
}

// An 8-bit BMP read at depth 8 stays a palette image; read at 24, it becomes RGB32.
TEST(DdbFiles, ReadersOfTheFilesOwnDepthKeepAPalette) {
  test::TempDir dir;
  const QString path = q(dir / "p.bmp");
  ASSERT_TRUE(writebmpfile(path, 8, smoothImage()));
  const QImage image = readbmpfile(path, 8);
  EXPECT_EQ(image.format(), QImage::Format_Indexed8);
  EXPECT_EQ(image.size(), QSize(40, 24));
  EXPECT_EQ(readbmpfile(path, 24).format(), QImage::Format_RGB32);
}

// The last argument divides each side: 40 × 24 becomes 20 × 12 at 2 and 5 × 3 at 8.
TEST(DdbFiles, JpegReducedDecoding) {
  test::TempDir dir;
  const QString path = q(dir / "r.jpg");
  ASSERT_TRUE(writejpgfile(path, 90, 24, smoothImage()));
  EXPECT_EQ(readjpgfile(path, 24, 2).size(), QSize(20, 12));
  EXPECT_EQ(readjpgfile(path, 24, 8).size(), QSize(5, 3));
}

// TIFF and Photo CD have no writer here; they are read from the fixture sets when present.
TEST(DdbFiles, ReadsTiffAndPhotoCdFixtures) {
  int read = 0;
  for (const char* set : {"tiff", "pcd"}) {
    const std::filesystem::path folder = test::fixture(set);
    std::error_code ec;
    // A fixture set whose folder is missing is passed over instead of failing.
    if (!std::filesystem::is_directory(folder, ec)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const std::string ext = entry.path().extension().string();
      const QString path = q(entry.path());
      FileInfo info;
      if (fileinfo(path, info) <= 0) continue;  // damaged samples belong to the decoders' tests
      SCOPED_TRACE(entry.path().filename().string());
      if (ext == ".tif" || ext == ".tiff") {
        // The file's own depth: palette and grey files stay palette bitmaps.
        const QImage full = readtiffile(path, info.depth, 100);
        if (full.isNull()) continue;
        EXPECT_EQ(full.size(), QSize(info.width, info.height));
        EXPECT_EQ(full.format(), info.depth <= 8 ? QImage::Format_Indexed8 : QImage::Format_RGB32);
        // The second read asks for 24 bits and 30, and the size is expected at 0.3 of each side,
        // rounded and at least 1, within one pixel; a width of 1000 gives 300.
        const QImage reduced = readtiffile(path, 24, 30);
        ASSERT_FALSE(reduced.isNull());
        EXPECT_EQ(reduced.format(), QImage::Format_RGB32);
        EXPECT_NEAR(reduced.width(), std::max(1.0, std::round(info.width * 0.3)), 1.0);
        EXPECT_NEAR(reduced.height(), std::max(1.0, std::round(info.height * 0.3)), 1.0);
        ++read;
      } else if (ext == ".pcd") {
        // Base16 must give 192 × 128, in either orientation.
        const QImage small = readpcdfile(path, 24, PcdResolution::Base16);
        if (small.isNull()) continue;
        EXPECT_EQ(small.format(), QImage::Format_RGB32);
        EXPECT_EQ(std::max(small.width(), small.height()), 192);  // upright or turned
        EXPECT_EQ(std::min(small.width(), small.height()), 128);
        ++read;
      }
    }
  }
  // The test counts as skipped, not passed, when no file from either set was read.
  if (read == 0) GTEST_SKIP() << "no TIFF or Photo CD fixtures";
}

}  // namespace
}  // namespace corvane8
