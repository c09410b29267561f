#include "scan/scan_frames.h"
#include "scan/scan_session.h"
#include "scan/scanner.h"
#include "tests/sane_test_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

namespace corvane8 {
namespace {

using test::TestScanners;

std::unique_ptr<ScanDeviceHandle> openTest(const Scanner& scanner) {
  QString reason;
  auto device = scanner.open(QStringLiteral("test:0"), &reason);
  EXPECT_TRUE(device) << reason.toStdString();
  return device;
}

void setAll(ScanDeviceHandle& d, std::initializer_list<std::pair<const char*, QVariant>> values) {
  for (const auto& [name, value] : values) {
    const auto out = d.setOption(QString::fromLatin1(name), value);
    ASSERT_TRUE(out.ok) << name << ": " << out.reason.toStdString();
  }
}

std::set<std::uint32_t> coloursOf(const Dib& dib) {
  std::set<std::uint32_t> out;
  for (int y = 0; y < dib.height(); ++y)
    for (int x = 0; x < dib.width(); ++x) {
      const std::uint8_t* p = dib.row(y) + x * 3;
      out.insert(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16);
    }
  return out;
}

TEST(Scanner, ListsTheConfiguredDevicesAndNoneWithoutABackend) {
  {
    TestScanners config;
    const Scanner scanner;
    ASSERT_TRUE(scanner.available());
    const std::vector<ScanDevice> devices = scanner.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, QStringLiteral("test:0"));
    EXPECT_EQ(devices[1].name, QStringLiteral("test:1"));
    EXPECT_FALSE(devices[0].vendor.isEmpty());
    EXPECT_FALSE(devices[0].model.isEmpty());
    QString reason;
    EXPECT_EQ(scanner.open(QStringLiteral("test:7"), &reason), nullptr);
    EXPECT_FALSE(reason.isEmpty());
  }
  TestScanners none("");
  const Scanner scanner;
  EXPECT_TRUE(scanner.available());
  EXPECT_TRUE(scanner.devices().empty());
}

TEST(Scanner, OptionsAreReadFromTheDeviceWithTheirLimits) {
  TestScanners config;
  const Scanner scanner;
  auto device = openTest(scanner);
  ASSERT_TRUE(device);
  const auto mode = device->option(QStringLiteral("mode"));
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->type, ScanValueType::String);
  EXPECT_EQ(mode->constraint, ScanConstraint::List);
  EXPECT_TRUE(mode->choices.contains(QStringLiteral("Color")));
  EXPECT_TRUE(mode->choices.contains(QStringLiteral("Gray")));
  const auto resolution = device->option(QStringLiteral("resolution"));
  ASSERT_TRUE(resolution);
  EXPECT_EQ(resolution->unit, QStringLiteral("dpi"));
  EXPECT_EQ(resolution->constraint, ScanConstraint::Range);
  EXPECT_LT(resolution->min, 50);
  EXPECT_GT(resolution->max, 100);
  const auto brx = device->option(QStringLiteral("br-x"));
  ASSERT_TRUE(brx);
  EXPECT_EQ(brx->unit, QStringLiteral("mm"));
  EXPECT_GT(brx->value.toDouble(), 0);

  // The dialog shows the main options the device has, and of them only the ones it takes now.
  ScanSession session(std::move(device));
  std::set<QString> shown;
  for (const ScanOption& o : session.shownOptions()) shown.insert(o.name);
  for (const char* name : {"mode", "depth", "resolution", "tl-x", "tl-y", "br-x", "br-y"})
    EXPECT_TRUE(shown.count(QString::fromLatin1(name))) << name;
  EXPECT_FALSE(shown.count(QStringLiteral("test-picture")));

  // A value the dialog sets is read back, and options that hang on it follow.
  const auto& options = session.shownOptions();
  const auto modeAt = std::find_if(options.begin(), options.end(),
                                   [](const ScanOption& o) { return o.name == "mode"; });
  ASSERT_NE(modeAt, options.end());
  ASSERT_FALSE(session.device().option(QStringLiteral("three-pass"))->active);
  ASSERT_TRUE(session.set(modeAt->index, QStringLiteral("Color")).ok);
  EXPECT_TRUE(session.device().option(QStringLiteral("three-pass"))->active);
  const auto again = std::find_if(session.shownOptions().begin(), session.shownOptions().end(),
                                  [](const ScanOption& o) { return o.name == "mode"; });
  EXPECT_EQ(again->value.toString(), QStringLiteral("Color"));
  EXPECT_FALSE(session.set(modeAt->index, QStringLiteral("Sepia")).ok);
}

