/*
 * Tests batch rename, convert and thumbnail export. It first checks the naming rules as plain
 * functions: new names, templates, similar names and start numbers. Then it drives `FileOps`
 * through `FakeHost`, which supplies the main list, current folder and cache folder and records
 * renames and redraws, and `FakePrompts`, which answers questions from a script and collects
 * reports. These tests run over real files in temporary folders. Conversions are brought to their
 * end with `finishRunNow` before results are looked at. Thumbnail caches are committed and
 * released before the dialog reads them. `TaggedRows` repeats the dialog tests for rows whose
 * folders differ from the current one.
 */
#include "batch/batch_run.h"
#include "batch/file_ops.h"
#include "batch/name_template.h"
#include "browser/listing_text.h"
#include "imaging/dib.h"
#include "imaging/image_file.h"
#include "thumbs/cache_file.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace corvane8 {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

// Converts a filesystem path to a `QString` through its narrow string.
QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

// ---- names ----

TEST(BatchNames, TheNameRuleNumbersEveryRowByItsPlace) {
  // `start` is the first number. Each name's index in `names` is passed as its place, so the k-th
  // row gets start + k.
  struct Case {
    const char* what;
    RenameFields fields;
    std::int64_t start;
    std::vector<QString> names;
    std::vector<QString> expected;
  };
  const Case cases[] = {
      {"star and underscore, no number",
       {"*_", "", "", "jpg"},
       0,
       {"a.png", "b.gif"},
       {"a_.jpg", "b_.jpg"}},
      {"wider numbers are not cut",
       {"IMG_", "###", "", "JPG"},
       998,
       {"a.jpg", "b.jpg", "c.jpg", "d.jpg"},
       {"IMG_998.JPG", "IMG_999.JPG", "IMG_1000.JPG", "IMG_1001.JPG"}},
      {"only the first star is the base name",
       {"*-*", "##", "x", "png"},
       7,
       {"one.two.jpg"},
       {"one.two-*07x.png"}},
      {"an empty extension still writes the dot",
       {"n", "#", "", ""},
       1,
       {"a.jpg", "b"},
       {"n1.", "n2."}},
      {"a lone star keeps the base name",
       {"*", "", "", "JPG"},
       0,
       {"holiday.jpeg"},
       {"holiday.JPG"}},
      {"a name without a dot is all base name",
       {"*_", "####", "", "tif"},
       0,
       {"README"},
       {"README_0000.tif"}},
  };
  // "wider numbers are not cut": with start 998 and "###", the third row is 998 + 2 = 1000 and
  // keeps all four digits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<QString> got;
    for (std::size_t k = 0; k < c.names.size(); ++k)
      got.push_back(newNameFor(c.fields, c.names[k], c.start, std::int64_t(k)));
    EXPECT_EQ(got, c.expected);
  }
}

