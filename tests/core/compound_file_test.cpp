/*
 * Exercises the compound-file storage engine: Storage handles over a file on disk or a MemoryFile,
 * their streams and sub-storages, commit, revert and release, locking, and the byte layout. Tests
 * write through the public calls, then reopen and compare against describe(), a path-to-content
 * map of the whole tree. Meanwhile the separate fsckcheck::fsck judges the raw bytes, where an
 * empty error means sound. MemoryFile lets tests cut a commit after a set number of writes or feed
 * damaged bytes, and exercise() drives reads and writes over such bytes. Handles share the open
 * file, which stays locked until its last handle is gone.
 */
#include "platform/compound_file.h"
#include "platform/compound_file_engine.h"
#include "platform/compound_file_format.h"
#include "tests/cfb/cfb_fsck.h"
#include "tests/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane8::cfb {
namespace {

using namespace format;

// The second field picks transacted mode, where changes reach the file only on commit. In direct
// mode the last handle's release commits.
const OpenMode kRead{};
const OpenMode kWrite{Access::ReadWrite, false, false};
const OpenMode kWriteTransacted{Access::ReadWrite, true, false};

using Bytes = std::vector<std::uint8_t>;

// xorshift bytes from a seed: the same length and seed always give the same bytes, so tests
// recompute expected content instead of storing it.
Bytes pattern(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<std::uint8_t>(x);
  }
  return b;
}

Bytes fileBytes(const std::filesystem::path& p) {
  const std::string s = test::readFile(p);
  return Bytes(s.begin(), s.end());
}

std::string fsckError(const Bytes& bytes) { return fsckcheck::fsck(bytes).error; }

// A failed open or read is recorded as a non-fatal failure and yields empty bytes. The caller's
// comparison then fails too, and the test runs on.
Bytes readStream(const Storage& storage, const std::string& name) {
  auto s = storage.openStream(toName(name), kRead);
  EXPECT_TRUE(s) << name << ": " << errorName(s.error);
  if (!s) return {};
  auto all = s.value.readAll();
  EXPECT_TRUE(all) << name << ": " << errorName(all.error);
  return all.value;
}

// Because the stream is created first, an existing name fails with Exists instead of being
// overwritten. An ASSERT here ends only this helper.
void writeStream(Storage& storage, const std::string& name, const Bytes& bytes) {
  auto s = storage.createStream(toName(name), kWrite);
  ASSERT_TRUE(s) << name << ": " << errorName(s.error);
  ASSERT_EQ(s.value.write(0, bytes.data(), bytes.size()), Error::None) << name;
}

// Every storage and stream below `root` as "path" -> content ("<storage>" for storages).
std::map<std::string, std::string> describe(const Storage& root) {
  // Walks depth first with an explicit stack of (handle, path) pairs, so top-level paths look like
  // "/a" and nested ones "/a/b". Each stream's read length must equal its enumerated size.
  std::map<std::string, std::string> out;
  std::vector<std::pair<Storage, std::string>> stack{{root, ""}};
  while (!stack.empty()) {
    auto [storage, path] = stack.back();
    stack.pop_back();
    for (const EntryStat& st : storage.enumerate()) {
      const std::string p = path + "/" + fromName(st.name);
      if (st.type == EntryType::Storage) {
        out[p] = "<storage>";
        auto sub = storage.openStorage(st.name, kRead);
        EXPECT_TRUE(sub) << p;
        if (sub) stack.push_back({sub.value, p});
      } else {
        const Bytes b = readStream(storage, fromName(st.name));
        EXPECT_EQ(b.size(), st.size) << p;
        out[p] = std::string(b.begin(), b.end());
      }
    }
  }
  return out;
}

// Each test gets a fresh temporary directory and the path of a not-yet-existing cache.tdb inside
// it.
class CompoundFileTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::string path_ = (dir_ / "cache.tdb").string();
};

TEST_F(CompoundFileTest, RoundTripOfStreamSizesAndNestedStorages) {
  // Sizes around the mini sector, the mini stream cutoff and the sector size.
  const std::size_t sizes[] = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 9000, 100000};
  {
    auto root = Storage::create(path_, kWrite);
    ASSERT_TRUE(root);
    auto a = root.value.createStorage(u"a", kWrite);
    ASSERT_TRUE(a);
    auto b = a.value.createStorage(u"b", kWrite);
    ASSERT_TRUE(b);
    // Names carry the size, and the two storages use different seeds, so a stream served from the
    // wrong storage shows up.
    for (std::size_t n : sizes) {
      writeStream(root.value, "r" + std::to_string(n), pattern(n, static_cast<std::uint32_t>(n)));
      writeStream(b.value, "-" + std::to_string(n), pattern(n, static_cast<std::uint32_t>(n + 1)));
    }
    ASSERT_EQ(root.value.commit(), Error::None);
    root.value.release();
  }
  // Every writing handle of the block is gone by here; while any lived, the read open below would
  // be Locked.
  EXPECT_EQ(fsckError(fileBytes(path_)), "");
  auto root = Storage::open(path_, kRead);
  ASSERT_TRUE(root);
  auto b = root.value.openStorage(u"a", kRead).value.openStorage(u"b", kRead);
  ASSERT_TRUE(b);
  for (std::size_t n : sizes) {
    EXPECT_EQ(readStream(root.value, "r" + std::to_string(n)),
              pattern(n, static_cast<std::uint32_t>(n)))
        << n;
    EXPECT_EQ(readStream(b.value, "-" + std::to_string(n)),
              pattern(n, static_cast<std::uint32_t>(n + 1)))
        << n;
    auto st = b.value.stat(toName("-" + std::to_string(n)));
    ASSERT_TRUE(st);
    EXPECT_EQ(st->size, n);
    EXPECT_EQ(st->type, EntryType::Stream);
  }
  // The enumeration follows the tree's order: shorter names first.
  const auto list = root.value.enumerate();
  // There are 13 streams plus storage a. "a" has length 1 and the shortest stream name, "r0", has
  // length 2, so a comes first.
  ASSERT_EQ(list.size(), std::size(sizes) + 1);
  EXPECT_EQ(list.front().name, u"a");
  EXPECT_EQ(list.front().type, EntryType::Storage);
  // stat() without a name describes the handle itself.
  EXPECT_EQ(root.value.stat().type, EntryType::Root);
}

