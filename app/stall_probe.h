#pragma once
// A watch on the window's thread for the benchmarks: with CORVANE8_STALL_LOG naming a file, a
// 1 ms timer runs on the thread, and every stretch of more than 4 ms between two of its ticks (a
// time in which the window could neither repaint nor answer another program) is written to the
// file as one line: the stretch's end on CLOCK_MONOTONIC and its length, both in nanoseconds.
// Without the variable nothing runs.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace corvane8 {

class StallProbe final : public QObject {
  Q_OBJECT

 public:
  // Null unless CORVANE8_STALL_LOG is set (and its file can be written).
  static std::unique_ptr<StallProbe> fromEnvironment();
  ~StallProbe() override;
  StallProbe(const StallProbe&) = delete;
  StallProbe& operator=(const StallProbe&) = delete;

 private:
  explicit StallProbe(std::FILE* log);
  void tick();

  std::FILE* log_;
  QTimer ticker_;
  QElapsedTimer sinceTick_;
};

}  // namespace corvane8
