// A photo's metadata carried into the files written from it: Save and Save As of a turned photo,
// the batch conversion, and the copy itself over every format that holds metadata. exiftool, a
// reader that shares nothing with the library that writes the metadata, is the judge; our own
// loader checks that the pictures are whole and untouched.

#include "batch/batch_run.h"
#include "editing/image_edits.h"
#include "editing/image_save.h"
#include "imaging/codec.h"
#include "imaging/image_file.h"
#include "imaging/metadata.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColorSpace>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

namespace corvane8 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

bool runExiftool(const QStringList& args, QByteArray* out = nullptr) {
  QProcess p;
  p.start(QStringLiteral("exiftool"), args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << "exiftool " << args.join(' ').toStdString() << ": "
                  << p.readAllStandardError().toStdString();
    return false;
  }
  if (out != nullptr) *out = p.readAllStandardOutput();
  return true;
}

// What exiftool reads in a file: "Group:Tag" (the directory a tag lies in, such as IFD0, ExifIFD,
// GPS, IFD1, XMP-dc) to its value, numbers as numbers and binary values as "base64:...".
QJsonObject tagsOf(const fs::path& file) {
  QByteArray json;
  if (!runExiftool({"-j", "-n", "-G1", "-b", "-all:all", "-ICC_Profile", q(file)}, &json))
    return {};
  return QJsonDocument::fromJson(json).array().at(0).toObject();
}

QByteArray binaryTag(const QJsonObject& tags, const QString& key) {
  const QString value = tags.value(key).toString();
  if (!value.startsWith(u"base64:")) return {};
  return QByteArray::fromBase64(value.mid(7).toLatin1());
}

// A picture with detail everywhere, so that a turn or a damaged file shows.
QImage pattern(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 4, y * 5, (x * 3 + y * 7) & 0xff));
  return img;
}

QByteArray srgbProfile() { return QColorSpace(QColorSpace::SRgb).iccProfile(); }

// A profile of 132 bytes (a header and no tags) for pixels of the given colour space.
QByteArray bareProfile(const char colourSpace[5]) {
  QByteArray p(132, '\0');
  p[3] = char(132);                  // size, big-endian
  p.replace(12, 4, "mntr");          // device class
  p.replace(16, 4, colourSpace, 4);  // data colour space
  p.replace(20, 4, "Lab ");          // connection space
  p.replace(36, 4, "acsp");          // signature
  return p;
}

void writeBytes(const fs::path& p, const QByteArray& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.constData(), bytes.size());
}

constexpr int kStoredWidth = 64, kStoredHeight = 48;  // shown turned: 48 x 64

// A photo as a camera writes it: stored 64 x 48 and turned by its orientation 6; EXIF with the date
// taken, the camera, the exposure, GPS and the stored size; a 16 x 12 EXIF thumbnail; the ICC
// profile `icc`; XMP with a title and the orientation; IPTC keywords.
fs::path makeTaggedPhoto(const TempDir& dir, const std::string& name,
                         const QByteArray& icc = srgbProfile()) {
  const fs::path photo = dir / name;
  const fs::path thumb = dir / ("thumb-" + name);
  const fs::path profile = dir / ("profile-" + name + ".icc");
  EXPECT_TRUE(wrjpgfiledib(q(photo), 90, Dib::fromImage(pattern(kStoredWidth, kStoredHeight))));
  EXPECT_TRUE(wrjpgfiledib(q(thumb), 80, Dib::fromImage(pattern(16, 12))));
  writeBytes(profile, icc);
  runExiftool({"-q",
               "-overwrite_original",
               "-DateTimeOriginal=2024:05:11 14:07:33",
               "-Make=Testmaker",
               "-Model=Test Camera 1",
               "-ExposureTime=1/250",
               "-FNumber=2.8",
               "-GPSLatitude=48.8584",
               "-GPSLatitudeRef=N",
               "-GPSLongitude=2.2945",
               "-GPSLongitudeRef=E",
               "-Orientation#=6",
               "-ExifImageWidth=64",
               "-ExifImageHeight=48",
               "-ThumbnailImage<=" + q(thumb),
               "-ICC_Profile<=" + q(profile),
               "-XMP-dc:Title=Tower",
               "-XMP-tiff:Orientation#=6",
               "-XMP-exif:ExifImageWidth=64",
               "-IPTC:Keywords=bridge",
               q(photo)});
  fs::remove(thumb);
  fs::remove(profile);
  return photo;
}

