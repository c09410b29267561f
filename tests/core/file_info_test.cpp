/*
 * Checks that the file inspector reports type, size, depth, image count and bits per sample for
 * every supported format and colour layout, through both the path entry point fileinfo and the
 * in-memory entry point fileinfoBytes. A table of fixtures is compared field by field, and both
 * calls must agree. Further cases cover rotated Photo CD headers, input that is too short, unknown
 * or damaged, TIFF directory chains that loop, and GIF files built in memory to show which colour
 * table sets the depth. Every failure must return 0 and leave the result cleared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/little_endian.h"
#include "imaging/codec.h"
#include "tests/test_support.h"

namespace corvane8 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole fixture into memory so that the same file can also go through fileinfoBytes,
// which never touches the disk.
Bytes fixtureBytes(const std::string& name) {
  const std::string s = test::readFile(test::fixture(name));
  return Bytes(s.begin(), s.end());
}

// The same fixture as a QString path, for fileinfo, which opens the file itself.
QString fixturePath(const std::string& name) {
  return QString::fromStdString(test::fixture(name).string());
}

TEST(FileInfo, EveryFormatAndColourLayout) {
  const struct {
    const char* file;
    const char* type;
    int width, height, depth, images, bitsPerSample;
  } cases[] = {
      {"info/rgb.jpg", "jpg", 24, 16, 24, 1, 8},
      {"info/gray.jpg", "jpg", 24, 16, 8, 1, 8},
      {"info/cmyk.jpg", "jpg", 24, 16, 32, 1, 8},
      {"info/progressive.jpg", "jpg", 24, 16, 24, 1, 8},
      {"info/photo.jpeg", "jpg", 24, 16, 24, 1, 8},
      {"info/late_frame.jpg", "jpg", 24, 16, 24, 1, 8},
      {"info/rgb.png", "png", 24, 16, 24, 1, 8},
      {"info/gray.png", "png", 24, 16, 8, 1, 8},
      {"info/gray16.png", "png", 24, 16, 16, 1, 16},
      {"info/gray_alpha.png", "png", 24, 16, 16, 1, 8},
      {"info/rgba.png", "png", 24, 16, 32, 1, 8},
      {"info/rgb48.png", "png", 24, 16, 48, 1, 16},
      {"info/rgba64.png", "png", 24, 16, 64, 1, 16},
      {"info/palette4.png", "png", 24, 16, 4, 1, 4},
      {"info/palette8.png", "png", 16, 16, 8, 1, 8},
      {"info/bilevel.png", "png", 24, 16, 1, 1, 1},
      {"info/animated.png", "png", 24, 16, 24, 3, 8},
      {"info/palette4.gif", "gif", 24, 16, 4, 1, 4},
      {"info/palette8.gif", "gif", 16, 16, 8, 1, 8},
      {"bmp/core24.bmp", "bmp", 13, 10, 24, 1, 8},
      {"bmp/os2v2_24.bmp", "bmp", 13, 10, 24, 1, 8},
      {"bmp/netpbm_os2.bmp", "bmp", 13, 10, 4, 1, 4},
      {"bmp/pillow1.bmp", "bmp", 13, 10, 1, 1, 1},
      {"bmp/pillow8.bmp", "bmp", 13, 10, 8, 1, 8},
      {"bmp/rle8.bmp", "bmp", 13, 10, 8, 1, 8},
      {"bmp/bitfields565.bmp", "bmp", 13, 10, 16, 1, 5},
      {"bmp/v5_alpha32.bmp", "bmp", 13, 10, 32, 1, 8},
      {"bmp/topdown24.bmp", "bmp", 13, 10, 24, 1, 8},
      {"pcx/pillow1.pcx", "pcx", 13, 10, 1, 1, 1},
      {"pcx/netpbm_planes2.pcx", "pcx", 13, 10, 2, 1, 1},
      {"pcx/netpbm_planes4.pcx", "pcx", 512, 8, 4, 1, 1},
      {"pcx/netpbm_packed4.pcx", "pcx", 512, 8, 4, 1, 4},
      {"pcx/magick8_oddline.pcx", "pcx", 13, 10, 8, 1, 8},
      {"pcx/pillow24.pcx", "pcx", 13, 10, 24, 1, 8},
      {"tiff/rgb_none.tif", "tif", 40, 30, 24, 1, 8},
      {"tiff/rgb_big_endian.tif", "tif", 40, 30, 24, 1, 8},
      {"tiff/rgb_tiled.tif", "tif", 40, 30, 24, 1, 8},
      {"tiff/gray8.tif", "tif", 40, 30, 8, 1, 8},
      {"tiff/gray16.tif", "tif", 40, 30, 16, 1, 16},
      {"tiff/rgb16.tif", "tif", 40, 30, 48, 1, 16},
      {"tiff/rgba_unassoc.tif", "tif", 40, 30, 32, 1, 8},
      {"tiff/cmyk.tif", "tif", 40, 30, 32, 1, 8},
      {"tiff/palette4.tif", "tif", 40, 30, 4, 1, 4},
      {"tiff/bw_g4.tif", "tif", 40, 30, 1, 1, 1},
      {"tiff/two_pages.tif", "tif", 40, 30, 24, 2, 8},
      {"info/late_directory.tif", "tif", 160, 150, 24, 1, 8},
      {"pcd/quad.pcd", "pcd", 768, 512, 24, 1, 8},
  };
  // Each fixture is inspected twice, once by path and once from memory. Both results must match
  // the row, where extra[0] holds the number of images or pages and extra[1] the bits per sample.
  for (const auto& c : cases) {
    FileInfo fromPath, fromBytes;
    // A return of 1 means the file was recognised. ASSERT stops at the first file that is not, so
    // a single failure does not flood the output with field mismatches.
    ASSERT_EQ(fileinfo(fixturePath(c.file), fromPath), 1) << c.file;
    ASSERT_EQ(fileinfoBytes(fixtureBytes(c.file), fromBytes), 1) << c.file;
    for (const FileInfo& info : {fromPath, fromBytes}) {
      EXPECT_STREQ(info.type, c.type) << c.file;
      EXPECT_EQ(info.width, c.width) << c.file;
      EXPECT_EQ(info.height, c.height) << c.file;
      EXPECT_EQ(info.depth, c.depth) << c.file;
      EXPECT_EQ(info.extra[0], c.images) << c.file;
      EXPECT_EQ(info.extra[1], c.bitsPerSample) << c.file;
    }
  }
}

TEST(FileInfo, TurnedPhotoCdReportsItsUprightSize) {
  for (int rotation = 0; rotation < 4; ++rotation) {
    Bytes pcd = fixtureBytes("pcd/quad.pcd");
    pcd.resize(0x3000);  // the header sectors are all it needs
    // Only the low two bits of this header byte are replaced, with the rotation 0 to 3, and all
    // other bits are kept.
    pcd[0x0E02] = std::uint8_t((pcd[0x0E02] & ~3) | rotation);
    FileInfo info;
    ASSERT_EQ(fileinfoBytes(pcd, info), 1);
    // An odd rotation is a quarter turn, so width and height swap. For example, rotation 1 turns
    // the stored 768 x 512 into 512 x 768.
    const bool quarter = rotation % 2 == 1;
    EXPECT_EQ(info.width, quarter ? 512 : 768) << rotation;
    EXPECT_EQ(info.height, quarter ? 768 : 512) << rotation;
  }
}

TEST(FileInfo, TooShortUnknownAndDamagedGiveZero) {
  const Bytes png = fixtureBytes("info/rgb.png");
  const Bytes jpg = fixtureBytes("info/rgb.jpg");
  const Bytes bmp = fixtureBytes("bmp/info24.bmp");
  const Bytes pcx = fixtureBytes("pcx/pillow8.pcx");
  const Bytes tif = fixtureBytes("tiff/rgb_none.tif");
  // Takes the bytes by value, so each case damages its own copy. The given values overwrite
  // consecutive bytes starting at `at`.
  auto patched = [](Bytes b, std::size_t at, std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t v : values) b[at++] = v;
    return b;
  };
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"seven bytes of a PNG", Bytes(png.begin(), png.begin() + 7)},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"PNG signature alone", Bytes(png.begin(), png.begin() + 8)},
      {"PNG with a bad IHDR length", patched(png, 8, {0, 0, 0, 14})},
      {"PNG with colour type 5", patched(png, 25, {5})},
      {"PNG of zero width", patched(png, 16, {0, 0, 0, 0})},
      {"JPEG with scan data before any frame",
       Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0, 8, 1, 2, 3, 4, 5, 6}},
      {"JPEG cut before its frame", Bytes(jpg.begin(), jpg.begin() + 30)},
      {"JPEG with a segment length of 1", patched(jpg, 4, {0, 1})},
      {"GIF without a screen", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0}},
      {"GIF of zero width", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 5, 0, 0x80, 0, 0}},
      {"BMP with an unknown header size", patched(bmp, 14, {41})},
      {"BMP with 7 bits per pixel", patched(bmp, 28, {7})},
      {"BMP cut in its header", Bytes(bmp.begin(), bmp.begin() + 20)},
      {"PCX of version 1", patched(pcx, 1, {1})},
      {"PCX window backwards", patched(pcx, 4, {0x20, 0})},
      {"PCX cut in its header", Bytes(pcx.begin(), pcx.begin() + 100)},
      {"TIFF whose directory lies past the end", patched(tif, 4, {0xF0, 0xFF, 0xFF, 0x0F})},
      {"TIFF of version 41", patched(tif, 2, {41})},
      {"TIFF cut before its directory", Bytes(tif.begin(), tif.begin() + 64)},
  };
  for (const auto& c : cases) {
    FileInfo info;
    // Width is preset to a nonzero value so the check below proves that a failing call clears the
    // result rather than leaving old fields behind.
    info.width = 5;
    EXPECT_EQ(fileinfoBytes(c.bytes, info), 0) << c.name;
    EXPECT_EQ(info.width, 0) << c.name;
    EXPECT_EQ(info.type[0], '\0') << c.name;
  }

  // The path entry point fails in the same way for a seven-byte file on disk and for a file that
  // does not exist.
  test::TempDir dir;
  FileInfo info;
  EXPECT_EQ(fileinfo(QString::fromStdString(
                         dir.write("tiny.png", std::string(png.begin(), png.begin() + 7)).string()),
                     info),
            0);
  EXPECT_EQ(fileinfo(QString::fromStdString((dir / "missing.png").string()), info), 0);
}

TEST(FileInfo, TiffDirectoryLoopIsCountedOnce) {
  // Two directories pointing at each other, and one pointing at itself.
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // Appends one 30-byte directory: a count of 2, two 12-byte entries (TIFF tags 256 and 257, type
  // 3 = SHORT, count 1, value 7) and the offset of the next directory.
  auto directory = [&](std::uint32_t next) {
    const std::uint32_t at = std::uint32_t(b.size());
    b.resize(b.size() + 2 + 2 * 12 + 4);
    le::store16(&b[at], 2);
    const std::uint16_t tags[] = {256, 257};
    for (int i = 0; i < 2; ++i) {
      std::uint8_t* e = &b[at + 2 + 12 * std::size_t(i)];
      le::store16(e, tags[i]);
      le::store16(e + 2, 3);
      le::store32(e + 4, 1);
      le::store16(e + 8, 7);
    }
    le::store32(&b[at + 2 + 24], next);
  };
  directory(38);  // the first directory (30 bytes) is at 8, the second at 38
  directory(8);
  FileInfo info;
  // The chain runs 8, then 38, then back to 8. Each directory is counted once, giving 2 images,
  // and the width comes from the first one.
  ASSERT_EQ(fileinfoBytes(b, info), 1);
  EXPECT_EQ(info.extra[0], 2);
  EXPECT_EQ(info.width, 7);
  // Rewrites the next-offset field of the first directory (8 + 2 + 24) to 8, so it points at
  // itself. The file then counts as one image.
  le::store32(&b[8 + 26], 8);
  ASSERT_EQ(fileinfoBytes(b, info), 1);
  EXPECT_EQ(info.extra[0], 1);
}

// A GIF's depth is that of the table its first image is drawn with: the image's own table when it
// has one, else the screen's. Files built here: a screen of 5 x 3 with a global table of
// 2 << globalField entries (none when -1), a graphic control extension, and an image descriptor
// with a local table of 2 << localField entries (none when -1).
Bytes gifWithTables(int globalField, int localField) {
  // Signature and logical screen of 5 x 3. The packed field, background and aspect bytes follow.
  Bytes b{'G', 'I', 'F', '8', '9', 'a', 5, 0, 3, 0};
  // Bit 0x80 marks a global table as present, and the low three bits give its size field.
  b.push_back(std::uint8_t(globalField < 0 ? 0 : 0x80 | globalField));
  b.insert(b.end(), {0, 0});
  // A table of 2 << field colours takes 3 bytes each, so 3 << (field + 1) bytes. For field 2 that
  // is 24 bytes, 8 colours.
  if (globalField >= 0) b.insert(b.end(), std::size_t(3) << (globalField + 1), 0x40);
  // An 8-byte graphic control extension sits between the screen and the image, so the depth cannot
  // come from reading the image descriptor at a fixed offset.
  b.insert(b.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0});
  // Image descriptor covering the whole 5 x 3 screen. Its packed byte is pushed next.
  b.insert(b.end(), {0x2C, 0, 0, 0, 0, 5, 0, 3, 0});
  b.push_back(std::uint8_t(localField < 0 ? 0 : 0x80 | localField));
  if (localField >= 0) b.insert(b.end(), std::size_t(3) << (localField + 1), 0x80);
  // Minimum code size, one two-byte data sub-block, the block terminator and the trailer.
  b.insert(b.end(), {2, 2, 0x4C, 0x01, 0, 0x3B});
  return b;
}

TEST(FileInfo, GifDepthIsThatOfTheFirstImagesTable) {
  const struct {
    int globalField, localField, depth;
  } cases[] = {
      {0, 3, 4},    // a 2-colour screen table, a 16-colour image table
      {7, 0, 1},    // a 256-colour screen table, a 2-colour image table
      {2, -1, 3},   // only the screen's table
      {-1, 4, 5},   // only the image's table
      {-1, -1, 8},  // no table at all
  };
  // The expected depth is the size field plus one of whichever table the image uses, for example
  // local field 3 giving 16 colours and depth 4. With no table at all, the result is 8.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.globalField << " " << c.localField);
    FileInfo info;
    ASSERT_EQ(fileinfoBytes(gifWithTables(c.globalField, c.localField), info), 1);
    EXPECT_STREQ(info.type, "gif");
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.depth, c.depth);
    EXPECT_EQ(info.extra[1], c.depth);
  }
  // Cut before the image descriptor: the screen's table still tells the depth.
  Bytes cut = gifWithTables(2, 3);
  // 13 bytes of header and screen, the 24-byte global table, then 4 of the extension's 8 bytes.
  // The file ends before the image descriptor with its local table of field 3, so depth 3 must
  // come from the screen's table.
  cut.resize(13 + 24 + 4);
  FileInfo info;
  ASSERT_EQ(fileinfoBytes(cut, info), 1);
  EXPECT_EQ(info.depth, 3);
}

}  // namespace
}  // namespace corvane8
