// The image adjustments on the shown image, and saving: the changes made again at the file's own
// size, the temporary-file write, the overwrite question, the list rows and the dialog's set-up.

#include "editing/crop_session.h"
#include "editing/image_edits.h"
#include "editing/image_save.h"
#include "imaging/codec.h"
#include "imaging/image_file.h"
#include "imaging/processing.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace corvane8 {
namespace {

using test::readFile;
using test::TempDir;

// A picture with detail in every direction, so that a turn, a mirror or a level change shows.
QImage pattern(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y,
                   qRgb((x * 255) / std::max(w - 1, 1), (y * 255) / std::max(h - 1, 1),
                        ((x + 2 * y) * 7) & 0xff));
  return img;
}

// The window's side of the adjustments: a decoded picture under a handle, which the adjustments
// replace by their whole result. Work runs at once, or waits to be run when `deferred`.
class FakeAdjustHost : public AdjustHost {
 public:
  explicit FakeAdjustHost(const QImage& decoded) { showNew(decoded); }
  // Another file is shown: a new decode with a new handle.
  void showNew(const QImage& decoded) {
    picture = Dib::fromImage(decoded);
    ++handle;
  }
  const Dib& shownPicture() const override { return picture; }
  std::uint64_t shownPictureHandle() const override { return picture.isNull() ? 0 : handle; }
  void showWhole(Dib whole, bool recentre) override {
    picture = std::move(whole);
    shows.push_back(recentre);
  }
  void applyToFile() override { ++applied; }
  void runWork(std::function<void()> work, std::function<void()> done) override {
    if (!deferred) return AdjustHost::runWork(std::move(work), std::move(done));
    queued.emplace_back(std::move(work), std::move(done));
  }
  // Runs the work handed over so far (and what it hands over in turn), in order.
  void runQueued() {
    while (!queued.empty()) {
      auto [work, done] = std::move(queued.front());
      queued.erase(queued.begin());
      work();
      done();
    }
  }
  QImage shown() const { return picture.toImage().convertToFormat(QImage::Format_RGB32); }

  Dib picture;
  std::uint64_t handle = 0;
  std::vector<bool> shows;  // each showWhole, with its recentre flag
  int applied = 0;
  bool deferred = false;
  std::vector<std::pair<std::function<void()>, std::function<void()>>> queued;
};

QImage enhanced(QImage img, int b, int c) {
  VEnhanceBMP(img, b, c, 10, 10, 10);
  return img;
}

