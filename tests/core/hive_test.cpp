/*
 * Tests a per-user configuration store that keeps named values under keys in a registry-export
 * text file. The tests cover the text layer (parseHive, formatHive, findHiveValue) and the Hive
 * class, which is built on a path, answers lookup and keyExists from the file, and rewrites it on
 * write, writeAll and createKey. A damaged file must still give up its readable values, and the
 * next write keeps the old bytes beside it with a ".damaged" suffix. Other tests check that every
 * kind of failed write leaves the old file and no temporary behind, and that threads and a forked
 * process writing at once lose nothing.
 */
#include "platform/hive.h"
#include "platform/hive_format.h"
#include "tests/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane8 {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScopedEnv;
using test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

// A key path below HKEY_CURRENT_USER; the file's section headers carry that root in front, as the
// expected section keys show.
constexpr std::string_view kKey = "Software\\Corvane8\\ThumbRECT";

// Flattens a lookup into one string tagged by type, so a test can compare with a literal;
// "<missing>" covers both a missing key and a missing value.
std::string valueOf(const Hive& hive, std::string_view key, std::string_view name) {
  const HiveLookup l = hive.lookup(key, name);
  if (!l.value) return "<missing>";
  switch (l.value->type) {
    case HiveValue::Type::String:
      return "sz:" + l.value->bytes;
    case HiveValue::Type::Dword:
      return "dword:" + std::to_string(l.value->dword);
    case HiveValue::Type::Binary:
      return "bin:" + l.value->bytes;
    case HiveValue::Type::Other:
      // An unknown type keeps its raw number, so raw type 7 with bytes "x" would give "other7:x".
      return "other" + std::to_string(l.value->rawType) + ":" + l.value->bytes;
  }
  // Reached only if the type holds none of the four enumerators; it keeps the function from ending
  // without a return.
  return {};
}

// The section keys in file order, for the tests that check where sections are placed.
std::vector<std::string> sectionKeys(const HiveDocument& doc) {
  std::vector<std::string> keys;
  for (const auto& s : doc.sections) keys.push_back(s.key);
  return keys;
}

// ---------------------------------------------------------------------------------------------
// The text form

TEST(HiveFormat, EveryKindOfValueSurvivesAWriteAndAFreshRead) {
  // Every byte value from 0 to 255 once, so the binary round trip covers NUL and high bytes.
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  const struct {
    const char* name;
    HiveValue value;
  } cases[] = {
      {"Plain", HiveValue::text("hello world")},
      {"Empty", HiveValue::text("")},
      {"Escapes", HiveValue::text(R"(C:\dir\ "quoted" \\ end\)")},
      {"NotUtf8", HiveValue::text("caf\xE9 \xFF\xFE \xC3\x28")},
      {"Utf8", HiveValue::text("Ördner 日本")},
      {"Newline", HiveValue::text("two\nlines\r\n")},
      {"Nul", HiveValue::text(std::string("a\0b\0", 4))},
      {"Tab", HiveValue::text("a\tb")},
      {"Spaces", HiveValue::text("  padded  ")},
      {"Zero", HiveValue::number(0)},
      {"AllOnes", HiveValue::number(0xFFFFFFFFu)},
      {"Number", HiveValue::number(0x00F0F0F0u)},
      {"BinEmpty", HiveValue::binary("")},
      {"BinAll", HiveValue::binary(allBytes)},  // wraps over many lines
      {"BinLong", HiveValue::binary(std::string(5000, '\x5a'))},
      {"MultiSz", HiveValue::other(7, std::string("a\0b\0\0", 5))},
      {"", HiveValue::text("the key's default")},
      {"Name \"with\" \\ and ] and = and @", HiveValue::number(7)},
  };
  // The writing Hive is destroyed before `fresh` is built, so the values read back can only come
  // from the file.
  TempDir dir;
  {
    Hive hive(dir / "user.reg");
    for (const auto& c : cases) ASSERT_TRUE(hive.write(kKey, c.name, c.value)) << c.name;
  }
  const Hive fresh(dir / "user.reg");
  for (const auto& c : cases) {
    const HiveLookup l = fresh.lookup(kKey, c.name);
    ASSERT_TRUE(l.value) << c.name;
    EXPECT_EQ(*l.value, c.value) << c.name;
  }
  // The written text reads cleanly, and is what regedit would show for the plain kinds.
  const std::string text = readFile(dir / "user.reg");
  // `lossless` means the parser dropped nothing it read.
  EXPECT_TRUE(parseHive(text).lossless);
  // rfind(..., 0) == 0 is a prefix test: the parent Software section is written out even though
  // only a deeper key was written to.
  EXPECT_EQ(text.rfind("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n", 0), 0u) << text;
  // Each backslash and double quote inside a quoted string is escaped with a backslash.
  EXPECT_THAT(text, HasSubstr("\"Escapes\"=\"C:\\\\dir\\\\ \\\"quoted\\\" \\\\\\\\ end\\\\\"\n"));
  EXPECT_THAT(text, HasSubstr("\"Number\"=dword:00f0f0f0\n"));
  // Text holding line ends cannot be a quoted line, so it is written as hex(1) bytes with a
  // closing NUL.
  EXPECT_THAT(text, HasSubstr("\"Newline\"=hex(1):74,77,6f,0a,6c,69,6e,65,73,0d,0a,00\n"));
  // The empty name, the key's default value, is written as @.
  EXPECT_THAT(text, HasSubstr("@=\"the key's default\"\n"));
  // Walks the text line by line; the 256-byte and 5000-byte binaries can only pass by being split
  // over continuation lines.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1)
    EXPECT_LE(end - start, 82u) << "hex lists are wrapped";
}

