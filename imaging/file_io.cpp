// Whole-file reads and replacing writes for the codecs.

#include <QFile>
#include <QSaveFile>

#include "imaging/codec.h"

namespace corvane8 {

namespace {
constexpr qint64 kMaxImageFileBytes = qint64(1) << 30;
}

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
  bytes.resize(std::size_t(got));
  return bytes;
}

bool writeWholeFile(const QString& path, ByteSpan bytes, QString* failure) {
  const auto fail = [failure](const QString& reason) {
    if (failure) *failure = reason;
    return false;
  };
  if (bytes.empty()) return fail(QStringLiteral("There is nothing to write."));
  QSaveFile file(path);
  // Unbuffered: a buffered file takes a small write whole and reports a short write at commit
  // only as a failed flush, which commit does not check, so a file cut short by a full disk or a
  // size limit would replace the old one.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(file.errorString());
  if (file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
      qint64(bytes.size())) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return fail(reason);
  }
  if (!file.commit()) return fail(file.errorString());
  return true;
}

}  // namespace corvane8
