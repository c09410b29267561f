// The GIF codec against files from Pillow, ImageMagick and netpbm (tests/fixtures/make_gif.sh),
// against small files built here byte by byte for the cases no writer makes on purpose, and its
// encoder against Pillow as the judge.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/little_endian.h"
#include "imaging/codec.h"
#include "tests/core/image_test_support.h"
#include "tests/test_support.h"

namespace corvane8 {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
using Quad = std::array<Rgb, 4>;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Quad kRgb4{{{220, 30, 30}, {30, 200, 40}, {40, 60, 210}, {250, 250, 250}}};

Bytes fixtureBytes(const std::string& name) {
  const std::string s = test::readFile(test::fixture("gif/" + name));
  return Bytes(s.begin(), s.end());
}

Rgb pixel(const Dib& dib, int x, int y) {
  const QRgb p = dib.toImage().pixel(x, y);
  return {qRed(p), qGreen(p), qBlue(p)};
}

Quad quadrants(const Dib& dib) {
  const int w = dib.width(), h = dib.height();
  return {pixel(dib, w / 4, h / 4), pixel(dib, 3 * w / 4, h / 4), pixel(dib, w / 4, 3 * h / 4),
          pixel(dib, 3 * w / 4, 3 * h / 4)};
}

using test::PixelLimit;

// --- A small GIF writer for hand-made cases ------------------------------------------------------

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<Rgb> localMap;
  int transparent = -1;
  std::vector<std::uint8_t> indices;  // width * height
  int codeSize = 0;                   // LZW minimum code size; 0 picks the right one
  bool compressed = false;            // real LZW with a deferred clear code, else literal codes
};

void putWord(Bytes& b, int v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}

// Colour table bytes padded to a power of two; returns the size field (entries = 2 << field).
int putMap(Bytes& b, const std::vector<Rgb>& map) {
  int field = 0;
  while ((2 << field) < int(map.size())) ++field;
  for (int i = 0; i < (2 << field); ++i) {
    const Rgb c = i < int(map.size()) ? map[std::size_t(i)] : kBlack;
    b.insert(b.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)});
  }
  return field;
}

