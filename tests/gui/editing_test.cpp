// The editing tools in the window: the clipboard copy under the offscreen platform with the
// drawing program's start, and the commands that open the dialogs and save from the preview.

#include "editing/clipboard_copy.h"
#include "editing/frm_crop.h"
#include "editing/frm_imgops.h"
#include "imaging/codec.h"
#include "imaging/image_file.h"
#include "mainwin/edit_link.h"
#include "viewer/fit.h"
#include "tests/gui/main_window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace corvane8::test {
namespace {

// Two gradients and a fine ripple, each channel short of the full range, so that every tool
// (automatic contrast and smoothing included) has something to change.
QRgb rippled(int x, int y, int w, int h) {
  return qRgb(40 + x * 150 / w, 40 + y * 150 / h, 60 + (x * 7 + y * 13) % 100);
}

QImage rippledPicture(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = rippled(x, y, w, h);
  }
  return img;
}

QImage quarters(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(0, 0, w / 2, h / 2, Qt::red);
  p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
  p.fillRect(0, h / 2, w, h - h / 2, Qt::blue);
  return img;
}

class RecordingStarter : public ProgramStarter {
 public:
  bool start(const QString& program, const QStringList& arguments) override {
    calls.emplace_back(program, arguments);
    return true;
  }
  std::vector<std::pair<QString, QStringList>> calls;
};

TEST(ClipboardCopy, TheFullSizeImageIsOnTheClipboardAndTheProgramGetsTheFile) {
  TempDir dir;
  const QString path = QString::fromStdString((dir / "photo.png").string());
  ASSERT_TRUE(quarters(300, 200).save(path, "PNG"));
  Settings settings;
  SystemClipboard clipboard;
  RecordingStarter starter;
  EXPECT_EQ(CopyToClipboard(path, settings, clipboard, starter), CopyOutcome::OnClipboard);
  // The clipboard takes the image once its bytes are made.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboard.feed().busy(); }, 20000));
  const QImage pasted = QGuiApplication::clipboard()->image();
  ASSERT_EQ(pasted.size(), QSize(300, 200));
  EXPECT_EQ(pasted.pixelColor(10, 10), QColor(Qt::red));
  EXPECT_EQ(pasted.pixelColor(290, 10), QColor(Qt::green));
  EXPECT_TRUE(starter.calls.empty());

  settings.DrawingProgram = QStringLiteral("/usr/bin/draw-something");
  EXPECT_EQ(CopyToClipboard(path, settings, clipboard, starter), CopyOutcome::ProgramStarted);
  ASSERT_EQ(starter.calls.size(), 1u);
  EXPECT_EQ(starter.calls[0].first, settings.DrawingProgram);
  EXPECT_EQ(starter.calls[0].second, QStringList{path});

  // An unreadable file changes nothing on the clipboard and starts nothing.
  EXPECT_EQ(CopyToClipboard(QString::fromStdString((dir / "none.png").string()), settings,
                            clipboard, starter),
            CopyOutcome::NotLoaded);
  EXPECT_EQ(starter.calls.size(), 1u);
}

TEST(ClipboardCopy, TheDrawingProgramGetsTheNameAsOneArgumentNeverThroughAShell) {
  TempDir dir;
  // A name a shell would split and run a command from.
  const std::string name = "a b;touch pwned.png";
  const QString path = QString::fromStdString((dir / name).string());
  ASSERT_TRUE(quarters(20, 20).save(path, "PNG"));
  const auto script = dir / "draw.sh";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$(dirname \"$1\")/args\"\n";
  std::filesystem::permissions(script, std::filesystem::perms(0755));
  Settings settings;
  settings.DrawingProgram = QString::fromStdString(script.string());
  SystemClipboard clipboard;
  DetachedStarter starter;
  EXPECT_EQ(CopyToClipboard(path, settings, clipboard, starter), CopyOutcome::ProgramStarted);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(dir / "args"); }, 5000));
  EXPECT_EQ(readFile(dir / "args"), "1|" + (dir / name).string());
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned.png"));

  settings.DrawingProgram = QString::fromStdString((dir / "missing").string());
  EXPECT_EQ(CopyToClipboard(path, settings, clipboard, starter), CopyOutcome::ProgramFailed);
}