TEST_F(CompoundFileTest, WritesAndResizesAcrossTheMiniStreamCutoff) {
  struct Step {
    enum { Write, Resize } kind;
    std::uint64_t offset;  // Write: where; Resize: the new size
    std::size_t count;
  };
  // Sizes run 3000, 3500, 3500, 5400, 5400, 4100, 4095, 6005, 20000, 20000, 1, 0, 64, crossing the
  // 4096-byte cutoff both ways.
  const Step steps[] = {
      {Step::Write, 0, 3000},    {Step::Write, 2500, 1000},
      {Step::Write, 100, 10},     // 3500 bytes, mini
      {Step::Write, 3400, 2000},  // grows out of it
      {Step::Write, 10, 700},    {Step::Resize, 4100, 0},
      {Step::Resize, 4095, 0},  // back in
      {Step::Write, 6000, 5},   // a gap of zeros
      {Step::Resize, 20000, 0},  {Step::Write, 513, 1024},
      {Step::Resize, 1, 0},      {Step::Resize, 0, 0},
      {Step::Write, 0, 64},
  };
  // model mirrors the stream byte for byte, with growth and gaps zero-filled. The reads below
  // require the same of the engine.
  Bytes model;
  std::uint32_t seed = 1;
  {
    auto root = Storage::create(path_, kWrite);
    ASSERT_TRUE(root);
    ASSERT_TRUE(root.value.createStream(u"s", kWrite));
    ASSERT_EQ(root.value.commit(), Error::None);
  }
  // Each step reopens in direct mode, so every change passes through a commit and a fresh reader.
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "step " << seed);
    {
      auto root = Storage::open(path_, kWrite);
      ASSERT_TRUE(root);
      auto s = root.value.openStream(u"s", kWrite);
      ASSERT_TRUE(s);
      if (step.kind == Step::Write) {
        const Bytes data = pattern(step.count, ++seed);
        ASSERT_EQ(s.value.write(step.offset, data.data(), data.size()), Error::None);
        if (model.size() < step.offset + data.size()) model.resize(step.offset + data.size(), 0);
        std::copy(data.begin(), data.end(),
                  model.begin() + static_cast<std::ptrdiff_t>(step.offset));
      } else {
        ASSERT_EQ(s.value.setSize(step.offset), Error::None);
        model.resize(step.offset, 0);
      }
      EXPECT_EQ(s.value.size(), model.size());
      EXPECT_EQ(s.value.readAll().value, model);  // before the commit, from what is pending
    }  // the last handle of a direct-mode file commits it
    // Checked after the handles close: both the raw bytes and a new reader must agree with the
    // model.
    ASSERT_EQ(fsckError(fileBytes(path_)), "");
    auto root = Storage::open(path_, kRead);
    ASSERT_TRUE(root);
    EXPECT_EQ(readStream(root.value, "s"), model);
  }
}

TEST_F(CompoundFileTest, DestroyedSpaceIsReusedAndNothingLeaks) {
  // folder's streams of 2000 to 7960 bytes straddle the 4096-byte cutoff, while inner's 300 to 449
  // bytes are all mini.
  auto fill = [](Storage& root) {
    auto folder = root.createStorage(u"folder", kWrite);
    ASSERT_TRUE(folder);
    auto inner = folder.value.createStorage(u"inner", kWrite);
    ASSERT_TRUE(inner);
    for (int i = 0; i < 150; ++i) {
      writeStream(folder.value, std::to_string(i), pattern(2000 + 40 * i, i));
      writeStream(inner.value, std::to_string(i), pattern(300 + i, i + 7));
    }
  };
  std::uintmax_t firstSize = 0;
  {
    auto root = Storage::create(path_, kWrite);
    ASSERT_TRUE(root);
    fill(root.value);
    ASSERT_EQ(root.value.commit(), Error::None);
    firstSize = std::filesystem::file_size(path_);
  }
  // Each round frees a whole tree and then writes one of the same size, so with sector reuse the
  // file need not grow.
  for (int round = 0; round < 4; ++round) {
    auto root = Storage::open(path_, kWrite);
    ASSERT_TRUE(root);
    ASSERT_EQ(root.value.destroyElement(u"folder"), Error::None);
    EXPECT_FALSE(root.value.stat(u"folder"));
    // The commit after the destroy puts the freed state on disk for fsck before the refill.
    ASSERT_EQ(root.value.commit(), Error::None);
    EXPECT_EQ(fsckError(fileBytes(path_)), "") << "after destroy, round " << round;
    fill(root.value);
    ASSERT_EQ(root.value.commit(), Error::None);
    EXPECT_EQ(fsckError(fileBytes(path_)), "") << "after refill, round " << round;
  }
  // The old copy's sectors serve the new one: the file does not keep growing.
  EXPECT_LE(std::filesystem::file_size(path_), firstSize * 3 / 2);
}

