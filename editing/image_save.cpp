/*
 * Writes pictures to disk for Save, Save As and bitmaps made in memory. ImageSaver settles the
 * target path (the shown file, or the dialog's choice), asks before an existing name is taken, and
 * hands the picture to writeImageFile. writeImageFile encodes through the injected encoder into a
 * temporary path, checks that a non-empty regular file came out, copies metadata into it, and then
 * places it under the target's name. encodeByExtension, the default encoder, dispatches on the
 * lower-case extension and writes the bytes with writeNewFile. Once the path is settled, each
 * write is bracketed by updateFolderTotals(true) and updateFolderTotals(false).
 */
#include "editing/image_save.h"

#include "imaging/codec.h"
#include "imaging/image_file.h"
#include "imaging/metadata.h"
#include "platform/replace_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace corvane8 {

// The order matters: SaveDialogRequest's default selectedFilter of 2 picks the third entry, the
// Jpeg one.
QStringList saveFilters() {
  return {QStringLiteral("Bitmap (*.bmp)"), QStringLiteral("Gif (*.gif)"),
          QStringLiteral("Jpeg (*.jpg)"), QStringLiteral("Png (*.png)")};
}

// In Qt's format MM is the month and mm the minutes, so a time of 14:05:09 ends the name in
// _14;05;09.
QString scanFileName(const QDateTime& when) {
  return QStringLiteral("NewScanAt_") + when.toString(QStringLiteral("MM-dd-yyyy_HH;mm;ss"));
}

namespace {

// Puts all of `bytes` in a new file at `path`, synced, so that a full disk shows here and not
// later; false with errno set (and no file left) when any step fails.
bool writeNewFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
  const QByteArray name = QFile::encodeName(path);
  // O_EXCL makes open fail with EEXIST when anything already exists at the path, so an existing
  // file is never truncated here.
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // Keeps the errno of the failing call across close and unlink, which may set their own, and
  // removes the partial file.
  const auto fail = [&] {
    const int error = errno;
    ::close(fd);
    ::unlink(name.constData());
    errno = error;
    return false;
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop resumes from done until every byte is
    // written.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero-byte write would otherwise loop forever; it becomes EIO so that the caller still
      // gets a reason.
      if (n == 0) errno = EIO;
      return fail();
    }
    done += std::size_t(n);
  }
  // fsync makes a full or failing disk show up here rather than after the file has been placed.
  if (::fsync(fd) != 0) return fail();
  // The descriptor is gone whether or not close succeeds, so this path only removes the file.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(name.constData());
    errno = error;
    return false;
  }
  return true;
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why a name whose extension has no encoder here gets no file.
QString formatRefused(const QString& target, const char* formats) {
  return QStringLiteral("Pictures are not written as \".%1\" files; save as %2.")
      .arg(QFileInfo(target).suffix(), QString::fromLatin1(formats));
}

}  // namespace

// pcx passes here and in writeImageFile, though SaveNewImage turns it away and saveFilters has no
// entry for it.
bool hasEncoder(const QString& ext) {
  return ext == u"jpg" || ext == u"gif" || ext == u"bmp" || ext == u"pcx" || ext == u"png";
}

bool encodeByExtension(const QString& path, const QString& ext, const Dib& dib, int depth,
                       int quality) {
  std::vector<std::uint8_t> bytes;
  // Any depth of 8 or less asks for an 8-bit file and anything else for 24-bit: depth 1 gives 8,
  // depth 32 gives 24. Jpeg takes no depth, and gif is always 8.
  const int lowOrFull = depth <= 8 ? 8 : 24;
  bool encoded = false;
  if (ext == u"jpg")
    encoded = encodeJpeg(bytes, quality, dib);
  else if (ext == u"gif")
    encoded = encodeGif(bytes, 8, dib);
  else if (ext == u"bmp")
    encoded = encodeBmp(bytes, lowOrFull, dib);
  else if (ext == u"pcx")
    encoded = encodePcx(bytes, lowOrFull, dib);
  else if (ext == u"png")
    encoded = encodePng(bytes, lowOrFull, dib);
  // An encoder that reports success but produced no bytes counts as a failure too.
  if (!encoded || bytes.empty()) {
    errno = 0;  // not the system's doing
    return false;
  }
  return writeNewFile(path, bytes);
}

