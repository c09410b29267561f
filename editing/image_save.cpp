#include "editing/image_save.h"

#include "imaging/codec.h"
#include "imaging/image_file.h"
#include "imaging/metadata.h"
#include "platform/replace_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace corvane8 {

QStringList saveFilters() {
  return {QStringLiteral("Bitmap (*.bmp)"), QStringLiteral("Gif (*.gif)"),
          QStringLiteral("Jpeg (*.jpg)"), QStringLiteral("Png (*.png)")};
}

QString scanFileName(const QDateTime& when) {
  return QStringLiteral("NewScanAt_") + when.toString(QStringLiteral("MM-dd-yyyy_HH;mm;ss"));
}

bool encodeByExtension(const QString& path, const QString& ext, const Dib& dib, int depth,
                       int quality) {
  if (ext == u"jpg") return wrjpgfiledib(path, quality, dib);
  if (ext == u"gif") return wrgiffiledib(path, 8, dib);
  if (ext == u"bmp") return wrbmpfiledib(path, depth <= 8 ? 8 : 24, dib);
  if (ext == u"png") return wrpngfiledib(path, depth <= 8 ? 8 : 24, dib);
  return false;
}

bool writeImageFile(const QString& target, const Dib& dib, int depth, int quality, WriteMode mode,
                    const ImageEncoder& encode, const QString& metadataSource) {
  if (dib.isNull()) return false;
  const QString ext = QFileInfo(target).suffix().toLower();
  const std::string targetPath = QFile::encodeName(target).toStdString();
  const std::string tmp = temporaryPathFor(targetPath);
  const QString tmpName = QFile::decodeName(QByteArray::fromStdString(tmp));
  const auto fail = [&] {
    ::unlink(tmp.c_str());
    return false;
  };
  if (!encode(tmpName, ext, dib, depth, quality)) return fail();
  struct stat written {};
  if (::stat(tmp.c_str(), &written) != 0 || !S_ISREG(written.st_mode) || written.st_size == 0)
    return fail();
  if (!metadataSource.isEmpty())
    copyMetadataToFile(metadataSource, tmpName, dib.width(), dib.height());
  struct stat old {};
  if (::stat(targetPath.c_str(), &old) == 0) {
    if (mode == WriteMode::NewOnly || !S_ISREG(old.st_mode)) return fail();
    ::chmod(tmp.c_str(), old.st_mode & 07777);
  }
  // Synced before the rename and the folder after it: a power cut never leaves a short file
  // under the name, nor takes the old picture away before the new one is on disk.
  const Placing placing = mode == WriteMode::Replace ? Placing::Replace : Placing::NewOnly;
  if (placeTemporaryFile(tmp, targetPath, placing) != 0) return fail();
  return true;
}

namespace {

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

bool sameFolder(const QString& a, const QString& b) {
  return QDir::cleanPath(a) == QDir::cleanPath(b);
}

}  // namespace

Dib loadEditedImage(const QString& path, const EditLog& log, const Settings& settings) {
  Dib full = LoadImageDib(path, kScreen, true, settings);
  if (full.isNull() || log.empty()) return full;
  return Dib::fromImage(applyEdits(full.toImage(), log.shown));
}

void ImageSaver::SaveCurrentImage(bool saveAs, const EditLog& log, const AskSavePath& ask) {
  // The shown image's own file: a Save never writes one file's picture over another file.
  const QString source = host_.shownImagePath();
  if (source.isEmpty()) return;
  const QFileInfo sourceInfo(source);
  QString path = source;
  if (saveAs) {
    if (saveFolder.isEmpty()) saveFolder = host_.currentFolder();
    SaveDialogRequest request;
    request.title = QStringLiteral("Save current image as");
    request.folder = saveFolder;
    request.fileName = sourceInfo.fileName();
    request.defaultSuffix = sourceInfo.suffix();
    request.filters = saveFilters();
    request.confirmOverwrite = false;  // asked below, as for Save
    const std::optional<QString> chosen = ask(request);
    if (!chosen || chosen->isEmpty()) return;
    path = *chosen;
    saveFolder = folderOf(path);
  }
  host_.updateFolderTotals(true);
  const bool exists = QFileInfo::exists(path);
  if (!exists || host_.askOverwrite(path)) {
    const Dib image = loadEditedImage(source, log, settings_);
    const WriteMode mode = exists ? WriteMode::Replace : WriteMode::NewOnly;
    // The photo's metadata goes with it, from the file it was read from.
    const bool written =
        !image.isNull() && writeImageFile(path, image, 24, kSaveQuality, mode, encode_, source);
    if (written && sameFolder(folderOf(path), host_.currentFolder()))
      host_.listFile(QFileInfo(path).fileName());
    host_.updateFolderTotals(false);
    if (written && QFileInfo(path).canonicalFilePath() == sourceInfo.canonicalFilePath())
      host_.shownFileReplaced();
    return;
  }
  host_.updateFolderTotals(false);
}

bool ImageSaver::SaveNewImage(const Dib& dib, bool select, NewImageKind kind,
                              const AskSavePath& ask) {
  if (dib.isNull()) return false;
  if (newImageFolder.isEmpty()) newImageFolder = host_.currentFolder();
  SaveDialogRequest request;
  request.title = kind == NewImageKind::Scan ? QStringLiteral("Save the scanned image as")
                                             : QStringLiteral("Save the cropped image area as");
  request.folder = newImageFolder;
  request.fileName = kind == NewImageKind::Scan ? scanFileName(clock_()) : QString();
  request.defaultSuffix = QStringLiteral("jpg");
  request.filters = saveFilters();
  request.confirmOverwrite = true;
  const std::optional<QString> chosen = ask(request);
  if (!chosen || chosen->isEmpty()) return false;
  const QString& path = *chosen;
  newImageFolder = folderOf(path);

  const QString ext = QFileInfo(path).suffix().toLower();
  int depth = 24;
  int quality = 0;
  if (ext == u"jpg")
    quality = kNewImageQuality;
  else if (ext == u"gif")
    depth = 8;
  else if (ext != u"bmp" && ext != u"png")
    return false;  // no encoder for it (tif among them): nothing is written
  host_.updateFolderTotals(true);
  // The dialog asked before an existing name was taken.
  const WriteMode mode = QFileInfo::exists(path) ? WriteMode::Replace : WriteMode::NewOnly;
  const bool written = writeImageFile(path, dib, depth, quality, mode, encode_);
  if (written && sameFolder(folderOf(path), host_.currentFolder()))
    host_.listNewImage(QFileInfo(path).fileName(), select);
  host_.updateFolderTotals(false);
  return written;
}

}  // namespace corvane8
