/*
 * Exercises FileOperation, which copies, moves or deletes a list of paths into a destination
 * folder and reports a FileOpResult plus progress counts. Each test builds trees in temporary
 * folders, sometimes on /dev/shm to force a move across file systems, runs the operation, and
 * compares folder listings before and after. Conflicts are answered through an optional Asker
 * callback, and faults are injected through setWriteFault, which can return an errno or call
 * cancel mid-copy. The checks centre on one rule: whatever happens, every file stays whole at its
 * source, its destination or both, and no ".corvane8-part-" temporary is left behind.
 */
#include "platform/file_operation.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

namespace corvane8 {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

// What a folder holds, by relative path: a file's bytes, "->" and a link's target, or "/" for a
// folder.
using Listing = std::map<std::string, std::string>;

// symlink_status makes a root that is itself a link, even a dangling one, count as existing. A
// missing root gives an empty listing, which the move tests compare against.
Listing listAll(const fs::path& root) {
  Listing out;
  if (!fs::exists(fs::symlink_status(root))) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // The directory iterator does not follow links to folders by default, so a link is recorded by
    // its target text and never by what it points to.
    const std::string rel = it->path().lexically_relative(root).string();
    if (it->is_symlink())
      out[rel] = "->" + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      out[rel] = "/";
    else
      out[rel] = readFile(it->path());
  }
  return out;
}

// Everything below `root` whose name marks an unfinished copy.
int partFiles(const fs::path& root) {
  // Counts temporaries by their name prefix anywhere in the tree. A missing root gives 0, since
  // the iterator would throw on it.
  int n = 0;
  if (!fs::exists(root)) return 0;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename().string().rfind(".corvane8-part-", 0) == 0) ++n;
  return n;
}

// A byte pattern that repeats every 251 bytes, so successive chunks of a large file differ, and a
// chunk written twice or at the wrong offset shows up in the comparison.
std::string bytes(std::size_t n, char seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + static_cast<char>(i % 251));
  return s;
}

// A folder "Trip" with photos of one and several chunks, a subfolder, an empty folder, a link
// and a read-only file with an old date.
struct SourceTree {
  // big.jpg is two whole chunks plus 123 bytes, so its copy takes three writes. The read-only
  // c.jpg tests that permissions are kept and that a read-only source still copies.
  explicit SourceTree(const TempDir& dir) : root(dir / "Trip") {
    dir.write("Trip/a.jpg", "small photo");
    dir.write("Trip/big.jpg", bytes(FileOperation::kChunkBytes * 2 + 123, 'b'));
    dir.write("Trip/inner/c.jpg", bytes(5000, 'c'));
    fs::create_directories(root / "empty");
    fs::create_symlink("a.jpg", root / "link.jpg");
    fs::permissions(root / "inner/c.jpg", fs::perms::owner_read | fs::perms::group_read);
    // utimensat takes access time first, then modification time. The mtime of 1000000000 s and 500
    // ns lets the copy tests check nanosecond precision.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 500}};
    ::utimensat(AT_FDCWD, (root / "inner/c.jpg").c_str(), old, 0);
    // Taken last, after permissions and times are set, so the listing is the reference every later
    // comparison uses.
    before = listAll(root);
  }
  fs::path root;
  Listing before;
};

// Cases that need a second file system are skipped where /dev/shm does not exist.
bool haveShm() { return fs::is_directory("/dev/shm"); }