WriteResult writeImageFile(const QString& target, const Dib& dib, int depth, int quality,
                           WriteMode mode, const ImageEncoder& encode,
                           const QString& metadataSource) {
  if (dib.isNull()) return {QStringLiteral("There is no picture to write.")};
  const QString ext = QFileInfo(target).suffix().toLower();
  // The extension is checked before anything is encoded, so an unsupported name never leaves a
  // temporary behind.
  if (!hasEncoder(ext)) return {formatRefused(target, ".bmp, .gif, .jpg, .pcx or .png")};
  const std::string targetPath = QFile::encodeName(target).toStdString();
  const std::string tmp = temporaryPathFor(targetPath);
  const QString tmpName = QFile::decodeName(QByteArray::fromStdString(tmp));
  const auto fail = [&](const QString& reason) {
    ::unlink(tmp.c_str());
    return WriteResult{reason};
  };
  // Cleared so that a leftover errno from an earlier call is not taken as the encoder's reason.
  errno = 0;
  if (!encode(tmpName, ext, dib, depth, quality)) {
    // A nonzero errno means the system refused the write (for example ENOSPC); zero means the
    // encoder itself gave up.
    const int error = errno;
    return fail(error != 0 ? systemReason(error)
                           : QStringLiteral("The picture could not be encoded."));
  }
  struct stat written {};
  // Even a reported success is checked: the temporary must exist, be a regular file and hold at
  // least one byte.
  if (::stat(tmp.c_str(), &written) != 0 || !S_ISREG(written.st_mode) || written.st_size == 0)
    return fail(QStringLiteral("The picture could not be encoded."));
  if (!metadataSource.isEmpty())
    copyMetadataToFile(metadataSource, tmpName, dib.width(), dib.height());
  struct stat old {};
  // An existing target blocks a NewOnly write, and anything at the name that is not a regular file
  // blocks both modes, with the EEXIST text. Otherwise the temporary takes the old file's mode
  // bits, set-id and sticky bits included.
  if (::stat(targetPath.c_str(), &old) == 0) {
    if (mode == WriteMode::NewOnly || !S_ISREG(old.st_mode)) return fail(systemReason(EEXIST));
    ::chmod(tmp.c_str(), old.st_mode & 07777);
  }
  // Synced before the rename and the folder after it: a power cut never leaves a short file
  // under the name, nor takes the old picture away before the new one is on disk.
  const Placing placing = mode == WriteMode::Replace ? Placing::Replace : Placing::NewOnly;
  // placeTemporaryFile returns 0 on success or an errno value, which is turned into the system's
  // text.
  if (const int error = placeTemporaryFile(tmp, targetPath, placing); error != 0)
    return fail(systemReason(error));
  return {};
}

namespace {

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

bool sameFolder(const QString& a, const QString& b) {
  // The comparison is textual after cleanPath: redundant separators and . or .. parts go, but
  // links are not followed.
  return QDir::cleanPath(a) == QDir::cleanPath(b);
}

}  // namespace

