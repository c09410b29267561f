#pragma once
// The texts the file list and the status bar show for a listing.
//
// Every number is formatted from integers: the roundings below are exact, with no binary
// floating point in between, so 1,048,576 bytes never turns into 1023.99KB.

#include <QLocale>
#include <QString>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace corvane8 {

// The separators of a locale, looked up once rather than per number.
struct NumberSymbols {
  QString group = QStringLiteral(",");
  QString decimal = QStringLiteral(".");

  static NumberSymbols of(const QLocale& locale);
};

// A file name as one line of text: UTF-8 decoded, every byte that is not part of a valid
// sequence shown as U+FFFD, control characters shown as their visible symbols (U+2400 + c,
// U+2421 for DEL), and C1 controls and the Unicode line and paragraph separators as U+FFFD,
// so that a row never wraps. For display only: the name itself stays bytes.
QString displayName(std::string_view nativeName);

// "#,##0.0" of bytes / 1024 followed by " KB"; the tenth is rounded half away from zero.
QString sizeText(std::int64_t bytes, const NumberSymbols& symbols);

// The last-write time as "MM/dd/yyyy HH:mm" in local time.
QString dateText(std::time_t secondsSinceEpoch);

// The folder totals: bytes / 1024 as "KB", or / 1,048,576 as "MB" once the sum is above one
// mebibyte; the quotient is rounded to four decimals (half to even) and that to two (half away
// from zero): 524,288 -> "512.00KB", 1,048,576 -> "1024.00KB", 1,048,577 -> "1.00MB".
QString totalsText(std::int64_t bytes, const NumberSymbols& symbols);

// Panel 3 of the status bar: "3.52MB Total files:27".
QString folderTotalsPanelText(std::int64_t bytes, std::int64_t count, const NumberSymbols& symbols);

// Panel 5 after a listing: "27 Files listed in 0.031 sec", the seconds "#,##0.000" rounded half
// away from zero.
QString listedInPanelText(std::int64_t count, std::chrono::nanoseconds elapsed,
                          const NumberSymbols& symbols);

// A fixed-point number: value / 10^decimals, with the group separator every three integer
// digits when grouped is set. The value is already rounded.
QString formatFixed(std::int64_t value, int decimals, bool grouped, const NumberSymbols& symbols);

}  // namespace corvane8
