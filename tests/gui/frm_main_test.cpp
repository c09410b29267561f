#include "app/frm_splash.h"
#include "app/startup.h"
#include "browser/listing.h"
#include "mainwin/frm_main.h"
#include "platform/hive.h"
#include "tests/test_support.h"

#include <QTest>
#include <QTreeView>

#include <gmock/gmock.h>

namespace corvane8 {
namespace {

using test::TempDir;

class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    env_.defaultCacheDir = QString::fromStdString((dir_.path() / "cache").string());
    LoadSettings(store_, globals_.settings, env_);
    pics_ = dir_.path() / "pics";
    dir_.write("pics/b.jpg", std::string(2048, 'b'));
    dir_.write("pics/a.png", std::string(1024, 'a'));
    dir_.write("pics/notes.txt", "x");
  }

  std::int32_t lastOk() const {
    return settingInt(store_.ReadSetting(QStringLiteral("StartUp"), QStringLiteral("LastOK"), 7));
  }

  TempDir dir_;
  Hive hive_{dir_.path() / "user.reg"};
  SettingsStore store_{hive_};
  SettingsEnvironment env_;
  ThreadGlobals globals_;
  std::filesystem::path pics_;
};

TEST_F(MainWindow, LoadMarksTheRunUnfinishedAndListsTheStartFolderAfterTheStartupDelay) {
  Frm_Main w(store_, globals_, pics_.string());
  w.load();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Corvane8"));
  EXPECT_EQ(lastOk(), 0);
  EXPECT_EQ(w.listing().model().size(), 0);  // nothing before the timer

  ASSERT_TRUE(QTest::qWaitFor([&] { return w.listing().model().size() == 2; }, 2000));
  EXPECT_EQ(w.panelText(3), QStringLiteral("3.00KB Total files:2"));
  EXPECT_THAT(w.panelText(5).toStdString(), testing::StartsWith("2 Files listed in "));
  // Sorted by name for the eye; IDD stays in enumeration order underneath.
  const QAbstractItemModel* shown = w.fileList()->model();
  EXPECT_EQ(shown->index(0, ListingModel::ColFilename).data().toString(), QStringLiteral("a.png"));
  EXPECT_EQ(shown->index(1, ListingModel::ColFilename).data().toString(), QStringLiteral("b.jpg"));
}

TEST_F(MainWindow, CloseWaitsForTheCloseTimerThenSavesAndMarksANormalExit) {
  Frm_Main w(store_, globals_, pics_.string());
  w.load();
  globals_.settings.ThumbW = 100;

  w.close();
  EXPECT_TRUE(w.isVisible());  // refused the first time
  EXPECT_EQ(lastOk(), 0);
  QTest::qWait(static_cast<int>(Frm_Main::kCloseDelay.count()) / 2);
  EXPECT_TRUE(w.isVisible());

  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000));
  EXPECT_EQ(lastOk(), 1);
  EXPECT_EQ(settingInt(store_.ReadSetting(QStringLiteral("ThumbRECT"), QStringLiteral("ThumbW"))), 100);
}

TEST(Splash, ShowsTheVersionLineAndTakesTheMarkerCaption) {
  Frm_Splash splash(versionLine(QStringLiteral("WINNT")));
  EXPECT_EQ(splash.versionText(), QStringLiteral("Version 0.1.0 - on WINNT"));
  EXPECT_EQ(splash.objectName(), QStringLiteral("Frm_Splash"));
}

}  // namespace
}  // namespace corvane8
