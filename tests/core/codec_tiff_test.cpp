/*
 * Checks the TIFF decoder through decodeTiff, which takes file bytes, a requested bit depth and a
 * scale in percent and returns a Dib. Fixtures of one four-colour 40 x 30 picture are decoded
 * under many compressions, layouts and photometrics. expectPicture samples fixed points in each
 * quadrant and applies a rule per Kind. Further tests cover scaled reads, palette depths, small
 * directories built by makeTiff, refusal of files whose declared size their bytes cannot back, and
 * damaged inputs that must give null or a partial picture within a time limit.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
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
  const std::string s = test::readFile(test::fixture("tiff/" + name));
  return Bytes(s.begin(), s.end());
}

// Each pixel takes three bytes stored blue, green, red, so they are reversed into an Rgb. The 3 *
// x step only holds for 24-bit Dibs, which is why 8-bit results go through toDepth24 first.
Rgb pixel(const Dib& dib, int x, int y) {
  const std::uint8_t* p = dib.row(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kBlack{0, 0, 0};

// Colour is exact within 2, Lossy within 12 at points away from the borders, Gray is judged by
// lightness windows, HalfAlpha as the colour at alpha 128, and Bilevel as black left, white right.
enum class Kind { Colour, Lossy, Gray, HalfAlpha, Bilevel };

// The fixtures are a 40 x 30 picture: red, green / blue, white (the bilevel ones black | white).
void expectPicture(const Dib& dib, Kind kind, const std::string& name) {
  // An ASSERT leaves only this helper, so a null or wrongly sized Dib never has its rows read, and
  // the caller goes on to its next fixture.
  ASSERT_FALSE(dib.isNull()) << name;
  ASSERT_EQ(dib.width(), 40) << name;
  ASSERT_EQ(dib.height(), 30) << name;
  // Next to the borders between quadrants too, except for JPEG, whose chroma blurs across them.
  const bool lossy = kind == Kind::Lossy;
  // Exact kinds sample both sides of the split at x 19/20 and y 14/15. JPEG points stay 4 or 5
  // pixels away, at 15/24 and 10/19.
  const std::vector<int> xs =
      lossy ? std::vector<int>{0, 15, 24, 39} : std::vector<int>{0, 19, 20, 39};
  const std::vector<int> ys =
      lossy ? std::vector<int>{0, 10, 19, 29} : std::vector<int>{0, 14, 15, 29};
  for (int y : ys)
    for (int x : xs) {
      const Rgb got = pixel(dib, x, y);
      const std::string where = name + " at " + std::to_string(x) + "," + std::to_string(y);
      // The quadrants split at x 20 and y 15, so (19, 14) is red and (20, 15) is white.
      const bool left = x < 20, top = y < 15;
      const Rgb colour = top ? (left ? kRed : kGreen) : (left ? kBlue : kWhite);
      switch (kind) {
        case Kind::Colour:
        case Kind::Lossy:
        case Kind::HalfAlpha: {
          // The expected channel is what overWhite gives for alpha 128 on HalfAlpha fixtures and
          // 255 otherwise.
          const int alpha = kind == Kind::HalfAlpha ? 128 : 255;
          const int tolerance = lossy ? 12 : 2;
          for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[std::size_t(c)],
                        overWhite(unsigned(colour[std::size_t(c)]), unsigned(alpha)), tolerance)
                << where;
          break;
        }
        case Kind::Gray: {
          EXPECT_EQ(got[0], got[1]) << where;
          EXPECT_EQ(got[1], got[2]) << where;
          // Whatever the weights, green is the lightest colour and blue the darkest.
          const int lightness = got[0];
          // The windows are white 253 and up, green 121 to 199, red 41 to 99 and blue 6 to 39.
          // They do not overlap, so swapped quadrants fail.
          if (colour == kWhite) {
            EXPECT_GE(lightness, 253) << where;
          }
          if (colour == kGreen) {
            EXPECT_TRUE(lightness > 120 && lightness < 200) << where;
          }
          if (colour == kRed) {
            EXPECT_TRUE(lightness > 40 && lightness < 100) << where;
          }
          if (colour == kBlue) {
            EXPECT_TRUE(lightness > 5 && lightness < 40) << where;
          }
          break;
        }
        case Kind::Bilevel:
          EXPECT_EQ(got, left ? kBlack : kWhite) << where;
          break;
      }
    }
}

TEST(TiffDecode, EveryCompressionLayoutAndPhotometric) {
  const struct {
    const char* file;
    Kind kind;
  } cases[] = {
      {"rgb_none.tif", Kind::Colour},
      {"rgb_lzw_pillow.tif", Kind::Colour},
      {"rgb_lzw_strips.tif", Kind::Colour},
      {"rgb_zip.tif", Kind::Colour},
      {"rgb_packbits.tif", Kind::Colour},
      {"rgb_jpeg.tif", Kind::Lossy},
      {"rgb_big_endian.tif", Kind::Colour},
      {"rgb_tiled.tif", Kind::Colour},
      {"rgb_tiled_big_endian.tif", Kind::Colour},
      {"rgb_planar.tif", Kind::Colour},
      {"rgb16.tif", Kind::Colour},
      {"palette8.tif", Kind::Colour},
      {"palette4.tif", Kind::Colour},
      {"cmyk.tif", Kind::Colour},
      {"gray8.tif", Kind::Gray},
      {"gray16.tif", Kind::Gray},
      {"gray_miniswhite.tif", Kind::Gray},
      {"rgba_unassoc.tif", Kind::HalfAlpha},
      {"rgba_assoc.tif", Kind::HalfAlpha},
      {"bw_none.tif", Kind::Bilevel},
      {"bw_g3.tif", Kind::Bilevel},
      {"bw_g4.tif", Kind::Bilevel},
      {"two_pages.tif", Kind::Colour},
  };
  // Every case asks for 24 bits at 100 percent, so each is judged at its full 40 x 30.
  for (const auto& c : cases)
    expectPicture(decodeTiff(fixtureBytes(c.file), 24, 100), c.kind, c.file);
}

TEST(TiffDecode, ReducedReadsHaveRoundedSizesAndStaySmooth) {
  const Bytes ramp = fixtureBytes("ramp.tif");  // 200 x 100, light growing linearly downwards
  const struct {
    int percent, width, height;
  } sizes[] = {{100, 200, 100}, {60, 120, 60}, {30, 60, 30}};
  // Expected sizes are the percent of 200 x 100; for example, 60 percent gives 120 x 60.
  for (const auto& s : sizes) {
    const Dib dib = decodeTiff(ramp, 24, s.percent);
    ASSERT_FALSE(dib.isNull()) << s.percent;
    EXPECT_EQ(dib.width(), s.width) << s.percent;
    EXPECT_EQ(dib.height(), s.height) << s.percent;
    // The ramp climbs 255 levels over 99 rows, about 2.58 a row, and a target row spans 100 /
    // percent source rows. At 60 percent that is about 4.29, so the bound below is int(6.44) + 2 =
    // 8.
    const double step = 255.0 / 99 * 100 / s.percent;  // source rows per target row, in levels
    int previous = -1;
    for (int y = 0; y < dib.height(); ++y) {
      const int level = pixel(dib, 0, y)[0];
      // The ramp varies only downward, so every 7th pixel must equal the row's first.
      for (int x = 0; x < dib.width(); x += 7)
        EXPECT_EQ(pixel(dib, x, y), pixel(dib, 0, y)) << s.percent;
      // A strict rise shows that no row repeats or goes back; the upper bound catches skipped
      // rows.
      EXPECT_GT(level, previous) << s.percent << " row " << y;
      if (previous >= 0) {
        EXPECT_LE(level - previous, int(step * 1.5) + 2) << s.percent << " row " << y;
      }
      previous = level;
    }
  }

  // The quadrants at 30 percent: 12 x 9, the corners keep their colours.
  const Dib small = decodeTiff(fixtureBytes("rgb_tiled.tif"), 24, 30);
  ASSERT_EQ(small.width(), 12);
  ASSERT_EQ(small.height(), 9);
  // Exact colours are asked only at the corners, away from where quadrants mix.
  EXPECT_EQ(pixel(small, 0, 0), kRed);
  EXPECT_EQ(pixel(small, 11, 0), kGreen);
  EXPECT_EQ(pixel(small, 0, 8), kBlue);
  EXPECT_EQ(pixel(small, 11, 8), kWhite);
}

TEST(TiffDecode, PaletteDepthsAskedFor) {
  // Asking for 8 bits on a palette file keeps an 8-bit Dib. It is widened before expectPicture,
  // which reads three bytes a pixel.
  const Dib eight = decodeTiff(fixtureBytes("palette8.tif"), 8, 100);
  ASSERT_EQ(eight.bitCount(), 8);
  expectPicture(toDepth24(eight), Kind::Colour, "8-bit result");
  EXPECT_EQ(decodeTiff(fixtureBytes("rgb_none.tif"), 24, 100).bitCount(), 24);
}

// A little-endian 8-bit gray TIFF, uncompressed, one strip, with the given entries overriding.
struct Entry {
  // The value is stored inline. Type 3 keeps its low 16 bits; any other type keeps 32.
  std::uint16_t tag, type;
  std::uint32_t count, value;
};
// Lays out an 8-byte header, one directory at offset 8, then the pixel bytes. An extra entry whose
// tag is already present replaces it; a new tag is appended after the defaults.
Bytes makeTiff(std::uint32_t width, std::uint32_t height, std::vector<Entry> extra = {},
               std::uint32_t nextIfd = 0) {
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // The strip offset starts at 0 and is filled in below. Rows per strip equals the height, and the
  // byte count is width * height.
  std::vector<Entry> entries = {
      {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 8},
      {259, 3, 1, 1},     {262, 3, 1, 1},      {273, 4, 1, 0},
      {277, 3, 1, 1},     {278, 4, 1, height}, {279, 4, 1, width * height}};
  for (const Entry& e : extra) {
    bool replaced = false;
    for (Entry& have : entries)
      if (have.tag == e.tag) have = e, replaced = true;
    if (!replaced) entries.push_back(e);
  }
  // A directory is a 2-byte count, 12 bytes an entry and a 4-byte next offset. The 9 defaults take
  // 114 bytes, so the data starts at 122.
  const std::size_t ifdBytes = 2 + entries.size() * 12 + 4;
  const std::uint32_t dataAt = std::uint32_t(8 + ifdBytes);
  // Only an offset left at 0 is pointed at the data, so an override such as the strip-past-the-end
  // case stays.
  for (Entry& e : entries)
    if (e.tag == 273 && e.value == 0) e.value = dataAt;
  b.resize(8 + ifdBytes);
  le::store16(&b[8], std::uint32_t(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint8_t* p = &b[10 + 12 * i];
    le::store16(p, entries[i].tag);
    le::store16(p + 2, entries[i].type);
    le::store32(p + 4, entries[i].count);
    if (entries[i].type == 3)
      le::store16(p + 8, entries[i].value);
    else
      le::store32(p + 8, entries[i].value);
  }
  le::store32(&b[8 + ifdBytes - 4], nextIfd);
  // Byte i is i * 37 mod 256, capped at 4096 bytes, so large declared sizes get far fewer bytes
  // than they claim.
  for (std::uint64_t i = 0; i < std::uint64_t(width) * height && i < 4096; ++i)
    b.push_back(std::uint8_t(i * 37));
  return b;
}

TEST(TiffDecode, HandBuiltFileReadsBack) {
  // The 12 bytes are read in row order. (1, 0) is byte 1, which is 37; (2, 1) is byte 6, which is
  // 222.
  const Dib dib = decodeTiff(makeTiff(4, 3), 24, 100);
  ASSERT_FALSE(dib.isNull());
  EXPECT_EQ(pixel(dib, 1, 0)[0], 37);
  EXPECT_EQ(pixel(dib, 2, 1)[0], (6 * 37) & 0xFF);
}

// A first page that declares more samples than the file could hold at its compression's best
// ratio is refused before its bitmap is made; pictures that really are that compressible decode.
TEST(TiffDecode, DeclaredSizeMustFitTheBytes) {
  for (const char* name : {"white_lzw.tif", "white_zip.tif"}) {
    const Bytes file = fixtureBytes(name);
    // At most 1/300 of the 2100 x 2100 24-bit bitmap, 44100 bytes, so the size check must allow
    // ratios this high for real data.
    ASSERT_LT(file.size(), 2100u * 2100 * 3 / 300) << name;
    const Dib dib = decodeTiff(file, 24, 100);
    ASSERT_FALSE(dib.isNull()) << name;
    EXPECT_EQ(pixel(dib, 2099, 2099), kWhite) << name;
  }
  const struct {
    const char* name;
    std::uint32_t compression;
  } bombs[] = {
      {"none", 1}, {"PackBits", 32773}, {"LZW", 5}, {"Deflate", 8}, {"Adobe Deflate", 32946}};
  for (const auto& c : bombs) {
    // Declares 4096 x 4096, 16 MiB of samples, backed by only 4096 bytes under each compression.
    const Bytes bomb = makeTiff(4096, 4096, {{259, 3, 1, c.compression}});  // 4 KB of data
    const std::int64_t allocated = dibBytesAllocated();
    EXPECT_TRUE(decodeTiff(bomb, 24, 100).isNull()) << c.name;
    // An unchanged allocation counter shows the refusal came before any bitmap was made.
    EXPECT_EQ(dibBytesAllocated(), allocated) << c.name;
  }
}

TEST(TiffDecode, DamagedFilesGiveNullOrWhatWasReadAndNeverHang) {
  // The timer spans every case below, so a hang in any of them fails the 20-second check.
  const auto start = std::chrono::steady_clock::now();
  Bytes loop = makeTiff(4, 3, {}, 8);  // the next directory is this one again
  Bytes cut = fixtureBytes("rgb_lzw_strips.tif");
  Bytes zero(64, 0);
  const struct {
    const char* name;
    Bytes bytes;
  } nullCases[] = {
      {"empty", {}},
      {"header only", {'I', 'I', 42, 0}},
      {"directory past the end", {'M', 'M', 0, 42, 0x7F, 0, 0, 0}},
      {"zeros", zero},
      {"no width", makeTiff(4, 3, {{256, 4, 1, 0}})},
      {"absurd size", makeTiff(100000, 100000)},
      {"strip past the end", makeTiff(4, 3, {{273, 4, 1, 0x7FFFFFF0}})},
      {"unknown compression", makeTiff(4, 3, {{259, 3, 1, 60000}})},
      {"unknown photometric", makeTiff(4, 3, {{262, 3, 1, 77}})},
  };
  for (const auto& c : nullCases) EXPECT_TRUE(decodeTiff(c.bytes, 24, 100).isNull()) << c.name;

  EXPECT_FALSE(decodeTiff(loop, 24, 100).isNull()) << "a directory loop does not matter for page 1";

  // Cut in the middle: the strips that were complete are there, the rest black.
  cut.resize(cut.size() * 2 / 3);
  const Dib partial = decodeTiff(cut, 24, 100);
  // A null result is accepted; a non-null one must keep full width and a red top-left from the
  // first strip.
  if (!partial.isNull()) {
    EXPECT_EQ(partial.width(), 40);
    EXPECT_EQ(pixel(partial, 0, 0), kRed);
  }
  // Every prefix of a real file, and every byte flipped in its header: no crash, no hang.
  const Bytes tiled = fixtureBytes("rgb_tiled_big_endian.tif");
  // Prefixes grow by 97 bytes and are read at 60 percent. Results are ignored; only a return is
  // required.
  for (std::size_t n = 0; n < tiled.size(); n += 97)
    decodeTiff(Bytes(tiled.begin(), tiled.begin() + n), 24, 60);
  // Each of the first 200 bytes is inverted on a fresh copy, read at 30 percent.
  for (std::size_t i = 0; i < 200 && i < tiled.size(); ++i) {
    Bytes b = tiled;
    b[i] ^= 0xFF;
    decodeTiff(b, 24, 30);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace corvane8
