#include <gtest/gtest.h>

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

Bytes fixtureBytes(const std::string& name) {
  const std::string s = test::readFile(test::fixture("pcx/" + name));
  return Bytes(s.begin(), s.end());
}

Rgb pixel(const Dib& dib, int x, int y) {
  const std::uint8_t* p = dib.row(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255},
    kWhite{255, 255, 255};

TEST(PcxDecode, QuadrantPicturesFromOtherEncoders) {
  // 13 x 10: red, green / blue, white. The 8-bit gray file holds Pillow's luma of each.
  const struct {
    const char* file;
    Rgb topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {"magick24.pcx", kRed, kGreen, kBlue, kWhite},
      {"pillow24.pcx", kRed, kGreen, kBlue, kWhite},
      {"magick8_oddline.pcx", kRed, kGreen, kBlue, kWhite},
      {"pillow8.pcx", kRed, kGreen, kBlue, kWhite},
      {"netpbm_planes2.pcx", kRed, kGreen, kBlue, kWhite},
      {"netpbm_packed2.pcx", kRed, kGreen, kBlue, kWhite},
      {"pillow_gray.pcx", {76, 76, 76}, {150, 150, 150}, {29, 29, 29}, kWhite},
      {"pillow1.pcx", kBlack, kWhite, kBlack, kWhite},
  };
  for (const auto& c : cases) {
    const Dib dib = decodePcx(fixtureBytes(c.file), 24);
    ASSERT_FALSE(dib.isNull()) << c.file;
    ASSERT_EQ(dib.width(), 13) << c.file;
    ASSERT_EQ(dib.height(), 10) << c.file;
    const struct {
      int x, y;
      Rgb want;
    } probes[] = {{0, 0, c.topLeft},      {6, 4, c.topLeft},    {12, 0, c.topRight},
                  {7, 4, c.topRight},     {0, 9, c.bottomLeft}, {6, 5, c.bottomLeft},
                  {12, 9, c.bottomRight}, {7, 5, c.bottomRight}};
    for (const auto& p : probes)
      EXPECT_EQ(pixel(dib, p.x, p.y), p.want) << c.file << " at " << p.x << "," << p.y;
  }
}

TEST(PcxDecode, SixteenColourLayouts) {
  // Eight bars of 64 pixels: black, red, green, blue, yellow, cyan, magenta, white.
  const Rgb bars[] = {kBlack,        kRed,          kGreen,        kBlue,
                      {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, kWhite};
  for (const char* file : {"netpbm_planes4.pcx", "netpbm_packed4.pcx"}) {
    const Dib dib = decodePcx(fixtureBytes(file), 24);
    ASSERT_FALSE(dib.isNull()) << file;
    ASSERT_EQ(dib.width(), 512) << file;
    ASSERT_EQ(dib.height(), 8) << file;
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(pixel(dib, 64 * i, 0), bars[i]) << file << " bar " << i;
      EXPECT_EQ(pixel(dib, 64 * i + 63, 7), bars[i]) << file << " bar " << i;
    }
    EXPECT_EQ(decodePcx(fixtureBytes(file), 4).bitCount(), 4) << "kept as a 4-bit palette";
  }
}

// An 8-bit PCX with a gray palette (index i is gray i) around `data`.
Bytes makePcx(int width, int height, int bytesPerLine, const Bytes& data, int planes = 1) {
  Bytes b(128, 0);
  b[0] = 0x0A;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  le::store16(&b[8], std::uint32_t(width - 1));
  le::store16(&b[10], std::uint32_t(height - 1));
  b[65] = std::uint8_t(planes);
  le::store16(&b[66], std::uint32_t(bytesPerLine));
  b.insert(b.end(), data.begin(), data.end());
  if (planes == 1) {
    b.push_back(0x0C);
    for (int i = 0; i < 256; ++i) b.insert(b.end(), 3, std::uint8_t(i));
  }
  return b;
}

std::vector<int> grayRow(const Dib& dib, int y) {
  std::vector<int> r;
  for (int x = 0; x < dib.width(); ++x) r.push_back(pixel(dib, x, y)[0]);
  return r;
}

TEST(PcxDecode, RunsStopAtTheEndOfTheirScanLine) {
  // A run of 10 on a 4-byte line must not spill into the next line, which starts with its own data.
  const Bytes file = makePcx(3, 2, 4, {0xCA, 9, 0xC2, 7, 0xC2, 8});
  const Dib dib = decodePcx(file, 24);
  ASSERT_FALSE(dib.isNull());
  EXPECT_EQ(grayRow(dib, 0), (std::vector<int>{9, 9, 9}));
  EXPECT_EQ(grayRow(dib, 1), (std::vector<int>{7, 7, 8}));
}

TEST(PcxDecode, ShortDataLeavesTheRestBlack) {
  const Bytes full = makePcx(2, 3, 2, {0xC2, 50, 0xC2, 60, 0xC2, 70});
  Bytes cut(full.begin(), full.begin() + 128 + 3);  // the first line and half the second
  const Dib dib = decodePcx(cut, 24);
  ASSERT_FALSE(dib.isNull());
  EXPECT_EQ(grayRow(dib, 0), (std::vector<int>{50, 50}));
  // Without its palette the 8-bit file reads as gray; the rest stays black.
  EXPECT_EQ(grayRow(dib, 2), (std::vector<int>{0, 0}));

  Bytes realFile = fixtureBytes("pillow24.pcx");
  realFile.resize(128 + (realFile.size() - 128) / 2);
  const Dib half = decodePcx(realFile, 24);
  ASSERT_FALSE(half.isNull());
  EXPECT_EQ(pixel(half, 0, 0), kRed);
  EXPECT_EQ(pixel(half, 12, 9), kBlack);
}

// A header that declares more lines than the data could hold even at the best run-length ratio
// (63 bytes in 2, no run reaching into the next line) is refused before the bitmap is made; data
// that really is that compressible decodes.
TEST(PcxDecode, DeclaredLinesMustFitTheBytes) {
  constexpr int kSide = 2100;  // above the size every file may declare; 3 planes: 100 runs a line
  const Bytes runs = [] {
    Bytes line;
    for (int i = 0; i < 100; ++i) line.insert(line.end(), {0xFF, 0xFF});  // 63 bytes of 255
    Bytes all;
    for (int y = 0; y < kSide; ++y) all.insert(all.end(), line.begin(), line.end());
    return all;
  }();
  const Bytes legit = makePcx(kSide, kSide, kSide, runs, 3);
  const Dib dib = decodePcx(legit, 24);
  ASSERT_FALSE(dib.isNull());
  EXPECT_EQ(pixel(dib, kSide - 1, kSide - 1), kWhite);

  const struct {
    const char* name;
    Bytes bytes;
  } bombs[] = {
      {"one byte short of the best ratio", Bytes(legit.begin(), legit.end() - 1)},
      {"4096 x 4096 in 20 bytes", makePcx(4096, 4096, 4096, Bytes(20, 0xFF), 3)},
      {"4096 x 4096 with a palette", makePcx(4096, 4096, 4096, Bytes(20, 0xFF))},
  };
  for (const auto& c : bombs) EXPECT_TRUE(decodePcx(c.bytes, 24).isNull()) << c.name;
}

TEST(PcxDecode, DamagedHeadersGiveNull) {
  const Bytes good = makePcx(2, 2, 2, {0xC2, 1, 0xC2, 2});
  ASSERT_FALSE(decodePcx(good, 24).isNull());
  auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  Bytes xBackwards = good;
  le::store16(&xBackwards[4], 10);  // xMin past xMax
  Bytes huge = good;
  le::store16(&huge[8], 0xFFFE);
  le::store16(&huge[10], 0xFFFF);
  le::store16(&huge[66], 0xFFFF);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"header cut short", Bytes(good.begin(), good.begin() + 100)},
      {"not a PCX", with(0, 0x0B)},
      {"version 1", with(1, 1)},
      {"encoding 2", with(2, 2)},
      {"3 bits per pixel", with(3, 3)},
      {"2 planes of 8 bits", with(65, 2)},
      {"line shorter than the width", with(66, 1)},
      {"window backwards", xBackwards},
      {"65535 x 65536", huge},
  };
  for (const auto& c : cases) EXPECT_TRUE(decodePcx(c.bytes, 24).isNull()) << c.name;
}

