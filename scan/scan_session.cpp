#include "scan/scan_session.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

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

// What the scan's thread and a cancel's thread touch: theirs as much as the session's.
struct ScanSession::Shared {
  explicit Shared(std::unique_ptr<ScanDeviceHandle> d) : device(std::move(d)) {}
  std::unique_ptr<ScanDeviceHandle> device;
  ScanProgress progress;
  ScanResult result;  // written by the scan's thread before `scanning` turns false
  std::atomic<bool> scanning{false};
  std::atomic<int> cancelling{0};  // threads in the device's cancel
  // Held while `finished` runs, so that a session given up never sees it called afterwards.
  std::mutex finishedMutex;
  std::function<void()> finished;
};

ScanSession::ScanSession(std::unique_ptr<ScanDeviceHandle> device)
    : state_(std::make_shared<Shared>(std::move(device))) {
  reload();
}

ScanSession::~ScanSession() {
  if (!worker_.joinable()) return;
  if (!state_->scanning) {
    worker_.join();
    return;
  }
  {
    const std::lock_guard lock(state_->finishedMutex);
    state_->finished = nullptr;
  }
  cancel();
  worker_.detach();
}

ScanDeviceHandle& ScanSession::device() { return *state_->device; }

void ScanSession::reload() {
  shown_.clear();
  for (ScanOption& o : state_->device->options()) {
    const bool plain = o.type != ScanValueType::Button && o.type != ScanValueType::Group;
    if (isMain(o) && o.active && o.settable && plain && o.count == 1 && o.value.isValid())
      shown_.push_back(std::move(o));
  }
}

ScanDeviceHandle::SetOutcome ScanSession::set(int index, const QVariant& value) {
  ScanDeviceHandle::SetOutcome out = state_->device->setOption(index, value);
  reload();
  return out;
}

bool ScanSession::start(std::function<void()> finished) {
  if (running()) return false;
  if (worker_.joinable()) worker_.join();
  cancelAsked_.reset();
  state_->result = {};
  state_->finished = std::move(finished);
  state_->device->clearCancel();
  state_->scanning = true;
  worker_ = std::thread([state = state_] {
    ScanResult result = state->device->scan(&state->progress);
    state->result = std::move(result);
    state->scanning = false;
    const std::lock_guard lock(state->finishedMutex);
    if (state->finished) state->finished();
  });
  return true;
}

void ScanSession::cancel() {
  if (!state_->scanning) return;
  if (!cancelAsked_) cancelAsked_ = std::chrono::steady_clock::now();
  // One cancel in the device is enough: it ends the scan, or the device does not answer at all.
  if (state_->cancelling > 0) return;
  ++state_->cancelling;
  std::thread([state = state_] {
    state->device->cancel();
    --state->cancelling;
  }).detach();
}

bool ScanSession::running() const { return state_->scanning || state_->cancelling > 0; }

bool ScanSession::unanswered() const {
  return running() && cancelAsked_ &&
         std::chrono::steady_clock::now() - *cancelAsked_ >= answerBound_;
}

int ScanSession::percent() const {
  const std::int64_t expected = state_->progress.bytesExpected;
  if (expected <= 0) return -1;
  return int(std::min<std::int64_t>(100, state_->progress.bytesRead * 100 / expected));
}

ScanResult ScanSession::take() {
  if (worker_.joinable()) worker_.join();
  // A cancel can still be in the device after the scan ended; the device is used again only once
  // it is out.
  while (state_->cancelling > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::move(state_->result);
}

}  // namespace corvane8
