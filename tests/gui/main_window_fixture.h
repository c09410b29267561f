#pragma once
// A main window over a hive and a folder of its own, with made-up drives, for widget tests.

#include "base/settings.h"
#include "app/startup.h"
#include "browser/volumes.h"
#include "mainwin/frm_main.h"
#include "platform/hive.h"
#include "tests/test_support.h"

#include "browser/dir_tree.h"

#include <QTest>
#include <QTreeView>
#include <QWidget>

#include <gmock/gmock.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvane8::test {

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    env_.defaultCacheDir = QString::fromStdString((dir_.path() / "cache").string());
    LoadSettings(store_, globals_.settings, env_);
    pics_ = dir_.path() / "pics";
    std::filesystem::create_directories(pics_);
  }

  // A normal window of the given client size (the main window has no frame of its own here).
  void normalWindow(int width, int height) {
    const QString s = QStringLiteral("AppFormRECT");
    store_.WriteSetting(s, QStringLiteral("WindowState"), std::int32_t{0});
    store_.WriteSetting(s, QStringLiteral("Left"), std::int32_t{0});
    store_.WriteSetting(s, QStringLiteral("Top"), std::int32_t{0});
    store_.WriteSetting(s, QStringLiteral("Width"), std::int32_t{width * 15});
    store_.WriteSetting(s, QStringLiteral("Height"), std::int32_t{height * 15});
  }

  // A stored ViewStat section is read as it is: a flag missing from it reads as off.
  void showPanes(bool folder, bool preview, bool thumbs) {
    viewStat("Treeview", folder ? 1 : 0);
    viewStat("Imageview", preview ? 1 : 0);
    viewStat("Thumbview", thumbs ? 1 : 0);
    viewStat("SplitLeft", 182);
  }

  void viewStat(const char* name, std::int32_t value) {
    store_.WriteSetting(QStringLiteral("ViewStat"), QString::fromLatin1(name), value);
  }

  // The temporary folder is the only drive.
  std::unique_ptr<VolumeSource> drives() const {
    Volume v;
    v.mountPoint = dir_.path().string();
    v.type = DriveType::Fixed;
    v.label = QStringLiteral("TEST");
    return std::make_unique<FakeVolumes>(std::vector<Volume>{v});
  }

  std::unique_ptr<Frm_Main> makeWindow(const std::string& folder) {
    auto w = std::make_unique<Frm_Main>(store_, globals_, folder, nullptr, drives());
    w->setWarningSink([this](const QString& t) { warnings_.push_back(t); });
    // The tests look at the list right after asking for a folder: the window waits for every
    // folder to be read, however loaded the machine. ListFolderInTheBackground covers the rest.
    w->browse().setListingWait(std::chrono::minutes(1));
    return w;
  }

  // Loads the window and waits for its first listing.
  std::unique_ptr<Frm_Main> loadedWindow(const std::string& folder, int expectRows) {
    auto w = makeWindow(folder);
    w->load();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w->fileList()->model()->rowCount() == expectRows; }, 3000));
    QTest::qWait(20);
    return w;
  }

  static QRect geo(const QWidget& top, const char* name) {
    const auto* w = top.findChild<QWidget*>(QString::fromLatin1(name));
    return w ? w->geometry() : QRect(-1, -1, -1, -1);
  }

  TempDir dir_;
  Hive hive_{dir_.path() / "user.reg"};
  SettingsStore store_{hive_};
  SettingsEnvironment env_;
  ThreadGlobals globals_;
  std::filesystem::path pics_;
  std::vector<QString> warnings_;
};

}  // namespace corvane8::test
