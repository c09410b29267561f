// Renaming 10,000 files with the batch dialog's run, the thumbnail cache following, against the
// floor: a plain loop of rename(2) over the same number of files. Both run in one process on the
// same file system, the best of several rounds each, and the ratio is printed.
//
//   batch_rename [FOLDER_UNDER] [COUNT]
//
// The goal is a ratio of at most 2.

#include "batch/file_ops.h"
#include "thumbs/cache_file.h"
#include "thumbs/native_name.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdio.h>

namespace {

namespace fs = std::filesystem;
using namespace corvane8;
using Clock = std::chrono::steady_clock;

std::string nameOf(int i) {
  char b[32];
  // Zero-padded to five digits, so 42 becomes "IMG_00042.jpg". Counts above 99999 give wider
  // names.
  std::snprintf(b, sizeof b, "IMG_%05d.jpg", i);
  return b;
}

void makeFiles(const fs::path& dir, int count) {
  // Every round starts from an emptied folder. Each file holds its own index as text.
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (int i = 0; i < count; ++i) std::ofstream(dir / nameOf(i)) << i;
}

// A host with no window behind it. The main list is `rows`, and renameMainRow writes the new name
// into the row whose index is the tag. Each row is built with its tag equal to its position.
class Host : public FileOpsHost {
 public:
  std::vector<MainRow> rows;
  std::string folder;
  QString cache;
  std::vector<MainRow> mainRows() const override { return rows; }
  std::string currentFolder() const override { return folder; }
  QString cacheDir() const override { return cache; }
  Settings settings() const override { return {}; }
  int thumbWidth() const override { return 72; }
  int thumbHeight() const override { return 54; }
  void renameMainRow(int tag, const std::string& n) override { rows[std::size_t(tag)].name = n; }
  void redrawThumbs() override {}
  void enableFileTools(bool) override {}
};

// Answers no to every question and counts only rename failures, which the round checks after the
// run.
class Prompts : public FileOpsPrompts {
 public:
  int failures = 0;
  bool askCreateFolder(const QString&) override { return false; }
  void invalidLocation(const QString&, const QString&) override {}
  void renameFailed(const QString&) override { ++failures; }
  QString chooseFolder(const QString&) override { return {}; }
};

// Only the rename loop is timed; making the files is not. Any failed rename aborts, so a broken
// round never reports a time.
double floorRound(const fs::path& dir, int count) {
  makeFiles(dir, count);
  const auto t0 = Clock::now();
  for (int i = 0; i < count; ++i) {
    const std::string from = (dir / nameOf(i)).string();
    const std::string to = (dir / ("new_" + nameOf(i))).string();
    if (::rename(from.c_str(), to.c_str()) != 0) std::abort();
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double batchRound(const fs::path& dir, const fs::path& cacheDir, int count) {
  makeFiles(dir, count);
  fs::remove_all(cacheDir);
  fs::create_directories(cacheDir);
  Host host;
  host.folder = dir.string();
  host.cache = QString::fromStdString(cacheDir.string());
  {
    // Every file has a thumbnail in the cache, as after a thumbnail job over the folder.
    ThumbCache cache;
    cache.setCacheDir(host.cache);
    if (!cache.CreateCacheRoot(CacheMode::Renderer) ||
        !cache.CreateFolderStorage(FolderKey(cacheTextOf(host.folder)), CacheMode::Renderer))
      std::abort();
    const std::string bytes(2500, 'x');
    for (int i = 0; i < count; ++i)
      cache.WriteThumb(QString::fromStdString(nameOf(i)),
                       reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    cache.Commit();
    cache.Release();
  }
  // The last field is the tag that renameMainRow indexes by, equal here to the row position.
  for (int i = 0; i < count; ++i) host.rows.push_back({nameOf(i), "", "", true, i});
  Prompts prompts;
  FileOps ops(host, prompts);
  ops.openRename();
  // Five "#" after "new_IMG_" give names of the form "new_IMG_" plus five digits. The round checks
  // afterwards that the last file's expected name exists.
  ops.ApplyTemplateText("new_IMG_#####.jpg");
  // Only ok() is timed; opening the rename page and applying the template fall outside it.
  const auto t0 = Clock::now();
  ops.ok();
  const double took = std::chrono::duration<double>(Clock::now() - t0).count();
  if (prompts.failures != 0 || !fs::exists(dir / ("new_" + nameOf(count - 1)))) std::abort();
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const fs::path under = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  // atoi gives 0 for text that is not a number.
  const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
  const fs::path dir = under / "corvane8-rename-bench";
  const fs::path cacheDir = under / "corvane8-rename-bench-cache";
  double floor = 1e9, batch = 1e9;
  // Each round rebuilds the same folder for both sides. Keeping the minimum reports the best of
  // three for each.
  for (int round = 0; round < 3; ++round) {
    floor = std::min(floor, floorRound(dir, count));
    batch = std::min(batch, batchRound(dir, cacheDir, count));
  }
  fs::remove_all(dir);
  fs::remove_all(cacheDir);
  std::printf("renaming %d files, best of 3\n", count);
  std::printf("loop of rename(2)            %8.3f s\n", floor);
  std::printf("batch rename, cache follows  %8.3f s   ratio %.2f (goal <= 2)\n", batch,
              batch / floor);
  return 0;
}
