// How long listing a folder of 100,000 files holds the main window's thread.
//
// A 1 ms timer ticks in the window's thread while the window lists the folder; the longest gap
// between two ticks is the longest stretch in which the window could not repaint or answer a
// key. The goal is under 100 ms. For scale, the same run reads the folder once more as the floor
// (readdir + stat of every entry) and times the whole listing, from the request to the rows being
// in the list. Run it from a release build, offscreen:
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/window_listing_bench [repetitions [wait-ms]]
//
// wait-ms sets how long the window waits for the folder to be read before it goes on (its own
// default when not given); a wait of 100000 makes the listing one synchronous step, for comparison.

#include "bench/large_folder.h"
#include "bench/window_bench.h"
#include "mainwin/frm_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

struct Run {
  double floorMs = 0, listingMs = 0, longestStallMs = 0;
  int rows = 0;
};

Run measure(corvane8::Frm_Main& w, const std::string& folder, const std::string& other) {
  Run run;
  std::int64_t bytes = 0;
  QElapsedTimer floor;
  floor.start();
  bench::readdirStat(folder, bytes);
  run.floorMs = static_cast<double>(floor.nsecsElapsed()) / 1e6;

  w.browse().ListFolder(other);  // from another folder, as a click in the tree does
  QApplication::processEvents();

  QElapsedTimer total;
  bench::StallTicker ticker;
  ticker.start();
  total.start();
  // The request itself is timed as part of the stretch: it runs inside a tick's gap.
  QTimer::singleShot(0, &w, [&] { w.browse().ListFolder(folder); });
  while (w.listing().model().size() < bench::kLargeFolder || w.browse().listingPending())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  run.listingMs = static_cast<double>(total.nsecsElapsed()) / 1e6;
  // The rows' first paint is part of what the user waits for.
  QApplication::processEvents();
  run.longestStallMs = ticker.stop();
  run.rows = w.listing().model().size();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int waitMs = argc > 2 ? std::atoi(argv[2]) : -1;
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / "corvane8-window-listing-bench";
  fs::remove_all(home);
  fs::create_directories(home / "other");

  const std::string& folder = bench::largeFolder();
  bool complete = true;
  // With the thumbnails hidden the listing is measured alone; shown, the thumbnail job it starts
  // is part of what the window does when the folder is clicked.
  for (const bool thumbs : {false, true}) {
    fs::remove_all(home / "user.reg");
    bench::WindowSettings settings(home, thumbs);
    settings.globals.settings.FileTypes = {};
    settings.globals.settings.FileTypes[0] = QStringLiteral("JPG");

    std::vector<Run> runs;
    {
      corvane8::Frm_Main w(settings.store, settings.globals, (home / "other").string());
      w.load();
      if (waitMs >= 0) w.browse().setListingWait(std::chrono::milliseconds(waitMs));
      w.resize(1000, 700);
      w.show();
      for (int i = 0; i < repetitions; ++i)
        runs.push_back(measure(w, folder, (home / "other").string()));
    }

    const double stall = bench::median(runs, &Run::longestStallMs);
    const double floor = bench::median(runs, &Run::floorMs);
    const double listing = bench::median(runs, &Run::listingMs);
    std::printf("thumbnails %s, %d rows listed, medians of %d runs\n", thumbs ? "shown" : "hidden",
                runs.back().rows, repetitions);
    std::printf("  readdir + stat (floor):         %7.1f ms\n", floor);
    std::printf("  listing, request to rows shown: %7.1f ms (%.2fx the floor)\n", listing,
                listing / floor);
    std::printf(
        "  longest busy stretch of the window's thread: %.1f ms (goal < 100 ms; %.2fx the floor)\n",
        stall, stall / floor);
    complete = complete && runs.back().rows == bench::kLargeFolder;
  }
  fs::remove_all(home);
  return complete ? 0 : 1;
}
