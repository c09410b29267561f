/*
 * Builds and reads the batch rename's names with plain string functions that keep no state.
 * newNameFor makes each file's name from the fields and its row position. templateTextOf and
 * parseTemplateText turn the fields into template text and back. templateOfName takes the fields
 * from a name that already carries a number. The "Start from" helpers keep that number within
 * kStartLimit.
 */
#include "batch/name_template.h"

#include <algorithm>

namespace corvane8 {

QString baseNameOf(const QString& fileName) {
  // The last dot is the one that counts, so "a.b.jpg" gives base "a.b" and extension "jpg". A name
  // ending in "." gives an empty extension.
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? fileName : fileName.left(dot);
}

QString extensionOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString paddedNumber(std::int64_t n, int digits) {
  // The field width pads with zeros but never cuts, so paddedNumber(123, 2) gives "123". A
  // negative width counts as 0.
  return QStringLiteral("%1").arg(qlonglong(n), std::max(digits, 0), 10, QLatin1Char('0'));
}

QString newNameFor(const RenameFields& fields, const QString& currentName, std::int64_t start,
                   std::int64_t k) {
  QString prefix = fields.prefix;
  // Only the first "*" is replaced; any later one stays in the name as it is.
  const qsizetype star = prefix.indexOf(u'*');
  if (star >= 0) prefix.replace(star, 1, baseNameOf(currentName));
  // Example: prefix "IMG_", format "####", suffix "", ext "JPG", start 5, k 2 gives
  // "IMG_0007.JPG". An empty format leaves the number out altogether.
  const int digits = int(fields.format.size());
  const QString number = digits == 0 ? QString() : paddedNumber(start + k, digits);
  return prefix + number + fields.suffix + u'.' + fields.ext;
}

QString templateTextOf(const RenameFields& fields) {
  return fields.prefix + QString(fields.format.size(), u'#') + fields.suffix + u'.' + fields.ext;
}

RenameTemplate parseTemplateText(const QString& text) {
  RenameTemplate t;
  t.text = text;
  t.startFrom = QStringLiteral("0");
  const qsizetype dot = text.lastIndexOf(u'.');
  const QString name = dot < 0 ? text : text.left(dot);
  t.fields.ext = dot < 0 ? QString() : text.mid(dot + 1);
  const qsizetype last = name.lastIndexOf(u'#');
  if (last < 0) {
    t.fields.prefix = name;
    return t;
  }
  // Walking left from the last "#" finds the start of its run, so any earlier "#" stay in the
  // prefix. "a#b##.x" gives prefix "a#b", format "##" and an empty suffix.
  qsizetype first = last;
  while (first > 0 && name[first - 1] == u'#') --first;
  t.fields.prefix = name.left(first);
  t.fields.format = QString(last - first + 1, u'#');
  t.fields.suffix = name.mid(last + 1);
  return t;
}

RenameTemplate templateOfName(const QString& fileName) {
  RenameTemplate t;
  const QString base = baseNameOf(fileName);
  t.fields.ext = extensionOf(fileName);
  // Example "IMG_0042b.jpg": c stops at '2' and b at the first '0'. That gives startFrom "0042",
  // prefix "IMG_", format "####" and suffix "b".
  qsizetype c = base.size() - 1;  // 0-based: the rightmost digit
  while (c >= 0 && !base[c].isDigit()) --c;
  if (c < 0) {
    t.startFrom = QStringLiteral("0");
    t.fields.prefix = base;
    // Without a digit the text is base, ".", extension, so a name with no dot gets a trailing ".".
    t.text = base + u'.' + t.fields.ext;
    return t;
  }
  qsizetype b = c;  // 0-based: the leftmost digit of the run
  while (b > 0 && base[b - 1].isDigit()) --b;
  t.startFrom = base.mid(b, c - b + 1);
  t.fields.prefix = base.left(b);
  t.fields.format = QString(c - b + 1, u'#');
  t.fields.suffix = base.mid(c + 1);
  t.text = t.fields.prefix + t.fields.format + t.fields.suffix + u'.' + t.fields.ext;
  return t;
}

QString findSimilarName(const std::vector<QString>& names, const QString& prefix) {
  if (prefix.isEmpty()) return {};
  // Walking from the back means the last match in list order wins.
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    if (it->startsWith(prefix, Qt::CaseInsensitive)) return *it;
  return {};
}

bool startDigitAccepted(const QString& text, int caret, QChar digit) {
  // isDigit also accepts non-ASCII decimal digits; the second test keeps only '0' to '9'.
  if (!digit.isDigit() || digit.unicode() > u'9') return false;
  if (caret == 0) return true;
  const QString next = text + digit;
  bool ok = false;
  const qlonglong value = next.toLongLong(&ok);
  // A run of digits too long for a number is worth more than the limit too.
  return ok && value <= kStartLimit;
}

std::int64_t spinnerValueOf(const QString& startText) {
  std::int64_t value = 0;
  for (const QChar ch : startText) {
    // Parsing stops at the first non-digit, so "12x3" gives 12. Clamping inside the loop keeps a
    // long run from overflowing: "99999" returns 10000 at its fifth digit.
    if (!ch.isDigit() || ch.unicode() > u'9') break;
    value = value * 10 + (ch.unicode() - u'0');
    if (value > kStartLimit) return kStartLimit;
  }
  return value;
}

}  // namespace corvane8
