// The JPEG codec against files from libjpeg-turbo's tools, ImageMagick and Pillow (made by
// tests/fixtures/make_jpeg.sh), and its encoder against Pillow as the judge.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "imaging/codec.h"
#include "tests/core/image_test_support.h"
#include "tests/test_support.h"

namespace corvane8 {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  int r, g, b;
};

// The fixtures' quadrants: top-left, top-right, bottom-left, bottom-right.
constexpr Rgb kQuad[4] = {{220, 30, 30}, {30, 200, 40}, {40, 60, 210}, {250, 250, 250}};
constexpr Rgb kOdd{200, 120, 40};

Bytes fixtureBytes(const std::string& name) {
  const std::string s = test::readFile(test::fixture("jpeg/" + name));
  return Bytes(s.begin(), s.end());
}

Rgb pixel(const Dib& dib, int x, int y) {
  const QRgb p = dib.toImage().pixel(x, y);
  return {qRed(p), qGreen(p), qBlue(p)};
}

::testing::AssertionResult near(const Rgb& got, const Rgb& want, int tolerance) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r << ","
         << want.g << "," << want.b << ") within " << tolerance;
}

// Checks the centre of each quadrant of a decoded quadrant picture of any size.
void expectQuadrants(const Dib& dib, const Rgb (&quad)[4], int tolerance) {
  ASSERT_FALSE(dib.isNull());
  const int w = dib.width(), h = dib.height();
  const int xs[2] = {w / 4, 3 * w / 4}, ys[2] = {h / 4, 3 * h / 4};
  for (int q = 0; q < 4; ++q)
    EXPECT_TRUE(near(pixel(dib, xs[q % 2], ys[q / 2]), quad[q], tolerance)) << "quadrant " << q;
}