TEST(BatchNames, TemplatesAreReadFromTextAndFromFileNames) {
  // `expected` holds the four fields, the start text with its zero padding, and the template text
  // written back.
  struct Case {
    const char* what;
    bool fromName;  // templateOfName, else parseTemplateText
    QString input;
    RenameTemplate expected;
  };
  const Case cases[] = {
      {"picked template with a suffix",
       false,
       "IMG_##x.JPG",
       {{"IMG_", "##", "x", "JPG"}, "0", "IMG_##x.JPG"}},
      {"template without a number",
       false,
       "holiday.png",
       {{"holiday", "", "", "png"}, "0", "holiday.png"}},
      {"the rightmost run is the number, the last dot the extension",
       false,
       "a#b##c.d.e",
       {{"a#b", "##", "c.d", "e"}, "0", "a#b##c.d.e"}},
      {"template without a dot", false, "x###", {{"x", "###", "", ""}, "0", "x###"}},
      {"camera name", true, "IMG_0012.JPG", {{"IMG_", "####", "", "JPG"}, "0012", "IMG_####.JPG"}},
      {"suffix after the digits",
       true,
       "photo2b.jpeg",
       {{"photo", "#", "b", "jpeg"}, "2", "photo#b.jpeg"}},
      {"no digit", true, "holiday.png", {{"holiday", "", "", "png"}, "0", "holiday.png"}},
      {"digits to the start", true, "0042.jpg", {{"", "####", "", "jpg"}, "0042", "####.jpg"}},
      {"only the rightmost run counts",
       true,
       "2024_07_x.gif",
       {{"2024_", "##", "_x", "gif"}, "07", "2024_##_x.gif"}},
      {"digits in the extension are not looked at",
       true,
       "scan.mp3",
       {{"scan", "", "", "mp3"}, "0", "scan.mp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // `templateOfName` turns the rightmost digit run of a file name into a number format of that
    // width. `parseTemplateText` takes a run of # as the format.
    const RenameTemplate got = c.fromName ? templateOfName(c.input) : parseTemplateText(c.input);
    EXPECT_EQ(got.fields.prefix, c.expected.fields.prefix);
    EXPECT_EQ(got.fields.format, c.expected.fields.format);
    EXPECT_EQ(got.fields.suffix, c.expected.fields.suffix);
    EXPECT_EQ(got.fields.ext, c.expected.fields.ext);
    EXPECT_EQ(got.startFrom, c.expected.startFrom);
    EXPECT_EQ(got.text, c.expected.text);
    // Written back, the fields give the template text they came from (a name without a dot
    // gains the dot every new name has).
    if (c.input.contains(u'.')) {
      EXPECT_EQ(templateTextOf(got.fields), got.text);
    }
  }
}

TEST(BatchNames, SimilarNamesAndTheStartNumberLimit) {
  // Three names start with "img" in some case, and the one expected is "IMG_0099.JPG". A single
  // letter matches case-insensitively too.
  const std::vector<QString> names{"IMG_0001.JPG", "a.jpg", "img_0099.jpg", "IMG_0099.JPG", "b*"};
  EXPECT_EQ(findSimilarName(names, "img"), "IMG_0099.JPG");
  EXPECT_EQ(findSimilarName(names, "A"), "a.jpg");
  EXPECT_EQ(findSimilarName(names, "*"), "");  // a star is a star, not a wildcard
  EXPECT_EQ(findSimilarName(names, ""), "");
  EXPECT_EQ(findSimilarName(names, "zz"), "");

  // A key press in the start field: the text before it, the caret position, the character typed,
  // and whether it is let in.
  struct Key {
    QString text;
    int caret;
    QChar digit;
    bool accepted;
  };
  const Key keys[] = {
      {"100", 3, u'0', true},
      {"1000", 4, u'0', true},
      {"1000", 4, u'1', false},
      {"99999", 0, u'9', true},
      {"12", 2, u'a', false},
      {"", 0, u'0', true},
      {"00000000000000000000", 20, u'1', true},   // worth 1
      {"99999999999999999999", 20, u'1', false},  // too long for any number
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.text.toStdString() + " + " + QString(k.digit).toStdString());
    EXPECT_EQ(startDigitAccepted(k.text, k.caret, k.digit), k.accepted);
  }
  // `spinnerValueOf` reads zero-padded text as its number, stops at `kStartLimit` for overlong
  // digit strings, and gives 0 for empty text.
  EXPECT_EQ(spinnerValueOf("0012"), 12);
  EXPECT_EQ(spinnerValueOf("123456789012345678901234"), kStartLimit);
  EXPECT_EQ(spinnerValueOf(""), 0);
}

// ---- the dialog's logic over a main list and real files ----

class FakeHost : public FileOpsHost {
 public:
  // The main list that `mainRows` returns; `renameMainRow` edits it in place.
  std::vector<MainRow> rows;
  std::string folder;
  QString cache;
  // New names by row tag, one per row the dialog reported as renamed.
  std::map<int, std::string> renamedRows;
  int redraws = 0;
  int toolsEnabled = 0;  // +1 per enable, -1 per disable

  std::vector<MainRow> mainRows() const override { return rows; }
  std::string currentFolder() const override { return folder; }
  QString cacheDir() const override { return cache; }
  Settings settings() const override { return {}; }
  int thumbWidth() const override { return 72; }
  int thumbHeight() const override { return 54; }
  // Besides recording the rename, the row's name is changed, so later `mainRows` calls see the new
  // name.
  void renameMainRow(int tag, const std::string& newName) override {
    renamedRows[tag] = newName;
    for (MainRow& r : rows)
      if (r.tag == tag) r.name = newName;
  }
  void redrawThumbs() override { ++redraws; }
  void enableFileTools(bool enable) override { toolsEnabled += enable ? 1 : -1; }

  // Rows get tags 0, 1, 2… in list order and the current folder as their folder, so a row's tag
  // equals its index.
  void list(const std::vector<std::string>& names, bool selected = true) {
    rows.clear();
    int tag = 0;
    for (const std::string& n : names)
      rows.push_back({n, "1.0 KB", "01/02/2024 10:00", selected, tag++, folder});
  }
};

class FakePrompts : public FileOpsPrompts {
 public:
  std::vector<QString> asked;
  // One answer per question, in the order asked.
  std::vector<bool> answers;  // in turn; Yes when they run out
  std::vector<QString> failures;
  std::vector<QString> invalid;
  QString chosen;

  // The answer is picked by the question's index, so a test scripts a whole run; questions beyond
  // the script get Yes.
  bool askCreateFolder(const QString& folder) override {
    asked.push_back(folder);
    const std::size_t i = asked.size() - 1;
    return i < answers.size() ? answers[i] : true;
  }
  void invalidLocation(const QString& description, const QString& folder) override {
    invalid.push_back(description + "|" + folder);
  }
  void renameFailed(const QString& description) override { failures.push_back(description); }
  QString chooseFolder(const QString&) override { return chosen; }
  // Lines reported as not converted pile up in `leftOut` across runs.
  void notConverted(const QStringList& lines) override { leftOut << lines; }
  QStringList leftOut;
};

class BatchDialog : public ::testing::Test {
 protected:
  // The main list's folder and the cache folder are two separate temporary folders, so cache files
  // never show up among the listed files.
  void SetUp() override {
    test::ensureCoreApplication();
    host.folder = dir.path().string();
    host.cache = qpath(cacheDir.path());
  }
  // First column of every dialog row: the proposed name when renaming, the target folder when
  // converting.
  std::vector<QString> column1() const {
    std::vector<QString> out;
    for (const FileOpsRow& r : ops.rows()) out.push_back(r.column1);
    return out;
  }

  TempDir dir;
  TempDir cacheDir;
  FakeHost host;
  FakePrompts prompts;
  // Declared after `host` and `prompts`, so both exist when `ops` is constructed from them.
  FileOps ops{host, prompts};
};

TEST_F(BatchDialog, OpeningBasesTheTemplateOnTheFirstRowAndFieldsFollow) {
  host.list({"IMG_0012.JPG", "b.jpg", "c.jpg"});
  ASSERT_TRUE(ops.openRename());
  EXPECT_EQ(ops.caption(), "Rename Files");
  // Template and start text come from the first row's name, keeping its four-digit padding.
  EXPECT_EQ(ops.templateText(), "IMG_####.JPG");
  EXPECT_EQ(ops.startText(), "0012");
  // Each row's number is the start plus its place: 12, 13, 14.
  EXPECT_EQ(column1(), (std::vector<QString>{"IMG_0012.JPG", "IMG_0013.JPG", "IMG_0014.JPG"}));
  EXPECT_EQ(ops.matchText(), "IMG_0012.JPG");

  // An empty prefix leaves the proposed names as they were.
  ops.setField(FileOps::Field::Prefix, "");
  EXPECT_EQ(column1(), (std::vector<QString>{"IMG_0012.JPG", "IMG_0013.JPG", "IMG_0014.JPG"}));
  EXPECT_EQ(ops.matchText(), "");

  // Raising the spinner past the format's width widens the format.
  ops.ApplyTemplateText("P##.jpg");
  EXPECT_EQ(ops.startText(), "00");  // "0" written with the template's two digits
  ops.setSpinnerValue(99);
  EXPECT_EQ(ops.startText(), "99");
  ops.setSpinnerValue(100);
  EXPECT_EQ(ops.startText(), "100");
  // 100 needs three digits, so the format grows from ## to ###.
  EXPECT_EQ(ops.fields().format.size(), 3);
  EXPECT_EQ(column1(), (std::vector<QString>{"P100.jpg", "P101.jpg", "P102.jpg"}));

  // A typed number above the limit becomes the limit, also a second time.
  ops.startTextEdited("99999");
  EXPECT_EQ(ops.spinnerValue(), kStartLimit);
  ops.startTextEdited("123456");
  EXPECT_EQ(ops.startText(), "10000");

  // Extensions refuse the dot and are cut to four characters.
  ops.setField(FileOps::Field::Ext, ".jpeg2");
  EXPECT_EQ(ops.fields().ext, "jpeg");
  // Undo takes the proposed names back to the rows' current names.
  ops.undo();
  EXPECT_EQ(column1(), (std::vector<QString>{"IMG_0012.JPG", "b.jpg", "c.jpg"}));
}

TEST_F(BatchDialog, RenameNeverReplacesAFileAndReportsEachFailedRow) {
  // a -> b (taken until the later row renames b), b -> c, gone.jpg (deleted meanwhile),
  // d -> an invalid name, e -> a name with a slash (no moving into a subfolder), f unchecked,
  // same.jpg keeping its name (nothing to do, not a failure).
  for (const char* n : {"a.jpg", "b.jpg", "d.jpg", "e.jpg", "f.jpg", "gone.jpg", "same.jpg"})
    dir.write(n, std::string("content of ") + n);
  dir.write("sub/keep.txt", "x");
  host.list({"a.jpg", "b.jpg", "gone.jpg", "d.jpg", "e.jpg", "f.jpg", "same.jpg"});
  ASSERT_TRUE(ops.openRename());
  // Proposed names in row order; the empty name and "sub/e.jpg" are the two invalid ones.
  const QString targets[] = {"b.jpg", "c.jpg", "g.jpg", "", "sub/e.jpg", "h.jpg", "same.jpg"};
  for (int i = 0; i < 7; ++i) ops.editRow(i, targets[i]);
  ops.setChecked(5, false);
  // Removed after the dialog opened, so this row fails only when the rename runs.
  fs::remove(dir / "gone.jpg");

  ops.ok();

  // The first row failed because b.jpg was still there; the second then renamed b.jpg.
  EXPECT_EQ(readFile(dir / "a.jpg"), "content of a.jpg");
  EXPECT_EQ(readFile(dir / "c.jpg"), "content of b.jpg");
  EXPECT_FALSE(fs::exists(dir / "b.jpg"));
  EXPECT_EQ(readFile(dir / "d.jpg"), "content of d.jpg");
  EXPECT_EQ(readFile(dir / "e.jpg"), "content of e.jpg");
  EXPECT_FALSE(fs::exists(dir / "sub/e.jpg"));
  EXPECT_EQ(readFile(dir / "f.jpg"), "content of f.jpg");
  EXPECT_FALSE(fs::exists(dir / "g.jpg"));
  EXPECT_FALSE(fs::exists(dir / "h.jpg"));
  EXPECT_EQ(readFile(dir / "same.jpg"), "content of same.jpg");
  // One box per failed row: name taken, file gone, two invalid names.
  ASSERT_EQ(prompts.failures.size(), 4u);
  EXPECT_EQ(prompts.failures[0], QString::fromLocal8Bit(std::strerror(EEXIST)));
  EXPECT_EQ(prompts.failures[1], QString::fromLocal8Bit(std::strerror(ENOENT)));
  // Only the renamed row's main-list entry changes.
  EXPECT_EQ(host.renamedRows, (std::map<int, std::string>{{1, "c.jpg"}}));
  // A finished rename hides the dialog, empties its rows and redraws the thumbnails once.
  EXPECT_FALSE(ops.visible());
  EXPECT_TRUE(ops.rows().empty());
  EXPECT_EQ(host.redraws, 1);
}

// The unchecked row still takes its place number, so c.jpg, the third row, becomes pic_3.jpg.
TEST_F(BatchDialog, TheCacheFollowsARenameAndUncheckedRowsStillCountForNumbers) {
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) dir.write(n, n);
  {
    // The cache is filled and released in its own scope before the dialog opens it.
    ThumbCache cache;
    cache.setCacheDir(host.cache);
    ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Renderer));
    ASSERT_TRUE(cache.CreateFolderStorage(FolderKey(qpath(dir.path())), CacheMode::Renderer));
    for (const char* n : {"a.jpg", "c.jpg"})
      cache.WriteThumb(n, reinterpret_cast<const std::uint8_t*>(n), std::strlen(n));
    cache.Commit();
    cache.Release();
  }
  host.list({"a.jpg", "b.jpg", "c.jpg"});
  ASSERT_TRUE(ops.openRename());
  ops.ApplyTemplateText("pic_#.jpg");
  ops.setSpinnerValue(1);
  ops.setChecked(1, false);
  ops.ok();
  EXPECT_TRUE(fs::exists(dir / "pic_1.jpg"));
  EXPECT_TRUE(fs::exists(dir / "b.jpg"));
  EXPECT_TRUE(fs::exists(dir / "pic_3.jpg"));
  // The applied template is kept in the history.
  EXPECT_EQ(ops.templateHistory(), QStringList{"pic_#.jpg"});

  ThumbCache cache;
  cache.setCacheDir(host.cache);
  // Opened again in a separate session, to read what the rename left in the cache.
  ASSERT_TRUE(cache.OpenCacheRoot(CacheMode::FastCacheView));
  ASSERT_TRUE(cache.OpenFolderStorage(FolderKey(qpath(dir.path())), CacheMode::FastCacheView));
  const auto bytes = [](const char* s) { return std::vector<std::uint8_t>(s, s + std::strlen(s)); };
  // Each thumbnail's bytes are its old file name, which shows the cache entry moved with the file.
  EXPECT_EQ(cache.ReadThumb("pic_1.jpg", 100), bytes("a.jpg"));
  EXPECT_EQ(cache.ReadThumb("pic_3.jpg", 100), bytes("c.jpg"));
  EXPECT_FALSE(cache.HasThumb("a.jpg"));
  EXPECT_FALSE(cache.HasThumb("c.jpg"));
}

