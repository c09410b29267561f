// What carrying a photo's metadata costs a save: a 12-megapixel camera JPEG (4000 x 3000, turned by
// its orientation, with EXIF, an EXIF thumbnail, an ICC profile, XMP and IPTC) is loaded at full
// size, turned and written as Save writes it (writeImageFile, quality 85), once without and once
// with the metadata copy, in alternating rounds in one process. The best round of each is printed,
// with the ratios of the write alone and of the whole save (load, turn, write). The batch
// conversion's copy works on the encoded bytes in memory; its cost is printed beside the encode's.
//
//   save_metadata [FOLDER] [ROUNDS]     (needs exiftool to tag the photo)

#include "editing/image_edits.h"
#include "editing/image_save.h"
#include "imaging/image_file.h"
#include "imaging/metadata.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

namespace fs = std::filesystem;
using namespace corvane8;
using Clock = std::chrono::steady_clock;

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

double secondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

QImage photoPixels(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = qRgb((x / 7) & 0xff, (y / 5) & 0xff, (x + y) & 0xff);
  }
  return img;
}

void makeTaggedPhoto(const fs::path& dir, const fs::path& photo) {
  const fs::path thumb = dir / "thumb.jpg";
  const fs::path icc = dir / "srgb.icc";
  if (!wrjpgfiledib(q(photo), 92, Dib::fromImage(photoPixels(4000, 3000))) ||
      !wrjpgfiledib(q(thumb), 80, Dib::fromImage(photoPixels(160, 120))))
    std::abort();
  const QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
  std::ofstream(icc, std::ios::binary).write(profile.constData(), profile.size());
  QProcess p;
  p.start("exiftool", {"-q",
                       "-overwrite_original",
                       "-DateTimeOriginal=2024:05:11 14:07:33",
                       "-Make=Testmaker",
                       "-Model=Test Camera 1",
                       "-ExposureTime=1/250",
                       "-FNumber=2.8",
                       "-ISO=200",
                       "-GPSLatitude=48.8584",
                       "-GPSLatitudeRef=N",
                       "-GPSLongitude=2.2945",
                       "-GPSLongitudeRef=E",
                       "-Orientation#=6",
                       "-ExifImageWidth=4000",
                       "-ExifImageHeight=3000",
                       "-ThumbnailImage<=" + q(thumb),
                       "-ICC_Profile<=" + q(icc),
                       "-XMP-dc:Title=Tower",
                       "-IPTC:Keywords=bridge",
                       q(photo)});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    std::fprintf(stderr, "save_metadata: exiftool could not tag the photo\n");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const fs::path dir =
      (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "corvane8-save-metadata";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path photo = dir / "photo.jpg";
  makeTaggedPhoto(dir, photo);
  const fs::path target = dir / "saved.jpg";

  EditLog turn;
  turn.geometry = turn.shown = {{EditKind::Turn}};
  constexpr double kNone = std::numeric_limits<double>::max();
  double bestLoad = kNone, bestPlain = kNone, bestCopied = kNone;
  double bestEncode = kNone, bestInMemory = kNone;
  for (int round = 0; round < rounds; ++round) {
    auto t0 = Clock::now();
    const Dib loaded = LoadImageDib(q(photo), 24, true, Settings{});
    const Dib image =
        loaded.isNull() ? loaded : Dib::fromImage(applyEdits(loaded.toImage(), turn.shown));
    bestLoad = std::min(bestLoad, secondsSince(t0));
    if (image.isNull()) std::abort();

    t0 = Clock::now();
    if (!writeImageFile(q(target), image, 24, ImageSaver::kSaveQuality, WriteMode::Replace))
      std::abort();
    bestPlain = std::min(bestPlain, secondsSince(t0));

    t0 = Clock::now();
    if (!writeImageFile(q(target), image, 24, ImageSaver::kSaveQuality, WriteMode::Replace,
                        encodeByExtension, q(photo)))
      std::abort();
    bestCopied = std::min(bestCopied, secondsSince(t0));

    std::vector<std::uint8_t> bytes;
    t0 = Clock::now();
    if (!EncodeImageDib(bytes, q(target), image, 24, 80)) std::abort();
    bestEncode = std::min(bestEncode, secondsSince(t0));
    t0 = Clock::now();
    if (copyMetadata(q(photo), bytes, image.width(), image.height()) != MetadataCopy::Copied)
      std::abort();
    bestInMemory = std::min(bestInMemory, secondsSince(t0));
  }
  std::printf("12-megapixel save, best of %d rounds\n", rounds);
  std::printf("  load and turn            %8.1f ms\n", bestLoad * 1e3);
  std::printf("  write without metadata   %8.1f ms\n", bestPlain * 1e3);
  std::printf("  write with metadata      %8.1f ms   ratio %.3f\n", bestCopied * 1e3,
              bestCopied / bestPlain);
  std::printf("  whole save               ratio %.3f\n",
              (bestLoad + bestCopied) / (bestLoad + bestPlain));
  std::printf("  batch: encode %.1f ms, copy in memory %.1f ms (ratio %.3f)\n", bestEncode * 1e3,
              bestInMemory * 1e3, (bestEncode + bestInMemory) / bestEncode);
  fs::remove_all(dir);
  return 0;
}
