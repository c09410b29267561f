// The PNG codec against files of every colour type and bit depth from Pillow, netpbm and
// ImageMagick (tests/fixtures/make_png.sh), and its encoder against Pillow as the judge.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/codec.h"
#include "tests/core/image_test_support.h"
#include "tests/test_support.h"

namespace corvane8 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Channels are ints so that differences in quadrantsAre can go negative, and the defaulted
// equality lets tests compare whole pixels with EXPECT_EQ.
struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
using Quad = std::array<Rgb, 4>;  // top-left, top-right, bottom-left, bottom-right

constexpr Rgb kWhite{255, 255, 255};
// The quadrant colours in order top-left, top-right, bottom-left, bottom-right; quadrantDib paints
// them and most fixtures are checked against them.
constexpr Quad kRgb4{{{220, 30, 30}, {30, 200, 40}, {40, 60, 210}, {250, 250, 250}}};

constexpr Rgb gray(int v) { return {v, v, v}; }
// Each channel goes through overWhite with alpha 128, giving the colour a half-transparent pixel
// is expected to show once composed over white.
Rgb halfOverWhite(const Rgb& c) {
  return {overWhite(unsigned(c.r), 128), overWhite(unsigned(c.g), 128),
          overWhite(unsigned(c.b), 128)};
}

Bytes fixtureBytes(const std::string& name) {
  const std::string s = test::readFile(test::fixture("png/" + name));
  return Bytes(s.begin(), s.end());
}

// Reading through toImage works at every bit count, palette Dibs included, where reading row bytes
// would not.
Rgb pixel(const Dib& dib, int x, int y) {
  const QRgb p = dib.toImage().pixel(x, y);
  return {qRed(p), qGreen(p), qBlue(p)};
}

::testing::AssertionResult quadrantsAre(const Dib& dib, const Quad& want, int tolerance) {
  if (dib.isNull()) return ::testing::AssertionFailure() << "null Dib";
  const int w = dib.width(), h = dib.height();
  for (int q = 0; q < 4; ++q) {
    // Quarter-point probes: q=0 gives (w/4, h/4), q=3 gives (3w/4, 3h/4); on a 16x16 picture these
    // are (4,4), (12,4), (4,12) and (12,12), well inside each quadrant.
    const Rgb got = pixel(dib, q % 2 ? 3 * w / 4 : w / 4, q / 2 ? 3 * h / 4 : h / 4);
    // Fails on the first quadrant with any channel off by more than the tolerance, naming that
    // quadrant.
    if (std::abs(got.r - want[q].r) > tolerance || std::abs(got.g - want[q].g) > tolerance ||
        std::abs(got.b - want[q].b) > tolerance)
      return ::testing::AssertionFailure()
             << "quadrant " << q << ": got (" << got.r << "," << got.g << "," << got.b << ") want ("
             << want[q].r << "," << want[q].g << "," << want[q].b << ")";
  }
  return ::testing::AssertionSuccess();
}

// CRC-32 of PNG chunks, to patch headers without libpng noticing.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  // Reflected CRC-32 as PNG uses it: register starts at all ones, polynomial 0xEDB88320, result
  // inverted at the end.
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Sets the IHDR size of a PNG and mends its CRC.
Bytes withSize(Bytes png, std::uint32_t width, std::uint32_t height) {
  // IHDR follows the 8-byte signature and 4-byte chunk length: type at 12, big-endian width at 16
  // and height at 20.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = std::uint8_t(width >> (24 - 8 * i));
    png[20 + i] = std::uint8_t(height >> (24 - 8 * i));
  }
  // The CRC covers the 4 type bytes and 13 data bytes, 17 bytes from offset 12, and is stored
  // big-endian at 29, right after the data.
  const std::uint32_t crc = crc32(png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
  return png;
}

using test::PixelLimit;

