// How the shown folder follows another program that writes 1,000 image files into it.
//
// The window shows an empty folder with the thumbnails shown; a shell writes 1,000 small files
// into it. Measured: the time from the writer's start until the list shows every file, against
// the writer's own run time (the floor, in the same run), and the longest stretch in which the
// window's thread was busy (the longest gap between the ticks of a 1 ms timer; goal under 50 ms).
// Run it from a release build, offscreen:
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/window_live_update_bench [repetitions]

#include "bench/window_bench.h"
#include "mainwin/frm_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

constexpr int kFiles = 1000;

struct Run {
  double writerMs = 0, shownMs = 0, longestStallMs = 0;
  int rows = 0;
};

Run measure(corvane8::Frm_Main& w, const std::filesystem::path& folder) {
  Run run;
  QElapsedTimer total;
  bench::StallTicker ticker;
  // Only shell builtins: the writer is one process writing as fast as it can.
  const QString script =
      QStringLiteral(
          "cd '%1' && i=0; while [ $i -lt %2 ]; do printf 'jpeg %d' $i > f$i.jpg; "
          "i=$((i+1)); done")
          .arg(QString::fromStdString(folder.string()))
          .arg(kFiles);
  QProcess writer;
  QElapsedTimer writerTime;
  bool writerDone = false;
  QObject::connect(&writer, &QProcess::finished, [&] {
    run.writerMs = static_cast<double>(writerTime.nsecsElapsed()) / 1e6;
    writerDone = true;
  });
  ticker.start();
  total.start();
  writerTime.start();
  writer.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
  while (w.listing().model().size() < kFiles || !writerDone) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (w.listing().model().size() >= kFiles && run.shownMs == 0)
      run.shownMs = static_cast<double>(total.nsecsElapsed()) / 1e6;
    if (total.elapsed() > 60000) break;
  }
  if (run.shownMs == 0) run.shownMs = static_cast<double>(total.nsecsElapsed()) / 1e6;
  // What follows the rows (the thumbnail job they start) is part of the window's work too.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  run.longestStallMs = ticker.stop();
  run.rows = w.listing().model().size();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / "corvane8-live-update-bench";
  std::vector<Run> runs;
  for (int i = 0; i < repetitions; ++i) {
    fs::remove_all(home);
    fs::create_directories(home / "folder");
    bench::WindowSettings settings(home, true);
    corvane8::Frm_Main w(settings.store, settings.globals, (home / "folder").string());
    w.load();
    w.resize(1000, 700);
    w.show();
    QElapsedTimer start;
    start.start();
    while (start.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
    runs.push_back(measure(w, home / "folder"));
  }
  const double writer = bench::median(runs, &Run::writerMs);
  const double shown = bench::median(runs, &Run::shownMs);
  const double stall = bench::median(runs, &Run::longestStallMs);
  std::printf("%d files written by another program, %d rows shown, medians of %d runs\n", kFiles,
              runs.back().rows, repetitions);
  std::printf("  the writer's run time (floor):         %7.1f ms\n", writer);
  std::printf("  writer's start to every row shown:     %7.1f ms (%.2fx the floor)\n", shown,
              shown / writer);
  std::printf(
      "  longest busy stretch of the window's thread: %.1f ms (goal < 50 ms; %.2fx the floor)\n",
      stall, stall / writer);
  fs::remove_all(home);
  return runs.back().rows == kFiles ? 0 : 1;
}
