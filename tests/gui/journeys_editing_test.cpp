// Journeys through the editing tools in the real main window, each judged by the disk: a large
// photo turned and brightened in the first run's view and saved, a crop right after another row
// was selected, and a save into a file system with no room left.

#include "editing/crop_session.h"
#include "editing/frm_crop.h"
#include "editing/frm_imgops.h"
#include "imaging/codec.h"
#include "imaging/image_file.h"
#include "mainwin/edit_link.h"
#include "tests/gui/journey_support.h"
#include "tests/gui/main_window_fixture.h"

#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace corvane8::test {
namespace {

namespace fs = std::filesystem;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

// A photo whose four corners can be told apart after a turn: grey levels short of white, so that
// a brighter picture shows.
constexpr QRgb kTopLeft = 0xff604020, kTopRight = 0xff206040, kBottom = 0xff402060;

void writeCornersJpeg(const fs::path& file, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = y >= h / 2 ? kBottom : x < w / 2 ? kTopLeft : kTopRight;
  }
  ASSERT_TRUE(wrjpgfiledib(qpath(file), 90, Dib::fromImage(img)));
}

// The colour near a pixel of the file, as it is read (JPEG's small errors averaged away by
// taking a point well inside a flat area).
QColor colourAt(const fs::path& file, QPoint at) {
  const Dib dib = LoadImageDib(qpath(file), kScreen, true, Settings{});
  return dib.isNull() ? QColor() : QColor(dib.toImage().pixel(at));
}

class EditingJourney : public MainWindowTest {
 protected:
  // The window on `folder` in the first run's view (Fit Normal at 1X), the preview shown.
  std::unique_ptr<Frm_Main> openOn(const fs::path& folder, int rows) {
    normalWindow(1000, 700);
    showPanes(true, true, false);
    auto w = loadedWindow(folder.string(), rows);
    w->show();
    EditLink& edit = w->editing();
    edit.setWarningSink([this](const QString& text) { warnings.push_back(text); });
    edit.setOverwriteQuestion([this](const QString& path) {
      asked.push_back(path);
      return true;
    });
    return w;
  }

  // Clicks the list row and waits for its picture to be decoded and shown.
  static void showRow(Frm_Main& w, int row) {
    w.browse().clickRow(row);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return w.preview().sourceTagRow() == w.browse().CurSelItem &&
                 !w.preview().surface().hSourceDib.isNull();
        },
        120000));
  }

  static bool settled(EditLink& edit) {
    return QTest::qWaitFor([&] { return !edit.adjuster().busy(); }, 120000);
  }

  static void turnAndBrighten(Frm_Main& w) {
    EditLink& edit = w.editing();
    w.command(QStringLiteral("m_EditEffect"))->trigger();
    Frm_ImgOps& ops = edit.adjustments();
    ASSERT_TRUE(ops.isVisible());
    ops.findChild<QToolButton*>(QStringLiteral("Btn_Rotate(0)"))->click();
    ASSERT_TRUE(settled(edit));
    ops.slider(0)->setValue(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit.adjuster().log().shown.size() == 2; }, 120000));
    ASSERT_TRUE(settled(edit));
  }

  QStringList warnings;
  QStringList asked;
};

TEST_F(EditingJourney, ATwelveMegapixelPhotoTurnedAndBrightenedInTheDefaultViewIsSavedWhole) {
  Journey j(pics_);
  j.step("a 4000 x 3000 photo shown in the first run's view");
  writeCornersJpeg(pics_ / "photo.jpg", 4000, 3000);
  j.resnapshot();
  auto w = openOn(pics_, 1);
  ASSERT_EQ(w->preview().fit(), FitMode::Normal);
  showRow(*w, 0);
  ASSERT_TRUE(w->preview().surface().partial);  // the preview holds only what it shows

  j.step("turn and brightness 50");
  turnAndBrighten(*w);
  EXPECT_TRUE(j.expectDisk({}));  // nothing is written before a save

  j.step("Save, Yes to the overwrite question");
  w->command(QStringLiteral("m_FileSave"))->trigger();
  EXPECT_EQ(asked, QStringList{qpath(pics_ / "photo.jpg")});
  EXPECT_TRUE(warnings.isEmpty());
  EXPECT_TRUE(j.expectDisk({"~ photo.jpg"}));
  ImageInfo info;
  info.path = qpath(pics_ / "photo.jpg");
  ASSERT_TRUE(ReadImageInfo(info));
  EXPECT_EQ(QSize(info.width, info.height), QSize(3000, 4000));
  // Upright as turned: the bottom half is now the left half, the top left corner the top right.
  const QColor left = colourAt(pics_ / "photo.jpg", {700, 2000});
  const QColor topRight = colourAt(pics_ / "photo.jpg", {2800, 500});
  const QColor bottomRight = colourAt(pics_ / "photo.jpg", {2800, 3500});
  // Brighter than each colour it was, with the same order of the channels.
  for (const auto& [seen, was] : {std::pair{left, kBottom}, std::pair{topRight, kTopLeft},
                                  std::pair{bottomRight, kTopRight}}) {
    EXPECT_GT(seen.lightness(), QColor(was).lightness() + 20) << seen.name().toStdString();
    const QColor c(was);
    EXPECT_EQ(seen.red() > seen.blue(), c.red() > c.blue()) << seen.name().toStdString();
    EXPECT_EQ(seen.green() > seen.red(), c.green() > c.red()) << seen.name().toStdString();
  }
  // The saved picture is read again: a second Save has nothing new to write.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->editing().adjuster().changed(); }, 5000));

  j.step("Save again without a change");
  showRow(*w, 0);
  w->command(QStringLiteral("m_FileSave"))->trigger();
  EXPECT_TRUE(j.expectDisk({}));
}

