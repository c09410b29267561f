/*
 * Finds a companion file, the thumbnail worker or the help page, first beside the running program,
 * else at its install folder reached from the program's own folder.
 */
#include "platform/install_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// The build gives the installed folders relative to the program's own (GNU install folders).
#ifndef CORVANE8_LIBEXEC_FROM_BIN
#define CORVANE8_LIBEXEC_FROM_BIN "../libexec/corvane8"
#endif
#ifndef CORVANE8_DATA_FROM_BIN
#define CORVANE8_DATA_FROM_BIN "../share/corvane8"
#endif

namespace corvane8 {

QString companionFile(Companion which) {
  const bool worker = which == Companion::ThumbWorker;
  const QString name =
      worker ? QStringLiteral("corvane8-thumbworker") : QStringLiteral("corvane8.html");
  const QDir programDir(QCoreApplication::applicationDirPath());
  QString beside = programDir.filePath(name);
  // The installed path is returned whether or not the file exists there.
  if (QFileInfo::exists(beside)) return beside;
  const QString installed =
      QString::fromUtf8(worker ? CORVANE8_LIBEXEC_FROM_BIN : CORVANE8_DATA_FROM_BIN);
  // For example, a program in /usr/bin finds the worker at
  // /usr/libexec/corvane8/corvane8-thumbworker once cleanPath folds the "..".
  return QDir::cleanPath(programDir.filePath(installed + QLatin1Char('/') + name));
}

}  // namespace corvane8
