// corvane8-thumbworker: the external thumbnail worker. It reads jobs from its standard input and
// writes the thumbnails to its standard output as frames; see thumb_jobs.h.
//
// Built a second time for the tests only, as corvane8-thumbworker-test with
// CORVANE8_WORKER_TEST_HOOKS: that build's decoder dies (CORVANE8_WORKER_CRASH_ON) or never
// returns (CORVANE8_WORKER_HANG_ON) on the file of the given name, on the helper thread that
// decodes it ahead of what the worker has sent, as a faulty image library would.

#include <QCoreApplication>
#include <cstdio>

#include "imaging/dib.h"
#include "thumbs/thumb_jobs.h"

#ifdef CORVANE8_WORKER_TEST_HOOKS
#include <chrono>
#include <cstdlib>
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
  corvane8::ThumbnailMaker maker = [crashOn, hangOn](const std::string& path, std::int32_t position,
                                                     const corvane8::Settings& settings) {
    if (endsWithName(path, crashOn)) std::abort();
    if (endsWithName(path, hangOn))
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    return corvane8::makeNativeThumbnailBytes(path, position, settings);
  };
  return corvane8::runExternalWorker(stdin, stdout, maker);
#else
  return corvane8::runExternalWorker(stdin, stdout, corvane8::makeNativeThumbnailBytes);
#endif
}
