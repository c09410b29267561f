/*
 * Test helpers that set up and tear down process state. TempDir makes a uniquely named folder and,
 * on destruction, gives owner permissions back to it and its subfolders so the whole tree can be
 * removed. ScopedEnv puts an environment variable back the way it found it. ensureCoreApplication
 * makes at most one QCoreApplication, and fixture resolves files against a folder fixed at build
 * time.
 */
#include "tests/test_support.h"

#include <QCoreApplication>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace corvane8::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& under) {
  // mkdtemp rewrites the six X characters in the buffer itself, so path_ is taken from templ only
  // after the call.
  std::string templ = (under / "corvane8-test-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may take permissions away; give them back so the folder can go.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Links are skipped because permissions follows them and could change a target outside the
    // folder.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  // The iterator does not visit the root itself, so its permissions are restored separately.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  // Every failure goes into ec, so the destructor never throws, even when removal is incomplete.
  std::filesystem::remove_all(path_, ec);
}

mode_t modeOf(const std::filesystem::path& p) {
  struct stat st {};
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type; a
  // failed lstat gives mode_t(-1).
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& bytes) const {
  auto p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // A null from getenv means the variable was unset, so the destructor unsets it instead of
  // setting it to an empty value.
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ensureCoreApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "core_tests";
  static char* argv[] = {name, nullptr};
  // The statics outlive every test, and QCoreApplication keeps a reference to argc, so argc and
  // argv must last as long as app does.
  static QCoreApplication app(argc, argv);
}

std::filesystem::path fixture(const std::string& relative) {
#ifdef CORVANE8_FIXTURES_DIR
  return std::filesystem::path(CORVANE8_FIXTURES_DIR) / relative;
#else
  // Without the build-time folder, the path is relative to the current working directory.
  return std::filesystem::path("fixtures") / relative;
#endif
}

}  // namespace corvane8::test
