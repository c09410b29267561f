// "&Print" in the window: the preview window over the selected image, its page box, a click that
// places the picture, and the print itself through QPrinter into a PDF file, rasterised by
// pdftoppm and compared with the preview; without a printer, the message and the PDF file.

#include "editing/frm_print.h"
#include "mainwin/edit_link.h"
#include "mainwin/print_link.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/pdf_raster.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPrinter>
#include <QToolButton>

namespace corvane8::test {
namespace {

QImage stripes(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, (x / 4) % 2 ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
  return img;
}

QPageLayout letter(QPageLayout::Orientation o) {
  return {QPageSize(QPageSize::Letter), o, QMarginsF(0, 0, 0, 0)};
}

// The default printer, printing into a PDF file through QPrinter; or no printer at all.
class PdfPrinter : public PagePrinter {
 public:
  PdfPrinter(std::optional<QPageLayout> layout, QString file)
      : layout_(std::move(layout)), file_(std::move(file)) {}
  std::optional<QPageLayout> page() override { return layout_; }
  std::unique_ptr<QPagedPaintDevice> open() override {
    if (!layout_ || file_.isEmpty()) return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file_);
    printer->setPageLayout(*layout_);
    return printer;
  }

 private:
  std::optional<QPageLayout> layout_;
  QString file_;
};

class PrintPreviewWindow : public MainWindowTest {
 protected:
  std::unique_ptr<Frm_Main> withPicture(const QImage& picture) {
    normalWindow(1000, 700);
    showPanes(true, true, false);
    EXPECT_TRUE(picture.save(QString::fromStdString((pics_ / "p.png").string())));
    auto w = loadedWindow(pics_.string(), 1);
    w->show();
    QTreeView* list = w->fileList();
    list->selectionModel()->setCurrentIndex(
        list->model()->index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w->browse().ItemClickArmed = true;
    w->browse().itemClick(0);
    return w;
  }

  QString file(const char* name) const {
    return QString::fromStdString((dir_.path() / name).string());
  }

  // Prints with Btn_TBar(0) and waits for the print's thread to end.
  static bool printFrom(Frm_Print& f) {
    bool ended = false;
    bool ok = false;
    QObject::connect(&f, &Frm_Print::printed, &f, [&](bool result) {
      ended = true;
      ok = result;
    });
    f.findChild<QToolButton*>(QStringLiteral("Btn_TBar(0)"))->click();
    return QTest::qWaitFor([&] { return ended; }, 30000) && ok;
  }

  static void expectInk(const QString& pdf, QSize paper, QRect ink) {
    const QImage raster = rasterisePdf(pdf, 96);
    ASSERT_FALSE(raster.isNull()) << "pdftoppm failed on " << pdf.toStdString();
    EXPECT_EQ(raster.size(), paper);
    const QRect found = inkBox(raster);
    EXPECT_NEAR(found.left(), ink.left(), 2);
    EXPECT_NEAR(found.top(), ink.top(), 2);
    EXPECT_NEAR(found.right(), ink.right(), 2);
    EXPECT_NEAR(found.bottom(), ink.bottom(), 2);
  }
};

TEST_F(PrintPreviewWindow, ThePreviewWindowAndItsPrintMatchOnPortraitAndLandscapePages) {
  auto w = withPicture(stripes(1020, 765));
  PrintLink& link = w->editing().print();
  link.setPrinter(std::make_unique<PdfPrinter>(letter(QPageLayout::Portrait), file("a.pdf")));
  QAction* command = w->command(QStringLiteral("m_FilePrint"));
  ASSERT_TRUE(command->isEnabled());
  QTest::keyClick(w->fileList(), Qt::Key_P, Qt::ControlModifier);

  Frm_Print* f = link.window();
  ASSERT_TRUE(f && f->isVisible());
  EXPECT_EQ(f->windowTitle(), QStringLiteral("Print Preview"));
  EXPECT_EQ(f->size(), QSize(482, 484));
  EXPECT_TRUE(f->windowFlags() & Qt::Tool);
  EXPECT_EQ(geo(*f, "Shape1"), QRect(0, 28, 480, 455));
  EXPECT_EQ(geo(*f, "Picture1"), QRect(80, 36, 320, 440));
  ASSERT_TRUE(f->findChild<QToolButton*>(QStringLiteral("Btn_TBar(1)")));
  // The image stays on the clipboard at its full size, once its bytes are made.
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return QGuiApplication::clipboard()->image().size() == QSize(1020, 765); }, 20000));

  // The 8.5-inch example: 400 x 300 on the box, 1020 x 765 on paper at 96 dpi, cut at the sides.
  ASSERT_TRUE(printFrom(*f));
  expectInk(file("a.pdf"), {816, 1056}, {0, 179, 816, 765});

  // A click near the box's corner; then the printer turns and the page is laid out again,
  // keeping what was drawn (202 x 152 of the picture in the box's top-left corner, 2.4 times on
  // the landscape paper).
  auto* box = f->findChild<QWidget*>(QStringLiteral("Picture1"));
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(link.preview().printedPage().placed, QRect(-198, -148, 400, 300));
  link.setPrinter(std::make_unique<PdfPrinter>(letter(QPageLayout::Landscape), file("b.pdf")));
  f->findChild<QToolButton*>(QStringLiteral("Btn_TBar(1)"))->click();
  EXPECT_EQ(geo(*f, "Picture1"), QRect(20, 96, 440, 320));
  ASSERT_TRUE(printFrom(*f));
  expectInk(file("b.pdf"), {1056, 816}, {0, 0, 485, 365});

  // Opened again on the landscape printer: 425 x 319 at (8, 0), 2.4 times on paper.
  link.setPrinter(std::make_unique<PdfPrinter>(letter(QPageLayout::Landscape), file("c.pdf")));
  command->trigger();
  EXPECT_EQ(link.window(), f);
  ASSERT_TRUE(printFrom(*f));
  expectInk(file("c.pdf"), {1056, 816}, {19, 0, 1020, 766});
}