TEST_F(CompoundFileTest, NamesAndRefusals) {
  auto root = Storage::create(path_, kWrite);
  ASSERT_TRUE(root);
  Storage& r = root.value;
  ASSERT_TRUE(r.createStream(u"-1691045354", kWrite));
  ASSERT_TRUE(r.createStorage(u"Folder", kWrite));

  struct Case {
    const char* what;
    std::function<Error()> call;
    Error expected;
  };
  // Names hold at most 31 UTF-16 units: 32 are refused and 31 accepted.
  const std::u16string tooLong(32, u'x');
  // The cases share r and run in order. "other case" meets Folder before it is renamed, and
  // "rename case" changes only its case.
  const Case cases[] = {
      {"empty name", [&] { return r.createStream(u"", kWrite).error; }, Error::InvalidName},
      {"32 units", [&] { return r.createStream(tooLong, kWrite).error; }, Error::InvalidName},
      {"31 units", [&] { return r.createStream(tooLong.substr(1), kWrite).error; }, Error::None},
      {"slash", [&] { return r.createStorage(u"a/b", kWrite).error; }, Error::InvalidName},
      {"backslash", [&] { return r.createStream(u"a\\b", kWrite).error; }, Error::InvalidName},
      {"colon", [&] { return r.createStream(u"a:b", kWrite).error; }, Error::InvalidName},
      {"bang", [&] { return r.createStream(u"!", kWrite).error; }, Error::InvalidName},
      {"same name", [&] { return r.createStream(u"-1691045354", kWrite).error; }, Error::Exists},
      {"other case", [&] { return r.createStream(u"FOLDER", kWrite).error; }, Error::Exists},
      {"stream as storage", [&] { return r.openStorage(u"-1691045354", kWrite).error; },
       Error::NotFound},
      {"storage as stream", [&] { return r.openStream(u"Folder", kWrite).error; }, Error::NotFound},
      {"missing", [&] { return r.openStream(u"nothing", kRead).error; }, Error::NotFound},
      {"rename missing", [&] { return r.renameElement(u"nothing", u"x"); }, Error::NotFound},
      {"rename onto", [&] { return r.renameElement(u"Folder", u"-1691045354"); }, Error::Exists},
      {"rename bad", [&] { return r.renameElement(u"Folder", u"a:b"); }, Error::InvalidName},
      {"rename case", [&] { return r.renameElement(u"Folder", u"folder"); }, Error::None},
      {"destroy missing", [&] { return r.destroyElement(u"nothing"); }, Error::NotFound},
      {"empty handle", [] { return Storage().createStream(u"x", kWrite).error; }, Error::Reverted},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  // Lookup ignores case, while the stored name keeps the spelling of the last rename.
  EXPECT_EQ(r.stat(u"FOLDER")->name, u"folder");
  ASSERT_EQ(r.commit(), Error::None);
  r.release();

  auto reader = Storage::open(path_, kRead);
  ASSERT_TRUE(reader);
  auto s = reader.value.openStream(u"-1691045354", kRead);
  ASSERT_TRUE(s);
  const char byte = 1;
  // A read-only root refuses writes through a stream opened from it, as well as write opens,
  // creation and destruction.
  EXPECT_EQ(s.value.write(0, &byte, 1), Error::AccessDenied);
  EXPECT_EQ(reader.value.openStream(u"-1691045354", kWrite).error, Error::AccessDenied);
  EXPECT_EQ(reader.value.createStream(u"new", kWrite).error, Error::AccessDenied);
  EXPECT_EQ(reader.value.destroyElement(u"folder"), Error::AccessDenied);
  // A missing path gives NotFound, while an existing file that is not a compound file gives
  // NotCompound.
  EXPECT_EQ(Storage::open((dir_ / "none").string(), kRead).error, Error::NotFound);
  EXPECT_EQ(
      Storage::open(dir_.write("text", "not a compound file, just text").string(), kRead).error,
      Error::NotCompound);
}

TEST_F(CompoundFileTest, TransactedRevertReleaseAndDirectRelease) {
  {
    auto root = Storage::create(path_, kWriteTransacted);
    ASSERT_TRUE(root);
    auto folder = root.value.createStorage(u"folder", kWrite);
    ASSERT_TRUE(folder);
    writeStream(folder.value, "keep", pattern(5000, 1));
    ASSERT_EQ(root.value.commit(), Error::None);

    // Changes after the commit: a pending write to keep, a new stream, and destroying keep while
    // its handle is still open.
    auto keep = folder.value.openStream(u"keep", kWrite);
    ASSERT_TRUE(keep);
    const Bytes junk = pattern(100, 2);
    ASSERT_EQ(keep.value.write(10, junk.data(), junk.size()), Error::None);
    auto added = folder.value.createStream(u"added", kWrite);
    ASSERT_TRUE(added);
    ASSERT_EQ(folder.value.destroyElement(u"keep"), Error::None);
    EXPECT_EQ(keep.value.size(), 0u);  // gone for now

    // Revert returns to the last commit. keep's bytes come back through both the folder and the
    // old stream handle, and added's handle now answers Reverted.
    ASSERT_EQ(root.value.revert(), Error::None);
    EXPECT_EQ(readStream(folder.value, "keep"), pattern(5000, 1));  // the folder handle lives on
    EXPECT_FALSE(folder.value.stat(u"added"));
    EXPECT_EQ(added.value.write(0, "x", 1), Error::Reverted);
    EXPECT_EQ(keep.value.size(), 5000u);

    // Released without a commit: the change is dropped.
    writeStream(folder.value, "dropped", pattern(10, 3));
    root.value.release();
  }
  {
    auto root = Storage::open(path_, kWrite);  // direct
    ASSERT_TRUE(root);
    auto folder = root.value.openStorage(u"folder", kWrite);
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder.value.stat(u"dropped"));
    writeStream(folder.value, "direct", pattern(10, 4));
    EXPECT_EQ(root.value.revert(), Error::None);  // nothing to undo in direct mode
    root.value.release();                         // commits
    EXPECT_TRUE(folder.value.stat(u"direct"));    // the file stays open for the folder's handle
  }
  auto root = Storage::open(path_, kRead);
  ASSERT_TRUE(root);
  EXPECT_EQ(readStream(root.value.openStorage(u"folder", kRead).value, "direct"), pattern(10, 4));
  EXPECT_EQ(fsckError(fileBytes(path_)), "");
}

// A disk that fills during a commit: the file keeps its committed state and no more than its
// committed length, and the handle goes on from that state once there is room again.
TEST_F(CompoundFileTest, ACommitOnAFullDiskGivesTheSpaceBack) {
  for (const OpenMode mode : {kWrite, kWriteTransacted}) {
    SCOPED_TRACE(mode.transacted ? "transacted" : "direct");
    {
      auto root = Storage::create(path_, mode);
      ASSERT_TRUE(root);
      writeStream(root.value, "kept", pattern(5000, 1));
      ASSERT_EQ(root.value.commit(), Error::None);
    }
    // The committed size and tree are taken before the child runs, for the checks on both sides.
    const auto committedSize = std::filesystem::file_size(path_);
    auto committed = describe(Storage::open(path_, kRead).value);
    // A file size limit in a child process stands in for the full disk: write() fails part way.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A write past the limit would otherwise raise SIGXFSZ and end the process. Ignored, the
      // write fails with an error the engine sees instead.
      std::signal(SIGXFSZ, SIG_IGN);
      // 64 KiB past the committed length, far less than the 1 MiB stream below needs.
      rlimit limit{committedSize + 64 * 1024, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &limit);
      auto root = Storage::open(path_, mode);
      // _exit skips the test framework's exit handling in the child. Each failure exits with its
      // own code, listed in the parent's message.
      if (!root) _exit(2);
      auto big = root.value.createStream(u"big", kWrite);
      const Bytes bytes = pattern(1 << 20, 2);
      if (!big || big.value.write(0, bytes.data(), bytes.size()) != Error::None) _exit(3);
      // The 1 MiB write must succeed in both modes; the Io error is required from the commit.
      if (root.value.commit() != Error::Io) _exit(4);
      // The file must be back at its committed length, with none of the partial growth left.
      if (std::filesystem::file_size(path_) != committedSize) _exit(5);
      // After the failure, the handle shows the committed tree: big is absent and kept is present.
      if (root.value.stat(u"big") || !root.value.stat(u"kept")) _exit(6);
      // With the limit lifted, the same handle must commit a new change.
      limit.rlim_cur = RLIM_INFINITY;
      setrlimit(RLIMIT_FSIZE, &limit);
      auto after = root.value.createStream(u"after", kWrite);
      if (!after || after.value.write(0, "x", 1) != Error::None) _exit(7);
      _exit(root.value.commit() == Error::None ? 0 : 8);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2 open, 3 write, 4 commit did not fail, 5 file kept its "
                                         "growth, 6 changes kept, 7 or 8 no commit after";
    // The parent expects the committed tree plus the one stream written after the failure.
    committed["/after"] = "x";
    EXPECT_EQ(describe(Storage::open(path_, kRead).value), committed);
    EXPECT_EQ(fsckError(fileBytes(path_)), "");
  }
}

