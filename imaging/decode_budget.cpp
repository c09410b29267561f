/*
 * Implements the budget's counting under one mutex. acquire waits on the condition variable until
 * fits() admits the request, tryAcquire refuses instead of waiting, and acquireNow counts whatever
 * is in flight. release subtracts the bytes and wakes every waiter so each one checks again.
 * DecodeReservation chooses between waiting and plain counting by this thread's count of held
 * reservations, so a nested decode never waits on memory its own thread holds.
 */
#include "imaging/decode_budget.h"

#include <algorithm>

namespace corvane8 {

namespace {
constexpr std::int64_t kDefaultDecodeBudgetBytes = std::int64_t(1) << 30;
// How many reservations this thread holds: only the outermost one may wait.
thread_local int t_reservationsHeld = 0;
}  // namespace

// Callers hold mutex_; peak_ only ever rises here and falls only in resetPeak.
void DecodeBudget::count(std::int64_t bytes) {
  inFlight_ += bytes;
  peak_ = std::max(peak_, inFlight_);
}

void DecodeBudget::acquire(std::int64_t bytes) {
  std::unique_lock lock(mutex_);
  released_.wait(lock, [&] { return fits(bytes); });
  count(bytes);
}

bool DecodeBudget::tryAcquire(std::int64_t bytes) {
  const std::lock_guard lock(mutex_);
  if (!fits(bytes)) return false;
  count(bytes);
  return true;
}

void DecodeBudget::acquireNow(std::int64_t bytes) {
  const std::lock_guard lock(mutex_);
  count(bytes);
}

void DecodeBudget::release(std::int64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    inFlight_ -= bytes;
  }
  // Notified after the lock is dropped, and to all waiters, since one release may let several
  // smaller waiting requests fit.
  released_.notify_all();
}

std::int64_t DecodeBudget::inFlight() const {
  const std::lock_guard lock(mutex_);
  return inFlight_;
}

std::int64_t DecodeBudget::peak() const {
  const std::lock_guard lock(mutex_);
  return peak_;
}

void DecodeBudget::resetPeak() {
  const std::lock_guard lock(mutex_);
  peak_ = inFlight_;
}

DecodeBudget& decodeBudget() {
  static DecodeBudget budget(kDefaultDecodeBudgetBytes);
  return budget;
}

DecodeReservation::DecodeReservation(std::int64_t pixels, DecodeBudget& budget)
    : budget_(budget), bytes_(std::max<std::int64_t>(pixels, 0) * kDecodeBytesPerPixel) {
  // A negative pixel count reserves 0 bytes; a picture of 2^20 + 1 pixels on a thread holding
  // nothing may wait, one of exactly 2^20 pixels never does.
  if (t_reservationsHeld == 0 && pixels > kNeverWaitPixels)
    budget_.acquire(bytes_);
  else
    budget_.acquireNow(bytes_);
  ++t_reservationsHeld;
}

DecodeReservation::~DecodeReservation() {
  --t_reservationsHeld;
  budget_.release(bytes_);
}

}  // namespace corvane8