TEST(HiveFormat, ReadsWhatOtherWritersProduce) {
  // CRLF line ends, a byte-order mark, wrapped hex with blanks, hex(N) forms, upper-case digits,
  // short dword digits, blanks around '=', an empty quoted name for the default value.
  const std::string text =
      "\xEF\xBB\xBFREGEDIT4\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Corvane8\\FileTypes]\r\n"
      "\"Registered\"=hex:42,4D,50,00,\\\r\n"
      "    47 , 49,46,00\r\n"
      "\"Short\" = dword:48\r\n"
      "\"AsSz\"=hex(1):61,62,00\r\n"
      "\"SzNoNul\"=hex(1):61,62\r\n"
      "\"AsBinary\"=hex(3):01,02\r\n"
      "\"AsDword\"=hex(4):78,56,34,12\r\n"
      "\"Expand\"=hex(2):25,00\r\n"
      "\"\"=\"default\"\r\n";
  // A leading byte-order mark and CRLF line ends must not keep this from reading without loss.
  const HiveDocument doc = parseHive(text);
  EXPECT_TRUE(doc.lossless);
  ASSERT_EQ(doc.sections.size(), 1u);
  const HiveSection& s = doc.sections[0];
  // Gives a text sentinel for an absent name, so a failure prints a value instead of dereferencing
  // null.
  const auto at = [&](std::string_view name) {
    const HiveValue* v = findHiveValue(s, name);
    return v ? *v : HiveValue::text("<missing>");
  };
  // The continuation line's blanks around commas are ignored, and its bytes join the list on the
  // line before.
  EXPECT_EQ(at("Registered"), HiveValue::binary(std::string("BMP\0GIF\0", 8)));
  // Written as "Short" but found as "short": names match without case. Two digits are enough, so
  // dword:48 is 0x48.
  EXPECT_EQ(at("short"), HiveValue::number(0x48));
  EXPECT_EQ(at("AsSz"), HiveValue::text("ab"));
  // hex(1) without the closing NUL still reads as the text "ab".
  EXPECT_EQ(at("SzNoNul"), HiveValue::text("ab"));
  EXPECT_EQ(at("AsBinary"), HiveValue::binary("\x01\x02"));
  // hex(4) bytes are little-endian: 78,56,34,12 give 0x12345678.
  EXPECT_EQ(at("AsDword"), HiveValue::number(0x12345678));
  // hex(2) stays an other-typed value with its raw bytes, not text.
  EXPECT_EQ(at("Expand"), HiveValue::other(2, std::string("%\0", 2)));
  // An empty quoted name is the default value, the same as @.
  EXPECT_EQ(at(""), HiveValue::text("default"));
  // Written out again and read back: the same document.
  EXPECT_EQ(parseHive(formatHive(doc)).sections, doc.sections);
}

