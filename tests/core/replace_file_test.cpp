/*
 * Tests writeFileSynced and the clean-up of abandoned temporaries. Under a fixed umask, the write
 * tests check the bytes, the mode a new or replaced file gets, and that NewOnly refuses a taken
 * name. They also check that a link is written through and that a failed write keeps the old file.
 * Every write test also checks that no file with kTemporaryPrefix is left behind. The clean-up
 * test builds files, links, aged and locked entries, then checks isAbandonedTemporary and
 * removeAbandonedTemporaries agree on exactly which are removed.
 */
#include "platform/replace_file.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane8 {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  // Keeps the permission, setuid, setgid and sticky bits; a failed stat yields 0, so a missing
  // file never matches an expected mode.
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

int temporariesIn(const fs::path& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind(std::string(kTemporaryPrefix), 0) == 0) ++n;
  return n;
}

// The id of a process that has ended.
pid_t endedProcess() {
  // The child is reaped by waitpid before its id is returned, so no process, zombie included,
  // holds that id then.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// Sets the umask for one test and gives the old one back.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

TEST(WriteFileSynced, TheNewFileGetsItsBytesAndTheRightModeOrLeavesTheOldOneAlone) {
  // With umask 027 a new file made 0666 gets 0666 & ~027 = 0640, the first case's expected mode.
  const Umask mask(027);
  struct Case {
    const char* what;
    std::optional<mode_t> oldMode;  // none: no file there before
    std::optional<mode_t> given;
    Placing how;
    int error;
    mode_t modeAfter;
  };
  const Case cases[] = {
      {"new file: 0666 less the umask", std::nullopt, std::nullopt, Placing::Replace, 0, 0640},
      {"new file, mode given", std::nullopt, 0604, Placing::NewOnly, 0, 0604},
      {"replacing keeps the old file's mode", 0755, std::nullopt, Placing::Replace, 0, 0755},
      {"replacing with a mode given", 0644, 0600, Placing::Replace, 0, 0600},
      {"a taken name is never replaced when new only", 0644, std::nullopt, Placing::NewOnly, EEXIST,
       0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path target = dir / "photo.jpg";
    if (c.oldMode) {
      dir.write("photo.jpg", "old bytes");
      ::chmod(target.c_str(), *c.oldMode);
    }
    EXPECT_EQ(writeFileSynced(target, "new bytes", c.how, c.given), c.error);
    EXPECT_EQ(readFile(target), c.error == 0 ? "new bytes" : "old bytes");
    EXPECT_EQ(modeOf(target), c.modeAfter);
    // Success and failure alike must leave no temporary behind.
    EXPECT_EQ(temporariesIn(dir.path()), 0);
  }
}

TEST(WriteFileSynced, ALinkStaysALinkAndAFullDiskKeepsTheOldFile) {
  TempDir dir;
  const fs::path real = dir.write("elsewhere/photo.jpg", "old bytes");
  // A relative link target resolves against dir, so the link points at the real file.
  fs::create_symlink("elsewhere/photo.jpg", dir / "photo.jpg");
  ASSERT_EQ(writeFileSynced(dir / "photo.jpg", "new bytes", Placing::Replace), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "photo.jpg"));
  EXPECT_EQ(readFile(real), "new bytes");

  // A file size limit in a child process stands in for a full disk: write() fails part way.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, passing RLIMIT_FSIZE makes write() fail with EFBIG instead of killing
    // the child.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(writeFileSynced(real, std::string(10000, 'x'), Placing::Replace) == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed with EFBIG";
  EXPECT_EQ(readFile(real), "new bytes");
  // The temporary is made beside the link's target, so that folder is the one checked.
  EXPECT_EQ(temporariesIn(dir / "elsewhere"), 0);
}

TEST(AbandonedTemporaries, OnlyOursWhoseWriterIsGoneAreRemoved) {
  TempDir dir;
  const std::string prefix(kTemporaryPrefix);
  const std::string dead = std::to_string(endedProcess());
  const std::string alive = std::to_string(::getpid());
  // Both access and modification times are set back, so the entry counts as untouched for two
  // hours.
  const timespec twoHoursAgo[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
  struct Case {
    const char* what;
    std::string name;
    bool link;
    bool old;  // not touched for two hours
    bool locked;
    bool removed;
  };
  const Case cases[] = {
      {"its process ended", prefix + dead + "-00c0ffee", false, false, false, true},
      {"a link whose process ended", prefix + dead + "-00000001", true, false, false, true},
      {"its process runs", prefix + alive + "-00c0ffee", false, true, false, false},
      {"locked by a writer another namespace runs", prefix + dead + "-0000beef", false, false, true,
       false},
      {"no process id, fresh", prefix + "0123456789abcdef-Ab12Cd", false, false, false, false},
      {"no process id, old", prefix + "fedcba9876543210-Ab12Cd", false, true, false, true},
      {"not ours", ".hidden-" + dead + "-1", false, true, false, false},
      {"a photo", "photo.jpg", false, true, false, false},
  };
  std::vector<int> locks;
  for (const Case& c : cases) {
    const fs::path p = dir / c.name;
    if (c.link) {
      fs::create_symlink("photo.jpg", p);
    } else {
      dir.write(c.name, "part");
    }
    // AT_SYMLINK_NOFOLLOW ages the entry itself, never what a link points at.
    if (c.old) ::utimensat(AT_FDCWD, p.c_str(), twoHoursAgo, AT_SYMLINK_NOFOLLOW);
    if (c.locked) {
      // This process holds the lock, so the name's process id reads as ended while a writer still
      // holds the file.
      const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::flock(fd, LOCK_EX), 0);
      locks.push_back(fd);
    }
  }
  // Made after the cases so it stays out of the table; a folder must survive even with a matching
  // name.
  fs::create_directory(dir / (prefix + dead + "-folder"));

  int expected = 0;
  for (const Case& c : cases) {
    // Asked before removal so each verdict can be matched against what removal then does.
    EXPECT_EQ(isAbandonedTemporary(dir / c.name), c.removed) << c.what;
    expected += c.removed ? 1 : 0;
  }
  EXPECT_EQ(removeAbandonedTemporaries(dir.path()), expected);
  for (const Case& c : cases)
    EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.what;
  EXPECT_TRUE(fs::is_directory(dir / (prefix + dead + "-folder"))) << "a folder is never ours";
  // The locks are released only after removal, so the locked file stayed locked throughout.
  for (const int fd : locks) ::close(fd);
}

}  // namespace
}  // namespace corvane8