constexpr Rgb luma(const Rgb& c) {
  const int y = (299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000;
  return {y, y, y};
}
constexpr Rgb kGrayQuad[4] = {luma(kQuad[0]), luma(kQuad[1]), luma(kQuad[2]), luma(kQuad[3])};

// Offset of the first byte after the start-of-scan header, i.e. where the entropy data begins.
std::size_t scanDataStart(const Bytes& jpeg) {
  for (std::size_t i = 2; i + 3 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
      return i + 2 + (std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
  return 0;
}

// Offset of the height field of the frame header (SOF0..SOF2); the width follows it.
std::size_t frameSizeField(const Bytes& jpeg) {
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC2) return i + 5;
  return 0;
}

using test::PixelLimit;

// A solid 16x16 CMYK JPEG written by libjpeg itself, with or without the Adobe marker (and with
// the ink values inverted the way Adobe's files store them when it is there).
Bytes solidCmykJpeg(const std::uint8_t (&ink)[4], J_COLOR_SPACE stored, bool adobe) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = cinfo.image_height = 16;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, stored);
  cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::uint8_t row[16 * 4];
  for (int x = 0; x < 16; ++x)
    for (int c = 0; c < 4; ++c) row[4 * x + c] = adobe ? std::uint8_t(255 - ink[c]) : ink[c];
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = row;
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// A 24-bit quadrant picture of the given size.
Dib quadrantDib(int w, int h) {
  Dib dib = Dib::create(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = kQuad[(y >= h / 2) * 2 + (x >= w / 2)];
      std::uint8_t* p = dib.row(y) + 3 * x;
      p[0] = std::uint8_t(c.b);
      p[1] = std::uint8_t(c.g);
      p[2] = std::uint8_t(c.r);
    }
  return dib;
}

using test::pillow;

// --- Decoding -----------------------------------------------------------------------------------

struct ColourCase {
  const char* file;
  bool gray;
};

class JpegFixture : public ::testing::TestWithParam<ColourCase> {};

// Every fixture at every scale: the size libjpeg gives (each side rounded up) and the colours of
// the four quadrants, so that restart intervals, progressive scans, subsampling and the colour
// conversions all have to be right at every reduction.
TEST_P(JpegFixture, DecodesQuadrantsAtEveryScale) {
  const ColourCase c = GetParam();
  const Bytes bytes = fixtureBytes(c.file);
  ASSERT_FALSE(bytes.empty());
  for (int scale : {1, 2, 4, 8}) {
    SCOPED_TRACE(testing::Message() << c.file << " at 1/" << scale);
    const Dib dib = decodeJpeg(bytes, 24, scale);
    ASSERT_FALSE(dib.isNull());
    EXPECT_EQ(dib.bitCount(), 24);
    EXPECT_EQ(dib.width(), 128 / scale);
    EXPECT_EQ(dib.height(), 128 / scale);
    expectQuadrants(dib, c.gray ? kGrayQuad : kQuad, 12);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegFixture,
    ::testing::Values(ColourCase{"baseline.jpg", false}, ColourCase{"progressive.jpg", false},
                      ColourCase{"restart_rows.jpg", false},
                      ColourCase{"restart_blocks.jpg", false}, ColourCase{"arithmetic.jpg", false},
                      ColourCase{"s444.jpg", false}, ColourCase{"s422.jpg", false},
                      ColourCase{"ycck_magick.jpg", false}, ColourCase{"cmyk_pillow.jpg", false},
                      ColourCase{"gray.jpg", true}, ColourCase{"gray_progressive.jpg", true}),
    [](const auto& info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

TEST(JpegDecode, ReducedSizesRoundUp) {
  for (const char* file : {"odd.jpg", "odd_progressive.jpg"}) {
    const Bytes bytes = fixtureBytes(file);
    const struct {
      int scale, width, height;
    } cases[] = {{1, 101, 75}, {2, 51, 38}, {4, 26, 19}, {8, 13, 10}};
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << file << " at 1/" << c.scale);
      const Dib dib = rdjpgstreamdib(bytes, 24, c.scale);
      ASSERT_FALSE(dib.isNull());
      EXPECT_EQ(dib.width(), c.width);
      EXPECT_EQ(dib.height(), c.height);
      EXPECT_TRUE(near(pixel(dib, c.width / 2, c.height / 2), kOdd, 8));
      EXPECT_TRUE(near(pixel(dib, c.width - 1, c.height - 1), kOdd, 8));
    }
  }
}

TEST(JpegDecode, PlainAndAdobeCmykGiveTheSameColour) {
  // C, M, Y, K as ink: some cyan and a little black over a yellowish paper.
  const std::uint8_t ink[4] = {35, 225, 225, 20};
  const Rgb want{(255 - 35) * 235 / 255, (255 - 225) * 235 / 255, (255 - 225) * 235 / 255};
  const struct {
    J_COLOR_SPACE stored;
    bool adobe;
  } cases[] = {{JCS_CMYK, false}, {JCS_CMYK, true}, {JCS_YCCK, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored << " adobe " << c.adobe);
    const Dib dib = decodeJpeg(solidCmykJpeg(ink, c.stored, c.adobe), 24, 1);
    ASSERT_FALSE(dib.isNull());
    EXPECT_TRUE(near(pixel(dib, 8, 8), want, 6));
  }
}

TEST(JpegDecode, PaletteDepthsGoThroughTheQuantiser) {
  const Bytes colour = fixtureBytes("baseline.jpg");
  for (int depth : {8, 4, 1}) {
    SCOPED_TRACE(depth);
    const Dib dib = rdjpgstreamdib(colour, depth, 2);
    ASSERT_FALSE(dib.isNull());
    EXPECT_EQ(dib.bitCount(), depth);
    EXPECT_EQ(dib.width(), 64);
    if (depth >= 4) expectQuadrants(dib, kQuad, 16);
  }
  // Gray files at 8 bits keep their exact levels in a gray ramp.
  const Dib gray = decodeJpeg(fixtureBytes("gray.jpg"), 8, 1);
  ASSERT_EQ(gray.bitCount(), 8);
  const Dib gray24 = decodeJpeg(fixtureBytes("gray.jpg"), 24, 1);
  EXPECT_EQ(toDepth24(gray), gray24);
}

TEST(JpegDecode, TruncatedScanKeepsDecodedRowsAndPaintsTheRestGray) {
  for (const char* file : {"baseline.jpg", "restart_rows.jpg"}) {
    SCOPED_TRACE(file);
    Bytes bytes = fixtureBytes(file);
    const std::size_t data = scanDataStart(bytes);
    ASSERT_GT(data, 0u);
    bytes.resize(data + (bytes.size() - data) / 2);
    const Dib dib = decodeJpeg(bytes, 24, 1);
    ASSERT_FALSE(dib.isNull());
    ASSERT_EQ(dib.width(), 128);
    EXPECT_TRUE(near(pixel(dib, 32, 16), kQuad[0], 12));
    EXPECT_TRUE(near(pixel(dib, 120, 124), Rgb{128, 128, 128}, 2));
  }
  // A progressive file cut after its first scans still gives the whole (coarser) picture.
  Bytes progressive = fixtureBytes("progressive.jpg");
  progressive.resize(progressive.size() * 2 / 3);
  const Dib coarse = decodeJpeg(progressive, 24, 1);
  ASSERT_FALSE(coarse.isNull());
  EXPECT_EQ(coarse.height(), 128);
}

TEST(JpegDecode, HeadersWithoutImageDataAndGarbageGiveNull) {
  const Bytes good = fixtureBytes("baseline.jpg");
  const std::size_t data = scanDataStart(good);
  std::vector<Bytes> inputs = {
      {},
      {0xFF, 0xD8},
      {0xFF, 0xD8, 0xFF, 0xD9},
      Bytes(good.begin(), good.begin() + std::ptrdiff_t(data / 2)),  // cut inside the tables
      Bytes(good.begin(), good.begin() + std::ptrdiff_t(data)),      // no entropy data at all
  };
  Bytes noise(4096);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = std::uint8_t((i * 2654435761u) >> 13);
  inputs.push_back(noise);
  noise[0] = 0xFF;
  noise[1] = 0xD8;
  inputs.push_back(noise);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(decodeJpeg(inputs[i], 24, 1).isNull());
    EXPECT_TRUE(decodeJpeg(inputs[i], 8, 8).isNull());
  }
  EXPECT_TRUE(rdjpgfiledib("/nonexistent/file.jpg", 24, 1).isNull());
}

TEST(JpegDecode, AbsurdDimensionsAreRefused) {
  const Bytes good = fixtureBytes("baseline.jpg");
  const std::size_t at = frameSizeField(good);
  ASSERT_GT(at, 0u);
  const struct {
    int width, height, scale;
  } cases[] = {
      {65000, 65000, 1},  // over the pixel limit
      {65000, 65000, 8},  // reduced output fits, but the file cannot hold such an image
      {16000, 16000, 1},  // under the limit, yet far more pixels than a 1 KB file can hold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at 1/" << c.scale);
    Bytes bytes = good;
    bytes[at] = std::uint8_t(c.height >> 8);
    bytes[at + 1] = std::uint8_t(c.height);
    bytes[at + 2] = std::uint8_t(c.width >> 8);
    bytes[at + 3] = std::uint8_t(c.width);
    EXPECT_TRUE(decodeJpeg(bytes, 24, c.scale).isNull());
  }

  // The limit applies to the reduced size that is actually allocated.
  const PixelLimit limit(64 * 64 - 1);
  EXPECT_TRUE(decodeJpeg(good, 24, 1).isNull());
  EXPECT_TRUE(decodeJpeg(good, 24, 2).isNull());
  EXPECT_FALSE(decodeJpeg(good, 24, 4).isNull());
}

// --- Encoding -----------------------------------------------------------------------------------

TEST(JpegEncode, RoundTripsEveryDibDepth) {
  const Dib rgb = quadrantDib(64, 48);
  const Dib cases[] = {rgb, toTargetDepth(rgb, 8), toTargetDepth(rgb, 4)};
  for (const Dib& dib : cases) {
    SCOPED_TRACE(dib.bitCount());
    ASSERT_FALSE(dib.isNull());
    Bytes out;
    ASSERT_TRUE(encodeJpeg(out, 90, dib));
    const Dib back = decodeJpeg(out, 24, 1);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.width(), 64);
    EXPECT_EQ(back.height(), 48);
    expectQuadrants(back, kQuad, 16);
  }
}