TEST(HiveFormat, KeysAndNamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
  TempDir dir;
  Hive hive(dir / "user.reg");
  // The first write creates the key and fixes its spelling and the name's spelling.
  ASSERT_TRUE(hive.write("Software\\Corvane8\\ThumbRECT", "ThumbW", HiveValue::number(1)));
  // Same key and same name in other case: it overwrites the value 1 with 2 and keeps both
  // spellings.
  ASSERT_TRUE(hive.write("SOFTWARE\\corvane8\\thumbrect", "THUMBW", HiveValue::number(2)));
  // A different name: it is added after ThumbW.
  ASSERT_TRUE(hive.write("software\\CORVANE8\\THUMBRECT", "thumbH", HiveValue::number(3)));

  // The lookup matches in any case and finds the value of the second write.
  EXPECT_EQ(valueOf(hive, "sOfTwArE\\Corvane8\\ThumbRect", "thumbw"), "dword:2");
  const HiveDocument doc = parseHive(readFile(dir / "user.reg"));
  EXPECT_THAT(
      sectionKeys(doc),
      ::testing::ElementsAre("HKEY_CURRENT_USER\\Software", "HKEY_CURRENT_USER\\Software\\Corvane8",
                             "HKEY_CURRENT_USER\\Software\\Corvane8\\ThumbRECT"));
  // Two values, not three: the second write did not add a duplicate.
  ASSERT_EQ(doc.sections[2].values.size(), 2u);
  EXPECT_EQ(doc.sections[2].values[0].name, "ThumbW");
  EXPECT_EQ(doc.sections[2].values[1].name, "thumbH");
  // Case only: not a different byte such as a non-ASCII letter.
  EXPECT_EQ(valueOf(hive, kKey, "THUMBW\xC3\xA9"), "<missing>");
}