// A 24-bit photo-like picture: a gradient with a few hundred colours.
Dib makePicture(int w, int h) {
  QImage image(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x ^ y) & 0xff));
  return Dib::fromImage(image);
}

void writePicture(const fs::path& p, int w = 40, int h = 30) {
  // ASSERT in a void helper returns from the helper only; the calling test goes on.
  ASSERT_TRUE(SaveImageDib(qpath(p), makePicture(w, h), 24, 90));
}

// Each format choice gets its own output folder and a fresh open of the dialog, with the same
// source picture.
TEST_F(BatchDialog, EveryFormatIsWrittenAndReadsBackWithItsDepth) {
  writePicture(dir / "src.png");
  host.list({"src.png"});
  for (int choice = 0; choice < int(kFormatChoices.size()); ++choice) {
    const FormatChoice& f = kFormatChoices[std::size_t(choice)];
    SCOPED_TRACE(f.caption);
    TempDir out;
    ASSERT_TRUE(ops.openConvert());
    // The caption counts the listed rows.
    EXPECT_EQ(ops.caption(), "Convert 1 Files");
    EXPECT_FALSE(ops.okEnabled());  // until a format is chosen
    ops.chooseFormat(choice);
    // Only the JPEG choice enables the quality setting.
    EXPECT_EQ(ops.qualityEnabled(), choice == kJpegChoice);
    ops.setLocationText(qpath(out.path()) + "/");  // the trailing slash is dropped
    ops.setHighlighted({0});
    // Only highlighted rows take the location text, so row 0 is highlighted first.
    ops.ApplyLocationToSelected(true);
    ops.ok();
    ops.finishRunNow();
    const fs::path written = out / (std::string("src.") + f.extension);
    ImageInfo info;
    info.path = qpath(written);
    ASSERT_TRUE(ReadImageInfo(info));
    EXPECT_EQ(info.width, 40);
    EXPECT_EQ(info.height, 30);
    EXPECT_EQ(info.depth, f.depth);
    // The row shows the folder without the trailing slash that was typed.
    EXPECT_EQ(ops.rows()[0].column1, qpath(out.path()));
    // New Size is the written file's byte count, formatted as the list formats sizes.
    EXPECT_EQ(ops.rows()[0].newSize,
              sizeText(std::int64_t(fs::file_size(written)), NumberSymbols{}));
    EXPECT_EQ(ops.progressValue(), 1);
    EXPECT_FALSE(ops.okEnabled());
    EXPECT_FALSE(ops.minimizeVisible());
    ops.close();
  }
  EXPECT_EQ(host.toolsEnabled, 0);  // every opening's disable was undone by its Close
}

