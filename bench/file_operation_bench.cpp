// The file operation against the system's own tools, as ratios measured in one run:
//   copying a folder of 300 photos to another file system (/dev/shm) against `cp -a`;
//   copying it on the work folder's own disk against `cp -a` and `cp -a` with one `sync -f` (the
//   cost of syncing each copy before it takes its name; not held to the goal below);
//   moving that folder to another file system against `mv` (our move syncs each copy before it
//   removes the source; that cost is in our figure);
//   deleting a folder of 10,000 small files against `rm -r`.
// Goal: at most 1.3 for each. Both sides do the same work: the same source files, the same
// destination, one tool process for the whole folder, the source read once beforehand so that
// both find it cached, and a `sync` before every timed step so that neither pays for the other's
// writes. One untimed pass checks that both copies hold the same bytes and modification times.
// Each side runs five times, alternating; the medians are compared.
//
//   file_operation_bench [work folder, default /tmp]

#include "platform/file_operation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using corvane8::FileOperation;
using corvane8::FileOpKind;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPhotos = 300;
constexpr std::size_t kPhotoBytes = 400 * 1024;
constexpr int kSmallFiles = 10000;
constexpr int kRuns = 5;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int shell(const std::string& command) { return std::system(command.c_str()); }

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The two copies hold the same files with the same bytes and modification times.
bool sameCopies(const fs::path& a, const fs::path& b) {
  if (shell("diff -r " + quoted(a) + " " + quoted(b) + " > /dev/null") != 0) return false;
  int files = 0;
  for (const auto& e : fs::directory_iterator(a)) {
    const fs::path other = b / e.path().filename();
    if (!fs::exists(other) || fs::last_write_time(e.path()) != fs::last_write_time(other))
      return false;
    ++files;
  }
  return files == kPhotos;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = fs::path(argc > 1 ? argv[1] : "/tmp") / "corvane8-fileop-bench";
  const fs::path shm = "/dev/shm/corvane8-fileop-bench";
  fs::remove_all(work);
  fs::remove_all(shm);
  fs::create_directories(work / "photos");
  fs::create_directories(shm);

  std::mt19937 random(7);
  std::string bytes(kPhotoBytes, '\0');
  for (int i = 0; i < kPhotos; ++i) {
    for (char& c : bytes) c = static_cast<char>(random());
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
    writeFile(work / "photos" / name, bytes);
  }

  // Read once, so that every timed copy finds the source in the page cache.
  shell("cat " + quoted(work / "photos") + "/* > /dev/null");
  fs::create_directories(shm / "a");
  fs::create_directories(shm / "b");
  if (shell("cp -a " + quoted(work / "photos") + " " + quoted(shm / "a")) != 0) return 1;
  if (!FileOperation({FileOpKind::Copy, {work / "photos"}, shm / "b"}).run().ok()) return 1;
  if (!sameCopies(shm / "a/photos", shm / "b/photos")) {
    std::fprintf(stderr, "the two copies differ\n");
    return 1;
  }
  fs::remove_all(shm / "a");
  fs::remove_all(shm / "b");

  std::vector<double> ours;
  std::vector<double> floor;
  for (int run = 0; run < kRuns; ++run) {
    fs::remove_all(shm / "photos");
    shell("sync");
    auto t0 = Clock::now();
    if (shell("cp -a " + quoted(work / "photos") + " " + quoted(shm)) != 0) return 1;
    floor.push_back(ms(Clock::now() - t0));
    fs::remove_all(shm / "photos");
    shell("sync");
    t0 = Clock::now();
    if (!FileOperation({FileOpKind::Copy, {work / "photos"}, shm}).run().ok()) return 1;
    ours.push_back(ms(Clock::now() - t0));
  }
  const double copyOurs = median(ours);
  const double copyFloor = median(floor);
  std::printf("copy %d photos of %zu KB to /dev/shm: %.1f ms, cp -a %.1f ms, ratio %.2f\n", kPhotos,
              kPhotoBytes / 1024, copyOurs, copyFloor, copyOurs / copyFloor);

  // The same copy onto the work folder's own disk, where syncing costs what it costs: our copy
  // syncs every file before renaming it into place and its folder after; `cp -a` syncs nothing,
  // and `cp -a` followed by one `sync -f` of that file system is the cheapest copy that is as
  // durable at its end.
  const fs::path onDisk = work / "copies";
  std::vector<double> floorSynced;
  ours.clear();
  floor.clear();
  for (int run = 0; run < kRuns; ++run) {
    fs::remove_all(onDisk);
    fs::create_directories(onDisk);
    shell("sync");
    auto t0 = Clock::now();
    if (shell("cp -a " + quoted(work / "photos") + " " + quoted(onDisk)) != 0) return 1;
    floor.push_back(ms(Clock::now() - t0));
    fs::remove_all(onDisk / "photos");
    shell("sync");
    t0 = Clock::now();
    if (shell("cp -a " + quoted(work / "photos") + " " + quoted(onDisk) + " && sync -f " +
              quoted(onDisk)) != 0)
      return 1;
    floorSynced.push_back(ms(Clock::now() - t0));
    fs::remove_all(onDisk / "photos");
    shell("sync");
    t0 = Clock::now();
    if (!FileOperation({FileOpKind::Copy, {work / "photos"}, onDisk}).run().ok()) return 1;
    ours.push_back(ms(Clock::now() - t0));
  }
  fs::remove_all(onDisk);
  std::printf(
      "copy %d photos on the same disk: %.1f ms, cp -a %.1f ms (ratio %.2f), cp -a && sync -f "
      "%.1f ms (ratio %.2f)\n",
      kPhotos, median(ours), median(floor), median(ours) / median(floor), median(floorSynced),
      median(ours) / median(floorSynced));

  // Moves: each run moves a fresh copy of the photos (made untimed, then synced) away.
  ours.clear();
  floor.clear();
  const auto freshSource = [&] {
    fs::remove_all(shm / "photos");
    fs::remove_all(work / "moving");
    fs::create_directories(work / "moving");
    if (shell("cp -a " + quoted(work / "photos") + " " + quoted(work / "moving")) != 0)
      return false;
    shell("sync");
    return true;
  };
  for (int run = 0; run < kRuns; ++run) {
    if (!freshSource()) return 1;
    auto t0 = Clock::now();
    if (shell("mv " + quoted(work / "moving/photos") + " " + quoted(shm)) != 0) return 1;
    floor.push_back(ms(Clock::now() - t0));
    if (!freshSource()) return 1;
    t0 = Clock::now();
    if (!FileOperation({FileOpKind::Move, {work / "moving/photos"}, shm}).run().ok()) return 1;
    ours.push_back(ms(Clock::now() - t0));
    if (fs::exists(work / "moving/photos")) return 1;
  }
  const double moveOurs = median(ours);
  const double moveFloor = median(floor);
  std::printf("move %d photos to /dev/shm: %.1f ms, mv %.1f ms, ratio %.2f\n", kPhotos, moveOurs,
              moveFloor, moveOurs / moveFloor);

  ours.clear();
  floor.clear();
  const auto makeSmall = [&](const fs::path& folder) {
    fs::create_directories(folder);
    for (int i = 0; i < kSmallFiles; ++i) writeFile(folder / ("f" + std::to_string(i)), "small");
  };
  for (int run = 0; run < kRuns; ++run) {
    makeSmall(work / "small");
    shell("sync");
    auto t0 = Clock::now();
    if (shell("rm -r " + quoted(work / "small")) != 0) return 1;
    floor.push_back(ms(Clock::now() - t0));
    makeSmall(work / "small");
    shell("sync");
    t0 = Clock::now();
    if (!FileOperation({FileOpKind::Delete, {work / "small"}, {}}).run().ok()) return 1;
    ours.push_back(ms(Clock::now() - t0));
  }
  const double delOurs = median(ours);
  const double delFloor = median(floor);
  std::printf("delete %d small files: %.1f ms, rm -r %.1f ms, ratio %.2f\n", kSmallFiles, delOurs,
              delFloor, delOurs / delFloor);

  fs::remove_all(work);
  fs::remove_all(shm);
  return 0;
}
