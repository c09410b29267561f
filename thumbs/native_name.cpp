/*
 * Turns file names held as raw bytes into the QString forms the rest of the program takes: the
 * cache key, the display text and an openable path. It also joins and splits job entries by
 * slashes. A name that does not round-trip as text is opened by descriptor and named through
 * /proc/self/fd.
 */
#include "thumbs/native_name.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane8 {

bool isTextName(std::string_view native) {
  const QByteArray bytes = QByteArray::fromRawData(native.data(), qsizetype(native.size()));
  // A name counts as text only if decoding and then re-encoding gives back exactly its bytes.
  return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

QString cacheTextOf(std::string_view native) {
  if (isTextName(native))
    return QFile::decodeName(QByteArray(native.data(), qsizetype(native.size())));
  // Latin-1 maps each byte to one code unit, so different byte names always give different keys.
  return QString::fromLatin1(native.data(), qsizetype(native.size()));
}

QString displayTextOf(std::string_view native) {
  return QFile::decodeName(QByteArray(native.data(), qsizetype(native.size())));
}

std::string joinNative(const std::string& folder, const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

FolderAndName folderAndName(const std::string& jobFolder, const std::string& entry) {
  if (entry.empty() || entry.front() != '/') return {jobFolder, entry};
  const std::size_t slash = entry.rfind('/');
  // For example, "/a/b.jpg" splits into "/a" and "b.jpg", and "/x.jpg" (slash at 0) into "/" and
  // "x.jpg".
  return {slash == 0 ? std::string("/") : entry.substr(0, slash), entry.substr(slash + 1)};
}

bool isReadableFolder(const std::string& native) {
  struct stat st;
  return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(native.c_str(), R_OK | X_OK) == 0;
}

NativeFile::NativeFile(const std::string& nativePath) {
  // A NUL would cut the C path short; path_ stays empty, so ok() is false.
  if (nativePath.empty() || nativePath.find('\0') != std::string::npos) return;
  if (isTextName(nativePath)) {
    path_ = displayTextOf(nativePath);
    return;
  }
  // Qt's paths are text, and no text encodes back to these bytes: the file is opened here and named
  // by its descriptor. Non-blocking, so that a FIFO with an image's name cannot hold the open.
  fd_ = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) return;
  struct stat st;
  // On failure the descriptor stays open until the destructor closes it, and ok() is false.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
  path_ = QStringLiteral("/proc/self/fd/") + QString::number(fd_);
}

NativeFile::~NativeFile() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace corvane8
