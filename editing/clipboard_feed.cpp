#include "editing/clipboard_feed.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <new>
#include <utility>

namespace corvane8 {

namespace {

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  QByteArray* out = nullptr;
  const char* failure = nullptr;  // a libpng message, kept for the reason
  ~PngWriter() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
  static_cast<PngWriter*>(png_get_error_ptr(png))->failure = message;
  png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

void appendBytes(png_structp png, png_bytep data, size_t length) {
  auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
  try {
    w->out->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}
void flushNothing(png_structp) {}

// The rows as libpng is given them: 32 bits a pixel in memory order B, G, R, A (or X).
QImage rowsToWrite(const QImage& image, bool alpha) {
  const QImage::Format wanted = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  return image.format() == wanted ? image : image.convertToFormat(wanted);
}

enum class Encoded : std::uint8_t { Done, Cancelled, Failed };

// Separate from encodeClipboardPng so that nothing with a destructor lives across the setjmp.
Encoded writeRows(PngWriter& w, const QImage& rows, bool alpha,
                  const std::atomic<bool>& cancelled) {
  if (setjmp(png_jmpbuf(w.png))) return Encoded::Failed;
  png_set_write_fn(w.png, &w, appendBytes, flushNothing);
  // The fastest zlib level with one cheap filter: about a third of the raw size for a photo, at
  // several times the speed of the default level with every filter tried on every row.
  png_set_compression_level(w.png, Z_BEST_SPEED);
  png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(w.png, w.info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  // QImage keeps 32-bit pixels as native-endian 0xAARRGGBB words.
  if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
    png_set_bgr(w.png);
    if (!alpha) png_set_filler(w.png, 0, PNG_FILLER_AFTER);
  } else {
    if (alpha)
      png_set_swap_alpha(w.png);
    else
      png_set_filler(w.png, 0, PNG_FILLER_BEFORE);
  }
  for (int y = 0; y < rows.height(); ++y) {
    if (cancelled.load(std::memory_order_relaxed)) return Encoded::Cancelled;
    png_write_row(w.png, const_cast<png_bytep>(rows.constScanLine(y)));  // libpng only reads it
  }
  png_write_end(w.png, nullptr);
  return Encoded::Done;
}

// Serial of the copy asked for last, by any feed: only its data reaches the clipboard. Read and
// written on the window's thread only.
std::uint64_t gLatestSerial = 0;

}  // namespace

bool encodeClipboardPng(const QImage& image, QByteArray& out, const std::atomic<bool>& cancelled,
                        QString* reason) {
  out.clear();
  const auto fail = [&](const QString& why) {
    out.clear();
    if (reason) *reason = why;
    return false;
  };
  if (image.isNull()) return fail(QStringLiteral("there is no image"));
  const bool alpha = image.hasAlphaChannel();
  const QImage rows = rowsToWrite(image, alpha);
  if (rows.isNull()) return fail(QStringLiteral("not enough memory"));
  try {
    // A photo's bytes come to about half its raw size at this level; one allocation for most.
    out.reserve(qsizetype{rows.width()} * rows.height() * (alpha ? 4 : 3) / 2 + 4096);
  } catch (const std::bad_alloc&) {
    return fail(QStringLiteral("not enough memory"));
  }

  PngWriter w;
  w.out = &out;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, onPngError, onPngWarning);
  if (!w.png) return fail(QStringLiteral("the PNG encoder could not start"));
  w.info = png_create_info_struct(w.png);
  if (!w.info) return fail(QStringLiteral("the PNG encoder could not start"));
  switch (writeRows(w, rows, alpha, cancelled)) {
    case Encoded::Done:
      return true;
    case Encoded::Cancelled:
      return fail(QStringLiteral("cancelled"));
    case Encoded::Failed:
      break;
  }
  return fail(w.failure ? QString::fromUtf8(w.failure) : QStringLiteral("the PNG encoder failed"));
}

// ---- PreparedImageData ----

PreparedImageData::PreparedImageData(QImage image, QByteArray png)
    : image_(std::move(image)), png_(std::move(png)) {}

QStringList PreparedImageData::formats() const {
  return {QString::fromLatin1(kClipboardImageFormat)};
}

bool PreparedImageData::hasFormat(const QString& mimeType) const {
  return mimeType == QLatin1String(kClipboardImageFormat);
}

QVariant PreparedImageData::retrieveData(const QString& mimeType, QMetaType type) const {
  if (mimeType == QLatin1String(kClipboardImageFormat)) return png_;
  // QClipboard::image() in this program asks for the image itself under Qt's own name.
  if (mimeType == QLatin1String("application/x-qt-image") && type.id() == QMetaType::QImage)
    return image_;
  return {};
}

// ---- ClipboardFeed ----

ClipboardFeed::ClipboardFeed(Sink sink, ImagePreparer preparer)
    : sink_(std::move(sink)), preparer_(std::move(preparer)) {
  if (!preparer_) {
    preparer_ = [](const QImage& image, const std::atomic<bool>& cancelled) {
      PreparedImage made;
      encodeClipboardPng(image, made.png, cancelled, &made.failure);
      return made;
    };
  }
}

ClipboardFeed::~ClipboardFeed() {
  for (const auto& job : jobs_) job->cancelled = true;
  for (const auto& job : jobs_)
    if (job->thread.joinable()) job->thread.join();
  // The results they posted go with this object, unread.
  if (!jobs_.empty() && busy_) busy_(false);
}

void ClipboardFeed::offer(const QImage& image) {
  for (const auto& job : jobs_) job->cancelled = true;
  if (jobs_.empty() && busy_) busy_(true);
  auto job = std::make_unique<Job>();
  job->serial = ++gLatestSerial;
  Job* raw = job.get();
  jobs_.push_back(std::move(job));
  // The worker has its own reference to the pixels, which nobody writes to while it reads them.
  raw->thread = std::thread([this, raw, pixels = image, prepare = preparer_]() mutable {
    PreparedImage made = prepare(pixels, raw->cancelled);
    QMetaObject::invokeMethod(
        this,
        [this, raw, image = std::move(pixels), made = std::move(made)]() mutable {
          finished(raw, std::move(image), std::move(made));
        },
        Qt::QueuedConnection);
  });
}

void ClipboardFeed::finished(Job* job, QImage image, PreparedImage made) {
  const auto it = std::find_if(jobs_.begin(), jobs_.end(),
                               [job](const std::unique_ptr<Job>& j) { return j.get() == job; });
  if (it == jobs_.end()) return;
  const std::uint64_t serial = job->serial;
  const bool cancelled = job->cancelled;
  job->thread.join();  // it has posted this and ends at once
  jobs_.erase(it);
  if (jobs_.empty() && busy_) busy_(false);

  if (cancelled || serial != gLatestSerial) return;  // a later copy took its place
  if (!made.failure.isEmpty() || made.png.isEmpty()) {
    if (failed_)
      failed_(made.failure.isEmpty() ? QStringLiteral("nothing was made") : made.failure);
    return;
  }
  sink_(std::make_unique<PreparedImageData>(std::move(image), std::move(made.png)));
}

}  // namespace corvane8