// Runs `work` on a thread without the power to ignore permissions, as an ordinary user runs.
template <typename Work>
void asOrdinaryUser(Work work) {
  // Runs on a fresh thread because Linux capabilities are per thread. The calling thread keeps its
  // own, and join waits for `work`, so references it captures stay valid.
  std::thread t([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ::syscall(SYS_capget, &header, data);
    // Without these three capabilities, a process running as root obeys file permissions like any
    // other user, so a read-only destination really refuses writes.
    const unsigned dropped =
        (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    data[0].effective &= ~dropped;
    ::syscall(SYS_capset, &header, data);  // this thread only
    work();
  });
  t.join();
}

TEST(FileOperation, CopiesAndMovesATreeWithinAndAcrossFileSystems) {
  struct Case {
    const char* what;
    FileOpKind kind;
    bool otherFileSystem;
  };
  const Case cases[] = {
      {"copy, same file system", FileOpKind::Copy, false},
      {"copy, to /dev/shm", FileOpKind::Copy, true},
      {"move, same file system", FileOpKind::Move, false},
      {"move, to /dev/shm", FileOpKind::Move, true},
  };
  // Each row runs in its own temporary folders. The destination folder "To" exists beforehand, so
  // the tree must arrive inside it as To/Trip.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherFileSystem && !haveShm()) continue;
    TempDir dir;
    TempDir shm(c.otherFileSystem ? fs::path("/dev/shm") : fs::temp_directory_path());
    const SourceTree src(dir);
    const fs::path dest = shm / "To";
    fs::create_directory(dest);
    struct stat before {};
    // Mode and times of the read-only file are read before the run, because a move would remove
    // the source.
    ASSERT_EQ(::lstat((src.root / "inner/c.jpg").c_str(), &before), 0);

    FileOperation op({c.kind, {src.root}, dest});
    const FileOpResult r = op.run();
    ASSERT_TRUE(r.ok()) << describeFailure(r);

    EXPECT_EQ(listAll(dest / "Trip"), src.before);
    // A copy must leave the source as it was. A move must leave nothing, which listAll reports as
    // an empty listing.
    EXPECT_EQ(listAll(src.root), c.kind == FileOpKind::Copy ? src.before : Listing{});
    EXPECT_EQ(partFiles(dest), 0);
    struct stat after {};
    ASSERT_EQ(::lstat((dest / "Trip/inner/c.jpg").c_str(), &after), 0);
    // Only permission bits are compared, since file type bits would match anyway. The mtime must
    // match to the nanosecond, even through a move across file systems.
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_TRUE(fs::is_symlink(dest / "Trip/link.jpg"));
    const FileOpProgress p = op.progress();
    EXPECT_EQ(p.filesTotal, 4);  // a, big, c and the link
    EXPECT_EQ(p.filesDone, c.kind == FileOpKind::Move && !c.otherFileSystem ? 0 : 4)
        << "a rename within a file system counts the top entry only when it is a file";
  }
}

TEST(FileOperation, ANameTakenAtTheDestinationIsReplacedOnlyWhenTheUserSaysSo) {
  struct Case {
    const char* what;
    FileOpKind kind;
    bool asker;
    ConflictChoice answer;
    FileOpResult::Outcome outcome;
    const char* destAfter;  // what dest/a.jpg then holds
    bool sourceKept;
  };
  using O = FileOpResult::Outcome;
  const Case cases[] = {
      {"copy, replace", FileOpKind::Copy, true, ConflictChoice::Replace, O::Done, "new", true},
      {"copy, skip", FileOpKind::Copy, true, ConflictChoice::Skip, O::Done, "old", true},
      {"copy, cancel", FileOpKind::Copy, true, ConflictChoice::Cancel, O::Cancelled, "old", true},
      {"copy, nobody to ask", FileOpKind::Copy, false, ConflictChoice::Replace, O::Done, "old",
       true},
      {"move, replace", FileOpKind::Move, true, ConflictChoice::Replace, O::Done, "new", false},
      {"move, skip", FileOpKind::Move, true, ConflictChoice::Skip, O::Done, "old", true},
      {"move, cancel", FileOpKind::Move, true, ConflictChoice::Cancel, O::Cancelled, "old", true},
  };
  // Every row runs both within one file system, where a move can rename, and across file systems,
  // where it must copy then remove. The conflict handling must behave the same in both.
  for (const Case& c : cases) {
    for (const bool across : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (across ? ", across file systems" : ""));
      if (across && !haveShm()) continue;
      TempDir dir;
      TempDir other(across ? fs::path("/dev/shm") : fs::temp_directory_path());
      const fs::path a = dir.write("from/a.jpg", "new");
      other.write("to/a.jpg", "old");
      int asked = 0;
      FileOperation::Asker asker;
      if (c.asker) {
        // The asker receives the source and the occupied target, and must be called exactly once.
        // The third argument, the apply-to-all flag, is ignored here.
        asker = [&](const fs::path& s, const fs::path& t, bool&) {
          ++asked;
          EXPECT_EQ(s, a);
          EXPECT_EQ(t, other / "to/a.jpg");
          return c.answer;
        };
      }
      // When no asker is given, the row "nobody to ask" shows that a conflict keeps the old file
      // and still ends as Done.
      FileOperation op({c.kind, {a}, other / "to"}, asker);
      const FileOpResult r = op.run();
      EXPECT_EQ(r.outcome, c.outcome);
      EXPECT_EQ(asked, c.asker ? 1 : 0);
      EXPECT_EQ(readFile(other / "to/a.jpg"), c.destAfter);
      EXPECT_EQ(fs::exists(a), c.sourceKept);
      if (c.sourceKept) {
        EXPECT_EQ(readFile(a), "new");
      }
      // Neither a replace nor a cancel may leave a temporary next to the target.
      EXPECT_EQ(partFiles(other.path()), 0);
    }
  }
}

