// corvane8-thumbworker: the external thumbnail worker. It reads jobs from its standard input and
// writes the thumbnails to its standard output as frames; see thumb_jobs.h.
//
// Built a second time for the tests only, as corvane8-thumbworker-test with
// CORVANE8_WORKER_TEST_HOOKS: that build's decoder dies (CORVANE8_WORKER_CRASH_ON, "*" for every
// file) or never returns (CORVANE8_WORKER_HANG_ON) on the file of the given name, on the helper
// thread that decodes it ahead of what the worker has sent, as a faulty image library would; or
// takes its
// time over it (CORVANE8_WORKER_SLOW_ON, 5 s), first writing the worker's process id to the file
// CORVANE8_WORKER_PID_FILE so that a test can kill the worker while the file is in its decoder.
// CORVANE8_WORKER_START_DELAY_MS holds back the worker's start as a loaded machine would; with
// CORVANE8_WORKER_START_DELAY_ONCE naming a file, only a start that finds no such file is held
// back (and makes it).

#include <QCoreApplication>
#include <cstdio>

#include "imaging/dib.h"
#include "thumbs/thumb_jobs.h"

#ifdef CORVANE8_WORKER_TEST_HOOKS
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::string envOf(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool endsWithName(const std::string& path, const std::string& name) {
  return !name.empty() && path.size() > name.size() &&
         path.compare(path.size() - name.size(), name.size(), name) == 0 &&
         path[path.size() - name.size() - 1] == '/';
}

}  // namespace
#endif

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  corvane8::keepImageMemory();
#ifdef CORVANE8_WORKER_TEST_HOOKS
  const std::string crashOn = envOf("CORVANE8_WORKER_CRASH_ON");
  const std::string hangOn = envOf("CORVANE8_WORKER_HANG_ON");
  const std::string slowOn = envOf("CORVANE8_WORKER_SLOW_ON");
  const std::string pidFile = envOf("CORVANE8_WORKER_PID_FILE");
  const std::string startDelay = envOf("CORVANE8_WORKER_START_DELAY_MS");
  const std::string delayOnce = envOf("CORVANE8_WORKER_START_DELAY_ONCE");
  if (!startDelay.empty() && (delayOnce.empty() || !std::filesystem::exists(delayOnce))) {
    if (!delayOnce.empty()) std::ofstream(delayOnce).put('1');
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(startDelay)));
  }
  corvane8::ThumbnailMaker maker = [=](const std::string& path, std::int32_t position,
                                       const corvane8::Settings& settings) {
    if (crashOn == "*" || endsWithName(path, crashOn)) std::abort();
    if (endsWithName(path, hangOn))
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    if (endsWithName(path, slowOn)) {
      if (!pidFile.empty()) {
        const std::string temp = pidFile + ".tmp";
        std::ofstream(temp) << ::getpid() << '\n';
        std::filesystem::rename(temp, pidFile);
      }
      std::this_thread::sleep_for(std::chrono::seconds(5));
    }
    return corvane8::makeNativeThumbnailBytes(path, position, settings);
  };
  return corvane8::runExternalWorker(stdin, stdout, maker);
#else
  return corvane8::runExternalWorker(stdin, stdout, corvane8::makeNativeThumbnailBytes);
#endif
}
