// The order of the system calls that put a user's file in place, watched under strace: the data
// is synced before the rename that gives the file its name, and the folder after it, on every road
// that writes one (tests/sync_order_probe.cpp walks them all).

#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace corvane8 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// One traced call that matters here, in the order its thread made it.
struct Call {
  std::string name;                // openat, fsync, rename, unlink, ...
  std::vector<std::string> paths;  // the quoted paths among its arguments
  std::string args;
  long result = -1;
};

std::vector<Call> readTrace(const fs::path& file) {
  static const std::regex line(R"(^(\w+)\((.*)\)\s+=\s+(-?\d+))");
  static const std::regex quoted(R"re("((?:[^"\\]|\\.)*)")re");
  std::vector<Call> calls;
  std::ifstream in(file);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (!std::regex_search(text, m, line)) continue;
    Call call{m[1], {}, m[2], std::stol(m[3])};
    for (auto it = std::sregex_iterator(call.args.begin(), call.args.end(), quoted);
         it != std::sregex_iterator(); ++it)
      call.paths.push_back((*it)[1]);
    calls.push_back(std::move(call));
  }
  return calls;
}

bool isTemporary(const std::string& path) {
  return fs::path(path).filename().string().rfind(".corvane8-part-", 0) == 0;
}

// What one thread's trace shows about each file it put in place under a final name.
struct Placed {
  bool dataSynced = false;    // an fsync of the renamed file's descriptor came before the rename
  bool folderSynced = false;  // an fsync of its folder came after the rename
  std::size_t renamedAt = 0;  // position in the trace
  std::size_t folderSyncedAt = 0;
};

struct ThreadTrace {
  std::map<std::string, Placed> placed;        // by final path
  std::map<std::string, std::size_t> removed;  // source path to the position of its unlink
};

ThreadTrace followTrace(const std::vector<Call>& calls) {
  ThreadTrace out;
  std::map<long, std::string> open;  // descriptor to path
  std::set<std::string> synced;      // paths whose data reached the disk
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& c = calls[i];
    if (c.result < 0) continue;
    if (c.name == "openat" && !c.paths.empty()) {
      open[c.result] = c.paths[0];
    } else if (c.name == "close") {
      open.erase(std::atol(c.args.c_str()));
    } else if (c.name == "fsync" || c.name == "fdatasync") {
      const auto fd = open.find(std::atol(c.args.c_str()));
      if (fd == open.end()) continue;
      synced.insert(fd->second);
      for (auto& [path, p] : out.placed) {
        if (!p.folderSynced && fs::path(path).parent_path() == fs::path(fd->second)) {
          p.folderSynced = true;
          p.folderSyncedAt = i;
        }
      }
    } else if ((c.name == "rename" || c.name == "renameat" || c.name == "renameat2") &&
               c.paths.size() == 2) {
      const std::string& from = c.paths[0];
      const std::string& to = c.paths[1];
      if (synced.count(from)) synced.insert(to);
      if (!isTemporary(to)) out.placed[to] = {synced.count(from) > 0, false, i, 0};
    } else if ((c.name == "unlink" || c.name == "unlinkat") && !c.paths.empty()) {
      out.removed[c.paths.back()] = i;
    }
  }
  return out;
}

fs::path probeProgram() { return CORVANE8_SYNC_PROBE; }

std::string strace() {
  for (const char* candidate : {"/usr/bin/strace", "/bin/strace"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return {};
}

TEST(SyncOrder, EveryWriterSyncsTheDataBeforeTheRenameAndTheFolderAfter) {
  const std::string tracer = strace();
  if (tracer.empty()) GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh has it)";
  TempDir work;
  // A folder move is watched when a second file system is at hand.
  std::string other;
  struct stat a {
  }, b{};
  if (::stat(work.path().c_str(), &a) == 0 && ::stat("/dev/shm", &b) == 0 && a.st_dev != b.st_dev)
    other = "/dev/shm";
  TempDir elsewhere(other.empty() ? fs::temp_directory_path() : fs::path(other));
  const fs::path traces = work / "traces";
  fs::create_directory(traces);
  const fs::path files = work / "files";
  fs::create_directory(files);

  std::vector<std::string> args = {tracer,
                                   "-ff",
                                   "-qq",
                                   "-s",
                                   "4096",
                                   "-e",
                                   "trace=openat,close,fsync,fdatasync,rename,renameat,renameat2,"
                                   "unlink,unlinkat",
                                   "-o",
                                   (traces / "t").string(),
                                   probeProgram().string(),
                                   files.string()};
  if (!other.empty()) args.push_back(elsewhere.path().string());
  // LeakSanitizer cannot work under ptrace: the probe runs without it.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
  env.emplace_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // strace that may not trace (ptrace refused in a container) writes no trace at all.
  if (WEXITSTATUS(status) != 0 && fs::is_empty(traces))
    GTEST_SKIP() << "strace could not trace the probe (exit status " << WEXITSTATUS(status) << ")";
  ASSERT_EQ(WEXITSTATUS(status), 0) << "a write of the probe failed";

  std::map<std::string, Placed> placed;
  std::map<std::string, std::size_t> removed;
  std::size_t threads = 0;
  for (const auto& e : fs::directory_iterator(traces)) {
    const ThreadTrace t = followTrace(readTrace(e.path()));
    ++threads;
    for (const auto& [path, p] : t.placed) placed[path] = p;
    if (!t.removed.empty()) {
      for (const auto& [path, at] : t.removed) removed[path] = at;
    }
  }
  ASSERT_GT(threads, 0u);

  std::vector<fs::path> expected = {files / "whole.bin", files / "saved.jpg",
                                    files / "converted.png", files / "copies/a.jpg",
                                    files / "copies/link.jpg"};
  const fs::path trip = elsewhere / "Trip";
  if (!other.empty()) {
    expected.push_back(trip / "b.jpg");
    expected.push_back(trip / "inner/c.jpg");
  }
  for (const fs::path& target : expected) {
    SCOPED_TRACE(target.string());
    const auto p = placed.find(target.string());
    ASSERT_NE(p, placed.end()) << "not put in place by a rename";
    // A link has no data of its own; its name is what the folder sync keeps.
    if (!fs::is_symlink(target)) {
      EXPECT_TRUE(p->second.dataSynced) << "renamed before its data was synced";
    }
    EXPECT_TRUE(p->second.folderSynced) << "its folder was not synced after the rename";
  }

  if (!other.empty()) {
    // The folder moved to another file system loses its sources only after every copy of it is
    // in place and on disk (same thread: the operation's).
    std::size_t lastPlaced = 0;
    for (const fs::path& f : {trip / "b.jpg", trip / "inner/c.jpg"})
      lastPlaced = std::max(
          lastPlaced, std::max(placed[f.string()].renamedAt, placed[f.string()].folderSyncedAt));
    for (const fs::path& source : {files / "Trip/b.jpg", files / "Trip/inner/c.jpg"}) {
      SCOPED_TRACE(source.string());
      const auto r = removed.find(source.string());
      ASSERT_NE(r, removed.end());
      EXPECT_GT(r->second, lastPlaced) << "a source went before the whole folder had arrived";
    }
  }
}

}  // namespace
}  // namespace corvane8
