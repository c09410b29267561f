// Listing a photo folder against the floor of reading it: readdir and a stat of every entry.
//
// The folder holds 10,000 entries, as a camera card copied with its sidecars does: 5,000
// IMG_nnnn.jpg and 5,000 .xmp and .txt files beside them. bench/run_listing.sh makes it with
// bench/make_photos and passes it in $LISTING_FOLDER; without that, a stand-in with the same
// names and small, varied sizes is made once under $BENCH_DIR (default /tmp) and kept. The script
// prints the ratio of the two runs; both run in the same process on the same warm folder, so only
// the ratio means something.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/large_folder.h"
#include "browser/listing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kImages = 5000;
constexpr int kSidecars = 5000;

std::string makeFolder() {
  if (const char* given = std::getenv("LISTING_FOLDER"); given && *given) return given;
  const char* base = std::getenv("BENCH_DIR");
  const fs::path folder = fs::path(base && *base ? base : "/tmp") / "corvane8-listing-10000";
  const fs::path done = fs::path(folder.string() + ".complete");
  if (fs::exists(done)) return folder.string();

  fs::remove_all(folder);
  fs::create_directories(folder);
  char name[32];
  std::string bytes;
  for (int i = 0; i < kImages; ++i) {
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
    bytes.assign(static_cast<std::size_t>(200 + (i * 7919) % 6000),
                 static_cast<char>('a' + i % 26));
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  for (int i = 0; i < kSidecars; ++i) {
    std::snprintf(name, sizeof name, i % 2 ? "IMG_%04d.xmp" : "IMG_%04d.txt", i);
    std::ofstream(folder / name, std::ios::binary) << "<x:xmpmeta/>" << i;
  }
  std::ofstream(done) << "10000 entries\n";
  return folder.string();
}

const std::string& folder() {
  static const std::string f = makeFolder();
  return f;
}

std::int64_t readdirStat(const std::string& dir) {
  std::int64_t bytes = 0;
  const std::int64_t entries = bench::readdirStat(dir, bytes);
  benchmark::DoNotOptimize(bytes);
  return entries;
}

void runReaddirStatFloor(benchmark::State& state, const std::string& dir) {
  std::int64_t entries = 0;
  for (auto _ : state) {
    entries = readdirStat(dir);
    if (entries < 0) {
      state.SkipWithError("cannot read the benchmark folder");
      break;
    }
  }
  state.counters["entries"] = static_cast<double>(entries);
}

void BM_ReaddirStatFloor(benchmark::State& state) { runReaddirStatFloor(state, folder()); }
BENCHMARK(BM_ReaddirStatFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole model side of showing a folder, and every cell's text once, as the list shows them.
void BM_EnumerateImages(benchmark::State& state) {
  const std::string& dir = folder();
  corvane8::FileTypeList types;
  const char* defaults[] = {"BMP", "GIF", "JPG", "PNG", "TIF", "PCD"};
  for (std::size_t i = 0; i < std::size(defaults); ++i) types[i] = QString::fromLatin1(defaults[i]);
  corvane8::Listing listing(types);
  int rows = 0;
  for (auto _ : state) {
    listing.ListFolder(dir, QString(), false);
    const corvane8::ListingModel& model = listing.model();
    rows = model.rowCount();
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < model.columnCount(); ++c)
        benchmark::DoNotOptimize(model.data(model.index(r, c)));
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_EnumerateImages)->Unit(benchmark::kMillisecond)->UseRealTime();

// A folder of 100,000 photos: what listing it costs in all, the enumeration, the rows and the
// sort by name. Only the rows that are shown get their texts. The window reads the folder on
// another thread; window_listing_bench measures what is left on the window's thread.
using bench::largeFolder;

void BM_ReaddirStatFloor100k(benchmark::State& state) { runReaddirStatFloor(state, largeFolder()); }
BENCHMARK(BM_ReaddirStatFloor100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListAndSort100k(benchmark::State& state) {
  const std::string& dir = largeFolder();
  corvane8::FileTypeList types;
  types[0] = QStringLiteral("JPG");
  corvane8::Listing listing(types);
  std::vector<int> order;
  for (auto _ : state) {
    listing.ListFolder(dir, QString(), false);
    const corvane8::ListingModel& model = listing.model();
    order.resize(static_cast<std::size_t>(model.size()));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    order =
        model.sortedRows(std::move(order), corvane8::ListingModel::ColFilename, Qt::AscendingOrder);
    for (int r = 0; r < 40 && r < model.size(); ++r)  // one screenful of rows gets its texts
      benchmark::DoNotOptimize(
          model.text(order[static_cast<std::size_t>(r)], corvane8::ListingModel::ColDate));
  }
  state.counters["rows"] = static_cast<double>(order.size());
}
BENCHMARK(BM_ListAndSort100k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