TEST_F(CompoundFileTest, ConflictingOpensFailAtOnce) {
  ASSERT_TRUE(Storage::create(path_, kWrite));
  struct Case {
    OpenMode first, second;
    Error expected;
  };
  // Any writer excludes any other open, transacted or not, while two readers share.
  const Case cases[] = {
      {kRead, kRead, Error::None},
      {kRead, kWrite, Error::Locked},
      {kWrite, kRead, Error::Locked},
      {kWrite, kWriteTransacted, Error::Locked},
      {kWriteTransacted, kRead, Error::Locked},
  };
  for (const Case& c : cases) {
    auto first = Storage::open(path_, c.first);
    ASSERT_TRUE(first);
    EXPECT_EQ(Storage::open(path_, c.second).error, c.expected);
    // From another thread of this process.
    Error inThread = Error::None;
    // The lock must also hold against another thread of the same process.
    std::thread([&] { inThread = Storage::open(path_, c.second).error; }).join();
    EXPECT_EQ(inThread, c.expected);
    // From another process.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child's exit status carries the Error value, cast back for the comparison.
    if (pid == 0) _exit(static_cast<int>(Storage::open(path_, c.second).error));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(static_cast<Error>(WEXITSTATUS(status)), c.expected);
    // A locked file refuses create as well, which would otherwise replace it.
    if (c.expected == Error::Locked) {
      EXPECT_EQ(Storage::create(path_, kWrite).error, Error::Locked);  // nor is it replaced
    }
  }
  // Once released, the file opens again, and the lock went with the last handle.
  auto reopened = Storage::open(path_, kWrite);
  ASSERT_TRUE(reopened);
  auto sub = reopened.value.createStorage(u"s", kWrite);
  reopened.value.release();
  EXPECT_EQ(Storage::open(path_, kRead).error, Error::Locked);  // `sub` still holds the file
  sub.value.release();
  EXPECT_TRUE(Storage::open(path_, kRead));
}

TEST_F(CompoundFileTest, CreateReplacesAnyFile) {
  const auto text = dir_.write("cache.tdb", "plain text");
  // The old file is made read-only to its owner; create must still replace it and leave one
  // directory entry only.
  std::filesystem::permissions(text, std::filesystem::perms::owner_read);
  auto root = Storage::create(path_, kWrite);
  ASSERT_TRUE(root) << errorName(root.error);
  EXPECT_TRUE(root.value.enumerate().empty());
  root.value.release();
  EXPECT_EQ(fsckError(fileBytes(path_)), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}),
            1);  // no temporaries left
}

TEST_F(CompoundFileTest, CopyToIsDeepAndReplacesSameNames) {
  const std::string otherPath = (dir_ / "other.tdb").string();
  auto root = Storage::create(path_, kWrite);
  ASSERT_TRUE(root);
  auto src = root.value.createStorage(u"src", kWrite);
  ASSERT_TRUE(src);
  writeStream(src.value, "mini", pattern(100, 1));
  writeStream(src.value, "big", pattern(70000, 2));
  auto deep = src.value.createStorage(u"deep", kWrite);
  ASSERT_TRUE(deep);
  writeStream(deep.value, "x", pattern(5000, 3));
  auto dst = root.value.createStorage(u"dst", kWrite);
  ASSERT_TRUE(dst);
  writeStream(dst.value, "big", pattern(10, 9));     // replaced
  writeStream(dst.value, "other", pattern(10, 10));  // kept

  // copyTo merges into the target: same names are overwritten, others kept, and storages copied
  // with all they hold.
  ASSERT_EQ(src.value.copyTo(dst.value), Error::None);
  auto other = Storage::create(otherPath, kWrite);
  ASSERT_TRUE(other);
  // Copying into a storage of another file works the same way.
  ASSERT_EQ(src.value.copyTo(other.value), Error::None);
  // Copying a storage into its own descendant, or the root into its child, is refused.
  EXPECT_EQ(src.value.copyTo(deep.value), Error::AccessDenied);  // into itself
  EXPECT_EQ(root.value.copyTo(src.value), Error::AccessDenied);

  auto expected = describe(src.value);
  expected["/other"] = std::string(10, '\0');
  const Bytes o = pattern(10, 10);
  expected["/other"] = std::string(o.begin(), o.end());
  EXPECT_EQ(describe(dst.value), expected);
  ASSERT_EQ(root.value.commit(), Error::None);
  ASSERT_EQ(other.value.commit(), Error::None);
  // All handles go before the other file is reopened and both files are read raw.
  root.value.release();
  other.value.release();
  src.value.release();
  dst.value.release();
  deep.value.release();

  auto again = Storage::open(otherPath, kRead);
  ASSERT_TRUE(again);
  // The other file got only the copy, so dst's own stream leaves the expectation.
  expected.erase("/other");
  EXPECT_EQ(describe(again.value), expected);
  EXPECT_EQ(fsckError(fileBytes(path_)), "");
  EXPECT_EQ(fsckError(fileBytes(otherPath)), "");
}

TEST_F(CompoundFileTest, TenThousandEntriesInOneStorage) {
  constexpr int kCount = 10000;
  // i times an odd constant modulo 2^32 gives distinct numbers. Their signed decimal strings
  // differ in length and sign, so they land all over the sibling tree.
  auto name = [](int i) { return std::to_string(static_cast<std::int32_t>(i * 2654435761u)); };
  {
    auto root = Storage::create(path_, kWrite);
    ASSERT_TRUE(root);
    auto folder = root.value.createStorage(u"-1", kWrite);
    ASSERT_TRUE(folder);
    // Sizes of 16 to 65 bytes keep every stream in the mini stream.
    for (int i = 0; i < kCount; ++i) writeStream(folder.value, name(i), pattern(16 + i % 50, i));
    ASSERT_EQ(root.value.commit(), Error::None);
  }
  // The checker's count of 10000 streams shows that none were lost from the tree.
  auto report = fsckcheck::fsck(fileBytes(path_));
  ASSERT_EQ(report.error, "");
  EXPECT_EQ(report.streams, std::size_t(kCount));
  {
    auto root = Storage::open(path_, kWrite);
    ASSERT_TRUE(root);
    auto folder = root.value.openStorage(u"-1", kWrite);
    ASSERT_TRUE(folder);
    // Renames the first 1000 with an r prefix and destroys the last 1000, interleaved, so the tree
    // takes both kinds of edit together.
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(folder.value.renameElement(toName(name(i)), toName("r" + name(i))), Error::None);
      ASSERT_EQ(folder.value.destroyElement(toName(name(kCount - 1 - i))), Error::None);
    }
    ASSERT_EQ(root.value.commit(), Error::None);
  }
  report = fsckcheck::fsck(fileBytes(path_));
  ASSERT_EQ(report.error, "");
  EXPECT_EQ(report.streams, std::size_t(kCount - 1000));
  auto root = Storage::open(path_, kRead);
  ASSERT_TRUE(root);
  auto folder = root.value.openStorage(u"-1", kRead);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder.value.enumerate().size(), std::size_t(kCount - 1000));
  // Samples every 97th index: renamed names below 1000, absent ones from 9000, unchanged ones in
  // between.
  for (int i = 0; i < kCount; i += 97) {
    const std::string n = i < 1000 ? "r" + name(i) : name(i);
    if (i >= kCount - 1000) {
      EXPECT_FALSE(folder.value.stat(toName(name(i))));
      continue;
    }
    EXPECT_EQ(readStream(folder.value, n), pattern(16 + i % 50, i)) << n;
  }
}

