#include "browser/search_filter.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <utility>

#include "browser/utf8.h"

namespace corvane8 {

namespace {

// Pattern tokens outside the Unicode range, so no name character can equal them.
constexpr char32_t kAnyRun = 0xFFFFFFFF;  // "*"
constexpr char32_t kAnyOne = 0xFFFFFFFE;  // "?"
// A byte that is not part of valid UTF-8 becomes kRawByte + byte: beyond Unicode as well.
constexpr char32_t kRawByte = 0x110000;

bool isValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const Utf8Char c = decodeUtf8(p, end);
    if (!c.valid) return false;
    p += c.length;
  }
  return true;
}

// Appends the case-folded characters of a name; invalid bytes become raw-byte characters.
void foldName(std::string_view name, std::vector<char32_t>& out) {
  out.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const auto* end = p + name.size();
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      out.push_back(b >= 'A' && b <= 'Z' ? char32_t(b + ('a' - 'A')) : char32_t(b));
      ++p;
      continue;
    }
    const Utf8Char c = decodeUtf8(p, end);
    out.push_back(c.valid ? QChar::toCaseFolded(c.code) : kRawByte + c.code);
    p += c.length;
  }
}

// Glob matching with one backtrack point: on a mismatch after a "*", that "*" takes one more
// character. Linear in practice, never worse than names × tokens.
bool globMatch(const std::vector<char32_t>& pat, const std::vector<char32_t>& name) {
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == kAnyRun) {
      starP = p++;
      starN = n;
    } else if (p < pat.size() && (pat[p] == kAnyOne || pat[p] == name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == kAnyRun) ++p;
  return p == pat.size();
}

// ---- dates ----

struct DateFormat {
  QString format;
  bool twoDigitYear = false;
};

// Loosens a locale format for typing: one-digit days, months and hours are accepted, the time
// zone is dropped, and a two-digit year is also offered as a four-digit one.
std::vector<DateFormat> loosen(const QString& format) {
  QString out;
  bool twoDigitYear = false;
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    if (c == u'\'') {  // quoted literal text, copied with its quotes
      qsizetype j = i + 1;
      while (j < format.size() && format[j] != u'\'') ++j;
      out += format.mid(i, j + 1 - i);
      i = j + 1;
      continue;
    }
    qsizetype run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    if (c == u't') {
      while (out.endsWith(u' ')) out.chop(1);
    } else if (run == 2 && (c == u'd' || c == u'M' || c == u'H' || c == u'h')) {
      out += c;
    } else {
      if (c == u'y' && run == 2) twoDigitYear = true;
      out += format.mid(i, run);
    }
    i += run;
  }
  out = out.trimmed();
  std::vector<DateFormat> variants;
  if (twoDigitYear) {
    QString four = out;
    // Widen every lone "yy" (not part of "yyyy") to "yyyy".
    for (qsizetype k = 0; k + 1 < four.size(); ++k) {
      if (four[k] == u'y' && four[k + 1] == u'y' && (k == 0 || four[k - 1] != u'y') &&
          (k + 2 >= four.size() || four[k + 2] != u'y')) {
        four.insert(k, QStringLiteral("yy"));
        k += 3;
      }
    }
    variants.push_back({four, false});
  }
  variants.push_back({out, twoDigitYear});
  return variants;
}

void addUnique(std::vector<DateFormat>& list, std::vector<DateFormat> more) {
  for (auto& f : more) {
    if (f.format.isEmpty()) continue;
    if (std::none_of(list.begin(), list.end(),
                     [&](const DateFormat& g) { return g.format == f.format; }))
      list.push_back(std::move(f));
  }
}

QDateTime withCentury(QDateTime dt, bool twoDigitYear) {
  // Qt reads "yy" as 1900-1999; move 00-29 into this century.
  if (twoDigitYear && dt.date().year() < 1930) dt = dt.addYears(100);
  return dt;
}

}  // namespace

// ---- types ----

