/*
 * For each file in turn, reads the image header and, when asked, decodes the whole picture with
 * default Settings, then prints one line. A failure prints "error" and sets the status to 1, but
 * the remaining files are still handled.
 */
#include "app/info_mode.h"

#include <QFile>

#include "base/settings.h"
#include "imaging/image_file.h"

namespace corvane8 {

int runInfo(const std::vector<std::string>& files, bool decode, std::FILE* out) {
  int status = 0;
  const Settings settings;
  for (const std::string& file : files) {
    ImageInfo info;
    info.path = QFile::decodeName(QByteArray::fromStdString(file));
    bool ok = ReadImageInfo(info);
    // A decode is tried only after the header read worked; a null result counts as failure.
    if (ok && decode) ok = !LoadImageDib(info.path, kScreen, true, settings).isNull();
    if (ok) {
      // The stored size; a picture shown turned or mirrored says how, so scripts can tell.
      if (info.orientation != 1) {
        std::fprintf(out, "%s %d %d %d orientation=%d\n", qUtf8Printable(info.type), info.width,
                     info.height, info.depth, info.orientation);
      } else {
        std::fprintf(out, "%s %d %d %d\n", qUtf8Printable(info.type), info.width, info.height,
                     info.depth);
      }
    } else {
      std::fputs("error\n", out);
      status = 1;
    }
  }
  return status;
}

}  // namespace corvane8
