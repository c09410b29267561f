#pragma once
// The batch rename's names: the rule that makes a file's new name from the rename fields and its
// position in the list, the template text (IMG_####.JPG) read and written both ways, and the fields
// taken from a file name that already carries a number.

#include <QString>

#include <cstdint>
#include <vector>

namespace corvane8 {

// The rename fields. Only the length of `format` counts: the number of digits.
struct RenameFields {
  QString prefix;  // its first "*" stands for the file's base name
  QString format;
  QString suffix;
  QString ext;  // without its dot
  friend bool operator==(const RenameFields&, const RenameFields&) = default;
};

// The fields with the number they start from and the template text that says them.
struct RenameTemplate {
  RenameFields fields;
  QString startFrom;  // digits, leading zeros kept
  QString text;
  friend bool operator==(const RenameTemplate&, const RenameTemplate&) = default;
};

inline constexpr std::int64_t kStartLimit = 10000;  // the largest start number
inline constexpr int kFormatLimit = 8;              // digits at most
inline constexpr int kSuffixLimit = 4;
inline constexpr int kExtLimit = 4;

// The name before its last "." (all of it without one) and the part after it.
QString baseNameOf(const QString& fileName);
QString extensionOf(const QString& fileName);

// n in decimal with at least `digits` digits, zero-padded.
QString paddedNumber(std::int64_t n, int digits);

// The new name of the file `currentName` at position k (from 0, over all rows) when numbering
// starts at `start`: prefix (first "*" -> base name) + number + suffix + "." + ext.
QString newNameFor(const RenameFields& fields, const QString& currentName, std::int64_t start,
                   std::int64_t k);

// Prefix, one "#" per digit, suffix, ".", extension.
QString templateTextOf(const RenameFields& fields);

// Reads a template text: the extension after its last "."; in the name part the rightmost run of
// "#" is the number, before it the prefix, after it the suffix; no "#" makes it all prefix. The
// start number is "0".
RenameTemplate parseTemplateText(const QString& text);

// The fields taken from a file name: its rightmost run of digits (in the base name) becomes the
// number with its width, what stands before it the prefix, what follows the suffix.
RenameTemplate templateOfName(const QString& fileName);

// The last of `names` (in their order) that begins with `prefix` without regard to case; empty
// when none does or the prefix is empty. A "*" is matched literally.
QString findSimilarName(const std::vector<QString>& names, const QString& prefix);

// Whether "Start from:" takes the digit typed at caret position `caret` into `text`: only digits,
// and none that makes the number worth more than the limit unless it is typed at the start.
bool startDigitAccepted(const QString& text, int caret, QChar digit);

// The value the spinner takes over from "Start from:": the number, at most the limit.
std::int64_t spinnerValueOf(const QString& startText);

}  // namespace corvane8