TypeSet::TypeSet(const FileTypeList& types) {
  for (const QString& slot : types) {
    if (slot.isEmpty() || slot.contains(u'*')) continue;
    types_.push_back(slot.toLower().toStdString());
    longest_ = std::max(longest_, types_.back().size());
  }
}

bool TypeSet::matchesName(std::string_view name) const {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  return matchesExtension(name.substr(dot + 1));
}

bool TypeSet::matchesExtension(std::string_view ext) const {
  if (ext.empty()) return false;
  bool ascii = true;
  for (unsigned char c : ext) ascii = ascii && c < 0x80;
  if (ascii) {
    if (ext.size() > longest_) return false;
    std::array<char, 64> lower{};
    if (ext.size() > lower.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
      const char c = ext[i];
      lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    const std::string_view l(lower.data(), ext.size());
    for (const auto& t : types_)
      if (t == l) return true;
    return false;
  }
  // Rare: a non-ASCII extension. Bytes that are not UTF-8 cannot equal a type's text.
  if (!isValidUtf8(ext)) return false;
  const std::string l =
      QString::fromUtf8(ext.data(), static_cast<qsizetype>(ext.size())).toLower().toStdString();
  return std::find(types_.begin(), types_.end(), l) != types_.end();
}

// ---- name patterns ----

NamePattern::NamePattern(const QString& pattern) {
  for (char32_t c : pattern.toUcs4()) {
    if (c == U'*') {
      if (tokens_.empty() || tokens_.back() != kAnyRun) tokens_.push_back(kAnyRun);
    } else if (c == U'?') {
      tokens_.push_back(kAnyOne);
    } else {
      tokens_.push_back(QChar::toCaseFolded(c));
    }
  }
  // A trailing "*.*" also takes names without a dot, so it is the same as a trailing "*".
  const std::size_t n = tokens_.size();
  if (n >= 3 && tokens_[n - 3] == kAnyRun && tokens_[n - 2] == U'.' && tokens_[n - 1] == kAnyRun)
    tokens_.resize(n - 2);
  matchesAll_ = tokens_.size() == 1 && tokens_[0] == kAnyRun;
}

bool NamePattern::matches(std::string_view name) const {
  if (matchesAll_) return true;
  foldName(name, name_);
  return globMatch(tokens_, name_);
}

// ---- dates ----

std::optional<QDateTime> parseSearchDate(const QString& text, const QLocale& locale, QDate today) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  if (std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); })) return std::nullopt;

  std::vector<DateFormat> dates;
  addUnique(dates, loosen(locale.dateFormat(QLocale::ShortFormat)));
  addUnique(dates, loosen(locale.dateFormat(QLocale::LongFormat)));
  std::vector<DateFormat> times;
  addUnique(times, loosen(locale.timeFormat(QLocale::ShortFormat)));
  addUnique(times, loosen(locale.timeFormat(QLocale::LongFormat)));
  addUnique(times, {{QStringLiteral("H:mm")}, {QStringLiteral("H:mm:ss")}});

  for (const auto& d : dates) {
    const QDateTime dt = locale.toDateTime(t, d.format);
    if (dt.isValid()) return withCentury(dt, d.twoDigitYear);
    for (const auto& tf : times) {
      const QDateTime dtt = locale.toDateTime(t, d.format + u' ' + tf.format);
      if (dtt.isValid()) return withCentury(dtt, d.twoDigitYear);
    }
  }
  for (const char* iso :
       {"yyyy-M-d", "yyyy-M-d H:mm", "yyyy-M-d H:mm:ss", "yyyy-M-dTH:mm", "yyyy-M-dTH:mm:ss"}) {
    const QDateTime dt = QDateTime::fromString(t, QLatin1String(iso));
    if (dt.isValid()) return dt;
  }
  for (const auto& tf : times) {
    const QTime time = locale.toTime(t, tf.format);
    if (time.isValid()) return QDateTime(today, time);
  }
  return std::nullopt;
}

}  // namespace corvane8
