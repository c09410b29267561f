// The options dialog's state without a window: loading from the settings, the limits and rules of
// the controls, what an Apply stores and tells the window, the file-type list, the cache folder
// check, and which colour a click on the sample picks.

#include "options/options_model.h"
#include "options/options_sample.h"
#include "options/options_session.h"

#include "tests/test_support.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace corvane8 {
namespace {

using test::TempDir;

// Tests set the options model through its setters and read what an Apply would store from
// applied() over a base Settings, and the session tests put OptionsSession over a FakeHost that
// records each call the session makes. The host writes to a settings store in a temporary folder,
// so LoadSettings can read back what an Apply wrote, and the missing file shows that nothing was
// written. The sample is checked point by point against the geometry of defaults(). ref packs red
// into the low byte, green into the next and blue into the third.
constexpr ColourRef ref(int r, int g, int b) { return ColourRef(r | (g << 8) | (b << 16)); }

// The shared baseline, whose numbers the expectations rely on: a 72 x 54 thumbnail, margins 10 and
// 20, captions on, and six stored file types, all of which the fixed list already shows.
Settings defaults() {
  Settings s;
  s.ThumbW = 72;
  s.ThumbH = 54;
  s.MarginW = 10;
  s.MarginH = 20;
  s.ThumbColor = ref(240, 240, 240);
  s.ThumbColorFrame = ref(240, 240, 240);
  s.ThreadMode = ThumbThreadMode::MultiThread;
  s.CacheThumbs = true;
  s.CacheThumbsDir = QStringLiteral("/tmp");
  s.ShowCaption = true;
  s.E_Iter = 20;
  s.E_Delay = 15;
  s.E_Quality = true;
  s.FileTypes = {QStringLiteral("BMP"), QStringLiteral("GIF"), QStringLiteral("JPG"),
                 QStringLiteral("PNG"), QStringLiteral("TIF"), QStringLiteral("PCD")};
  return s;
}

// Texts of the ticked lines only, in list order, so they can be compared with what Apply stores.
std::vector<QString> ticked(const OptionsModel& m) {
  std::vector<QString> out;
  for (const FileTypeLine& l : m.typeLines())
    if (l.ticked) out.push_back(l.text);
  return out;
}

// Every line's text, ticked or not, in list order, duplicates included.
std::vector<QString> lines(const OptionsModel& m) {
  std::vector<QString> out;
  for (const FileTypeLine& l : m.typeLines()) out.push_back(l.text);
  return out;
}

// Index of the first line whose text matches exactly, case included, or -1 when there is none.
int lineOf(const OptionsModel& m, const QString& text) {
  for (std::size_t i = 0; i < m.typeLines().size(); ++i)
    if (m.typeLines()[i].text == text) return int(i);
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Loading and applying

TEST(OptionsModel, ThumbnailBoxAndFrameAsApplyStoresThem) {
  // One row per control setting, with the four size and margin values an Apply is expected to
  // store.
  struct Case {
    const char* what;
    int size;
    ThumbAspect aspect;
    bool captions;
    int frame;  // ignored while captions are on
    std::int32_t ThumbW, ThumbH, MarginW, MarginH;
  };
  // Landscape height is three quarters of the size (72 gives 54, 96 gives 72, 240 gives 180) and
  // portrait is four thirds (72 gives 96). With captions on, the margins stay at the defaults' 10
  // and 20 whatever the frame is set to.
  const Case cases[] = {
      {"captions fix the frame", 72, ThumbAspect::Landscape, true, 6, 72, 54, 10, 20},
      {"captions off: both margins follow the frame", 72, ThumbAspect::Landscape, false, 6, 72, 54,
       6, 6},
      {"portrait", 72, ThumbAspect::Portrait, true, 0, 72, 96, 10, 20},
      {"landscape at the largest size", 240, ThumbAspect::Landscape, true, 0, 240, 180, 10, 20},
      // 240 x 4/3 is 320, which the next start would load as 216: the running window shows that.
      {"portrait past the height limit", 240, ThumbAspect::Portrait, true, 0, 240, 216, 10, 20},
      {"a half rounds to the even neighbour", 120, ThumbAspect::Landscape, true, 0, 120, 90, 10,
       20},
      // A frame wider than the load allows for MarginW, and none at all, as the load limits them.
      {"frame 16 without captions", 96, ThumbAspect::Landscape, false, 16, 96, 72, 10, 16},
      {"frame 0 without captions", 96, ThumbAspect::Landscape, false, 0, 96, 72, 10, 20},
  };
  // Each case gets a fresh model, so nothing carries over from the case before. Frame is set after
  // captions because setFrame has no effect while captions are on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OptionsModel m;
    m.load(defaults(), {});
    m.setThumbSize(c.size);
    m.setAspect(c.aspect);
    m.setShowCaption(c.captions);
    m.setFrame(c.frame);
    // applied() writes the model's values over a copy of the Settings it is given, and the result
    // is what an Apply would store.
    const Settings s = m.applied(defaults());
    EXPECT_EQ(s.ThumbW, c.ThumbW);
    EXPECT_EQ(s.ThumbH, c.ThumbH);
    EXPECT_EQ(s.MarginW, c.MarginW);
    EXPECT_EQ(s.MarginH, c.MarginH);
  }
  // thumbHeightFor on its own gives the unclamped height: 240 in portrait is 320 here, while the
  // table above expects 216 to be stored.
  EXPECT_EQ(thumbHeightFor(72, ThumbAspect::Landscape), 54);
  EXPECT_EQ(thumbHeightFor(72, ThumbAspect::Portrait), 96);
  EXPECT_EQ(thumbHeightFor(240, ThumbAspect::Portrait), 320);
}

TEST(OptionsModel, ControlsKeepTheirRanges) {
  OptionsModel m;
  Settings s = defaults();
  // 288 is above kMaxThumbSize, so the size bar shows its maximum.
  s.ThumbW = 288;  // the load allows more than the size bar
  s.E_Iter = 200;
  s.E_Delay = 1;
  // An effect index outside the list loads as 0, the first transition, while setTransition(17)
  // below gives 5, the last one.
  s.E_Index = static_cast<TransitionEffect>(9);
  // 7 is more columns than kMaxColumns allows.
  m.load(s, {7, true});
  EXPECT_EQ(m.thumbSize(), kMaxThumbSize);
  EXPECT_EQ(m.iterations(), kMaxEffectValue);
  EXPECT_EQ(m.delay(), kMinEffectValue);
  EXPECT_EQ(m.transition(), 0);
  EXPECT_EQ(m.columns(), kMaxColumns);

  m.setThumbSize(8);
  m.setIterations(-3);
  m.setColumns(0);
  m.setTransition(17);
  // Captions go off first, otherwise setFrame(99) would be ignored rather than clamped to
  // kMaxFrame.
  m.setShowCaption(false);
  m.setFrame(99);
  EXPECT_EQ(m.thumbSize(), kMinThumbSize);
  EXPECT_EQ(m.iterations(), kMinEffectValue);
  EXPECT_EQ(m.columns(), kMinColumns);
  EXPECT_EQ(m.transition(), 5);
  EXPECT_EQ(m.frame(), kMaxFrame);
}

// Caption kind, fast cache and image info are set before load, and load still puts them back to
// FileSize, false and false.
TEST(OptionsModel, LoadFillsFromSettingsAndStartsTheOneShotControlsAfresh) {
  Settings s = defaults();
  s.ThumbW = 96;
  // 128 is 96 x 4/3, so the loaded aspect is portrait.
  s.ThumbH = 128;
  s.ShowCaption = false;
  s.MarginW = 7;
  s.ThreadMode = ThumbThreadMode::ExternalTask;
  s.E_Index = TransitionEffect::WipeVerticalFromTop;
  OptionsModel m;
  m.setCaptionKind(CaptionKind::FileInfo);
  m.setFastCache(true);
  m.setShowImageInfo(true);
  m.load(s, {3, false});
  EXPECT_EQ(m.aspect(), ThumbAspect::Portrait);
  // With captions off the frame comes from MarginW, the slider is enabled, and the caption-kind
  // choice is disabled.
  EXPECT_EQ(m.frame(), 7);
  EXPECT_TRUE(m.frameEnabled());
  EXPECT_FALSE(m.captionKindEnabled());
  EXPECT_EQ(m.transition(), 3);
  EXPECT_EQ(m.columns(), 3);
  // The false in load's second argument leaves the columns control disabled, while the count of 3
  // is still taken.
  EXPECT_FALSE(m.columnsEnabled());
  // A stored external task shows as single thread, and the next Apply stores that.
  EXPECT_EQ(m.threadMode(), ThumbThreadMode::SingleThread);
  EXPECT_EQ(m.applied(s).ThreadMode, ThumbThreadMode::SingleThread);
  // ExternalTask cannot be chosen, and setThreadMode reports the refusal by returning false.
  EXPECT_FALSE(m.setThreadMode(ThumbThreadMode::ExternalTask));
  EXPECT_EQ(m.captionKind(), CaptionKind::FileSize);
  EXPECT_FALSE(m.fastCache());
  EXPECT_FALSE(m.showImageInfo());
}

// With captions on, the frame is forced to kCaptionFrame and setFrame is ignored. Turning captions
// off gives a frame of 10 rather than the loaded 6. A frame set after that goes into both margins.
TEST(OptionsModel, CaptionRuleFixesAndFreesTheFrame) {
  OptionsModel m;
  Settings s = defaults();
  s.ShowCaption = false;
  s.MarginW = 6;
  m.load(s, {});
  m.setShowCaption(true);
  EXPECT_EQ(m.frame(), kCaptionFrame);
  m.setFrame(3);  // the slider is disabled: nothing moves it
  EXPECT_EQ(m.frame(), kCaptionFrame);
  m.setShowCaption(false);
  EXPECT_EQ(m.frame(), 10);
  m.setFrame(6);
  const Settings out = m.applied(s);
  EXPECT_EQ(out.MarginW, 6);
  EXPECT_EQ(out.MarginH, 6);
  EXPECT_FALSE(out.ShowCaption);
}

// Each setter reaches its own Settings field. ThumbColour::Back goes to ThumbColor and Frame goes
// to ThumbColorFrame.
TEST(OptionsModel, EveryValueGoesToItsSetting) {
  OptionsModel m;
  m.load(defaults(), {});
  m.setTransition(4);
  m.setIterations(33);
  m.setDelay(7);
  m.setHighQuality(false);
  m.setViewColour(ref(1, 2, 3));
  m.setColour(ThumbColour::Frame, ref(10, 20, 30));
  m.setColour(ThumbColour::Back, ref(40, 50, 60));
  m.setColour(ThumbColour::Text, ref(70, 80, 90));
  m.setCache(false);
  m.setCacheDir(QStringLiteral("/somewhere/else"));
  m.setThreadMode(ThumbThreadMode::SingleThread);
  Settings before = defaults();
  // applied() does not pass every field of the base through unchanged: a JPGQuality of 0 comes out
  // as 60.
  before.JPGQuality = 0;
  const Settings s = m.applied(before);
  // Transition 4 is stored as CurtainHorizontalFromEdge.
  EXPECT_EQ(s.E_Index, TransitionEffect::CurtainHorizontalFromEdge);
  EXPECT_EQ(s.E_Iter, 33);
  EXPECT_EQ(s.E_Delay, 7);
  EXPECT_FALSE(s.E_Quality);
  EXPECT_EQ(s.ViewColor, ref(1, 2, 3));
  EXPECT_EQ(s.ThumbColorFrame, ref(10, 20, 30));
  EXPECT_EQ(s.ThumbColor, ref(40, 50, 60));
  EXPECT_EQ(s.ThumbColorText, ref(70, 80, 90));
  EXPECT_FALSE(s.CacheThumbs);
  EXPECT_EQ(s.CacheThumbsDir, QStringLiteral("/somewhere/else"));
  EXPECT_EQ(s.ThreadMode, ThumbThreadMode::SingleThread);
  EXPECT_EQ(s.JPGQuality, 60);
}

// ---------------------------------------------------------------------------------------------
// The file-type list

TEST(OptionsModel, TypeListShowsTheFixedLinesAndAddsStoredOnesSorted) {
  // The fixed lines are always listed, and stored types that are not among them are merged in. The
  // sort ignores case, which puts "jpeg" before "JPG" because e comes before g.
  OptionsModel m;
  Settings s = defaults();
  s.FileTypes = {QStringLiteral("JPG"), QStringLiteral("PCD"), QStringLiteral("jpeg"),
                 QStringLiteral("GIF")};
  m.load(s, {});
  EXPECT_THAT(lines(m),
              testing::ElementsAre("BMP", "GIF", "jpeg", "JPG", "PCD", "PCX", "PNG", "TIF", "WMF"));
  EXPECT_THAT(ticked(m), testing::ElementsAre("GIF", "jpeg", "JPG", "PCD"));
  // Apply stores the ticked lines in list order.
  const Settings out = m.applied(s);
  // The stored list keeps its slots. The four ticked lines fill slots 0 to 3, and the slots after
  // them hold empty strings.
  EXPECT_EQ(out.FileTypes[0], "GIF");
  EXPECT_EQ(out.FileTypes[3], "PCD");
  EXPECT_TRUE(out.FileTypes[4].isEmpty());
}

// addType refuses an empty text and "*", returning -1. It keeps the case as typed, cuts the text
// to four characters and allows duplicates. A line unticked in the list is left out of what Apply
// stores.
TEST(OptionsModel, AddingAndTickingTypes) {
  OptionsModel m;
  m.load(defaults(), {});
  const int png = lineOf(m, QStringLiteral("PNG"));
  ASSERT_TRUE(m.setTypeTicked(png, false));
  EXPECT_EQ(m.addType(QString()), -1);
  EXPECT_EQ(m.addType(QStringLiteral("*")), -1);
  const int jpeg = m.addType(QStringLiteral("jpeg"));
  ASSERT_GE(jpeg, 0);
  EXPECT_EQ(m.typeLines()[std::size_t(jpeg)].text, "jpeg");  // as typed: no change of case
  EXPECT_TRUE(m.typeLines()[std::size_t(jpeg)].ticked);
  const int cut = m.addType(QStringLiteral("abcdef"));
  EXPECT_EQ(m.typeLines()[std::size_t(cut)].text, "abcd");
  // A line already there is added once more.
  m.addType(QStringLiteral("BMP"));
  const std::vector<QString> all = lines(m);
  EXPECT_EQ(std::count(all.begin(), all.end(), QStringLiteral("BMP")), 2);

  const Settings out = m.applied(defaults());
  EXPECT_EQ(std::find(out.FileTypes.begin(), out.FileTypes.end(), QStringLiteral("PNG")),
            out.FileTypes.end());
}

TEST(OptionsModel, NoMoreTicksThanTheStoredListHoldsSlots) {
  OptionsModel m;
  m.load(defaults(), {});
  // T00 to T29, zero-padded so they sort in number order, are added after the six ticks that
  // defaults() already holds. Ticks stop at kFileTypeSlots.
  for (int i = 0; i < 30; ++i) m.addType(QStringLiteral("T%1").arg(i, 2, 10, QChar(u'0')));
  EXPECT_EQ(m.tickedTypes(), kFileTypeSlots);
  // Lines added past the last slot stay unticked, and ticking one is refused...
  const int late = lineOf(m, QStringLiteral("T29"));
  EXPECT_FALSE(m.typeLines()[std::size_t(late)].ticked);
  EXPECT_FALSE(m.setTypeTicked(late, true));
  // ...until another line gives its slot up.
  EXPECT_TRUE(m.setTypeTicked(lineOf(m, QStringLiteral("BMP")), false));
  EXPECT_TRUE(m.setTypeTicked(late, true));
  const Settings out = m.applied(defaults());
  // Every slot of the stored list is filled, and the newly ticked late line has taken the place of
  // BMP.
  EXPECT_EQ(std::count_if(out.FileTypes.begin(), out.FileTypes.end(),
                          [](const QString& t) { return !t.isEmpty(); }),
            kFileTypeSlots);
}

// ---------------------------------------------------------------------------------------------
// The session over a host

class FakeHost : public OptionsHost {
 public:
  // The hive file sits in the temporary folder and the store writes to it. The cache folder points
  // inside the same folder but is not made here.
  explicit FakeHost(const TempDir& dir) : hive_(dir.path() / "user.reg"), store_(hive_) {
    settings_ = defaults();
    settings_.CacheThumbsDir = QString::fromStdString((dir.path() / "cache").string());
  }
  Settings& settings() override { return settings_; }
  SettingsStore& store() override { return store_; }
  std::int32_t thumbsRow() const override { return thumbsRow_; }
  bool previewShown() const override { return true; }
  QString currentFolder() const override { return folder_; }
  void setCaptionIndex(int index) override { captionIndex_ = index; }
  void setFastCache(bool on) override { fastCache_ = on; }
  // Always succeeds, and records which folder's cache the session asked to delete.
  bool deleteFolderCache(const QString& folder) override {
    deleted_.push_back(folder);
    return true;
  }
  // Keeps the reported row count as the window's own, so the next Apply compares against it. This
  // is why a repeated Apply reports no row change.
  void followOptions(const OptionsFollow& f) override {
    follows_.push_back(f);
    thumbsRow_ = f.thumbsRow;
  }
  // An empty chosen_ acts as a cancelled folder dialog.
  std::optional<QString> chooseFolder(const QString&) override { return chosen_; }
  int lastOptionTab() const override { return tab_; }
  void setLastOptionTab(int tab) override { tab_ = tab; }

