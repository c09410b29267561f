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

class FakeAdjustHost : public AdjustHost {
 public:
  explicit FakeAdjustHost(QImage shown) {
    surface.surface = std::move(shown);
    surface.ImageW = surface.surface.width();
    surface.ImageH = surface.surface.height();
    rendered = surface.surface;
  }
  DisplaySurface& shownSurface() override { return surface; }
  void repaintShown() override { ++repaints; }
  void renderAfresh() override {
    surface.surface = rendered.copy();
    surface.original = QImage();
    surface.ImageW = rendered.width();
    surface.ImageH = rendered.height();
  }
  void applyToFile(const EditLog& log) override { applied.push_back(log); }

  DisplaySurface surface;
  QImage rendered;
  int repaints = 0;
  std::vector<EditLog> applied;
};

QImage enhanced(QImage img, int b, int c) {
  VEnhanceBMP(img, b, c, 10, 10, 10);
  return img;
}

TEST(ImageAdjuster, SlidersStartFromTheUnadjustedCopy) {
  FakeAdjustHost host(pattern(40, 30));
  const QImage unadjusted = host.rendered;
  ImageAdjuster a(host);
  // Brightness 40, then auto contrast, then contrast 10: the last step works from the copy, so
  // the automatic contrast is gone.
  a.setLevels(40, 0, 0);
  EXPECT_EQ(host.surface.surface, enhanced(unadjusted, 40, 0));
  a.autoContrast();
  a.setLevels(40, 10, 0);
  EXPECT_EQ(host.surface.surface, enhanced(unadjusted, 40, 10));
  EXPECT_EQ(a.log().shown, (std::vector<EditStep>{{EditKind::Levels, 40, 10, 0}}));
  // Back to all zeros shows the copy again.
  a.setLevels(0, 0, 0);
  EXPECT_EQ(host.surface.surface, unadjusted);
  // Brightness 10 with contrast -10 is a change, not "nothing".
  a.setLevels(10, -10, 0);
  EXPECT_EQ(host.surface.surface, enhanced(unadjusted, 10, -10));
}

TEST(ImageAdjuster, ATurnThenABrightnessChangeStartsFromTheTurnedCopy) {
  FakeAdjustHost host(pattern(40, 30));
  QImage turned = host.rendered;
  ASSERT_TRUE(RotateDdb90(24, turned));
  ImageAdjuster a(host);
  a.TurnImage(0);
  EXPECT_EQ(host.surface.ImageW, 30);
  EXPECT_EQ(host.surface.ImageH, 40);
  EXPECT_EQ(host.surface.surface, turned);
  a.setLevels(25, 0, 0);
  EXPECT_EQ(host.surface.surface, enhanced(turned, 25, 0));
  // A mirror applies to the shown image and to the copy alike.
  a.TurnImage(2);
  QImage mirroredCopy = turned;
  ILMirrorBMP(mirroredCopy, 1, 0);
  EXPECT_EQ(host.surface.original, mirroredCopy);
  EXPECT_EQ(a.log().geometry,
            (std::vector<EditStep>{{EditKind::Turn}, {EditKind::MirrorHorizontal}}));
}

TEST(ImageAdjuster, ApplyOnlyAfterAChangeAndANewRenderDropsTheChanges) {
  FakeAdjustHost host(pattern(20, 20));
  ImageAdjuster a(host);
  a.apply();
  EXPECT_TRUE(host.applied.empty());
  a.setLevels(30, 0, 0);
  a.apply();
  ASSERT_EQ(host.applied.size(), 1u);
  // Reset renders afresh: nothing is left to apply.
  a.reset();
  EXPECT_EQ(host.surface.surface, host.rendered);
  EXPECT_FALSE(a.changed());
  a.apply();
  EXPECT_EQ(host.applied.size(), 1u);
  // A render by someone else (a zoom) also leaves the log behind.
  a.setLevels(30, 0, 0);
  host.surface.surface = host.rendered.copy();
  EXPECT_TRUE(a.log().empty());
}

