// The texts of the file list and the status bar, and what decides whether an entry is listed.

#include "browser/listing_text.h"

#include <gmock/gmock.h>

#include <QDateTime>
#include <QLocale>
#include <optional>

#include "browser/search_filter.h"

namespace corvane8 {
namespace {

// The two locales swap the separators: English groups with a comma and marks decimals with a
// point, German does the opposite. Each expected text therefore shows that the symbols come from
// the NumberSymbols passed in.
const NumberSymbols kEnglish = NumberSymbols::of(QLocale(QLocale::English, QLocale::UnitedStates));
const NumberSymbols kGerman = NumberSymbols::of(QLocale(QLocale::German, QLocale::Germany));

// One byte count and the text expected for it in each locale. The size test and the totals test
// both use it.
struct SizeCase {
  std::int64_t bytes;
  const char* english;
  const char* german;
};

// The rows trace the rounding. 102349 / 1024 = 99.9502 rounds up to 100.0, while 102348 / 1024 =
// 99.9492 stays at 99.9. 256 bytes is exactly 0.25 KB and still goes up to 0.3.
TEST(ListingText, SizeIsKibibytesWithOneDecimalRoundedHalfAwayFromZero) {
  const SizeCase cases[] = {
      {0, "0.0 KB", "0,0 KB"},
      {51, "0.0 KB", "0,0 KB"},   // 0.498
      {256, "0.3 KB", "0,3 KB"},  // exactly 0.25: away from zero, not to even
      {1024, "1.0 KB", "1,0 KB"},
      {102348, "99.9 KB", "99,9 KB"},    // 99.949
      {102349, "100.0 KB", "100,0 KB"},  // 99.950 carries into the integer part
      {1023999, "1,000.0 KB", "1.000,0 KB"},
      {1234567LL * 1024 + 512, "1,234,567.5 KB", "1.234.567,5 KB"},
      {5LL << 30, "5,242,880.0 KB", "5.242.880,0 KB"},  // beyond 32 bits
  };
  for (const auto& c : cases) {
    // The byte count is streamed into the failure message, so a failing row names itself.
    EXPECT_EQ(sizeText(c.bytes, kEnglish), QString::fromUtf8(c.english)) << c.bytes;
    EXPECT_EQ(sizeText(c.bytes, kGerman), QString::fromUtf8(c.german)) << c.bytes;
  }
}

// Unlike sizeText, totals have two decimals, no space before the unit and no digit grouping. They
// switch to MB only strictly above 1048576 bytes. 1023 bytes is 0.999 KB, which rounds to 1.00KB,
// and negative totals keep their sign.
TEST(ListingText, TotalsSwitchToMegabytesAboveOneMebibyte) {
  const SizeCase cases[] = {
      {0, "0.00KB", "0,00KB"},
      {1023, "1.00KB", "1,00KB"},
      {524288, "512.00KB", "512,00KB"},
      {1048576, "1024.00KB", "1024,00KB"},  // not above one MiB: still KB
      {1048577, "1.00MB", "1,00MB"},
      {3690988, "3.52MB", "3,52MB"},
      // 1.124959 MB: four decimals first (1.1250), then two (1.13), as the totals always were.
      {1179606, "1.13MB", "1,13MB"},
      {5LL << 30, "5120.00MB", "5120,00MB"},  // no grouping in the totals
      {-2048, "-2.00KB", "-2,00KB"},          // after files were added around a file operation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(totalsText(c.bytes, kEnglish), QString::fromUtf8(c.english)) << c.bytes;
    EXPECT_EQ(totalsText(c.bytes, kGerman), QString::fromUtf8(c.german)) << c.bytes;
  }
}

TEST(ListingText, StatusPanelTexts) {
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  EXPECT_EQ(folderTotalsPanelText(3690988, 27, kEnglish), "3.52MB Total files:27");
  EXPECT_EQ(folderTotalsPanelText(3690988, 1234, kGerman), "3,52MB Total files:1234");
  EXPECT_EQ(listedInPanelText(27, milliseconds(31), kEnglish), "27 Files listed in 0.031 sec");
  EXPECT_EQ(listedInPanelText(27, nanoseconds(1'500'000), kEnglish),
            "27 Files listed in 0.002 sec");
  EXPECT_EQ(listedInPanelText(1500, nanoseconds(1'234'567'890'123), kEnglish),
            "1500 Files listed in 1,234.568 sec");
  EXPECT_EQ(listedInPanelText(1500, nanoseconds(1'234'567'890'123), kGerman),
            "1500 Files listed in 1.234,568 sec");
}

// The expected texts are month/day/year with a 24-hour clock in both rows' form. Seconds are
// dropped, not rounded: 09:05:59 shows as 09:05.
TEST(ListingText, DateIsMonthDayYearHoursMinutesInLocalTime) {
  const struct {
    QDateTime local;
    const char* text;
  } cases[] = {
      {QDateTime(QDate(2000, 5, 1), QTime(9, 5, 59)), "05/01/2000 09:05"},
      {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 0)), "12/31/1999 23:59"},
      {QDateTime(QDate(2038, 1, 19), QTime(15, 0, 0)), "01/19/2038 15:00"},  // past 32-bit time
  };
  // Each case is built as local wall-clock time and turned into epoch seconds. dateText, reading
  // it back in local time, should then give the clock reading written in the row.
  for (const auto& c : cases)
    EXPECT_EQ(dateText(static_cast<std::time_t>(c.local.toSecsSinceEpoch())), c.text);
}

