/*
 * Checks how window and view settings pass through a SettingsStore kept in a Hive file under a
 * temporary folder. ReadViewState turns stored values, or their absence, into a ViewState with
 * limits applied, and WriteViewState stores one back. Each test starts from an empty store, so a
 * test must write before it reads. Further tests check, each on its own, the helpers that fit a
 * normal window to the screen, turn fit modes into text and back, join the histories under a byte
 * limit and choose the start folder.
 */
#include "base/window_state.h"
#include "platform/hive.h"
#include "tests/test_support.h"

#include <gmock/gmock.h>

namespace corvane8 {
namespace {

using test::TempDir;

// Members are built in declaration order: the temporary folder, then the hive file inside it, then
// the store over the hive. These three fields must keep this order.
class WindowState : public testing::Test {
 protected:
  TempDir dir_;
  Hive hive_{dir_.path() / "user.reg"};
  SettingsStore store_{hive_};
};

TEST_F(WindowState, AFirstRunGetsTheDefaults) {
  // An empty store stands for a first run. No section exists, so each view flag falls back to on.
  // This differs from the next test, where a present ViewStat section turns a missing flag off.
  const ViewState v = ReadViewState(store_, {1280, 800});
  EXPECT_TRUE(v.LastOK);
  EXPECT_EQ(v.LastFolder, "");
  EXPECT_TRUE(v.FolderHistory.empty());
  EXPECT_TRUE(v.FilterHistory.isEmpty());
  EXPECT_EQ(v.ThumbsRow, 2);
  EXPECT_EQ(v.Imagefit, FitMode::Normal);
  EXPECT_EQ(v.SplitLeft, 182);
  EXPECT_TRUE(v.Treeview && v.Imageview && v.Thumbview);
  EXPECT_EQ(v.windowState, WindowShow::Maximized);
}

TEST_F(WindowState, StatesAreLimitedAndANormalWindowIsAtLeastThreeThousandTwips) {
  struct Case {
    std::int32_t stored;
    WindowShow state;
  };
  // Each state is written over the previous one and read on its own. 5 and 1 are kept as maximized
  // and minimized, while -1 and 0 both come back as a normal window.
  for (const Case& c : {Case{5, WindowShow::Maximized}, Case{-1, WindowShow::Normal},
                        Case{1, WindowShow::Minimized}, Case{0, WindowShow::Normal}}) {
    store_.WriteSetting(QStringLiteral("AppFormRECT"), QStringLiteral("WindowState"), c.stored);
    EXPECT_EQ(ReadViewState(store_, {1280, 800}).windowState, c.state) << c.stored;
  }
  // A width of 1000 and a height of 800 are both below the minimum, so each is raised to 3000. At
  // the 15 twips per pixel shown below, that is 200 pixels.
  store_.WriteSetting(QStringLiteral("AppFormRECT"), QStringLiteral("Width"), std::int32_t{1000});
  store_.WriteSetting(QStringLiteral("AppFormRECT"), QStringLiteral("Height"), std::int32_t{800});
  // A ThumbsRow far above the limit is cut to kMaxThumbsRow. A negative SplitLeft is not clamped
  // but replaced by kDefaultSplitLeft.
  store_.WriteSetting(QStringLiteral("ThumbRECT"), QStringLiteral("ThumbsRow"),
                      std::int32_t{1'000'000});
  store_.WriteSetting(QStringLiteral("ViewStat"), QStringLiteral("SplitLeft"), std::int32_t{-7000});
  const ViewState v = ReadViewState(store_, {1280, 800});
  EXPECT_EQ(v.ThumbsRow, kMaxThumbsRow);
  EXPECT_EQ(v.SplitLeft, kDefaultSplitLeft);
  EXPECT_FALSE(v.Treeview);  // the section exists: a flag missing from it is off
  EXPECT_EQ(v.Width, 3000);
  EXPECT_EQ(v.Height, 3000);
  // The window is put where it can be seen, at a size the screen holds.
  ViewState far = v;
  // A left of two billion twips lands at x 0 and a top of -750 twips becomes 0. The height is cut
  // to the screen's 800 pixels, and the width of 3000 twips becomes 200 pixels.
  far.Left = 2'000'000'000;
  far.Top = -15 * 50;
  far.Height = 2'000'000'000;
  EXPECT_EQ(normalGeometry(far, QRect(0, 0, 1280, 800)), QRect(0, 0, 200, 800));
  // Values that already fit are only converted at 15 twips per pixel: 150 and 300 become 10 and
  // 20, and 9000 by 6000 becomes 600 by 400.
  far.Left = 150;
  far.Top = 300;
  far.Width = 9000;
  far.Height = 6000;
  EXPECT_EQ(normalGeometry(far, QRect(0, 0, 1280, 800)), QRect(10, 20, 600, 400));
}

TEST_F(WindowState, WhatIsWrittenIsReadBack) {
  // Fields left unset keep ViewState's defaults, which is why Imageview reads back as on.
  ViewState v;
  v.LastOK = true;
  v.LastFolder = "/home/alice/Pictures";
  v.LastFile = "beach.jpg";
  v.LastFilter = QStringLiteral("ca");
  // Empty entries in either history are dropped on the way through, so three entries come back as
  // two.
  v.FolderHistory = {"/a", "", "/b"};
  v.FilterHistory = {QStringLiteral("cat"), QString(), QStringLiteral("5/1/2000")};
  v.ThumbsRow = 3;
  v.Imagefit = FitMode::Auto;
  v.SplitLeft = 4;  // too small: the default is stored
  v.Treeview = false;
  v.windowState = WindowShow::Normal;
  v.Left = 150;
  v.Top = 300;
  v.Width = 9000;
  v.Height = 6000;
  ASSERT_TRUE(WriteViewState(store_, v));
  const ViewState r = ReadViewState(store_, {1280, 800});
  EXPECT_EQ(r.LastFolder, v.LastFolder);
  EXPECT_EQ(r.LastFile, v.LastFile);
  EXPECT_EQ(r.LastFilter, v.LastFilter);
  EXPECT_EQ(r.FolderHistory, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(r.FilterHistory, (QStringList{"cat", "5/1/2000"}));
  EXPECT_EQ(r.ThumbsRow, 3);
  EXPECT_EQ(r.Imagefit, FitMode::Auto);
  EXPECT_EQ(r.SplitLeft, 182);
  EXPECT_FALSE(r.Treeview);
  EXPECT_TRUE(r.Imageview);
  EXPECT_EQ(r.windowState, WindowShow::Normal);
  // The read raises sizes that are too small but does not cut large ones to a screen. Only
  // normalGeometry does that.
  EXPECT_EQ(QRect(r.Left, r.Top, r.Width, r.Height), QRect(150, 300, 9000, 6000));
}

TEST_F(WindowState, TheFitModeIsReadFromItsStoredTextAndWrittenBackAsThatText) {
  const QString section = QStringLiteral("ViewStat");
  const QString name = QStringLiteral("Imagefit");
  struct Case {
    SettingValue stored;  // monostate: the section without the value
    FitMode read;
    const char* written;
  } cases[] = {
      {QStringLiteral("FitNormal"), FitMode::Normal, "FitNormal"},
      {QStringLiteral("FitAuto"), FitMode::Auto, "FitAuto"},
      {QStringLiteral("FitWidth"), FitMode::Width, "FitWidth"},
      {QStringLiteral("FitHeight"), FitMode::Height, "FitHeight"},
      {QStringLiteral("  FitHeight "), FitMode::Height, "FitHeight"},  // a read text loses spaces
      // Texts that name no mode, in any other spelling, show the picture at its own size.
      {QStringLiteral("fitauto"), FitMode::Normal, "FitNormal"},
      {QStringLiteral("FitSomething"), FitMode::Normal, "FitNormal"},
      {QString(), FitMode::Normal, "FitNormal"},
      {std::int32_t{1}, FitMode::Normal, "FitNormal"},
      {std::monostate{}, FitMode::Normal, "FitNormal"},
  };
  // Each case gets its own hive file, fit0.reg, fit1.reg and so on, so no value from an earlier
  // case stays in the store.
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(settingText(c.stored).toStdString());
    Hive hive{dir_.path() / ("fit" + std::to_string(i++) + ".reg")};
    SettingsStore store{hive};
    // SplitLeft is written so the ViewStat section exists even in the monostate case, which writes
    // no Imagefit value.
    store.WriteSetting(section, QStringLiteral("SplitLeft"), std::int32_t{200});
    // Text and number cases are each written as their own type, so an integer Imagefit is stored
    // as a number and not as text.
    if (const auto* text = std::get_if<QString>(&c.stored))
      store.WriteSetting(section, name, *text);
    else if (const auto* number = std::get_if<std::int32_t>(&c.stored))
      store.WriteSetting(section, name, *number);
    const ViewState v = ReadViewState(store, {1280, 800});
    EXPECT_EQ(v.Imagefit, c.read);
    // The read mode is written back as its canonical text. An unknown, lower-case, integer or
    // missing value therefore becomes FitNormal in the store.
    ASSERT_TRUE(WriteViewState(store, v));
    EXPECT_EQ(store.ReadSetting(section, name), SettingValue(QString::fromLatin1(c.written)));
  }
  // textOf and fitModeFromText undo each other for all four modes.
  for (const FitMode m : {FitMode::Normal, FitMode::Auto, FitMode::Width, FitMode::Height})
    EXPECT_EQ(fitModeFromText(textOf(m)), m);
}

TEST_F(WindowState, HistoriesAreCutToWhatCanBeReadBack) {
  // 25 folders: the first 20 come back.
  std::vector<std::string> folders;
  for (int i = 0; i < 25; ++i) folders.push_back("/f" + std::to_string(i));
  ViewState v;
  v.FolderHistory = folders;
  ASSERT_TRUE(WriteViewState(store_, v));
  const ViewState r = ReadViewState(store_, {800, 600});
  // Only the first 20 entries come back, so the last one is /f19, the twentieth.
  ASSERT_EQ(r.FolderHistory.size(), 20u);
  EXPECT_EQ(r.FolderHistory.back(), "/f19");

  // Folders: one that would pass 2019 bytes is left out, a later short one still goes in.
  const std::string long1(1500, 'a'), long2(600, 'b');
  // Worked through: long1 uses 1500 bytes plus a NUL separator, 1501 in all. Adding long2 would
  // reach 2102, past 2019, so long2 is skipped. /c adds 3 bytes for a total of 1504 and goes in.
  // Each kept entry, the last one included, ends in a NUL.
  const QString folderText = joinFolderHistory({long1, long2, "/c"});
  EXPECT_EQ(folderText,
            QString::fromStdString(long1) + QChar(u'\0') + QStringLiteral("/c") + QChar(u'\0'));
  // Search texts: taken while they fit, then no more.
  const QString t1(1500, u'x'), t2(600, u'y');
  // Search texts stop at the first one that does not fit. t1 uses 1501 bytes and t2 would need
  // 2102, so z is not added either, even though it is short.
  EXPECT_EQ(joinFilterHistory({t1, t2, QStringLiteral("z")}), t1 + QChar(u'\0'));
  // Bytes, not characters: 1000 two-byte characters make 2000 bytes.
  const QString wide(1000, QChar(0x00E9));
  // Each é is two bytes in UTF-8, so the wide text is 2000 bytes plus 1 for its NUL. The 30 c's
  // would bring the total to 2032, past the limit.
  EXPECT_EQ(joinFolderHistory({wide.toStdString(), std::string(30, 'c')}), wide + QChar(u'\0'));

  // Whatever the histories hold, the stored values read back.
  std::vector<std::string> many(200, std::string(100, 'p'));
  // Both histories hold 200 entries of 100 characters, about ten times the 2019-byte limit. The
  // write must still succeed, and both histories must read back non-empty.
  v.FolderHistory = many;
  v.FilterHistory = QStringList(200, QString(100, u'q'));
  ASSERT_TRUE(WriteViewState(store_, v));
  const ViewState back = ReadViewState(store_, {800, 600});
  EXPECT_FALSE(back.FolderHistory.empty());
  EXPECT_FALSE(back.FilterHistory.isEmpty());
}

// startFolder returns the remembered path only when it names an existing folder. A missing path, a
// regular file and an empty string all give the fallback.
TEST(StartFolder, FallsBackWhenTheRememberedFolderIsGoneOrNotAFolder) {
  TempDir dir;
  const auto file = dir.write("file.txt", "x");
  EXPECT_EQ(startFolder(dir.path().string(), "/home"), dir.path().string());
  EXPECT_EQ(startFolder((dir.path() / "gone").string(), "/home"), "/home");
  EXPECT_EQ(startFolder(file.string(), "/home"), "/home");
  EXPECT_EQ(startFolder("", "/home"), "/home");
}

}  // namespace
}  // namespace corvane8