TEST(HiveFormat, ParentsExistThroughTheirChildrenAndRewritesKeepTheFileOrder) {
  TempDir dir;
  // Hand-written: deep sections only, out of sorted order, values out of order.
  const fs::path file = dir.write("user.reg",
                                  "REGEDIT4\n\n"
                                  "[HKEY_CURRENT_USER\\Software\\Corvane8\\Zeta]\n\"b\"=dword:"
                                  "00000001\n\"a\"=dword:00000002\n\n"
                                  "[HKEY_CURRENT_USER\\Software\\Corvane8\\Alpha]\n\"x\"=\"1\"\n");
  // The file holds only deep sections, so Software and Software\Corvane8 exist only as parents.
  Hive hive(file);
  EXPECT_TRUE(hive.keyExists("Software"));
  EXPECT_TRUE(hive.keyExists("software\\corvane8"));
  // The match is by whole path components, never by a string prefix.
  EXPECT_FALSE(hive.keyExists("Software\\Corvane"));  // a prefix of a name is no parent
  EXPECT_FALSE(hive.keyExists("Software\\Corvane8\\Alpha\\Deeper"));
  // keyFound tells a key that exists through its children from one that is missing; the value is
  // still absent.
  const HiveLookup implied = hive.lookup("Software\\Corvane8", "x");
  EXPECT_TRUE(implied.keyFound);
  EXPECT_FALSE(implied.value);

  // Appended after b and a, which keep their hand-written order.
  ASSERT_TRUE(hive.write("Software\\Corvane8\\Zeta", "c", HiveValue::number(3)));
  // A new child of Corvane8 goes after its last existing child, Alpha, and not in sorted place.
  ASSERT_TRUE(hive.write("Software\\Corvane8\\Mid", "m", HiveValue::number(4)));
  // A new top-level branch goes at the end, after its parent section Other.
  ASSERT_TRUE(hive.write("Other\\Place", "o", HiveValue::number(5)));
  // A subkey with no values still gets a section, placed directly after its parent Zeta.
  ASSERT_TRUE(hive.createKey("Software\\Corvane8\\Zeta\\Sub"));

  // The expected order also shows the implied parents being written out ahead of Zeta.
  const HiveDocument doc = parseHive(readFile(file));
  EXPECT_TRUE(doc.lossless);
  EXPECT_THAT(
      sectionKeys(doc),
      ::testing::ElementsAre("HKEY_CURRENT_USER\\Software", "HKEY_CURRENT_USER\\Software\\Corvane8",
                             "HKEY_CURRENT_USER\\Software\\Corvane8\\Zeta",
                             "HKEY_CURRENT_USER\\Software\\Corvane8\\Zeta\\Sub",
                             "HKEY_CURRENT_USER\\Software\\Corvane8\\Alpha",
                             "HKEY_CURRENT_USER\\Software\\Corvane8\\Mid",
                             "HKEY_CURRENT_USER\\Other", "HKEY_CURRENT_USER\\Other\\Place"));
  // Value order in Zeta is the file's b, a, with the new c last.
  std::vector<std::string> zeta;
  for (const auto& e : doc.sections[2].values) zeta.push_back(e.name);
  EXPECT_THAT(zeta, ::testing::ElementsAre("b", "a", "c"));
}

TEST(HiveFormat, RefusesKeysAndNamesAFileCannotHold) {
  TempDir dir;
  Hive hive(dir / "user.reg");
  // Refused: an empty path, leading or trailing separators, an empty component, and control
  // characters.
  for (std::string_view key : {"", "\\Lead", "Trail\\", "Two\\\\Slashes", "Ctl\x01", "New\nLine"})
    EXPECT_FALSE(hive.write(key, "v", HiveValue::number(1))) << key;
  // A line end in a name is refused too.
  EXPECT_FALSE(hive.write(kKey, "bad\nname", HiveValue::number(1)));
  // One bad write spoils the batch before anything is written.
  EXPECT_FALSE(hive.writeAll(
      {{std::string(kKey), "good", HiveValue::number(1)}, {"", "v", HiveValue::number(2)}}));
  // Every entry of writeAll is checked first, so the file is never even created.
  EXPECT_FALSE(fs::exists(dir / "user.reg"));
}

// ---------------------------------------------------------------------------------------------
// Damaged files

std::string pseudoRandomBytes(std::size_t n, std::uint32_t seed) {
  // A fixed, repeatable byte stream: the same seed gives the same "garbage" on every run.
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    // One 32-bit linear congruential step; unsigned arithmetic wraps modulo 2^32.
    seed = seed * 1664525u + 1013904223u;
    // Only the top byte is used, as the high bits of such a generator vary the most.
    out += static_cast<char>(seed >> 24);
  }
  return out;
}

