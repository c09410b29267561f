#pragma once
// The progress of a job as the status bar shows it, painted at most once per interval. The
// renderer reports every file, from its own thread or from the window's; painting each report cost
// more than making the thumbnails (a 60,000-file job took 28 s in the window against 16 s without
// one). Reports are kept, the window paints the latest one, and the last report is always painted:
// at once when it completes the count, otherwise when the interval is over.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

#include "thumbs/thumb_main.h"

namespace corvane8 {

inline constexpr std::chrono::milliseconds kProgressInterval{50};

class ProgressThrottle : public QObject, public ProgressSink {
 public:
  // `paint` draws the strip; it runs in this object's thread (the window's).
  using Paint = std::function<void(int index, int done, int count)>;
  explicit ProgressThrottle(Paint paint, std::chrono::milliseconds interval = kProgressInterval,
                            QObject* parent = nullptr);

  // From any thread.
  void DrawProgress(int index, int done, int count) override;

  // In this object's thread: reports are taken from now on (a job starts) or dropped, with any
  // that is not painted yet (the job was stopped, the listing clears the strip).
  void begin();
  void cancel();

 private:
  struct Report {
    int index = 0, done = 0, count = 0;
  };
  void paintOrWait();  // in this object's thread
  void paintLatest();

  Paint paint_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  Report latest_;                    // under mutex_
  bool unpainted_ = false;           // under mutex_
  bool accepting_ = true;            // under mutex_
  std::atomic<bool> posted_{false};  // a call into this object's thread is on its way
  QElapsedTimer sincePaint_;
  QTimer later_;
};

}  // namespace corvane8
