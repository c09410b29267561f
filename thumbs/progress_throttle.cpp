/*
 * Reports from any thread overwrite one latest value under the mutex. In the owning thread,
 * paintOrWait either paints now or arms a single-shot timer for the rest of the interval. A report
 * from another thread queues at most one call into the owning thread.
 */
#include "thumbs/progress_throttle.h"

#include <QThread>

namespace corvane8 {

ProgressThrottle::ProgressThrottle(Paint paint, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), paint_(std::move(paint)), interval_(interval) {
  later_.setSingleShot(true);
  connect(&later_, &QTimer::timeout, this, &ProgressThrottle::paintLatest);
}

void ProgressThrottle::DrawProgress(int index, int done, int count) {
  {
    std::lock_guard lock(mutex_);
    if (!accepting_) return;
    latest_ = {index, done, count};
    unpainted_ = true;
  }
  if (QThread::currentThread() == thread()) {
    paintOrWait();
  } else if (!posted_.exchange(true)) {
    // One call on its way at a time: it paints whatever is latest when it arrives.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before painting, so a report arriving meanwhile posts a fresh call.
          posted_ = false;
          paintOrWait();
        },
        Qt::QueuedConnection);
  }
}

void ProgressThrottle::paintOrWait() {
  bool complete = false;
  {
    std::lock_guard lock(mutex_);
    if (!unpainted_) return;
    complete = latest_.done >= latest_.count;
  }
  const auto since =
      std::chrono::milliseconds(sincePaint_.isValid() ? sincePaint_.elapsed() : interval_.count());
  if (complete || since >= interval_) {
    paintLatest();
  } else if (!later_.isActive()) {
    // For example, with a 50 ms interval and 20 ms since the last paint, the timer fires in 30 ms.
    // A running timer is not restarted later.
    later_.start(interval_ - since);
  }
}

void ProgressThrottle::paintLatest() {
  Report r;
  {
    std::lock_guard lock(mutex_);
    if (!unpainted_) return;
    unpainted_ = false;
    r = latest_;
  }
  later_.stop();
  sincePaint_.start();
  if (paint_) paint_(r.index, r.done, r.count);
}

void ProgressThrottle::begin() {
  std::lock_guard lock(mutex_);
  accepting_ = true;
}

void ProgressThrottle::cancel() {
  {
    std::lock_guard lock(mutex_);
    accepting_ = false;
    // Dropping the unpainted report keeps a queued call or pending timer from painting it.
    unpainted_ = false;
  }
  later_.stop();
}

}  // namespace corvane8