TEST(HiveDamage, GoodValuesStillReadAndAWriteKeepsTheOldBytesAside) {
  // Section T with a value that every case must still read.
  const std::string good =
      "[HKEY_CURRENT_USER\\Software\\Corvane8\\T]\n"
      "\"Good\"=dword:00000001\n";
  // A later section, so each case also checks that parsing picks up again after the damage.
  const std::string tail = "[HKEY_CURRENT_USER\\Software\\Corvane8\\U]\n\"Later\"=\"yes\"\n";
  // The header is left out in one case and kept in all others.
  const std::string header = "REGEDIT4\n\n";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"header missing", good + tail},
      {"binary garbage line", header + good + pseudoRandomBytes(4000, 7) + "\n" + tail},
      {"NUL bytes in lines", header + good + std::string("\"Bad\"=\"a\0b\"\n\0\0\0\n", 16) + tail},
      {"overlong line", header + good + "\"Long\"=\"" + std::string(3 << 20, 'x') + "\n" + tail},
      {"bad hex",
       header + good + "\"Bad\"=hex:4g,00\n\"Bad2\"=hex:41,,42\n\"Bad3\"=hex:411\n" + tail},
      {"dword digits",
       header + good + "\"Bad\"=dword:123456789\n\"Bad2\"=dword:12x4\n\"Bad3\"=dword:\n" + tail},
      {"absurd lengths", header + good + "\"Bad\"=hex(ffffffffff):00\n\"Bad2\"=hex:" +
                             std::string(1 << 20, ',') + "\n" + tail},
      {"no equals sign", header + good + "\"Bad\":\"x\"\n\"Bad2\" \"y\"\n" + tail},
      {"unknown escape", header + good + "\"Bad\"=\"C:\\dir\"\n" + tail},
      {"unterminated text", header + good + "\"Bad\"=\"open\n" + tail},
      {"hex cut by a section", header + good + "\"Bad\"=hex:41,42,\\\n" + tail},
      {"value before any section", header + "\"Bad\"=\"x\"\n" + good + tail},
      {"comment", header + "; by hand\n" + good + tail},
      {"deletion syntax",
       header + good + "[-HKEY_CURRENT_USER\\Software\\Corvane8\\T]\n\"Bad\"=-\n" + tail},
      {"unclosed section",
       header + good + "[HKEY_CURRENT_USER\\Software\\Corvane8\\T\n\"Bad\"=\"x\"\n" + tail},
      {"truncated in a hex list", header + tail + good + "\"Bad\"=hex:41,42,\\\n  43,"},
      {"truncated in a name", header + tail + good + "\"Ba"},
      // A last line without its line end was cut off, even where what is left reads as a value.
      {"truncated in a dword", header + tail + good + "\"Bad\"=dword:0000"},
      {"truncated in a hex list after a byte", header + tail + good + "\"Bad\"=hex:41,4"},
      {"truncated in a continued hex list", header + tail + good + "\"Bad\"=hex:41,\\\n  42"},
      {"truncated before the line end", header + tail + good + "\"Bad\"=\"whole text\"\r"},
  };
  // Each case gets its own directory, so a .damaged copy from one case cannot satisfy the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path file = dir.write("user.reg", c.bytes);
    Hive hive(file);
    EXPECT_EQ(valueOf(hive, "Software\\Corvane8\\T", "Good"), "dword:1");
    // A damaged value is dropped whole, never read in part.
    EXPECT_EQ(valueOf(hive, "Software\\Corvane8\\T", "Bad"), "<missing>");
    EXPECT_EQ(valueOf(hive, "Software\\Corvane8\\U", "Later"), "sz:yes");

    // A damaged file does not block writes.
    ASSERT_TRUE(hive.write("Software\\Corvane8\\T", "New", HiveValue::number(2)));
    // The copy holds the old bytes exactly, damage included, and is taken before the rewrite.
    EXPECT_EQ(readFile(file.string() + ".damaged"), c.bytes);
    // The rewrite keeps only what parsed, so the new file reads without loss.
    const HiveDocument rewritten = parseHive(readFile(file));
    EXPECT_TRUE(rewritten.lossless);
    EXPECT_EQ(valueOf(hive, "Software\\Corvane8\\T", "Good"), "dword:1");
    EXPECT_EQ(valueOf(hive, "Software\\Corvane8\\T", "New"), "dword:2");
    EXPECT_EQ(valueOf(hive, "Software\\Corvane8\\U", "Later"), "sz:yes");
  }
}