QImage decoded(const fs::path& p) {
  return LoadImageDib(q(p), 24, true, Settings{}).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage decodedBytes(const TempDir& dir, const std::string& name,
                    const std::vector<std::uint8_t>& bytes) {
  const fs::path p = dir / name;
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return decoded(p);
}

std::vector<std::uint8_t> bytesOf(const fs::path& p) {
  const std::string s = test::readFile(p);
  return {s.begin(), s.end()};
}

struct Expected {
  int width = 0, height = 0;  // the written pixels, upright
  bool iptc = true;           // the format holds IPTC as exiftool reads it
  QByteArray icc = srgbProfile();
};

// The photo's metadata as it must be in a file written from it.
void expectCarried(const fs::path& file, const Expected& e) {
  SCOPED_TRACE(file.filename().string());
  const QJsonObject tags = tagsOf(file);
  EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal").toString(), "2024:05:11 14:07:33");
  EXPECT_EQ(tags.value("IFD0:Make").toString(), "Testmaker");
  EXPECT_EQ(tags.value("IFD0:Model").toString(), "Test Camera 1");
  EXPECT_DOUBLE_EQ(tags.value("ExifIFD:ExposureTime").toDouble(), 0.004);
  EXPECT_NEAR(tags.value("GPS:GPSLatitude").toDouble(), 48.8584, 1e-6);
  EXPECT_NEAR(tags.value("GPS:GPSLongitude").toDouble(), 2.2945, 1e-6);
  // The pixels are upright and of their new size.
  EXPECT_EQ(tags.value("IFD0:Orientation").toInt(), 1);
  EXPECT_EQ(tags.value("XMP-tiff:Orientation").toInt(), 1);
  EXPECT_EQ(tags.value("ExifIFD:ExifImageWidth").toInt(), e.width);
  EXPECT_EQ(tags.value("ExifIFD:ExifImageHeight").toInt(), e.height);
  EXPECT_EQ(tags.value("XMP-exif:ExifImageWidth").toInt(), e.width);
  // The thumbnail of the old pixels is gone.
  EXPECT_FALSE(tags.contains("IFD1:ThumbnailImage"));
  EXPECT_FALSE(tags.contains("IFD1:ThumbnailLength"));
  EXPECT_EQ(tags.value("XMP-dc:Title").toString(), "Tower");
  if (e.iptc) {
    EXPECT_EQ(tags.value("IPTC:Keywords").toString(), "bridge");
  }
  EXPECT_EQ(binaryTag(tags, "ICC_Profile:ICC_Profile"), e.icc);
  // The pictures are whole, of the size the tags give.
  EXPECT_EQ(decoded(file).size(), QSize(e.width, e.height));
}

TEST(MetadataFixture, TheTaggedPhotoHoldsWhatTheTestsLookFor) {
  TempDir dir;
  const QJsonObject tags = tagsOf(makeTaggedPhoto(dir, "photo.jpg"));
  EXPECT_EQ(tags.value("IFD0:Orientation").toInt(), 6);
  EXPECT_EQ(tags.value("XMP-tiff:Orientation").toInt(), 6);
  EXPECT_EQ(tags.value("XMP-exif:ExifImageWidth").toInt(), kStoredWidth);
  EXPECT_EQ(tags.value("IFD1:ThumbnailLength").toInt() > 0, true);
  EXPECT_EQ(binaryTag(tags, "ICC_Profile:ICC_Profile"), srgbProfile());
  EXPECT_EQ(tags.value("IPTC:Keywords").toString(), "bridge");
  EXPECT_EQ(decoded(dir / "photo.jpg").size(), QSize(kStoredHeight, kStoredWidth));
}

class NoWindow : public SaveHost {
 public:
  QString folder, shown;
  QString currentFolder() const override { return folder; }
  QString shownImagePath() const override { return shown; }
  bool askOverwrite(const QString&) override { return true; }
  void updateFolderTotals(bool) override {}
  void listFile(const QString&) override {}
  void listNewImage(const QString&, bool) override {}
  void shownFileReplaced() override {}
  void saveFailed(const QString& path, const QString& reason) override {
    ADD_FAILURE() << path.toStdString() << " was not saved: " << reason.toStdString();
  }
};

TEST(MetadataOnSave, SaveAndSaveAsKeepThePhotosMetadataTrueOfTheNewPixels) {
  struct Case {
    const char* name;
    bool turn;
    const char* saveAs;  // empty for Save over the photo
  };
  // Shown upright the photo is 48 x 64; a turn makes it 64 x 48 again, the size the camera stored
  // (so the untouched rows catch a size copied rather than worked out).
  for (const Case& c : {Case{"save turned", true, ""}, Case{"save as jpg", false, "upright.jpg"},
                        Case{"save as png turned", true, "turned.png"},
                        Case{"save as png", false, "upright.png"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path photo = makeTaggedPhoto(dir, "photo.jpg");
    NoWindow host;
    host.folder = q(dir.path());
    host.shown = q(photo);
    Settings settings;
    ImageSaver saver(host, settings);
    // The whole picture as the window holds it, upright, turned once more when asked.
    Dib whole = LoadImageDib(q(photo), 24, true, settings);
    ASSERT_FALSE(whole.isNull());
    if (c.turn) whole = Dib::fromImage(applyEdits(whole.toImage(), {{EditKind::Turn}}));
    const fs::path target = *c.saveAs ? dir / c.saveAs : photo;
    saver.SaveCurrentImage(
        *c.saveAs != '\0', ShownPicture{whole, c.turn},
        [&](const SaveDialogRequest&) -> std::optional<QString> { return q(target); });
    Expected e;
    e.width = c.turn ? kStoredWidth : kStoredHeight;
    e.height = c.turn ? kStoredHeight : kStoredWidth;
    expectCarried(target, e);
    // Nothing is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), *c.saveAs ? 2u : 1u);
  }
}

TEST(MetadataOnConvert, BatchConversionCarriesItIntoJpegAndPngAndStillWritesTheOthers) {
  TempDir dir;
  const fs::path photo = makeTaggedPhoto(dir, "photo.jpg");
  fs::create_directory(dir / "out");
  // The conversion run of the dialog, on worker threads, and the single-file conversion.
  std::vector<ConvertJob> jobs;
  int row = 0;
  for (const char* name : {"run.jpg", "run.png", "run.bmp", "run.gif"})
    jobs.push_back({row++, photo.string(), q(dir / "out" / name)});
  const std::atomic<int> quality{80};
  ConvertRun run(jobs, 24, quality, Settings{}, 2, nullptr);
  run.wait();
  for (std::size_t i = 0; i < run.size(); ++i) {
    // The size the dialog shows is the written file's, metadata and all.
    EXPECT_TRUE(run.result(i).written) << i;
    EXPECT_EQ(run.result(i).size, std::int64_t(fs::file_size(jobs[i].destination.toStdString())));
  }
  EXPECT_TRUE(convertFile(photo.string(), q(dir / "out" / "single8.png"), 8, 80, {}));
  EXPECT_TRUE(convertFile(photo.string(), q(dir / "out" / "single.jpg"), 24, 80, {}));

  const Expected upright{kStoredHeight, kStoredWidth};
  for (const char* name : {"run.jpg", "run.png", "single8.png", "single.jpg"})
    expectCarried(dir / "out" / name, upright);
  for (const char* name : {"run.bmp", "run.gif"})
    EXPECT_EQ(decoded(dir / "out" / name).size(), QSize(kStoredHeight, kStoredWidth)) << name;
}

// Runs ImageMagick, an encoder of formats we read but do not write.
bool magick(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("convert"), args);
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

TEST(CopyMetadata, EveryFormatThatHoldsItGetsItWithItsPicturesUntouched) {
  struct Case {
    const char* name;
    int depth;        // for our encoders
    bool ourEncoder;  // else ImageMagick's, from a lossless PNG of the same picture
    bool iptc;
  };
  const QImage upright = pattern(kStoredHeight, kStoredWidth);
  for (const Case& c :
       {Case{"jpg", 24, true, true}, Case{"png", 24, true, true}, Case{"png", 8, true, true},
        Case{"tif", 24, false, true}, Case{"webp", 24, false, false}}) {
    const bool webp = std::string(c.name) == "webp";
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.depth));
    TempDir dir;
    const fs::path photo = makeTaggedPhoto(dir, "photo.jpg");
    const fs::path plain = dir / (std::string("plain.") + c.name);
    std::vector<std::uint8_t> bytes;
    if (c.ourEncoder) {
      ASSERT_TRUE(EncodeImageDib(bytes, q(plain), Dib::fromImage(upright), c.depth, 90));
    } else {
      ASSERT_TRUE(wrpngfiledib(q(dir / "lossless.png"), 24, Dib::fromImage(upright)));
      ASSERT_TRUE(
          magick({q(dir / "lossless.png"), "-strip", "-define", "webp:lossless=true", q(plain)}));
      bytes = bytesOf(plain);
    }
    const std::vector<std::uint8_t> before = bytes;
    ASSERT_EQ(copyMetadata(q(photo), bytes, upright.width(), upright.height()),
              MetadataCopy::Copied);
    const std::string name = std::string("tagged.") + c.name;
    const QImage after = decodedBytes(dir, name, bytes);
    EXPECT_EQ(after, decodedBytes(dir, std::string("untagged.") + c.name, before));
    EXPECT_FALSE(after.isNull());
    Expected e{upright.width(), upright.height(), c.iptc};
    // exiv2 0.27 cannot write a WebP file's profile soundly, so it stays behind there.
    if (webp) e.icc.clear();
    expectCarried(dir / name, e);
    if (webp) {
      // libwebp's own checker passes the file's chunks.
      QProcess check;
      check.start(QStringLiteral("webpinfo"), {q(dir / name)});
      ASSERT_TRUE(check.waitForFinished(30000));
      EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }
    if (std::string(c.name) == "tif") {
      // The TIFF keeps its own description of its pixels, not the source's.
      const QJsonObject tags = tagsOf(dir / name);
      EXPECT_EQ(tags.value("IFD0:ImageWidth").toInt(), upright.width());
      EXPECT_EQ(tags.value("IFD0:ImageHeight").toInt(), upright.height());
    }
  }
}

TEST(CopyMetadata, ATiffSourceGivesThePhotosTagsButNotHowItsOwnPixelsWereStored) {
  TempDir dir;
  const fs::path tiff = dir / "scan.tif";
  ASSERT_TRUE(wrpngfiledib(q(dir / "lossless.png"), 24, Dib::fromImage(pattern(30, 20))));
  ASSERT_TRUE(magick({q(dir / "lossless.png"), "-strip", "-compress", "lzw", q(tiff)}));
  ASSERT_TRUE(runExiftool({"-q", "-overwrite_original", "-Make=Testmaker",
                           "-DateTimeOriginal=2024:05:11 14:07:33", "-Orientation#=8", q(tiff)}));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(EncodeImageDib(bytes, q(dir / "x.jpg"), Dib::fromImage(pattern(20, 30)), 24, 90));
  ASSERT_EQ(copyMetadata(q(tiff), bytes, 20, 30), MetadataCopy::Copied);
  decodedBytes(dir, "out.jpg", bytes);
  const QJsonObject tags = tagsOf(dir / "out.jpg");
  EXPECT_EQ(tags.value("IFD0:Make").toString(), "Testmaker");
  EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal").toString(), "2024:05:11 14:07:33");
  EXPECT_EQ(tags.value("IFD0:Orientation").toInt(), 1);
  for (const char* storage :
       {"IFD0:ImageWidth", "IFD0:ImageHeight", "IFD0:BitsPerSample", "IFD0:Compression",
        "IFD0:StripOffsets", "IFD0:StripByteCounts", "IFD0:RowsPerStrip", "IFD0:SamplesPerPixel",
        "IFD0:PhotometricInterpretation"})
    EXPECT_FALSE(tags.contains(storage)) << storage;
  EXPECT_EQ(decodedBytes(dir, "again.jpg", bytes).size(), QSize(20, 30));
}

TEST(CopyMetadata, WhatCannotBeCarriedLeavesTheNewBytesAsTheEncoderMadeThem) {
  TempDir dir;
  const fs::path photo = makeTaggedPhoto(dir, "photo.jpg");
  const fs::path plainBmp = dir / "plain.bmp";
  ASSERT_TRUE(wrbmpfiledib(q(plainBmp), 24, Dib::fromImage(pattern(20, 10))));
  // A photo whose EXIF is cut short inside its first directory.
  std::string damaged = test::readFile(photo);
  const std::size_t exif = damaged.find(std::string("Exif\0\0", 6));
  ASSERT_NE(exif, std::string::npos);
  for (std::size_t i = exif + 6 + 8; i < exif + 6 + 60; ++i) damaged[i] = '\xff';
  writeBytes(dir / "damaged.jpg", QByteArray::fromStdString(damaged));

  struct Case {
    const char* name;
    fs::path source;
    const char* targetFormat;
    MetadataCopy result;
  };
  for (const Case& c :
       {Case{"a source without metadata", plainBmp, "jpg", MetadataCopy::NothingToCopy},
        Case{"a source that is gone", dir / "gone.jpg", "jpg", MetadataCopy::NothingToCopy},
        Case{"a BMP target", photo, "bmp", MetadataCopy::TargetCannotHold},
        Case{"a GIF target", photo, "gif", MetadataCopy::TargetCannotHold},
        Case{"a PCX target", photo, "pcx", MetadataCopy::TargetCannotHold}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(EncodeImageDib(bytes, q(dir / (std::string("x.") + c.targetFormat)),
                               Dib::fromImage(pattern(48, 64)), 24, 90));
    const std::vector<std::uint8_t> before = bytes;
    EXPECT_EQ(copyMetadata(q(c.source), bytes, 48, 64), c.result);
    EXPECT_EQ(bytes, before);
  }

  // A damaged source: whatever the library makes of it, the picture is saved whole.
  {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(EncodeImageDib(bytes, q(dir / "x.jpg"), Dib::fromImage(pattern(48, 64)), 24, 90));
    const std::vector<std::uint8_t> before = bytes;
    const MetadataCopy result = copyMetadata(q(dir / "damaged.jpg"), bytes, 48, 64);
    if (result != MetadataCopy::Copied) {
      EXPECT_EQ(bytes, before);
    }
    EXPECT_EQ(decodedBytes(dir, "from-damaged.jpg", bytes),
              decodedBytes(dir, "plain-from-damaged.jpg", before));
  }
}

TEST(CopyMetadata, AProfileForOtherPixelsThanColourOnesStaysBehind) {
  TempDir dir;
  for (const char* space : {"CMYK", "GRAY"}) {
    SCOPED_TRACE(space);
    const fs::path photo = makeTaggedPhoto(dir, std::string(space) + ".jpg", bareProfile(space));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(EncodeImageDib(bytes, q(dir / "x.jpg"), Dib::fromImage(pattern(48, 64)), 24, 90));
    ASSERT_EQ(copyMetadata(q(photo), bytes, 48, 64), MetadataCopy::Copied);
    const std::string name = std::string("out-") + space + ".jpg";
    decodedBytes(dir, name, bytes);
    const QJsonObject tags = tagsOf(dir / name);
    EXPECT_FALSE(tags.contains("ICC_Profile:ICC_Profile"));
    EXPECT_EQ(tags.value("IFD0:Make").toString(), "Testmaker");
  }
}

}  // namespace
}  // namespace corvane8