TEST_F(CompoundFileTest, FatBeyondTheHeaderUsesDifatSectors) {
  // 109 FAT sectors of a 512-byte file reach 7 MB; 1100 streams of 8 KB need more.
  {
    auto root = Storage::create(path_, kWrite);
    ASSERT_TRUE(root);
    auto folder = root.value.createStorage(u"f", kWrite);
    ASSERT_TRUE(folder);
    // 8192 bytes is above the mini cutoff, so each stream takes 16 sectors. 1100 streams need
    // 17600 sectors, more than the 13952 that 109 FAT sectors of 128 entries map.
    for (int i = 0; i < 1100; ++i) writeStream(folder.value, std::to_string(i), pattern(8192, i));
    ASSERT_EQ(root.value.commit(), Error::None);
  }
  auto report = fsckcheck::fsck(fileBytes(path_));
  ASSERT_EQ(report.error, "");
  EXPECT_GT(report.fatSectors, 109u);
  EXPECT_GE(report.difatSectors, 1u);
  {
    // Changes everywhere: FAT sectors listed in the DIFAT move, and so do the DIFAT sectors.
    auto root = Storage::open(path_, kWrite);
    ASSERT_TRUE(root);
    auto folder = root.value.openStorage(u"f", kWrite);
    ASSERT_TRUE(folder);
    // Destroys the 550 even names and adds 400, leaving 950.
    for (int i = 0; i < 1100; i += 2)
      ASSERT_EQ(folder.value.destroyElement(toName(std::to_string(i))), Error::None);
    for (int i = 1100; i < 1500; ++i)
      writeStream(folder.value, std::to_string(i), pattern(8192, i));
    ASSERT_EQ(root.value.commit(), Error::None);
  }
  ASSERT_EQ(fsckError(fileBytes(path_)), "");
  auto root = Storage::open(path_, kRead);
  ASSERT_TRUE(root);
  auto folder = root.value.openStorage(u"f", kRead);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder.value.enumerate().size(), 950u);
  // Every 37th name, skipping the even ones below 1100 that were destroyed.
  for (int i = 1; i < 1500; i += 37) {
    if (i < 1100 && i % 2 == 0) continue;
    EXPECT_EQ(readStream(folder.value, std::to_string(i)), pattern(8192, i)) << i;
  }
}

// A commit cut short after any number of its writes leaves the state before it; once its header
// is written, the state after it.
TEST(CompoundFileCrash, EveryCutOfACommitLeavesOneCommittedState) {
  using Step = std::function<void(Storage&)>;
  // Each step runs on the state the previous one left: build f, edit it and copy it into g, then
  // drop f and fill g.
  const std::vector<Step> steps = {
      [](Storage& r) {
        auto f = r.createStorage(u"f", kWrite).value;
        for (int i = 0; i < 40; ++i) writeStream(f, std::to_string(i), pattern(500 + 300 * i, i));
      },
      [](Storage& r) {
        auto f = r.openStorage(u"f", kWrite).value;
        for (int i = 0; i < 40; i += 3) f.destroyElement(toName(std::to_string(i)));
        for (int i = 1; i < 40; i += 3)
          f.renameElement(toName(std::to_string(i)), toName("n" + std::to_string(i)));
        auto s = f.openStream(u"2", kWrite).value;
        const Bytes b = pattern(3000, 99);
        s.write(1000, b.data(), b.size());  // grows out of the mini stream
        auto g = r.createStorage(u"g", kWrite).value;
        f.copyTo(g);
      },
      [](Storage& r) {
        r.destroyElement(u"f");
        auto g = r.openStorage(u"g", kWrite).value;
        auto s = g.openStream(u"5", kWrite).value;
        s.setSize(10);
        for (int i = 0; i < 300; ++i) writeStream(g, "m" + std::to_string(i), pattern(100, i));
      },
  };
  // states[k] and images[k] hold the tree and bytes before step k, and states[k + 1] the tree
  // after it, starting from an empty file.
  auto file = std::make_shared<MemoryFile>();
  ASSERT_TRUE(createInMemory(file, kWrite));
  std::vector<std::map<std::string, std::string>> states;
  std::vector<Bytes> images;
  {
    auto root = openInMemory(file, kRead);
    states.push_back(describe(root.value));
    images.push_back(file->bytes);
  }
  // Each step is first committed in full to record the state it must lead to.
  for (const Step& step : steps) {
    auto root = openInMemory(file, kWriteTransacted);
    ASSERT_TRUE(root);
    step(root.value);
    ASSERT_EQ(root.value.commit(), Error::None);
    root.value.release();
    images.push_back(file->bytes);
    states.push_back(describe(openInMemory(file, kRead).value));
  }
  // Replays each step from its starting image with write budgets 0, 1, 2 and upward until a commit
  // completes.
  for (std::size_t k = 0; k < steps.size(); ++k) {
    bool reachedAfter = false;
    for (long budget = 0; !reachedAfter; ++budget) {
      auto cut = std::make_shared<MemoryFile>();
      cut->bytes = images[k];
      auto root = openInMemory(cut, kWriteTransacted);
      ASSERT_TRUE(root);
      // The budget is set after the open, so only the step and its commit are cut.
      cut->writesLeft = budget;
      steps[k](root.value);
      const Error e = root.value.commit();
      root.value.release();
      // Restored before the reopen, so reading the result is not cut.
      cut->writesLeft = -1;
      auto after = openInMemory(cut, kRead);
      ASSERT_TRUE(after) << "step " << k << " budget " << budget << ": " << errorName(after.error);
      const auto state = describe(after.value);
      if (e == Error::None) {
        EXPECT_EQ(state, states[k + 1]) << "step " << k;
        reachedAfter = true;
      } else if (state != states[k]) {
        EXPECT_EQ(state, states[k + 1]) << "step " << k << " budget " << budget;
      }
      EXPECT_EQ(fsckcheck::fsck(cut->bytes, true).error, "")
          << "step " << k << " budget " << budget;
      // Bounds the loop should a commit never complete.
      ASSERT_LT(budget, 100000);
    }
  }
}

// ---- Hostile files ----

// A small sound file, with the sector of each thing the cases below damage.
struct Sample {
  Bytes bytes;
  // Sector numbers of the first FAT sector, the first directory sector and big's first sector.
  std::uint32_t fatSector = 0, dirSector = 0, bigStart = 0;
};

