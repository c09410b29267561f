// Whole-file reads and replacing writes for the codecs: every encoded file is written through a
// synced temporary beside it (platform/replace_file.h).

#include <QFile>
#include <cstring>

#include "imaging/codec.h"
#include "platform/replace_file.h"

namespace corvane8 {

namespace {
// Files over 1 GiB (2^30 bytes) are refused, so a damaged or huge file never gets a buffer of its
// claimed size.
constexpr qint64 kMaxImageFileBytes = qint64(1) << 30;
}

// Gives an empty vector when the file cannot be opened, is empty, or is over the limit. read() may
// return fewer bytes than asked, so it loops until the size is reached. A read error or a file
// that shrank stops the loop early.
std::vector<std::uint8_t> readWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const qint64 size = file.size();
  if (size <= 0 || size > kMaxImageFileBytes) return {};
  std::vector<std::uint8_t> bytes(std::size_t(size), 0);
  qint64 got = 0;
  while (got < size) {
    const qint64 n = file.read(reinterpret_cast<char*>(bytes.data()) + got, size - got);
    if (n <= 0) break;
    got += n;
  }
  // Keeps only the bytes actually read, so callers never see the zero padding left after an early
  // stop.
  bytes.resize(std::size_t(got));
  return bytes;
}

// On failure the reason goes to `failure` when it is non-null. An empty buffer is refused before
// anything is written. A non-zero error from writeFileSynced becomes the C library's text for that
// errno.
bool writeWholeFile(const QString& path, ByteSpan bytes, QString* failure) {
  const auto fail = [failure](const QString& reason) {
    if (failure) *failure = reason;
    return false;
  };
  if (bytes.empty()) return fail(QStringLiteral("There is nothing to write."));
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const int error = writeFileSynced(QFile::encodeName(path).toStdString(), view, Placing::Replace);
  if (error != 0) return fail(QString::fromLocal8Bit(std::strerror(error)));
  return true;
}

}  // namespace corvane8
