/*
 * Turns listing figures into display text with integer arithmetic only. sizeText, totalsText and
 * listedInPanelText scale a byte or nanosecond count into a fixed-point integer, round it with the
 * local helpers, and pass it to formatMagnitude, which adds the sign, the group separators and the
 * decimal point from a NumberSymbols. displayName and dateText produce the name and date columns.
 */
#include "browser/listing_text.h"

#include <array>

#include "browser/utf8.h"

namespace corvane8 {

namespace {

constexpr std::uint64_t kKibi = 1024;
constexpr std::uint64_t kMebi = 1024 * 1024;

std::uint64_t magnitude(std::int64_t v) {
  // Negating in unsigned arithmetic also covers INT64_MIN.
  return v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
}

// n / d rounded half away from zero, for non-negative n.
std::uint64_t divideHalfUp(std::uint64_t n, std::uint64_t d) {
  const std::uint64_t q = n / d;
  const std::uint64_t r = n % d;
  // Comparing r with d - r tests 2r >= d without doubling r, so it cannot overflow: 25 / 10 gives
  // q 2 and r 5, and 5 >= 5 rounds up to 3.
  return r >= d - r ? q + 1 : q;
}

// n / d rounded half to even, for non-negative n.
std::uint64_t divideHalfEven(std::uint64_t n, std::uint64_t d) {
  const std::uint64_t q = n / d;
  const std::uint64_t r = n % d;
  if (r > d - r) return q + 1;
  // An exact half goes to the even neighbour: 25 / 10 stays 2, while 35 / 10 becomes 4.
  if (r == d - r) return q + (q & 1);
  return q;
}

// Scales magnitude / divisor by 10^decimals without overflow: the integer part and the
// remainder are scaled separately (divisor * 10^decimals stays far below 2^64 for our units).
struct Scaled {
  std::uint64_t whole;      // integer part of the quotient
  std::uint64_t remainder;  // remainder * 10^decimals, still to be divided by divisor
};

Scaled scale(std::uint64_t n, std::uint64_t divisor, std::uint64_t factor) {
  // For 1536 bytes in tenths of a KiB, whole is 1 * 10 = 10 and remainder is 512 * 10 = 5120,
  // which the caller still divides by 1024.
  return {n / divisor * factor, n % divisor * factor};
}

void appendDigits(QString& out, std::uint64_t v, int minDigits) {
  std::array<char16_t, 24> buf{};
  int i = static_cast<int>(buf.size());
  // Digits fill the buffer from its right end. The do-while writes "0" for zero, and minDigits
  // adds leading zeros, so 7 with 3 gives "007".
  do {
    buf[--i] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
    --minDigits;
  } while (v != 0 || minDigits > 0);
  out.append(reinterpret_cast<const QChar*>(buf.data() + i),
             static_cast<qsizetype>(buf.size()) - i);
}

QString formatMagnitude(bool negative, std::uint64_t value, int decimals, bool grouped,
                        const NumberSymbols& symbols) {
  std::uint64_t pow10 = 1;
  for (int i = 0; i < decimals; ++i) pow10 *= 10;
  // The value is fixed-point: 123456789 with 3 decimals splits into whole 123456 and fraction 789.
  const std::uint64_t whole = value / pow10;
  const std::uint64_t fraction = value % pow10;

  QString out;
  out.reserve(32);
  // A value that rounded to zero drops its sign, so "-0.0" never appears.
  if (negative && value != 0) out.append(u'-');
  if (grouped && whole >= 1000) {
    // Groups of three from the right; the first group carries the rest.
    std::array<std::uint16_t, 7> groups{};
    int n = 0;
    for (std::uint64_t w = whole; w != 0; w /= 1000)
      groups[n++] = static_cast<std::uint16_t>(w % 1000);
    appendDigits(out, groups[n - 1], 1);
    for (int i = n - 2; i >= 0; --i) {
      out.append(symbols.group);
      appendDigits(out, groups[i], 3);
    }
  } else {
    appendDigits(out, whole, 1);
  }
  if (decimals > 0) {
    out.append(symbols.decimal);
    appendDigits(out, fraction, decimals);
  }
  return out;
}

}  // namespace

NumberSymbols NumberSymbols::of(const QLocale& locale) {
  return {locale.groupSeparator(), locale.decimalPoint()};
}

QString formatFixed(std::int64_t value, int decimals, bool grouped, const NumberSymbols& symbols) {
  return formatMagnitude(value < 0, magnitude(value), decimals, grouped, symbols);
}

QString displayName(std::string_view name) {
  bool plain = true;
  for (unsigned char c : name) {
    if (c < 0x20 || c >= 0x7F) {
      plain = false;
      break;
    }
  }
  // Printable ASCII reads the same in Latin-1 and UTF-8, so such a name skips decoding.
  if (plain) return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));

  QString out;
  out.reserve(static_cast<qsizetype>(name.size()));
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const auto* end = p + name.size();
  while (p < end) {
    const Utf8Char c = decodeUtf8(p, end);
    char32_t cp = c.valid ? c.code : 0xFFFD;
    // An invalid byte has length 1, so decoding resumes at the next byte and each bad byte becomes
    // its own U+FFFD.
    p += c.length;
    // A tab, 0x09, is shown as U+2409.
    if (cp < 0x20)
      cp = 0x2400 + cp;  // the control pictures block
    else if (cp == 0x7F)
      cp = 0x2421;  // SYMBOL FOR DELETE
    else if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029)
      cp = 0xFFFD;
    if (cp > 0xFFFF) {
      const char32_t wide[1] = {cp};
      out.append(QString::fromUcs4(wide, 1));
    } else {
      out.append(QChar(static_cast<char16_t>(cp)));
    }
  }
  return out;
}

