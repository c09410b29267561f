// Photos as phones and cameras write them: the orientation they record, the newer formats, and the
// thumbnails they carry. The fixtures come from the formats' own encoders (make_phone.sh).

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codec.h"
#include "imaging/image_file.h"
#include "imaging/orientation.h"
#include "tests/core/image_test_support.h"
#include "tests/test_support.h"
#include "viewer/fit.h"

namespace corvane8 {
namespace {

QString phone(const std::string& name) {
  return QString::fromStdString(test::fixture("phone/" + name).string());
}

struct Rgb {
  int r, g, b;
};
constexpr Rgb kTopLeft{220, 30, 30}, kTopRight{30, 200, 40}, kBottomLeft{40, 60, 210},
    kBottomRight{250, 250, 250}, kMagenta{255, 0, 255}, kGray{128, 128, 128};

Rgb at(const Dib& dib, int x, int y) {
  const Dib d24 = toDepth24(Dib(dib));
  const std::uint8_t* p = d24.row(y) + std::size_t(x) * 3;
  return {p[2], p[1], p[0]};
}

::testing::AssertionResult near(Rgb got, Rgb want, int tolerance) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r << ","
         << want.g << "," << want.b << ")";
}

// The four quadrants of the upright test picture, sampled in the middle of each.
void expectUprightQuadrants(const Dib& dib, int tolerance) {
  ASSERT_FALSE(dib.isNull());
  const int w = dib.width(), h = dib.height();
  EXPECT_TRUE(near(at(dib, w / 4, h / 4), kTopLeft, tolerance)) << "top left";
  EXPECT_TRUE(near(at(dib, 3 * w / 4, h / 4), kTopRight, tolerance)) << "top right";
  EXPECT_TRUE(near(at(dib, w / 4, 3 * h / 4), kBottomLeft, tolerance)) << "bottom left";
  EXPECT_TRUE(near(at(dib, 3 * w / 4, 3 * h / 4), kBottomRight, tolerance)) << "bottom right";
}

// The same size and the same 24-bit pixels, whatever the headers say.
bool samePixels(const Dib& a, const Dib& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.bitCount() != 24 ||
      b.bitCount() != 24)
    return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.row(y), b.row(y), std::size_t(a.width()) * 3) != 0) return false;
  return true;
}

Settings box(int w, int h, bool embedded = true) {
  Settings s;
  s.ThumbW = w;
  s.ThumbH = h;
  s.CacheThumbs = true;
  s.UseEmbeddedThumbs = embedded;
  return s;
}

TEST(Orientation, EveryValueShowsJpegAndTiffUprightInPreviewAndThumbnail) {
  for (const char* ext : {"jpg", "tif"}) {
    for (int o = 1; o <= 8; ++o) {
      SCOPED_TRACE(std::string(ext) + " orientation " + std::to_string(o));
      const QString path = phone("orient" + std::to_string(o) + "." + ext);
      ImageInfo info;
      info.path = path;
      ASSERT_TRUE(ReadImageInfo(info));
      EXPECT_EQ(info.orientation, o);
      // The stored size is what the file holds; the upright size is what is shown.
      EXPECT_EQ(info.width, o >= 5 ? 48 : 64);
      EXPECT_EQ(info.uprightWidth(), 64);
      EXPECT_EQ(info.uprightHeight(), 48);

      const Dib full = LoadImageDib(path, 24, true, box(72, 54));
      ASSERT_EQ(full.width(), 64);
      ASSERT_EQ(full.height(), 48);
      expectUprightQuadrants(full, 12);

      const Dib ddb = Dib::fromImage(LoadImageDdb(path, 24, true, box(72, 54)));
      ASSERT_EQ(ddb.width(), 64);
      expectUprightQuadrants(ddb, 12);

      const CacheThumbnail thumb = MakeCacheThumbnail(path, 24, box(32, 32));
      ASSERT_EQ(thumb.dib.width(), 32);
      ASSERT_EQ(thumb.dib.height(), 24);
      expectUprightQuadrants(thumb.dib, 16);
    }
  }
}