Dib quadrantDib(int width, int height) {
  Dib dib = Dib::create(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb c =
          y < height / 2 ? (x < width / 2 ? kRed : kGreen) : (x < width / 2 ? kBlue : kWhite);
      std::uint8_t* p = dib.row(y) + 3 * x;
      p[0] = std::uint8_t(c[2]), p[1] = std::uint8_t(c[1]), p[2] = std::uint8_t(c[0]);
    }
  return dib;
}

TEST(PcxEncode, RoundTripsAtEightAndTwentyFourBits) {
  // An odd width (padding to an even line) and runs longer than 63 pixels.
  const Dib source = quadrantDib(151, 6);
  const struct {
    int depth;
    int planes;
  } cases[] = {{24, 3}, {8, 1}, {4, 1}, {1, 1}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(encodePcx(out, c.depth, source)) << c.depth;
    ASSERT_GE(out.size(), 128u);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[2], 1) << "run-length encoded";
    EXPECT_EQ(out[3], 8) << "8 bits per plane";
    EXPECT_EQ(out[65], c.planes);
    EXPECT_EQ(le::load16(&out[66]), 152) << "even bytes per line";
    if (c.planes == 1) {
      EXPECT_EQ(out[out.size() - 769], 0x0C) << "palette marker";
    }
    const Dib back = decodePcx(out, 24);
    if (c.depth >= 4) {
      EXPECT_EQ(back, source) << c.depth;
    } else {
      ASSERT_FALSE(back.isNull());  // two colours for four: only the size is certain
      EXPECT_EQ(back.width(), 151);
    }
  }
}

TEST(PcxEncode, FileWriting) {
  test::TempDir dir;
  const QString path = QString::fromStdString((dir / "out.pcx").string());
  const Dib source = quadrantDib(20, 10);
  ASSERT_TRUE(wrpcxfiledib(path, 24, source));
  EXPECT_EQ(rdpcxfiledib(path, 24), source);
  EXPECT_FALSE(wrpcxfiledib(path, 24, Dib{}));
  EXPECT_EQ(rdpcxfiledib(path, 24), source) << "a failed write leaves the old file";
}

}  // namespace
}  // namespace corvane8