QString sizeText(std::int64_t bytes, const NumberSymbols& symbols) {
  const Scaled s = scale(magnitude(bytes), kKibi, 10);
  // Continuing 1536 bytes: 5120 / 1024 is exactly 5, so tenths is 15 and the text is "1.5 KB". For
  // 1075 bytes the remainder is 510, below half of 1024, which gives "1.0 KB".
  const std::uint64_t tenths = s.whole + divideHalfUp(s.remainder, kKibi);
  QString out = formatMagnitude(bytes < 0, tenths, 1, true, symbols);
  out.append(QLatin1String(" KB"));
  return out;
}

QString dateText(std::time_t t) {
  std::tm tm{};
  // A time that localtime_r cannot convert yields an empty string.
  if (!localtime_r(&t, &tm)) return {};
  QString out;
  out.reserve(16);
  appendDigits(out, static_cast<std::uint64_t>(tm.tm_mon) + 1, 2);
  out.append(u'/');
  appendDigits(out, static_cast<std::uint64_t>(tm.tm_mday), 2);
  out.append(u'/');
  const long long year = 1900LL + tm.tm_year;
  if (year < 0) out.append(u'-');
  appendDigits(out, static_cast<std::uint64_t>(year < 0 ? -year : year), 4);
  out.append(u' ');
  appendDigits(out, static_cast<std::uint64_t>(tm.tm_hour), 2);
  out.append(u':');
  appendDigits(out, static_cast<std::uint64_t>(tm.tm_min), 2);
  return out;
}

QString totalsText(std::int64_t bytes, const NumberSymbols& symbols) {
  // A negative sum (totals corrected after files were added) is never "above one mebibyte".
  const bool mega = bytes > static_cast<std::int64_t>(kMebi);
  const std::uint64_t unit = mega ? kMebi : kKibi;
  const Scaled s = scale(magnitude(bytes), unit, 10000);
  // For 1,048,577 bytes, whole is 1 * 10000 and remainder is 1 * 10000, which rounds to 0 when
  // divided by 1,048,576. That leaves 10000 ten-thousandths, then 100 hundredths, giving "1.00MB".
  const std::uint64_t tenThousandths = s.whole + divideHalfEven(s.remainder, unit);
  const std::uint64_t hundredths = divideHalfUp(tenThousandths, 100);
  // Totals are never grouped, and no space separates the number from the unit.
  QString out = formatMagnitude(bytes < 0, hundredths, 2, false, symbols);
  out.append(mega ? QLatin1String("MB") : QLatin1String("KB"));
  return out;
}

QString folderTotalsPanelText(std::int64_t bytes, std::int64_t count,
                              const NumberSymbols& symbols) {
  return totalsText(bytes, symbols) + QLatin1String(" Total files:") + QString::number(count);
}

QString listedInPanelText(std::int64_t count, std::chrono::nanoseconds elapsed,
                          const NumberSymbols& symbols) {
  const std::int64_t ns = elapsed.count() < 0 ? 0 : elapsed.count();
  // 31,500,000 ns rounds half up to 32 ms and is shown as "0.032".
  const std::uint64_t ms = divideHalfUp(static_cast<std::uint64_t>(ns), 1'000'000);
  return QString::number(count) + QLatin1String(" Files listed in ") +
         formatMagnitude(false, ms, 3, true, symbols) + QLatin1String(" sec");
}

}  // namespace corvane8