void ImageSaver::SaveCurrentImage(bool saveAs, const ShownPicture& shown, const AskSavePath& ask) {
  // The shown image's own file: a Save never writes one file's picture over another file.
  const QString source = host_.shownImagePath();
  if (source.isEmpty()) return;
  const QFileInfo sourceInfo(source);
  QString path = source;
  if (saveAs) {
    // The Save As folder starts at the current folder and then follows the last folder chosen.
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
  // Every return after this point calls updateFolderTotals(false), which closes the bracket opened
  // here.
  host_.updateFolderTotals(true);
  const bool exists = QFileInfo::exists(path);
  if (exists && !host_.askOverwrite(path)) {
    host_.updateFolderTotals(false);
    return;
  }
  // canonicalFilePath follows links, so a Save As to another name of the source file still counts
  // as a write onto the source.
  const bool ontoSource =
      exists && QFileInfo(path).canonicalFilePath() == sourceInfo.canonicalFilePath();
  if (ontoSource && !shown.changed) {
    // The file holds this very picture: there is nothing to write.
    host_.updateFolderTotals(false);
    return;
  }
  Dib decoded;
  // With no whole picture from the caller, the source is decoded again; decoded keeps that picture
  // alive for the reference below.
  if (shown.whole.isNull()) decoded = LoadImageDib(source, kScreen, true, settings_);
  const Dib& image = shown.whole.isNull() ? decoded : shown.whole;
  // Save always asks for 24 bits and quality 85, whatever the format. A failed decode is reported
  // as a read failure of the source file, and nothing is written.
  const WriteResult result =
      image.isNull() ? WriteResult{QStringLiteral("The picture could not be read from %1.")
                                       .arg(sourceInfo.fileName())}
                     : writeImageFile(path, image, 24, kSaveQuality,
                                      exists ? WriteMode::Replace : WriteMode::NewOnly, encode_,
                                      source);  // the photo's metadata goes with it
  // A row is added only for a file written into the folder listed now; a Save As elsewhere adds
  // nothing.
  if (result && sameFolder(folderOf(path), host_.currentFolder()))
    host_.listFile(QFileInfo(path).fileName());
  host_.updateFolderTotals(false);
  // shownFileReplaced follows only a successful write onto the source file.
  if (!result)
    host_.saveFailed(path, result.failure);
  else if (ontoSource)
    host_.shownFileReplaced();
}

bool ImageSaver::SaveNewImage(const Dib& dib, bool select, NewImageKind kind,
                              const AskSavePath& ask) {
  if (dib.isNull()) return false;
  // Kept apart from saveFolder, so crops and scans reopen where the last of them went.
  if (newImageFolder.isEmpty()) newImageFolder = host_.currentFolder();
  SaveDialogRequest request;
  request.title = kind == NewImageKind::Scan ? QStringLiteral("Save the scanned image as")
                                             : QStringLiteral("Save the cropped image area as");
  request.folder = newImageFolder;
  // Only a scan is offered a name, stamped with the injected clock's time; a crop starts with an
  // empty name.
  request.fileName = kind == NewImageKind::Scan ? scanFileName(clock_()) : QString();
  request.defaultSuffix = QStringLiteral("jpg");
  request.filters = saveFilters();
  request.confirmOverwrite = true;
  const std::optional<QString> chosen = ask(request);
  if (!chosen || chosen->isEmpty()) return false;
  const QString& path = *chosen;
  newImageFolder = folderOf(path);

  const QString ext = QFileInfo(path).suffix().toLower();
  // Jpeg gets quality 90, gif 8 bits, and bmp and png 24 bits; only encodeJpeg takes the quality.
  int depth = 24;
  int quality = 0;
  if (ext == u"jpg") {
    quality = kNewImageQuality;
  } else if (ext == u"gif") {
    depth = 8;
  } else if (ext != u"bmp" && ext != u"png") {
    // No encoder for it (tif among them): nothing is written, and the user is told so.
    host_.saveFailed(path, formatRefused(path, ".bmp, .gif, .jpg or .png"));
    return false;
  }
  host_.updateFolderTotals(true);
  // The dialog asked before an existing name was taken.
  const WriteMode mode = QFileInfo::exists(path) ? WriteMode::Replace : WriteMode::NewOnly;
  // No metadata source is passed, so the file carries only what the encoder writes.
  const WriteResult result = writeImageFile(path, dib, depth, quality, mode, encode_);
  if (result && sameFolder(folderOf(path), host_.currentFolder()))
    host_.listNewImage(QFileInfo(path).fileName(), select);
  host_.updateFolderTotals(false);
  if (!result) host_.saveFailed(path, result.failure);
  return result.ok();
}

}  // namespace corvane8