// Names come in as raw bytes with no UTF-8 check. Each row compares against its expected UTF-8
// decoded into a QString, so the check is on characters rather than bytes.
TEST(ListingText, DisplayNameIsOneLineWhateverTheBytes) {
  const struct {
    std::string name;
    const char* shown;  // UTF-8
  } cases[] = {
      {"Cat.jpg", "Cat.jpg"},
      {"-rf .jpg", "-rf .jpg"},
      {"caf\xc3\xa9.jpg", "caf\xc3\xa9.jpg"},
      {"smile\xf0\x9f\x98\x80.png", "smile\xf0\x9f\x98\x80.png"},  // beyond 16 bits
      {"line\nbreak\r.jpg",
       "line\xe2\x90\x8a"
       "break\xe2\x90\x8d.jpg"},  // U+240A, U+240D
      {"tab\tdel\x7f.jpg",
       "tab\xe2\x90\x89"
       "del\xe2\x90\xa1.jpg"},                                           // U+2409, U+2421
      {"\xff\xfe.jpg", "\xef\xbf\xbd\xef\xbf\xbd.jpg"},                  // each bad byte: U+FFFD
      {"cut\xc3.jpg", "cut\xef\xbf\xbd.jpg"},                            // truncated sequence
      {"\xc0\xaf.jpg", "\xef\xbf\xbd\xef\xbf\xbd.jpg"},                  // overlong "/"
      {"\xed\xa0\x80.jpg", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.jpg"},  // a surrogate
      {"nel\xc2\x85sep\xe2\x80\xa8.jpg",
       "nel\xef\xbf\xbdsep\xef\xbf\xbd.jpg"},  // breaks in Qt text
  };
  for (const auto& c : cases) EXPECT_EQ(displayName(c.name), QString::fromUtf8(c.shown)) << c.name;
}

// Only slots 0, 2, 5 and 19 are filled; the empty slots between them are skipped. The set keeps
// slot order and lowercases each type.
TEST(ListingFilter, TypeSetTakesFilledSlotsWithoutStarsAndIgnoresCase) {
  FileTypeList types;
  types[0] = "JPG";
  types[2] = "T*F";  // a wildcard slot lists nothing
  types[5] = "png";
  types[19] = QString::fromUtf8("\xc3\x84X");  // ÄX
  // TypeSet keeps the types from slots 0, 5 and 19, as the expectation below shows; slot 2 is left
  // out because of its star.
  const TypeSet set(types);
  EXPECT_THAT(set.types(), testing::ElementsAre("jpg", "png", "\xc3\xa4x"));

  // Matching uses the text after the last dot, so "a.jpg.txt" is judged by "txt". A name with no
  // dot or an empty tail is never listed. ".jpg" alone counts as having the type jpg. A tail whose
  // bytes are not valid UTF-8 does not match the folded type.
  const struct {
    const char* name;
    bool listed;
  } cases[] = {
      {"photo.JPG", true},  {"photo.jpg", true},   {"x.PnG", true},       {".jpg", true},
      {"a.b.jpg", true},    {"photo", false},      {"photo.", false},     {"jpg", false},
      {"a.jpg.txt", false}, {"x.tif", false},      {"x.t*f", false},      {".", false},
      {"..", false},        {"x.\xc3\xa4x", true}, {"x.\xc3\x84X", true}, {"x.\xc4x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(set.matchesName(c.name), c.listed) << c.name;
}

// Patterns are given as UTF-8 text, while names stay raw bytes as in the listing. "?" takes
// exactly one character, so "ct.jpg" fails "c?t*.*". "*" takes any run, so "a*b*c*.*" needs a, b
// and c in that order.
TEST(ListingFilter, NamePatternsMatchLikeDosWildcards) {
  const struct {
    const char* pattern;  // UTF-8
    const char* name;
    bool match;
  } cases[] = {
      {"ca*.*", "Cat.jpg", true},
      {"ca*.*", "car.bmp", true},
      {"ca*.*", "car", true},  // the trailing "*.*" takes names without a dot
      {"ca*.*", "scan.png", false},
      {"CA*.*", "cat.jpg", true},
      {"*.*", "anything", true},
      {"*an*.*", "scan.png", true},
      {"c?t*.*", "cot.jpg", true},
      {"c?t*.*", "ct.jpg", false},
      {"*.jp?*.*", "a.JPG", true},
      {"*.jp?*.*", "a.jp", false},
      {"a*b*c*.*", "aXbYbZc.gif", true},
      {"a*b*c*.*", "aXcYb.gif", false},
      {"\xc3\x84"
       "b*.*",
       "\xc3\xa4"
       "bc.jpg",
       true},  // case folding beyond ASCII
      {"x*.*", "\xffx.jpg", false},
      {"?x*.*", "\xffx.jpg", true},  // a bad byte is one character
      {"sub/a*.*", "a.jpg", false},
      {"abc", "abc", true},  // without the tail the pattern is matched as it stands
      {"abc", "abc.jpg", false},
  };
  // A fresh NamePattern is built for each row.
  for (const auto& c : cases)
    EXPECT_EQ(NamePattern(QString::fromUtf8(c.pattern)).matches(c.name), c.match)
        << c.pattern << " / " << c.name;
}

// The fixed `today` makes time-only text resolve to 2024-03-15. Two-digit years 29 and below go to
// the 2000s, and 30 upward to the 1900s. ISO dates work in both locales, but the US slash order is
// refused in German.
TEST(ListingFilter, SearchTextReadsAsDateOrTimeInTheLocale) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale de(QLocale::German, QLocale::Germany);
  const QDate today(2024, 3, 15);
  // The time parts default to zero, so date-only rows expect midnight.
  const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return std::optional<QDateTime>(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
  };
  // The expected result for text that names no date, including bare numbers, words and the empty
  // string.
  const std::optional<QDateTime> none;
  const struct {
    const QLocale* locale;
    const char* text;
    std::optional<QDateTime> when;
  } cases[] = {
      {&us, "5/1/2000", at(2000, 5, 1)},
      {&us, "05/01/2000", at(2000, 5, 1)},
      {&us, "5/1/00", at(2000, 5, 1)},
      {&us, "5/1/29", at(2029, 5, 1)},
      {&us, "5/1/30", at(1930, 5, 1)},
      {&us, "5/1/2000 1:45 PM", at(2000, 5, 1, 13, 45)},
      {&us, "5/1/2000 13:45:10", at(2000, 5, 1, 13, 45, 10)},
      {&us, "Monday, May 1, 2000", at(2000, 5, 1)},
      {&us, "2000-05-01", at(2000, 5, 1)},
      {&us, "2000-05-01 08:30", at(2000, 5, 1, 8, 30)},
      {&us, "10:30", at(2024, 3, 15, 10, 30)},
      {&us, "10:30 PM", at(2024, 3, 15, 22, 30)},
      {&us, "13/1/2000", none},
      {&us, "2000", none},
      {&us, "12", none},
      {&us, "ca", none},
      {&us, "IMG_1234", none},
      {&us, "", none},
      {&de, "1.5.2000", at(2000, 5, 1)},
      {&de, "01.05.00 10:30", at(2000, 5, 1, 10, 30)},
      {&de, "Montag, 1. Mai 2000", at(2000, 5, 1)},
      {&de, "5/1/2000", none},
      {&de, "2000-05-01", at(2000, 5, 1)},
  };
  // The locale name in the message tells the US and German halves of the table apart.
  for (const auto& c : cases)
    EXPECT_EQ(parseSearchDate(QString::fromUtf8(c.text), *c.locale, today), c.when)
        << c.locale->name().toStdString() << " " << c.text;
}

}  // namespace
}  // namespace corvane8