class Editing : public MainWindowTest {
 protected:
  // The photo p.png shown in the preview, in Fit Auto or (autoFit false) the first run's Fit
  // Normal at 1X.
  std::unique_ptr<Frm_Main> withPhoto(int width, int height, bool autoFit = true,
                                      const QImage& picture = {}) {
    normalWindow(1000, 700);
    showPanes(true, true, false);
    EXPECT_TRUE((picture.isNull() ? quarters(width, height) : picture)
                    .save(QString::fromStdString((pics_ / "p.png").string())));
    auto w = loadedWindow(pics_.string(), 1);
    if (autoFit) w->command(QStringLiteral("m_ImgFitA"))->trigger();
    w->show();
    QTreeView* list = w->fileList();
    list->selectionModel()->setCurrentIndex(
        list->model()->index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w->browse().ItemClickArmed = true;
    w->browse().itemClick(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->preview().surface().hasSurface(); }, 5000));
    return w;
  }

  // Every change asked for has been worked and shown.
  static bool settled(EditLink& edit) {
    return QTest::qWaitFor([&] { return !edit.adjuster().busy(); }, 120000);
  }

  // The pixel of the shown whole picture at (x, y).
  static QColor shownPixel(Frm_Main& w, int x, int y) {
    const Dib& whole = w.preview().surface().hSourceDib;
    return QColor(whole.toImage().pixel(x, y));
  }
};

class RecordingClipboard : public ImageClipboard {
 public:
  bool setImage(const QImage& image) override {
    images.push_back(image);
    return true;
  }
  std::vector<QImage> images;
};

// A photo over four megapixels in the default view: the preview holds only the part it shows,
// and every tool still works on the whole picture.
TEST_F(Editing, APhotoLargerThanThePreviewHoldsIsEditedWholeInTheDefaultView) {
  auto w = withPhoto(2400, 1800, false, rippledPicture(2400, 1800));
  DisplaySurface& s = w->preview().surface();
  ASSERT_EQ(w->preview().fit(), FitMode::Normal);
  ASSERT_TRUE(s.partial);  // the premise: only the visible part is rendered
  EditLink& edit = w->editing();
  w->command(QStringLiteral("m_EditEffect"))->trigger();
  Frm_ImgOps& ops = edit.adjustments();
  ASSERT_TRUE(ops.isVisible());

  // The turn: the whole picture turns, and the preview shows it turned at 1X.
  ops.findChild<QToolButton*>(QStringLiteral("Btn_Rotate(0)"))->click();
  ASSERT_TRUE(settled(edit));
  EXPECT_EQ(QSize(s.ImageW, s.ImageH), QSize(1800, 2400));
  // The bottom-left corner came to the top left, the top left to the top right.
  EXPECT_EQ(shownPixel(*w, 0, 0), QColor(rippled(0, 1799, 2400, 1800)));
  EXPECT_EQ(shownPixel(*w, 1799, 0), QColor(rippled(0, 0, 2400, 1800)));

  // Each other tool changes the picture shown, none silently does nothing.
  for (const char* tool : {"Btn_Rotate(1)", "Btn_Rotate(2)", "Command1", "Command2"}) {
    SCOPED_TRACE(tool);
    const QImage before = s.hSourceDib.toImage();
    auto* button = ops.findChild<QAbstractButton*>(QString::fromLatin1(tool));
    ASSERT_TRUE(button);
    button->click();
    ASSERT_TRUE(settled(edit));
    EXPECT_NE(s.hSourceDib.toImage(), before);
    EXPECT_EQ(QSize(s.ImageW, s.ImageH), QSize(1800, 2400));
  }
  const QColor beforeLevels = shownPixel(*w, 10, 10);
  ops.slider(0)->setValue(60);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !edit.adjuster().busy() && edit.adjuster().brightness() == 60; }, 120000));
  ASSERT_TRUE(settled(edit));
  EXPECT_GT(shownPixel(*w, 10, 10).lightness(), beforeLevels.lightness());
  EXPECT_TRUE(edit.adjuster().changed());

  // The crop dialog opens with the whole picture, and the clipboard takes it as shown.
  w->command(QStringLiteral("m_EditCrop"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit.crop().isVisible(); }, 5000));
  EXPECT_EQ(edit.crop().session().shown().size, QSize(1800, 2400));
  auto clipboard = std::make_unique<RecordingClipboard>();
  RecordingClipboard& copied = *clipboard;
  edit.setClipboard(std::move(clipboard));
  w->command(QStringLiteral("m_FileCopy"))->trigger();
  ASSERT_EQ(copied.images.size(), 1u);
  EXPECT_EQ(copied.images[0].size(), QSize(1800, 2400));

  // "&Reset" shows the photo as decoded again.
  ops.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
  EXPECT_EQ(QSize(s.ImageW, s.ImageH), QSize(2400, 1800));
  EXPECT_FALSE(edit.adjuster().changed());
  EXPECT_EQ(shownPixel(*w, 0, 0), QColor(rippled(0, 0, 2400, 1800)));
}