// A 24-bit picture whose every pixel differs from its neighbours, so that a misplaced row shows.
Dib noiseDib(int w, int h) {
  Dib dib = Dib::create(w, h, 24);
  // A fixed seed makes every call with the same size give the same picture, so encoded and decoded
  // copies can be compared.
  std::uint32_t s = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 3 * w; ++x) {
      // Linear congruential step; only the top byte is kept because the low bits of such a
      // generator repeat with short periods.
      s = s * 1664525u + 1013904223u;
      dib.row(y)[x] = std::uint8_t(s >> 24);
    }
  return dib;
}

Dib quadrantDib(int n) {
  Dib dib = Dib::create(n, n, 24);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Bottom half adds 2 and right half adds 1: with n=16, pixel (9,3) gives 0*2+1 = 1, the
      // top-right colour.
      const Rgb c = kRgb4[std::size_t((y >= n / 2) * 2 + (x >= n / 2))];
      std::uint8_t* p = dib.row(y) + 3 * x;
      // Dib rows hold blue, green, red for each pixel.
      p[0] = std::uint8_t(c.b);
      p[1] = std::uint8_t(c.g);
      p[2] = std::uint8_t(c.r);
    }
  return dib;
}

using test::pillow;

// --- Decoding -----------------------------------------------------------------------------------

struct PngCase {
  const char* file;
  Quad colours;  // as shown on white
  int tolerance;
  // Used by DecodesAtEveryDepth: at this depth or more the palette decode must widen back to the
  // 24-bit decode bit for bit.
  int exactBits;  // palette depth down to which the file's own colours are kept (0: none)
};

std::vector<PngCase> pngCases() {
  const Rgb red{255, 0, 0}, blue{0, 0, 255};
  // The top-right quadrant is fully transparent and so shows white; the bottom-left is half
  // transparent.
  const Quad rgbaOnWhite{kRgb4[0], kWhite, halfOverWhite(kRgb4[2]), kRgb4[3]};
  return {
      {"gray1.png", {gray(0), gray(255), gray(255), gray(0)}, 0, 1},
      {"gray2.png", {gray(0), gray(85), gray(170), gray(255)}, 0, 4},
      {"gray4.png", {gray(0), gray(51), gray(153), gray(255)}, 0, 4},
      {"gray8.png", {gray(10), gray(90), gray(170), gray(250)}, 0, 8},
      {"gray16.png", {gray(10), gray(90), gray(170), gray(255)}, 1, 0},
      {"pal1.png", {red, blue, blue, red}, 0, 1},
      {"pal2.png", kRgb4, 0, 4},
      {"pal4.png", {kRgb4[0], kRgb4[1], kRgb4[2], Rgb{100, 50, 5}}, 0, 4},
      {"pal8.png", {kRgb4[0], kRgb4[1], kRgb4[2], Rgb{251, 4, 125}}, 0, 8},
      {"rgb8.png", kRgb4, 0, 0},
      {"rgb16.png", kRgb4, 1, 0},
      {"graya8.png", {gray(10), kWhite, halfOverWhite(gray(170)), gray(250)}, 0, 0},
      {"rgba8.png", rgbaOnWhite, 0, 0},
      {"rgba16.png", rgbaOnWhite, 1, 0},
      {"trns_pal.png", rgbaOnWhite, 0, 4},
      {"trns_rgb.png", {kRgb4[0], kWhite, kRgb4[2], kRgb4[3]}, 0, 0},
      {"trns_gray.png", {gray(10), kWhite, gray(170), gray(250)}, 0, 8},
      {"interlaced_rgb.png", kRgb4, 0, 0},
      {"interlaced_pal.png", kRgb4, 0, 4},
      {"interlaced_rgba.png", rgbaOnWhite, 0, 0},
      {"ancillary.png", kRgb4, 0, 0},
  };
}

class PngFixture : public ::testing::TestWithParam<PngCase> {};

