#pragma once
// Helpers shared by the codec tests.

#include <QProcess>
#include <QString>
#include <cstdint>

#include "imaging/dib.h"

namespace corvane8::test {

// Lowers (or raises) the decoders' pixel limit for the life of the object.
class PixelLimit {
 public:
  explicit PixelLimit(std::int64_t pixels) : old_(dibPixelLimit()) { setDibPixelLimit(pixels); }
  ~PixelLimit() { setDibPixelLimit(old_); }
  PixelLimit(const PixelLimit&) = delete;
  PixelLimit& operator=(const PixelLimit&) = delete;

 private:
  std::int64_t old_;
};

// Runs a Pillow script on a file (the path is its first argument) and gives what it printed,
// trimmed; empty when it failed or Pillow is not there.
inline QString pillow(const QString& script, const QString& path) {
  QProcess p;
  p.start("/usr/bin/python3", {"-c", script, path});
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return {};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace corvane8::test