TEST(FileOperation, AnswerForAllIsAskedOnceAndFoldersMergeButNeverSwapKinds) {
  TempDir dir;
  dir.write("from/Trip/a.jpg", "new a");
  dir.write("from/Trip/b.jpg", "new b");
  dir.write("from/Trip/c.jpg", "new c");
  dir.write("to/Trip/a.jpg", "old a");
  dir.write("to/Trip/b.jpg", "old b");
  dir.write("to/Trip/keep.jpg", "kept");
  int asked = 0;
  // Three names conflict: the folder Trip, then a.jpg and b.jpg inside it. Setting `all` on the
  // second question answers b.jpg without asking, so only 2 questions occur.
  FileOperation op({FileOpKind::Copy, {dir / "from/Trip"}, dir / "to"},
                   [&](const fs::path&, const fs::path&, bool& all) {
                     ++asked;
                     if (asked == 2) all = true;  // the folder, then a.jpg for all
                     return ConflictChoice::Replace;
                   });
  // Replacing a folder merges into it: keep.jpg, which exists only at the destination, survives,
  // and c.jpg, which has no conflict, is simply added.
  ASSERT_TRUE(op.run().ok());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(
      listAll(dir / "to/Trip"),
      (Listing{{"a.jpg", "new a"}, {"b.jpg", "new b"}, {"c.jpg", "new c"}, {"keep.jpg", "kept"}}));

  // A file never takes the place of a folder, whatever the answer.
  dir.write("from2/x.jpg", "file");
  fs::create_directories(dir / "to2/x.jpg/inside");
  // Both kinds must fail with EISDIR even though the asker says Replace. The source file and the
  // folder's contents are left as they were.
  for (const FileOpKind kind : {FileOpKind::Copy, FileOpKind::Move}) {
    FileOperation swap(
        {kind, {dir / "from2/x.jpg"}, dir / "to2"},
        [](const fs::path&, const fs::path&, bool&) { return ConflictChoice::Replace; });
    const FileOpResult r = swap.run();
    EXPECT_EQ(r.outcome, FileOpResult::Outcome::Failed);
    EXPECT_EQ(r.error, EISDIR);
    EXPECT_EQ(readFile(dir / "from2/x.jpg"), "file");
    EXPECT_TRUE(fs::is_directory(dir / "to2/x.jpg/inside"));
  }
}

