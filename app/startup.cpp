/*
 * Keeps the process-wide start facts, which main sets once and each thread's startRoutine reads.
 * The first thread sets the marker caption only after its own start, so threads started later find
 * it and become workers. A mutex guards the marker, because workers read it while the first thread
 * may still be writing it.
 */
#include "app/startup.h"

#include <QThread>

#include <mutex>

#include <unistd.h>

namespace corvane8 {

namespace {

ProcessStart gProcessStart;

std::mutex gMarkerMutex;
QString gMarker;

}  // namespace

QString osNameFromVersion(int major, int platformId) {
  constexpr int kPlatformWin9x = 1;
  constexpr int kPlatformNt = 2;
  if (major == 4) {
    if (platformId == kPlatformNt) return QStringLiteral("WINNT");
    if (platformId == kPlatformWin9x) return QStringLiteral("WIN95");
    return {};
  }
  if (major == 5) return QStringLiteral("WIN2000");
  return {};
}

void setProcessStart(ProcessStart start) { gProcessStart = std::move(start); }

const ProcessStart& processStart() { return gProcessStart; }

QString markerCaption() {
  return QString::fromLatin1(kAppTitle) + QString::number(static_cast<std::uint32_t>(getpid()));
}

void setProcessMarker(const QString& caption) {
  std::lock_guard lock(gMarkerMutex);
  gMarker = caption;
}

bool processMarkerIs(const QString& caption) {
  std::lock_guard lock(gMarkerMutex);
  // An unset marker matches nothing, so a thread that starts before it is set is taken for the
  // first thread.
  return !gMarker.isEmpty() && gMarker == caption;
}

void applyStyleSwitch(ThreadGlobals& g, const CommandLine& cmd) {
  // "/s" clears BeOS as well as CustomStyle, so the next save stores the style as off.
  g.CustomStyle = g.settings.BeOS;
  if (cmd.noCustomStyle) {
    g.CustomStyle = false;
    g.settings.BeOS = false;
  }
}

StartResult startRoutine() {
  const ProcessStart& start = processStart();
  const CommandLine& cmd = start.commandLine;
  ThreadGlobals& g = thisThread();

  // This system has no row in the version table.
  g.OsName = osNameFromVersion(0, 0);
  // "/nt" is applied after "/95", so with both given the name is WINNT.
  if (cmd.win95) g.OsName = QStringLiteral("WIN95");
  if (cmd.nt) g.OsName = QStringLiteral("WINNT");
  if (cmd.fastCache) g.FastCache = true;
  if (cmd.transacted) g.TransactedCache = true;

  // Without a store, the settings keep whatever values they held.
  if (start.store) LoadSettings(*start.store, g.settings, start.environment);
  applyStyleSwitch(g, cmd);

  // The event-loop check comes before the role checks, and the worker check comes before the
  // automation one, so a worker never fails for automation.
  if (QThread::currentThread()->eventDispatcher() == nullptr)
    return {std::nullopt,
            StartError{kErrStartingThread, QStringLiteral("Internal error starting thread")}};

  if (processMarkerIs(markerCaption())) return {ThreadRole::Worker, std::nullopt};

  if (cmd.byAutomation)
    return {std::nullopt,
            StartError{kErrStartedByAutomation,
                       QStringLiteral("Application can't be started with Automation")}};
  return {ThreadRole::First, std::nullopt};
}

}  // namespace corvane8