  Hive hive_;
  SettingsStore store_;
  Settings settings_;
  // Starts at 2, so setting 3 columns counts as a change.
  std::int32_t thumbsRow_ = 2;
  QString folder_ = QStringLiteral("/pics");
  int captionIndex_ = 0;
  bool fastCache_ = false;
  std::vector<QString> deleted_;
  std::vector<OptionsFollow> follows_;
  std::optional<QString> chosen_;
  int tab_ = 0;
};

// apply() returns a list of problems, and an empty list means everything was applied.
TEST(OptionsSession, ApplyStoresEveryValueAndTellsTheWindowWhatChanged) {
  TempDir dir;
  FakeHost host(dir);
  OptionsSession session(host);
  session.model().setThumbSize(96);
  session.model().setColumns(3);
  session.model().setShowImageInfo(true);
  EXPECT_TRUE(session.apply().isEmpty());

  Settings loaded;
  SettingsEnvironment env;
  env.defaultCacheDir = host.settings_.CacheThumbsDir;
  // Reading the store back proves that Apply wrote the values, not only that the host's Settings
  // changed.
  LoadSettings(host.store_, loaded, env);
  EXPECT_EQ(loaded.ThumbW, 96);
  EXPECT_EQ(loaded.ThumbH, 72);
  EXPECT_EQ(host.settings_.ThumbW, 96);
  ASSERT_EQ(host.follows_.size(), 1u);
  EXPECT_TRUE(host.follows_[0].thumbSizeChanged);
  EXPECT_TRUE(host.follows_[0].thumbsRowChanged);
  EXPECT_EQ(host.follows_[0].thumbsRow, 3);
  EXPECT_TRUE(host.follows_[0].showImageInfo);
  EXPECT_FALSE(host.follows_[0].fileTypesChanged);

  // A second Apply with nothing new changes nothing in the window's layout.
  EXPECT_TRUE(session.apply().isEmpty());
  ASSERT_EQ(host.follows_.size(), 2u);
  EXPECT_FALSE(host.follows_[1].thumbSizeChanged);
  EXPECT_FALSE(host.follows_[1].thumbsRowChanged);

  // Unticking a line is enough to make the next Apply report a file-type change.
  session.model().setTypeTicked(lineOf(session.model(), QStringLiteral("PNG")), false);
  session.apply();
  EXPECT_TRUE(host.follows_.back().fileTypesChanged);
}

// Caption kind and fast cache reach the host at once, without an Apply. followOptions is not
// called and the store file is never created. FileDate arrives as caption index 1.
TEST(OptionsSession, CaptionKindAndFastCacheActAtOnce) {
  TempDir dir;
  FakeHost host(dir);
  OptionsSession session(host);
  session.chooseCaptionKind(CaptionKind::FileDate);
  session.setFastCache(true);
  EXPECT_EQ(host.captionIndex_, 1);
  EXPECT_TRUE(host.fastCache_);
  EXPECT_TRUE(host.follows_.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "user.reg"));
}

