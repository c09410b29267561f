#pragma once
// Small fixtures shared by the tests.

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace corvane8::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  // The same under another folder, such as /dev/shm for a second file system.
  explicit TempDir(const std::filesystem::path& under);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Writes a file of the given bytes (making folders on the way) and returns its path.
  std::filesystem::path write(const std::string& relative, const std::string& bytes = {}) const;

 private:
  std::filesystem::path path_;
};

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// Sets the process's umask for the life of the object and puts the old one back.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The permission bits of a file or folder (not following a final link).
mode_t modeOf(const std::filesystem::path& p);

std::string readFile(const std::filesystem::path& p);

// A QCoreApplication for tests that need an event loop (made once, kept for the whole run).
void ensureCoreApplication();

// A file made by tests/fixtures/make_<set>.sh at build time, e.g. fixture("jpeg/baseline.jpg").
std::filesystem::path fixture(const std::string& relative);

}  // namespace corvane8::test
