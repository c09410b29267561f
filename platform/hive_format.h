#pragma once
// The REGEDIT4 text of the hive, apart from any file handling: what Hive reads and writes, and what
// the fuzzer and the tests drive directly.
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Corvane8\ThumbRECT]
//   "ThumbW"=dword:00000048
//   "Name"="text with \\ and \" escaped"
//   "Bin"=hex:41,00,42
//   @="the key's default value"
//
// Texts that a quoted line cannot carry (control characters, NUL) are written as hex(1) bytes with
// a terminating NUL; long hex lists are wrapped with a trailing backslash, as regedit does.

#include "platform/hive.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane8 {

// A file is read only up to this size; what lies beyond counts as damage. A write that would make
// a bigger file fails, so that nothing written is cut off by the next read.
inline constexpr std::size_t kMaxHiveBytes = std::size_t{16} << 20;

inline constexpr std::string_view kUserRootKey = "HKEY_CURRENT_USER";

struct HiveEntry {
  std::string name;  // "" is the key's default value, written "@"
  HiveValue value;
  bool operator==(const HiveEntry&) const = default;
};

struct HiveSection {
  std::string key;  // the full path from the root key: "HKEY_CURRENT_USER\\Software\\Corvane8"
  std::vector<HiveEntry> values;
  bool operator==(const HiveSection&) const = default;
};

struct HiveDocument {
  std::vector<HiveSection> sections;
  // False when writing the document out again would lose something the text held: a missing
  // header, a line that could not be read, a comment, a value given twice with different data.
  bool lossless = true;
};

// Never fails: unreadable lines are skipped (and clear `lossless`), the rest is kept. Sections or
// values given twice are merged into the first, keeping its spelling; for values the last data wins.
HiveDocument parseHive(std::string_view text);
std::string formatHive(const HiveDocument& doc);

bool asciiIEquals(std::string_view a, std::string_view b);
// A full key path: parts separated by single backslashes, none empty, no control characters, and
// not starting with '-' (which a .reg file reads as "delete this key").
bool isValidHiveKey(std::string_view fullKey);
bool isValidHiveValueName(std::string_view name);

const HiveSection* findHiveSection(const HiveDocument& doc, std::string_view fullKey);
// True when the key has a section or any section lies below it.
bool hiveKeyExists(const HiveDocument& doc, std::string_view fullKey);
// Adds the key's section and those of its parents below the root where missing: a new section goes
// in front of the first one below it, or else after the last one under its nearest existing
// ancestor, or else at the end. Returns the key's section index; `changed` tells whether any was added.
std::size_t ensureHiveKey(HiveDocument& doc, std::string_view fullKey, bool& changed);
const HiveValue* findHiveValue(const HiveSection& section, std::string_view name);
// Sets or adds the value; false when it already held exactly this.
bool setHiveValue(HiveSection& section, std::string_view name, const HiveValue& value);

}  // namespace corvane8
