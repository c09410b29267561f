// The file operation against the system's own tools, as ratios measured in one run:
//   copying a folder of 300 photos to another file system (/dev/shm) against `cp -a`;
//   deleting a folder of 10,000 small files against `rm -r`.
// Goal: at most 1.3 for both. Each side runs five times, alternating; the medians are compared.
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

  std::vector<double> ours;
  std::vector<double> floor;
  for (int run = 0; run < kRuns; ++run) {
    fs::remove_all(shm / "photos");
    auto t0 = Clock::now();
    if (shell("cp -a " + quoted(work / "photos") + " " + quoted(shm)) != 0) return 1;
    floor.push_back(ms(Clock::now() - t0));
    fs::remove_all(shm / "photos");
    t0 = Clock::now();
    if (!FileOperation({FileOpKind::Copy, {work / "photos"}, shm}).run().ok()) return 1;
    ours.push_back(ms(Clock::now() - t0));
  }
  const double copyOurs = median(ours);
  const double copyFloor = median(floor);
  std::printf("copy %d photos of %zu KB to /dev/shm: %.1f ms, cp -a %.1f ms, ratio %.2f\n", kPhotos,
              kPhotoBytes / 1024, copyOurs, copyFloor, copyOurs / copyFloor);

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