// A zoom renders the picture again from its whole source: its changes stay, and so does what a
// Save would write.
TEST_F(Editing, AZoomKeepsTheChangesThatASaveWrites) {
  auto w = withPhoto(400, 300, false);
  EditLink& edit = w->editing();
  w->command(QStringLiteral("m_EditEffect"))->trigger();
  edit.adjustments().findChild<QToolButton*>(QStringLiteral("Btn_Rotate(0)"))->click();
  ASSERT_TRUE(settled(edit));
  w->preview().zoomKey(zoomOfDigit(2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->preview().surface().ImageW == 600; }, 5000));
  EXPECT_EQ(w->preview().surface().ImageH, 800);
  EXPECT_TRUE(edit.adjuster().changed());
}

// Save with nothing changed leaves the photo's file as it is: encoding it again would only lose
// quality.
TEST_F(Editing, SaveWithNothingChangedDoesNotEncodeThePhotoAgain) {
  normalWindow(1000, 700);
  showPanes(true, true, false);
  const auto photo = pics_ / "p.jpg";
  ASSERT_TRUE(
      wrjpgfiledib(QString::fromStdString(photo.string()), 90, Dib::fromImage(quarters(300, 200))));
  const std::string before = readFile(photo);
  auto w = loadedWindow(pics_.string(), 1);
  w->show();
  w->browse().clickRow(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->preview().surface().hasSurface(); }, 5000));
  int asked = 0;
  w->editing().setOverwriteQuestion([&](const QString&) {
    ++asked;
    return true;
  });
  w->command(QStringLiteral("m_FileSave"))->trigger();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(readFile(photo), before);
}

// A save that cannot be written names the file and the system's reason, writes nothing, and
// keeps the changes on screen to be saved elsewhere.
TEST_F(Editing, AFailedSaveSaysWhichFileAndWhyAndKeepsTheChanges) {
  auto w = withPhoto(400, 300);
  EditLink& edit = w->editing();
  QStringList warnings;
  edit.setWarningSink([&](const QString& text) { warnings.push_back(text); });
  w->command(QStringLiteral("m_EditEffect"))->trigger();
  edit.adjustments().findChild<QToolButton*>(QStringLiteral("Btn_Rotate(0)"))->click();
  ASSERT_TRUE(settled(edit));
  std::ofstream(pics_ / "plain") << "not a folder";
  const struct {
    std::string name;
    QString reason;
  } cases[] = {
      {"p.tif", QStringLiteral("\".tif\"")},
      {"plain/p.png", QString::fromLocal8Bit(std::strerror(ENOTDIR))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString target = QString::fromStdString((pics_ / c.name).string());
    edit.setSaveDialog([target](QWidget*) -> AskSavePath {
      return [target](const SaveDialogRequest&) { return std::optional<QString>(target); };
    });
    warnings.clear();
    w->command(QStringLiteral("m_FileSaveAs"))->trigger();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(target + QStringLiteral(" could not be written.")))
        << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(c.reason)) << warnings[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(pics_ / c.name));
    EXPECT_TRUE(edit.adjuster().changed());
    EXPECT_EQ(w->preview().surface().hSourceDib.width(), 300);  // still turned
  }
}

