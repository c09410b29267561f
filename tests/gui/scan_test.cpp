// Scanning in the window, from SANE's test device: the acquisition dialog's Scan, Cancel and a
// failing device, and m_Scan from the source list to a new file in the list.

#include "editing/image_save.h"
#include "imaging/image_file.h"
#include "mainwin/edit_link.h"
#include "mainwin/scan_link.h"
#include "scan/frm_scan.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/sane_test_config.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QProgressBar>
#include <QTimer>

#include <chrono>

namespace corvane8::test {
namespace {

// Runs `act` on the modal dialog of that class once it is open (for the dialogs that exec()).
void whenOpen(const char* objectName, std::function<void(QWidget*)> act) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, objectName, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != QLatin1String(objectName)) return;
    poll->stop();
    poll->deleteLater();
    act(modal);
  });
  poll->start();
}

TEST(ScanDialog, CancelStopsTheDeviceAFailureSaysWhyAndAScanIsTheResult) {
  TestScanners config;
  const Scanner scanner;
  auto device = scanner.open(QStringLiteral("test:0"));
  ASSERT_TRUE(device);
  // Slow reads over more than the pipe between the device's reader and us holds.
  ASSERT_TRUE(device->setOption(QStringLiteral("mode"), QStringLiteral("Color")).ok);
  ASSERT_TRUE(device->setOption(QStringLiteral("resolution"), 300).ok);
  ASSERT_TRUE(device->setOption(QStringLiteral("read-limit"), true).ok);
  ASSERT_TRUE(device->setOption(QStringLiteral("read-limit-size"), 1024).ok);
  ASSERT_TRUE(device->setOption(QStringLiteral("read-delay"), true).ok);
  ASSERT_TRUE(device->setOption(QStringLiteral("read-delay-duration"), 200000).ok);
  ScanSession session(std::move(device));
  std::vector<QString> said;
  Frm_Scan dialog(session, nullptr, [&](const QString& t) { said.push_back(t); });
  dialog.show();
  // The controls come from the device: the mode's choices are its own.
  auto* mode = dialog.findChild<QWidget*>(QStringLiteral("mode"));
  ASSERT_TRUE(mode);
  auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("Prg_Scan"));
  ASSERT_TRUE(bar);

  // Cancel while scanning stops the scan and leaves the dialog open for another.
  dialog.scanButton()->click();
  EXPECT_FALSE(dialog.scanButton()->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 20000));
  dialog.cancelButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.scanButton()->isEnabled(); }, 10000));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(said.empty());

  // A device that fails says SANE's reason, and the dialog stays.
  session.device().setOption(QStringLiteral("read-delay"), false);
  session.device().setOption(QStringLiteral("resolution"), 50);
  session.device().setOption(QStringLiteral("read-return-value"),
                             QStringLiteral("SANE_STATUS_COVER_OPEN"));
  dialog.scanButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !said.empty(); }, 10000));
  EXPECT_EQ(said, std::vector<QString>{QStringLiteral("Scanner cover is open")});
  EXPECT_TRUE(dialog.isVisible());

  session.device().setOption(QStringLiteral("read-return-value"), QStringLiteral("Default"));
  dialog.scanButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 10000));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const Dib dib = dialog.takeImage();
  EXPECT_EQ(dib.bitCount(), 24);
  EXPECT_GT(dib.width(), 0);
}