// Root holds storage s, with small (300 bytes) and big (5000), plus top (2000); only big exceeds
// the 4096-byte mini cutoff.
Sample makeSample() {
  auto file = std::make_shared<MemoryFile>();
  auto root = createInMemory(file, kWrite).value;
  auto s = root.createStorage(u"s", kWrite).value;
  writeStream(s, "small", pattern(300, 1));
  writeStream(s, "big", pattern(5000, 2));
  writeStream(root, "top", pattern(2000, 3));
  root.commit();
  root.release();
  s.release();
  Sample sample;
  sample.bytes = file->bytes;
  const std::uint8_t* h = sample.bytes.data();
  // The first header DIFAT slot names the first FAT sector.
  sample.fatSector = le::load32(h + kHeaderDifat);
  sample.dirSector = le::load32(h + kHeaderFirstDirSector);
  // Find "big" by name in the directory.
  for (std::size_t off = (sample.dirSector + 1) * 512; off + 128 <= (sample.dirSector + 2) * 512;
       off += 128)
    if (le::load16(h + off) == 'b' && le::load16(h + off + 2) == 'i')
      sample.bigStart = le::load32(h + off + kDirStartSector);
  return sample;
}

// The 512-byte header comes first, so sector n starts at byte (n + 1) * 512. Only ids 0 to 3, in
// the first directory sector, are reached this way.
std::size_t dirEntryOffset(const Sample& s, std::size_t id) {
  return (s.dirSector + 1) * 512 + id * 128;
}

// Opens, walks, reads and then changes and commits whatever the bytes hold; must never crash.
// Returns the first error met, or None.
Error exercise(const Bytes& bytes) {
  auto file = std::make_shared<MemoryFile>();
  file->bytes = bytes;
  file->maxBytes = std::size_t(64) << 20;
  Error first = Error::None;
  auto note = [&](Error e) {
    if (first == Error::None) first = e;
  };
  {
    auto root = openInMemory(file, kRead);
    if (!root) return root.error;
    std::vector<Storage> stack{root.value};
    // At most 1000 storages are visited, so a tree that leads back into itself cannot loop
    // forever.
    for (std::size_t visited = 0; !stack.empty() && visited < 1000; ++visited) {
      Storage st = stack.back();
      stack.pop_back();
      for (const EntryStat& e : st.enumerate()) {
        if (e.type == EntryType::Storage) {
          auto sub = st.openStorage(e.name, kRead);
          if (sub)
            stack.push_back(sub.value);
          else
            note(sub.error);
        } else {
          auto s = st.openStream(e.name, kRead);
          if (!s) {
            note(s.error);
            continue;
          }
          // A 64 KiB read from offset 0 and, below 16 MiB, a full read follow chains from their
          // start to their end.
          std::vector<std::uint8_t> head(65536);
          note(s.value.read(0, head.data(), head.size()).error);
          if (s.value.size() <= (1u << 24)) note(s.value.readAll().error);
        }
      }
    }
    // Damage that the reads did not meet, as counted by damageCount, still reports Corrupt.
    if (damageCount(root.value)) note(Error::Corrupt);
  }
  // The write pass opens the same bytes after the readers are gone. Its errors are ignored; only
  // crashes or hangs matter.
  auto root = openInMemory(file, kWrite);
  if (root) {
    auto s = root.value.createStream(u"new", kWrite);
    if (s) s.value.write(0, bytes.data(), std::min<std::size_t>(bytes.size(), 6000));
    for (const EntryStat& e : root.value.enumerate()) root.value.destroyElement(e.name);
    root.value.commit();
  }
  return first;
}

TEST(CompoundFileHostile, DamageIsRejectedOrReadInPart) {
  const Sample sample = makeSample();
  // The untouched sample must pass both exercise and the checker, or the cases below prove
  // nothing.
  ASSERT_EQ(exercise(sample.bytes), Error::None);
  ASSERT_EQ(fsckcheck::fsck(sample.bytes).error, "");
  // Byte offset of sector s's entry in the first FAT sector, which holds 128 entries.
  auto fatEntry = [&](std::uint32_t s) { return (sample.fatSector + 1) * 512 + 4 * s; };

  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::vector<Error> allowed;  // what exercise() may report
  };
  const Case cases[] = {
      {"bad signature", [](Bytes& b) { b[0] = 0; }, {Error::NotCompound}},
      {"sector shift 7",
       [](Bytes& b) { le::store16(b.data() + kHeaderSectorShift, 7); },
       {Error::NotCompound}},
      {"version 4 with 512-byte sectors",
       [](Bytes& b) { le::store16(b.data() + kHeaderMajorVersion, 4); },
       {Error::NotCompound}},
      {"header only", [](Bytes& b) { b.resize(512); }, {Error::Corrupt}},
      {"cut in the middle",
       [](Bytes& b) { b.resize(b.size() / 2); },
       {Error::Corrupt, Error::None}},
      {"FAT count huge",
       [](Bytes& b) { le::store32(b.data() + kHeaderFatSectorCount, 0x7FFFFFFF); },
       {Error::Corrupt}},
      {"FAT sector beyond the end",
       [](Bytes& b) { le::store32(b.data() + kHeaderDifat, 0x00FFFFFF); },
       {Error::Corrupt}},
      {"DIFAT loop",
       [](Bytes& b) {
         // Asks for 200 FAT sectors, more than the 109 header slots. The DIFAT chain starts at
         // sector 0, which already holds the FAT.
         le::store32(b.data() + kHeaderFatSectorCount, 200);
         le::store32(b.data() + kHeaderDifatCount, 2);
         le::store32(b.data() + kHeaderFirstDifat, 0);
       },
       {Error::Corrupt}},
      {"directory chain loops",
       [&](Bytes& b) { le::store32(b.data() + fatEntry(sample.dirSector), sample.dirSector); },
       {Error::None, Error::Corrupt}},
      {"stream chain loops",
       [&](Bytes& b) { le::store32(b.data() + fatEntry(sample.bigStart), sample.bigStart); },
       {Error::Corrupt}},
      {"stream chain leaves the file",
       [&](Bytes& b) { le::store32(b.data() + fatEntry(sample.bigStart), 0x00FFFFF0); },
       {Error::Corrupt}},
      {"stream size beyond the file",
       [&](Bytes& b) {
         // Only the first four entries are scanned; every stream among them claims nearly 2 GiB.
         for (std::size_t id = 0; id < 4; ++id)
           if (b[dirEntryOffset(sample, id) + kDirType] == kTypeStream)
             le::store32(b.data() + dirEntryOffset(sample, id) + kDirStreamSize, 0x7FFFFFF0);
       },
       {Error::Corrupt}},
      {"root is not a root",
       [&](Bytes& b) { b[dirEntryOffset(sample, 0) + kDirType] = kTypeStorage; },
       {Error::Corrupt}},
      {"storage is its own child",
       [&](Bytes& b) {
         // Every storage in the first sector, other than the root, names itself as child.
         for (std::size_t id = 1; id < 4; ++id)
           if (b[dirEntryOffset(sample, id) + kDirType] == kTypeStorage)
             le::store32(b.data() + dirEntryOffset(sample, id) + kDirChild,
                         static_cast<std::uint32_t>(id));
       },
       {Error::Corrupt}},
      {"child is the root",
       [&](Bytes& b) { le::store32(b.data() + dirEntryOffset(sample, 1) + kDirLeft, 0); },
       {Error::Corrupt}},
      {"links out of range",
       [&](Bytes& b) {
         // Right sibling 65536 on entries 1 to 3, far past the few entries this directory holds.
         for (std::size_t id = 1; id < 4; ++id)
           le::store32(b.data() + dirEntryOffset(sample, id) + kDirRight, 0x10000);
       },
       {Error::Corrupt}},
      {"mini stream beyond the file",
       [&](Bytes& b) {
         // The root's size is the mini stream's; 1 GiB is far beyond this file.
         le::store32(b.data() + dirEntryOffset(sample, 0) + kDirStreamSize, 0x40000000);
       },
       {Error::Corrupt}},
      {"no mini FAT",
       [](Bytes& b) { le::store32(b.data() + kHeaderMiniFatCount, 0); },
       {Error::Corrupt}},
      {"mini FAT count huge",
       [](Bytes& b) { le::store32(b.data() + kHeaderMiniFatCount, 0x10000000); },
       {Error::Corrupt}},
      {"name length odd and long",
       [&](Bytes& b) {
         // Sets an odd length of 0xFFFF on the first four entries, past the 64-byte name field.
         for (std::size_t id = 0; id < 4; ++id)
           le::store16(b.data() + dirEntryOffset(sample, id) + kDirNameLength, 0xFFFF);
       },
       {Error::None, Error::Corrupt}},
  };
  for (const Case& c : cases) {
    Bytes damaged = sample.bytes;
    c.damage(damaged);
    // exercise must return one of the allowed errors; a crash or hang fails the whole run.
    const Error e = exercise(damaged);
    EXPECT_THAT(c.allowed, testing::Contains(e)) << c.what << ": " << errorName(e);
  }
}