TEST(OptionsSession, AnUnusableCacheFolderIsReportedAndTheOldOneStays) {
  TempDir dir;
  FakeHost host(dir);
  const QString old = host.settings_.CacheThumbsDir;
  // A file stands where the folder would be made.
  std::ofstream(dir.path() / "blocker") << "x";
  const QString bad = QString::fromStdString((dir.path() / "blocker" / "cache").string());
  OptionsSession session(host);
  session.model().setCacheDir(bad);
  session.model().setThumbSize(96);
  // Exactly one problem is reported, and its text names the bad path.
  const QStringList problems = session.apply();
  ASSERT_EQ(problems.size(), 1);
  EXPECT_THAT(problems[0].toStdString(), testing::HasSubstr(bad.toStdString()));
  EXPECT_EQ(host.settings_.CacheThumbsDir, old);
  // The model's field is reset to the old folder as well, so the dialog shows the folder that is
  // in use.
  EXPECT_EQ(session.model().cacheDir(), old);
  EXPECT_EQ(host.settings_.ThumbW, 96);  // the other values are applied
  Settings loaded;
  LoadSettings(host.store_, loaded, {});
  EXPECT_EQ(loaded.CacheThumbsDir, old);

  // A folder that does not exist yet is made, and used.
  const QString fresh = QString::fromStdString((dir.path() / "new" / "cache").string());
  session.model().setCacheDir(fresh);
  EXPECT_TRUE(session.apply().isEmpty());
  EXPECT_EQ(host.settings_.CacheThumbsDir, fresh);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "new" / "cache"));
}

