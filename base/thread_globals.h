#pragma once
// The per-thread globals: the state each thread of the process keeps for itself, filled by the
// start routine every thread runs first.

#include "base/settings.h"

#include <QString>

namespace corvane8 {

// The state each thread keeps for itself. A new thread starts with it zeroed and fills it in the
// start routine; nothing a thread sets here is seen by another.
struct ThreadGlobals {
  QString OsName;
  bool FastCache = false;
  bool TransactedCache = false;
  bool CustomStyle = false;  // custom window frame of the main window and dialogs
  Settings settings;
};

ThreadGlobals& thisThread();

// "Version 0.1.0 - on " + OsName.
QString versionLine(const QString& osName);

}  // namespace corvane8
