#include "platform/hive.h"

#include "platform/hive_format.h"
#include "platform/little_endian.h"
#include "platform/private_folder.h"
#include "platform/replace_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <unordered_map>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane8 {

// ---------------------------------------------------------------------------------------------
// The text form
// ---------------------------------------------------------------------------------------------

namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Registry type numbers that have a form of their own in the file.
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

// Where regedit breaks a hex list: once a line has passed this column.
constexpr std::size_t kHexWrapColumn = 76;

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool isControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && asciiIEquals(s.substr(0, prefix.size()), prefix);
}

// 1 to 8 hex digits, nothing else.
std::optional<std::uint32_t> parseHex32(std::string_view s) {
  if (s.empty() || s.size() > 8) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    const int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  return v;
}

// Text lines never hold control bytes but the tab; a line that does is binary garbage or was hit by
// NUL bytes, and is not read.
bool isTextLine(std::string_view line) {
  return std::none_of(line.begin(), line.end(), [](char c) { return c != '\t' && isControl(c); });
}

// Splits at '\n' and drops one '\r' before it, so files written on Windows read the same. Every
// line this program writes ends with '\n': text after the last one is a line cut off by a crash or
// a full disk, and is not handed out, since its start can read as a whole value ("dword:00" of
// "dword:00000048"). cutOff() tells whether such a line held anything but blanks.
class LineReader {
 public:
  explicit LineReader(std::string_view text) {
    const std::size_t last = text.rfind('\n');
    const std::size_t whole = last == std::string_view::npos ? 0 : last + 1;
    cutOff_ = !trimBlanks(text.substr(whole)).empty();
    text_ = text.substr(0, whole);
  }

  bool cutOff() const { return cutOff_; }

  bool peek(std::string_view& line) const {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }

  bool next(std::string_view& line) {
    if (!peek(line)) return false;
    const std::size_t end = text_.find('\n', pos_);
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool cutOff_ = false;
};

// A quoted name or text from just after its opening quote: only \\ and \" are escapes.
bool parseQuoted(std::string_view s, std::size_t& pos, std::string& out) {
  out.clear();
  while (pos < s.size()) {
    const char c = s[pos++];
    if (c == '"') return true;
    if (c == '\\') {
      if (pos >= s.size() || (s[pos] != '\\' && s[pos] != '"')) return false;
      out += s[pos++];
    } else {
      out += c;
    }
  }
  return false;  // no closing quote
}

// "41,00,42": one or two hex digits a byte, blanks around them allowed, nothing empty between commas.
bool parseHexBytes(std::string_view s, std::string& out) {
  out.clear();
  s = trimBlanks(s);
  if (s.empty()) return true;
  out.reserve(s.size() / 3 + 1);
  while (true) {
    const std::size_t comma = s.find(',');
    const std::string_view piece = trimBlanks(s.substr(0, comma));
    if (piece.empty() || piece.size() > 2) return false;
    int v = 0;
    for (char c : piece) {
      const int d = hexDigit(c);
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out += static_cast<char>(v);
    if (comma == std::string_view::npos) return true;
    s.remove_prefix(comma + 1);
  }
}

// A continuation line of a hex list holds nothing but digits, commas, blanks and the backslash; any
// other line (a section, the next value) means the list was cut off, and is left for its own reading.
bool isHexContinuation(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) {
    return hexDigit(c) >= 0 || c == ',' || c == '\\' || isBlank(c);
  });
}

// The typed value of hex(N) bytes, in the one form the rest of the code knows it by.
HiveValue valueOfRawType(std::uint32_t type, std::string bytes) {
  switch (type) {
    case kRegSz:
      // REGEDIT4 writes a text's terminator; one is dropped, further NULs belong to the text.
      if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
      return HiveValue::text(std::move(bytes));
    case kRegBinary:
      return HiveValue::binary(std::move(bytes));
    case kRegDword:
      if (bytes.size() == 4) {
        return HiveValue::number(le::load32(bytes.data()));
      }
      break;
    default:
      break;
  }
  return HiveValue::other(type, std::move(bytes));
}

