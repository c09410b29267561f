#include "base/settings.h"
#include "base/settings_limits.h"

#include "platform/hive_format.h"
#include "platform/little_endian.h"
#include "platform/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane8 {

namespace {

// The registry call reads a text into a buffer of this many characters, terminator included, and
// fails on a longer one; binary values are read into one of this many bytes.
constexpr std::size_t kTextBufferChars = 2048;
constexpr std::size_t kBinaryBufferBytes = 2048;

// Texts are kept as UTF-8, the "ANSI" code page of this platform.
std::string bytesOf(const QString& s) {
  const QByteArray b = s.toUtf8();
  return {b.constData(), static_cast<std::size_t>(b.size())};
}

QString textOf(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::optional<std::int32_t> toInt32(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// Nearest integer, halves to the even one, without depending on the floating-point rounding mode.
std::optional<std::int32_t> roundHalfEven(double v) {
  if (!std::isfinite(v) || std::fabs(v) > 4.0e9) return std::nullopt;
  const double down = std::floor(v);
  const double frac = v - down;
  auto n = static_cast<std::int64_t>(down);
  if (frac > 0.5 || (frac == 0.5 && (n % 2 != 0))) ++n;
  return toInt32(n);
}

// "  -12.5 " → -12. Decimal only; anything else (an empty text too) is not a number.
std::optional<std::int32_t> parseDecimal(const QString& text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  const qsizetype n = t.size();
  bool negative = false;
  if (i < n && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  std::int64_t whole = 0;
  int digits = 0;
  for (; i < n && t[i] >= u'0' && t[i] <= u'9'; ++i, ++digits) {
    whole = whole * 10 + (t[i].unicode() - u'0');
    if (whole > (std::int64_t{1} << 32)) return std::nullopt;
  }
  enum class Fraction { BelowHalf, Half, AboveHalf } fraction = Fraction::BelowHalf;
  if (i < n && t[i] == u'.') {
    bool first = true;
    for (++i; i < n && t[i] >= u'0' && t[i] <= u'9'; ++i, ++digits) {
      const int d = t[i].unicode() - u'0';
      if (first)
        fraction = d > 5 ? Fraction::AboveHalf : d == 5 ? Fraction::Half : Fraction::BelowHalf;
      else if (fraction == Fraction::Half && d != 0)
        fraction = Fraction::AboveHalf;
      first = false;
    }
  }
  if (i != n || digits == 0) return std::nullopt;
  if (fraction == Fraction::AboveHalf || (fraction == Fraction::Half && whole % 2 != 0)) ++whole;
  return toInt32(negative ? -whole : whole);
}

// What ReadSetting gives for what the hive holds.
SettingValue settingOf(const HiveLookup& found, const SettingValue& fallback) {
  if (!found.keyFound) return fallback;
  if (!found.value) return {};
  const HiveValue& v = *found.value;
  switch (v.type) {
    case HiveValue::Type::String: {
      if (v.bytes.size() + 1 > kTextBufferChars) return {};
      std::string_view text(v.bytes);
      text = text.substr(0, text.find('\0'));
      return textOf(trimSpaces(text));
    }
    case HiveValue::Type::Dword:
      return std::bit_cast<std::int32_t>(v.dword);
    case HiveValue::Type::Binary:
    case HiveValue::Type::Other:
      break;
  }
  return {};
}

// What ReadBinarySetting gives for what the hive holds.
QString binarySettingOf(const HiveLookup& found) {
  if (!found.value) return {};
  // The registry hands over a value's data whatever its type.
  const HiveValue& v = *found.value;
  std::string data;
  switch (v.type) {
    case HiveValue::Type::String:
      data = v.bytes;
      data += '\0';
      break;
    case HiveValue::Type::Dword:
      le::append32(data, v.dword);
      break;
    case HiveValue::Type::Binary:
    case HiveValue::Type::Other:
      data = v.bytes;
      break;
  }
  if (data.size() > kBinaryBufferBytes) return {};
  return textOf(data);
}

// A stored number that should fit a byte. One outside 0..255 would overflow the byte it is kept
// in; rather than fail the whole load over one value, that value takes its default (our choice:
// the load has no handling of its own for it). A text that is not a number is treated the same.
std::uint8_t byteSetting(const SettingValue& v, std::uint8_t fallback) {
  const auto n = settingNumber(v);
  return (n && *n >= 0 && *n <= 255) ? static_cast<std::uint8_t>(*n) : fallback;
}

// Says once per process and folder that something could not be done there: every thread loads
// the settings, and a message per thread or per file would bury the one line that matters.
void warnOnce(const QString& folder, const QString& what) {
  static std::mutex mutex;
  static std::set<QString> told;
  {
    std::lock_guard lock(mutex);
    if (!told.insert(folder).second) return;
  }
  qWarning("%s: %s", kAppTitle, qUtf8Printable(what));
}

// Creates a missing cache folder (0700), one level only; for our own default location every
// missing folder above it too, as a new account may have no ~/.cache or $XDG_CACHE_HOME yet. A
// folder that cannot be made is left as the setting says: the thumbnails are then made without
// being kept, and that is said once.
void ensureCacheFolder(const QString& dir, const QString& defaultDir) {
  if (dir.isEmpty() || QFileInfo(dir).isDir()) return;
  const QString clean = QDir::cleanPath(dir);
  const std::filesystem::path path(QFile::encodeName(clean).toStdString());
  const bool ours = !defaultDir.isEmpty() && clean == QDir::cleanPath(defaultDir);
  const int err = ours ? makePrivateFolders(path) : makePrivateFolder(path);
  if (err != 0)
    warnOnce(clean,
             QStringLiteral("cannot create the thumbnail cache folder %1 (%2); thumbnails are "
                            "not kept")
                 .arg(clean, QString::fromStdString(std::generic_category().message(err))));
}

const QString kThumbRect = QStringLiteral("ThumbRECT");
const QString kColors = QStringLiteral("Colors");
const QString kThumbEngine = QStringLiteral("ThumbEngine");
const QString kDisplayEffect = QStringLiteral("DisplayEffect");
const QString kFileTypes = QStringLiteral("FileTypes");
const QString kTools = QStringLiteral("Tools");
const QString kKeyboardKey = QStringLiteral("Control Panel\\Keyboard");

constexpr std::int32_t kDefaultThumbW = 72, kMaxThumbW = 288;
constexpr std::int32_t kDefaultThumbH = 54, kMaxThumbH = 216;
constexpr std::int32_t kDefaultMarginW = 10, kMaxMarginW = 10;
constexpr std::int32_t kDefaultMarginH = 20, kMaxMarginH = 20;
constexpr std::int32_t kJpgQuality = 60;
constexpr std::array<const char*, 11> kDefaultFileTypes = {
    "BMP", "GIF", "JPG", "PNG", "TIF", "PCD", "WEBP", "HEIC", "HEIF", "AVIF", "JXL"};

}  // namespace

std::optional<std::int32_t> settingNumber(const SettingValue& v) {
  if (const auto* n = std::get_if<std::int32_t>(&v)) return *n;
  if (const auto* s = std::get_if<QString>(&v)) return parseDecimal(*s);
  return 0;
}

std::int32_t settingInt(const SettingValue& v) { return settingNumber(v).value_or(0); }

bool settingFlag(const SettingValue& v) { return settingInt(v) != 0; }

QString settingText(const SettingValue& v) {
  if (const auto* s = std::get_if<QString>(&v)) return *s;
  if (const auto* n = std::get_if<std::int32_t>(&v)) return QString::number(*n);
  return {};
}

// ---------------------------------------------------------------------------------------------

SettingsStore::SettingsStore(Hive& hive, QString appTitle)
    : hive_(hive), appTitle_(std::move(appTitle)) {}

QString SettingsStore::keyOf(const QString& section) const {
  return QStringLiteral("Software\\") + appTitle_ + u'\\' + section;
}

SettingValue SettingsStore::ReadSetting(const QString& section, const QString& name,
                                        const SettingValue& fallback) const {
  return settingOf(hive_.lookup(bytesOf(keyOf(section)), bytesOf(name)), fallback);
}

void SettingsStore::WriteSetting(const QString& section, const QString& name, const QString& text) {
  Batch b(*this);
  b.WriteSetting(section, name, text);
  b.commit();
}

void SettingsStore::WriteSetting(const QString& section, const QString& name, std::int32_t number) {
  Batch b(*this);
  b.WriteSetting(section, name, number);
  b.commit();
}

void SettingsStore::WriteSetting(const QString& section, const QString& name, double number) {
  Batch b(*this);
  b.WriteSetting(section, name, number);
  b.commit();
}

void SettingsStore::WriteSetting(const QString& section, const QString& name, bool flag) {
  Batch b(*this);
  b.WriteSetting(section, name, flag);
  b.commit();
}

QString SettingsStore::ReadBinarySetting(const QString& section, const QString& name) const {
  return binarySettingOf(hive_.lookup(bytesOf(keyOf(section)), bytesOf(name)));
}

void SettingsStore::WriteBinarySetting(const QString& section, const QString& name,
                                       const QString& text) {
  Batch b(*this);
  b.WriteBinarySetting(section, name, text);
  b.commit();
}

SettingValue SettingsStore::ReadUserValue(const QString& key, const QString& name) const {
  return settingOf(hive_.lookup(bytesOf(key), bytesOf(name)), {});
}

bool SettingsStore::UserKeyExists(const QString& key) const {
  return hive_.keyExists(bytesOf(key));
}

void SettingsStore::WriteUserValue(const QString& key, const QString& name, const QString& text) {
  hive_.write(bytesOf(key), bytesOf(name), HiveValue::text(bytesOf(text)));
}

// ---------------------------------------------------------------------------------------------

void SettingsStore::Batch::add(const QString& section, const QString& name, HiveValue value) {
  writes_.push_back({bytesOf(store_.keyOf(section)), bytesOf(name), std::move(value)});
}

void SettingsStore::Batch::WriteSetting(const QString& section, const QString& name,
                                        const QString& text) {
  // An empty text is stored as an empty string: the terminator alone.
  add(section, name, HiveValue::text(bytesOf(text)));
}

void SettingsStore::Batch::WriteSetting(const QString& section, const QString& name,
                                        std::int32_t number) {
  add(section, name, HiveValue::number(std::bit_cast<std::uint32_t>(number)));
}

void SettingsStore::Batch::WriteSetting(const QString& section, const QString& name,
                                        double number) {
  // A number that does not fit 32 bits is a failed write, and failed writes write nothing.
  if (const auto n = roundHalfEven(number)) WriteSetting(section, name, *n);
}

void SettingsStore::Batch::WriteSetting(const QString& section, const QString& name, bool flag) {
  WriteSetting(section, name, std::int32_t{flag ? -1 : 0});
}

void SettingsStore::Batch::WriteBinarySetting(const QString& section, const QString& name,
                                              const QString& text) {
  add(section, name, HiveValue::binary(bytesOf(text)));
}

bool SettingsStore::Batch::commit() {
  if (writes_.empty()) return true;
  const bool ok = store_.hive_.writeAll(writes_);
  writes_.clear();
  if (!ok) {
    const QString file = QFile::decodeName(QByteArray::fromStdString(store_.hive_.file().string()));
    warnOnce(file, QStringLiteral("cannot save the settings in %1").arg(file));
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------

SettingsEnvironment defaultSettingsEnvironment() {
  SettingsEnvironment env;
  const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
  // Relative values are to be ignored, as the base-directory rules say.
  const QString base = xdg.startsWith(u'/') ? xdg : QDir::homePath() + QStringLiteral("/.cache");
  env.defaultCacheDir = base + u'/' + QString::fromLatin1(kAppTitle);
  return env;
}

void LimitThumbRect(Settings& s) {
  if (s.ThumbW < 1) s.ThumbW = kDefaultThumbW;
  if (s.ThumbH < 1) s.ThumbH = kDefaultThumbH;
  if (s.ThumbW > kMaxThumbW) s.ThumbW = kMaxThumbW;
  if (s.ThumbH > kMaxThumbH) s.ThumbH = kMaxThumbH;
  if (s.MarginW < 1) s.MarginW = kDefaultMarginW;
  if (s.MarginH < 1) s.MarginH = kDefaultMarginH;
  if (s.MarginW > kMaxMarginW) s.MarginW = kMaxMarginW;
  if (s.MarginH > kMaxMarginH) s.MarginH = kMaxMarginH;
}

void LoadSettings(SettingsStore& store, Settings& s, const SettingsEnvironment& env) {
  // Every value comes from one reading of the hive file, so a load costs one pass over it however
  // many values it reads (the file may be large: other keys of the user live in it too).
  const HiveDocument doc = store.hive().read();
  const auto read = [&](const QString& section, const QString& name, const SettingValue& fallback) {
    return settingOf(hiveLookupIn(doc, bytesOf(store.keyOf(section)), bytesOf(name)), fallback);
  };

  // 1. The keyboard repeat speed, only where the user's keyboard key exists at all.
  if (hiveKeyExistsIn(doc, bytesOf(kKeyboardKey))) {
    const QString name = QStringLiteral("KeyboardSpeed");
    const QString speed = QStringLiteral("30");
    if (settingText(settingOf(hiveLookupIn(doc, bytesOf(kKeyboardKey), bytesOf(name)), {})) !=
        speed)
      store.WriteUserValue(kKeyboardKey, name, speed);
  }

  // 2. Thumbnail box and margins, limits in this order.
  s.ThumbW = settingInt(read(kThumbRect, QStringLiteral("ThumbW"), kDefaultThumbW));
  s.ThumbH = settingInt(read(kThumbRect, QStringLiteral("ThumbH"), kDefaultThumbH));
  s.MarginW = settingInt(read(kThumbRect, QStringLiteral("MarginW"), kDefaultMarginW));
  s.MarginH = settingInt(read(kThumbRect, QStringLiteral("MarginH"), kDefaultMarginH));
  LimitThumbRect(s);

  // 3. Colours, stored as decimal text. A text that is not a number keeps the default (our
  // choice; the load has no handling of its own for it). An empty read (the value missing from
  // an existing section) is 0 like any other empty number.
  const auto colour = [&](const char* name, ColourRef fallback) {
    const auto n = settingNumber(read(kColors, QString::fromLatin1(name), fallback));
    return n.value_or(fallback);
  };
  s.ThumbColor = colour("ThumbColor", env.buttonFace);
  s.ThumbColorFrame = colour("ThumbColorFrame", env.buttonFace);
  s.ThumbColorText = colour("ThumbColorText", 0);
  s.ViewColor = colour("ViewColor", 0);

  // 4. Thumbnail engine.
  s.ThreadMode = static_cast<ThumbThreadMode>(
      byteSetting(read(kThumbEngine, QStringLiteral("ThreadMode"), std::int32_t{1}), 1));
  s.CacheThumbs = settingFlag(read(kThumbEngine, QStringLiteral("CacheThumbs"), std::int32_t{1}));
  s.CacheThumbsDir =
      settingText(read(kThumbEngine, QStringLiteral("CacheThumbsDir"), env.defaultCacheDir));
  s.ShowCaption = settingFlag(read(kThumbEngine, QStringLiteral("ShowCaption"), std::int32_t{1}));
  // Newer than the section it lives in: a hive written before it has the section without it, and
  // that means the default (on), not an empty value.
  {
    const HiveLookup embedded = hiveLookupIn(doc, bytesOf(store.keyOf(kThumbEngine)),
                                             bytesOf(QStringLiteral("UseEmbeddedThumbs")));
    s.UseEmbeddedThumbs = !embedded.value || settingFlag(settingOf(embedded, std::int32_t{1}));
  }
  s.JPGQuality = settingInt(read(kThumbEngine, QStringLiteral("ThumbQuality"), kJpgQuality));

  // 5. The cache folder.
  ensureCacheFolder(s.CacheThumbsDir, env.defaultCacheDir);

  // 6. Display transitions and window style.
  s.E_Index = static_cast<TransitionEffect>(
      byteSetting(read(kDisplayEffect, QStringLiteral("E_Index"), std::int32_t{0}), 0));
  s.E_Iter = byteSetting(read(kDisplayEffect, QStringLiteral("E_Iter"), std::int32_t{20}), 20);
  s.E_Delay = byteSetting(read(kDisplayEffect, QStringLiteral("E_Delay"), std::int32_t{15}), 15);
  s.E_Quality = settingFlag(read(kDisplayEffect, QStringLiteral("E_Quality"), std::int32_t{-1}));
  s.BeOS = settingFlag(read(kDisplayEffect, QStringLiteral("BeOS"), std::int32_t{0}));

  s.DrawingProgram = settingText(read(kTools, QStringLiteral("DrawingProgram"), QString()));

  // 7. The file-type list: NUL-separated, the last piece being the empty one after the final NUL.
  const QString registered =
      binarySettingOf(hiveLookupIn(doc, bytesOf(store.keyOf(kFileTypes)), "Registered"));
  if (registered.isEmpty()) {
    for (std::size_t i = 0; i < kDefaultFileTypes.size(); ++i)
      s.FileTypes[i] = QString::fromLatin1(kDefaultFileTypes[i]);
    return;
  }
  const QStringList pieces = registered.split(QChar(u'\0'));
  const auto count = std::min<qsizetype>(pieces.size() - 1, kFileTypeSlots);
  for (qsizetype i = 0; i < count; ++i) s.FileTypes[static_cast<std::size_t>(i)] = pieces[i];
}

bool SaveSettings(SettingsStore& store, const Settings& s) {
  SettingsStore::Batch b(store);
  b.WriteSetting(kThumbRect, QStringLiteral("ThumbW"), s.ThumbW);
  b.WriteSetting(kThumbRect, QStringLiteral("ThumbH"), s.ThumbH);
  b.WriteSetting(kThumbRect, QStringLiteral("MarginW"), s.MarginW);
  b.WriteSetting(kThumbRect, QStringLiteral("MarginH"), s.MarginH);
  b.WriteSetting(kColors, QStringLiteral("ThumbColor"), QString::number(s.ThumbColor));
  b.WriteSetting(kColors, QStringLiteral("ThumbColorFrame"), QString::number(s.ThumbColorFrame));
  b.WriteSetting(kColors, QStringLiteral("ThumbColorText"), QString::number(s.ThumbColorText));
  b.WriteSetting(kColors, QStringLiteral("ViewColor"), QString::number(s.ViewColor));
  b.WriteSetting(kThumbEngine, QStringLiteral("ThreadMode"),
                 std::int32_t{static_cast<std::uint8_t>(s.ThreadMode)});
  b.WriteSetting(kThumbEngine, QStringLiteral("CacheThumbs"), std::int32_t{s.CacheThumbs ? 1 : 0});
  b.WriteSetting(kThumbEngine, QStringLiteral("CacheThumbsDir"), s.CacheThumbsDir);
  b.WriteSetting(kThumbEngine, QStringLiteral("ShowCaption"), std::int32_t{s.ShowCaption ? 1 : 0});
  b.WriteSetting(kThumbEngine, QStringLiteral("UseEmbeddedThumbs"),
                 std::int32_t{s.UseEmbeddedThumbs ? 1 : 0});
  b.WriteSetting(kThumbEngine, QStringLiteral("JPGQuality"), kJpgQuality);
  b.WriteSetting(kDisplayEffect, QStringLiteral("E_Index"),
                 std::int32_t{static_cast<std::uint8_t>(s.E_Index)});
  b.WriteSetting(kDisplayEffect, QStringLiteral("E_Iter"), std::int32_t{s.E_Iter});
  b.WriteSetting(kDisplayEffect, QStringLiteral("E_Delay"), std::int32_t{s.E_Delay});
  b.WriteSetting(kDisplayEffect, QStringLiteral("E_Quality"), s.E_Quality);
  b.WriteSetting(kDisplayEffect, QStringLiteral("BeOS"), s.BeOS);
  // All 20 entries, empty ones too, each followed by a NUL: the load takes every piece but the
  // empty one after the last NUL, so the list comes back slot for slot.
  QString registered;
  for (const QString& type : s.FileTypes) {
    registered += type;
    registered += QChar(u'\0');
  }
  b.WriteBinarySetting(kFileTypes, QStringLiteral("Registered"), registered);
  b.WriteSetting(kTools, QStringLiteral("DrawingProgram"), s.DrawingProgram);
  return b.commit();
}

}  // namespace corvane8
