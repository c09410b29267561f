#pragma once
// One acquisition from an open device, as the scan dialog runs it: the device's main options that
// the dialog shows (read from the device each time something changes), the scan on a thread of its
// own with its progress, and its cancel from the window's thread.
//
// The window's thread never waits for the device while a scan runs: a cancel goes to the device on
// a thread of its own, and a device that has not ended the scan within the answer bound of the
// cancel counts as not answering. The scan's thread, and a cancel's, own what they touch (the
// device, the progress, the result) together with the session, so a session given up while its
// device hangs can go; the device is closed by whichever of them ends last.

#include "scan/scanner.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace corvane8 {

class ScanSession {
 public:
  // How long after a cancel a device may take to end its scan before it counts as not answering.
  static constexpr std::chrono::milliseconds kAnswerBound{10000};

  explicit ScanSession(std::unique_ptr<ScanDeviceHandle> device);
  // A scan that has ended is waited for; one still in the device is cancelled and left to end on
  // its own thread, without its `finished` call.
  ~ScanSession();
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  ScanDeviceHandle& device();

  // The options the dialog shows, in the device's order: the ones among SANE's well-known main
  // names (source, mode, depth, resolution and the scan area) that the device has, takes in its
  // present state, lets us set and holds as one value.
  const std::vector<ScanOption>& shownOptions() const { return shown_; }
  // Sets an option and reads the shown options again (a mode can change the others' limits, a
  // value can be rounded by the device).
  ScanDeviceHandle::SetOutcome set(int index, const QVariant& value);
  void reload();

  // Starts the scan on its own thread; `finished` is called on that thread when it ends, unless the
  // session was given up before (it must not block). False while a scan or its cancel is still in
  // the device.
  bool start(std::function<void()> finished = {});
  // Asks a running scan to stop, without waiting for the device; it then ends as Cancelled.
  void cancel();
  // The scan, or a cancel of it, is still in the device.
  bool running() const;
  // A cancel was asked for at least the answer bound ago and the device is still in the scan.
  bool unanswered() const;
  void setAnswerBound(std::chrono::milliseconds bound) { answerBound_ = bound; }
  // Percent of the expected bytes read, or -1 while the device has not said how many to expect.
  int percent() const;
  // Waits for the scan's end, and for a cancel of it to leave the device, and gives its result (at
  // once when running() is false).
  ScanResult take();

 private:
  struct Shared;

  std::shared_ptr<Shared> state_;
  std::vector<ScanOption> shown_;
  std::thread worker_;
  std::optional<std::chrono::steady_clock::time_point> cancelAsked_;
  std::chrono::milliseconds answerBound_ = kAnswerBound;
};

}  // namespace corvane8
