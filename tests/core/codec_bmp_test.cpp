/*
 * Checks the BMP reader and writer against fixture files from other encoders and against files
 * built byte by byte in the test. Decoded bitmaps are read through row(y), which counts rows from
 * the top, with three bytes per pixel stored blue, green, red; the helpers turn those into red,
 * green, blue triples and compare them within a small tolerance. makeBmp lays out a file header,
 * an info header and a gray palette, so that a single field can be damaged or a run-length stream
 * traced pixel by pixel. The writer's output is checked twice: once by Qt's reader and once by
 * decoding it again here.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/little_endian.h"
#include "imaging/codec.h"
#include "tests/test_support.h"

namespace corvane8 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;

// The fixture's contents are copied byte for byte into the vector that decodeBmp takes.
Bytes fixtureBytes(const std::string& name) {
  const std::string s = test::readFile(test::fixture("bmp/" + name));
  return Bytes(s.begin(), s.end());
}

// Valid only for a 24-bit Dib: pixel x starts at byte 3x of the row, and the bytes are reversed
// because the row holds blue first.
Rgb pixel(const Dib& dib, int x, int y) {
  const std::uint8_t* p = dib.row(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

void expectNear(const Rgb& got, const Rgb& want, int tolerance, const std::string& where) {
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(got[std::size_t(c)], want[std::size_t(c)], tolerance) << where << " channel " << c;
}

// The 13 x 10 quadrant picture of the fixtures: red, green / blue, white.
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// The expected 24-bit colour of a quadrant stored with this alpha: each channel goes through
// overWhite, the composition over white that the decoder is checked against.
Rgb composed(const Rgb& c, int alpha) {
  return {overWhite(unsigned(c[0]), unsigned(alpha)), overWhite(unsigned(c[1]), unsigned(alpha)),
          overWhite(unsigned(c[2]), unsigned(alpha))};
}

void expectQuadrants(const Dib& dib, int alpha, const std::string& name) {
  ASSERT_FALSE(dib.isNull()) << name;
  ASSERT_EQ(dib.width(), 13) << name;
  ASSERT_EQ(dib.height(), 10) << name;
  ASSERT_EQ(dib.bitCount(), 24) << name;
  // Corners and the pixels next to the quadrant borders, so that padding and row order both show.
  const struct {
    int x, y;
    Rgb colour;
  } probes[] = {{0, 0, kRed},  {5, 4, kRed},  {12, 0, kGreen}, {7, 4, kGreen},
                {0, 9, kBlue}, {5, 5, kBlue}, {12, 9, kWhite}, {7, 5, kWhite}};
  // Left quadrants are x 0 to 6 and top ones y 0 to 4, so (5,4) and (7,4) sit on either side of
  // the vertical border and (5,5), (7,5) sit just under the horizontal one. The 13-pixel rows are
  // 39 bytes padded to 40, so a missed pad byte shifts every later row.
  for (const auto& p : probes)
    expectNear(pixel(dib, p.x, p.y), composed(p.colour, alpha), 2,
               name + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
}

// Every fixture is decoded to 24 bits. rgb32_zero_alpha expects plain colours because its alpha
// bytes are all zero, while v5_alpha32 expects the quadrants composed over white at alpha 128.
TEST(BmpDecode, EveryHeaderAndDepthFromOtherEncoders) {
  const struct {
    const char* file;
    int alpha;
  } cases[] = {
      {"core24.bmp", 255},    {"netpbm_os2.bmp", 255},       {"os2v2_24.bmp", 255},
      {"info24.bmp", 255},    {"pillow24.bmp", 255},         {"v5_24.bmp", 255},
      {"pal4.bmp", 255},      {"pillow8.bmp", 255},          {"netpbm8.bmp", 255},
      {"rle8.bmp", 255},      {"bitfields565.bmp", 255},     {"bitfields555.bmp", 255},
      {"topdown24.bmp", 255}, {"rgb32_zero_alpha.bmp", 255}, {"v5_alpha32.bmp", 128},
  };
  for (const auto& c : cases) expectQuadrants(decodeBmp(fixtureBytes(c.file), 24), c.alpha, c.file);
}

TEST(BmpDecode, OneBitPictureIsBlackAndWhite) {
  const Dib dib = decodeBmp(fixtureBytes("pillow1.bmp"), 24);
  ASSERT_FALSE(dib.isNull());
  // Pillow's 1-bit conversion thresholds: red (76) and blue (29) go black, green and white white.
  expectNear(pixel(dib, 0, 0), {0, 0, 0}, 0, "red quadrant");
  expectNear(pixel(dib, 12, 9), kWhite, 0, "white quadrant");
}

// Asking for depth 8 keeps the palette indices. toDepth24 then expands them, and the result must
// show the same quadrants as a 24-bit file; the 4-bit file likewise stays at 4 bits when 4 is
// asked.
TEST(BmpDecode, PaletteFileKeepsItsIndicesWhenTheDepthAllows) {
  const Dib dib = decodeBmp(fixtureBytes("pillow8.bmp"), 8);
  ASSERT_EQ(dib.bitCount(), 8);
  const Dib rgb = toDepth24(dib);
  expectQuadrants(rgb, 255, "8-bit palette");
  EXPECT_EQ(decodeBmp(fixtureBytes("pal4.bmp"), 4).bitCount(), 4);
}

// A BMP of the given layout around `pixels`, with a palette whose entry i is (i, i, i) gray.
Bytes makeBmp(int width, int height, int bits, std::uint32_t compression, const Bytes& pixels,
              int paletteEntries = 16, int headerSize = 40) {
  // Pixel data starts after the 14-byte file header, the info header and 4 bytes per palette
  // entry; with the defaults that is 14 + 40 + 16 × 4 = 118.
  const std::size_t offset = 14 + std::size_t(headerSize) + std::size_t(paletteEntries) * 4;
  Bytes b(offset, 0);
  b[0] = 'B';
  b[1] = 'M';
  // Little-endian fields at their offsets: file size at 2, pixel offset at 10, header size at 14,
  // width and height at 18 and 22, one plane at 26, bits per pixel at 28, compression at 30 and
  // the palette's entry count at 46. A positive height makes the file's first row the bottom one.
  le::store32(&b[2], std::uint32_t(offset + pixels.size()));
  le::store32(&b[10], std::uint32_t(offset));
  le::store32(&b[14], std::uint32_t(headerSize));
  le::store32(&b[18], std::uint32_t(width));
  le::store32(&b[22], std::uint32_t(height));
  le::store16(&b[26], 1);
  le::store16(&b[28], std::uint32_t(bits));
  le::store32(&b[30], compression);
  le::store32(&b[46], std::uint32_t(paletteEntries));
  // Each entry gets blue, green and red all equal to i, with its fourth byte left at zero. The
  // pixels are appended as given, so callers pass rows that are already padded.
  for (int i = 0; i < paletteEntries; ++i)
    std::memset(&b[14 + std::size_t(headerSize) + 4 * std::size_t(i)], i, 3);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Indices of a palette Dib, top row first.
std::vector<std::vector<int>> indices(const Dib& dib) {
  std::vector<std::vector<int>> rows;
  const int bits = dib.bitCount();
  for (int y = 0; y < dib.height(); ++y) {
    std::vector<int> r;
    for (int x = 0; x < dib.width(); ++x) {
      // At 8 bits each byte is an index. Otherwise 4 bits are assumed, two pixels per byte with
      // the even one in the high nibble, so x = 3 is the low half of byte 1; only 8- and 4-bit
      // Dibs are read correctly.
      const std::uint8_t v = dib.row(y)[x * bits / 8];
      r.push_back(bits == 8 ? v : (x % 2 ? v & 0xF : v >> 4));
    }
    rows.push_back(r);
  }
  return rows;
}

// Compression 1 is RLE8 and 2 is RLE4. Streams are count, index pairs: 0,0 ends a line, 0,1 ends
// the bitmap, 0,2,dx,dy moves, and 0,n starts an absolute run of n indices padded to an even byte
// count. In the first case ten 5s fill the bottom row's four pixels and stop there; 0,0 then moves
// to the top row, where two 7s leave the rest at 0.
TEST(BmpDecode, RunLengthStreamsStayInsideTheirRowsAndTheImage) {
  using Rows = std::vector<std::vector<int>>;
  const struct {
    const char* name;
    int bits;
    int width, height;
    Bytes data;
    Rows want;  // top row first; the file's first row is the bottom one
  } cases[] = {
      {"run past the row's end is cut",
       8,
       4,
       2,
       {10, 5, 0, 0, 2, 7, 0, 1},
       {{7, 7, 0, 0}, {5, 5, 5, 5}}},
      {"absolute run, padded to a word", 8, 4, 1, {0, 3, 1, 2, 3, 0, 1, 9, 0, 1}, {{1, 2, 3, 9}}},
      {"absolute run past the row's end",
       8,
       2,
       2,
       {0, 4, 1, 2, 3, 4, 0, 0, 1, 6},
       {{6, 0}, {1, 2}}},
      {"delta skips right and up", 8, 3, 2, {1, 4, 0, 2, 1, 1, 1, 8, 0, 1}, {{0, 0, 8}, {4, 0, 0}}},
      {"delta beyond the image ends it", 8, 2, 2, {0, 2, 0, 9, 2, 3, 0, 1}, {{0, 0}, {0, 0}}},
      {"missing end marker", 8, 3, 2, {3, 2, 0, 0, 1, 6}, {{6, 0, 0}, {2, 2, 2}}},
      {"rows past the top are dropped", 8, 1, 1, {1, 3, 0, 0, 1, 4, 0, 0, 1, 5}, {{3}}},
      {"RLE4 runs alternate nibbles", 4, 5, 1, {5, 0x12, 0, 1}, {{1, 2, 1, 2, 1}}},
      {"RLE4 absolute run of odd length",
       4,
       4,
       1,
       {0, 3, 0x34, 0x50, 1, 0x66, 0, 1},
       {{3, 4, 5, 6}}},
  };
  // Delta case traced: 1,4 puts 4 at x = 0 of the bottom row, then 0,2,1,1 moves one right and one
  // up to x = 2 of the top row, where 1,8 puts the 8. In the odd RLE4 case, 0,3 takes the nibbles
  // 3, 4, 5 from two bytes, already an even count, so 1,0x66 follows directly and gives the 6.
  for (const auto& c : cases) {
    const Bytes file = makeBmp(c.width, c.height, c.bits, c.bits == 8 ? 1 : 2, c.data);
    const Dib dib = decodeBmp(file, c.bits);
    ASSERT_FALSE(dib.isNull()) << c.name;
    ASSERT_EQ(dib.bitCount(), c.bits) << c.name;
    EXPECT_EQ(indices(dib), c.want) << c.name;
  }
}

// makeBmp makes entry 1 gray (1,1,1), and index 5 has no entry, so it must come out black. The
// two-index row is padded with two zero bytes to a 4-byte boundary.
TEST(BmpDecode, IndicesBeyondAShortPaletteAreBlack) {
  // Two palette entries; the pixels use indices 1 and 5.
  Bytes file = makeBmp(2, 1, 8, 0, {1, 5, 0, 0}, 2);
  const Dib dib = decodeBmp(file, 24);
  ASSERT_FALSE(dib.isNull());
  expectNear(pixel(dib, 0, 0), {1, 1, 1}, 0, "index 1");
  expectNear(pixel(dib, 1, 0), {0, 0, 0}, 0, "index 5");
}

// Alpha bytes count only if at least one of them is non-zero. With alpha 0 and 255, the red pixel
// is fully transparent and composes to white; with both at zero, the file is taken as opaque and
// the red stays.
TEST(BmpDecode, ThirtyTwoBitAlphaCountsOnlyWhenSomePixelHasIt) {
  // B, G, R, A: a red pixel at alpha 0, a blue one at alpha 255.
  const Bytes withAlpha = makeBmp(2, 1, 32, 0, {0, 0, 255, 0, 255, 0, 0, 255}, 0);
  const Dib a = decodeBmp(withAlpha, 24);
  expectNear(pixel(a, 0, 0), kWhite, 0, "transparent red");
  expectNear(pixel(a, 1, 0), kBlue, 0, "opaque blue");
  const Bytes noAlpha = makeBmp(2, 1, 32, 0, {0, 0, 255, 0, 255, 0, 0, 0}, 0);
  const Dib b = decodeBmp(noAlpha, 24);
  expectNear(pixel(b, 0, 0), kRed, 0, "red, all alpha zero");
  expectNear(pixel(b, 1, 0), kBlue, 0, "blue, all alpha zero");
}

// The file keeps three full bottom rows plus 10 bytes of the fourth. Counted from the top those
// are rows 9, 8 and 7, and rows the data never reached stay black.
TEST(BmpDecode, TruncatedPixelDataGivesTheRowsThatWereThere) {
  Bytes file = fixtureBytes("info24.bmp");
  const std::uint32_t offset = le::load32(&file[10]);
  const std::size_t stride = 40;          // 13 * 3 rounded up to 4
  file.resize(offset + 3 * stride + 10);  // three bottom rows and a bit
  const Dib dib = decodeBmp(file, 24);
  ASSERT_FALSE(dib.isNull());
  expectNear(pixel(dib, 0, 9), kBlue, 0, "bottom row");
  expectNear(pixel(dib, 12, 7), kWhite, 0, "third row from the bottom");
  expectNear(pixel(dib, 0, 0), {0, 0, 0}, 0, "top row, never reached");
}

// good is a 2 × 2 file at 24 bits with 16 bytes of pixels: two rows of 6 bytes, each padded to 8.
// with() copies it and overwrites one 16- or 32-bit field, so each case damages exactly one thing.
TEST(BmpDecode, DamagedHeadersGiveNull) {
  const Bytes good = makeBmp(2, 2, 24, 0, Bytes(16, 0x80), 0);
  auto with = [&](std::size_t at, std::uint32_t value, int size) {
    Bytes b = good;
    if (size == 2)
      le::store16(&b[at], value);
    else
      le::store32(&b[at], value);
    return b;
  };
  ASSERT_FALSE(decodeBmp(good, 24).isNull());
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"signature only", {'B', 'M'}},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 30)},
      {"unknown header size", with(14, 41, 4)},
      {"zero width", with(18, 0, 4)},
      {"zero height", with(22, 0, 4)},
      {"most negative height", with(22, 0x80000000u, 4)},
      {"two planes", with(26, 2, 2)},
      {"7 bits per pixel", with(28, 7, 2)},
      {"RLE8 on 24 bits", with(30, 1, 4)},
      {"embedded JPEG", with(30, 4, 4)},
      {"pixel data offset past the end", with(10, 5000, 4)},
  };
  // Compression 1 on 24 bits and compression 4 are refused, as is a height of 0x80000000, which
  // read as a signed 32-bit value is -2147483648 and has no positive int32 counterpart.
  for (const auto& c : cases) EXPECT_TRUE(decodeBmp(c.bytes, 24).isNull()) << c.name;

  // with() changes only the height, so the width is patched as well: 100000 × 100000 is the 10^10
  // pixels of the message.
  Bytes huge = with(22, 100000, 4);
  le::store32(&huge[18], 100000);
  EXPECT_TRUE(decodeBmp(huge, 24).isNull()) << "10^10 pixels are refused before allocating";

  // Under the pixel limit but far more than a few dozen bytes can describe (a damaged thumbnail
  // in the cache file): refused, rather than a 750 MB bitmap of nothing. A picture of up to 4
  // megapixels is still decoded from whatever rows are there.
  Bytes tall = with(22, 10000, 4);
  le::store32(&tall[18], 20000);
  EXPECT_TRUE(decodeBmp(tall, 24).isNull());
  // 2000 × 2000 is 4 × 10^6 pixels, so it is still decoded, even though the 16 bytes of data fill
  // almost none of it.
  Bytes square = with(22, 2000, 4);
  le::store32(&square[18], 2000);
  EXPECT_EQ(decodeBmp(square, 24).width(), 2000);
}

// Builds the fixtures' picture directly: rows y < 5 on top, columns x < 7 on the left, each pixel
// stored blue, green, red to match pixel().
Dib quadrantDib() {
  Dib dib = Dib::create(13, 10, 24);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 13; ++x) {
      const Rgb c = y < 5 ? (x < 7 ? kRed : kGreen) : (x < 7 ? kBlue : kWhite);
      std::uint8_t* p = dib.row(y) + 3 * x;
      p[0] = std::uint8_t(c[2]), p[1] = std::uint8_t(c[1]), p[2] = std::uint8_t(c[0]);
    }
  return dib;
}

TEST(BmpEncode, WritesFilesThatQtAndOurDecoderReadBack) {
  const Dib source = quadrantDib();
  // Four colours fit an 8- or 4-bit palette, so at every depth Qt must read the exact quadrant
  // colours back. The header must be the 40-byte info header, uncompressed and bottom-up, with a
  // file size equal to the bytes written.
  for (int depth : {24, 8, 4}) {
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(encodeBmp(out, depth, source)) << depth;
    EXPECT_EQ(le::load16(&out[28]), depth) << "bits per pixel";
    EXPECT_EQ(le::load32(&out[14]), 40u) << "info header";
    EXPECT_EQ(le::load32(&out[30]), 0u) << "BI_RGB";
    EXPECT_GT(std::int32_t(le::load32(&out[22])), 0) << "bottom-up";
    EXPECT_EQ(le::load32(&out[2]), out.size()) << "file size field";

    const QImage qt = QImage::fromData(out.data(), int(out.size()), "BMP");
    ASSERT_FALSE(qt.isNull()) << depth;
    EXPECT_EQ(qt.pixel(0, 0), qRgb(255, 0, 0)) << depth;
    EXPECT_EQ(qt.pixel(12, 0), qRgb(0, 255, 0)) << depth;
    EXPECT_EQ(qt.pixel(0, 9), qRgb(0, 0, 255)) << depth;
    EXPECT_EQ(qt.pixel(12, 9), qRgb(255, 255, 255)) << depth;
    expectQuadrants(decodeBmp(out, 24), 255, "round trip at " + std::to_string(depth));
  }

  // One bit: a black and white picture survives exactly.
  Dib bw = Dib::create(9, 3, 24);
  // Columns 5 to 8 are set to white in every row. Nine pixels at one bit need two bytes per row,
  // padded to four, and the decoded 24-bit bitmap must equal the source exactly.
  for (int x = 5; x < 9; ++x)
    for (int y = 0; y < 3; ++y) std::memset(bw.row(y) + 3 * x, 255, 3);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(encodeBmp(out, 1, bw));
  EXPECT_EQ(le::load16(&out[28]), 1);
  EXPECT_EQ(decodeBmp(out, 24), bw);
}

TEST(BmpEncode, FilesAndStreams) {
  test::TempDir dir;
  const QString path = QString::fromStdString((dir / "out.bmp").string());
  const Dib source = quadrantDib();
  ASSERT_TRUE(wrbmpfiledib(path, 24, source));
  EXPECT_EQ(rdbmpfiledib(path, 24), source);

  // The stream starts with three unrelated bytes; after the write its first byte must be 'B', so
  // the writer replaces what was there.
  std::vector<std::uint8_t> stream{1, 2, 3};
  ASSERT_TRUE(wrbmpstreamdib(stream, 24, source));
  ASSERT_FALSE(stream.empty());
  EXPECT_EQ(stream[0], 'B');
  EXPECT_EQ(rdbmpstreamdib(stream, 24), source);

  // A null Dib fails to write and leaves the stream empty, not holding the previous file.
  EXPECT_FALSE(wrbmpstreamdib(stream, 24, Dib{}));
  EXPECT_TRUE(stream.empty());
  // Writing into a folder that does not exist fails, and reading a missing file gives a null Dib.
  EXPECT_FALSE(
      wrbmpfiledib(QString::fromStdString((dir / "no/such/folder/x.bmp").string()), 24, source));
  EXPECT_TRUE(rdbmpfiledib(QString::fromStdString((dir / "missing.bmp").string()), 24).isNull());
}

}  // namespace
}  // namespace corvane8