// The scan's size follows the area and resolution asked for: the width and height SANE reports
// before the scan, and the millimetres the device took (it rounds to its own step) at that many
// dots per inch.
TEST(Scanner, ScansColourAndGrayAtTheAskedSize) {
  TestScanners config;
  const Scanner scanner;
  auto device = openTest(scanner);
  ASSERT_TRUE(device);
  struct Case {
    const char* mode;
    int depth;
    int dpi;
    double widthMm, heightMm;
  };
  for (const Case& c : {Case{"Color", 8, 50, 20, 10}, Case{"Color", 8, 100, 20, 10},
                        Case{"Gray", 8, 50, 25, 13}, Case{"Gray", 8, 100, 25, 13},
                        Case{"Gray", 16, 100, 10, 10}, Case{"Color", 16, 50, 10, 10}}) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.depth) + " bits " +
                 std::to_string(c.dpi) + " dpi");
    setAll(*device, {{"mode", QString::fromLatin1(c.mode)},
                     {"depth", c.depth},
                     {"test-picture", QStringLiteral("Color pattern")},
                     {"resolution", c.dpi},
                     {"tl-x", 5.0},
                     {"tl-y", 5.0},
                     {"br-x", 5.0 + c.widthMm},
                     {"br-y", 5.0 + c.heightMm}});
    const double widthMm = device->option(QStringLiteral("br-x"))->value.toDouble() -
                           device->option(QStringLiteral("tl-x"))->value.toDouble();
    const double heightMm = device->option(QStringLiteral("br-y"))->value.toDouble() -
                            device->option(QStringLiteral("tl-y"))->value.toDouble();
    EXPECT_DOUBLE_EQ(widthMm, c.widthMm);
    EXPECT_DOUBLE_EQ(heightMm, c.heightMm);
    const ScanParameters p = device->parameters();
    ScanProgress progress;
    const ScanResult r = device->scan(&progress);
    ASSERT_EQ(r.status, ScanStatus::Done) << r.reason.toStdString();
    EXPECT_EQ(r.dib.bitCount(), 24);
    EXPECT_EQ(r.dib.width(), p.pixelsPerLine);
    EXPECT_EQ(r.dib.height(), p.lines);
    EXPECT_NEAR(r.dib.width(), widthMm / 25.4 * c.dpi, 1.0);
    EXPECT_NEAR(r.dib.height(), heightMm / 25.4 * c.dpi, 1.0);
    EXPECT_EQ(progress.bytesRead.load(), progress.bytesExpected.load());
    const auto colours = coloursOf(r.dib);
    EXPECT_GT(colours.size(), 2u);
    const bool gray = std::all_of(colours.begin(), colours.end(), [](std::uint32_t c) {
      return (c & 0xff) == ((c >> 8) & 0xff) && (c & 0xff) == ((c >> 16) & 0xff);
    });
    EXPECT_EQ(gray, std::string(c.mode) == "Gray");
  }
}

TEST(Scanner, LineArtSixteenBitsAndThreePassComeOutAsTheSameImages) {
  TestScanners config;
  const Scanner scanner;
  auto device = openTest(scanner);
  ASSERT_TRUE(device);
  setAll(*device, {{"resolution", 50}, {"br-x", 30.0}, {"br-y", 20.0}});

  // White is white at every depth; a line-art grid is black and white only.
  setAll(*device,
         {{"mode", QStringLiteral("Gray")}, {"test-picture", QStringLiteral("Solid white")}});
  for (int depth : {1, 8, 16}) {
    setAll(*device, {{"depth", depth}});
    const ScanResult r = device->scan();
    ASSERT_EQ(r.status, ScanStatus::Done) << depth;
    EXPECT_EQ(coloursOf(r.dib), std::set<std::uint32_t>{0xffffff}) << depth;
  }
  setAll(*device, {{"depth", 1}, {"test-picture", QStringLiteral("Grid")}});
  EXPECT_EQ(coloursOf(device->scan().dib), (std::set<std::uint32_t>{0, 0xffffff}));

  // Three frames, one per colour, make the picture one frame of RGB makes.
  setAll(*device, {{"mode", QStringLiteral("Color")},
                   {"depth", 8},
                   {"test-picture", QStringLiteral("Color pattern")}});
  const ScanResult onePass = device->scan();
  ASSERT_EQ(onePass.status, ScanStatus::Done);
  setAll(*device, {{"three-pass", true}, {"three-pass-order", QStringLiteral("GBR")}});
  const ScanResult threePass = device->scan();
  ASSERT_EQ(threePass.status, ScanStatus::Done) << threePass.reason.toStdString();
  EXPECT_TRUE(threePass.dib == onePass.dib);
}

