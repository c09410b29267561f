/*
 * Opens the log named by the environment in append mode and builds a probe that starts a 1 ms
 * precise timer. Each tick reads and restarts an elapsed timer, and only gaps over the limit are
 * written and flushed at once. The destructor closes the file.
 */
#include "app/stall_probe.h"

#include <time.h>

namespace corvane8 {

namespace {

constexpr qint64 kLongestQuietNs = 4'000'000;

qint64 monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Seconds are widened to 64 bits before the multiply: 3 s and 250 ns give 3'000'000'250.
  return qint64{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

std::unique_ptr<StallProbe> StallProbe::fromEnvironment() {
  const QByteArray path = qgetenv("CORVANE8_STALL_LOG");
  if (path.isEmpty()) return nullptr;
  std::FILE* log = std::fopen(path.constData(), "a");
  if (!log) return nullptr;
  return std::unique_ptr<StallProbe>(new StallProbe(log));
}

StallProbe::StallProbe(std::FILE* log) : log_(log) {
  ticker_.setTimerType(Qt::PreciseTimer);
  ticker_.setInterval(1);
  connect(&ticker_, &QTimer::timeout, this, &StallProbe::tick);
  ticker_.start();
  sinceTick_.start();
}

StallProbe::~StallProbe() { std::fclose(log_); }

void StallProbe::tick() {
  const qint64 gap = sinceTick_.nsecsElapsed();
  sinceTick_.restart();
  // A gap of exactly 4'000'000 ns is still quiet enough and is not logged.
  if (gap <= kLongestQuietNs) return;
  std::fprintf(log_, "%lld %lld\n", static_cast<long long>(monotonicNs()),
               static_cast<long long>(gap));
  std::fflush(log_);
}

}  // namespace corvane8
