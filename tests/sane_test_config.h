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

}  // namespace corvane8::test
