#pragma once
// What decides whether a folder entry is listed: the file types, the search box as a name
// pattern, and the search box as a date.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"

namespace corvane8 {

// The listed extensions: the non-empty slots of the file-type list without a "*", lower-cased,
// in slot order.
class TypeSet {
 public:
  TypeSet() = default;
  explicit TypeSet(const FileTypeList& types);

  bool empty() const { return types_.empty(); }
  const std::vector<std::string>& types() const { return types_; }  // lower-case UTF-8

  // The extension of a name is what follows its last "."; it matches a type without regard to
  // case. "." and ".." have an empty extension and never match.
  bool matchesName(std::string_view nativeName) const;
  bool matchesExtension(std::string_view extension) const;

 private:
  std::vector<std::string> types_;
  std::size_t longest_ = 0;
};

// A name pattern of the search box, matched the way DOS and Windows wildcards match: without
// regard to case, "*" any run of characters, "?" exactly one, and a pattern that ends in "*.*"
// also matches names without a dot ("ca*.*" lists "car"). A byte that is not part of valid UTF-8
// counts as one character and equals no character of the pattern.
class NamePattern {
 public:
  explicit NamePattern(const QString& pattern = QStringLiteral("*.*"));

  bool matchesAll() const { return matchesAll_; }
  bool matches(std::string_view nativeName) const;

 private:
  std::vector<char32_t> tokens_;
  bool matchesAll_ = false;
  mutable std::vector<char32_t> name_;  // scratch, reused between names
};

// Reads a search text as a date or a time in the given locale, or gives nothing.
//
// Accepted: the locale's short and long date formats, each alone or followed by a time (the
// locale's short or long time format, or H:mm, H:mm:ss); ISO dates yyyy-MM-dd, optionally with
// HH:mm or HH:mm:ss. Days, months and hours may be written with one digit. A two-digit year
// means 2000-2029 for 00-29 and 1930-1999 for 30-99. A time alone (locale time formats, H:mm,
// H:mm:ss) means that time of `today`: "10:30" lists what changed since half past ten today.
// A text of digits only is a number, never a date.
std::optional<QDateTime> parseSearchDate(const QString& text, const QLocale& locale, QDate today);

}  // namespace corvane8