TEST(Scanner, AFailingDeviceGivesSanesReasonAndNoImage) {
  TestScanners config;
  const Scanner scanner;
  auto device = openTest(scanner);
  ASSERT_TRUE(device);
  setAll(*device,
         {{"resolution", 50}, {"read-return-value", QStringLiteral("SANE_STATUS_JAMMED")}});
  const ScanResult r = device->scan();
  EXPECT_EQ(r.status, ScanStatus::Failed);
  EXPECT_EQ(r.reason, QStringLiteral("Document feeder jammed"));
  EXPECT_TRUE(r.dib.isNull());
  // The device scans again once it works.
  setAll(*device, {{"read-return-value", QStringLiteral("Default")}});
  EXPECT_EQ(device->scan().status, ScanStatus::Done);
}

TEST(ScanSession, ACancelHalfWayStopsTheWorkerWithoutAnImage) {
  TestScanners config;
  const Scanner scanner;
  auto device = openTest(scanner);
  ASSERT_TRUE(device);
  // Small reads with a pause after each, over more than the pipe between the device's reader and
  // us holds: the scan takes seconds unless it is stopped.
  setAll(*device, {{"mode", QStringLiteral("Color")},
                   {"resolution", 300},
                   {"read-limit", true},
                   {"read-limit-size", 1024},
                   {"read-delay", true},
                   {"read-delay-duration", 200000}});
  ScanSession session(std::move(device));
  std::atomic<bool> finished{false};
  ASSERT_TRUE(session.start([&] { finished = true; }));
  EXPECT_FALSE(session.start());  // one at a time
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (session.percent() <= 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(session.percent(), 0);
  ASSERT_LT(session.percent(), 50);
  session.cancel();
  const ScanResult r = session.take();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(session.running());
  EXPECT_EQ(r.status, ScanStatus::Cancelled);
  EXPECT_TRUE(r.dib.isNull());

  // The device is ready for the next scan.
  session.device().setOption(QStringLiteral("read-delay"), false);
  session.device().setOption(QStringLiteral("read-limit"), false);
  ASSERT_TRUE(session.start());
  const ScanResult next = session.take();
  EXPECT_EQ(next.status, ScanStatus::Done) << next.reason.toStdString();
  EXPECT_EQ(session.percent(), 100);
}

// Waits for what another thread does, up to a bound that only a broken build reaches.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return done();
}

// A device that does not answer holds only the threads that called into it: the test's thread, in
// the window's place, never enters the device while a scan runs, a cancel returns at once, the
// session says the device does not answer, and the session can be given up while the device still
// holds its threads. When the device lets go at last, the thread in it closes the device and calls
// nothing of the session that was given up.
TEST(ScanSession, ADeviceThatDoesNotAnswerHoldsNoneButItsOwnThreads) {
  struct Case {
    const char* what;
    bool jams;  // the read reports a jam at once, and the scan's own closing cancel is what holds
  };
  for (const Case& c : {Case{"a read that waits, and a cancel that never returns", false},
                        Case{"a jam, and the scan's closing cancel never returns", true}}) {
    SCOPED_TRACE(c.what);
    test::HangingScanner hang(true, c.jams);
    ASSERT_TRUE(hang.loaded());
    auto finishedLate = std::make_shared<std::atomic<bool>>(false);
    {
      const Scanner scanner;
      QString reason;
      auto device = scanner.open(QStringLiteral("hang:0"), &reason);
      ASSERT_TRUE(device) << reason.toStdString();
      auto session = std::make_unique<ScanSession>(std::move(device));
      session->setAnswerBound(std::chrono::milliseconds(0));
      std::atomic<bool> givenUp{false};
      ASSERT_TRUE(session->start([finishedLate, &givenUp] {
        if (givenUp) *finishedLate = true;
      }));
      if (c.jams)
        ASSERT_TRUE(eventually([&] { return hang.cancelsEntered() == 1; }));
      else
        ASSERT_TRUE(eventually([&] { return session->percent() >= 0; }));
      EXPECT_FALSE(session->unanswered());  // nothing asked yet

      session->cancel();
      session->cancel();  // a second Cancel adds no thread of its own to the device
      ASSERT_TRUE(eventually([&] { return hang.cancelsEntered() == 1; }));
      EXPECT_EQ(hang.callsOnTheWindowsThread(), 0);
      EXPECT_TRUE(session->running());
      EXPECT_TRUE(session->unanswered());
      EXPECT_FALSE(session->start());

      givenUp = true;
      session.reset();
      EXPECT_EQ(hang.closes(), 0);  // the device stays open for the thread in it
      EXPECT_EQ(hang.callsOnTheWindowsThread(), 0);
    }
    hang.release();
    EXPECT_TRUE(eventually([&] { return hang.closes() == 1; }));
    EXPECT_FALSE(*finishedLate);
  }
}

