#pragma once
// The start routine that every thread of the process runs first, filling the per-thread globals.

#include "app/command_line.h"
#include "base/settings.h"
#include "base/thread_globals.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvane8 {

// The system name shown on the splash, from an operating-system major version and platform id
// (4 and NT: "WINNT", 4 and 9x: "WIN95", 5: "WIN2000"). Linux has no row in this table, so the
// name is empty unless a switch sets it.
QString osNameFromVersion(int major, int platformId);

inline constexpr std::uint32_t kErrStartingThread = 0x80040600;
inline constexpr std::uint32_t kErrStartedByAutomation = 0x80040601;

struct StartError {
  std::uint32_t code = 0;
  QString description;
};

enum class ThreadRole { First, Worker };

struct StartResult {
  std::optional<ThreadRole> role;  // empty when `error` is set
  std::optional<StartError> error;
};

// The process-wide facts every thread's start routine reads. Set once by main before anything
// else runs.
struct ProcessStart {
  CommandLine commandLine;
  SettingsStore* store = nullptr;
  SettingsEnvironment environment;
};
void setProcessStart(ProcessStart start);
const ProcessStart& processStart();

// "Corvane8" followed by the process id: the caption of the hidden splash window that marks the
// first thread.
QString markerCaption();

// Set by the first thread once its splash window carries the marker caption. Worker threads only
// read it.
void setProcessMarker(const QString& caption);
bool processMarkerIs(const QString& caption);

// Fills this thread's globals from the command line and the settings, then tells the first thread
// from a worker. A thread without an event loop cannot host timers or objects and fails with
// 0x80040600; the first thread of a process started by automation fails with 0x80040601.
StartResult startRoutine();

// Applies the "/s" switch after a load of the settings; the custom style stays off for the whole
// run and that is what the next save writes.
void applyStyleSwitch(ThreadGlobals& g, const CommandLine& cmd);

}  // namespace corvane8