TEST(JpegEncode, QualityIsClampedAndStreamMatchesMemoryEncoder) {
  const Dib dib = quadrantDib(40, 40);
  Bytes q1, q0, q100, q1000, stream;
  ASSERT_TRUE(encodeJpeg(q1, 1, dib));
  ASSERT_TRUE(encodeJpeg(q0, 0, dib));
  ASSERT_TRUE(encodeJpeg(q100, 100, dib));
  ASSERT_TRUE(encodeJpeg(q1000, 1000, dib));
  EXPECT_EQ(q0, q1);
  EXPECT_EQ(q1000, q100);
  EXPECT_LT(q1.size(), q100.size());
  ASSERT_TRUE(wrjpgstreamdib(stream, 100, dib));
  EXPECT_EQ(stream, q100);

  stream.assign(10, 0xAB);
  EXPECT_FALSE(wrjpgstreamdib(stream, 80, Dib{}));
  EXPECT_TRUE(stream.empty());
}

TEST(JpegEncode, FileIsBaseline420ForPillowAndFailuresLeaveTheOldFile) {
  test::TempDir dir;
  const QString path = QString::fromStdString((dir / "out.jpg").string());
  ASSERT_TRUE(wrjpgfiledib(path, 85, toTargetDepth(quadrantDib(64, 64), 8)));
  const QString report = pillow(
      "import sys\n"
      "from PIL import Image, JpegImagePlugin\n"
      "im = Image.open(sys.argv[1])\n"
      "print(im.format, im.mode, im.size[0], im.size[1], JpegImagePlugin.get_sampling(im),\n"
      "      int(im.info.get('progressive', 0)), *im.getpixel((16, 16)))\n",
      path);
  if (report.isEmpty()) GTEST_SKIP() << "Pillow is not available";
  const QStringList f = report.split(' ');
  ASSERT_EQ(f.size(), 9) << report.toStdString();
  EXPECT_EQ(f.mid(0, 6).join(' '), "JPEG RGB 64 64 2 0");  // sampling 2 is 4:2:0
  EXPECT_TRUE(near(Rgb{f[6].toInt(), f[7].toInt(), f[8].toInt()}, kQuad[0], 20));

  const std::string before = test::readFile(dir / "out.jpg");
  EXPECT_FALSE(wrjpgfiledib(path, 85, Dib{}));
  EXPECT_EQ(test::readFile(dir / "out.jpg"), before);
  const QString none = QString::fromStdString((dir / "none.jpg").string());
  EXPECT_FALSE(wrjpgfiledib(none, 85, Dib{}));
  EXPECT_FALSE(QFile::exists(none));
}

}  // namespace
}  // namespace corvane8