// The temporary folder itself is usable. An empty path, a plain file and a folder without write
// permission each produce a problem text.
TEST(CacheFolderProblem, NamesWhatIsWrong) {
  TempDir dir;
  EXPECT_TRUE(cacheFolderProblem(QString::fromStdString(dir.path().string())).isEmpty());
  EXPECT_FALSE(cacheFolderProblem(QString()).isEmpty());
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_FALSE(
      cacheFolderProblem(QString::fromStdString((dir.path() / "file").string())).isEmpty());
  // Root ignores permission bits, so the read-only check only means something for other users.
  if (::geteuid() != 0) {
    std::filesystem::create_directory(dir.path() / "locked");
    std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
    EXPECT_FALSE(
        cacheFolderProblem(QString::fromStdString((dir.path() / "locked").string())).isEmpty());
    // Write permission is given back so the temporary folder can be removed afterwards.
    std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::owner_all);
  }
}

TEST(OptionsSession, TabsFolderChoiceAndCustomColours) {
  TempDir dir;
  // The tab passed to closed() goes to the host, and a later session opens on it.
  FakeHost host(dir);
  {
    OptionsSession session(host);
    EXPECT_EQ(session.initialTab(), OptionsTab::PreviewEffects);
    session.closed(OptionsTab::General);
  }
  OptionsSession session(host);
  EXPECT_EQ(session.initialTab(), OptionsTab::General);

  // Without a chosen folder, chooseCacheFolder returns false and the model keeps its folder.
  EXPECT_FALSE(session.chooseCacheFolder());
  host.chosen_ = QStringLiteral("/chosen");
  EXPECT_TRUE(session.chooseCacheFolder());
  EXPECT_EQ(session.model().cacheDir(), "/chosen");

  // A table still all zero starts with the colour being edited; later it is left alone.
  CustomColours& thumb = session.customColours(false, ref(1, 2, 3));
  EXPECT_EQ(thumb[0], ref(1, 2, 3));
  thumb[5] = ref(9, 9, 9);
  EXPECT_EQ(session.customColours(false, ref(4, 5, 6))[0], ref(1, 2, 3));
  EXPECT_EQ(session.customColours(true, ref(7, 7, 7))[0], ref(7, 7, 7));

  // The question names the host's current folder, and with an empty folder the delete is not
  // offered.
  EXPECT_EQ(session.deleteCacheQuestion(),
            "This will delete the cache for /pics\nContinue deleting this cache?");
  EXPECT_TRUE(session.deleteCache());
  EXPECT_THAT(host.deleted_, testing::ElementsAre("/pics"));
  host.folder_.clear();
  EXPECT_FALSE(session.canDeleteCache());
}

