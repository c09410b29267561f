// "&Copy to clipboard" from the window: the command returns before the image's bytes are made,
// the clipboard then offers only bytes that are ready, and a window closed half-way is safe.

#include "editing/clipboard_copy.h"
#include "editing/clipboard_feed.h"
#include "mainwin/browse_pane.h"
#include "mainwin/edit_link.h"
#include "tests/gui/main_window_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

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

class ClipboardWindow : public MainWindowTest {
 protected:
  // A window showing `name`, a picture of the given size, in the preview.
  std::unique_ptr<Frm_Main> showing(const char* name, int width, int height) {
    showPanes(true, true, false);
    EXPECT_TRUE(quarters(width, height).save(QString::fromStdString((pics_ / name).string())));
    auto w = loadedWindow(pics_.string(), 1);
    w->browse().selectListRow(0);
    w->browse().clickRow(0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->command(QStringLiteral("m_FileCopy"))->isEnabled(); }, 10000));
    return w;
  }
};

TEST_F(ClipboardWindow, TheCopyReturnsAtOnceAndTheClipboardThenOffersOnlyReadyPngBytes) {
  auto w = showing("photo.png", 300, 200);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("before"));

  QTest::keyClick(w->fileList(), Qt::Key_C, Qt::ControlModifier);
  // The bytes are made off the window's thread: until they are ready, the clipboard keeps what it
  // held, so that a program pasting meanwhile is answered at once.
  EXPECT_EQ(clipboard->text(), QStringLiteral("before"));

  const QString png = QString::fromLatin1(kClipboardImageFormat);
  ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard->mimeData()->hasFormat(png); }, 20000));
  // Nothing else is offered: any other image format would be encoded on the window's thread when
  // a program asked for it.
  EXPECT_EQ(clipboard->mimeData()->formats(), QStringList{png});
  const QImage pasted = QImage::fromData(clipboard->mimeData()->data(png), "PNG");
  ASSERT_EQ(pasted.size(), QSize(300, 200));
  EXPECT_EQ(pasted.pixelColor(10, 10), QColor(Qt::red));
  EXPECT_EQ(pasted.pixelColor(290, 10), QColor(Qt::green));
  EXPECT_EQ(pasted.pixelColor(150, 190), QColor(Qt::blue));
  // Within the program the image itself is still there for the asking.
  EXPECT_EQ(clipboard->image().size(), QSize(300, 200));
}

TEST_F(ClipboardWindow, AWindowClosedWhileTheCopyIsMadeSetsNothingAndLeavesNothingRunning) {
  auto w = showing("big.png", 2400, 1600);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("before"));
  QTest::keyClick(w->fileList(), Qt::Key_C, Qt::ControlModifier);
  w.reset();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
  EXPECT_FALSE(clipboard->mimeData()->hasFormat(QString::fromLatin1(kClipboardImageFormat)));
}

}  // namespace
}  // namespace corvane8::test
