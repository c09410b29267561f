#pragma once
// The image the clipboard offers other programs, made ready off the window's thread.
//
// A program that pastes asks the clipboard's owner for the image in a format of its choice, and
// that question is answered on the window's thread. An image put on the clipboard as pixels would
// be encoded there and then, once per format asked for: seconds for a camera's photo, and the
// window would stand still meanwhile. So the bytes of every format offered are made on a thread of
// their own when the copy is asked for, and the clipboard is set, on the window's thread, only
// once they are ready; until then it keeps what it held before. A later copy supersedes an earlier
// one still being prepared (whichever finishes first), and a feed destroyed half-way stops its
// work and sets nothing.

#include <QByteArray>
#include <QImage>
#include <QMimeData>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace corvane8 {

// The one format offered, PNG: every program that pastes images on the desktop reads it.
inline constexpr const char* kClipboardImageFormat = "image/png";

// The image encoded for the clipboard: PNG of 8 bits a channel, RGB, or RGBA when the image has an
// alpha channel. A fast compression is used: the bytes live only as long as the clipboard holds
// them. Stops early (false) when `cancelled` becomes true; false with `reason` on failure.
bool encodeClipboardPng(const QImage& image, QByteArray& out, const std::atomic<bool>& cancelled,
                        QString* reason = nullptr);

// What the clipboard offers: the prepared bytes, and nothing that would have to be made when asked
// for. Within this program the image itself is handed out as well (QClipboard::image()), without
// being listed as a format, so that other programs are never offered what is not ready.
class PreparedImageData final : public QMimeData {
  Q_OBJECT

 public:
  PreparedImageData(QImage image, QByteArray png);

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  QImage image_;
  QByteArray png_;
};

struct PreparedImage {
  QByteArray png;
  QString failure;  // why nothing was made; empty on success
};

// Makes the bytes of an image; runs on the feed's worker thread and stops early when asked.
using ImagePreparer =
    std::function<PreparedImage(const QImage&, const std::atomic<bool>& cancelled)>;

// The clipboard's side of a copy: prepares on a worker thread, then hands the ready data to the
// sink on the window's thread. Lives on the window's thread.
class ClipboardFeed final : public QObject {
  Q_OBJECT

 public:
  using Sink = std::function<void(std::unique_ptr<QMimeData>)>;
  using FailureSink = std::function<void(const QString& reason)>;
  using BusySink = std::function<void(bool busy)>;

  // The default preparer encodes with encodeClipboardPng.
  explicit ClipboardFeed(Sink sink, ImagePreparer preparer = {});
  // Asks the running work to stop and waits for it (a few rows of an encode at most).
  ~ClipboardFeed() override;
  ClipboardFeed(const ClipboardFeed&) = delete;
  ClipboardFeed& operator=(const ClipboardFeed&) = delete;

  // Starts preparing `image`; whatever was being prepared before is dropped.
  void offer(const QImage& image);

  // Told why a copy did not reach the clipboard.
  void setFailureSink(FailureSink sink) { failed_ = std::move(sink); }
  // Told when preparing starts and when the last of it has ended.
  void setBusySink(BusySink sink) { busy_ = std::move(sink); }
  // Whether a copy is being prepared.
  bool busy() const { return !jobs_.empty(); }

 private:
  struct Job {
    std::uint64_t serial = 0;
    std::atomic<bool> cancelled{false};
    std::thread thread;
  };
  void finished(Job* job, QImage image, PreparedImage made);

  Sink sink_;
  ImagePreparer preparer_;
  FailureSink failed_;
  BusySink busy_;
  std::list<std::unique_ptr<Job>> jobs_;
};

}  // namespace corvane8
