// A SANE backend for the tests, loaded by SANE's dll backend as libsane-hang.so.1 (the tests put
// its folder on LD_LIBRARY_PATH and name "hang" in dll.conf). Its one device, "hang:0", is a
// scanner that does not answer: a read waits until the scan is cancelled, and a cancel, while the
// test holds it, does not return until the test lets it go. The test reaches the backend through
// the hang_test_* functions, from the same loaded library.

#include <sane/sane.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Never destroyed: a thread still held in the device at the process's exit would wait for ever in
// the condition's destructor.
std::mutex& stateMutex = *new std::mutex;
std::condition_variable& changed = *new std::condition_variable;
bool holdCancel = false;                    // a cancel waits until the test lets it go
bool cancelAsked = false;                   // since the last start
SANE_Status readStatus = SANE_STATUS_GOOD;  // GOOD: a read waits for a cancel
int cancelsEntered = 0;
int closes = 0;
int opens = 0;
int forbiddenCalls = 0;  // calls into the device on the thread the test forbade
std::thread::id forbidden;

SANE_Option_Descriptor countOption{"",
                                   "Number of options",
                                   "How many options the device has",
                                   SANE_TYPE_INT,
                                   SANE_UNIT_NONE,
                                   sizeof(SANE_Word),
                                   SANE_CAP_SOFT_DETECT,
                                   SANE_CONSTRAINT_NONE,
                                   {nullptr}};
SANE_Device device{"0", "Corvane8", "Hanging test scanner", "flatbed scanner"};
const SANE_Device* deviceList[] = {&device, nullptr};
int handleTag = 0;

// True when the caller is the forbidden thread; such a call is counted and goes no further.
bool forbiddenCaller() {
  if (std::this_thread::get_id() != forbidden) return false;
  ++forbiddenCalls;
  return true;
}

}  // namespace

extern "C" {

// ---- for the test ----

// `jams`: a read reports a jammed feeder at once instead of waiting for a cancel.
__attribute__((visibility("default"))) void hang_test_reset(int holdCancels, int jams) {
  const std::lock_guard lock(stateMutex);
  holdCancel = holdCancels != 0;
  readStatus = jams ? SANE_STATUS_JAMMED : SANE_STATUS_GOOD;
  cancelAsked = false;
  cancelsEntered = closes = opens = forbiddenCalls = 0;
  forbidden = std::this_thread::get_id();  // the test's thread stands for the window's
}

__attribute__((visibility("default"))) void hang_test_release() {
  const std::lock_guard lock(stateMutex);
  holdCancel = false;
  changed.notify_all();
}

// 0: cancels entered, 1: closes, 2: opens, 3: calls on the forbidden thread.
__attribute__((visibility("default"))) int hang_test_count(int which) {
  const std::lock_guard lock(stateMutex);
  const int counts[] = {cancelsEntered, closes, opens, forbiddenCalls};
  return which >= 0 && which < 4 ? counts[which] : -1;
}

// ---- the backend ----

__attribute__((visibility("default"))) SANE_Status sane_hang_init(SANE_Int* version,
                                                                  SANE_Auth_Callback) {
  if (version) *version = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, 0, 0);
  // For a look at the program with it: cancels hold from the start (a test sets this itself).
  if (std::getenv("CORVANE8_HANG_HOLD_CANCEL")) {
    const std::lock_guard lock(stateMutex);
    holdCancel = true;
  }
  return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) void sane_hang_exit() {}

__attribute__((visibility("default"))) SANE_Status sane_hang_get_devices(const SANE_Device*** list,
                                                                         SANE_Bool) {
  *list = deviceList;
  return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) SANE_Status sane_hang_open(SANE_String_Const,
                                                                  SANE_Handle* handle) {
  const std::lock_guard lock(stateMutex);
  ++opens;
  *handle = &handleTag;
  return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) void sane_hang_close(SANE_Handle) {
  const std::lock_guard lock(stateMutex);
  ++closes;
}

__attribute__((visibility("default"))) const SANE_Option_Descriptor*
sane_hang_get_option_descriptor(SANE_Handle, SANE_Int option) {
  return option == 0 ? &countOption : nullptr;
}

__attribute__((visibility("default"))) SANE_Status sane_hang_control_option(
    SANE_Handle, SANE_Int option, SANE_Action action, void* value, SANE_Int* info) {
  if (info) *info = 0;
  if (option != 0 || action != SANE_ACTION_GET_VALUE) return SANE_STATUS_INVAL;
  *static_cast<SANE_Int*>(value) = 1;
  return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) SANE_Status sane_hang_get_parameters(SANE_Handle,
                                                                            SANE_Parameters* p) {
  *p = SANE_Parameters{SANE_FRAME_GRAY, SANE_TRUE, 16, 16, 16, 8};
  return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) SANE_Status sane_hang_start(SANE_Handle) {
  const std::lock_guard lock(stateMutex);
  if (forbiddenCaller()) return SANE_STATUS_INVAL;
  cancelAsked = false;
  return SANE_STATUS_GOOD;
}

__attribute__((visibility("default"))) SANE_Status sane_hang_read(SANE_Handle, SANE_Byte*, SANE_Int,
                                                                  SANE_Int* length) {
  *length = 0;
  std::unique_lock lock(stateMutex);
  if (forbiddenCaller()) return SANE_STATUS_INVAL;
  if (readStatus != SANE_STATUS_GOOD) return readStatus;
  changed.wait(lock, [] { return cancelAsked; });
  return SANE_STATUS_CANCELLED;
}

__attribute__((visibility("default"))) void sane_hang_cancel(SANE_Handle) {
  std::unique_lock lock(stateMutex);
  cancelAsked = true;
  changed.notify_all();
  // A cancel on the window's thread would hold the window: it is counted, and ends the scan without
  // holding, so that the test can say so instead of hanging.
  if (forbiddenCaller()) return;
  ++cancelsEntered;
  changed.wait(lock, [] { return !holdCancel; });
}

__attribute__((visibility("default"))) SANE_Status sane_hang_set_io_mode(SANE_Handle, SANE_Bool) {
  return SANE_STATUS_UNSUPPORTED;
}

__attribute__((visibility("default"))) SANE_Status sane_hang_get_select_fd(SANE_Handle, SANE_Int*) {
  return SANE_STATUS_UNSUPPORTED;
}

}  // extern "C"