// Frames made here, where the bytes and what they must become are known exactly.
TEST(FrameAssembler, ConvertsEachSampleLayoutTo24Bits) {
  ScanParameters gray1{ScanFrame::Gray, true, 1, 4, 2, 1};
  FrameAssembler lineArt;
  ASSERT_TRUE(lineArt.add(gray1, {0b10100000, 0b01010000}));
  Dib a = lineArt.finish();
  ASSERT_EQ(a.width(), 4);
  ASSERT_EQ(a.height(), 2);
  EXPECT_EQ(a.row(0)[0], 0);    // a set bit is black
  EXPECT_EQ(a.row(0)[3], 255);  // a clear one white
  EXPECT_EQ(a.row(1)[3], 0);

  // 16-bit samples in the machine's order, scaled with rounding.
  std::vector<std::uint8_t> words(6);
  const std::uint16_t values[3] = {65535, 32896, 128};
  std::memcpy(words.data(), values, 6);
  FrameAssembler deep;
  ASSERT_TRUE(deep.add({ScanFrame::Rgb, true, 6, 1, 1, 16}, words));
  const Dib d = deep.finish();
  EXPECT_EQ(d.row(0)[2], 255);  // red
  EXPECT_EQ(d.row(0)[1], 128);  // green
  EXPECT_EQ(d.row(0)[0], 0);    // blue

  // A line padded beyond its pixels, and a last line cut short: the padding is skipped, the
  // partial line dropped.
  FrameAssembler padded;
  ASSERT_TRUE(
      padded.add({ScanFrame::Gray, true, 4, 2, -1, 8}, {10, 20, 99, 99, 30, 40, 99, 99, 50}));
  const Dib pd = padded.finish();
  ASSERT_EQ(pd.height(), 2);
  EXPECT_EQ(pd.row(1)[3], 40);

  // Bytes that come in pieces cut across lines, from a device that ends a line short of the
  // three it announced: the image is the two whole lines.
  FrameAssembler pieces;
  ASSERT_TRUE(pieces.begin({ScanFrame::Rgb, true, 7, 2, 3, 8}));
  const std::uint8_t sent[] = {1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12, 0, 13, 14};
  for (std::size_t at = 0; at < sizeof sent; at += 3)
    ASSERT_TRUE(pieces.addBytes(sent + at, std::min<std::size_t>(3, sizeof sent - at)));
  pieces.endFrame();
  const Dib cut = pieces.finish();
  ASSERT_EQ(cut.height(), 2);
  ASSERT_EQ(cut.width(), 2);
  EXPECT_EQ((std::vector<int>{cut.row(1)[0], cut.row(1)[1], cut.row(1)[2], cut.row(1)[5]}),
            (std::vector<int>{9, 8, 7, 10}));

  // Layouts that cannot be read.
  FrameAssembler bad;
  EXPECT_FALSE(bad.add({ScanFrame::Gray, true, 1, 4, 1, 12}, {0, 0}));         // depth
  EXPECT_FALSE(bad.add({ScanFrame::Rgb, true, 5, 2, 1, 8}, {0, 0, 0, 0, 0}));  // short lines
  EXPECT_TRUE(bad.finish().isNull());
  FrameAssembler missing;
  ASSERT_TRUE(missing.add({ScanFrame::Red, false, 1, 1, 1, 8}, {1}));
  EXPECT_FALSE(missing.add({ScanFrame::Rgb, true, 3, 1, 1, 8}, {1, 2, 3}));
  ASSERT_TRUE(missing.add({ScanFrame::Blue, true, 1, 1, 1, 8}, {3}));
  EXPECT_TRUE(missing.finish().isNull());  // no green frame
}

}  // namespace
}  // namespace corvane8