TEST_F(BatchDialog, ADeclinedFolderSkipsItsRowAndTheOthersAreWritten) {
  for (const char* n : {"a.png", "b.png", "c.png"}) writePicture(dir / n);
  host.list({"a.png", "b.png", "c.png"});
  ASSERT_TRUE(ops.openConvert());
  ops.chooseFormat(kJpegChoice);
  ops.editRow(0, qpath(dir / "out1"));
  ops.editRow(1, qpath(dir / "declined"));
  ops.editRow(2, qpath(dir / "out1"));
  // Yes creates out1 at the first question; No refuses "declined". The third row targets out1,
  // which exists by then, so it asks nothing.
  prompts.answers = {true, false};
  ops.ok();
  ops.finishRunNow();
  // out1 was made at the first question; the third row needs none.
  EXPECT_EQ(prompts.asked, (std::vector<QString>{qpath(dir / "out1"), qpath(dir / "declined")}));
  EXPECT_TRUE(fs::exists(dir / "out1/a.jpg"));
  EXPECT_TRUE(fs::exists(dir / "out1/c.jpg"));
  EXPECT_FALSE(fs::exists(dir / "declined"));
  EXPECT_EQ(ops.progressValue(), 3);
  // A skipped row's New Size stays "-".
  EXPECT_EQ(ops.rows()[1].newSize, "-");
  EXPECT_NE(ops.rows()[2].newSize, "-");
}