// Codes of a given width packed least significant bit first, as GIF's LZW data is.
class CodePacker {
 public:
  void put(int code, int width) {
    acc_ |= std::uint32_t(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      packed_.push_back(std::uint8_t(acc_));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  Bytes finish() {
    if (bits_ > 0) packed_.push_back(std::uint8_t(acc_));
    return std::move(packed_);
  }

 private:
  Bytes packed_;
  std::uint32_t acc_ = 0;
  int bits_ = 0;
};

// LZW data that only ever uses literal codes: a clear code often enough that the code width never
// grows. Valid, if large.
Bytes literalLzw(const std::vector<std::uint8_t>& indices, int codeSize) {
  const int clear = 1 << codeSize, width = codeSize + 1;
  std::vector<int> codes{clear};
  int sinceClear = 0;
  for (std::uint8_t i : indices) {
    if (sinceClear == clear - 2) {
      codes.push_back(clear);
      sinceClear = 0;
    }
    codes.push_back(i);
    ++sinceClear;
  }
  codes.push_back(clear + 1);
  CodePacker packer;
  for (int code : codes) packer.put(code, width);
  return packer.finish();
}

// LZW data as a compressing writer makes it, but one that never sends a second clear code: once
// all 4096 codes are in use the table stays as it is and every code is 12 bits wide (a "deferred
// clear code", which the format allows). Solid areas reach the format's best ratio this way.
Bytes deferredClearLzw(const std::vector<std::uint8_t>& indices, int codeSize) {
  constexpr int kTableSize = 4096;
  const int clear = 1 << codeSize;
  int width = codeSize + 1, next = clear + 2;
  std::vector<int> table(std::size_t(kTableSize) << 8, -1);  // [prefix code, pixel] -> code
  CodePacker packer;
  auto put = [&](int code) {
    packer.put(code, width);
    // The reader, one entry behind, widens its codes after this one.
    if (next > (1 << width) - 1 && width < 12) ++width;
  };
  put(clear);
  int prefix = -1;
  for (std::uint8_t pixel : indices) {
    if (prefix < 0) {
      prefix = pixel;
      continue;
    }
    int& entry = table[(std::size_t(prefix) << 8) | pixel];
    if (entry >= 0) {
      prefix = entry;
      continue;
    }
    put(prefix);
    if (next < kTableSize) entry = next++;
    prefix = pixel;
  }
  if (prefix >= 0) put(prefix);
  put(clear + 1);
  return packer.finish();
}

Bytes gifBytes(int screenW, int screenH, const std::vector<Rgb>& globalMap, const Frame& f) {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  putWord(b, screenW);
  putWord(b, screenH);
  Bytes map;
  const int globalField = globalMap.empty() ? 0 : putMap(map, globalMap);
  b.push_back(std::uint8_t(globalMap.empty() ? 0 : 0x80 | 0x70 | globalField));
  b.push_back(0);  // background
  b.push_back(0);  // aspect
  b.insert(b.end(), map.begin(), map.end());
  if (f.transparent >= 0)
    b.insert(b.end(), {0x21, 0xF9, 4, 1, 0, 0, std::uint8_t(f.transparent), 0});
  b.push_back(0x2C);
  putWord(b, f.left);
  putWord(b, f.top);
  putWord(b, f.width);
  putWord(b, f.height);
  map.clear();
  const int localField = f.localMap.empty() ? 0 : putMap(map, f.localMap);
  b.push_back(std::uint8_t(f.localMap.empty() ? 0 : 0x80 | localField));
  b.insert(b.end(), map.begin(), map.end());
  int codeSize = f.codeSize;
  if (codeSize == 0) {
    codeSize = 2;
    for (std::uint8_t i : f.indices)
      while ((1 << codeSize) <= i) ++codeSize;
  }
  b.push_back(std::uint8_t(codeSize));
  const Bytes lzw = f.compressed ? deferredClearLzw(f.indices, codeSize)
                                 : literalLzw(f.indices, std::min(codeSize, 11));
  for (std::size_t at = 0; at < lzw.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, lzw.size() - at);
    b.push_back(std::uint8_t(n));
    b.insert(b.end(), lzw.begin() + std::ptrdiff_t(at), lzw.begin() + std::ptrdiff_t(at + n));
  }
  b.push_back(0);
  b.push_back(0x3B);
  return b;
}

Frame solidFrame(int left, int top, int width, int height, std::uint8_t index) {
  Frame f;
  f.left = left, f.top = top, f.width = width, f.height = height;
  f.indices.assign(std::size_t(width) * std::size_t(height), index);
  return f;
}

using test::pillow;

Dib quadrantDib(int n) {
  Dib dib = Dib::create(n, n, 24);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const Rgb c = kRgb4[std::size_t((y >= n / 2) * 2 + (x >= n / 2))];
      std::uint8_t* p = dib.row(y) + 3 * x;
      p[0] = std::uint8_t(c.b);
      p[1] = std::uint8_t(c.g);
      p[2] = std::uint8_t(c.r);
    }
  return dib;
}

// --- Decoding -----------------------------------------------------------------------------------

struct GifCase {
  const char* file;
  Quad colours;
};

class GifFixture : public ::testing::TestWithParam<GifCase> {};