// The walk over the whole file finds damage that opening does not reach (a stream's chain is read
// only when the stream is, a lost element never), and a writer's walk changes nothing in the file.
TEST(CompoundFileHostile, TheStructureCheckFindsDamageAnywhereAndWritesNothing) {
  const Sample sample = makeSample();
  // Opens in the given mode and runs checkStructure. When after is given, it hands back the bytes
  // as they stand once the handle is gone.
  auto check = [](const Bytes& bytes, OpenMode mode, Bytes* after = nullptr) {
    auto file = std::make_shared<MemoryFile>();
    file->bytes = bytes;
    StructureReport report;
    {
      auto root = openInMemory(file, mode);
      EXPECT_TRUE(root) << errorName(root.error);
      if (root) report = checkStructure(root.value);
    }
    if (after) *after = file->bytes;
    return report;
  };
  const StructureReport sound = check(sample.bytes, kRead);
  // One storage, s, and three streams: small, big and top.
  EXPECT_TRUE(sound.sound());
  EXPECT_EQ(sound.storages, 1u);
  EXPECT_EQ(sound.streams, 3u);

  auto fatEntry = [&](std::uint32_t s) { return (sample.fatSector + 1) * 512 + 4 * s; };
  // The sector of the directory that holds entries 4 to 7.
  auto secondDirSector = [&](const Bytes& b) {
    // The FAT entry of the first directory sector names the next sector in its chain.
    return le::load32(b.data() + fatEntry(sample.dirSector));
  };
  // The directory entry of `name`.
  auto entry = [&](const Bytes& b, const std::u16string& name) {
    for (std::size_t id = 0; id < 8; ++id) {
      const std::size_t at =
          id < 4 ? dirEntryOffset(sample, id) : (secondDirSector(b) + 1) * 512 + (id - 4) * 128;
      std::u16string n;
      // The length counts bytes including the 2-byte terminator, so k stops before it.
      for (std::size_t k = 0; k + 2 < le::load16(b.data() + at + kDirNameLength); k += 2)
        n.push_back(static_cast<char16_t>(le::load16(b.data() + at + k)));
      if (n == name) return at;
    }
    ADD_FAILURE() << "no entry " << fromName(name);
    // After a failure, entry 0's offset keeps the damage inside the file.
    return dirEntryOffset(sample, 0);
  };
  const struct {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"the root's tree links out of range: no storage is readable",
       [&](Bytes& b) { le::store32(b.data() + dirEntryOffset(sample, 0) + kDirChild, 0x10000); }},
      {"a storage's tree holds the storage itself",
       [&](Bytes& b) {
         const std::size_t s = entry(b, u"s");
         // The storage's child becomes its own id, counted from entry 0 at 128 bytes an entry.
         le::store32(b.data() + s + kDirChild,
                     static_cast<std::uint32_t>((s - dirEntryOffset(sample, 0)) / 128));
       }},
      {"a stream's chain loops",
       [&](Bytes& b) { le::store32(b.data() + fatEntry(sample.bigStart), sample.bigStart); }},
      {"a stream's chain ends early",
       [&](Bytes& b) { le::store32(b.data() + fatEntry(sample.bigStart), kEndOfChain); }},
      {"a stream's chain leaves the file",
       [&](Bytes& b) { le::store32(b.data() + fatEntry(sample.bigStart), 0x00FFFFF0); }},
      {"two streams share mini sectors",
       [&](Bytes& b) {
         // small now starts where top does; both are mini, so two chains share mini sectors.
         le::store32(b.data() + entry(b, u"small") + kDirStartSector,
                     le::load32(b.data() + entry(b, u"top") + kDirStartSector));
       }},
      {"an element that no storage reaches",
       [&](Bytes& b) {
         const std::size_t lost = (secondDirSector(b) + 1) * 512 + 128;  // entry 5: free
         const std::u16string name = u"lost";
         for (std::size_t k = 0; k < name.size(); ++k)
           le::store16(b.data() + lost + 2 * k, name[k]);
         le::store16(b.data() + lost + kDirNameLength,
                     static_cast<std::uint16_t>(2 * (name.size() + 1)));
         // Typed as an empty stream, the entry is well formed on its own, and only a full walk
         // finds that no tree links to it.
         b[lost + kDirType] = kTypeStream;
         le::store32(b.data() + lost + kDirStartSector, kEndOfChain);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = sample.bytes;
    c.damage(damaged);
    // An independent reader objects too: the case is real damage, not a quirk of the engine.
    EXPECT_NE(fsckError(damaged), "");
    // Both a reader and a writer must see the damage. The writer's open and check must leave the
    // bytes exactly as they were.
    EXPECT_FALSE(check(damaged, kRead).sound());
    Bytes after;
    EXPECT_FALSE(check(damaged, kWrite, &after).sound());
    EXPECT_EQ(after, damaged);
  }
}

TEST(CompoundFileFormat, ReadsVersion4Files) {
  // Built by hand: sector 0 FAT, 1 directory, 2 mini FAT, 3 mini stream, 4-5 a 5000-byte stream.
  constexpr std::size_t ss = 4096;
  // Seven 4096-byte blocks: the header block, then sectors 0 to 5, so sector n starts at (n + 1) *
  // 4096.
  Bytes b(7 * ss, 0);
  std::uint8_t* h = b.data();
  std::memcpy(h, kSignature, 8);
  le::store16(h + kHeaderMinorVersion, kMinorVersion);
  le::store16(h + kHeaderMajorVersion, 4);
  le::store16(h + kHeaderByteOrder, kByteOrderMark);
  // Shift 12 gives 4096-byte sectors, and mini shift 6 gives 64-byte mini sectors.
  le::store16(h + kHeaderSectorShift, 12);
  le::store16(h + kHeaderMiniSectorShift, 6);
  le::store32(h + kHeaderDirSectorCount, 1);
  le::store32(h + kHeaderFatSectorCount, 1);
  le::store32(h + kHeaderFirstDirSector, 1);
  le::store32(h + kHeaderMiniCutoff, 4096);
  le::store32(h + kHeaderFirstMiniFat, 2);
  le::store32(h + kHeaderMiniFatCount, 1);
  le::store32(h + kHeaderFirstDifat, kEndOfChain);
  // Only the first DIFAT slot is used, for the single FAT sector, sector 0.
  for (std::size_t i = 0; i < 109; ++i)
    le::store32(h + kHeaderDifat + 4 * i, i == 0 ? 0 : kFreeSector);
  // Filled with 0xFF bytes first, so entries not set below read as all ones.
  std::memset(b.data() + ss, 0xFF, ss);  // FAT
  std::uint8_t* fat = b.data() + ss;
  // Sector 0 is marked as FAT, and sectors 1 to 3 are one-sector chains. Sector 4 links to 5 for
  // the 5000-byte stream, which needs two sectors.
  const std::uint32_t fatValues[] = {kFatSector,  kEndOfChain, kEndOfChain,
                                     kEndOfChain, 5,           kEndOfChain};
  for (std::size_t i = 0; i < 6; ++i) le::store32(fat + 4 * i, fatValues[i]);
  // The mini FAT lives in sector 2. Mini sector 0 links to 1, which ends small's chain: 100 bytes
  // take two 64-byte mini sectors.
  std::uint8_t* miniFat = b.data() + 3 * ss;
  std::memset(miniFat, 0xFF, ss);
  le::store32(miniFat, 1);
  le::store32(miniFat + 4, kEndOfChain);
  // Writes entry id into sector 1 with an ASCII name widened to UTF-16, its byte length including
  // the terminator, black colour and no left sibling.
  auto entry = [&](std::size_t id, const char* name, std::uint8_t type, std::uint32_t child,
                   std::uint32_t right, std::uint32_t start, std::uint64_t size) {
    std::uint8_t* p = b.data() + 2 * ss + id * 128;
    std::size_t n = std::strlen(name);
    for (std::size_t i = 0; i < n; ++i) le::store16(p + 2 * i, static_cast<std::uint8_t>(name[i]));
    le::store16(p + kDirNameLength, static_cast<std::uint16_t>((n + 1) * 2));
    p[kDirType] = type;
    p[kDirColor] = kBlack;
    le::store32(p + kDirLeft, kNoStream);
    le::store32(p + kDirRight, right);
    le::store32(p + kDirChild, child);
    le::store32(p + kDirStartSector, start);
    le::store64(p + kDirStreamSize, size);
  };
  // The root's child is big, and big's right sibling is small. The root's own stream, in sector 3,
  // is the 128-byte mini stream.
  entry(0, "Root Entry", kTypeRoot, 1, kNoStream, 3, 128);
  entry(1, "big", kTypeStream, kNoStream, 2, 4, 5000);
  entry(2, "small", kTypeStream, kNoStream, kNoStream, 0, 100);
  // small turns red, so big is a black node with one red child.
  b[2 * ss + 2 * 128 + kDirColor] = kRed;
  // Unused entries fill the rest of the 4096-byte directory sector, 32 entries in all.
  for (std::size_t i = 3; i < 32; ++i) entry(i, "", kTypeUnused, kNoStream, kNoStream, 0, 0);
  const Bytes big = pattern(5000, 4), small = pattern(100, 5);
  std::copy(big.begin(), big.end(), b.begin() + 5 * ss);
  // small's bytes go to mini sector 0, at the start of the mini stream in sector 3.
  std::copy(small.begin(), small.end(), b.begin() + 4 * ss);
  ASSERT_EQ(fsckcheck::fsck(b).error, "");

  auto file = std::make_shared<MemoryFile>();
  file->bytes = b;
  auto root = openInMemory(file, kRead);
  ASSERT_TRUE(root) << errorName(root.error);
  EXPECT_EQ(readStream(root.value, "big"), big);
  EXPECT_EQ(readStream(root.value, "small"), small);
  EXPECT_EQ(root.value.enumerate().size(), 2u);
  EXPECT_EQ(damageCount(root.value), 0u);
  // Version 4 files open for reading only; a write open gives Unsupported.
  EXPECT_EQ(openInMemory(file, kWrite).error, Error::Unsupported);
}

TEST(CompoundFileFormat, SiblingOrderIsLengthThenUpperCase) {
  struct Case {
    std::u16string a, b;
    int expected;
  };
  // Shorter names sort first whatever their letters. Equal lengths compare upper-cased, so case
  // alone never orders two names.
  const Case cases[] = {
      {u"z", u"aa", -1},  {u"abc", u"ABC", 0},       {u"a", u"B", -1},
      {u"_", u"a", 1},  // '_' sorts after 'A'
      {u"-1", u"10", -1}, {u"\u00e9", u"\u00c9", 0}, {u"\u0430", u"\u0410", 0},
  };
  // '_' is 0x5F, above 'A' at 0x41, and '-' is 0x2D, below '1' at 0x31. The accented and Cyrillic
  // pairs differ only in case and compare equal.
  for (const Case& c : cases)
    EXPECT_EQ(compareNames(c.a, c.b), c.expected) << fromName(c.a) << " " << fromName(c.b);
  // toName and fromName convert between UTF-8 and UTF-16. A character beyond U+FFFF becomes a
  // surrogate pair and comes back as four UTF-8 bytes.
  EXPECT_EQ(toName("a\xc3\xa9"), u"a\u00e9");
  EXPECT_EQ(fromName(u"a\u00e9\U0001F600"), "a\xc3\xa9\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace corvane8::cfb