// A device that holds on to its scan after Cancel: the window's thread never calls into it, the
// dialog says so after the session's answer bound and closes, and the session can go; the device
// is closed once it lets go.
TEST(ScanDialog, ADeviceThatDoesNotAnswerACancelClosesTheDialogWithAMessage) {
  HangingScanner hang(true, false);
  ASSERT_TRUE(hang.loaded());
  {
    const Scanner scanner;
    auto device = scanner.open(QStringLiteral("hang:0"));
    ASSERT_TRUE(device);
    ScanSession session(std::move(device));
    session.setAnswerBound(std::chrono::milliseconds(0));
    std::vector<QString> said;
    Frm_Scan dialog(session, nullptr, [&](const QString& t) { said.push_back(t); });
    dialog.show();
    dialog.scanButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.percent() >= 0; }, 20000));
    dialog.cancelButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !said.empty(); }, 20000));
    EXPECT_EQ(said, std::vector<QString>{QStringLiteral("The scanner does not answer")});
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.takeImage().isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return hang.cancelsEntered() == 1; }, 20000));
    EXPECT_EQ(hang.callsOnTheWindowsThread(), 0);
  }
  EXPECT_EQ(hang.closes(), 0);
  hang.release();
  EXPECT_TRUE(QTest::qWaitFor([&] { return hang.closes() == 1; }, 20000));
}

TEST_F(MainWindowTest, ScanSavesANewFileThatJoinsTheList) {
  TestScanners config;
  std::filesystem::path seed = pics_ / "a.png";
  ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(seed.string())));
  auto w = loadedWindow(pics_.string(), 1);
  QAction* scan = w->command(QStringLiteral("m_Scan"));
  ASSERT_TRUE(scan->isEnabled());

  std::vector<SaveDialogRequest> asked;
  w->editing().setSaveDialog([&](QWidget*) -> AskSavePath {
    return [&](const SaveDialogRequest& r) -> std::optional<QString> {
      asked.push_back(r);
      return QString::fromStdString((pics_ / r.fileName.toStdString()).string()) +
             QStringLiteral(".png");
    };
  });
  int listsShown = 0;
  whenOpen("Frm_ScanSource", [&](QWidget* d) {
    ++listsShown;
    static_cast<QDialog*>(d)->accept();
  });
  whenOpen("Frm_Scan", [](QWidget* d) { static_cast<Frm_Scan*>(d)->scanButton()->click(); });
  scan->trigger();

  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].fileName.startsWith(QStringLiteral("NewScanAt_")));
  EXPECT_EQ(listsShown, 1);
  EXPECT_TRUE(w->editing().scan().sourceChosen());
  EXPECT_EQ(w->editing().scan().source(), QStringLiteral("test:0"));
  const QString name = asked[0].fileName + QStringLiteral(".png");
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->fileList()->model()->rowCount() == 2; }, 3000));
  EXPECT_EQ(w->fileList()->model()->index(1, 0).data().toString(), name);
  ImageInfo info;
  info.path = QString::fromStdString((pics_ / name.toStdString()).string());
  ASSERT_TRUE(ReadImageInfo(info));
  EXPECT_EQ(info.depth, 24);

  // The source stays chosen for the rest of the run: the second scan goes straight to the dialog.
  bool acquired = false;
  w->editing().scan().setAcquirer([&](ScanSession& s) -> std::optional<Dib> {
    acquired = true;
    EXPECT_EQ(s.device().name(), QStringLiteral("test:0"));
    return std::nullopt;  // closed without a scan: nothing is saved
  });
  w->editing().scan().setSourceChooser([&](const std::vector<ScanDevice>&) {
    ADD_FAILURE() << "the source list again";
    return std::optional<QString>();
  });
  scan->trigger();
  EXPECT_TRUE(acquired);
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(MainWindowTest, ScanWithoutDevicesDoesNothing) {
  TestScanners none("");
  auto w = loadedWindow(pics_.string(), 0);
  QAction* scan = w->command(QStringLiteral("m_Scan"));
  ASSERT_TRUE(scan->isEnabled());
  w->editing().scan().setSourceChooser([](const std::vector<ScanDevice>&) {
    ADD_FAILURE() << "a list without devices";
    return std::optional<QString>();
  });
  scan->trigger();
  EXPECT_FALSE(w->editing().scan().sourceChosen());
}

}  // namespace
}  // namespace corvane8::test
