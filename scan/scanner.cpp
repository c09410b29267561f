/*
 * Wraps the SANE C library: starts and ends it through a shared use count, lists devices, opens
 * one into a ScanDeviceHandle, and turns SANE option descriptors into ScanOption values and values
 * back into SANE words or strings. Each Scanner and each open handle holds one use of the library,
 * so sane_exit runs only once the last of them is gone. Options are read fresh from the device on
 * every call, walking indices from 1 up to the count held in option 0. scan() loops over frames:
 * sane_start, sane_get_parameters, then sane_read chunks fed to a FrameAssembler until EOF,
 * stopping after the last frame and closing through cancelDevice. cancel() may come from another
 * thread and reaches scan() through the atomic cancelled_ flag, checked between reads.
 */
#include "scan/scanner.h"

#include "scan/scan_frames.h"

#include <sane/sane.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace corvane8 {
namespace {

// One start of the library for every Scanner and open device in the process.
std::mutex libraryMutex;
// Counts Scanners plus open device handles; libraryStarted records whether sane_init succeeded, so
// sane_exit is never called for a start that failed.
int libraryUsers = 0;
bool libraryStarted = false;

bool acquireLibrary() {
  const std::lock_guard lock(libraryMutex);
  // Only the first user calls sane_init; later users get the recorded result, so a failed start is
  // not retried until the count falls back to zero.
  if (libraryUsers++ == 0) {
    SANE_Int version = 0;
    libraryStarted = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
  }
  return libraryStarted;
}

void releaseLibrary() {
  const std::lock_guard lock(libraryMutex);
  // The count drops even after a failed start, so the next first user tries sane_init again.
  if (--libraryUsers == 0 && libraryStarted) {
    sane_exit();
    libraryStarted = false;
  }
}

// A null pointer becomes an empty QString.
QString text(SANE_String_Const s) { return s ? QString::fromUtf8(s) : QString(); }
QString reasonOf(SANE_Status status) { return QString::fromUtf8(sane_strstatus(status)); }

SANE_Handle saneHandle(void* h) { return static_cast<SANE_Handle>(h); }

QString unitText(SANE_Unit unit) {
  switch (unit) {
    case SANE_UNIT_PIXEL:
      return QStringLiteral("px");
    case SANE_UNIT_BIT:
      return QStringLiteral("bit");
    case SANE_UNIT_MM:
      return QStringLiteral("mm");
    case SANE_UNIT_DPI:
      return QStringLiteral("dpi");
    case SANE_UNIT_PERCENT:
      return QStringLiteral("%");
    case SANE_UNIT_MICROSECOND:
      return QStringLiteral("us");
    default:
      return {};
  }
}

ScanValueType typeOf(SANE_Value_Type t) {
  switch (t) {
    case SANE_TYPE_BOOL:
      return ScanValueType::Bool;
    case SANE_TYPE_INT:
      return ScanValueType::Int;
    case SANE_TYPE_FIXED:
      return ScanValueType::Fixed;
    case SANE_TYPE_STRING:
      return ScanValueType::String;
    case SANE_TYPE_BUTTON:
      return ScanValueType::Button;
    default:
      // Any type not listed falls to Group, which ScanSession::reload leaves out of the shown
      // options along with Button.
      return ScanValueType::Group;
  }
}

// SANE_FIXED words are 16.16 fixed point: a word of 98304 gives the double 1.5, and wordOf(1.5)
// gives 98304 back.
QVariant wordValue(SANE_Word w, SANE_Value_Type t) {
  if (t == SANE_TYPE_FIXED) return SANE_UNFIX(w);
  if (t == SANE_TYPE_BOOL) return w != SANE_FALSE;
  return int(w);
}

SANE_Word wordOf(const QVariant& v, SANE_Value_Type t) {
  if (t == SANE_TYPE_FIXED) return SANE_FIX(v.toDouble());
  if (t == SANE_TYPE_BOOL) return v.toBool() ? SANE_TRUE : SANE_FALSE;
  return SANE_Word(v.toInt());
}

double numberOf(SANE_Word w, SANE_Value_Type t) {
  return t == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
}

ScanFrame frameOf(SANE_Frame f) {
  switch (f) {
    case SANE_FRAME_RGB:
      return ScanFrame::Rgb;
    case SANE_FRAME_RED:
      return ScanFrame::Red;
    case SANE_FRAME_GREEN:
      return ScanFrame::Green;
    case SANE_FRAME_BLUE:
      return ScanFrame::Blue;
    default:
      return ScanFrame::Gray;
  }
}

ScanOption describe(SANE_Handle h, int index, const SANE_Option_Descriptor& d) {
  ScanOption o;
  o.index = index;
  o.name = text(d.name);
  o.title = text(d.title);
  o.description = text(d.desc);
  o.type = typeOf(d.type);
  o.unit = unitText(d.unit);
  o.active = SANE_OPTION_IS_ACTIVE(d.cap);
  o.settable = SANE_OPTION_IS_SETTABLE(d.cap);
  o.advanced = (d.cap & SANE_CAP_ADVANCED) != 0;
  const bool words =
      d.type == SANE_TYPE_BOOL || d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED;
  // d.size is in bytes: with 4-byte words a size of 8 gives a count of 2; a size below one word
  // still gives 1.
  if (words) o.count = std::max<int>(1, d.size / int(sizeof(SANE_Word)));
  switch (d.constraint_type) {
    case SANE_CONSTRAINT_RANGE:
      if (d.constraint.range) {
        o.constraint = ScanConstraint::Range;
        o.min = numberOf(d.constraint.range->min, d.type);
        o.max = numberOf(d.constraint.range->max, d.type);
        o.step = numberOf(d.constraint.range->quant, d.type);
      }
      break;
    case SANE_CONSTRAINT_WORD_LIST:
      if (d.constraint.word_list) {
        o.constraint = ScanConstraint::List;
        // The first word is the count of the ones after it.
        for (SANE_Int i = 1; i <= d.constraint.word_list[0]; ++i)
          o.choices.push_back(wordValue(d.constraint.word_list[i], d.type));
      }
      break;
    case SANE_CONSTRAINT_STRING_LIST:
      if (d.constraint.string_list) {
        o.constraint = ScanConstraint::List;
        for (const SANE_String_Const* s = d.constraint.string_list; *s; ++s)
          o.choices.push_back(text(*s));
      }
      break;
    default:
      break;
  }
  // A value is read only when the option is active, readable by software and has a size; otherwise
  // value stays a null QVariant, which ScanSession::reload takes as not shown.
  if (!o.active || !(d.cap & SANE_CAP_SOFT_DETECT) || d.size <= 0) return o;
  if (words) {
    std::vector<SANE_Word> values(std::size_t(o.count));
    if (sane_control_option(h, index, SANE_ACTION_GET_VALUE, values.data(), nullptr) !=
        SANE_STATUS_GOOD)
      return o;
    if (o.count == 1) {
      o.value = wordValue(values[0], d.type);
    } else {
      QVariantList list;
      for (SANE_Word w : values) list.push_back(wordValue(w, d.type));
      o.value = list;
    }
  } else if (d.type == SANE_TYPE_STRING) {
    // One byte past d.size stays NUL, so fromUtf8 stops even when the device fills all d.size
    // bytes without a terminator.
    std::vector<char> buffer(std::size_t(d.size) + 1, '\0');
    if (sane_control_option(h, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) ==
        SANE_STATUS_GOOD)
      o.value = QString::fromUtf8(buffer.data());
  }
  return o;
}

int optionCount(SANE_Handle h) {
  SANE_Int count = 0;
  // Option 0 holds the number of options, itself included; a failed read gives 0, so the option
  // loops run no iteration.
  if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
    return 0;
  return count;
}

ScanParameters parametersOf(const SANE_Parameters& p) {
  ScanParameters s;
  s.frame = frameOf(p.format);
  s.lastFrame = p.last_frame != SANE_FALSE;
  s.bytesPerLine = p.bytes_per_line;
  s.pixelsPerLine = p.pixels_per_line;
  s.lines = p.lines;
  s.depth = p.depth;
  return s;
}

// A read buffer's size: big enough that a scan is not a flood of small calls.
constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

// ---- Scanner ----

Scanner::Scanner() : available_(acquireLibrary()) {}

Scanner::~Scanner() { releaseLibrary(); }

std::vector<ScanDevice> Scanner::devices() const {
  std::vector<ScanDevice> out;
  if (!available_) return out;
  const SANE_Device** list = nullptr;
  // local_only is SANE_FALSE, so network devices are listed too; the list belongs to SANE, and its
  // strings are copied into QStrings at once.
  if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return out;
  for (const SANE_Device** d = list; *d; ++d)
    out.push_back({text((*d)->name), text((*d)->vendor), text((*d)->model), text((*d)->type)});
  return out;
}

std::unique_ptr<ScanDeviceHandle> Scanner::open(const QString& name, QString* reason) const {
  if (!available_) {
    if (reason) *reason = reasonOf(SANE_STATUS_UNSUPPORTED);
    return nullptr;
  }
  SANE_Handle h = nullptr;
  const QByteArray utf8 = name.toUtf8();
  const SANE_Status status = sane_open(utf8.constData(), &h);
  if (status != SANE_STATUS_GOOD || !h) {
    if (reason) *reason = reasonOf(status);
    return nullptr;
  }
  // The handle holds its own use, released in its destructor, so sane_exit cannot run under an
  // open device even when its Scanner is destroyed first.
  acquireLibrary();  // the device keeps the library started while it is open
  return std::unique_ptr<ScanDeviceHandle>(new ScanDeviceHandle(h, name));
}

// ---- ScanDeviceHandle ----

ScanDeviceHandle::~ScanDeviceHandle() {
  // The device is closed before the library use is given up, so sane_close never runs after
  // sane_exit.
  sane_close(saneHandle(handle_));
  releaseLibrary();
}

std::vector<ScanOption> ScanDeviceHandle::options() const {
  SANE_Handle h = saneHandle(handle_);
  std::vector<ScanOption> out;
  const int count = optionCount(h);
  for (int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    if (d) out.push_back(describe(h, i, *d));
  }
  return out;
}

std::unique_ptr<ScanOption> ScanDeviceHandle::option(const QString& name) const {
  SANE_Handle h = saneHandle(handle_);
  const int count = optionCount(h);
  for (int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    if (d && text(d->name) == name) return std::make_unique<ScanOption>(describe(h, i, *d));
  }
  return nullptr;
}

ScanDeviceHandle::SetOutcome ScanDeviceHandle::setOption(int index, const QVariant& value) {
  SANE_Handle h = saneHandle(handle_);
  SetOutcome out;
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, index);
  // Index 0 (the count) and indices past the count are refused with SANE's invalid-argument
  // reason.
  if (!d || index <= 0 || index >= optionCount(h)) {
    out.reason = reasonOf(SANE_STATUS_INVAL);
    return out;
  }
  SANE_Int info = 0;
  SANE_Status status = SANE_STATUS_INVAL;
  switch (d->type) {
    case SANE_TYPE_BOOL:
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
      const int count = std::max<int>(1, d->size / int(sizeof(SANE_Word)));
      std::vector<SANE_Word> words(std::size_t(count), 0);
      // A list shorter than the array leaves the remaining elements 0; extra items are ignored.
      if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        for (int i = 0; i < count && i < list.size(); ++i)
          words[std::size_t(i)] = wordOf(list[i], d->type);
      } else {
        // One value for an array sets every element to it.
        std::fill(words.begin(), words.end(), wordOf(value, d->type));
      }
      status = sane_control_option(h, index, SANE_ACTION_SET_VALUE, words.data(), &info);
      break;
    }
    case SANE_TYPE_STRING: {
      const QByteArray utf8 = value.toString().toUtf8();
      // The string and its NUL must fit in d.size: a size of 32 takes at most 31 UTF-8 bytes;
      // longer values leave status as INVAL.
      if (d->size <= 0 || utf8.size() >= d->size) break;  // it would not fit with its NUL
      std::vector<char> buffer(std::size_t(d->size), '\0');
      std::memcpy(buffer.data(), utf8.constData(), std::size_t(utf8.size()));
      status = sane_control_option(h, index, SANE_ACTION_SET_VALUE, buffer.data(), &info);
      break;
    }
    case SANE_TYPE_BUTTON:
      status = sane_control_option(h, index, SANE_ACTION_SET_VALUE, nullptr, &info);
      break;
    default:
      break;
  }
  // info starts at 0, so a type the switch skips, or a refused string, reports neither reload nor
  // inexact.
  out.ok = status == SANE_STATUS_GOOD;
  if (!out.ok) out.reason = reasonOf(status);
  out.reloadOptions = (info & SANE_INFO_RELOAD_OPTIONS) != 0;
  out.inexact = (info & SANE_INFO_INEXACT) != 0;
  return out;
}

