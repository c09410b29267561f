#pragma once
// One acquisition from an open device, as the scan dialog runs it: the device's main options that
// the dialog shows (read from the device each time something changes), the scan on a thread of its
// own with its progress, and its cancel from the window's thread.

#include "scan/scanner.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace corvane8 {

class ScanSession {
 public:
  explicit ScanSession(std::unique_ptr<ScanDeviceHandle> device);
  // A running scan is cancelled and waited for.
  ~ScanSession();
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  ScanDeviceHandle& device() { return *device_; }

  // The options the dialog shows, in the device's order: the ones among SANE's well-known main
  // names (source, mode, depth, resolution and the scan area) that the device has, takes in its
  // present state, lets us set and holds as one value.
  const std::vector<ScanOption>& shownOptions() const { return shown_; }
  // Sets an option and reads the shown options again (a mode can change the others' limits, a
  // value can be rounded by the device).
  ScanDeviceHandle::SetOutcome set(int index, const QVariant& value);
  void reload();

  // Starts the scan on its own thread; `finished` is called on that thread when it ends. False
  // when one is running already.
  bool start(std::function<void()> finished = {});
  // Stops a running scan; it then ends as Cancelled.
  void cancel();
  bool running() const { return running_; }
  // Percent of the expected bytes read, or -1 while the device has not said how many to expect.
  int percent() const;
  // Waits for the scan's end and gives its result.
  ScanResult take();

 private:
  std::unique_ptr<ScanDeviceHandle> device_;
  std::vector<ScanOption> shown_;
  std::thread worker_;
  std::atomic<bool> running_{false};
  ScanProgress progress_;
  ScanResult result_;
};

}  // namespace corvane8