TEST_F(BatchDialog, ARowThatCouldNotBeWrittenSaysWhy) {
  for (const char* n : {"a.png", "b.png"}) writePicture(dir / n);
  // A plain file where a folder is expected, so writing below it fails with ENOTDIR.
  std::ofstream(dir / "plain") << "a file where a folder is asked for";
  host.list({"a.png", "b.png"});
  ASSERT_TRUE(ops.openConvert());
  ops.chooseFormat(kJpegChoice);
  ops.editRow(0, qpath(dir / "plain"));
  ops.editRow(1, qpath(dir / "out"));
  prompts.answers = {true, true};
  ops.ok();
  ops.finishRunNow();
  // The failed row's New Size holds the system's reason instead of a size.
  EXPECT_EQ(ops.rows()[0].newSize, QString::fromLocal8Bit(std::strerror(ENOTDIR)));
  EXPECT_EQ(ops.rows()[1].newSize,
            sizeText(std::int64_t(fs::file_size(dir / "out/b.jpg")), NumberSymbols{}));
}

TEST_F(BatchDialog, CloseDuringAConversionStopsAfterTheFilesBeingWorkedOn) {
  // Twelve copies of one 800 by 600 picture, so the run is still going when close is called.
  std::vector<std::string> names;
  writePicture(dir / "p0.png", 800, 600);
  for (int i = 0; i < 12; ++i) {
    names.push_back("p" + std::to_string(i) + ".png");
    if (i > 0) fs::copy_file(dir / "p0.png", dir / names.back());
  }
  host.list(names);
  ASSERT_TRUE(ops.openConvert());
  // Choice 1 writes .bmp files, as the directory check below expects.
  ops.chooseFormat(1);
  ops.setLocationText(qpath(dir / "out"));
  ops.setHighlighted({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  ops.ApplyLocationToSelected(true);
  ops.ok();
  EXPECT_TRUE(ops.running());
  ops.close();  // an abort, not a close
  EXPECT_TRUE(ops.visible());
  ops.finishRunNow();
  EXPECT_FALSE(ops.running());
  EXPECT_TRUE(ops.visible());
  EXPECT_FALSE(ops.okEnabled());
  EXPECT_FALSE(ops.minimizeVisible());
  EXPECT_FALSE(ops.progressVisible());
  // Each worker finishes at most the file it had started; nothing half-written is left.
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir / "out")) {
    ++files;
    EXPECT_EQ(e.path().extension(), ".bmp");
    ImageInfo info;
    info.path = qpath(e.path());
    EXPECT_TRUE(ReadImageInfo(info)) << e.path();
  }
  // At most one finished file per worker thread is left by the abort.
  EXPECT_LE(files, std::size_t(ConvertRun::defaultThreads()));
  EXPECT_LT(ops.progressValue(), 12);
  // The rows counted are exactly those with a New Size, in list order.
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(ops.rows()[std::size_t(i)].newSize != "-", i < ops.progressValue()) << i;
  // The dialog works again: a second run converts everything.
  ops.chooseFormat(1);
  ops.ok();
  ops.finishRunNow();
  EXPECT_EQ(ops.progressValue(), 12);
}

TEST(BatchConvert, AFailedWriteLeavesTheExistingFileAndNoTemporary) {
  TempDir dir;
  TempDir cacheDir;
  // The cache holds a thumbnail for same.jpg that the export below will try to write.
  const std::string thumb(3000, 't');  // small enough to sit in a write buffer
  {
    ThumbCache cache;
    cache.setCacheDir(qpath(cacheDir.path()));
    ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Renderer));
    ASSERT_TRUE(cache.CreateFolderStorage(FolderKey(qpath(dir.path())), CacheMode::Renderer));
    cache.WriteThumb("same.jpg", reinterpret_cast<const std::uint8_t*>(thumb.data()), thumb.size());
    cache.Commit();
    cache.Release();
  }
  // Existing export, bitmap and in-place source: each must survive its failed overwrite unchanged.
  dir.write("out/TN-same.jpg", "an earlier export");
  writePicture(dir / "big.png", 200, 200);
  dir.write("big.bmp", "the file that was there");
  // Source and destination are one file: the JPEG is re-encoded in place.
  const fs::path inPlace = dir / "same.jpg";
  writePicture(inPlace, 200, 200);
  const std::string before = readFile(inPlace);

  // The write runs into the file size limit part way (as a full disk would stop it).
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
  // process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Less than either file needs, so each write stops part way.
  small.rlim_cur = std::min<rlim_t>(2048, before.size() / 2);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool bmp = convertFile((dir / "big.png").string(), qpath(dir / "big.bmp"), 24, 80, {});
  const bool jpg = convertFile(inPlace.string(), qpath(inPlace), 24, 100, {});
  const bool exported = exportThumbsToFiles(qpath(cacheDir.path()), dir.path().string(),
                                            {{"same.jpg", qpath(dir / "out/TN-same.jpg")}});
  // Limits and handler are restored before the expectations, so nothing later in the test runs
  // under them.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(bmp);
  EXPECT_FALSE(jpg);
  EXPECT_FALSE(exported);
  EXPECT_EQ(readFile(dir / "out/TN-same.jpg"), "an earlier export");
  EXPECT_EQ(readFile(dir / "big.bmp"), "the file that was there");
  EXPECT_TRUE(readFile(inPlace) == before);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  // Exactly the four names that were there before: no temporary file is left beside the targets.
  EXPECT_EQ(left, (std::vector<std::string>{"big.bmp", "big.png", "out", "same.jpg"}));
  // The output folder still holds only the earlier export.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);

  // Without the limit the same file is re-encoded in place.
  EXPECT_TRUE(convertFile(inPlace.string(), qpath(inPlace), 24, 50, {}));
  EXPECT_FALSE(readFile(inPlace) == before);
}

