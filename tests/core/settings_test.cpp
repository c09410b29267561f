/*
 * Tests for loading and saving settings through a hive file and for the four store read and write
 * operations. Each test writes raw values with Hive::write or the store, runs LoadSettings,
 * SaveSettings or a Read/Write call, and compares the resulting Settings fields or the exact
 * HiveValue left in the hive. The fixture shares one TempDir, Hive, SettingsStore and
 * SettingsEnvironment. Most table tests build a fresh hive per row so rows cannot see each other;
 * the rest reuse the fixture and overwrite the same values each row. Later tests check folder and
 * file modes under a zero umask, count file opens with inotify, and capture Qt warnings.
 */
#include "base/settings.h"
#include "platform/hive.h"
#include "platform/hive_format.h"
#include "tests/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

// Readable failure messages: found by argument-dependent lookup next to QString.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace corvane8 {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

// Prefix of every section key in the raw hive. Joined with a section name such as "ThumbRECT", it
// reaches the key that LoadSettings and the store read for that section.
const std::string kApp = "Software\\Corvane8\\";

// Converts a filesystem path to QString through its narrow string form, because the store and the
// environment take QStrings.
QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Fills slots from the front in argument order. Slots past the last entry keep their
// default-constructed empty QString, so fileTypes({"PNG"}) leaves every slot but the first empty.
FileTypeList fileTypes(std::initializer_list<const char*> entries) {
  FileTypeList list;
  std::size_t i = 0;
  for (const char* e : entries) list[i++] = QString::fromLatin1(e);
  return list;
}

// Gives every slot a distinct marker ("X1" in slot 0, "X2" in slot 1, and so on), so a test can
// tell the slots a load overwrote from the slots it left alone.
FileTypeList prefilled() {
  FileTypeList list;
  for (std::size_t i = 0; i < list.size(); ++i) list[i] = QStringLiteral("X%1").arg(i + 1);
  return list;
}

// Member order matters: hive is built from dir, and store holds hive, so the declarations must
// keep this order for construction to be valid.
class SettingsTest : public ::testing::Test {
 protected:
  // Takes the Settings by value, so a caller can pass a pre-filled struct (as with prefilled
  // FileTypes) and see which fields the load replaced.
  Settings load(Settings s = {}) {
    LoadSettings(store, s, env);
    return s;
  }
  // Writes the raw value under kApp + section, so a test can plant types and values the save never
  // produces. On a failed write, ASSERT_TRUE returns only from this helper; the test body keeps
  // running.
  void put(const std::string& section, const std::string& name, const HiveValue& v) {
    ASSERT_TRUE(hive.write(kApp + section, name, v));
  }
  // Returns the raw stored value, or nullopt when absent, so checks can see the exact type and
  // number the save wrote rather than a converted setting.
  std::optional<HiveValue> stored(const std::string& key, const std::string& name) const {
    return hive.lookup(key, name).value;
  }

  TempDir dir;
  Hive hive{dir / "config" / "user.reg"};
  SettingsStore store{hive};
  // A button face unlike the fallback, and a cache folder whose parent does not exist yet.
  SettingsEnvironment env{0x00ABCDEF, q(dir / "cache-home" / "Corvane8")};
};

// The hive file does not exist yet, so every section is missing and every field takes its default.
TEST_F(SettingsTest, FirstRunTakesEveryDefaultAndMakesTheCacheFolder) {
  const Settings s = load();
  Settings expected;
  expected.ThumbW = 72;
  expected.ThumbH = 54;
  expected.MarginW = 10;
  expected.MarginH = 20;
  // Both colours come from env.buttonFace, not from a constant, so the environment is consulted.
  // The fixture's 0x00ABCDEF proves it because it differs from the fallback.
  expected.ThumbColor = expected.ThumbColorFrame = 0x00ABCDEF;
  expected.ThumbColorText = expected.ViewColor = 0;
  expected.ThreadMode = ThumbThreadMode::MultiThread;
  expected.CacheThumbs = true;
  expected.CacheThumbsDir = env.defaultCacheDir;
  expected.ShowCaption = true;
  expected.E_Index = TransitionEffect::None;
  expected.E_Iter = 20;
  expected.E_Delay = 15;
  expected.E_Quality = true;
  expected.BeOS = false;
  expected.FileTypes =
      fileTypes({"BMP", "GIF", "JPG", "PNG", "TIF", "PCD", "WEBP", "HEIC", "HEIF", "AVIF", "JXL"});
  expected.JPGQuality = 60;
  expected.UseEmbeddedThumbs = true;
  EXPECT_EQ(s, expected);
  // The default cache folder is created even though its parent "cache-home" did not exist before
  // the load.
  EXPECT_TRUE(QFileInfo(env.defaultCacheDir).isDir());
  // Loading writes nothing: no keyboard key appears, no hive file is made.
  EXPECT_FALSE(fs::exists(hive.file()));
}

