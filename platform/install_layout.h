#pragma once
// Where the program's companion files are: the thumbnail worker and the help page.

#include <QString>

namespace corvane8 {

enum class Companion {
  ThumbWorker,  // corvane8-thumbworker, the external thumbnail worker
  HelpPage,     // corvane8.html, what Help > Contents opens
};

// The file beside the running program when it is there (the build folder), else where the
// installation puts it, found from the program's own folder so that an installation under any
// prefix works (bin/../libexec/corvane8, bin/../share/corvane8).
QString companionFile(Companion which);

}  // namespace corvane8
