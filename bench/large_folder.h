#pragma once
// The benchmarks' folder of 100,000 photos, and the floor of reading a folder: readdir and a stat
// of every entry.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

inline constexpr int kLargeFolder = 100'000;

// Made once under $BENCH_DIR (default /tmp) and kept: tiny files with names in no particular
// order and of mixed case, as cameras and phones write them.
inline const std::string& largeFolder() {
  namespace fs = std::filesystem;
  static const std::string f = [] {
    const char* base = std::getenv("BENCH_DIR");
    const fs::path folder = fs::path(base && *base ? base : "/tmp") / "corvane8-listing-100000";
    const fs::path done = fs::path(folder.string() + ".complete");
    if (fs::exists(done)) return folder.string();
    fs::remove_all(folder);
    fs::create_directories(folder);
    char name[40];
    for (int i = 0; i < kLargeFolder; ++i) {
      const int n = static_cast<int>((static_cast<std::int64_t>(i) * 7919) % kLargeFolder);
      std::snprintf(name, sizeof name, i % 3 ? "IMG_%06d.jpg" : "dsc%06d.JPG", n);
      std::ofstream(folder / name, std::ios::binary) << n;
    }
    std::ofstream(done) << kLargeFolder << " entries\n";
    return folder.string();
  }();
  return f;
}

// Reads every entry and stats it; the entries read, or -1 when the folder cannot be read.
// `bytes` takes the sizes, so that the work cannot be left out.
inline std::int64_t readdirStat(const std::string& dir, std::int64_t& bytes) {
  DIR* d = opendir(dir.c_str());
  if (!d) return -1;
  const int fd = dirfd(d);
  std::int64_t entries = 0;
  bytes = 0;
  while (const dirent* e = readdir(d)) {
    struct stat st;
    if (fstatat(fd, e->d_name, &st, 0) == 0) bytes += st.st_size;
    ++entries;
  }
  closedir(d);
  return entries;
}

}  // namespace bench
