#pragma once
// `corvane8 --make-thumbs FOLDER`: the thumbnail job of one folder without a window, in the
// configured thread mode, into the thumbnail cache; prints the job's closing text.

#include <QString>
#include <cstdio>
#include <string>

#include "base/settings.h"

namespace corvane8 {

struct MakeThumbsOptions {
  std::string folder;  // as the file system names it
  Settings settings;
  bool transactedCache = false;
  QString externalWorker;  // empty: the worker program beside this one
  int helperThreads = 0;   // of the renderer's look-ahead pool; 0: one per core
};

// Needs a QCoreApplication. Returns the exit status: 0 done, 1 the folder could not be listed or
// the job could not run (the reason on `err`), 2 the job ran but left files without thumbnails
// because the external worker failed on them (the closing text says how many).
int runMakeThumbs(const MakeThumbsOptions& options, std::FILE* out, std::FILE* err);

}  // namespace corvane8