// Gives every value the single form that parsing would give it, so that documents compare equal
// after a write and a read.
HiveValue canonical(const HiveValue& v) {
  switch (v.type) {
    case HiveValue::Type::String:
      return HiveValue::text(v.bytes);
    case HiveValue::Type::Dword:
      return HiveValue::number(v.dword);
    case HiveValue::Type::Binary:
      return HiveValue::binary(v.bytes);
    case HiveValue::Type::Other:
      return valueOfRawType(v.rawType, v.bytes);
  }
  return v;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : lines_(text) {}

  HiveDocument run() {
    std::string_view line;
    bool seenContent = false;
    while (lines_.next(line)) {
      const std::string_view t = trimBlanks(line);
      if (t.empty()) continue;
      if (!seenContent) {
        seenContent = true;
        if (t == kHeader) continue;
        doc_.lossless = false;  // no header: read on, but keep the old bytes before rewriting
      }
      if (t.front() == '[') {
        current_ = openSection(t);
        if (!current_) doc_.lossless = false;
        continue;
      }
      if (t.front() == ';' || !current_ || !readValue(t)) doc_.lossless = false;
    }
    if (lines_.cutOff()) doc_.lossless = false;
    return std::move(doc_);
  }

 private:
  // A section line; nullopt when it cannot be read, so that the values under it are not taken for
  // those of the section before.
  std::optional<std::size_t> openSection(std::string_view t) {
    if (t.size() < 2 || t.back() != ']' || !isTextLine(t)) return std::nullopt;
    const std::string_view key = t.substr(1, t.size() - 2);
    if (!isValidHiveKey(key)) return std::nullopt;
    auto [it, added] = sectionIndex_.try_emplace(lowerAscii(key), doc_.sections.size());
    if (added) {
      doc_.sections.push_back({std::string(key), {}});
      valueIndex_.emplace_back();
    }
    return it->second;
  }

  bool readValue(std::string_view t) {
    if (!isTextLine(t)) return false;
    std::string name;
    std::size_t pos = 0;
    if (t.front() == '@') {
      pos = 1;
    } else if (t.front() == '"') {
      pos = 1;
      if (!parseQuoted(t, pos, name) || !isValidHiveValueName(name)) return false;
    } else {
      return false;
    }
    while (pos < t.size() && isBlank(t[pos])) ++pos;
    if (pos >= t.size() || t[pos] != '=') return false;
    const std::string_view data = trimBlanks(t.substr(pos + 1));

    std::optional<HiveValue> value;
    if (!data.empty() && data.front() == '"') {
      std::size_t p = 1;
      std::string text;
      if (parseQuoted(data, p, text) && p == data.size()) value = HiveValue::text(std::move(text));
    } else if (startsWithNoCase(data, "dword:")) {
      if (auto v = parseHex32(data.substr(6))) value = HiveValue::number(*v);
    } else if (startsWithNoCase(data, "hex")) {
      value = readHex(data.substr(3));
    }
    if (!value) return false;
    addValue(std::move(name), std::move(*value));
    return true;
  }

  // After "hex": "(N):list" or ":list", the list perhaps continued over several lines.
  std::optional<HiveValue> readHex(std::string_view rest) {
    std::uint32_t type = kRegBinary;
    if (!rest.empty() && rest.front() == '(') {
      const std::size_t close = rest.find(')');
      if (close == std::string_view::npos) return std::nullopt;
      const auto n = parseHex32(rest.substr(1, close - 1));
      if (!n) return std::nullopt;
      type = *n;
      rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':') return std::nullopt;
    std::string list(rest.substr(1));
    while (!list.empty() && list.back() == '\\') {
      list.pop_back();
      std::string_view more;
      if (!lines_.peek(more) || !isHexContinuation(more)) return std::nullopt;
      lines_.next(more);
      list += trimBlanks(more);
      while (!list.empty() && isBlank(list.back())) list.pop_back();
    }
    std::string bytes;
    if (!parseHexBytes(list, bytes)) return std::nullopt;
    return valueOfRawType(type, std::move(bytes));
  }

  void addValue(std::string name, HiveValue value) {
    HiveSection& section = doc_.sections[*current_];
    auto& index = valueIndex_[*current_];
    auto [it, added] = index.try_emplace(lowerAscii(name), section.values.size());
    if (added) {
      section.values.push_back({std::move(name), std::move(value)});
      return;
    }
    HiveValue& old = section.values[it->second].value;
    if (old != value) doc_.lossless = false;  // the earlier data is overwritten
    old = std::move(value);
  }

  LineReader lines_;
  HiveDocument doc_;
  std::optional<std::size_t> current_;
  std::unordered_map<std::string, std::size_t> sectionIndex_;
  std::vector<std::unordered_map<std::string, std::size_t>> valueIndex_;
};

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