// What the shown picture goes through: a Dib holds 24-bit pixels.
QImage asShown(const QImage& img) {
  return Dib::fromImage(img).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(ImageAdjuster, SlidersStartFromTheUnadjustedCopy) {
  const QImage unadjusted = pattern(40, 30);
  FakeAdjustHost host(unadjusted);
  ImageAdjuster a(host);
  // Brightness 40, then auto contrast, then contrast 10: the last step works from the copy, so
  // the automatic contrast is gone.
  a.setLevels(40, 0, 0);
  EXPECT_EQ(host.shown(), asShown(enhanced(unadjusted, 40, 0)));
  a.autoContrast();
  a.setLevels(40, 10, 0);
  EXPECT_EQ(host.shown(), asShown(enhanced(unadjusted, 40, 10)));
  EXPECT_EQ(a.log().shown, (std::vector<EditStep>{{EditKind::Levels, 40, 10, 0}}));
  // Back to all zeros shows the copy again.
  a.setLevels(0, 0, 0);
  EXPECT_EQ(host.shown(), unadjusted);
  EXPECT_FALSE(a.changed());
  // Brightness 10 with contrast -10 is a change, not "nothing".
  a.setLevels(10, -10, 0);
  EXPECT_EQ(host.shown(), asShown(enhanced(unadjusted, 10, -10)));
}

TEST(ImageAdjuster, ATurnThenABrightnessChangeStartsFromTheTurnedCopy) {
  const QImage decoded = pattern(40, 30);
  FakeAdjustHost host(decoded);
  QImage turned = decoded;
  ASSERT_TRUE(RotateDdb90(24, turned));
  ImageAdjuster a(host);
  a.TurnImage(0);
  EXPECT_EQ(host.shown(), turned);
  EXPECT_EQ(host.shows, std::vector<bool>{true});  // a turn centres the view again
  a.setLevels(25, 0, 0);
  EXPECT_EQ(host.shown(), asShown(enhanced(turned, 25, 0)));
  // A mirror applies to the shown image and to the copy alike.
  a.TurnImage(2);
  QImage mirroredCopy = turned;
  ILMirrorBMP(mirroredCopy, 1, 0);
  EXPECT_EQ(a.unadjusted(), mirroredCopy);
  EXPECT_EQ(host.shows, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(a.log().geometry,
            (std::vector<EditStep>{{EditKind::Turn}, {EditKind::MirrorHorizontal}}));
}

TEST(ImageAdjuster, ApplyOnlyAfterAChangeResetShowsTheDecodedPictureAndANewOneDropsTheChanges) {
  const QImage decoded = pattern(20, 20);
  FakeAdjustHost host(decoded);
  ImageAdjuster a(host);
  a.apply();
  EXPECT_EQ(host.applied, 0);
  a.setLevels(30, 0, 0);
  a.apply();
  EXPECT_EQ(host.applied, 1);
  // Reset shows the picture as decoded: nothing is left to apply.
  a.reset();
  EXPECT_EQ(host.shown(), decoded);
  EXPECT_FALSE(a.changed());
  a.apply();
  EXPECT_EQ(host.applied, 1);
  // The same picture rendered again keeps its changes; another file's picture has none.
  a.TurnImage(1);
  EXPECT_TRUE(a.holds(host.handle));
  EXPECT_TRUE(a.changed());
  host.showNew(pattern(20, 20));
  EXPECT_FALSE(a.changed());
  EXPECT_TRUE(a.log().empty());
}

TEST(ImageAdjuster, ChangesAreWorkedOneAtATimeAndALateOneForAnotherPictureIsDropped) {
  const QImage decoded = pattern(40, 30);
  FakeAdjustHost host(decoded);
  host.deferred = true;
  ImageAdjuster a(host);
  // Three steps of a drag while the first is worked: the second is taken over by the third.
  a.setLevels(10, 0, 0);
  a.setLevels(20, 0, 0);
  a.setLevels(30, 0, 0);
  EXPECT_EQ(host.queued.size(), 1u);
  EXPECT_TRUE(a.busy());
  EXPECT_EQ(host.shown(), decoded);  // nothing changes until a result is in
  host.runQueued();
  EXPECT_FALSE(a.busy());
  EXPECT_EQ(host.shows.size(), 2u);
  EXPECT_EQ(host.shown(), asShown(enhanced(decoded, 30, 0)));
  // A turn asked for while a step is worked is made after it, on its result: none is lost.
  a.setLevels(40, 0, 0);
  a.TurnImage(0);
  host.runQueued();
  QImage turned = decoded;
  ASSERT_TRUE(RotateDdb90(24, turned));
  EXPECT_EQ(host.shown().size(), QSize(30, 40));
  EXPECT_EQ(a.log().shown, (std::vector<EditStep>{{EditKind::Levels, 40, 0, 0}, {EditKind::Turn}}));
  // Another picture shown while a step is worked: the step's result is dropped.
  a.setLevels(50, 0, 0);
  const QImage next = pattern(16, 16);
  host.showNew(next);
  a.imageShown();
  host.runQueued();
  EXPECT_EQ(host.shown(), next);
  EXPECT_FALSE(a.changed());
  // Without a decoded picture there is nothing to work on.
  host.picture = Dib();
  a.autoContrast();
  EXPECT_TRUE(host.queued.empty());
  EXPECT_FALSE(a.busy());
}

// ---- saving ----

class FakeSaveHost : public SaveHost {
 public:
  QString currentFolder() const override { return folder; }
  QString shownImagePath() const override { return shown; }
  bool askOverwrite(const QString& path) override {
    asked.push_back(path);
    return overwrite;
  }
  void updateFolderTotals(bool before) override { totals.push_back(before); }
  void listFile(const QString& name) override { listed.push_back(name); }
  void listNewImage(const QString& name, bool select) override {
    newRows.push_back(name);
    selected = select;
  }
  void shownFileReplaced() override { ++replaced; }
  void saveFailed(const QString& path, const QString& reason) override {
    failures.push_back(path + QStringLiteral(": ") + reason);
  }
  QString folder, shown;
  int replaced = 0;
  bool overwrite = true;
  bool selected = false;
  QStringList asked, listed, newRows, failures;
  std::vector<bool> totals;
};

QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// A lossless file of `img`.
void writeBmp(const std::filesystem::path& p, const QImage& img) {
  ASSERT_TRUE(wrbmpfiledib(q(p), 24, Dib::fromImage(img)));
}

QImage loadFull(const std::filesystem::path& p) {
  return LoadImageDib(q(p), kScreen, true, Settings{})
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

std::vector<std::string> namesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveCurrentImage, WritesTheWholeChangedPictureAndNeverAnUnchangedOneOverItsFile) {
  TempDir dir;
  const QImage full = pattern(400, 300);
  writeBmp(dir / "photo.bmp", full);
  FakeSaveHost host;
  host.folder = q(dir.path());
  host.shown = q(dir / "photo.bmp");
  Settings settings;
  ImageSaver saver(host, settings);
  const auto noDialog = [](const SaveDialogRequest&) -> std::optional<QString> {
    ADD_FAILURE() << "Save opens no dialog";
    return std::nullopt;
  };

  // Nothing changed: the file already holds the picture and is not encoded again.
  const std::string before = readFile(dir / "photo.bmp");
  const auto modified = std::filesystem::last_write_time(dir / "photo.bmp");
  saver.SaveCurrentImage(false, {Dib::fromImage(full), false}, noDialog);
  EXPECT_EQ(readFile(dir / "photo.bmp"), before);
  EXPECT_EQ(std::filesystem::last_write_time(dir / "photo.bmp"), modified);
  EXPECT_EQ(host.replaced, 0);
  EXPECT_TRUE(host.failures.isEmpty());

  // The picture, decoded whole, turned and made brighter.
  FakeAdjustHost shown(full);
  ImageAdjuster a(shown);
  a.TurnImage(0);
  a.setLevels(40, 0, 0);
  host.asked.clear();
  saver.SaveCurrentImage(false, {shown.picture, a.changed()}, noDialog);

  ASSERT_EQ(host.asked, QStringList{host.shown});
  QImage expected = full;
  ASSERT_TRUE(RotateDdb90(24, expected));
  VEnhanceBMP(expected, 40, 0, 10, 10, 10);
  const QImage saved = loadFull(dir / "photo.bmp");
  EXPECT_EQ(saved.size(), QSize(300, 400));
  EXPECT_EQ(saved, asShown(expected));
  EXPECT_EQ(host.listed, QStringList{QStringLiteral("photo.bmp")});
  EXPECT_EQ(host.totals, (std::vector<bool>{true, false, true, false}));
  // The changes are in the file now: the window reads it again rather than keep them on top.
  EXPECT_EQ(host.replaced, 1);
}

TEST(SaveCurrentImage, NoKeepsTheFileAndSaveAsElsewhereLeavesTheListAlone) {
  TempDir dir;
  std::filesystem::create_directory(dir / "other");
  writeBmp(dir / "a.bmp", pattern(30, 20));
  const std::string before = readFile(dir / "a.bmp");
  FakeSaveHost host;
  host.folder = q(dir.path());
  host.shown = q(dir / "a.bmp");
  host.overwrite = false;
  Settings settings;
  ImageSaver saver(host, settings);
  QImage turnedImage = pattern(30, 20);
  ASSERT_TRUE(RotateDdb90(24, turnedImage));
  const ShownPicture turned{Dib::fromImage(turnedImage), true};
  saver.SaveCurrentImage(false, turned, {});
  EXPECT_EQ(host.asked.size(), 1);
  EXPECT_EQ(readFile(dir / "a.bmp"), before);
  EXPECT_TRUE(host.listed.isEmpty());

  // Save As: the dialog's set-up, then a new name in another folder is written without a question.
  std::optional<SaveDialogRequest> seen;
  saver.SaveCurrentImage(true, turned,
                         [&](const SaveDialogRequest& request) -> std::optional<QString> {
                           seen = request;
                           return q(dir / "other" / "b.png");
                         });
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->title, QStringLiteral("Save current image as"));
  EXPECT_EQ(seen->folder, host.folder);
  EXPECT_EQ(seen->fileName, QStringLiteral("a.bmp"));
  EXPECT_EQ(seen->defaultSuffix, QStringLiteral("bmp"));
  EXPECT_EQ(seen->filters, saveFilters());
  EXPECT_EQ(seen->selectedFilter, 2);
  EXPECT_EQ(host.asked.size(), 1);
  EXPECT_EQ(loadFull(dir / "other" / "b.png").size(), QSize(20, 30));
  EXPECT_TRUE(host.listed.isEmpty());
  EXPECT_EQ(host.replaced, 0);
  // The next Save As opens where the last one saved.
  saver.SaveCurrentImage(true, turned,
                         [&](const SaveDialogRequest& request) -> std::optional<QString> {
                           seen = request;
                           return std::nullopt;
                         });
  EXPECT_EQ(QDir::cleanPath(seen->folder), QDir::cleanPath(q(dir / "other")));
}

TEST(WriteImageFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  writeBmp(dir / "keep.jpg", pattern(10, 10));  // the bytes do not matter, only that they stay
  const std::string before = readFile(dir / "keep.jpg");
  const Dib image = Dib::fromImage(pattern(50, 40));
  // An encoder that dies half-way through its file, one that reports success but wrote nothing,
  // and one that never gets to write.
  const ImageEncoder halfWritten = [](const QString& path, const QString&, const Dib&, int, int) {
    std::ofstream(path.toStdString()) << "\xff\xd8\xff";
    return false;
  };
  const ImageEncoder empty = [](const QString& path, const QString&, const Dib&, int, int) {
    std::ofstream(path.toStdString());
    return true;
  };
  const ImageEncoder none = [](const QString&, const QString&, const Dib&, int, int) {
    return false;
  };
  for (const ImageEncoder& encoder : {halfWritten, empty, none}) {
    EXPECT_FALSE(writeImageFile(q(dir / "keep.jpg"), image, 24, 85, WriteMode::Replace, encoder));
    EXPECT_EQ(readFile(dir / "keep.jpg"), before);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"keep.jpg"});
  }
  // A new name that turns out to be taken is not replaced either.
  EXPECT_FALSE(writeImageFile(q(dir / "keep.jpg"), image, 24, 85, WriteMode::NewOnly));
  EXPECT_EQ(readFile(dir / "keep.jpg"), before);
  // The real encoder replaces it whole, keeping the file's permissions.
  std::filesystem::permissions(dir / "keep.jpg", std::filesystem::perms(0640));
  EXPECT_TRUE(writeImageFile(q(dir / "keep.jpg"), image, 24, 85, WriteMode::Replace));
  EXPECT_EQ(loadFull(dir / "keep.jpg").size(), QSize(50, 40));
  EXPECT_EQ(std::filesystem::status(dir / "keep.jpg").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"keep.jpg"});
}