// The fault is raised inside the big file, after the small files before it were done.
TEST(FileOperation, ACancelOrAWriteErrorHalfWayLosesNothingAndLeavesNoPartialFile) {
  struct Case {
    const char* what;
    FileOpKind kind;
    bool otherFileSystem;
    bool cancel;  // else a write fails with ENOSPC
  };
  // The fault always hits big.jpg. The mix of rows covers a cancel and an ENOSPC, within one file
  // system and across to /dev/shm.
  const Case cases[] = {
      {"copy cancelled", FileOpKind::Copy, false, true},
      {"copy to /dev/shm, write error", FileOpKind::Copy, true, false},
      {"move to /dev/shm cancelled", FileOpKind::Move, true, true},
      {"move to /dev/shm, write error", FileOpKind::Move, true, false},
      {"copy, write error", FileOpKind::Copy, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherFileSystem && !haveShm()) continue;
    TempDir dir;
    TempDir other(c.otherFileSystem ? fs::path("/dev/shm") : fs::temp_directory_path());
    const SourceTree src(dir);
    const fs::path dest = other / "To";
    fs::create_directory(dest);
    FileOperation op({c.kind, {src.root}, dest});
    // The hook is called before each write with the target and offset. Returning 0 lets the write
    // go on, and an errno makes it fail. Only writes at or past the first chunk of big.jpg are
    // hit, so its first chunk is already in the temporary when the fault strikes.
    op.setWriteFault([&](const fs::path& target, std::int64_t offset) {
      if (target.filename() != "big.jpg" || offset < std::int64_t(FileOperation::kChunkBytes))
        return 0;
      if (!c.cancel) return ENOSPC;
      // Cancelling from inside the hook simulates the user pressing cancel while a write is in
      // progress.
      op.cancel();
      return 0;
    });
    const FileOpResult r = op.run();
    if (c.cancel) {
      EXPECT_EQ(r.outcome, FileOpResult::Outcome::Cancelled);
    } else {
      EXPECT_EQ(r.outcome, FileOpResult::Outcome::Failed);
      EXPECT_EQ(r.error, ENOSPC);
      // The reported path is the destination being written, and describeFailure must name both
      // that file and the system's text for ENOSPC.
      EXPECT_EQ(r.failedPath, dest / "Trip/big.jpg");
      const std::string message = describeFailure(r);
      EXPECT_NE(message.find("big.jpg"), std::string::npos) << message;
      EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    }
    // Every file is whole at its source, its destination or both, and nothing else is there.
    const Listing left = listAll(src.root);
    const Listing arrived = listAll(dest / "Trip");
    // Folders are skipped, as they carry no content. Each file must exist at one end at least, and
    // wherever it exists it must have its original bytes.
    for (const auto& [name, content] : src.before) {
      if (content == "/") continue;
      const auto l = left.find(name);
      const auto a = arrived.find(name);
      EXPECT_TRUE(l != left.end() || a != arrived.end()) << name << " was lost";
      if (l != left.end()) {
        EXPECT_EQ(l->second, content) << name;
      }
      if (a != arrived.end()) {
        EXPECT_EQ(a->second, content) << name;
      }
    }
    // Nothing may arrive that the source did not hold, which excludes temporaries and half-written
    // files.
    for (const auto& [name, content] : arrived) EXPECT_EQ(src.before.count(name), 1u) << name;
    EXPECT_EQ(arrived.count("big.jpg"), 0u);
    EXPECT_EQ(left.count("big.jpg"), 1u);
    EXPECT_EQ(partFiles(dest), 0);
    if (c.kind == FileOpKind::Copy) {
      // Names sort before "big.jpg": a.jpg was done first and stays done.
      EXPECT_EQ(arrived.count("a.jpg"), 1u);
    } else {
      // A folder moved to another file system is never left split: the copies made before the
      // fault go again, and the folder stays whole where it was.
      EXPECT_EQ(left, src.before);
      EXPECT_FALSE(fs::exists(dest / "Trip"));
      EXPECT_EQ(r.keptWhole, src.root);
      EXPECT_EQ(r.copiesLeft, 0);
    }
  }
}