// Each file at 24 bits and at every palette depth: palette and gray files whose colours fit keep
// them exactly, the others go through the quantiser.
TEST_P(PngFixture, DecodesAtEveryDepth) {
  const PngCase c = GetParam();
  const Bytes bytes = fixtureBytes(c.file);
  ASSERT_FALSE(bytes.empty());
  const Dib full = decodePng(bytes, 24);
  ASSERT_FALSE(full.isNull());
  EXPECT_EQ(full.bitCount(), 24);
  EXPECT_EQ(full.width(), 16);
  EXPECT_EQ(full.height(), 16);
  EXPECT_TRUE(quadrantsAre(full, c.colours, c.tolerance));

  for (int depth : {8, 4, 1}) {
    SCOPED_TRACE(depth);
    const Dib dib = decodePng(bytes, depth);
    ASSERT_FALSE(dib.isNull());
    EXPECT_EQ(dib.bitCount(), depth);
    // For example gray2.png (exactBits 4) must survive depths 8 and 4 unchanged, while at depth 1
    // it falls through to the quantiser branch.
    if (c.exactBits != 0 && depth >= c.exactBits) {
      EXPECT_EQ(toDepth24(dib), full);
    } else if (depth >= 4) {
      EXPECT_TRUE(quadrantsAre(dib, c.colours, 4));
    }
  }
}

// Test names are the fixture file names without their extension.
INSTANTIATE_TEST_SUITE_P(Files, PngFixture, ::testing::ValuesIn(pngCases()), [](const auto& info) {
  std::string name = info.param.file;
  return name.substr(0, name.find('.'));
});

TEST(PngDecode, InterlacedMatchesPlain) {
  const Dib plain = decodePng(fixtureBytes("rgb8.png"), 24);
  EXPECT_EQ(decodePng(fixtureBytes("interlaced_rgb.png"), 24), plain);
  EXPECT_EQ(decodePng(fixtureBytes("interlaced_pal.png"), 24), plain);
  EXPECT_EQ(decodePng(fixtureBytes("interlaced_rgba.png"), 24),
            decodePng(fixtureBytes("rgba8.png"), 24));
}

TEST(PngDecode, TruncatedDataKeepsTheRowsRead) {
  // Noise does not compress, so about half the rows arrive; an odd width gives the rows padding.
  const Dib original = noiseDib(63, 64);
  Bytes png;
  ASSERT_TRUE(encodePng(png, 24, original));
  png.resize(png.size() / 2);
  const Dib dib = decodePng(png, 24);
  ASSERT_FALSE(dib.isNull());
  ASSERT_EQ(dib.height(), 64);
  int arrived = 0;
  // Counts the leading rows that match the original exactly, stopping at the first that differs.
  while (arrived < 64 &&
         std::equal(original.row(arrived), original.row(arrived) + 3 * 63, dib.row(arrived)))
    ++arrived;
  // With half the bytes about 32 rows should arrive; 16 to 48 leaves room for compression
  // overhead.
  EXPECT_GT(arrived, 16);
  EXPECT_LT(arrived, 48);
  // The rest is white (and the padding stays zero, as in any Dib).
  Dib expected = original;
  for (int y = arrived; y < 64; ++y) std::fill(expected.row(y), expected.row(y) + 3 * 63, 0xFF);
  EXPECT_EQ(dib, expected);
}

TEST(PngDecode, DamagedAndAbsurdFilesGiveNull) {
  const Bytes good = fixtureBytes("rgb8.png");
  Bytes badCrc = good;
  // Byte 20 is the top byte of the height, so the header CRC no longer matches.
  badCrc[20] ^= 1;  // height changed, CRC not
  std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"signature only", Bytes(good.begin(), good.begin() + 8)},
      {"header only", Bytes(good.begin(), good.begin() + 33)},
      {"bad header CRC", badCrc},
      {"zero width", withSize(good, 0, 16)},
      {"over the pixel limit", withSize(good, 60000, 60000)},
      {"far more than the file can hold", withSize(good, 5000, 5000)},
      {"not a PNG", Bytes(200, 0x42)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(decodePng(bytes, 24).isNull());
    EXPECT_TRUE(decodePng(bytes, 8).isNull());
  }
  // While limit lives the decoder may allocate at most 255 pixels, so the 16x16 file (256 pixels)
  // is refused.
  const PixelLimit limit(255);
  EXPECT_TRUE(decodePng(good, 24).isNull());
  EXPECT_TRUE(rdpngfiledib("/nonexistent/file.png", 24).isNull());
}