void appendHexList(std::string& out, std::size_t lineStart, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) {
      out += ',';
      if (out.size() - lineStart > kHexWrapColumn) {
        out += "\\\n  ";
        lineStart = out.size() - 2;
      }
    }
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xf];
  }
}

void appendValue(std::string& out, std::size_t lineStart, const HiveValue& v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  switch (v.type) {
    case HiveValue::Type::String:
      if (std::none_of(v.bytes.begin(), v.bytes.end(), isControl)) {
        appendQuoted(out, v.bytes);
      } else {
        out += "hex(1):";
        std::string withTerminator = v.bytes;
        withTerminator += '\0';
        appendHexList(out, lineStart, withTerminator);
      }
      return;
    case HiveValue::Type::Dword:
      out += "dword:";
      for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(v.dword >> shift) & 0xf];
      return;
    case HiveValue::Type::Binary:
      out += "hex:";
      appendHexList(out, lineStart, v.bytes);
      return;
    case HiveValue::Type::Other: {
      out += "hex(";
      bool any = false;
      for (int shift = 28; shift >= 0; shift -= 4) {
        const auto d = (v.rawType >> shift) & 0xf;
        if (d != 0 || any || shift == 0) {
          out += kDigits[d];
          any = true;
        }
      }
      out += "):";
      appendHexList(out, lineStart, v.bytes);
      return;
    }
  }
}

bool isStrictlyBelow(std::string_view key, std::string_view ancestor) {
  return key.size() > ancestor.size() && key[ancestor.size()] == '\\' &&
         asciiIEquals(key.substr(0, ancestor.size()), ancestor);
}

bool isAtOrBelow(std::string_view key, std::string_view ancestor) {
  return asciiIEquals(key, ancestor) || isStrictlyBelow(key, ancestor);
}

std::size_t insertionPoint(const HiveDocument& doc, std::string_view key) {
  const auto& secs = doc.sections;
  for (std::size_t i = 0; i < secs.size(); ++i)
    if (isStrictlyBelow(secs[i].key, key)) return i;
  for (std::size_t cut = key.rfind('\\'); cut != std::string_view::npos && cut > 0;
       cut = key.rfind('\\', cut - 1)) {
    const std::string_view ancestor = key.substr(0, cut);
    for (std::size_t i = secs.size(); i-- > 0;)
      if (isAtOrBelow(secs[i].key, ancestor)) return i + 1;
  }
  return secs.size();
}

}  // namespace

bool asciiIEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return asciiLower(x) == asciiLower(y);
         });
}

bool isValidHiveKey(std::string_view key) {
  if (key.empty() || key.front() == '-' || key.front() == '\\' || key.back() == '\\') return false;
  if (key.find("\\\\") != std::string_view::npos) return false;
  return std::none_of(key.begin(), key.end(), isControl);
}

bool isValidHiveValueName(std::string_view name) {
  return std::none_of(name.begin(), name.end(), isControl);
}

HiveDocument parseHive(std::string_view text) {
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  return Parser(text).run();
}

std::string formatHive(const HiveDocument& doc) {
  std::string out(kHeader);
  out += '\n';
  for (const HiveSection& section : doc.sections) {
    out += "\n[";
    out += section.key;
    out += "]\n";
    for (const HiveEntry& entry : section.values) {
      const std::size_t lineStart = out.size();
      if (entry.name.empty())
        out += '@';
      else
        appendQuoted(out, entry.name);
      out += '=';
      appendValue(out, lineStart, entry.value);
      out += '\n';
    }
  }
  return out;
}