TEST(ImageAdjuster, ASliderStepWorkedElsewhereIsShownOnlyWhenNothingCameInBetween) {
  FakeAdjustHost host(pattern(40, 30));
  const QImage unadjusted = host.rendered;
  ImageAdjuster a(host);
  // Two steps of a drag: the first one's result comes back after the second began.
  const auto first = a.beginLevels(10, 0, 0);
  const auto second = a.beginLevels(20, 0, 0);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(host.surface.surface, unadjusted);  // nothing changes until a result is in
  EXPECT_FALSE(a.finishLevels(*first, ImageAdjuster::runLevels(*first)));
  EXPECT_EQ(host.surface.surface, unadjusted);
  EXPECT_TRUE(a.finishLevels(*second, ImageAdjuster::runLevels(*second)));
  EXPECT_EQ(host.surface.surface, enhanced(unadjusted, 20, 0));
  // A turn while a step is worked: the step's image is of the unturned copy and is dropped.
  const auto third = a.beginLevels(30, 0, 0);
  a.TurnImage(0);
  EXPECT_FALSE(a.finishLevels(*third, ImageAdjuster::runLevels(*third)));
  EXPECT_EQ(host.surface.ImageW, 30);
  // A new render while a step is worked: dropped too.
  const auto fourth = a.beginLevels(40, 0, 0);
  host.renderAfresh();
  EXPECT_FALSE(a.finishLevels(*fourth, ImageAdjuster::runLevels(*fourth)));
  EXPECT_EQ(host.surface.surface, host.rendered);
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
  QString folder, shown;
  int replaced = 0;
  bool overwrite = true;
  bool selected = false;
  QStringList asked, listed, newRows;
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

TEST(SaveCurrentImage, WritesTheFileAtItsOwnSizeWithTheShownChanges) {
  TempDir dir;
  const QImage full = pattern(400, 300);
  writeBmp(dir / "photo.bmp", full);
  FakeSaveHost host;
  host.folder = q(dir.path());
  host.shown = q(dir / "photo.bmp");
  Settings settings;
  ImageSaver saver(host, settings);

  // The preview showed the photo at a quarter of its size, turned it and made it brighter.
  FakeAdjustHost shown(full.scaled(100, 75));
  ImageAdjuster a(shown);
  a.TurnImage(0);
  a.setLevels(40, 0, 0);
  saver.SaveCurrentImage(false, a.log(), [](const SaveDialogRequest&) -> std::optional<QString> {
    ADD_FAILURE() << "Save opens no dialog";
    return std::nullopt;
  });

  ASSERT_EQ(host.asked, QStringList{host.shown});
  QImage expected = full;
  ASSERT_TRUE(RotateDdb90(24, expected));
  VEnhanceBMP(expected, 40, 0, 10, 10, 10);
  const QImage saved = loadFull(dir / "photo.bmp");
  EXPECT_EQ(saved.size(), QSize(300, 400));
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(host.listed, QStringList{QStringLiteral("photo.bmp")});
  EXPECT_EQ(host.totals, (std::vector<bool>{true, false}));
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
  EditLog turned;
  turned.geometry = turned.shown = {{EditKind::Turn}};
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
  saver.SaveCurrentImage(true, {}, [&](const SaveDialogRequest& request) -> std::optional<QString> {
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

  // No encoder for tif (nor for an unknown extension), and a cancel: nothing written or listed.
  EXPECT_FALSE(saver.SaveNewImage(image, false, NewImageKind::Crop, answer(q(dir / "x.tif"))));
  EXPECT_FALSE(saver.SaveNewImage(image, false, NewImageKind::Crop, answer(q(dir / "x.abc"))));
  EXPECT_FALSE(saver.SaveNewImage(image, false, NewImageKind::Crop, answer(QString())));
  EXPECT_FALSE(saver.SaveNewImage(Dib(), false, NewImageKind::Crop, answer(q(dir / "n.png"))));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"c.png", "s.jpg"}));
  EXPECT_EQ(host.newRows.size(), 2);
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

  EditLog log;
  log.geometry = log.shown = {{EditKind::Turn}};
  CropSession s;
  s.synch({q(dir / "wide.bmp"), log, QSize(100, 200)});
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
  s.synch({q(dir / "gone.bmp"), {}, QSize(100, 200)});
  s.model().setRect({150, 10, 40, 40});
  EXPECT_EQ(s.CropToFile(host, Settings{}), CropSession::Result::Error);
  EXPECT_EQ(host.messages, (QStringList{kCropSizeMessage, kCropErrorMessage}));
  EXPECT_EQ(host.saved.size(), 1u);
  EXPECT_TRUE(s.marks().empty());
}

}  // namespace
}  // namespace corvane8