// Per row: values above 288/216/10/20 are cut to those limits, and values of zero or below take
// the defaults 72/54/10/20. Text is trimmed and parsed (" 150 " gives 150), while unparsable text
// and binary values take the default.
TEST_F(SettingsTest, ThumbnailSizesAreLimitedInOrder) {
  using V = std::optional<HiveValue>;
  // Casts the signed value to its uint32 bit pattern. A stored -5 therefore reads back as negative
  // and falls to the default 72, instead of becoming a huge width that would be cut to 288.
  const auto n = [](std::int32_t v) { return V(HiveValue::number(static_cast<std::uint32_t>(v))); };
  const struct {
    V w, h, mw, mh;  // nullopt: not stored (the section exists in every row)
    std::int32_t ew, eh, emw, emh;
  } cases[] = {
      {n(500), {}, {}, {}, 288, 54, 10, 20},  // only ThumbW: the rest read 0 and take defaults
      {n(100), n(0), n(5), n(0), 100, 54, 5, 20},
      {n(289), n(217), n(11), n(21), 288, 216, 10, 20},
      {n(288), n(216), n(10), n(20), 288, 216, 10, 20},
      {n(1), n(1), n(1), n(1), 1, 1, 1, 1},
      {n(-5), n(std::numeric_limits<std::int32_t>::min()), n(-1), n(-20), 72, 54, 10, 20},
      {V(HiveValue::text(" 150 ")),
       V(HiveValue::text("abc")),
       V(HiveValue::binary("\x05")),
       {},
       150,
       54,
       10,
       20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "expect " << c.ew << "/" << c.eh << "/" << c.emw << "/" << c.emh);
    // A fresh hive per row, so values written by an earlier row cannot leak into the next.
    TempDir d;
    Hive h(d / "user.reg");
    SettingsStore st(h);
    // The section is created even when no value is written, because a missing value in an existing
    // section reads as 0. That 0 is what sends h to 54 in the first row.
    ASSERT_TRUE(h.createKey(kApp + "ThumbRECT"));
    const std::pair<const char*, const V*> stores[] = {
        {"ThumbW", &c.w}, {"ThumbH", &c.h}, {"MarginW", &c.mw}, {"MarginH", &c.mh}};
    for (const auto& [name, v] : stores)
      if (*v) {
        ASSERT_TRUE(h.write(kApp + "ThumbRECT", name, **v));
      }
    Settings s;
    LoadSettings(st, s, env);
    EXPECT_EQ(s.ThumbW, c.ew);
    EXPECT_EQ(s.ThumbH, c.eh);
    EXPECT_EQ(s.MarginW, c.emw);
    EXPECT_EQ(s.MarginH, c.emh);
  }
}

// Once a section exists, its missing values read as empty or zero instead of their defaults,
// unlike a section that is absent altogether.
TEST_F(SettingsTest, AValueMissingFromAnExistingSectionIsEmptyNotItsDefault) {
  // Stored index 3 maps to WipeVerticalFromTop; all other DisplayEffect values are absent.
  put("DisplayEffect", "E_Index", HiveValue::number(3));
  put("ThumbEngine", "ThreadMode", HiveValue::number(0));
  const Settings s = load();
  EXPECT_EQ(s.E_Index, TransitionEffect::WipeVerticalFromTop);
  EXPECT_EQ(s.E_Iter, 0);
  EXPECT_EQ(s.E_Delay, 0);
  EXPECT_FALSE(s.E_Quality);
  EXPECT_FALSE(s.BeOS);
  EXPECT_EQ(s.ThreadMode, ThumbThreadMode::SingleThread);
  EXPECT_FALSE(s.CacheThumbs);
  EXPECT_FALSE(s.ShowCaption);
  // Except the setting added after the section was first written: absent, it keeps its default.
  EXPECT_TRUE(s.UseEmbeddedThumbs);
  EXPECT_EQ(s.CacheThumbsDir, QString());
  EXPECT_EQ(s.JPGQuality, 0);
  // Sections not present at all still give their defaults.
  EXPECT_EQ(s.ThumbW, 72);
  EXPECT_EQ(s.ThumbColor, env.buttonFace);
}