const HiveSection* findHiveSection(const HiveDocument& doc, std::string_view fullKey) {
  for (const HiveSection& s : doc.sections)
    if (asciiIEquals(s.key, fullKey)) return &s;
  return nullptr;
}

bool hiveKeyExists(const HiveDocument& doc, std::string_view fullKey) {
  return std::any_of(doc.sections.begin(), doc.sections.end(),
                     [&](const HiveSection& s) { return isAtOrBelow(s.key, fullKey); });
}

std::size_t ensureHiveKey(HiveDocument& doc, std::string_view fullKey, bool& changed) {
  changed = false;
  // Parents first, from the one below the root down to the key itself.
  std::size_t end = fullKey.find('\\');
  if (end != std::string_view::npos) end = fullKey.find('\\', end + 1);
  std::size_t index = 0;
  while (true) {
    const std::string_view key = fullKey.substr(0, end);
    if (const HiveSection* s = findHiveSection(doc, key)) {
      index = static_cast<std::size_t>(s - doc.sections.data());
    } else {
      index = insertionPoint(doc, key);
      doc.sections.insert(doc.sections.begin() + static_cast<std::ptrdiff_t>(index),
                          {std::string(key), {}});
      changed = true;
    }
    if (end == std::string_view::npos) return index;
    end = fullKey.find('\\', end + 1);
  }
}

const HiveValue* findHiveValue(const HiveSection& section, std::string_view name) {
  for (const HiveEntry& e : section.values)
    if (asciiIEquals(e.name, name)) return &e.value;
  return nullptr;
}

bool setHiveValue(HiveSection& section, std::string_view name, const HiveValue& value) {
  HiveValue v = canonical(value);
  for (HiveEntry& e : section.values) {
    if (asciiIEquals(e.name, name)) {
      if (e.value == v) return false;
      e.value = std::move(v);
      return true;
    }
  }
  section.values.push_back({std::string(name), std::move(v)});
  return true;
}

// ---------------------------------------------------------------------------------------------
// The file
// ---------------------------------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

struct FileRead {
  std::string bytes;
  bool exists = false;
  bool failed = false;  // there, but could not be read: a writer must not replace it
  bool capped = false;  // longer than kMaxHiveBytes; only the lines before the cap were kept
};

FileRead readCapped(const fs::path& path) {
  FileRead r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r.failed = errno != ENOENT && errno != ENOTDIR;
    r.exists = r.failed;
    return r;
  }
  r.exists = true;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0)
    r.bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), kMaxHiveBytes + 1));
  std::array<char, 64 * 1024> buf{};
  while (r.bytes.size() <= kMaxHiveBytes) {
    const std::size_t want = std::min(buf.size(), kMaxHiveBytes + 1 - r.bytes.size());
    const ssize_t n = ::read(fd, buf.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.failed = true;
      break;
    }
    if (n == 0) break;
    r.bytes.append(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (r.failed) {
    r.bytes.clear();
  } else if (r.bytes.size() > kMaxHiveBytes) {
    // Drop the line cut at the cap, so that a value cut short is not taken for a whole one.
    r.capped = true;
    r.bytes.resize(kMaxHiveBytes);
    const std::size_t nl = r.bytes.rfind('\n');
    r.bytes.resize(nl == std::string::npos ? 0 : nl + 1);
  }
  return r;
}

HiveDocument readDocument(const fs::path& path) {
  const FileRead r = readCapped(path);
  return parseHive(r.bytes);
}

std::string withSuffix(const fs::path& p, std::string_view suffix) {
  std::string s = p.string();
  s += suffix;
  return s;
}

class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool syncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return (::close(fd) == 0) && ok;
}

