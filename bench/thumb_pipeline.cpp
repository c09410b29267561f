// The thumbnail path of one file, over many files, as a program: load the image reduced for the
// 72 x 54 box, scale it to the size that fits the box, encode it as a quality-60 JPEG in memory and
// write it to OUTDIR. With --full it decodes each file whole instead (as the preview does), REPS
// times, and prints the fastest time of each.
//
//   thumb_pipeline -o OUTDIR [--embedded] FILE...
//   thumb_pipeline --full [-r REPS] FILE...
//   thumb_pipeline --read-cache CACHEDIR FOLDER
//
// --read-cache reads every thumbnail of the folder's storage from the cache file and nothing else:
// the floor of a job whose thumbnails are all cached.
//
// --embedded lets embedded thumbnails (EXIF, HEIF thumbnail items) stand in, as UseEmbeddedThumbs does.
//
// A summary line on stderr: files, seconds, milliseconds per file.

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "imaging/codec.h"
#include "imaging/image_file.h"
#include "imaging/processing.h"
#include "platform/compound_file.h"
#include "thumbs/cache_file.h"

using namespace corvane8;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool thumbnail(const QString& path, const QString& outDir, const Settings& settings) {
  Dib dib = LoadImageDib(path, kScreen, false, settings);
  if (dib.isNull()) return false;
  const ThumbPlacement p = placeThumb(dib.width(), dib.height(), settings.ThumbW, settings.ThumbH);
  if (p.shrink) dib = ScaleDib(std::move(dib), p.width, p.height);
  std::vector<std::uint8_t> jpeg;
  if (dib.isNull() || !wrjpgstreamdib(jpeg, 60, dib)) return false;
  QFile out(outDir + u'/' + QFileInfo(path).completeBaseName() + QStringLiteral(".jpg"));
  return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         out.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size())) ==
             qint64(jpeg.size());
}

int readCache(const QString& cacheDir, const QString& folder) {
  const double start = now();
  ThumbCache cache;
  cache.setCacheDir(cacheDir);
  auto root = cfb::Storage::open(QFile::encodeName(cache.cachePath()).toStdString(),
                                 {cfb::Access::Read, true, true});
  if (!root) return 1;
  auto storage = root.value.openStorage(cfb::toName(FolderKey(folder).toStdString()),
                                        {cfb::Access::Read, false, false});
  if (!storage) return 1;
  std::size_t streams = 0, bytes = 0;
  for (const cfb::EntryStat& e : storage.value.enumerate()) {
    auto stream = storage.value.openStream(e.name, {cfb::Access::Read, false, false});
    if (!stream) continue;
    auto all = stream.value.readAll();
    if (!all) continue;
    ++streams;
    bytes += all.value.size();
  }
  std::fprintf(stderr, "%zu streams, %zu bytes, %.3f s\n", streams, bytes, now() - start);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "--read-cache"))
    return readCache(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));

  QString outDir;
  bool full = false;
  bool embedded = false;
  int reps = 1;
  std::vector<QString> files;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      outDir = QFile::decodeName(argv[++i]);
    } else if (!std::strcmp(argv[i], "--full")) {
      full = true;
    } else if (!std::strcmp(argv[i], "--embedded")) {
      embedded = true;
    } else if (!std::strcmp(argv[i], "-r") && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else {
      files.push_back(QFile::decodeName(argv[i]));
    }
  }
  if (files.empty() || (!full && outDir.isEmpty())) {
    std::fputs(
        "usage: thumb_pipeline -o OUTDIR FILE... | thumb_pipeline --full [-r REPS] FILE...\n",
        stderr);
    return 2;
  }

  keepImageMemory();
  Settings settings;
  settings.ThumbW = 72;
  settings.ThumbH = 54;
  settings.UseEmbeddedThumbs = embedded;
  int failed = 0;
  const double start = now();
  for (const QString& file : files) {
    if (!full) {
      if (!thumbnail(file, outDir, settings)) ++failed;
      continue;
    }
    double best = 1e9;
    for (int r = 0; r < reps; ++r) {
      const double t0 = now();
      const Dib dib = LoadImageDib(file, kScreen, true, settings);
      best = std::min(best, now() - t0);
      if (dib.isNull()) ++failed;
    }
    std::printf("%s %.2f ms\n", qUtf8Printable(file), best * 1e3);
  }
  const double seconds = now() - start;
  std::fprintf(stderr, "%zu files, %.3f s, %.2f ms per file%s\n", files.size(), seconds,
               seconds * 1e3 / double(files.size() * std::size_t(full ? reps : 1)),
               failed ? ", SOME FAILED" : "");
  return failed ? 1 : 0;
}