TEST(HiveDamage, ACleanFileIsRewrittenWithoutACopy) {
  TempDir dir;
  Hive hive(dir / "user.reg");
  ASSERT_TRUE(hive.write(kKey, "A", HiveValue::number(1)));
  ASSERT_TRUE(hive.write(kKey, "B", HiveValue::number(2)));
  EXPECT_FALSE(fs::exists(dir / "user.reg.damaged"));
  // Only the lock file is left beside the hive: no temporary files.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  // The lock file stays beside the hive after the writes finish.
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("user.reg", "user.reg.lock"));
}

TEST(HiveDamage, AFileBeyondTheReadCapReadsUpToItAndIsKeptWholeOnWrite) {
  TempDir dir;
  std::string bytes =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Corvane8\\T]\n\"Good\"=dword:00000001\n";
  // A value that straddles the cap must not be read cut short, even where its cut-off start would
  // read as a whole value: a list of one-digit bytes, cut just after a digit.
  bytes += "\"Straddle\"=hex:1";
  while (bytes.size() < kMaxHiveBytes + 64) bytes += ",1";
  // Digits and commas alternate, so if the last byte within the cap is a comma, one inserted space
  // before "hex:" shifts the list by one and puts a digit there instead.
  if (bytes[kMaxHiveBytes - 1] != '1') bytes.insert(bytes.find("hex:1"), " ");
  ASSERT_EQ(bytes[kMaxHiveBytes - 1], '1');
  // The line end lies beyond the cap, so what is read ends on "…,1" with no line end.
  bytes += "\n";
  const fs::path file = dir.write("user.reg", bytes);
  Hive hive(file);
  EXPECT_EQ(valueOf(hive, "Software\\Corvane8\\T", "Good"), "dword:1");
  // That cut-off start would parse as a whole list, yet it is dropped.
  EXPECT_EQ(valueOf(hive, "Software\\Corvane8\\T", "Straddle"), "<missing>");
  ASSERT_TRUE(hive.write("Software\\Corvane8\\T", "New", HiveValue::number(2)));
  // The damaged copy is the whole file, not just the capped part that was read.
  EXPECT_EQ(fs::file_size(file.string() + ".damaged"), bytes.size());
  EXPECT_EQ(valueOf(hive, "Software\\Corvane8\\T", "Good"), "dword:1");

  // And a write that would make the file too big to read back whole is refused.
  const std::string before = readFile(file);
  // Each byte becomes about three characters of hex ("68,"), so cap/3 bytes plus line wraps and
  // the rest of the file go over the cap.
  EXPECT_FALSE(hive.write(kKey, "Huge", HiveValue::binary(std::string(kMaxHiveBytes / 3, 'h'))));
  EXPECT_EQ(readFile(file), before);
}

// ---------------------------------------------------------------------------------------------
// Failed writes

TEST(HiveWrite, AFolderThatCannotBeMadeFailsTheWrite) {
  TempDir dir;
  // A plain file sits where the hive's folder would have to be made.
  const fs::path blocker = dir.write("plain-file", "not a folder");
  Hive hive(blocker / "Corvane8" / "user.reg");
  EXPECT_FALSE(hive.write(kKey, "A", HiveValue::number(1)));
  // createKey fails the same way as write.
  EXPECT_FALSE(hive.createKey(kKey));
  EXPECT_FALSE(hive.keyExists(kKey));
  // The failed folder creation did not touch the file in its way.
  EXPECT_EQ(readFile(blocker), "not a folder");
}

