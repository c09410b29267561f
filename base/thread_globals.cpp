/*
 * Keeps one ThreadGlobals per thread in thread-local storage, returned by thisThread, and builds
 * the version line.
 */
#include "base/thread_globals.h"

#include "version.h"

namespace corvane8 {

namespace {

thread_local ThreadGlobals tGlobals;

}  // namespace

ThreadGlobals& thisThread() { return tGlobals; }

QString versionLine(const QString& osName) {
  return QStringLiteral("Version %1.%2.%3 - on ")
             .arg(kVersionMajor)
             .arg(kVersionMinor)
             .arg(kVersionRevision) +
         osName;
}

}  // namespace corvane8