// The run encodes on its workers and writes on a thread of its own: what it writes must be the very
// bytes SaveImageDib writes for the same picture, and a file it cannot write is reported as not
// written while the others are.
TEST(BatchConvert, TheRunWritesWhatSaveImageDibWritesAndReportsAFailedWrite) {
  TempDir dir;
  writePicture(dir / "src.jpg", 64, 48);
  // The reference picture is loaded the way the run loads its source, at depth 24.
  const Dib picture = LoadImageDib(qpath(dir / "src.jpg"), 24, true, Settings{});
  ASSERT_FALSE(picture.isNull());
  for (const FormatChoice& f : kFormatChoices) {
    SCOPED_TRACE(f.caption);
    const std::string name = std::string("c.") + f.extension;
    // Three jobs from one source, numbered as rows 0 to 2; the middle one targets a folder that
    // does not exist.
    std::vector<ConvertJob> jobs(3);
    for (int i = 0; i < 3; ++i) {
      jobs[std::size_t(i)].row = i;
      jobs[std::size_t(i)].source = (dir / "src.jpg").string();
    }
    jobs[0].destination = qpath(dir / ("out/a" + name));
    jobs[1].destination = qpath(dir / ("missing/" + name));  // no such folder
    jobs[2].destination = qpath(dir / ("out/b" + name));
    // Only out is made, so only job 1 cannot be written.
    fs::create_directories(dir / "out");
    const std::atomic<int> quality{80};
    std::atomic<int> calls{0};
    // Two threads run the jobs. The callback counts one call per finished job and ignores the
    // `kWorkerDone` signal.
    ConvertRun run(std::move(jobs), f.depth, quality, Settings{}, 2,
                   [&](std::size_t i) { calls += i == ConvertRun::kWorkerDone ? 0 : 1; });
    run.wait();
    EXPECT_TRUE(run.idle());
    // One call per job, the failed one included.
    EXPECT_EQ(calls.load(), 3);
    // Reference file for the same depth and quality 80, matching the run's quality.
    ASSERT_TRUE(SaveImageDib(qpath(dir / ("ref" + name)), picture, f.depth, 80));
    const std::string expected = readFile(dir / ("ref" + name));
    for (int i : {0, 2}) {
      const ConvertResult& r = run.result(std::size_t(i));
      EXPECT_TRUE(r.done && r.written) << i;
      EXPECT_EQ(r.size, std::int64_t(expected.size()));
      // Both written outputs must equal the reference byte for byte.
      EXPECT_TRUE(readFile(dir / (std::string(i == 0 ? "out/a" : "out/b") + name)) == expected);
    }
    EXPECT_TRUE(run.result(1).done);
    EXPECT_FALSE(run.result(1).written);
    // The row of a file that could not be written says the system's reason.
    EXPECT_EQ(run.result(1).failure, QString::fromLocal8Bit(std::strerror(ENOENT)));
  }
}

