#pragma once
// The settings store: four small registry operations and the per-thread settings record.

#include "platform/hive.h"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace corvane8 {

inline constexpr const char* kAppTitle = "Corvane8";

// What a registry read gives: nothing (missing or unreadable), a text or a 32-bit number.
using SettingValue = std::variant<std::monostate, QString, std::int32_t>;

// Conversions every caller applies to a read value, so that a setting stored as text or as a
// number reads the same: empty is 0 / false / "", a text holding a decimal number converts to it
// (a fraction rounds to the nearest integer, halves to the even one).
std::optional<std::int32_t> settingNumber(
    const SettingValue& v);                      // nullopt: a text that is not a number
std::int32_t settingInt(const SettingValue& v);  // 0 where settingNumber has none
bool settingFlag(const SettingValue& v);         // any non-zero number is on
QString settingText(const SettingValue& v);

// The four operations, on the hive's "Software\<app title>\<section>" keys. All of them swallow
// every error: a failed read gives the default or empty, a failed write writes nothing.
class SettingsStore {
 public:
  explicit SettingsStore(Hive& hive, QString appTitle = QString::fromLatin1(kAppTitle));

  // The default applies only when the whole section is missing; a missing value in an existing
  // section, a value of another type, or a text longer than 2047 bytes (the registry call's buffer
  // of 2048 with the terminator) reads as empty. A text ends at its first NUL and loses leading and
  // trailing spaces.
  SettingValue ReadSetting(const QString& section, const QString& name,
                           const SettingValue& fallback = {}) const;
  void WriteSetting(const QString& section, const QString& name, const QString& text);
  void WriteSetting(const QString& section, const QString& name, const char* text) = delete;
  void WriteSetting(const QString& section, const QString& name, std::int32_t number);
  // A fractional number is rounded to the nearest integer, halves to the even neighbour.
  void WriteSetting(const QString& section, const QString& name, double number);
  // A flag goes in as given: true is -1.
  void WriteSetting(const QString& section, const QString& name, bool flag);

  // Binary text: the text's UTF-8 bytes, no terminator. Reads the value's data whatever its type,
  // as the registry call does (a text with its terminator); at most 2048 bytes, longer is empty.
  QString ReadBinarySetting(const QString& section, const QString& name) const;
  void WriteBinarySetting(const QString& section, const QString& name, const QString& text);

  // Values outside the application key, such as "Control Panel\Keyboard", read and written by the
  // same rules. A missing key reads as empty.
  SettingValue ReadUserValue(const QString& key, const QString& name) const;
  bool UserKeyExists(const QString& key) const;
  void WriteUserValue(const QString& key, const QString& name, const QString& text);

  // Several writes in one replacement of the hive file, in the order given.
  class Batch;
  Hive& hive() const { return hive_; }
  QString keyOf(const QString& section) const;

 private:
  Hive& hive_;
  QString appTitle_;
};

// Collects writes with the conversions of WriteSetting and WriteBinarySetting, and commits them as
// one replacement of the hive file: a reader sees all of them or none.
class SettingsStore::Batch {
 public:
  explicit Batch(SettingsStore& store) : store_(store) {}

  void WriteSetting(const QString& section, const QString& name, const QString& text);
  void WriteSetting(const QString& section, const QString& name, const char* text) = delete;
  void WriteSetting(const QString& section, const QString& name, std::int32_t number);
  void WriteSetting(const QString& section, const QString& name, double number);
  void WriteSetting(const QString& section, const QString& name, bool flag);
  void WriteBinarySetting(const QString& section, const QString& name, const QString& text);

  // False when the hive could not be written; nothing of the batch is then stored.
  bool commit();

 private:
  void add(const QString& section, const QString& name, HiveValue value);

  SettingsStore& store_;
  std::vector<Hive::Write> writes_;
};

inline constexpr int kFileTypeSlots = 20;
using FileTypeList = std::array<QString, kFileTypeSlots>;

enum class ThumbThreadMode : std::uint8_t { SingleThread = 0, MultiThread = 1, ExternalTask = 2 };

// How the preview brings a new picture onto its pane (E_Index). Like ThreadMode it holds the stored
// byte as it is: a value past ExpandFromCenter is no effect, and the pane then draws nothing.
enum class TransitionEffect : std::uint8_t {
  None = 0,
  WipeHorizontalFromCenter = 1,
  WipeVerticalFromCenter = 2,
  WipeVerticalFromTop = 3,
  CurtainHorizontalFromEdge = 4,
  ExpandFromCenter = 5,
};

// A colour as the registry keeps it: 0x00BBGGRR.
using ColourRef = std::int32_t;
inline QColor colourOf(ColourRef c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The per-thread settings record. A new thread starts with it zeroed and fills it with
// LoadSettings.
struct Settings {
  std::int32_t ThumbW = 0;
  std::int32_t ThumbH = 0;
  std::int32_t MarginW = 0;
  std::int32_t MarginH = 0;
  ColourRef ThumbColor = 0;
  ColourRef ThumbColorFrame = 0;
  ColourRef ThumbColorText = 0;
  ColourRef ViewColor = 0;
  ThumbThreadMode ThreadMode = ThumbThreadMode::SingleThread;  // a byte: any stored 0..255 is kept
  bool CacheThumbs = false;
  QString CacheThumbsDir;
  // Thumbnails of photos are made from the thumbnail the camera embedded, when it is large enough.
  bool UseEmbeddedThumbs = false;
  bool ShowCaption = false;
  TransitionEffect E_Index = TransitionEffect::None;  // a byte: any stored 0..255 is kept
  std::uint8_t E_Iter = 0;
  std::uint8_t E_Delay = 0;
  bool E_Quality = false;
  bool BeOS = false;
  FileTypeList FileTypes;  // stored as "Registered"
  std::int32_t JPGQuality = 0;
  // The drawing program "Copy to clipboard" starts with the copied file (Tools\DrawingProgram);
  // empty when none is set, and the copy then ends on the clipboard.
  QString DrawingProgram;

  bool operator==(const Settings&) const = default;
};

// What the load takes from the machine rather than from the registry.
struct SettingsEnvironment {
  ColourRef buttonFace = 0x00F0F0F0;  // the desktop's button-face colour
  QString defaultCacheDir;            // $XDG_CACHE_HOME/Corvane8
};

// buttonFace 0x00F0F0F0 (the GUI puts in its palette's colour); defaultCacheDir
// $XDG_CACHE_HOME/Corvane8, else ~/.cache/Corvane8.
SettingsEnvironment defaultSettingsEnvironment();

// Fills the record. Also puts the user's KeyboardSpeed back to "30" where that key exists, so it
// takes a writable store.
void LoadSettings(SettingsStore& store, Settings& s, const SettingsEnvironment& env);
// Writes the record as one replacement of the hive file. False when that failed; callers that
// swallow every error, as the settings store does, may ignore it.
bool SaveSettings(SettingsStore& store, const Settings& s);

}  // namespace corvane8