// Keeps every byte of a file that is about to be rewritten without what could not be read.
bool keepDamagedCopy(const fs::path& target) {
  const std::string tmp = temporaryPathFor(withSuffix(target, ".damaged"));
  std::error_code ec;
  fs::copy_file(target, tmp, fs::copy_options::overwrite_existing, ec);
  bool ok = !ec && syncFile(tmp);
  if (ok) ok = ::rename(tmp.c_str(), withSuffix(target, ".damaged").c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// A hive kept elsewhere through a symbolic link (a dotfiles folder) stays a link: the file it
// points to is the one replaced.
fs::path replaceTarget(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_symlink(file, ec)) return file;
  fs::path target = fs::weakly_canonical(file, ec);
  return ec ? file : target;
}

fs::path homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buf(hint > 0 ? static_cast<std::size_t>(hint) : 16384, '\0');
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/";
}

std::string fullKeyOf(std::string_view key) {
  std::string full(kUserRootKey);
  full += '\\';
  full += key;
  return full;
}

}  // namespace

Hive::Hive(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path Hive::defaultPath() {
  // Relative values are to be ignored, as the base-directory rules say.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const fs::path base = (xdg && xdg[0] == '/') ? fs::path(xdg) : homeFolder() / ".config";
  return base / "Corvane8" / "user.reg";
}

bool hiveKeyExistsIn(const HiveDocument& doc, std::string_view key) {
  return hiveKeyExists(doc, fullKeyOf(key));
}

HiveLookup hiveLookupIn(const HiveDocument& doc, std::string_view key, std::string_view name) {
  const std::string full = fullKeyOf(key);
  HiveLookup result;
  result.keyFound = hiveKeyExists(doc, full);
  if (const HiveSection* s = findHiveSection(doc, full))
    if (const HiveValue* v = findHiveValue(*s, name)) result.value = *v;
  return result;
}

HiveDocument Hive::read() const { return readDocument(file_); }

bool Hive::keyExists(std::string_view key) const { return hiveKeyExistsIn(read(), key); }

HiveLookup Hive::lookup(std::string_view key, std::string_view name) const {
  return hiveLookupIn(read(), key, name);
}

bool Hive::write(std::string_view key, std::string_view name, const HiveValue& value) {
  return writeAll({{std::string(key), std::string(name), value}});
}

bool Hive::createKey(std::string_view key) {
  const std::string full = fullKeyOf(key);
  if (!isValidHiveKey(full)) return false;
  return update([&](HiveDocument& doc) {
    bool changed = false;
    ensureHiveKey(doc, full, changed);
    return changed;
  });
}

bool Hive::writeAll(const std::vector<Write>& writes) {
  std::vector<std::string> keys;
  keys.reserve(writes.size());
  for (const Write& w : writes) {
    keys.push_back(fullKeyOf(w.key));
    if (!isValidHiveKey(keys.back()) || !isValidHiveValueName(w.name)) return false;
  }
  return update([&](HiveDocument& doc) {
    bool changed = false;
    for (std::size_t i = 0; i < writes.size(); ++i) {
      bool added = false;
      const std::size_t index = ensureHiveKey(doc, keys[i], added);
      changed |= added;
      changed |= setHiveValue(doc.sections[index], writes[i].name, writes[i].value);
    }
    return changed;
  });
}

bool Hive::update(const std::function<bool(HiveDocument&)>& change) {
  // A new account may have no configuration folder yet; ours are private.
  const fs::path folder = file_.parent_path();
  if (!folder.empty() && makePrivateFolders(folder) != 0) return false;
  const FileLock lock(withSuffix(file_, ".lock"));
  if (!lock.held()) return false;

  const fs::path target = replaceTarget(file_);
  const FileRead old = readCapped(target);
  if (old.failed) return false;  // rewriting would lose what could not be read
  HiveDocument doc = parseHive(old.bytes);
  const bool keepOld = old.exists && (old.capped || !doc.lossless);
  if (!change(doc)) return true;

  const std::string text = formatHive(doc);
  if (text.size() > kMaxHiveBytes) return false;

  mode_t mode = 0600;
  struct stat st {};
  if (old.exists && ::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  if (keepOld && !keepDamagedCopy(target)) return false;
  return replaceFile(target, text, mode);
}

}  // namespace corvane8
