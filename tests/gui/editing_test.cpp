// The editing tools in the window: the clipboard copy under the offscreen platform with the
// drawing program's start, and the commands that open the dialogs and save from the preview.

#include "editing/clipboard_copy.h"
#include "editing/frm_crop.h"
#include "editing/frm_imgops.h"
#include "imaging/image_file.h"
#include "mainwin/edit_link.h"
#include "tests/gui/main_window_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <fstream>

namespace corvane8::test {
namespace {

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
  std::unique_ptr<Frm_Main> withPhoto(int width, int height) {
    normalWindow(1000, 700);
    showPanes(true, true, false);
    EXPECT_TRUE(quarters(width, height).save(QString::fromStdString((pics_ / "p.png").string())));
    auto w = loadedWindow(pics_.string(), 1);
    w->command(QStringLiteral("m_ImgFitA"))->trigger();
    w->show();
    QTreeView* list = w->fileList();
    list->selectionModel()->setCurrentIndex(
        list->model()->index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w->browse().ItemClickArmed = true;
    w->browse().itemClick(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->preview().surface().hasSurface(); }, 3000));
    return w;
  }
};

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
  const QSize before(s.ImageW, s.ImageH);
  ops.findChild<QToolButton*>(QStringLiteral("Btn_Rotate(0)"))->click();
  EXPECT_EQ(QSize(s.ImageH, s.ImageW), before);
  ops.findChild<QPushButton*>(QStringLiteral("Btn_Apply"))->click();
  ASSERT_EQ(asked.size(), 1);
  ImageInfo info;
  info.path = QString::fromStdString((pics_ / "p.png").string());
  ASSERT_TRUE(ReadImageInfo(info));
  EXPECT_EQ(info.width, 1200);
  EXPECT_EQ(info.height, 1600);

  // The crop dialog shows the image as the preview does.
  w->command(QStringLiteral("m_EditCrop"))->trigger();
  EXPECT_TRUE(edit.crop().isVisible());
  EXPECT_EQ(edit.crop().session().shown().path, info.path);
  EXPECT_EQ(edit.crop().session().shown().size, s.surface.size());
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