// Colour text is trimmed and parsed as a decimal number; "12.5" gives 12, matching the rounding in
// ConvertAsTheCallersNeed. Hex, empty, non-numeric or beyond-int32 text keeps the colour's
// default. A missing value, or one of another type, reads as 0 for all four colours.
TEST_F(SettingsTest, ColourTextsThatAreNoNumberKeepTheDefault) {
  const struct {
    std::optional<HiveValue> stored;       // nullopt: the Colors section exists without the value
    std::optional<std::int32_t> expected;  // nullopt: the colour's default
  } cases[] = {
      {HiveValue::text("15790320"), 15790320},
      {HiveValue::text(" 77 "), 77},
      {HiveValue::text("-1"), -1},
      {HiveValue::text("12.5"), 12},
      {HiveValue::number(5), 5},
      {std::nullopt, 0},
      {HiveValue::text("abc"), std::nullopt},
      {HiveValue::text(""), std::nullopt},
      {HiveValue::text("0x10"), std::nullopt},
      {HiveValue::text("99999999999"), std::nullopt},
      {HiveValue::binary("1"), 0},  // another type reads as empty
  };
  for (const auto& c : cases) {
    TempDir d;
    Hive h(d / "user.reg");
    SettingsStore st(h);
    ASSERT_TRUE(h.createKey(kApp + "Colors"));
    // The same value goes into all four colours, so one row checks both the button-face defaults
    // and the zero defaults.
    for (const char* name : {"ThumbColor", "ThumbColorFrame", "ThumbColorText", "ViewColor"})
      if (c.stored) {
        ASSERT_TRUE(h.write(kApp + "Colors", name, *c.stored));
      }
    Settings s;
    LoadSettings(st, s, env);
    SCOPED_TRACE(c.stored && c.stored->type == HiveValue::Type::String ? c.stored->bytes
                                                                       : "(not text)");
    EXPECT_EQ(s.ThumbColor, c.expected.value_or(env.buttonFace));
    EXPECT_EQ(s.ThumbColorFrame, c.expected.value_or(env.buttonFace));
    EXPECT_EQ(s.ThumbColorText, c.expected.value_or(0));
    EXPECT_EQ(s.ViewColor, c.expected.value_or(0));
  }
}

// Byte fields keep 0 to 255 and take their default for anything larger or unparsable: 20 for
// E_Iter and 1 for ThreadMode. The fixture hive is reused because each row overwrites both values.
TEST_F(SettingsTest, ByteValuesOutsideAByteTakeTheirDefault) {
  const struct {
    HiveValue stored;
    int iter, threadMode;
  } cases[] = {
      {HiveValue::number(255), 255, 255}, {HiveValue::number(0), 0, 0},
      {HiveValue::number(256), 20, 1},    {HiveValue::number(0xFFFFFFFFu), 20, 1},
      {HiveValue::text("7"), 7, 7},       {HiveValue::text("abc"), 20, 1},
  };
  for (const auto& c : cases) {
    put("DisplayEffect", "E_Iter", c.stored);
    put("ThumbEngine", "ThreadMode", c.stored);
    const Settings s = load();
    EXPECT_EQ(s.E_Iter, c.iter);
    EXPECT_EQ(static_cast<int>(s.ThreadMode), c.threadMode);
  }
}

// Shows that the load does not check values against the enumerators: stored 6 or 255 survives as a
// cast enum value and is saved back unchanged.
TEST_F(SettingsTest, ModeNumbersGoBackToTheHiveAsTheyWereRead) {
  // The transition and the thread mode are kept as the stored byte, also past the last effect or
  // mode; what is no byte takes the default, and the save writes the number the load gave.
  const struct {
    HiveValue stored;
    TransitionEffect effect;
    ThumbThreadMode threadMode;
    std::uint32_t written;  // E_Index; ThreadMode is the same but for the default 1
  } cases[] = {
      {HiveValue::number(0), TransitionEffect::None, ThumbThreadMode::SingleThread, 0},
      {HiveValue::number(2), TransitionEffect::WipeVerticalFromCenter,
       ThumbThreadMode::ExternalTask, 2},
      {HiveValue::number(5), TransitionEffect::ExpandFromCenter, ThumbThreadMode{5}, 5},
      {HiveValue::number(6), TransitionEffect{6}, ThumbThreadMode{6}, 6},
      {HiveValue::number(255), TransitionEffect{255}, ThumbThreadMode{255}, 255},
      {HiveValue::number(256), TransitionEffect::None, ThumbThreadMode::MultiThread, 0},
      {HiveValue::number(0xFFFFFFFFu), TransitionEffect::None, ThumbThreadMode::MultiThread, 0},
      {HiveValue::text("4"), TransitionEffect::CurtainHorizontalFromEdge, ThumbThreadMode{4}, 4},
      {HiveValue::text("wipe"), TransitionEffect::None, ThumbThreadMode::MultiThread, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "written " << c.written);
    put("DisplayEffect", "E_Index", c.stored);
    put("ThumbEngine", "ThreadMode", c.stored);
    const Settings s = load();
    EXPECT_EQ(s.E_Index, c.effect);
    EXPECT_EQ(s.ThreadMode, c.threadMode);
    ASSERT_TRUE(SaveSettings(store, s));
    EXPECT_EQ(stored(kApp + "DisplayEffect", "E_Index"), HiveValue::number(c.written));
    // ThreadMode's default is 1, not 0. When the load fell back (256, all-ones, "wipe"),
    // ThreadMode saves 1 while E_Index saves 0. A stored 0 is a real SingleThread and saves 0.
    const std::uint32_t mode =
        c.threadMode == ThumbThreadMode::MultiThread && c.written == 0 ? 1 : c.written;
    EXPECT_EQ(stored(kApp + "ThumbEngine", "ThreadMode"), HiveValue::number(mode));
  }
}