TEST_F(EditingJourney, ACropRightAfterSelectingAnotherRowCutsThatRowsPicture) {
  Journey j(pics_);
  j.step("two large photos of one colour each");
  writeJpeg(pics_ / "a.jpg", 0, {2400, 1800});
  writeJpeg(pics_ / "b.jpg", 1, {2400, 1800});
  j.resnapshot();
  auto w = openOn(pics_, 2);
  showRow(*w, 0);
  EditLink& edit = w->editing();
  edit.setSaveDialog([this](QWidget*) -> AskSavePath {
    return [this](const SaveDialogRequest&) {
      return std::optional<QString>(qpath(pics_ / "area.png"));
    };
  });

  j.step("select b.jpg, then Edit > Crop... at once");
  w->browse().clickRow(1);
  w->command(QStringLiteral("m_EditCrop"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit.crop().isVisible(); }, 120000));
  EXPECT_EQ(edit.crop().session().shown().path, qpath(pics_ / "b.jpg"));
  EXPECT_EQ(edit.crop().session().shown().size, QSize(2400, 1800));

  j.step("&Crop");
  edit.crop().findChild<QPushButton*>(QStringLiteral("Command1"))->click();
  EXPECT_TRUE(warnings.isEmpty());
  EXPECT_TRUE(j.expectDisk({"+ area.png"}));
  EXPECT_EQ(pictureSeed(pics_ / "area.png"), 1);
  ImageInfo info;
  info.path = qpath(pics_ / "area.png");
  ASSERT_TRUE(ReadImageInfo(info));
  // The 100-pixel rectangle, mapped from the picture as the dialog draws it to the file's pixels.
  EXPECT_NEAR(info.width, 100.0 * 2400 / edit.crop().session().model().imageRect().width(), 2);
}

// A small file system of its own, filled to the last block; unmounted at the end.
class FullFileSystem {
 public:
  explicit FullFileSystem(fs::path at) : at_(std::move(at)) {
    fs::create_directories(at_);
    if (::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=1m") != 0) {
      reason_ = std::string("mount of a tmpfs failed: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~FullFileSystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  // Fills what room is left with one file.
  void fill() {
    std::ofstream out(at_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), std::streamsize(block.size()))) {
    }
  }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string reason_;
};

TEST_F(EditingJourney, ASaveIntoAFullFileSystemSaysWhyAndKeepsTheEditsForSaveAsElsewhere) {
  const fs::path full = pics_ / "full";
  FullFileSystem tmpfs(full);
  if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.reason();
  Journey j(pics_);
  j.step("a photo on a file system with no room left");
  writeCornersJpeg(full / "photo.jpg", 1200, 900);
  tmpfs.fill();
  j.resnapshot();
  auto w = openOn(full, 1);
  showRow(*w, 0);
  turnAndBrighten(*w);

  j.step("Save: no room");
  w->command(QStringLiteral("m_FileSave"))->trigger();
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].startsWith(qpath(full / "photo.jpg") + " could not be written."))
      << warnings[0].toStdString();
  EXPECT_TRUE(warnings[0].contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
      << warnings[0].toStdString();
  EXPECT_TRUE(j.expectDisk({}));  // the photo as it was, no temporary left
  EXPECT_TRUE(w->editing().adjuster().changed());

  j.step("Save As into the pictures folder");
  w->editing().setSaveDialog([this](QWidget*) -> AskSavePath {
    return [this](const SaveDialogRequest&) {
      return std::optional<QString>(qpath(pics_ / "saved.jpg"));
    };
  });
  w->command(QStringLiteral("m_FileSaveAs"))->trigger();
  EXPECT_EQ(warnings.size(), 1);
  EXPECT_TRUE(j.expectDisk({"+ saved.jpg"}));
  ImageInfo info;
  info.path = qpath(pics_ / "saved.jpg");
  ASSERT_TRUE(ReadImageInfo(info));
  EXPECT_EQ(QSize(info.width, info.height), QSize(900, 1200));
  EXPECT_GT(colourAt(pics_ / "saved.jpg", {200, 600}).lightness(),
            QColor(kBottom).lightness() + 20);
}

}  // namespace
}  // namespace corvane8::test