// At 24 bits the colours are the file's; an 8-bit result keeps the file's own table (plus white)
// and shows exactly the same; smaller depths go through the quantiser.
TEST_P(GifFixture, DecodesTheFirstFrameAtEveryDepth) {
  const GifCase c = GetParam();
  const Bytes bytes = fixtureBytes(c.file);
  ASSERT_FALSE(bytes.empty());
  const Dib full = decodeGif(bytes, 24);
  ASSERT_FALSE(full.isNull());
  EXPECT_EQ(full.bitCount(), 24);
  EXPECT_EQ(full.width(), 16);
  EXPECT_EQ(quadrants(full), c.colours);
  const Dib indexed = decodeGif(bytes, 8);
  ASSERT_EQ(indexed.bitCount(), 8);
  EXPECT_EQ(toDepth24(indexed), full);
  EXPECT_EQ(quadrants(decodeGif(bytes, 4)), c.colours);
  EXPECT_EQ(decodeGif(bytes, 1).bitCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, GifFixture,
    ::testing::Values(GifCase{"plain.gif", kRgb4}, GifCase{"netpbm.gif", kRgb4},
                      GifCase{"animated.gif", kRgb4},
                      GifCase{"transparent.gif", {kRgb4[0], kWhite, kRgb4[2], kRgb4[3]}}),
    [](const auto& info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

TEST(GifDecode, InterlacedRowsLandInPlace) {
  const Dib interlaced = decodeGif(fixtureBytes("stripes.gif"), 24);
  ASSERT_FALSE(interlaced.isNull());
  for (int y = 0; y < 32; ++y) EXPECT_EQ(pixel(interlaced, 5, y), (Rgb{8 * y, 8 * y, 8 * y})) << y;
  EXPECT_EQ(decodeGif(fixtureBytes("stripes_plain.gif"), 24), interlaced);
}

TEST(GifDecode, FramePlacedOnWhiteScreenAndClipped) {
  const std::vector<Rgb> map{{10, 20, 30}, {200, 100, 50}};
  Frame transparentCorner = solidFrame(1, 1, 3, 3, 1);
  transparentCorner.indices[0] = 0;
  transparentCorner.transparent = 0;
  const struct {
    const char* name;
    Bytes gif;
    int width, height;
    std::vector<std::pair<std::pair<int, int>, Rgb>> samples;
  } cases[] = {
      {"ImageMagick page offset",
       fixtureBytes("offset.gif"),
       40,
       30,  // 20x10 red at (5,7)
       {{{5, 7}, kRgb4[0]},
        {{24, 16}, kRgb4[0]},
        {{4, 7}, kWhite},
        {{25, 16}, kWhite},
        {{24, 17}, kWhite}}},
      {"frame beyond the screen",
       gifBytes(7, 7, map, solidFrame(5, 5, 6, 6, 1)),
       7,
       7,
       {{{6, 6}, map[1]}, {{5, 5}, map[1]}, {{4, 4}, kWhite}, {{6, 4}, kWhite}}},
      {"frame wholly outside",
       gifBytes(7, 7, map, solidFrame(9, 0, 4, 4, 1)),
       7,
       7,
       {{{6, 0}, kWhite}}},
      {"zero screen takes the frame's extent",
       gifBytes(0, 0, map, solidFrame(2, 1, 5, 4, 1)),
       7,
       5,
       {{{2, 1}, map[1]}, {{6, 4}, map[1]}, {{1, 1}, kWhite}}},
      {"transparent pixel",
       gifBytes(5, 5, map, transparentCorner),
       5,
       5,
       {{{1, 1}, kWhite}, {{2, 1}, map[1]}, {{0, 0}, kWhite}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Dib dib = decodeGif(c.gif, 24);
    ASSERT_FALSE(dib.isNull());
    EXPECT_EQ(dib.width(), c.width);
    EXPECT_EQ(dib.height(), c.height);
    for (const auto& [at, colour] : c.samples)
      EXPECT_EQ(pixel(dib, at.first, at.second), colour) << at.first << "," << at.second;
    // The 8-bit result (the frame's table plus white) shows the same, padding included.
    const Dib indexed = decodeGif(c.gif, 8);
    ASSERT_EQ(indexed.bitCount(), 8);
    EXPECT_EQ(toDepth24(indexed), dib);
  }
}

TEST(GifDecode, ColourTables) {
  Frame local = solidFrame(0, 0, 4, 4, 1);
  local.indices[0] = 0;
  local.indices[5] = 3;  // past the two-entry table
  local.localMap = {{1, 2, 3}, {90, 80, 70}};
  const Dib withLocal = decodeGif(gifBytes(4, 4, {{255, 0, 0}, {0, 255, 0}}, local), 24);
  ASSERT_FALSE(withLocal.isNull());
  EXPECT_EQ(pixel(withLocal, 0, 0), (Rgb{1, 2, 3}));  // the local table wins over the global one
  EXPECT_EQ(pixel(withLocal, 3, 3), (Rgb{90, 80, 70}));
  EXPECT_EQ(pixel(withLocal, 1, 1), kBlack);

  // No table at all: the file still shows, in gray levels of its indices.
  Frame bare = solidFrame(0, 0, 3, 3, 7);
  const Dib noTable = decodeGif(gifBytes(3, 3, {}, bare), 24);
  ASSERT_FALSE(noTable.isNull());
  EXPECT_EQ(pixel(noTable, 1, 1), (Rgb{7, 7, 7}));
}

TEST(GifDecode, TruncatedFrameKeepsRowsRead) {
  // Image data comes in blocks of 255 bytes; a cut inside the last one keeps what the first held.
  Bytes plain = fixtureBytes("stripes_plain.gif");
  plain.resize(plain.size() - 20);
  const Dib dib = decodeGif(plain, 24);
  ASSERT_FALSE(dib.isNull());
  EXPECT_EQ(pixel(dib, 3, 0), kBlack);
  EXPECT_EQ(pixel(dib, 3, 4), (Rgb{32, 32, 32}));
  EXPECT_EQ(pixel(dib, 3, 31), kWhite);

  // Interlaced: the first passes are there, the last (odd rows) is not complete.
  Bytes interlaced = fixtureBytes("stripes.gif");
  interlaced.resize(interlaced.size() - 20);
  const Dib sparse = decodeGif(interlaced, 24);
  ASSERT_FALSE(sparse.isNull());
  for (int y = 0; y < 32; y += 2) EXPECT_EQ(pixel(sparse, 3, y), (Rgb{8 * y, 8 * y, 8 * y})) << y;
  EXPECT_EQ(pixel(sparse, 3, 31), kWhite);
}

TEST(GifDecode, DamagedAndHostileFilesGiveNull) {
  const std::vector<Rgb> map{{0, 0, 0}, {255, 255, 255}};
  Frame badCode = solidFrame(0, 0, 4, 4, 1);
  badCode.codeSize = 12;
  const Bytes good = fixtureBytes("plain.gif");
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"signature only", {'G', 'I', 'F', '8', '9', 'a'}},
      {"screen but no image", {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B}},
      {"huge screen", gifBytes(65535, 65535, map, solidFrame(0, 0, 2, 2, 1))},
      {"zero screen and empty frame", gifBytes(0, 0, map, solidFrame(0, 0, 0, 0, 1))},
      {"code size past 8 bits", gifBytes(4, 4, map, badCode)},
      {"cut in the image descriptor", Bytes(good.begin(), good.begin() + 30)},
      {"not a GIF", Bytes(100, 0x47)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(decodeGif(bytes, 24).isNull());
    EXPECT_TRUE(decodeGif(bytes, 8).isNull());
  }
  const PixelLimit limit(255);
  EXPECT_TRUE(decodeGif(good, 24).isNull());
  EXPECT_TRUE(rdgiffiledib("/nonexistent/file.gif", 24).isNull());
}

// A table kept full without a clear code is valid LZW: the picture reads back exactly, and Pillow
// reads the same file the same way.
TEST(GifDecode, FullLzwTableWithoutClearCode) {
  constexpr int kSide = 256;
  const std::vector<Rgb> map{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  Frame noise = solidFrame(0, 0, kSide, kSide, 0);
  noise.compressed = true;
  std::uint32_t seed = 12345;
  for (std::uint8_t& index : noise.indices) {
    seed = seed * 1103515245u + 12345u;
    index = std::uint8_t((seed >> 16) & 3);
  }
  const Bytes gif = gifBytes(kSide, kSide, map, noise);
  const Dib dib = decodeGif(gif, 8);
  ASSERT_FALSE(dib.isNull());
  ASSERT_EQ(dib.bitCount(), 8);
  int wrong = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const RgbQuad q = dib.palette()[dib.row(y)[x]];
      const Rgb want = map[noise.indices[std::size_t(y) * kSide + std::size_t(x)]];
      wrong += Rgb{q.red, q.green, q.blue} != want;
    }
  EXPECT_EQ(wrong, 0);

  test::TempDir dir;
  const QString path = QString::fromStdString((dir / "full.gif").string());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(gif.data()), qint64(gif.size()));
  file.close();
  const QString report = pillow(
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "print(sum(i * v for i, v in enumerate(im.getdata())))\n",
      path);
  if (report.isEmpty()) GTEST_SKIP() << "Pillow is not available";
  long long weighted = 0;
  for (std::size_t i = 0; i < noise.indices.size(); ++i)
    weighted += (long long)i * noise.indices[i];
  EXPECT_EQ(report.toStdString(), std::to_string(weighted));
}

// A screen is refused before anything is allocated for it when the whole file could not fill it
// even at LZW's best ratio (4096 pixels in a 12-bit code); a picture that really is that
// compressible still decodes.
TEST(GifDecode, ScreenLargerThanTheBytesCouldFillIsRefused) {
  const std::vector<Rgb> map{{0, 0, 0}, {200, 100, 50}};
  constexpr int kSide = 2100;  // above the size every file may declare
  Frame solid = solidFrame(0, 0, kSide, kSide, 1);
  solid.compressed = true;
  const Bytes legit = gifBytes(kSide, kSide, map, solid);
  ASSERT_LT(legit.size(), 5000u);  // 4.4 megapixels: a ratio of almost a thousand
  const Dib dib = decodeGif(legit, 8);
  ASSERT_FALSE(dib.isNull());
  ASSERT_EQ(dib.bitCount(), 8);
  EXPECT_EQ(dib.palette()[dib.row(0)[0]], (RgbQuad{50, 100, 200, 0}));
  EXPECT_EQ(dib.row(kSide - 1)[kSide - 1], dib.row(0)[0]);

  // One row of data under a descriptor that claims 2000: the rows read would be kept, the rest
  // white, at the cost of the whole canvas.
  Frame row = solidFrame(0, 0, 5000, 1, 1);
  row.compressed = true;
  Bytes tall = gifBytes(5000, 2000, map, row);
  constexpr std::size_t kDescriptorHeight = 13 + 6 + 1 + 6;  // header, 2-entry table, 0x2C, x, y, w
  le::store16(&tall[kDescriptorHeight], 2000);
  const struct {
    const char* name;
    Bytes gif;
  } bombs[] = {
      {"4096 x 4096 screen over a 1-pixel frame",
       gifBytes(4096, 4096, map, solidFrame(0, 0, 1, 1, 1))},
      {"5000 x 2000 frame with one row of data", tall},
  };
  for (const auto& [name, gif] : bombs) {
    SCOPED_TRACE(name);
    EXPECT_LT(gif.size(), 200u);
    EXPECT_TRUE(decodeGif(gif, 24).isNull());
  }
}

// --- Encoding -----------------------------------------------------------------------------------

TEST(GifEncode, RoundTripsThroughTheQuantiser) {
  const Dib quad = quadrantDib(16);
  const struct {
    int depth, tableField;  // the global table holds 2 << tableField entries
  } cases[] = {{24, 7}, {8, 7}, {4, 3}, {1, 0}, {0, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    Bytes out;
    ASSERT_TRUE(encodeGif(out, c.depth, quad));
    ASSERT_GT(out.size(), 13u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF89a");
    EXPECT_EQ(out[10] & 0x87, 0x80 | c.tableField);
    const Dib back = decodeGif(out, 24);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.width(), 16);
    if (c.depth != 1) {
      EXPECT_EQ(quadrants(back), kRgb4);
    }
  }
  Bytes out{1, 2, 3};
  EXPECT_FALSE(encodeGif(out, 8, Dib{}));
  EXPECT_TRUE(out.empty());
}

TEST(GifEncode, PillowReadsTheFile) {
  test::TempDir dir;
  const QString path = QString::fromStdString((dir / "out.gif").string());
  ASSERT_TRUE(wrgiffiledib(path, 24, quadrantDib(16)));
  const QString report = pillow(
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "print(im.format, im.info.get('version', b'').decode(), im.mode, im.size[0], im.size[1],\n"
      "      *im.convert('RGB').getpixel((4, 12)))\n",
      path);
  if (report.isEmpty()) GTEST_SKIP() << "Pillow is not available";
  EXPECT_EQ(report.toStdString(), "GIF GIF89a P 16 16 40 60 210");
  const QString none = QString::fromStdString((dir / "none.gif").string());
  EXPECT_FALSE(wrgiffiledib(none, 8, Dib{}));
  EXPECT_FALSE(QFile::exists(none));
}

}  // namespace
}  // namespace corvane8