// A save that cannot be written says which file and why, and changes nothing: not the file, not
// the list, not the shown picture (which stays changed, to be saved elsewhere).
TEST(SaveCurrentImage, AFailedWriteIsToldWithTheFileAndTheSystemsReason) {
  TempDir dir;
  writeBmp(dir / "a.bmp", pattern(30, 20));
  std::ofstream(dir / "plain") << "a file, not a folder";
  const std::string before = readFile(dir / "a.bmp");
  Settings settings;
  QImage turnedImage = pattern(30, 20);
  ASSERT_TRUE(RotateDdb90(24, turnedImage));
  const ShownPicture turned{Dib::fromImage(turnedImage), true};
  const struct {
    const char* name;  // chosen in the Save As dialog
    QString reason;
  } cases[] = {
      {"a.tif", QStringLiteral("Pictures are not written as \".tif\" files; save as .bmp, .gif, "
                               ".jpg, .pcx or .png.")},
      {"missing/a.png", QString::fromLocal8Bit(std::strerror(ENOENT))},
      {"plain/a.png", QString::fromLocal8Bit(std::strerror(ENOTDIR))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSaveHost host;
    host.folder = q(dir.path());
    host.shown = q(dir / "a.bmp");
    ImageSaver saver(host, settings);
    const QString target = q(dir / c.name);
    saver.SaveCurrentImage(
        true, turned, [&](const SaveDialogRequest&) { return std::optional<QString>(target); });
    EXPECT_EQ(host.failures, QStringList{target + QStringLiteral(": ") + c.reason});
    EXPECT_TRUE(host.listed.isEmpty());
    EXPECT_EQ(host.replaced, 0);
    EXPECT_EQ(host.totals, (std::vector<bool>{true, false}));
  }
  EXPECT_EQ(readFile(dir / "a.bmp"), before);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.bmp", "plain"}));

  // A name taken meanwhile is not replaced by a write meant for a new file.
  const Dib image = Dib::fromImage(pattern(8, 8));
  EXPECT_EQ(writeImageFile(q(dir / "a.bmp"), image, 24, 85, WriteMode::NewOnly).failure,
            QString::fromLocal8Bit(std::strerror(EEXIST)));
  EXPECT_EQ(readFile(dir / "a.bmp"), before);
}

TEST(SaveNewImage, DialogNamesFormatsAndTheNewRow) {
  TempDir dir;
  FakeSaveHost host;
  host.folder = q(dir.path());
  Settings settings;
  ImageSaver saver(host, settings);
  saver.setClock([] { return QDateTime(QDate(2000, 5, 11), QTime(14, 7, 33)); });
  const Dib image = Dib::fromImage(pattern(64, 48));

  std::optional<SaveDialogRequest> seen;
  const auto answer = [&](QString path) {
    return [&, path](const SaveDialogRequest& request) -> std::optional<QString> {
      seen = request;
      return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
  };
  EXPECT_TRUE(saver.SaveNewImage(image, true, NewImageKind::Scan, answer(q(dir / "s.jpg"))));
  EXPECT_EQ(seen->fileName, QStringLiteral("NewScanAt_05-11-2000_14;07;33"));
  EXPECT_EQ(seen->title, QStringLiteral("Save the scanned image as"));
  EXPECT_EQ(seen->defaultSuffix, QStringLiteral("jpg"));
  EXPECT_TRUE(seen->confirmOverwrite);  // the dialog asks before an existing name is replaced
  EXPECT_EQ(host.newRows, QStringList{QStringLiteral("s.jpg")});
  EXPECT_TRUE(host.selected);

  EXPECT_TRUE(saver.SaveNewImage(image, false, NewImageKind::Crop, answer(q(dir / "c.png"))));
  EXPECT_EQ(seen->title, QStringLiteral("Save the cropped image area as"));
  EXPECT_TRUE(seen->fileName.isEmpty());
  EXPECT_EQ(loadFull(dir / "c.png"), image.toImage().convertToFormat(QImage::Format_RGB32));

  // No encoder for tif (nor for an unknown extension), and a cancel: nothing written or listed;
  // the names without an encoder are told.
  EXPECT_FALSE(saver.SaveNewImage(image, false, NewImageKind::Crop, answer(q(dir / "x.tif"))));
  EXPECT_FALSE(saver.SaveNewImage(image, false, NewImageKind::Crop, answer(q(dir / "x.abc"))));
  EXPECT_FALSE(saver.SaveNewImage(image, false, NewImageKind::Crop, answer(QString())));
  EXPECT_FALSE(saver.SaveNewImage(Dib(), false, NewImageKind::Crop, answer(q(dir / "n.png"))));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"c.png", "s.jpg"}));
  EXPECT_EQ(host.newRows.size(), 2);
  ASSERT_EQ(host.failures.size(), 2);
  EXPECT_TRUE(host.failures[0].startsWith(q(dir / "x.tif") + QStringLiteral(": ")));
  EXPECT_TRUE(host.failures[1].contains(QStringLiteral("\".abc\"")));
}