// --- Encoding -----------------------------------------------------------------------------------

TEST(PngEncode, RoundTripsAtEachDepth) {
  const Dib noise = noiseDib(37, 23);
  const Dib quad = quadrantDib(16);
  Bytes out;
  ASSERT_TRUE(encodePng(out, 24, noise));
  EXPECT_EQ(out[25], 2);  // colour type RGB
  EXPECT_EQ(decodePng(out, 24), noise);

  // Depths 8, 4 and 1 write a palette at that bit depth; 0 and 32 are not palette depths and come
  // out as 8-bit RGB.
  const struct { int depth, bits; } cases[] = {{8, 8}, {4, 4}, {1, 1}, {0, 8}, {32, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    const bool indexed = c.depth >= 1 && c.depth <= 8;
    ASSERT_TRUE(encodePng(out, c.depth, quad));
    // In IHDR the bit depth is at 24 and the colour type at 25, right after width and height.
    EXPECT_EQ(out[24], indexed ? c.bits : 8);  // bit depth
    EXPECT_EQ(out[25], indexed ? 3 : 2);       // palette or RGB
    const Dib back = decodePng(out, 24);
    // Two colours cannot hold four quadrants, so at 1 bit only the size is checked.
    if (c.depth == 1) {
      EXPECT_EQ(back.width(), 16);
    } else {
      EXPECT_TRUE(quadrantsAre(back, kRgb4, 0));
    }
  }

  // Alpha is composed over white before writing.
  Dib rgba = Dib::create(2, 1, 32);
  std::uint8_t* p = rgba.row(0);
  // 32-bit pixels are blue, green, red, alpha: the first has alpha 0, the second alpha 255.
  p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 0;    // transparent blue
  p[4] = 0, p[5] = 0, p[6] = 255, p[7] = 255;  // opaque red
  ASSERT_TRUE(encodePng(out, 24, rgba));
  const Dib back = decodePng(out, 24);
  EXPECT_EQ(pixel(back, 0, 0), kWhite);
  EXPECT_EQ(pixel(back, 1, 0), (Rgb{255, 0, 0}));
}

TEST(PngEncode, PillowReadsPaletteAndRgbFiles) {
  test::TempDir dir;
  const QString script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "print(im.format, im.mode, im.size[0], im.size[1], *im.convert('RGB').getpixel((12, 4)))\n";
  const struct {
    int depth;
    const char* want;
  } cases[] = {{24, "PNG RGB 16 16 30 200 40"}, {8, "PNG P 16 16 30 200 40"}};
  for (const auto& c : cases) {
    const QString path =
        QString::fromStdString((dir / ("d" + std::to_string(c.depth) + ".png")).string());
    ASSERT_TRUE(wrpngfiledib(path, c.depth, quadrantDib(16)));
    const QString report = pillow(script, path);
    // An empty report is taken as Pillow being absent, and the rest of the test is skipped.
    if (report.isEmpty()) GTEST_SKIP() << "Pillow is not available";
    EXPECT_EQ(report.toStdString(), c.want);
  }
  const QString none = QString::fromStdString((dir / "none.png").string());
  // A null Dib must fail without leaving a file behind.
  EXPECT_FALSE(wrpngfiledib(none, 24, Dib{}));
  EXPECT_FALSE(QFile::exists(none));
}

}  // namespace
}  // namespace corvane8