ScanDeviceHandle::SetOutcome ScanDeviceHandle::setOption(const QString& name,
                                                         const QVariant& value) {
  const std::unique_ptr<ScanOption> o = option(name);
  // Fields in order: ok, reloadOptions, inexact, reason.
  if (!o) return {false, false, false, reasonOf(SANE_STATUS_UNSUPPORTED)};
  return setOption(o->index, value);
}

ScanParameters ScanDeviceHandle::parameters() const {
  SANE_Parameters p{};
  // On failure the defaults come back: a gray frame with zero sizes.
  if (sane_get_parameters(saneHandle(handle_), &p) != SANE_STATUS_GOOD) return {};
  return parametersOf(p);
}

void ScanDeviceHandle::cancelDevice() {
  // exchange returns the previous flag: true means another thread is already in sane_cancel, and
  // this call returns without waiting for it.
  if (inCancel_.exchange(true)) return;
  sane_cancel(saneHandle(handle_));
  inCancel_ = false;
}

void ScanDeviceHandle::cancel() {
  // The flag is set before calling into the device, so scan() sees the cancel at its next check
  // even while sane_cancel blocks.
  cancelled_ = true;
  cancelDevice();
}

ScanResult ScanDeviceHandle::scan(ScanProgress* progress) {
  SANE_Handle h = saneHandle(handle_);
  ScanResult result;
  FrameAssembler assembler;
  std::int64_t readBefore = 0;  // bytes of the frames already read
  if (progress) {
    progress->bytesRead = 0;
    progress->bytesExpected = 0;
  }
  // Only Failed gets a reason; Cancelled leaves reason empty.
  const auto ended = [&](ScanStatus status, SANE_Status why) {
    result.status = status;
    if (status == ScanStatus::Failed) result.reason = reasonOf(why);
  };
  std::vector<std::uint8_t> chunk(kReadChunk);
  bool done = false;
  while (!done) {
    // Checked before each frame's sane_start, so a cancel between the passes of a three-pass scan
    // stops before the next pass.
    if (cancelled_) {
      ended(ScanStatus::Cancelled, SANE_STATUS_CANCELLED);
      break;
    }
    SANE_Status status = sane_start(h);
    if (status != SANE_STATUS_GOOD) {
      ended(cancelled_ || status == SANE_STATUS_CANCELLED ? ScanStatus::Cancelled
                                                          : ScanStatus::Failed,
            status);
      break;
    }
    SANE_Parameters sp{};
    status = sane_get_parameters(h, &sp);
    if (status != SANE_STATUS_GOOD) {
      ended(ScanStatus::Failed, status);
      break;
    }
    const ScanParameters p = parametersOf(sp);
    // Unknown height (lines -1) gives 0, leaving bytesExpected at 0 and percent() at -1. Example:
    // 7650 bytes per line times 3300 lines is 25,245,000 bytes, three times that for a three-pass
    // scan.
    const std::int64_t frameBytes =
        p.lines > 0 ? std::int64_t(p.bytesPerLine) * p.lines : std::int64_t{0};
    if (progress && frameBytes > 0) {
      // A three-pass scan sends three frames of this size.
      const bool single =
          p.frame == ScanFrame::Red || p.frame == ScanFrame::Green || p.frame == ScanFrame::Blue;
      // Set only while nothing has been read yet, so the later passes of a three-pass scan do not
      // reset the total.
      if (readBefore == 0) progress->bytesExpected = single ? frameBytes * 3 : frameBytes;
    }
    if (!assembler.begin(p)) {
      ended(ScanStatus::Failed, SANE_STATUS_INVAL);
      break;
    }
    std::int64_t frameRead = 0;
    for (;;) {
      SANE_Int length = 0;
      status = sane_read(h, chunk.data(), SANE_Int(chunk.size()), &length);
      // A device may end a cancelled frame as if it were complete; what it sent is not the image.
      if (status == SANE_STATUS_EOF && !cancelled_) break;
      if (status != SANE_STATUS_GOOD || cancelled_) {
        ended(cancelled_ || status == SANE_STATUS_CANCELLED ? ScanStatus::Cancelled
                                                            : ScanStatus::Failed,
              status);
        done = true;
        break;
      }
      // A read that gave no bytes is simply repeated.
      if (length <= 0) continue;
      // A frame larger than any Dib we could make is refused while it comes, not after.
      if (!assembler.addBytes(chunk.data(), std::size_t(length))) {
        ended(ScanStatus::Failed, SANE_STATUS_NO_MEM);
        done = true;
        break;
      }
      frameRead += length;
      if (progress) progress->bytesRead = readBefore + frameRead;
    }
    if (done) break;
    readBefore += frameRead;
    // Only complete lines of the frame count from here; a frame that is not last loops back to
    // sane_start for the next one.
    assembler.endFrame();
    if (p.lastFrame) {
      result.dib = assembler.finish();
      // finish() gives a null Dib when no frame was added or a three-pass scan lacks a colour;
      // that counts as a failure.
      if (result.dib.isNull())
        ended(ScanStatus::Failed, SANE_STATUS_INVAL);
      else
        result.status = ScanStatus::Done;
      done = true;
    }
  }
  // The scan ends with a cancel whatever happened: SANE's way of closing one scan.
  cancelDevice();
  // Reset after the closing cancel so the next scan starts uncancelled; a cancel arriving after
  // this point is what clearCancel forgets.
  cancelled_ = false;
  // Any partial image is dropped unless the scan ended as Done.
  if (result.status != ScanStatus::Done) result.dib = Dib();
  return result;
}

}  // namespace corvane8
