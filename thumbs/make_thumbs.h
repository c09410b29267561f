#pragma once
// `corvane8 --make-thumbs FOLDER`: the thumbnail job of one folder without a window, in the
// configured thread mode, into the thumbnail cache; prints the job's closing text.

#include <QString>
#include <chrono>
#include <cstdio>
#include <string>

#include "base/settings.h"

namespace corvane8 {
class ProgressSink;
}

namespace corvane8 {

struct MakeThumbsOptions {
  std::string folder;  // as the file system names it
  Settings settings;
  bool transactedCache = false;
  QString externalWorker;  // empty: the worker program beside this one
  int helperThreads = 0;   // of the renderer's look-ahead pool; 0: one per core
  // How long the job waits for a cache file that another instance holds: several instances
  // started together take their turns.
  std::chrono::milliseconds cacheLockWait{std::chrono::minutes(10)};
  bool periodicCommit = true;        // off only to measure what the steady commits cost
  ProgressSink* progress = nullptr;  // told of each file handled (thread modes 0 and 1)
};

// Needs a QCoreApplication. Prints the closing text and how many thumbnails were stored in the
// cache file. Returns the exit status: 0 done, 1 the folder could not be listed or the job could
// not run (the reason on `err`), 2 the job ran but left files without thumbnails because the
// external worker failed on them, now or on an earlier run (the closing text says how many),
// 3 thumbnails were made that the cache file did not keep (how many, and why, on `err`).
int runMakeThumbs(const MakeThumbsOptions& options, std::FILE* out, std::FILE* err);

}  // namespace corvane8