TEST_F(BatchDialog, ExportWritesTheHighlightedRowsThumbnailsUnderTheirNewNames) {
  const std::string thumbA(1500, 'a');
  {
    ThumbCache cache;
    cache.setCacheDir(host.cache);
    ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Renderer));
    ASSERT_TRUE(cache.CreateFolderStorage(FolderKey(qpath(dir.path())), CacheMode::Renderer));
    cache.WriteThumb("IMG_0012.JPG", reinterpret_cast<const std::uint8_t*>(thumbA.data()),
                     thumbA.size());
    cache.WriteThumb("DSC_5.jpg", reinterpret_cast<const std::uint8_t*>("dd"), 2);
    cache.Commit();
    cache.Release();
  }
  // The rows start unselected.
  host.list({"IMG_0012.JPG", "DSC_5.jpg", "nothumb.jpg"}, false);
  ASSERT_TRUE(ops.openThumbExport());
  EXPECT_EQ(ops.caption(), "Export Thumbnails");
  // Proposed names are the row names with TN- in front and the extension shown as .JPG.
  EXPECT_EQ(column1(), (std::vector<QString>{"TN-IMG_0012.JPG", "TN-DSC_5.JPG", "TN-nothumb.JPG"}));
  ops.selectTab("Location");
  // The location starts at the current folder.
  EXPECT_EQ(ops.locationText(), qpath(dir.path()));
  ops.setLocationText(qpath(dir / "exported"));
  // No to creating the exported folder, so the first OK writes nothing.
  prompts.answers = {false};
  ops.ok();  // declined: nothing written, OK enabled again
  EXPECT_TRUE(ops.okEnabled());
  EXPECT_FALSE(fs::exists(dir / "exported"));

  fs::create_directories(dir / "exported");
  std::ofstream(dir / "exported/TN-DSC_5.JPG") << "older file";
  // Row 1 is left out of the highlight, so its older file stays. Row 2 has no cached thumbnail, so
  // nothing is written for it.
  ops.setHighlighted({0, 2});
  ops.ok();
  EXPECT_EQ(readFile(dir / "exported/TN-IMG_0012.JPG"), thumbA);
  EXPECT_FALSE(fs::exists(dir / "exported/TN-nothumb.JPG"));
  EXPECT_EQ(readFile(dir / "exported/TN-DSC_5.JPG"), "older file");  // not highlighted
  // The exported row shows the thumbnail's 1,500 bytes; the row without a thumbnail keeps the
  // list's size text.
  EXPECT_EQ(ops.rows()[0].sizeText, "1,500");
  EXPECT_EQ(ops.rows()[2].sizeText, "1.0 KB");
  EXPECT_FALSE(ops.okEnabled());
  EXPECT_TRUE(ops.visible());
}

// ---- rows of the tagged list: files of one name in several folders ----

// The tagged list shows A/same.jpg and B/same.jpg while the current folder C has a same.jpg of
// its own: every run reaches the rows' own files, and C's is never touched.
class TaggedRows : public BatchDialog {
 protected:
  // The current folder is C, while the two listed same.jpg rows belong to A and B, tagged 0 and 1.
  void SetUp() override {
    BatchDialog::SetUp();
    host.folder = (dir / "C").string();
    host.rows.push_back({"same.jpg", "1.0 KB", "date", true, 0, (dir / "A").string()});
    host.rows.push_back({"same.jpg", "1.0 KB", "date", true, 1, (dir / "B").string()});
    for (const char* f : {"A", "B", "C"}) fs::create_directories(dir / f);
  }
  // The written picture's width tells which source it came from.
  static int widthOf(const fs::path& p) {
    ImageInfo info;
    info.path = qpath(p);
    return ReadImageInfo(info) ? info.width : -1;
  }
  void writeCachedThumbs(const std::string& folder, const std::string& bytes) {
    ThumbCache cache;
    cache.setCacheDir(host.cache);
    // The cache root is opened if it exists and created otherwise, so several folders can be
    // written into one root.
    if (!cache.OpenCacheRoot(CacheMode::Renderer)) {
      ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Renderer));
    }
    ASSERT_TRUE(cache.CreateFolderStorage(FolderKey(qpath(dir / folder)), CacheMode::Renderer));
    cache.WriteThumb("same.jpg", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    cache.Commit();
    cache.Release();
  }
  // Gives an empty vector when the root or the folder's storage is missing.
  std::vector<std::uint8_t> cachedThumb(const std::string& folder, const char* name) {
    ThumbCache cache;
    cache.setCacheDir(host.cache);
    if (!cache.OpenCacheRoot(CacheMode::FastCacheView) ||
        !cache.OpenFolderStorage(FolderKey(qpath(dir / folder)), CacheMode::FastCacheView))
      return {};
    return cache.ReadThumb(name, 100);
  }
};

TEST_F(TaggedRows, RenameRenamesEachFileInItsOwnFolderAndItsFoldersCacheFollows) {
  for (const char* f : {"A", "B", "C"}) dir.write(std::string(f) + "/same.jpg", f);
  writeCachedThumbs("A", "thumb A");
  writeCachedThumbs("C", "thumb C");
  ASSERT_TRUE(ops.openRename());
  // With start 0, the rows become n0.jpg in A and n1.jpg in B.
  ops.ApplyTemplateText("n#.jpg");
  ops.ok();
  EXPECT_TRUE(prompts.failures.empty());
  EXPECT_EQ(readFile(dir / "A/n0.jpg"), "A");
  EXPECT_EQ(readFile(dir / "B/n1.jpg"), "B");
  // C's file of the same name is never touched, and neither is C's cache.
  EXPECT_EQ(readFile(dir / "C/same.jpg"), "C");
  EXPECT_FALSE(fs::exists(dir / "C/n0.jpg"));
  EXPECT_EQ(host.renamedRows, (std::map<int, std::string>{{0, "n0.jpg"}, {1, "n1.jpg"}}));
  const auto bytes = [](const char* s) { return std::vector<std::uint8_t>(s, s + std::strlen(s)); };
  EXPECT_EQ(cachedThumb("A", "n0.jpg"), bytes("thumb A"));
  EXPECT_EQ(cachedThumb("C", "same.jpg"), bytes("thumb C"));
}