TEST(HiveWrite, AFailedWriteLeavesTheOldFileUntouched) {
  // Ways for a replacement to fail part way; root may write anywhere, so each blocks a step with
  // something other than permissions.
  const struct {
    // The label shown by SCOPED_TRACE.
    const char* what;
    // Hive bytes to place before the write; empty means no file is created.
    std::string oldBytes;
    // Blocks one step of the replacement without using permissions.
    std::function<void(const TempDir&)> block;
    // The write expected to fail.
    std::function<bool(Hive&)> write;
  } cases[] = {
      {"lock file cannot be opened", "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:00000001\n",
       [](const TempDir& d) { fs::create_directory(d / "user.reg.lock"); },
       [](Hive& h) { return h.write(kKey, "v", HiveValue::number(9)); }},
      {"damaged copy cannot be kept",
       "REGEDIT4\n\ngarbage\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:00000001\n",
       [](const TempDir& d) { d.write("user.reg.damaged/occupied", "x"); },
       [](Hive& h) { return h.write(kKey, "v", HiveValue::number(9)); }},
      {"file grows past the cap", "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:00000001\n",
       [](const TempDir&) {},
       [](Hive& h) {
         // Text of cap bytes, which alone is bigger than the file may grow.
         return h.write(kKey, "v", HiveValue::text(std::string(kMaxHiveBytes, 'x')));
       }},
      {"hive is a folder", "", [](const TempDir& d) { d.write("user.reg/inside", "x"); },
       [](Hive& h) { return h.write(kKey, "v", HiveValue::number(9)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // In the "damaged copy" case the "garbage" line makes the file damaged, so the write has to
    // keep a copy first, which the folder at that path prevents.
    if (!c.oldBytes.empty()) dir.write("user.reg", c.oldBytes);
    c.block(dir);
    Hive hive(dir / "user.reg");
    // The write reports failure in each case.
    EXPECT_FALSE(c.write(hive));
    if (!c.oldBytes.empty()) {
      EXPECT_EQ(readFile(dir / "user.reg"), c.oldBytes);
    }
    // No file with the temporary marker in its name may be left after the failure.
    for (const auto& e : fs::directory_iterator(dir.path()))
      EXPECT_THAT(e.path().filename().string(), Not(HasSubstr(".corvane8-part-")))
          << "temporary left behind";
  }
}

TEST(HiveWrite, AFullDiskLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  Hive hive(dir / "user.reg");
  ASSERT_TRUE(hive.write(kKey, "v", HiveValue::number(1)));
  const std::string before = readFile(dir / "user.reg");
  // A file size limit in a child process stands in for a full disk: write() fails part way.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Without this, going past RLIMIT_FSIZE kills the process with SIGXFSZ instead of failing the
    // write with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    // 100 bytes past the current size; the 4096-byte value written as hex needs far more.
    const rlimit limit{before.size() + 100, before.size() + 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool ok = hive.write(kKey, "big", HiveValue::binary(std::string(4096, 'b')));
    // _exit skips test teardown and exit handlers in the child; status 0 means the failure was
    // reported.
    _exit(ok ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal would not count as a pass.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have reported failure";
  // The parent checks that the file has its old bytes.
  EXPECT_EQ(readFile(dir / "user.reg"), before);
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_THAT(e.path().filename().string(), Not(HasSubstr(".corvane8-part-")));
}

TEST(HiveWrite, AHiveReachedThroughALinkStaysALink) {
  TempDir dir;
  Hive real(dir / "dotfiles" / "user.reg");
  ASSERT_TRUE(real.write(kKey, "v", HiveValue::number(1)));
  fs::create_directories(dir / "config");
  // The hive path in config is a symbolic link to the real file.
  fs::create_symlink(dir / "dotfiles" / "user.reg", dir / "config" / "user.reg");
  Hive linked(dir / "config" / "user.reg");
  // The write goes through the link to its target rather than putting a plain file in place of the
  // link.
  ASSERT_TRUE(linked.write(kKey, "w", HiveValue::number(2)));
  EXPECT_TRUE(fs::is_symlink(dir / "config" / "user.reg"));
  // The Hive on the real path sees the value written through the link.
  EXPECT_EQ(valueOf(real, kKey, "w"), "dword:2");
}

// ---------------------------------------------------------------------------------------------
// Several writers at once

TEST(HiveConcurrency, WritesFromThreadsAndAnotherProcessAllSurvive) {
  TempDir dir;
  const fs::path file = dir / "cfg" / "user.reg";
  constexpr int kThreads = 6;
  constexpr int kWritesEach = 15;
  constexpr int kChildWrites = 30;

  // Fork before any thread starts, so the child inherits no held lock of the allocator.
  int go[2];
  // The child blocks on this pipe until the parent's threads are running, so its writes overlap
  // theirs.
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child closes the write end, so a parent that dies without writing gives end of file.
    close(go[1]);
    char c;
    // No start byte: exit code 3 makes the parent's status check fail.
    if (read(go[0], &c, 1) != 1) _exit(3);
    Hive hive(file);
    int failures = 0;
    for (int i = 0; i < kChildWrites; ++i)
      failures +=
          !hive.write("Software\\Corvane8\\Child", "c" + std::to_string(i), HiveValue::number(i));
    // Exit code 1 if any of the child's writes reported failure.
    _exit(failures == 0 ? 0 : 1);
  }
  // The parent keeps only the write end.
  close(go[0]);

  std::atomic<bool> writing{true};
  std::atomic<int> tornReads{0};
  // Reads the raw file while the others write; any non-empty read that does not parse without loss
  // would show a half-replaced file.
  std::thread reader([&] {
    Hive hive(file);
    while (writing) {
      const std::string text = readFile(file);
      if (!text.empty() && !parseHive(text).lossless) ++tornReads;
      // Also runs Hive's own read path while the writes happen; the result is not needed.
      hive.lookup("Software\\Corvane8\\T0", "v0");
    }
  });
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value, as the loop variable changes before the thread reads it.
    writers.emplace_back([&, t] {
      Hive hive(file);
      for (int i = 0; i < kWritesEach; ++i) {
        // Half to a section of their own, half to one they all share.
        const std::string key =
            i % 2 ? "Software\\Corvane8\\Shared" : "Software\\Corvane8\\T" + std::to_string(t);
        // A write that reports failure adds 1, as bool converts to 0 or 1.
        failures += !hive.write(key, "v" + std::to_string(t) + "_" + std::to_string(i),
                                HiveValue::text(std::to_string(t * 1000 + i)));
      }
    });
  }
  // Starts the child only after all writer threads exist.
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  for (auto& w : writers) w.join();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The reader stops only after the threads and the child have finished.
  writing = false;
  reader.join();

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(tornReads, 0);
  // A fresh Hive reads the final file, so each result comes from disk.
  const Hive hive(file);
  // Odd i goes to Shared: 7 names from each of 6 threads, 42 in all; even i, 8 names, goes to each
  // thread's own key.
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kWritesEach; ++i) {
      const std::string key =
          i % 2 ? "Software\\Corvane8\\Shared" : "Software\\Corvane8\\T" + std::to_string(t);
      EXPECT_EQ(valueOf(hive, key, "v" + std::to_string(t) + "_" + std::to_string(i)),
                "sz:" + std::to_string(t * 1000 + i));
    }
  // All 30 of the child process's values must be present too.
  for (int i = 0; i < kChildWrites; ++i)
    EXPECT_EQ(valueOf(hive, "Software\\Corvane8\\Child", "c" + std::to_string(i)),
              "dword:" + std::to_string(i));
}

// ---------------------------------------------------------------------------------------------

TEST(HivePath, FollowsTheConfigFolderRules) {
  const struct {
    const char* xdg;  // nullptr: unset
    const char* expected;
  } cases[] = {
      {"/xdg/conf", "/xdg/conf/Corvane8/user.reg"},
      {nullptr, "/home/tester/.config/Corvane8/user.reg"},
      {"", "/home/tester/.config/Corvane8/user.reg"},
      {"relative/conf", "/home/tester/.config/Corvane8/user.reg"},
  };
  // HOME is fixed so that every fallback path can be stated in full.
  ScopedEnv home("HOME", "/home/tester");
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg ? c.xdg : "");
    // ScopedEnv only sets a value, so the unset case removes the variable by hand.
    if (!c.xdg) unsetenv("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored in the same way as an unset one, falling
    // back to HOME/.config.
    EXPECT_EQ(Hive::defaultPath(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
  }
}

}  // namespace
}  // namespace corvane8