// Every bit depth keeps each pixel where the turn puts it: the palette results pack several pixels
// a byte, and must agree with the 24-bit result pixel for pixel.
TEST(Orientation, PaletteDepthsTurnLikeTrueColour) {
  constexpr int w = 7, h = 3;  // odd sizes reach the packed bytes' ends
  for (int bits : {1, 4, 8}) {
    Dib indexed = Dib::create(w, h, bits);
    Dib rgb = Dib::create(w, h, 24);
    const int colours = 1 << bits;
    for (int i = 0; i < colours; ++i)
      indexed.palette()[std::size_t(i)] = RgbQuad{std::uint8_t(i), std::uint8_t(i * 7), 0, 0};
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int v = (y * w + x * 5) % colours;
        const int perByte = 8 / bits, shift = (perByte - 1 - x % perByte) * bits;
        indexed.row(y)[x / perByte] |= std::uint8_t(v << shift);
        std::uint8_t* p = rgb.row(y) + x * 3;
        p[0] = std::uint8_t(v);
        p[1] = std::uint8_t(v * 7);
        p[2] = 0;
      }
    }
    for (int o = 1; o <= 8; ++o) {
      SCOPED_TRACE("bits " + std::to_string(bits) + " orientation " + std::to_string(o));
      const Dib a = toDepth24(orientDib(Dib(indexed), o));
      const Dib b = orientDib(Dib(rgb), o);
      ASSERT_EQ(a.width(), orientationSwapsSides(o) ? h : w);
      EXPECT_TRUE(samePixels(a, b));
    }
  }
}

TEST(Orientation, ATurnAndItsInverseGiveTheStoredPicture) {
  Dib d = Dib::create(5, 3, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) d.row(y)[x * 3] = std::uint8_t(y * 5 + x);
  // Showing upright, then storing that as the other way round, goes back to the start.
  const int inverse[9] = {0, 1, 2, 3, 4, 5, 8, 7, 6};
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    EXPECT_TRUE(samePixels(orientDib(orientDib(Dib(d), o), inverse[o]), d));
  }
}