TEST_F(TaggedRows, ConvertWritesBesideEachSourceAndNeverOneOutputOverAnother) {
  writePicture(dir / "A/same.jpg", 40, 30);
  writePicture(dir / "B/same.jpg", 24, 16);
  writePicture(dir / "C/same.jpg", 8, 8);
  ASSERT_TRUE(ops.openConvert());
  // Each row targets its own source's folder.
  EXPECT_EQ(column1(), (std::vector<QString>{qpath(dir / "A"), qpath(dir / "B")}));
  ops.chooseFormat(5);  // Png - 24bit
  ops.ok();
  ops.finishRunNow();
  EXPECT_EQ(widthOf(dir / "A/same.png"), 40);
  EXPECT_EQ(widthOf(dir / "B/same.png"), 24);
  EXPECT_FALSE(fs::exists(dir / "C/same.png"));
  EXPECT_TRUE(prompts.leftOut.isEmpty());

  // Both sent to one folder: the first row's file is written, the second row is left out and
  // said so, naming its file and the one written in its place.
  const QString secondRowsSize = ops.rows()[1].newSize;  // from the first run
  ops.chooseFormat(5);
  ops.setLocationText(qpath(dir / "D"));
  ops.setHighlighted({0, 1});
  ops.ApplyLocationToSelected(true);
  ops.ok();
  ops.finishRunNow();
  // Width 40 shows D/same.png came from A's picture.
  EXPECT_EQ(widthOf(dir / "D/same.png"), 40);
  ASSERT_EQ(prompts.leftOut.size(), 1);
  EXPECT_EQ(prompts.leftOut[0], qpath(dir / "B/same.jpg") +
                                    " was not converted: " + qpath(dir / "D/same.png") +
                                    " is written from " + qpath(dir / "A/same.jpg"));
  EXPECT_NE(ops.rows()[0].newSize, "-");
  // The row left out keeps the size from the first run.
  EXPECT_EQ(ops.rows()[1].newSize, secondRowsSize);
  EXPECT_EQ(ops.progressValue(), 2);  // the row left out still counts
}

TEST_F(TaggedRows, ExportReadsEachThumbnailFromItsOwnFoldersCache) {
  writeCachedThumbs("A", "thumb A");
  writeCachedThumbs("B", "thumb B");
  writeCachedThumbs("C", "thumb C");
  ASSERT_TRUE(ops.openThumbExport());
  // Row 1 gets its own target name, so the two exports do not collide in out.
  ops.editRow(1, "TN-b.jpg");
  ops.setLocationText(qpath(dir / "out"));
  ops.setHighlighted({0, 1});
  ops.ok();
  // Each thumbnail comes from its own folder's cache, never from C's.
  EXPECT_EQ(readFile(dir / "out/TN-same.jpg"), "thumb A");
  EXPECT_EQ(readFile(dir / "out/TN-b.jpg"), "thumb B");
}

TEST_F(BatchDialog, ApplyToSelectedSetsAndRestoresLocations) {
  host.list({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
  ASSERT_TRUE(ops.openConvert());
  const QString me = qpath(dir.path());
  ops.setHighlighted({0, 2, 3});
  ops.setLocationText(qpath(dir / "new"));
  prompts.answers = {false};
  // No to creating "new", so Apply is released and the location goes back to the current folder.
  ops.ApplyLocationToSelected(true);  // declined: released, location back to the folder
  EXPECT_FALSE(ops.applyPressed());
  EXPECT_EQ(ops.locationText(), me);
  EXPECT_EQ(column1(), (std::vector<QString>{me, me, me, me}));

  ops.setLocationText(qpath(dir / "new"));
  ops.ApplyLocationToSelected(true);
  EXPECT_TRUE(fs::is_directory(dir / "new"));
  const QString n = qpath(dir / "new");
  // Only highlighted rows 0, 2 and 3 take the new folder.
  EXPECT_EQ(column1(), (std::vector<QString>{n, me, n, n}));
  ops.deleteRow(1);
  // After row 1 is deleted, releasing Apply puts every remaining row back to the current folder.
  ops.ApplyLocationToSelected(false);
  EXPECT_EQ(column1(), (std::vector<QString>{me, me, me}));

  // A folder that cannot be made is reported and the location falls back.
  dir.write("file", "x");
  ops.setLocationText(qpath(dir / "file/sub"));
  ops.ApplyLocationToSelected(true);
  ASSERT_EQ(prompts.invalid.size(), 1u);
  // Each report is the description and the folder joined by a bar.
  EXPECT_TRUE(prompts.invalid[0].endsWith("|" + qpath(dir / "file/sub")));
  EXPECT_EQ(ops.locationText(), me);
}

TEST_F(BatchDialog, TheDimensionLabelRoundsHalvesToEven) {
  // The current size comes from the host's 72 by 54 thumbnails.
  EXPECT_EQ(ops.currentDimensionText(), "72 x 54 pixel");
  EXPECT_EQ(ops.dimensionText(), "54 X 72");
  struct Case {
    int value;
    bool landscape;
    const char* text;
  };
  // The other side is 3/4 of the value in landscape and 4/3 in portrait. 54 gives 40.5, which goes
  // to 40, and 58 gives 43.5, which goes to 44: halves go to the even number. 300 is expected to
  // end at 288, and 10 at 48.
  const Case cases[] = {{72, true, "54 X 72"}, {72, false, "96 X 72"},    {54, true, "40 X 54"},
                        {58, true, "44 X 58"}, {288, false, "384 X 288"}, {300, true, "216 X 288"},
                        {10, true, "36 X 48"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ops.setLandscape(c.landscape);
    ops.setDimension(c.value);
    EXPECT_EQ(ops.dimensionText(), c.text);
  }
}

}  // namespace
}  // namespace corvane8