// A file system of its own and of a given size, mounted for one test (only root may) and gone
// with it.
class SmallFileSystem {
 public:
  // Mounting needs privilege. On failure the errno text is kept so the test can say why it
  // skipped.
  SmallFileSystem(const fs::path& at, std::size_t bytes) : at_(at) {
    fs::create_directories(at);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_) whyNot_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    // MNT_DETACH unmounts even if something still has the mount open, so the temporary folder can
    // be removed afterwards.
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& whyNot() const { return whyNot_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string whyNot_;
};

// Six photos of 100 KiB, three in a subfolder, into a file system with room for three and a half.
TEST(FileOperation, AFolderMovedIntoAFullFileSystemStaysWholeWhereItWas) {
  // Six files are named so that character 5 of the name (the digit for 1 to 3, 'm' for the rest)
  // seeds distinct content for each file.
  constexpr std::size_t kPhoto = 100 * 1024;
  for (const FileOpKind kind : {FileOpKind::Move, FileOpKind::Copy}) {
    SCOPED_TRACE(kind == FileOpKind::Move ? "move" : "copy");
    TempDir dir;
    for (const char* name : {"Trip/1.jpg", "Trip/2.jpg", "Trip/3.jpg", "Trip/more/4.jpg",
                             "Trip/more/5.jpg", "Trip/more/6.jpg"})
      dir.write(name, bytes(kPhoto, name[5]));
    const Listing before = listAll(dir / "Trip");
    // A size of 350 KiB holds 1.jpg to 3.jpg (300 KiB), so the fourth photo, more/4.jpg, is the
    // one whose write runs out of space.
    const SmallFileSystem small(dir / "small", kPhoto * 7 / 2);
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs: " << small.whyNot();

    const FileOpResult r = FileOperation({kind, {dir / "Trip"}, dir / "small"}).run();
    EXPECT_EQ(r.outcome, FileOpResult::Outcome::Failed);
    EXPECT_EQ(r.error, ENOSPC);
    EXPECT_EQ(r.failedPath, dir / "small/Trip/more/4.jpg");
    EXPECT_EQ(partFiles(dir / "small"), 0);
    EXPECT_EQ(listAll(dir / "Trip"), before) << "the source must stay whole";
    const std::string message = describeFailure(r);
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    // For a move, the rollback must remove every copy made, and the message must say so, naming
    // both the source and the destination.
    if (kind == FileOpKind::Move) {
      EXPECT_FALSE(fs::exists(dir / "small/Trip")) << "the copies made must go again";
      EXPECT_NE(message.find("Nothing of " + (dir / "Trip").string() + " was moved"),
                std::string::npos)
          << message;
      EXPECT_NE(message.find("copies made in " + (dir / "small").string() + " were removed"),
                std::string::npos)
          << message;
    } else {
      // A copy keeps what it finished; the source is untouched either way.
      EXPECT_EQ(listAll(dir / "small/Trip").count("3.jpg"), 1u);
      EXPECT_EQ(message.find("Nothing of"), std::string::npos) << message;
    }
  }
}

// The destination already has the folder, with a file of its own and one the user replaces.
TEST(FileOperation, AFailedMoveIntoAFolderThatExistedTakesAwayOnlyWhatItCopied) {
  if (!haveShm()) GTEST_SKIP() << "no /dev/shm";
  TempDir dir;
  TempDir shm(fs::path("/dev/shm"));
  const SourceTree src(dir);
  // The destination already holds Trip with a.jpg, which will be replaced, and keep.jpg, which
  // belongs to the destination alone.
  shm.write("To/Trip/a.jpg", "older a");
  shm.write("To/Trip/keep.jpg", "kept");
  // Every conflict is answered Replace for all, so no further questions stop the run before the
  // fault.
  FileOperation op({FileOpKind::Move, {src.root}, shm / "To"},
                   [](const fs::path&, const fs::path&, bool& all) {
                     all = true;
                     return ConflictChoice::Replace;
                   });
  // c.jpg fails on its first write, after the files sorted before it have been copied.
  op.setWriteFault([](const fs::path& target, std::int64_t offset) {
    return target.filename() == "c.jpg" && offset == 0 ? ENOSPC : 0;
  });
  const FileOpResult r = op.run();
  EXPECT_EQ(r.outcome, FileOpResult::Outcome::Failed);
  EXPECT_EQ(listAll(src.root), src.before);
  // big.jpg, empty/ and the rest were copied before inner/c.jpg failed: all gone again, except
  // the copy that took the place of the old a.jpg (the old one cannot come back).
  EXPECT_EQ(listAll(shm / "To/Trip"), (Listing{{"a.jpg", "small photo"}, {"keep.jpg", "kept"}}));
  // A copy that replaced an old file is kept on rollback and counted here, and the message reports
  // that count.
  EXPECT_EQ(r.replacedKept, 1);
  const std::string message = describeFailure(r);
  EXPECT_NE(message.find("1 that replaced files of the same name stay"), std::string::npos)
      << message;
}

TEST(FileOperation, NewFoldersKeepTheSourcesPermissionsAndTimes) {
  struct Case {
    const char* what;
    FileOpKind kind;
    bool otherFileSystem;
    bool cancelHalfWay;
  };
  const Case cases[] = {
      {"copy", FileOpKind::Copy, false, false},
      {"copy to /dev/shm", FileOpKind::Copy, true, false},
      {"move to /dev/shm", FileOpKind::Move, true, false},
      {"copy cancelled half way", FileOpKind::Copy, false, true},
  };
  // Access time 1100000000 s, modification time the same plus 250 ns. Only the latter is checked.
  const timespec old[2] = {{1100000000, 0}, {1100000000, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherFileSystem && !haveShm()) continue;
    TempDir dir;
    TempDir other(c.otherFileSystem ? fs::path("/dev/shm") : fs::temp_directory_path());
    dir.write("Trip/open/a.jpg", "a");
    dir.write("Trip/shared/z.jpg", "z");
    dir.write("Trip/sealed/s.jpg", "s");
    // Trip/sealed at 0555 forbids writes into it. The copy must still fill it, which means its
    // final mode can only be set after its contents are in.
    const std::map<std::string, mode_t> modes = {
        {"Trip", 0755}, {"Trip/open", 0777}, {"Trip/shared", 0750}, {"Trip/sealed", 0555}};
    for (const auto& [folder, mode] : modes) ::chmod((dir / folder).c_str(), mode);
    for (const auto& [folder, mode] : modes) ::utimensat(AT_FDCWD, (dir / folder).c_str(), old, 0);
    fs::create_directory(other / "To");

    FileOperation op({c.kind, {dir / "Trip"}, other / "To"});
    // Cancelling at z.jpg stops the run in Trip/shared. Sorted by name, open and sealed come
    // before shared, so they are already finished.
    if (c.cancelHalfWay) {
      op.setWriteFault([&](const fs::path& target, std::int64_t) {
        if (target.filename() == "z.jpg") op.cancel();
        return 0;
      });
    }
    const FileOpResult r = op.run();
    EXPECT_EQ(r.ok(), !c.cancelHalfWay) << describeFailure(r);
    for (const auto& [folder, mode] : modes) {
      SCOPED_TRACE(folder);
      const fs::path made = other / "To" / folder;
      struct stat st {};
      ASSERT_EQ(::stat(made.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode);
      // A folder cut short gets its times only when it is finished; its permissions at once.
      const bool finished = !c.cancelHalfWay || folder == "Trip/open" || folder == "Trip/sealed";
      if (finished) {
        EXPECT_EQ(st.st_mtim.tv_sec, old[1].tv_sec);
        EXPECT_EQ(st.st_mtim.tv_nsec, old[1].tv_nsec);
      }
    }
    // Modes are reset to 0755 so the temporary folders can be removed at the end of the iteration.
    for (const auto& [folder, mode] : modes) ::chmod((other / "To" / folder).c_str(), 0755);
    ::chmod((dir / "Trip/sealed").c_str(), 0755);
  }
}

// A kill leaves a temporary behind; the next operation that meets it removes it, and leaves
// alone one that a running writer (here: this process) still owns.
TEST(FileOperation, TemporariesThatAKilledRunLeftGoWhenAnOperationMeetsThem) {
  // The child exits at once and is reaped by waitpid, so its pid names a process that is no longer
  // running. This gives a temporary that looks abandoned, next to one whose pid is this live
  // process.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string dead = ".corvane8-part-" + std::to_string(child) + "-0123456789abcdef";
  const std::string ours = ".corvane8-part-" + std::to_string(::getpid()) + "-0123456789abcdef";
  for (const FileOpKind kind : {FileOpKind::Copy, FileOpKind::Move}) {
    for (const bool across : {false, true}) {
      SCOPED_TRACE(std::string(kind == FileOpKind::Copy ? "copy" : "move") +
                   (across ? " to /dev/shm" : ""));
      if (across && !haveShm()) continue;
      TempDir dir;
      TempDir other(across ? fs::path("/dev/shm") : fs::temp_directory_path());
      dir.write("from/a.jpg", "a");
      dir.write("from/Trip/b.jpg", "b");
      // One stale temporary sits inside a source folder, and another, beside a live one, in the
      // destination.
      dir.write("from/Trip/" + dead, "");
      other.write("to/" + dead, "");
      other.write("to/" + ours, "");
      // A file and a folder are given, so both the top-level destination and a nested folder get
      // scanned.
      const FileOpResult r =
          FileOperation({kind, {dir / "from/a.jpg", dir / "from/Trip"}, other / "to"}).run();
      ASSERT_TRUE(r.ok()) << describeFailure(r);
      EXPECT_FALSE(fs::exists(other / "to" / dead)) << "left at the destination";
      EXPECT_TRUE(fs::exists(other / "to" / ours)) << "a running writer's temporary went";
      // A copy must not carry the stale temporary into the destination, nor remove it from the
      // source.
      if (kind == FileOpKind::Copy) {
        EXPECT_EQ(listAll(other / "to/Trip"), (Listing{{"b.jpg", "b"}}));
        EXPECT_TRUE(fs::exists(dir / "from/Trip" / dead)) << "a copy changes no source";
      } else if (across) {
        EXPECT_EQ(listAll(other / "to/Trip"), (Listing{{"b.jpg", "b"}}));
        EXPECT_FALSE(fs::exists(dir / "from/Trip"));
      } else {
        // Renamed as a whole, the folder takes what it holds along.
        EXPECT_FALSE(fs::exists(dir / "from/Trip"));
      }
    }
  }
}

TEST(FileOperation, AReadOnlyDestinationFailsWithItsReasonAndKeepsTheSources) {
  for (const FileOpKind kind : {FileOpKind::Copy, FileOpKind::Move}) {
    SCOPED_TRACE(kind == FileOpKind::Copy ? "copy" : "move");
    TempDir dir;
    const fs::path a = dir.write("from/a.jpg", "photo");
    dir.write("from/Trip/b.jpg", "photo b");
    fs::create_directory(dir / "to");
    fs::permissions(dir / "to", fs::perms::owner_read | fs::perms::owner_exec);
    FileOpResult r;
    // The result is assigned inside the thread, and asOrdinaryUser joins before returning, so `r`
    // is complete when the checks run.
    asOrdinaryUser([&] { r = FileOperation({kind, {a, dir / "from/Trip"}, dir / "to"}).run(); });
    EXPECT_EQ(r.outcome, FileOpResult::Outcome::Failed);
    EXPECT_EQ(r.error, EACCES);
    // The reported path differs by kind: for a copy it is the destination that could not be
    // created, for a move it is the source that could not be moved.
    EXPECT_EQ(r.failedPath, kind == FileOpKind::Copy ? dir / "to/a.jpg" : a);
    EXPECT_EQ(readFile(a), "photo");
    EXPECT_EQ(readFile(dir / "from/Trip/b.jpg"), "photo b");
    // The failure stops at the first item, so the folder Trip is not attempted and nothing at all
    // appears in the destination.
    EXPECT_TRUE(fs::is_empty(dir / "to"));
  }
}

TEST(FileOperation, DeletingNeverFollowsALinkAndStopsWhereItIsCancelled) {
  TempDir dir;
  dir.write("outside/keep.jpg", "keep");
  dir.write("outside/sub/keep2.jpg", "keep2");
  dir.write("Trip/a.jpg", "a");
  dir.write("Trip/deep/er/b.jpg", "b");
  // One link inside the tree points at a folder outside it, and another at a file outside it.
  // Removing Trip must delete these links without descending into their targets.
  fs::create_directory_symlink(dir / "outside", dir / "Trip/deep/to-outside");
  fs::create_symlink(dir / "outside/keep.jpg", dir / "Trip/file-link.jpg");
  const fs::path lone = dir.write("lone.jpg", "x");
  fs::create_directory_symlink(dir / "outside", dir / "top-link");

  // A delete takes no destination. top-link is a link to a folder given directly as an item, and
  // only the link itself may go.
  FileOperation op({FileOpKind::Delete, {dir / "Trip", lone, dir / "top-link"}, {}});
  const FileOpResult r = op.run();
  ASSERT_TRUE(r.ok()) << describeFailure(r);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "Trip")));
  EXPECT_FALSE(fs::exists(lone));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "top-link")));
  EXPECT_EQ(listAll(dir / "outside"),
            (Listing{{"keep.jpg", "keep"}, {"sub", "/"}, {"sub/keep2.jpg", "keep2"}}));
  EXPECT_EQ(op.progress().filesDone, 6);  // a, b, the two links in Trip, lone.jpg, top-link

  // A missing item fails with its reason; a cancelled delete leaves the rest.
  const fs::path b = dir.write("b.jpg", "b");
  // The missing item comes first. The run fails on it with ENOENT and stops, so b.jpg listed after
  // it is left in place.
  FileOperation missing({FileOpKind::Delete, {dir / "gone.jpg", b}, {}});
  const FileOpResult m = missing.run();
  EXPECT_EQ(m.outcome, FileOpResult::Outcome::Failed);
  EXPECT_EQ(m.error, ENOENT);
  EXPECT_EQ(m.failedPath, dir / "gone.jpg");
  EXPECT_TRUE(fs::exists(b));
  FileOperation cancelled({FileOpKind::Delete, {b}, {}});
  // A cancel issued before run still takes effect: nothing is deleted and the outcome is
  // Cancelled.
  cancelled.cancel();
  EXPECT_EQ(cancelled.run().outcome, FileOpResult::Outcome::Cancelled);
  EXPECT_TRUE(fs::exists(b));
}