TEST(NewFormats, InfoAndFullDecodeGiveTheUprightPicture) {
  struct Case {
    const char* file;
    const char* type;
    int storedW, storedH, orientation, frames, tolerance;
  } cases[] = {
      {"webp.webp", "webp", 64, 48, 1, 1, 0},      {"webp_lossy.webp", "webp", 64, 48, 1, 1, 16},
      {"heic.heic", "heic", 64, 48, 1, 1, 16},     {"avif.avif", "avif", 64, 48, 1, 1, 8},
      {"avif_irot.avif", "avif", 48, 64, 6, 1, 8}, {"jxl.jxl", "jxl", 64, 48, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FileInfo info;
    ASSERT_GT(fileinfo(phone(c.file), info), 0);
    EXPECT_STREQ(info.type, c.type);
    EXPECT_EQ(info.width, c.storedW);
    EXPECT_EQ(info.height, c.storedH);
    EXPECT_EQ(info.orientation, c.orientation);
    EXPECT_EQ(info.extra[0], c.frames);
    // Described from memory the same way.
    const std::vector<std::uint8_t> bytes = readWholeFile(phone(c.file));
    FileInfo fromBytes;
    ASSERT_GT(fileinfoBytes(bytes, fromBytes), 0);
    EXPECT_STREQ(fromBytes.type, c.type);

    const Dib full = LoadImageDib(phone(c.file), 24, true, box(72, 54));
    ASSERT_EQ(full.width(), 64);
    ASSERT_EQ(full.height(), 48);
    expectUprightQuadrants(full, c.tolerance);
    // A palette result is made from the same picture.
    EXPECT_EQ(LoadImageDib(phone(c.file), 8, true, box(72, 54)).bitCount(), 8);
    const CacheThumbnail thumb = MakeCacheThumbnail(phone(c.file), 24, box(32, 32));
    ASSERT_EQ(thumb.dib.width(), 32);
    expectUprightQuadrants(thumb.dib, c.tolerance + 8);
  }
}

// AVIF pictures are read whole by libavif; libheif, which reads the same files, is the judge of
// how each rotation and mirroring, the clean aperture and transparency must come out.
TEST(NewFormats, AvifTurnsCropsAndComposesAsLibheifDoes) {
  std::vector<std::string> files{"avif.avif", "avif_irot.avif", "avif_crop.avif",
                                 "avif_alpha.avif"};
  for (const char* a : {"0", "1", "2", "3"})
    for (const char* m : {"n", "0", "1"})
      files.push_back(std::string("avif_r") + a + "m" + m + ".avif");
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::vector<std::uint8_t> bytes = readWholeFile(phone(file));
    const Dib ours = decodeAvif(bytes, 24);
    const Dib judge = decodeHeif(bytes, 24);
    ASSERT_FALSE(judge.isNull());
    ASSERT_EQ(ours.width(), judge.width());
    ASSERT_EQ(ours.height(), judge.height());
    ASSERT_EQ(ours.bitCount(), 24);
    int worst = 0;
    for (int y = 0; y < ours.height(); ++y)
      for (int i = 0; i < ours.width() * 3; ++i)
        worst = std::max(worst, std::abs(int(ours.row(y)[i]) - int(judge.row(y)[i])));
    EXPECT_LE(worst, 6);
  }
  // The crop keeps the clean aperture's 40 x 30 at (8, 6): still all four quadrants.
  const Dib crop = LoadImageDib(phone("avif_crop.avif"), 24, true, box(72, 54));
  ASSERT_EQ(crop.width(), 40);
  ASSERT_EQ(crop.height(), 30);
  expectUprightQuadrants(crop, 8);
}

TEST(NewFormats, WebpTransparencyIsPaperWhiteAndAnAnimationShowsItsFirstFrame) {
  const Dib alpha = LoadImageDib(phone("webp_alpha.webp"), 24, true, box(72, 54));
  ASSERT_EQ(alpha.width(), 32);
  EXPECT_TRUE(near(at(alpha, 4, 16), Rgb{200, 40, 40}, 0));
  EXPECT_TRUE(near(at(alpha, 28, 16), Rgb{255, 255, 255}, 0));

  FileInfo info;
  ASSERT_GT(fileinfo(phone("webp_anim.webp"), info), 0);
  EXPECT_EQ(info.extra[0], 2);
  const Dib first = LoadImageDib(phone("webp_anim.webp"), 24, true, box(72, 54));
  ASSERT_EQ(first.width(), 32);
  EXPECT_TRUE(near(at(first, 16, 16), kTopLeft, 0));
}