// ---- the crop's area on the image the dialog shows ----

class FakeCropHost : public CropHost {
 public:
  void inform(const QString& text) override { messages.push_back(text); }
  bool saveCroppedArea(const Dib& area) override {
    saved.push_back(area.toImage().convertToFormat(QImage::Format_RGB32));
    return true;
  }
  QStringList messages;
  std::vector<QImage> saved;
};

TEST(CropToFile, CutsTheShownTurnedImageAtFullSizeAndMarksTheArea) {
  TempDir dir;
  const QImage full = pattern(400, 200);
  writeBmp(dir / "wide.bmp", full);
  QImage turned = full;
  ASSERT_TRUE(RotateDdb90(24, turned));  // 200 x 400 as shown

  CropSession s;
  s.synch({q(dir / "wide.bmp"), Dib::fromImage(turned), QSize(200, 400)});
  // Drawn 155 x 311 at (143, 0): the full turned image is 200 x 400, ratios 1.2903 and 1.2862.
  ASSERT_EQ(s.model().imageRect(), QRect(143, 0, 155, 311));
  s.model().setRect({143, 0, 31, 31});
  FakeCropHost host;
  EXPECT_EQ(s.CropToFile(host, Settings{}), CropSession::Result::Saved);
  ASSERT_EQ(host.saved.size(), 1u);
  EXPECT_EQ(host.saved[0], turned.copy(0, 0, 40, 40));
  EXPECT_EQ(s.marks(), std::vector<QRect>{QRect(143, 0, 31, 31)});

  // Too small, and a file that is gone: the messages, nothing saved.
  s.model().setRect({150, 10, 15, 40});
  EXPECT_EQ(s.CropToFile(host, Settings{}), CropSession::Result::SizeRefused);
  s.synch({q(dir / "gone.bmp"), {}, QSize(200, 400)});
  s.model().setRect({150, 10, 40, 40});
  EXPECT_EQ(s.CropToFile(host, Settings{}), CropSession::Result::Error);
  EXPECT_EQ(host.messages, (QStringList{kCropSizeMessage, kCropErrorMessage}));
  EXPECT_EQ(host.saved.size(), 1u);
  EXPECT_TRUE(s.marks().empty());
}

}  // namespace
}  // namespace corvane8