TEST(FileOperation, AFolderNeverGoesInsideItselfAndAFileNeverOntoItself) {
  struct Case {
    const char* what;
    FileOpKind kind;
    const char* source;
    const char* destination;
    bool ok;
  };
  // A move of a file into the folder it already lives in succeeds, but a copy of a file onto
  // itself is refused. Folders may not go into themselves or their own subfolders.
  const Case cases[] = {
      {"copy a folder into itself", FileOpKind::Copy, "Trip", "Trip", false},
      {"move a folder into its subfolder", FileOpKind::Move, "Trip", "Trip/inner", false},
      {"copy a file onto itself", FileOpKind::Copy, "Trip/a.jpg", "Trip", false},
      {"move a file to where it is", FileOpKind::Move, "Trip/a.jpg", "Trip", true},
      {"trailing slash names the folder", FileOpKind::Copy, "Trip/inner/", "Other", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("Trip/a.jpg", "a");
    dir.write("Trip/inner/b.jpg", "b");
    fs::create_directory(dir / "Other");
    const Listing before = listAll(dir / "Trip");
    // The source is joined as a string so a trailing slash in the row survives. Otherwise fs::path
    // operator/ would be the one composing it.
    const FileOpResult r =
        FileOperation({c.kind, {dir.path().string() + "/" + c.source}, dir / c.destination}).run();
    // Refusals must come back as EINVAL, and in every row the tree stays unchanged with no
    // temporaries left.
    EXPECT_EQ(r.ok(), c.ok) << describeFailure(r);
    if (!c.ok) {
      EXPECT_EQ(r.error, EINVAL);
    }
    EXPECT_EQ(listAll(dir / "Trip"), before);
    EXPECT_EQ(partFiles(dir.path()), 0);
  }
}

}  // namespace
}  // namespace corvane8
