// The clipboard's image made ready off the window's thread: the PNG bytes against the pixels they
// came from, and the feed's hand-over, supersession, failure and destruction half-way.

#include "editing/clipboard_feed.h"
#include "tests/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvane8 {
namespace {

// Pixels that differ in every channel from their neighbours, with a changing alpha when asked.
QImage pattern(QImage::Format format, bool alpha = false, int w = 37, int h = 23) {
  QImage argb(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      argb.setPixel(x, y,
                    qRgba((x * 7) & 0xFF, (y * 11) & 0xFF, ((x + y) * 5) & 0xFF,
                          alpha ? (255 - x * 3 - y) & 0xFF : 255));
  return (alpha ? argb : argb.convertToFormat(QImage::Format_RGB32)).convertToFormat(format);
}

TEST(ClipboardPng, DecodesToThePixelsOfEveryKindOfImage) {
  const struct {
    QImage::Format format;
    bool alpha;
  } cases[] = {
      {QImage::Format_RGB32, false},
      {QImage::Format_ARGB32, true},
      {QImage::Format_ARGB32_Premultiplied, true},
      {QImage::Format_RGB888, false},
      {QImage::Format_Indexed8, false},
      {QImage::Format_Grayscale8, false},
      {QImage::Format_RGBA8888, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const QImage source = pattern(c.format, c.alpha);
    ASSERT_EQ(source.hasAlphaChannel(), c.alpha);
    QByteArray png;
    const std::atomic<bool> cancelled{false};
    QString reason;
    ASSERT_TRUE(encodeClipboardPng(source, png, cancelled, &reason)) << reason.toStdString();
    const QImage back = QImage::fromData(png, "PNG");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), source.size());
    EXPECT_EQ(back.hasAlphaChannel(), c.alpha);
    const QImage want = source.convertToFormat(QImage::Format_ARGB32);
    const QImage got = back.convertToFormat(QImage::Format_ARGB32);
    int wrong = 0;
    for (int y = 0; y < want.height(); ++y)
      for (int x = 0; x < want.width(); ++x)
        if (want.pixel(x, y) != got.pixel(x, y) && wrong++ == 0)
          ADD_FAILURE() << "first wrong pixel at " << x << "," << y << ": " << std::hex
                        << got.pixel(x, y) << " instead of " << want.pixel(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(ClipboardPng, ACancelledOrEmptyEncodeGivesNoBytesAndSaysWhy) {
  QByteArray png("old");
  QString reason;
  const std::atomic<bool> cancelled{true};
  EXPECT_FALSE(encodeClipboardPng(pattern(QImage::Format_RGB32), png, cancelled, &reason));
  EXPECT_TRUE(png.isEmpty());
  EXPECT_EQ(reason, QStringLiteral("cancelled"));

  const std::atomic<bool> going{false};
  EXPECT_FALSE(encodeClipboardPng(QImage(), png, going, &reason));
  EXPECT_TRUE(png.isEmpty());
  EXPECT_FALSE(reason.isEmpty());
}

// ---- the feed ----

// Runs the event loop until `done` (or a generous bound, so that a fault fails instead of hanging).
template <class Done>
bool spinUntil(Done done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// A preparer the test holds: an image of width 1 waits until released (or cancelled); every
// other image is made at once. It notes whether the held one saw its cancel.
struct HeldPreparer {
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  bool sawCancel = false;

  ImagePreparer preparer() {
    return [this](const QImage& image, const std::atomic<bool>& cancelled) {
      PreparedImage made;
      if (image.width() == 1) {
        std::unique_lock lock(m);
        while (!released && !cancelled) cv.wait_for(lock, std::chrono::milliseconds(2));
        sawCancel = cancelled;
      }
      made.png = QByteArray::number(image.width());
      return made;
    };
  }
  void release() {
    const std::lock_guard lock(m);
    released = true;
    cv.notify_all();
  }
  void holdAgain() {
    const std::lock_guard lock(m);
    released = false;
    sawCancel = false;
  }
};

struct Received {
  std::vector<QByteArray> bytes;
  std::vector<QString> failures;
  std::vector<bool> busy;
};

std::unique_ptr<ClipboardFeed> feedInto(Received& r, ImagePreparer preparer) {
  auto feed = std::make_unique<ClipboardFeed>(
      [&r](std::unique_ptr<QMimeData> data) {
        r.bytes.push_back(data->data(QString::fromLatin1(kClipboardImageFormat)));
      },
      std::move(preparer));
  feed->setFailureSink([&r](const QString& reason) { r.failures.push_back(reason); });
  feed->setBusySink([&r](bool busy) { r.busy.push_back(busy); });
  return feed;
}

TEST(ClipboardFeed, ALaterCopySupersedesOneStillBeingMadeWhicheverFinishesFirst) {
  test::ensureCoreApplication();
  HeldPreparer held;
  Received r;
  auto feed = feedInto(r, held.preparer());

  feed->offer(QImage(1, 1, QImage::Format_RGB32));
  feed->offer(QImage(2, 1, QImage::Format_RGB32));
  // Nothing reaches the clipboard from within the copy itself: only from the event loop.
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_TRUE(feed->busy());

  ASSERT_TRUE(spinUntil([&] { return !r.bytes.empty(); }));
  EXPECT_EQ(r.bytes, std::vector<QByteArray>{"2"});
  // The first one was told to stop; what it made all the same never reaches the clipboard.
  held.release();
  ASSERT_TRUE(spinUntil([&] { return !feed->busy(); }));
  EXPECT_TRUE(held.sawCancel);
  EXPECT_EQ(r.bytes, std::vector<QByteArray>{"2"});
  EXPECT_TRUE(r.failures.empty());
  EXPECT_EQ(r.busy, (std::vector<bool>{true, false}));

  // A copy through another feed supersedes this one's too.
  Received other;
  auto second = feedInto(other, held.preparer());
  held.holdAgain();
  feed->offer(QImage(1, 1, QImage::Format_RGB32));
  second->offer(QImage(3, 1, QImage::Format_RGB32));
  ASSERT_TRUE(spinUntil([&] { return !other.bytes.empty(); }));
  held.release();
  ASSERT_TRUE(spinUntil([&] { return !feed->busy(); }));
  EXPECT_EQ(r.bytes, std::vector<QByteArray>{"2"});
  EXPECT_EQ(other.bytes, std::vector<QByteArray>{"3"});
}

TEST(ClipboardFeed, AFeedDestroyedWhileMakingStopsTheWorkAndSetsNothing) {
  test::ensureCoreApplication();
  HeldPreparer held;
  Received r;
  auto feed = feedInto(r, held.preparer());
  feed->offer(QImage(1, 1, QImage::Format_RGB32));
  feed.reset();  // as the window closes mid-copy
  EXPECT_TRUE(held.sawCancel);
  QCoreApplication::processEvents();
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_TRUE(r.failures.empty());
  EXPECT_EQ(r.busy, (std::vector<bool>{true, false}));
}

TEST(ClipboardFeed, AFailedCopyIsToldWithItsReasonAndTheRealEncoderFeedsPngBytes) {
  test::ensureCoreApplication();
  Received r;
  auto failing = feedInto(r, [](const QImage&, const std::atomic<bool>&) {
    PreparedImage made;
    made.failure = QStringLiteral("not enough memory");
    return made;
  });
  failing->offer(QImage(4, 4, QImage::Format_RGB32));
  ASSERT_TRUE(spinUntil([&] { return !r.failures.empty(); }));
  EXPECT_EQ(r.failures, std::vector<QString>{QStringLiteral("not enough memory")});
  EXPECT_TRUE(r.bytes.empty());

  Received real;
  auto feed = feedInto(real, {});
  const QImage source = pattern(QImage::Format_RGB32, false, 300, 200);
  feed->offer(source);
  ASSERT_TRUE(spinUntil([&] { return !real.bytes.empty(); }));
  EXPECT_EQ(QImage::fromData(real.bytes[0], "PNG").convertToFormat(QImage::Format_RGB32), source);
}

}  // namespace
}  // namespace corvane8
