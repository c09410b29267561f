#include "scan/scan_session.h"

#include <algorithm>
#include <array>

namespace corvane8 {
namespace {

// SANE's well-known names of the options a scan is set up with; every other option keeps the
// value the device gives it.
constexpr std::array<const char*, 8> kMainOptions{"source", "mode", "depth", "resolution",
                                                  "tl-x",   "tl-y", "br-x",  "br-y"};

bool isMain(const ScanOption& o) {
  return std::any_of(kMainOptions.begin(), kMainOptions.end(),
                     [&](const char* n) { return o.name == QLatin1String(n); });
}

}  // namespace

ScanSession::ScanSession(std::unique_ptr<ScanDeviceHandle> device) : device_(std::move(device)) {
  reload();
}

ScanSession::~ScanSession() {
  if (worker_.joinable()) {
    cancel();
    worker_.join();
  }
}

void ScanSession::reload() {
  shown_.clear();
  for (ScanOption& o : device_->options()) {
    const bool plain = o.type != ScanValueType::Button && o.type != ScanValueType::Group;
    if (isMain(o) && o.active && o.settable && plain && o.count == 1 && o.value.isValid())
      shown_.push_back(std::move(o));
  }
}

ScanDeviceHandle::SetOutcome ScanSession::set(int index, const QVariant& value) {
  ScanDeviceHandle::SetOutcome out = device_->setOption(index, value);
  reload();
  return out;
}

bool ScanSession::start(std::function<void()> finished) {
  if (running_) return false;
  if (worker_.joinable()) worker_.join();
  running_ = true;
  result_ = {};
  device_->clearCancel();
  worker_ = std::thread([this, finished = std::move(finished)] {
    result_ = device_->scan(&progress_);
    running_ = false;
    if (finished) finished();
  });
  return true;
}

void ScanSession::cancel() {
  if (running_) device_->cancel();
}

int ScanSession::percent() const {
  const std::int64_t expected = progress_.bytesExpected;
  if (expected <= 0) return -1;
  return int(std::min<std::int64_t>(100, progress_.bytesRead * 100 / expected));
}

ScanResult ScanSession::take() {
  if (worker_.joinable()) worker_.join();
  return std::move(result_);
}

}  // namespace corvane8
