#pragma once
// The per-user registry hive: a REGEDIT4 text file with typed values.
//
// Keys are backslash-separated paths below HKEY_CURRENT_USER ("Software\\Corvane8\\ThumbRECT",
// "Control Panel\\Keyboard") and, like value names, compare without regard to ASCII case while
// keeping the case they were first written with. A key exists when it has a section of its own or
// when any key below it does; writing a key also writes its parents as sections, as an export of
// the registry would show them. Sections and values keep their order when the file is rewritten.
//
// Readers take no lock: a writer builds the new file beside the old one and renames it over it, so
// a reader sees one whole version or the other. Writers serialise their read-modify-write on an
// exclusive lock of a companion lock file ("<file>.lock"), which works between the threads of one
// process as well as between processes.
//
// A damaged file (truncated, binary garbage, bad lines, absurd lengths) reads as whatever sections
// and values can still be made out; nothing here throws or crashes on it. Before a write replaces a
// file that did not read back whole, the old bytes are kept as "<file>.damaged".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane8 {

struct HiveDocument;

struct HiveValue {
  // Other: a registry type this program does not use (REG_EXPAND_SZ, REG_MULTI_SZ, ...), kept so
  // that rewriting the file does not lose it; it is written as hex(rawType).
  enum class Type { String, Dword, Binary, Other };

  Type type = Type::String;
  std::string bytes;          // String: the text without terminator; Binary, Other: the raw bytes
  std::uint32_t dword = 0;    // Dword only
  std::uint32_t rawType = 0;  // Other only: the registry's type number

  static HiveValue text(std::string s) { return {Type::String, std::move(s), 0, 0}; }
  static HiveValue number(std::uint32_t v) { return {Type::Dword, {}, v, 0}; }
  static HiveValue binary(std::string b) { return {Type::Binary, std::move(b), 0, 0}; }
  static HiveValue other(std::uint32_t type, std::string b) {
    return {Type::Other, std::move(b), 0, type};
  }
  bool operator==(const HiveValue&) const = default;
};

// What a look-up found: the key can exist while the value does not.
struct HiveLookup {
  bool keyFound = false;
  std::optional<HiveValue> value;
};

class Hive {
 public:
  // The file need not exist; it is created by the first write, with its folder.
  explicit Hive(std::filesystem::path file);

  // $XDG_CONFIG_HOME/Corvane8/user.reg, or ~/.config/Corvane8/user.reg.
  static std::filesystem::path defaultPath();

  const std::filesystem::path& file() const { return file_; }

  // Each of these reads the whole file; for several look-ups, read() once and look up in that.
  bool keyExists(std::string_view key) const;
  // The value "" is the key's default value ("@" in the file).
  HiveLookup lookup(std::string_view key, std::string_view name) const;
  // The file as it is now, read once: look-ups in it (hiveKeyExistsIn, hiveLookupIn) cost no
  // further reading, and all see the same version of the file.
  HiveDocument read() const;

  // Creates the key (and its parents) when missing. False when the file could not be replaced, the
  // key or name is not one a REGEDIT4 file can hold (empty path parts, control characters), or the
  // file would grow beyond what a reader takes in; the old file is then untouched.
  bool write(std::string_view key, std::string_view name, const HiveValue& value);
  bool createKey(std::string_view key);

  // Several writes applied under one lock as one replacement of the file, in the order given. One
  // bad key or name fails the whole batch before anything is written.
  struct Write {
    std::string key;
    std::string name;
    HiveValue value;
  };
  bool writeAll(const std::vector<Write>& writes);

 private:
  // The locked read-modify-write. `change` reports whether it changed the document; nothing is
  // written when it did not.
  bool update(const std::function<bool(HiveDocument&)>& change);

  std::filesystem::path file_;
};

// Look-ups in a document that Hive::read gave, by the same rules as Hive's own.
bool hiveKeyExistsIn(const HiveDocument& doc, std::string_view key);
HiveLookup hiveLookupIn(const HiveDocument& doc, std::string_view key, std::string_view name);

}  // namespace corvane8
