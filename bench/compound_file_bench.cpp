// The compound file against the floor of plain file I/O, measured in the same run:
//   WriteThumbs  10,000 thumbnails of 2-8 KB into one storage and a commit, against the same bytes
//                written one after another into a plain file with one fdatasync (ratio ≤ 2 wanted)
//   ReadThumbs   all of them back by name, against pread of the same bytes from the plain file
//                (ratio ≤ 3 wanted)
//   Rename1000 / Destroy1000   1,000 changes in a storage of 10,000 and a commit (< 0.2 s wanted)
//   OpenChecked  opening them with the walk over the whole structure that the thumbnail cache makes
//                before it uses a file, against the open and the look-up of the folder alone
// Each benchmark times both sides itself and reports the floor and the ratio as counters.

#include "platform/compound_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace corvane8::cfb;

namespace {

constexpr int kThumbs = 10000;
// kRead is the default-constructed mode; kWrite asks for read-write access.
const OpenMode kRead{};
const OpenMode kWrite{Access::ReadWrite, false, false};

// Parallel vectors, indexed by thumbnail number.
struct Thumbs {
  std::vector<std::u16string> names;
  std::vector<std::vector<std::uint8_t>> bytes;
  std::vector<std::uint64_t> offsets;  // in the plain file
};

const Thumbs& thumbs() {
  // A fixed seed gives the same names and bytes on every run and to both sides of each benchmark.
  static const Thumbs t = [] {
    Thumbs t;
    std::mt19937 random(20260101);
    std::uint64_t offset = 0;
    for (int i = 0; i < kThumbs; ++i) {
      // Each name is the decimal text of a 32-bit draw read as signed.
      t.names.push_back(toName(std::to_string(static_cast<std::int32_t>(random()))));
      // Sizes run from 2048 to 2048 + 6144 bytes, the 2 to 8 KB range.
      std::vector<std::uint8_t> b(2048 + random() % (6 * 1024 + 1));
      for (auto& c : b) c = static_cast<std::uint8_t>(random());
      // The offset is taken before adding this thumbnail's size. That makes it the thumbnail's
      // start, since writePlain writes them back to back in this order.
      t.offsets.push_back(offset);
      offset += b.size();
      t.bytes.push_back(std::move(b));
    }
    return t;
  }();
  return t;
}

std::string scratch(const char* name) {
  // All the scratch files live in one temporary folder and are reused across benchmarks.
  const auto dir = std::filesystem::temp_directory_path() / "corvane8-cfb-bench";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double writePlain(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  // O_TRUNC makes every iteration write the plain file from empty.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  for (const auto& b : thumbs().bytes)
    if (::write(fd, b.data(), b.size()) != static_cast<ssize_t>(b.size())) std::abort();
  ::fdatasync(fd);
  ::close(fd);
  return seconds(start);
}

// All 10,000 streams go into one child storage, followed by one commit on the root. The timed span
// covers create and release too.
double writeCompound(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  auto root = Storage::create(path, kWrite);
  auto folder = root.value.createStorage(u"-1234567890", kWrite);
  const Thumbs& t = thumbs();
  for (int i = 0; i < kThumbs; ++i) {
    auto s = folder.value.createStream(t.names[i], kWrite);
    if (!s || s.value.write(0, t.bytes[i].data(), t.bytes[i].size()) != Error::None) std::abort();
  }
  if (root.value.commit() != Error::None) std::abort();
  folder.value.release();
  root.value.release();
  return seconds(start);
}

void WriteThumbs(benchmark::State& state) {
  const std::string plain = scratch("plain.bin"), compound = scratch("thumbs.tdb");
  double floor = 0, ours = 0;
  for (auto _ : state) {
    floor += writePlain(plain);
    const double t = writeCompound(compound);
    ours += t;
    // Only the compound side is reported as iteration time. The floor is averaged into floor_ms,
    // and ratio divides the two totals.
    state.SetIterationTime(t);
  }
  state.counters["floor_ms"] = floor * 1000 / state.iterations();
  state.counters["ratio"] = ours / floor;
  // MB is the compound file's size after the last iteration.
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(compound)) / 1e6;
}
BENCHMARK(WriteThumbs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void ReadThumbs(benchmark::State& state) {
  const std::string plain = scratch("plain.bin"), compound = scratch("thumbs.tdb");
  // Both files are written once before the loop, so every iteration reads the same content.
  writePlain(plain);
  writeCompound(compound);
  const Thumbs& t = thumbs();
  double floor = 0, ours = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const int fd = ::open(plain.c_str(), O_RDONLY | O_CLOEXEC);
    for (int i = 0; i < kThumbs; ++i) {
      // A fresh buffer per thumbnail means the floor also pays one allocation per read.
      std::vector<std::uint8_t> b(t.bytes[i].size());
      if (::pread(fd, b.data(), b.size(), static_cast<off_t>(t.offsets[i])) !=
          static_cast<ssize_t>(b.size()))
        std::abort();
      benchmark::DoNotOptimize(b.data());
    }
    ::close(fd);
    floor += seconds(start);

    start = std::chrono::steady_clock::now();
    auto root = Storage::open(compound, kRead);
    auto folder = root.value.openStorage(u"-1234567890", kRead);
    for (int i = 0; i < kThumbs; ++i) {
      auto s = folder.value.openStream(t.names[i], kRead);
      auto all = s.value.readAll();
      if (!all || all.value.size() != t.bytes[i].size()) std::abort();
      // The byte total accumulates over all iterations for SetBytesProcessed.
      bytes += all.value.size();
      benchmark::DoNotOptimize(all.value.data());
    }
    folder.value.release();
    root.value.release();
    const double ourTime = seconds(start);
    ours += ourTime;
    state.SetIterationTime(ourTime);
  }
  state.counters["floor_ms"] = floor * 1000 / state.iterations();
  state.counters["ratio"] = ours / floor;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(ReadThumbs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// 1,000 renames or deletions among 10,000 entries, and the commit.
void Change1000(benchmark::State& state, bool rename) {
  const std::string base = scratch("thumbs.tdb"), work = scratch("work.tdb");
  writeCompound(base);
  const Thumbs& t = thumbs();
  for (auto _ : state) {
    // The copy is untimed and restores the unchanged 10,000-entry file before every iteration.
    state.PauseTiming();
    std::filesystem::copy_file(base, work, std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    auto root = Storage::open(work, kWrite);
    auto folder = root.value.openStorage(u"-1234567890", kWrite);
    // The step is kThumbs / 1000 = 10, so indices 0, 10, …, 9990 make 1,000 changes. A rename
    // appends "r" to the name.
    for (int i = 0; i < kThumbs; i += kThumbs / 1000) {
      const Error e = rename ? folder.value.renameElement(t.names[i], t.names[i] + u"r")
                             : folder.value.destroyElement(t.names[i]);
      if (e != Error::None) std::abort();
    }
    if (root.value.commit() != Error::None) std::abort();
    folder.value.release();
    root.value.release();
  }
}
void Rename1000(benchmark::State& state) { Change1000(state, true); }
void Destroy1000(benchmark::State& state) { Change1000(state, false); }
BENCHMARK(Rename1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Destroy1000)->Unit(benchmark::kMillisecond)->Iterations(5);

void OpenChecked(benchmark::State& state) {
  const std::string compound = scratch("thumbs.tdb");
  writeCompound(compound);
  double floor = 0, ours = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    {
      auto root = Storage::open(compound, kRead);
      if (!root || !root.value.openStorage(u"-1234567890", kRead)) std::abort();
    }
    floor += seconds(start);

    start = std::chrono::steady_clock::now();
    {
      auto root = Storage::open(compound, kRead);
      // The checked open adds checkStructure before the same look-up, so the ratio shows the cost
      // of the walk alone.
      if (!root || !checkStructure(root.value).sound()) std::abort();
      if (!root.value.openStorage(u"-1234567890", kRead)) std::abort();
    }
    const double ourTime = seconds(start);
    ours += ourTime;
    state.SetIterationTime(ourTime);
  }
  state.counters["floor_ms"] = floor * 1000 / state.iterations();
  state.counters["ratio"] = ours / floor;
}
BENCHMARK(OpenChecked)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
