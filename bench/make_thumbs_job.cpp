// The headless thumbnail job of one folder, run as `corvane8 --make-thumbs FOLDER` runs it (thread
// mode 1, the settings of the user's hive), for bench/kill_keep.py: it can print a line "made N"
// after each file it has handled, and can leave the steady commits out so that their cost shows.
//
//   make_thumbs_job FOLDER [--progress] [--no-periodic-commit]

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "base/settings.h"
#include "imaging/dib.h"
#include "platform/hive.h"
#include "thumbs/make_thumbs.h"
#include "thumbs/thumb_main.h"

namespace {

class PrintedProgress : public corvane8::ProgressSink {
 public:
  void DrawProgress(int, int done, int) override {
    std::printf("made %d\n", done);
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane8;
  keepImageMemory();
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_thumbs_job FOLDER [--progress] [--no-periodic-commit]\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  PrintedProgress printed;
  MakeThumbsOptions options;
  options.folder = argv[1];
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--progress") == 0) options.progress = &printed;
    if (std::strcmp(argv[i], "--no-periodic-commit") == 0) options.periodicCommit = false;
  }
  Hive hive(Hive::defaultPath());
  SettingsStore store(hive);
  LoadSettings(store, options.settings, defaultSettingsEnvironment());
  options.settings.ThreadMode = ThumbThreadMode::MultiThread;
  return runMakeThumbs(options, stdout, stderr);
}
