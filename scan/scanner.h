#pragma once
// Scanners through SANE: the library's start and end, the list of devices, an open device's
// options (read from the device, with their constraints) and a scan that gives a 24-bit Dib.
//
// SANE keeps process-wide state between sane_init and sane_exit, so every Scanner shares one
// start: the first one made starts the library, the last one gone ends it. A device is used by one
// thread at a time, except for cancel(), which another thread may call while a scan reads. No lock
// is held across a call into the device: a device that does not answer holds only the thread that
// called it.

#include "imaging/dib.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corvane8 {

struct ScanDevice {
  QString name;  // what the device is opened by, e.g. "test:0"
  QString vendor;
  QString model;
  QString type;
  bool operator==(const ScanDevice&) const = default;
};

enum class ScanValueType : std::uint8_t { Bool, Int, Fixed, String, Button, Group };
enum class ScanConstraint : std::uint8_t { None, Range, List };

// One option of an open device as the device describes it. Int values are ints, Fixed values
// doubles, String values QStrings and Bool values bools.
struct ScanOption {
  int index = 0;
  QString name;   // the well-known name ("mode", "resolution", "tl-x", ...); may be empty
  QString title;  // what a user is shown
  QString description;
  ScanValueType type = ScanValueType::Int;
  QString unit;        // "dpi", "mm", "px", "%", "bit", "us" or empty
  int count = 1;       // values of an array option
  bool active = true;  // the device takes it in its present state
  bool settable = true;
  bool advanced = false;
  ScanConstraint constraint = ScanConstraint::None;
  double min = 0, max = 0, step = 0;  // a range
  QVariantList choices;               // a list of numbers or strings
  QVariant value;                     // null when it cannot be read
};

// The frame layout the device reports for the scan it is about to make.
enum class ScanFrame : std::uint8_t { Gray, Rgb, Red, Green, Blue };
struct ScanParameters {
  ScanFrame frame = ScanFrame::Gray;
  bool lastFrame = true;
  int bytesPerLine = 0;
  int pixelsPerLine = 0;
  int lines = 0;  // -1 when the device does not know the height before it ends
  int depth = 8;  // bits per sample: 1, 8 or 16
};

enum class ScanStatus : std::uint8_t { Done, Cancelled, Failed };
struct ScanResult {
  ScanStatus status = ScanStatus::Failed;
  Dib dib;         // 24 bits; null unless Done
  QString reason;  // SANE's own words for a failure
};

// What a running scan has read, for a progress bar in another thread.
struct ScanProgress {
  std::atomic<std::int64_t> bytesRead{0};
  std::atomic<std::int64_t> bytesExpected{0};  // 0 while unknown
};

class ScanDeviceHandle;

class Scanner {
 public:
  Scanner();
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // The library started.
  bool available() const { return available_; }
  // The devices SANE finds now; empty when there are none or the library did not start.
  std::vector<ScanDevice> devices() const;
  // Opens a device by name; null with SANE's reason in `reason` when it cannot be opened.
  std::unique_ptr<ScanDeviceHandle> open(const QString& name, QString* reason = nullptr) const;

 private:
  bool available_ = false;
};

class ScanDeviceHandle {
 public:
  ~ScanDeviceHandle();
  ScanDeviceHandle(const ScanDeviceHandle&) = delete;
  ScanDeviceHandle& operator=(const ScanDeviceHandle&) = delete;

  const QString& name() const { return name_; }
  // Every option but the count, as the device describes it now.
  std::vector<ScanOption> options() const;
  // The option of that name, or null when the device has none.
  std::unique_ptr<ScanOption> option(const QString& name) const;

  struct SetOutcome {
    bool ok = false;
    bool reloadOptions = false;  // other options changed (which are active, their limits)
    bool inexact = false;        // the device took a value near the one asked for
    QString reason;
  };
  SetOutcome setOption(int index, const QVariant& value);
  SetOutcome setOption(const QString& name, const QVariant& value);

  // The parameters of the next scan as the device guesses them before it starts.
  ScanParameters parameters() const;

  // Scans one image (all its frames) and gives it as a 24-bit Dib. Blocks until the device ends,
  // fails or is cancelled; run it off the window's thread.
  ScanResult scan(ScanProgress* progress = nullptr);
  // Asks a running scan to stop; the scan then ends as Cancelled. Safe from any thread, but it calls
  // into the device, which may take its time or never answer: the window's thread leaves it to a
  // thread of its own (ScanSession::cancel).
  void cancel();
  // Forgets a cancel that came after the last scan had ended.
  void clearCancel() { cancelled_ = false; }

 private:
  friend class Scanner;
  ScanDeviceHandle(void* handle, QString name) : handle_(handle), name_(std::move(name)) {}

  // Calls sane_cancel unless another thread is in it already: that call ends the scan as well, and
  // this one does not wait for it.
  void cancelDevice();

  void* handle_;
  QString name_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> inCancel_{false};  // a thread is in sane_cancel
};

}  // namespace corvane8
