#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "imaging/codec.h"
#include "tests/test_support.h"

namespace corvane8 {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixtureBytes(const std::string& name) {
  const std::string s = test::readFile(test::fixture("pcd/" + name));
  return Bytes(s.begin(), s.end());
}

// The colours of the fixture picture, told apart with room for PhotoYCC's rounding and the
// chroma clipping of the encoder.
char colourName(int r, int g, int b) {
  if (r > 235 && g > 235 && b > 235) return 'W';
  if (r < 30 && g < 30 && b < 30) return 'K';
  if (r > 180 && g < 90 && b < 60) return 'R';
  if (g > 180 && r < 60 && b < 60) return 'G';
  if (b > 150 && r < 60 && g < 90) return 'B';
  return '?';
}

char colourAt(const Dib& dib, int x, int y) {
  const std::uint8_t* p = dib.row(y) + 3 * x;
  return colourName(p[2], p[1], p[0]);
}

// The colours at the centres of the four quadrants: top left, top right, bottom left, bottom right.
std::string quadrants(const Dib& dib) {
  const int w = dib.width(), h = dib.height();
  return {colourAt(dib, w / 4, h / 4), colourAt(dib, 3 * w / 4, h / 4),
          colourAt(dib, w / 4, 3 * h / 4), colourAt(dib, 3 * w / 4, 3 * h / 4)};
}

std::string quadrants(const QImage& image) {
  std::string s;
  const int w = image.width(), h = image.height();
  for (auto [x, y] :
       {std::pair{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}}) {
    const QRgb c = image.pixel(x, y);
    s += colourName(qRed(c), qGreen(c), qBlue(c));
  }
  return s;
}

Bytes turned(Bytes pcd, int rotation) {
  pcd[0x0E02] = std::uint8_t((pcd[0x0E02] & ~3) | rotation);
  return pcd;
}

TEST(PcdDecode, EachResolutionOfTheImagePack) {
  const Bytes pcd = fixtureBytes("quad.pcd");
  const struct {
    PcdResolution resolution;
    int width, height;
  } cases[] = {{PcdResolution::Base16, 192, 128},
               {PcdResolution::Base4, 384, 256},
               {PcdResolution::Base, 768, 512}};
  for (const auto& c : cases) {
    const Dib dib = decodePcd(pcd, 24, c.resolution);
    ASSERT_FALSE(dib.isNull()) << c.width;
    EXPECT_EQ(dib.width(), c.width);
    EXPECT_EQ(dib.height(), c.height);
    EXPECT_EQ(dib.bitCount(), 24);
    EXPECT_EQ(quadrants(dib), "RGBW") << c.width;
    // Right at the inner corners of the quadrants the colours are still clean (chroma is 2 x 2).
    EXPECT_EQ(colourAt(dib, c.width / 2 - 2, c.height / 2 - 2), 'R');
    EXPECT_EQ(colourAt(dib, c.width / 2 + 1, c.height / 2 + 1), 'W');
  }
  EXPECT_EQ(decodePcd(pcd, 8, PcdResolution::Base16).bitCount(), 8);
}

TEST(PcdDecode, TurnedPicturesComeOutUprightAsImageMagickShowsThem) {
  const Bytes pcd = fixtureBytes("quad.pcd");
  for (int rotation : {1, 3}) {
    const Dib dib = decodePcd(turned(pcd, rotation), 24, PcdResolution::Base);
    ASSERT_FALSE(dib.isNull());
    EXPECT_EQ(dib.width(), 512);
    EXPECT_EQ(dib.height(), 768);
    const QImage reference(QString::fromStdString(
        test::fixture("pcd/turned" + std::to_string(rotation) + "_reference.png").string()));
    ASSERT_FALSE(reference.isNull());
    EXPECT_EQ(reference.width() * 4, dib.width());
    EXPECT_EQ(quadrants(dib), quadrants(reference)) << "rotation " << rotation;
  }
  EXPECT_EQ(quadrants(decodePcd(turned(pcd, 1), 24, PcdResolution::Base16)), "GWRB");
  // Half a turn: ImageMagick ignores it; we turn the picture over.
  const Dib half = decodePcd(turned(pcd, 2), 24, PcdResolution::Base4);
  EXPECT_EQ(half.width(), 384);
  EXPECT_EQ(quadrants(half), "WBGR");
}

TEST(PcdDecode, ShortAndForeignFiles) {
  const Bytes pcd = fixtureBytes("quad.pcd");
  // Cut half-way through Base: the top half is there, the bottom half black.
  Bytes cut(pcd.begin(), pcd.begin() + 0x30000 + 768 * 3 * 128);
  const Dib partial = decodePcd(cut, 24, PcdResolution::Base);
  ASSERT_FALSE(partial.isNull());
  EXPECT_EQ(colourAt(partial, 100, 100), 'R');
  EXPECT_EQ(colourAt(partial, 100, 300), 'K');
  // Cut before Base: Base/4 still reads, Base does not.
  Bytes small(pcd.begin(), pcd.begin() + 0x30000);
  EXPECT_FALSE(decodePcd(small, 24, PcdResolution::Base4).isNull());
  EXPECT_TRUE(decodePcd(small, 24, PcdResolution::Base).isNull());

  Bytes unsigned_ = pcd;
  unsigned_[0x800] = 'X';
  EXPECT_TRUE(decodePcd(unsigned_, 24, PcdResolution::Base16).isNull());
  EXPECT_TRUE(
      decodePcd(Bytes(pcd.begin(), pcd.begin() + 0x900), 24, PcdResolution::Base16).isNull());
  EXPECT_TRUE(decodePcd({}, 24, PcdResolution::Base16).isNull());
  EXPECT_TRUE(decodePcd(pcd, 24, PcdResolution(7)).isNull());
}

TEST(PcdDecode, FileReaderReadsOnlyWhatTheResolutionNeeds) {
  test::TempDir dir;
  const Bytes pcd = fixtureBytes("quad.pcd");
  // A pack holding only the two small resolutions still gives them.
  const auto path = dir.write("small.pcd", std::string(pcd.begin(), pcd.begin() + 0x30000));
  const QString qpath = QString::fromStdString(path.string());
  EXPECT_EQ(quadrants(readpcdfiledib(qpath, 24, PcdResolution::Base16)), "RGBW");
  EXPECT_EQ(quadrants(readpcdfiledib(qpath, 24, PcdResolution::Base4)), "RGBW");
  EXPECT_TRUE(readpcdfiledib(qpath, 24, PcdResolution::Base).isNull());
  const QString full = QString::fromStdString(test::fixture("pcd/quad.pcd").string());
  EXPECT_EQ(readpcdfiledib(full, 24, PcdResolution::Base).width(), 768);
}

}  // namespace
}  // namespace corvane8