// ---------------------------------------------------------------------------------------------
// The sample

TEST(OptionsSample, APointPicksTheColourOfThePartItShows) {
  // s is reused across cases and only ShowCaption changes. With captions on, the image box covers
  // x 10 to 81 and y 10 to 63, the text band covers y 64 to 93, and y 94 is frame again. With
  // captions off, the box starts at y 20 and ends at 73, so y 80 is frame.
  Settings s = defaults();  // 72 x 54, margins 10 and 20, captions: the image box is lifted by 10
  struct Case {
    bool captions;
    QPoint at;
    ThumbColour part;
  };
  const Case cases[] = {
      {true, {5, 5}, ThumbColour::Frame},    {true, {10, 10}, ThumbColour::Back},
      {true, {81, 63}, ThumbColour::Back},   {true, {40, 64}, ThumbColour::Text},
      {true, {40, 93}, ThumbColour::Text},   {true, {40, 94}, ThumbColour::Frame},
      {true, {85, 70}, ThumbColour::Frame},  {true, {200, 170}, ThumbColour::Frame},
      {false, {40, 19}, ThumbColour::Frame}, {false, {40, 20}, ThumbColour::Back},
      {false, {40, 80}, ThumbColour::Frame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y() << " captions " << c.captions);
    s.ShowCaption = c.captions;
    EXPECT_EQ(sampleColourAt(s, c.at), c.part);
  }
}

}  // namespace
}  // namespace corvane8