TEST_F(PrintPreviewWindow, WithoutAPrinterAMessageOffersThePageAsAPdfFile) {
  auto w = withPicture(stripes(300, 200));
  PrintLink& link = w->editing().print();
  link.setPrinter(std::make_unique<PdfPrinter>(std::nullopt, QString()));
  QStringList asked;
  bool answer = false;
  link.setQuestion([&](const QString& message) {
    asked.push_back(message);
    return answer;
  });
  std::vector<SaveDialogRequest> requests;
  link.setSaveDialog([&](const SaveDialogRequest& r) -> std::optional<QString> {
    requests.push_back(r);
    return file("page.pdf");
  });
  QStringList told;
  link.setInformSink([&](const QString& t) { told.push_back(t); });
  w->command(QStringLiteral("m_FilePrint"))->trigger();
  Frm_Print* f = link.window();
  ASSERT_TRUE(f && f->isVisible());

  // Declined: nothing is written and nothing else is asked.
  f->findChild<QToolButton*>(QStringLiteral("Btn_TBar(0)"))->click();
  EXPECT_EQ(asked, QStringList{kNoPrinterMessage});
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(f->printing());

  // Accepted: the file dialog (which asks before replacing a file) names the picture's PDF.
  answer = true;
  ASSERT_TRUE(printFrom(*f));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].fileName, QStringLiteral("p.pdf"));
  EXPECT_EQ(requests[0].defaultSuffix, QStringLiteral("pdf"));
  EXPECT_TRUE(requests[0].confirmOverwrite);
  const QImage raster = rasterisePdf(file("page.pdf"), 96);
  ASSERT_FALSE(raster.isNull());
  EXPECT_FALSE(inkBox(raster).isEmpty());
  EXPECT_TRUE(told.isEmpty());

  // A printer that cannot be opened: its message, not silence.
  link.setPrinter(std::make_unique<PdfPrinter>(letter(QPageLayout::Portrait), QString()));
  EXPECT_FALSE(printFrom(*f));
  EXPECT_EQ(told, QStringList{kNotPrintedMessage});
}

}  // namespace
}  // namespace corvane8::test