TEST(NewFormats, CutFilesAndPicturesOverTheLimitGiveNothingLarger) {
  using Decode = Dib (*)(ByteSpan);
  struct Case {
    const char* file;
    Decode decode;
    int width;
  } cases[] = {
      {"webp.webp", [](ByteSpan b) { return decodeWebp(b, 24, 1); }, 64},
      {"webp_anim.webp", [](ByteSpan b) { return decodeWebp(b, 24, 1); }, 32},
      {"heic.heic", [](ByteSpan b) { return decodeHeif(b, 24); }, 64},
      {"avif.avif", [](ByteSpan b) { return decodeHeif(b, 24); }, 64},
      {"avif.avif", [](ByteSpan b) { return decodeAvif(b, 24); }, 64},
      {"jxl.jxl", [](ByteSpan b) { return decodeJxl(b, 24); }, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> bytes = readWholeFile(phone(c.file));
    ASSERT_GT(bytes.size(), 40u);
    for (std::size_t keep : {std::size_t(12), bytes.size() / 2, bytes.size() - 1}) {
      const Dib dib = c.decode(ByteSpan(bytes).first(keep));
      EXPECT_TRUE(dib.isNull() || dib.width() == c.width) << keep;
    }
    // Refused before anything is allocated for it.
    const std::int64_t before = dibBytesAllocated();
    Dib refused;
    {
      const test::PixelLimit limit(100);
      refused = c.decode(bytes);
    }
    EXPECT_TRUE(refused.isNull());
    EXPECT_EQ(dibBytesAllocated(), before);
  }
}

TEST(EmbeddedThumbnails, UsedOnlyWhenLargeEnoughOfTheRightShapeAndWhole) {
  struct Case {
    const char* file;
    bool setting;
    Rgb centre;
    int width, height;  // of the loaded picture
  } cases[] = {
      {"exif_good.jpg", true, kMagenta, 160, 120},  // serves: taken as it is
      {"exif_good.jpg", false, kGray, 640, 480},    // the setting is off
      {"exif_aspect.jpg", true, kGray, 640, 480},   // 160x100 is not 4:3
      {"exif_small.jpg", true, kGray, 640, 480},    // 80x60 is smaller than the box
      {"exif_damaged.jpg", true, kGray, 640, 480},  // cut short: the whole picture instead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.setting ? " on" : " off"));
    const Settings s = box(120, 90, c.setting);
    const Dib dib = LoadImageDib(phone(c.file), 24, false, s);
    ASSERT_FALSE(dib.isNull());
    // The whole picture is decoded at 1/4 for this box (640 against 120).
    const int expectedW = c.width == 640 ? 160 : c.width;
    EXPECT_EQ(dib.width(), expectedW);
    EXPECT_TRUE(near(at(dib, dib.width() / 2, dib.height() / 2), c.centre, 6));
    // The preview never takes the embedded thumbnail.
    EXPECT_EQ(LoadImageDib(phone(c.file), 24, true, s).width(), 640);
  }
}

TEST(EmbeddedThumbnails, ATurnedPhotosThumbnailIsTurnedWithIt) {
  const Dib dib = LoadImageDib(phone("exif_turned.jpg"), 24, false, box(90, 120));
  ASSERT_EQ(dib.width(), 120);
  ASSERT_EQ(dib.height(), 160);
  expectUprightQuadrants(dib, 12);
}

TEST(EmbeddedThumbnails, AHeifThumbnailItemStandsInForTheThumbnailOnly) {
  const QString path = phone("heic_thumb.heic");
  EXPECT_EQ(LoadImageDib(path, 24, false, box(120, 90)).width(), 160);
  EXPECT_EQ(LoadImageDib(path, 24, false, box(120, 90, false)).width(), 640);
  EXPECT_EQ(LoadImageDib(path, 24, false, box(200, 150)).width(), 640);  // too small for the box
  EXPECT_EQ(LoadImageDib(path, 24, true, box(120, 90)).width(), 640);
}

TEST(EmbeddedThumbnails, ServesByBoxAndAspectRatio) {
  struct Case {
    std::int64_t tw, th, w, h, boxW, boxH;
    bool serves;
  } cases[] = {
      {160, 120, 4000, 3000, 120, 90, true},  {160, 120, 4000, 3000, 160, 120, true},
      {160, 120, 4000, 3000, 161, 90, false}, {160, 120, 4000, 3000, 120, 121, false},
      {160, 120, 6000, 4000, 120, 90, false},  // 4:3 thumbnail of a 3:2 photo
      {160, 106, 6000, 4000, 120, 90, true},   // 0.6 % off
      {160, 104, 6000, 4000, 120, 90, false},  // 2.6 % off
      {106, 160, 4000, 6000, 90, 120, true},   // upright portrait
      {0, 0, 4000, 3000, 72, 54, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tw) + "x" + std::to_string(c.th));
    EXPECT_EQ(embeddedThumbServes(c.tw, c.th, c.w, c.h, c.boxW, c.boxH), c.serves);
  }
}

}  // namespace
}  // namespace corvane8