TEST_F(Editing, TheCommandsAreOnAndSaveKeepsThePhotosSizeAfterATurn) {
  auto w = withPhoto(1600, 1200);
  for (const char* key : {"m_EditCrop", "m_EditEffect", "m_FileSave", "m_FileSaveAs", "m_FileCopy"})
    EXPECT_TRUE(w->command(QString::fromLatin1(key))->isEnabled()) << key;
  const DisplaySurface& s = w->preview().surface();
  ASSERT_LT(s.ImageW, 1600);  // the preview shows it reduced

  EditLink& edit = w->editing();
  QStringList asked;
  edit.setOverwriteQuestion([&](const QString& p) {
    asked.push_back(p);
    return true;
  });
  w->command(QStringLiteral("m_EditEffect"))->trigger();
  Frm_ImgOps& ops = edit.adjustments();
  ASSERT_TRUE(ops.isVisible());
  ops.findChild<QToolButton*>(QStringLiteral("Btn_Rotate(0)"))->click();
  ASSERT_TRUE(settled(edit));
  // The turned picture is fitted to the pane again.
  int fittedW = 0, fittedH = 0;
  ComputeFit(FitMode::Auto, 1200, 1600, s.PaneW, s.PaneH, fittedW, fittedH);
  EXPECT_EQ(QSize(s.ImageW, s.ImageH), QSize(fittedW, fittedH));
  ops.findChild<QPushButton*>(QStringLiteral("Btn_Apply"))->click();
  ASSERT_EQ(asked.size(), 1);
  ImageInfo info;
  info.path = QString::fromStdString((pics_ / "p.png").string());
  ASSERT_TRUE(ReadImageInfo(info));
  EXPECT_EQ(info.width, 1200);
  EXPECT_EQ(info.height, 1600);

  // The crop dialog shows the whole picture, read again from the file just saved.
  w->command(QStringLiteral("m_EditCrop"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit.crop().isVisible(); }, 5000));
  EXPECT_EQ(edit.crop().session().shown().path, info.path);
  EXPECT_EQ(edit.crop().session().shown().size, QSize(1200, 1600));
}

TEST_F(Editing, TheAdjustmentsDialogSitsAtTheTopRightOfThePictureBase) {
  auto w = withPhoto(400, 300);
  w->command(QStringLiteral("m_EditEffect"))->trigger();
  Frm_ImgOps& ops = w->editing().adjustments();
  const QWidget* base = w->findChild<QWidget*>(QStringLiteral("Pic_Base"));
  ASSERT_TRUE(base);
  const QPoint baseTopRight = base->mapToGlobal(QPoint(base->width(), 0));
  EXPECT_EQ(ops.pos(), QPoint(baseTopRight.x() - Frm_ImgOps::kWidth - 8, baseTopRight.y() + 2));
  // A slider's tip shows its value once it moves; a new image puts it back to 0.
  QSlider* brightness = ops.slider(0);
  brightness->setValue(30);
  EXPECT_EQ(brightness->toolTip(), QStringLiteral("30"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->editing().adjuster().changed(); }, 2000));
  QTest::keyClick(&ops, Qt::Key_Escape);
  EXPECT_FALSE(ops.isVisible());
}

}  // namespace
}  // namespace corvane8::test
