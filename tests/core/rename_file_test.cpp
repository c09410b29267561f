/*
 * Tests that renameNoReplace moves a file or folder only to a free name. Onto any existing file or
 * folder it reports NameTaken and leaves both sides as they were. A missing source is reported as
 * Failed with ENOENT, and a move to another file system as Failed with EXDEV.
 */
#include "platform/rename_file.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace corvane8 {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

TEST(RenameNoReplace, NeverReplacesWhatHasTheNewName) {
  // "a" is a file holding "old" or a folder holding inside.jpg; "b" is absent, a file holding
  // "new" or an empty folder.
  enum class Kind { None, File, Folder };
  struct Case {
    const char* what;
    Kind from;
    Kind to;
    RenameOutcome outcome;
  };
  const Case cases[] = {
      {"a file to a free name", Kind::File, Kind::None, RenameOutcome::Done},
      {"a file onto a file", Kind::File, Kind::File, RenameOutcome::NameTaken},
      {"a file onto a folder", Kind::File, Kind::Folder, RenameOutcome::NameTaken},
      {"a folder to a free name", Kind::Folder, Kind::None, RenameOutcome::Done},
      {"a folder onto a file", Kind::Folder, Kind::File, RenameOutcome::NameTaken},
      {"a folder onto an empty folder", Kind::Folder, Kind::Folder, RenameOutcome::NameTaken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path a = dir / "a";
    const fs::path b = dir / "b";
    // Writing "a/inside.jpg" makes "a" a folder holding one file; otherwise "a" is the file
    // itself, so content always names where "old" lives.
    const fs::path content = c.from == Kind::Folder ? fs::path("a/inside.jpg") : fs::path("a");
    dir.write(content.string(), "old");
    if (c.to == Kind::File) dir.write("b", "new");
    if (c.to == Kind::Folder) fs::create_directory(b);

    const RenameResult r = renameNoReplace(a, b);
    EXPECT_EQ(r.outcome, c.outcome);
    if (c.outcome == RenameOutcome::Done) {
      EXPECT_EQ(r.error, 0);
      EXPECT_FALSE(fs::exists(a));
      EXPECT_EQ(readFile(c.from == Kind::Folder ? b / "inside.jpg" : b), "old");
    } else {
      // content is relative to dir, so this finds "old" again whether "a" was a file or a folder.
      EXPECT_EQ(readFile(dir / content.string()), "old");
      if (c.to == Kind::File) {
        EXPECT_EQ(readFile(b), "new");
      } else {
        // The target folder was made empty, so still being empty shows nothing was moved into it.
        EXPECT_TRUE(fs::is_empty(b));
      }
    }
  }
}

TEST(RenameNoReplace, ReportsAMissingSourceAndAnotherFileSystemAsFailures) {
  TempDir dir;
  const RenameResult missing = renameNoReplace(dir / "gone.jpg", dir / "x.jpg");
  EXPECT_EQ(missing.outcome, RenameOutcome::Failed);
  EXPECT_EQ(missing.error, ENOENT);

  // The missing-source check above runs even on systems without /dev/shm; only the
  // cross-file-system part is skipped.
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  const fs::path a = dir.write("a.jpg", "old");
  TempDir shm("/dev/shm");
  const RenameResult across = renameNoReplace(a, shm / "a.jpg");
  // A successful rename means both paths share one file system, so EXDEV cannot arise and the
  // check is skipped.
  if (across.ok()) GTEST_SKIP() << "the temporary folder shares /dev/shm's file system";
  EXPECT_EQ(across.outcome, RenameOutcome::Failed);
  EXPECT_EQ(across.error, EXDEV);
  EXPECT_EQ(readFile(a), "old");
}

}  // namespace
}  // namespace corvane8