// Registered is split into names at each NUL, and each name overwrites the slot at its position,
// leaving later slots as they were. A missing, empty or 2049-byte value writes the 11 defaults
// instead. Names past slot 20 are dropped, and a value with no final NUL leaves the list
// untouched. Plain text "PNG" is taken as one name.
TEST_F(SettingsTest, FileTypeListIsSplitAtNuls) {
  const FileTypeList empty{};
  const FileTypeList defaults =
      fileTypes({"BMP", "GIF", "JPG", "PNG", "TIF", "PCD", "WEBP", "HEIC", "HEIF", "AVIF", "JXL"});
  FileTypeList defaultsOverPrefilled = prefilled();
  // Only the first 11 slots take defaults, so slots from the twelfth on keep their prefilled
  // markers.
  std::copy(defaults.begin(), defaults.begin() + 11, defaultsOverPrefilled.begin());
  FileTypeList jpgGifOverPrefilled = prefilled();
  jpgGifOverPrefilled[0] = "JPG";
  jpgGifOverPrefilled[1] = "GIF";
  FileTypeList twentyFive;
  std::string twentyFiveStored;
  // Builds 25 NUL-terminated names, of which only T1 to T20 fit the list.
  for (int i = 1; i <= 25; ++i) {
    twentyFiveStored += "T" + std::to_string(i) + '\0';
    if (i <= 20) twentyFive[static_cast<std::size_t>(i - 1)] = QStringLiteral("T%1").arg(i);
  }
  FileTypeList firstBlanked = prefilled();
  firstBlanked[0].clear();

  const struct {
    const char* what;
    std::optional<HiveValue> stored;  // nullopt: FileTypes exists without Registered
    FileTypeList before, expected;
  } cases[] = {
      {"two types at start-up", HiveValue::binary(std::string("JPG\0GIF\0", 8)), empty,
       fileTypes({"JPG", "GIF"})},
      {"two types over a full list", HiveValue::binary(std::string("JPG\0GIF\0", 8)), prefilled(),
       jpgGifOverPrefilled},
      {"NULs only", HiveValue::binary(std::string(20, '\0')), prefilled(), empty},
      {"one NUL", HiveValue::binary(std::string(1, '\0')), prefilled(), firstBlanked},
      {"value missing", std::nullopt, prefilled(), defaultsOverPrefilled},
      {"value empty", HiveValue::binary(""), prefilled(), defaultsOverPrefilled},
      {"more than 20", HiveValue::binary(twentyFiveStored), empty, twentyFive},
      {"no final NUL", HiveValue::binary("JPG"), prefilled(), prefilled()},
      {"longer than the read buffer", HiveValue::binary(std::string(2049, 'A')), empty, defaults},
      {"stored as text", HiveValue::text("PNG"), empty, fileTypes({"PNG"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    Hive h(d / "user.reg");
    SettingsStore st(h);
    ASSERT_TRUE(h.createKey(kApp + "FileTypes"));
    if (c.stored) {
      ASSERT_TRUE(h.write(kApp + "FileTypes", "Registered", *c.stored));
    }
    Settings s;
    s.FileTypes = c.before;
    LoadSettings(st, s, env);
    EXPECT_EQ(s.FileTypes, c.expected);
  }
}

// Under Control Panel\Keyboard, KeyboardSpeed is set to text "30" only when the key exists and the
// value does not already read as thirty. " 30 " and the number 30 are left as stored, and a
// missing key is never created.
TEST_F(SettingsTest, KeyboardSpeedIsPutBackToThirtyWhereTheKeyExists) {
  const std::string key = "Control Panel\\Keyboard";
  const struct {
    const char* what;
    std::optional<HiveValue> initial;  // nullopt with keyExists: the key without the value
    bool keyExists;
    std::optional<HiveValue> after;
  } cases[] = {
      {"no key", std::nullopt, false, std::nullopt},
      {"key without value", std::nullopt, true, HiveValue::text("30")},
      {"another speed", HiveValue::text("31"), true, HiveValue::text("30")},
      {"thirty with spaces reads as thirty", HiveValue::text(" 30 "), true,
       HiveValue::text(" 30 ")},
      {"thirty as a number", HiveValue::number(30), true, HiveValue::number(30)},
      {"thirty", HiveValue::text("30"), true, HiveValue::text("30")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    Hive h(d / "user.reg");
    SettingsStore st(h);
    if (c.keyExists) {
      ASSERT_TRUE(h.createKey(key));
    }
    if (c.initial) {
      ASSERT_TRUE(h.write(key, "KeyboardSpeed", *c.initial));
    }
    // Two loads per row show the second one neither rewrites the value nor creates the key.
    for (int call = 0; call < 2; ++call) {
      Settings s;
      LoadSettings(st, s, env);
      EXPECT_EQ(h.keyExists(key), c.keyExists);
      EXPECT_EQ(h.lookup(key, "KeyboardSpeed").value, c.after);
    }
  }
}

TEST_F(SettingsTest, SaveThenLoadGivesBackEveryField) {
  Settings s;
  s.ThumbW = 200;
  s.ThumbH = 150;
  s.MarginW = 3;
  s.MarginH = 7;
  s.ThumbColor = 0x00102030;
  s.ThumbColorFrame = 0x00405060;
  s.ThumbColorText = 0x00FFFFFF;
  s.ViewColor = 0x00010203;
  s.ThreadMode = ThumbThreadMode::ExternalTask;
  s.CacheThumbs = false;
  // A folder name with a space and a non-ASCII letter checks that the text round-trips and that
  // the folder can be made under that name.
  s.CacheThumbsDir = q(dir / "my cache Ö");
  s.ShowCaption = false;
  s.UseEmbeddedThumbs = false;
  s.E_Index = TransitionEffect::ExpandFromCenter;
  s.E_Iter = 255;
  s.E_Delay = 1;
  s.E_Quality = true;
  s.BeOS = true;
  // Empty slots in the middle and a name in slot 20 show that the list is saved and restored by
  // position, including gaps.
  s.FileTypes = fileTypes({"JPG", "", "PNG", "TIFF", "", "", "", "", "", "",
                           "",    "", "",    "",     "", "", "", "", "", "WEBP"});
  s.JPGQuality = 60;
  s.DrawingProgram = QStringLiteral("/opt/draw/bin/draw");
  ASSERT_TRUE(SaveSettings(store, s));

  Settings back;
  back.FileTypes = prefilled();  // every slot must come from the hive
  back = load(back);
  // The one field that does not come back: the save writes JPGQuality, the load reads ThumbQuality
  // into it, and nothing else uses it.
  back.JPGQuality = s.JPGQuality;
  EXPECT_EQ(back, s);
  EXPECT_TRUE(QFileInfo(s.CacheThumbsDir).isDir());

  // Flags as the other programs of the family read them, and the file in the order of the save.
  EXPECT_EQ(stored(kApp + "DisplayEffect", "E_Quality"), HiveValue::number(0xFFFFFFFFu));
  EXPECT_EQ(stored(kApp + "DisplayEffect", "BeOS"), HiveValue::number(0xFFFFFFFFu));
  EXPECT_EQ(stored(kApp + "ThumbEngine", "JPGQuality"), HiveValue::number(60));
  // Parses the saved file and lists "Section.Name" in file order. The section is the part of the
  // key after its last backslash.
  const HiveDocument doc = parseHive(readFile(hive.file()));
  std::vector<std::string> order;
  for (const auto& sec : doc.sections)
    for (const auto& e : sec.values)
      order.push_back(sec.key.substr(sec.key.rfind('\\') + 1) + "." + e.name);
  EXPECT_THAT(
      order, ::testing::ElementsAre(
                 "ThumbRECT.ThumbW", "ThumbRECT.ThumbH", "ThumbRECT.MarginW", "ThumbRECT.MarginH",
                 "Colors.ThumbColor", "Colors.ThumbColorFrame", "Colors.ThumbColorText",
                 "Colors.ViewColor", "ThumbEngine.ThreadMode", "ThumbEngine.CacheThumbs",
                 "ThumbEngine.CacheThumbsDir", "ThumbEngine.ShowCaption",
                 "ThumbEngine.UseEmbeddedThumbs", "ThumbEngine.JPGQuality", "DisplayEffect.E_Index",
                 "DisplayEffect.E_Iter", "DisplayEffect.E_Delay", "DisplayEffect.E_Quality",
                 "DisplayEffect.BeOS", "FileTypes.Registered", "Tools.DrawingProgram"));

  // The other form of each flag, and a second save of what was loaded changes nothing.
  s.CacheThumbs = s.ShowCaption = true;
  // These flags now take the values opposite to the first save, so each flag's true and false
  // forms have both been written once.
  s.E_Quality = s.BeOS = false;
  ASSERT_TRUE(SaveSettings(store, s));
  EXPECT_EQ(stored(kApp + "ThumbEngine", "CacheThumbs"), HiveValue::number(1));
  EXPECT_EQ(stored(kApp + "DisplayEffect", "E_Quality"), HiveValue::number(0));
  const std::string first = readFile(hive.file());
  // Saving what was just loaded must reproduce the file byte for byte: no value changes type or
  // order across a load.
  ASSERT_TRUE(SaveSettings(store, load()));
  EXPECT_EQ(readFile(hive.file()), first);
}

// A stored cache folder is created only when its parent exists. The default location is created
// with all its parents, and nothing is made under a regular file. In every row the stored path is
// loaded back unchanged.
TEST_F(SettingsTest, CacheFolderIsMadeOneLevelDeepExceptForTheDefault) {
  const fs::path blocker = dir.write("plain-file", "x");
  const struct {
    const char* what;
    QString stored;
    bool made;
  } cases[] = {
      {"parent exists", q(dir / "cache"), true},
      {"parent missing", q(dir / "no-such" / "cache"), false},
      {"default location, parent missing", env.defaultCacheDir, true},
      {"under a regular file", q(blocker / "cache"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written through the store into the fixture hive, so each row replaces the previous row's
    // path.
    store.WriteSetting(QStringLiteral("ThumbEngine"), QStringLiteral("CacheThumbsDir"), c.stored);
    const Settings s = load();
    EXPECT_EQ(s.CacheThumbsDir, c.stored);
    EXPECT_EQ(QFileInfo(c.stored).isDir(), c.made);
  }
}

// A new account: neither the cache folder's parents nor the settings folder exist. Every folder
// the program makes is its owner's only, and so are its files, even under a umask that takes
// nothing away; a folder that was there keeps its mode.
TEST_F(SettingsTest, ANewAccountGetsPrivateFoldersAndFilesWhateverTheUmask) {
  // With umask 0, the resulting modes come only from what the program asks for, so 0700 and 0600
  // show the program requests owner-only access itself.
  const test::ScopedUmask noMask(0);
  const mode_t before = test::modeOf(dir.path());
  env.defaultCacheDir = q(dir / "new-home" / "xdg" / "cache" / "Corvane8");
  // The hive's folder does not exist yet, so the save must create new-home/config/Corvane8 itself.
  Hive newHive(dir / "new-home" / "config" / "Corvane8" / "user.reg");
  SettingsStore newStore(newHive);
  Settings s;
  LoadSettings(newStore, s, env);
  EXPECT_EQ(s.CacheThumbsDir, env.defaultCacheDir);
  ASSERT_TRUE(SaveSettings(newStore, s));
  for (const char* made :
       {"new-home", "new-home/xdg", "new-home/xdg/cache", "new-home/xdg/cache/Corvane8",
        "new-home/config", "new-home/config/Corvane8"}) {
    EXPECT_EQ(test::modeOf(dir / made), 0700u) << made;
  }
  EXPECT_EQ(test::modeOf(newHive.file()), 0600u);
  // The save also leaves a lock file beside the hive, named by appending ".lock", and it must be
  // owner-only too.
  EXPECT_EQ(test::modeOf(newHive.file().string() + ".lock"), 0600u);
  EXPECT_EQ(test::modeOf(dir.path()), before);
}

// A load reads the hive file once, not once per value: it costs one pass over the file however
// large the file is and however many values are read. The kernel counts the opens (and the
// closes, which keep it from folding repeated opens into one event).
TEST_F(SettingsTest, ALoadReadsTheHiveFileOnce) {
  ASSERT_TRUE(SaveSettings(store, load()));  // a file holding every value
  // Non-blocking, so read returns -1 once the event queue is empty and the loop ends instead of
  // waiting.
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(inotify_add_watch(fd, hive.file().c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
  const Settings s = load();
  // Confirms the load really read the file, so a count of one is not down to a load that skipped
  // it.
  EXPECT_EQ(s.ThumbW, 72);
  int opens = 0;
  // Aligned for inotify_event, so the records cast out of the buffer are properly aligned.
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      if (e->mask & IN_OPEN) ++opens;
      // Each record is its header followed by e->len bytes of name; stepping past both reaches the
      // next record.
      p += sizeof(inotify_event) + e->len;
    }
  }
  ::close(fd);
  EXPECT_EQ(opens, 1);
}

// A cache folder that cannot be made is said once, not once per thread or load.
TEST_F(SettingsTest, ACacheFolderThatCannotBeMadeIsSaidOnce) {
  const fs::path blocker = dir.write("plain-file", "x");
  // Static, so the captureless lambda, which must convert to the QtMessageHandler function
  // pointer, can reach it. It is cleared in case the test body runs more than once in a process.
  static std::vector<std::string> messages;
  messages.clear();
  const QtMessageHandler old =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        messages.push_back(text.toStdString());
      });
  store.WriteSetting(QStringLiteral("ThumbEngine"), QStringLiteral("CacheThumbsDir"),
                     q(blocker / "cache"));
  // Three loads of the same unmakeable folder must still produce a single message.
  for (int i = 0; i < 3; ++i) load();
  // The old handler is restored before the assertions, so a failing ASSERT cannot leave the
  // capture installed for later tests.
  qInstallMessageHandler(old);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], ::testing::HasSubstr((blocker / "cache").string()));
}

// ---------------------------------------------------------------------------------------------
// The four registry operations

TEST_F(SettingsTest, WriteSettingStoresEachKindAsTheRegistryWould) {
  const QString sec = QStringLiteral("Misc");
  const struct {
    double value;
    std::optional<std::int32_t> stored;  // nullopt: nothing written
  } doubles[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-0.5, 0},
      {0.4999, 0},
      {2.5000001, 3},
      {-2147483648.0, std::numeric_limits<std::int32_t>::min()},
      {2147483648.0, std::nullopt},
      {1e300, std::nullopt},
      {std::nan(""), std::nullopt},
  };
  for (const auto& c : doubles) {
    SCOPED_TRACE(c.value);
    // A fresh hive per double, so a skipped write shows as an absent value rather than the
    // previous row's number.
    TempDir d;
    Hive h(d / "user.reg");
    SettingsStore st(h);
    st.WriteSetting(sec, QStringLiteral("D"), c.value);
    EXPECT_EQ(h.lookup(kApp + "Misc", "D").value,
              c.stored ? std::optional(HiveValue::number(static_cast<std::uint32_t>(*c.stored)))
                       : std::nullopt);
  }

  store.WriteSetting(sec, QStringLiteral("On"), true);
  store.WriteSetting(sec, QStringLiteral("Off"), false);
  store.WriteSetting(sec, QStringLiteral("Empty"), QString());
  EXPECT_EQ(stored(kApp + "Misc", "On"), HiveValue::number(0xFFFFFFFFu));
  EXPECT_EQ(stored(kApp + "Misc", "Off"), HiveValue::number(0));
  EXPECT_EQ(stored(kApp + "Misc", "Empty"), HiveValue::text(""));
  // The all-ones number reads back as int32 -1, because numbers are returned as signed.
  EXPECT_EQ(store.ReadSetting(sec, QStringLiteral("On")), SettingValue(std::int32_t{-1}));
  EXPECT_EQ(store.ReadSetting(sec, QStringLiteral("Empty")), SettingValue(QString()));
}

// ReadSetting trims spaces but not tabs, cuts text at an embedded NUL, and keeps text up to 2047
// bytes. From 2048 bytes, and for binary or other types, it gives an empty SettingValue, not the
// default. Numbers come back as signed, so 0x80000000 reads as int32 min.
TEST_F(SettingsTest, ReadSettingTrimsAndLimitsTexts) {
  const QString sec = QStringLiteral("Misc");
  const struct {
    HiveValue stored;
    SettingValue expected;
  } cases[] = {
      {HiveValue::text("  spaced out  "), QStringLiteral("spaced out")},
      {HiveValue::text("\ttab kept\t"), QStringLiteral("\ttab kept\t")},
      {HiveValue::text("Ördner/日本"), QStringLiteral("Ördner/日本")},
      {HiveValue::text(std::string("cut\0here", 8)), QStringLiteral("cut")},
      {HiveValue::text(std::string(2047, 'a')), QString(2047, u'a')},
      {HiveValue::text(std::string(2048, 'a')), std::monostate{}},
      {HiveValue::text(std::string(1024, '\xC3') + std::string(1024, '\x84')),
       std::monostate{}},  // bytes count
      {HiveValue::number(0x80000000u), std::numeric_limits<std::int32_t>::min()},
      {HiveValue::binary("bin"), std::monostate{}},
      {HiveValue::other(2, "x"), std::monostate{}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(hive.write(kApp + "Misc", "V", c.stored));
    EXPECT_EQ(store.ReadSetting(sec, QStringLiteral("V"), QStringLiteral("default")), c.expected);
  }
  // The default applies only when the section is missing; a missing value in an existing section
  // gives an empty SettingValue.
  EXPECT_EQ(store.ReadSetting(sec, QStringLiteral("Missing"), QStringLiteral("default")),
            SettingValue());
  EXPECT_EQ(store.ReadSetting(QStringLiteral("NoSection"), QStringLiteral("V"),
                              QStringLiteral("default")),
            SettingValue(QStringLiteral("default")));
  EXPECT_EQ(store.ReadSetting(QStringLiteral("NoSection"), QStringLiteral("V")), SettingValue());
}

// Binary settings keep embedded NULs and round-trip up to 2048 UTF-8 bytes. 1024 'é' is exactly
// 2048 bytes and survives, while 1025 is 2050 bytes and reads back empty, as does 2049 'b'.
TEST_F(SettingsTest, BinaryTextsRoundTripUpToTheReadBuffer) {
  const QString sec = QStringLiteral("Misc");
  const QString withNuls = QStringLiteral("A") + QChar(u'\0') + QStringLiteral("Ö") + QChar(u'\0');
  const struct {
    QString text;
    QString expected;
  } cases[] = {
      {withNuls, withNuls},
      {QString(2048, u'b'), QString(2048, u'b')},
      {QString(2049, u'b'), QString()},
      {QString(1024, u'é'), QString(1024, u'é')},  // 2048 UTF-8 bytes
      {QString(1025, u'é'), QString()},
      {QString(), QString()},
  };
  for (const auto& c : cases) {
    store.WriteBinarySetting(sec, QStringLiteral("B"), c.text);
    EXPECT_EQ(store.ReadBinarySetting(sec, QStringLiteral("B")), c.expected) << c.text.size();
  }
  // The last row wrote an empty QString, which is stored as an empty binary value, not removed.
  EXPECT_EQ(stored(kApp + "Misc", "B"), HiveValue::binary(""));
}

// settingNumber accepts trimmed decimal text with an optional sign and fraction, rounding halves
// to even. It rejects exponents, hex, a lone sign or point, empty text, and values beyond int32.
// An empty SettingValue gives 0, while an empty QString gives nullopt. settingInt and settingFlag
// use 0 for nullopt.
TEST(SettingsValues, ConvertAsTheCallersNeed) {
  const struct {
    SettingValue v;
    std::optional<std::int32_t> number;
  } cases[] = {
      {std::monostate{}, 0},
      {std::int32_t{-7}, -7},
      {QStringLiteral("12"), 12},
      {QStringLiteral(" -3 "), -3},
      {QStringLiteral("+4"), 4},
      {QStringLiteral("2.5"), 2},
      {QStringLiteral("3.5"), 4},
      {QStringLiteral("2.50001"), 3},
      {QStringLiteral("-2.5"), -2},
      {QStringLiteral(".5"), 0},
      {QStringLiteral("2147483647"), std::numeric_limits<std::int32_t>::max()},
      {QStringLiteral("-2147483648"), std::numeric_limits<std::int32_t>::min()},
      {QStringLiteral("2147483648"), std::nullopt},
      {QStringLiteral("1e3"), std::nullopt},
      {QStringLiteral("0x10"), std::nullopt},
      {QStringLiteral("-"), std::nullopt},
      {QStringLiteral("."), std::nullopt},
      {QString(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(settingText(c.v).toStdString());
    EXPECT_EQ(settingNumber(c.v), c.number);
    EXPECT_EQ(settingInt(c.v), c.number.value_or(0));
    EXPECT_EQ(settingFlag(c.v), c.number.value_or(0) != 0);
  }
  // settingText renders numbers as decimal and an empty SettingValue as empty text.
  EXPECT_EQ(settingText(std::int32_t{-7}), QStringLiteral("-7"));
  EXPECT_EQ(settingText(std::monostate{}), QString());
}

// XDG_CACHE_HOME is used only when it is an absolute path; when it is empty or relative, the
// folder falls back to HOME/.cache. In both cases "Corvane8" is appended.
TEST(SettingsDefaults, CacheFolderFollowsTheCacheFolderRules) {
  test::ScopedEnv home("HOME", "/home/tester");
  {
    test::ScopedEnv xdg("XDG_CACHE_HOME", "/xdg/cache");
    EXPECT_EQ(defaultSettingsEnvironment().defaultCacheDir, QStringLiteral("/xdg/cache/Corvane8"));
  }
  for (const char* ignored : {"", "relative"}) {
    test::ScopedEnv xdg("XDG_CACHE_HOME", ignored);
    EXPECT_EQ(defaultSettingsEnvironment().defaultCacheDir,
              QStringLiteral("/home/tester/.cache/Corvane8"));
  }
  EXPECT_EQ(defaultSettingsEnvironment().buttonFace, 0x00F0F0F0);
}

}  // namespace
}  // namespace corvane8
