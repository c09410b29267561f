#pragma once
// SANE's `test` backend as the only scanner, through a configuration folder of the tests' own.
//
// SANE takes its configuration folder from SANE_CONFIG_DIR at the process's first sane_init and
// keeps that folder for the rest of the process; only the files in it are read again at every
// start. So a test process has one folder, made before anything starts SANE (every main window
// does, to know whether to offer m_Scan), and a test names its backends by rewriting dll.conf.

#include "tests/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <dlfcn.h>

namespace corvane8::test {

// The process's SANE folder; its dll.conf names no backend unless a TestScanners says otherwise.
inline const std::filesystem::path& saneConfigDir() {
  static const TempDir dir;
  static const bool made = [] {
    dir.write("dll.conf", "");
    // Two test devices, so that a list has something to choose from.
    dir.write("test.conf", "number_of_devices 2\n");
    ::setenv("SANE_CONFIG_DIR", dir.path().c_str(), 1);
    return true;
  }();
  (void)made;
  return dir.path();
}

class TestScanners {
 public:
  // `backends` is dll.conf's text: "test" for the test devices, empty for none.
  explicit TestScanners(const std::string& backends = "test\n") {
    keepTestBackendLoaded();
    writeBackends(backends);
  }
  ~TestScanners() { writeBackends(""); }
  TestScanners(const TestScanners&) = delete;
  TestScanners& operator=(const TestScanners&) = delete;

 private:
  static void writeBackends(const std::string& backends) {
    std::ofstream(saneConfigDir() / "dll.conf", std::ios::trunc) << backends;
  }
  // SANE unloads its backends at sane_exit, and the test backend leaves some buffers behind then:
  // loaded once more here and never unloaded, its frames keep their names in the leak report,
  // where tests/lsan.supp can name the library. The backends live in "sane/" beside the library.
  static void keepTestBackendLoaded() {
    static void* const pinned = []() -> void* {
      Dl_info info{};
      void* init = ::dlsym(RTLD_DEFAULT, "sane_init");
      if (!init || !::dladdr(init, &info) || !info.dli_fname) return nullptr;
      const std::string lib = info.dli_fname;
      const std::string dir = lib.substr(0, lib.find_last_of('/') + 1);
      return ::dlopen((dir + "sane/libsane-test.so.1").c_str(), RTLD_NOW | RTLD_NODELETE);
    }();
    (void)pinned;
  }
};

#ifdef CORVANE8_TEST_SANE_BACKENDS
// The scanner that does not answer (tests/sane_hang_backend.cpp) as the only one, "hang:0". The
// test's own thread stands for the window's: the backend counts any call into the device from it.
class HangingScanner {
 public:
  // `holdCancels`: a cancel does not return until release(). `jams`: a read reports a jammed
  // feeder at once (otherwise it waits until the scan is cancelled).
  HangingScanner(bool holdCancels, bool jams) : config_("hang\n") {
    backend();  // loaded (and kept) before SANE looks for it
    reset_(holdCancels ? 1 : 0, jams ? 1 : 0);
  }
  ~HangingScanner() { release(); }
  HangingScanner(const HangingScanner&) = delete;
  HangingScanner& operator=(const HangingScanner&) = delete;

  // The backend's library was found and loaded.
  bool loaded() const { return backend().count != nullptr; }
  void release() { release_(); }
  int cancelsEntered() const { return count_(0); }
  int closes() const { return count_(1); }
  int callsOnTheWindowsThread() const { return count_(3); }

 private:
  struct Backend {
    void (*reset)(int, int);
    void (*release)();
    int (*count)(int);
  };
  static const Backend& backend() {
    static const Backend b = [] {
      const std::string dir = CORVANE8_TEST_SANE_BACKENDS;
      // SANE's dll backend looks for libsane-NAME.so.1 in the folders of LD_LIBRARY_PATH when
      // it loads the backend, so setting it now is enough.
      const char* old = std::getenv("LD_LIBRARY_PATH");
      ::setenv("LD_LIBRARY_PATH", old && *old ? (dir + ":" + old).c_str() : dir.c_str(), 1);
      void* lib = ::dlopen((dir + "/libsane-hang.so.1").c_str(), RTLD_NOW | RTLD_NODELETE);
      Backend out{};
      if (!lib) return out;
      out.reset = reinterpret_cast<void (*)(int, int)>(::dlsym(lib, "hang_test_reset"));
      out.release = reinterpret_cast<void (*)()>(::dlsym(lib, "hang_test_release"));
      out.count = reinterpret_cast<int (*)(int)>(::dlsym(lib, "hang_test_count"));
      return out;
    }();
    return b;
  }
  void reset_(int hold, int status) const {
    if (backend().reset) backend().reset(hold, status);
  }
  void release_() const {
    if (backend().release) backend().release();
  }
  int count_(int which) const { return backend().count ? backend().count(which) : -1; }

  TestScanners config_;
};
#endif

}  // namespace corvane8::test
