// The print preview without a window: the page box and the picture's place and size on it, the
// session's drawing, and the page as it comes out of a PDF file, rasterised by pdftoppm.

#include "editing/print_layout.h"
#include "editing/print_preview.h"
#include "tests/pdf_raster.h"
#include "tests/test_support.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>

#include <gmock/gmock.h>

#include <optional>

namespace corvane8::test {
namespace {

constexpr std::int64_t kLetterWidthTwips = 12240;  // 8.5 inches
constexpr std::int64_t kLetterHeightTwips = 15840;

QPageLayout letter(QPageLayout::Orientation o, double marginPoints = 0) {
  return {QPageSize(QPageSize::Letter), o,
          QMarginsF(marginPoints, marginPoints, marginPoints, marginPoints)};
}

// Vertical stripes, 4 pixels red and 4 blue: fine detail that a print made from the box's few
// hundred pixels would blur.
QImage stripes(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = (x / 4) % 2 == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
  }
  return img;
}

TEST(PrintLayout, TheBoxThePictureSizeAndItsPlaceFollowThePageAndItsScale) {
  struct Case {
    const char* what;
    PrintPage page;
    QSize image;
    QRect box;    // in the window
    double c;     // the print scale
    QRect onBox;  // the picture, centred
  };
  const Case cases[] = {
      // 816 screen pixels / 320: c = 2.55, and 1020 x 765 is 400 x 300, wider than the box.
      {"the 8.5-inch example",
       {kLetterWidthTwips, PageOrientation::Portrait},
       {1020, 765},
       {80, 36, 320, 440},
       2.55,
       {-40, 70, 400, 300}},
      // 1056 / 440 = 2.4: 425 x 318.75 rounds to 425 x 319, centred at 7.5 and 0.5.
      {"landscape uses the box's 440",
       {kLetterHeightTwips, PageOrientation::Landscape},
       {1020, 765},
       {20, 96, 440, 320},
       2.4,
       {8, 0, 425, 319}},
      // c = 2: 5 / 2 = 2.5 goes to 2 and 7 / 2 = 3.5 to 4; (320 - 2) / 2 = 159, (440 - 4) / 2.
      {"halves go to the even side",
       {9600, PageOrientation::Portrait},
       {5, 7},
       {80, 36, 320, 440},
       2.0,
       {159, 218, 2, 4}},
      // c = 1.5: 301 / 1.5 = 200.67 and 3 / 1.5 = 2; (320 - 201) / 2 = 59.5 goes to 60.
      {"an odd margin centres to even",
       {7200, PageOrientation::Portrait},
       {301, 3},
       {80, 36, 320, 440},
       1.5,
       {60, 219, 201, 2}},
      // 11906 twips (A4) is 793.7 pixels, taken as 794.
      {"twips to pixels rounds",
       {11906, PageOrientation::Portrait},
       {794, 397},
       {80, 36, 320, 440},
       794.0 / 320,
       {0, 140, 320, 160}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(pageBoxRect(t.page.orientation), t.box);
    EXPECT_DOUBLE_EQ(printScale(t.page), t.c);
    const QSize size = pictureSizeOnBox(t.image, t.page);
    EXPECT_EQ(QRect(pictureCentredInBox(t.box.size(), size), size), t.onBox);
  }
}

TEST(PrintLayout, APageWidthIsThePaperAsOrientedAndAClickCentresThePicture) {
  EXPECT_EQ(printPageOf(letter(QPageLayout::Portrait, 36)).widthTwips, kLetterWidthTwips);
  EXPECT_EQ(printPageOf(letter(QPageLayout::Landscape)).widthTwips, kLetterHeightTwips);
  EXPECT_EQ(printPageOf(letter(QPageLayout::Landscape)).orientation, PageOrientation::Landscape);
  // 595.28 points.
  EXPECT_EQ(
      printPageOf(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {})).widthTwips,
      11906);

  // At (x − d / 2, y − e / 2), halves to even: 101 − 200.5 = −99.5 gives −100.
  EXPECT_EQ(pictureCentredOn({101, 50}, {401, 300}), QPoint(-100, -100));
  EXPECT_EQ(pictureCentredOn({100, 50}, {401, 301}), QPoint(-100, -100));
  EXPECT_EQ(pictureCentredOn({3, 3}, {400, 300}), QPoint(-197, -147));
}

class FakeClipboard : public ImageClipboard {
 public:
  bool setImage(const QImage& image) override {
    if (refuse) return false;
    held = image;
    return true;
  }
  QImage held;
  bool refuse = false;
};

// A printer whose documents are PDF files, or no printer at all.
class FakePrinter : public PagePrinter {
 public:
  std::optional<QPageLayout> page() override { return layout; }
  std::unique_ptr<QPagedPaintDevice> open() override {
    if (!layout || !opens) return nullptr;
    auto writer = std::make_unique<QPdfWriter>(file);
    writer->setPageLayout(*layout);
    return writer;
  }
  std::optional<QPageLayout> layout;
  QString file;
  bool opens = true;
};

class FakeHost : public PrintHost {
 public:
  QString selectedImagePath() const override { return selected; }
  ImageClipboard& clipboard() override { return clip; }
  PagePrinter& printer() override { return print; }
  QString askPdfInstead(const QString& message) override {
    asked.push_back(message);
    return pdfAnswer;
  }
  void inform(const QString& text) override { told.push_back(text); }

  QString selected;
  FakeClipboard clip;
  FakePrinter print;
  QString pdfAnswer;
  std::vector<QString> asked;
  std::vector<QString> told;
};

bool isRed(QRgb c) { return qRed(c) > 150 && qBlue(c) < 100; }

TEST(PrintPreviewSession, OpeningPutsTheWholeImageOnTheClipboardAndLaysItOutOnThePrintersPage) {
  TempDir dir;
  const QString path = QString::fromStdString((dir / "wide.png").string());
  ASSERT_TRUE(stripes(1020, 765).save(path));
  Settings settings;
  FakeHost host;
  PrintPreview preview;

  // No selected row, a file that gives no image, a clipboard that refuses it: nothing happens.
  EXPECT_FALSE(preview.OpenPrintPreview(host, settings));
  host.selected = QString::fromStdString((dir / "missing.png").string());
  EXPECT_FALSE(preview.OpenPrintPreview(host, settings));
  host.selected = path;
  host.clip.refuse = true;
  EXPECT_FALSE(preview.OpenPrintPreview(host, settings));
  EXPECT_TRUE(preview.PrintImage().isNull());

  host.clip.refuse = false;
  host.print.layout = letter(QPageLayout::Portrait);
  ASSERT_TRUE(preview.OpenPrintPreview(host, settings));
  EXPECT_EQ(host.clip.held.size(), QSize(1020, 765));
  EXPECT_EQ(preview.PrintImage().size(), QSize(1020, 765));
  EXPECT_EQ(preview.boxRect(), QRect(80, 36, 320, 440));
  EXPECT_EQ(preview.printedPage().placed, QRect(-40, 70, 400, 300));
  const QImage& box = preview.boxDrawing();
  ASSERT_EQ(box.size(), QSize(320, 440));
  // Cut at both sides, white above and below.
  EXPECT_TRUE(inked(box.pixel(0, 70)));
  EXPECT_TRUE(inked(box.pixel(319, 369)));
  EXPECT_FALSE(inked(box.pixel(160, 69)));
  EXPECT_FALSE(inked(box.pixel(160, 370)));

  // Without a default printer the preview shows the paper a PDF file would have.
  host.print.layout.reset();
  ASSERT_TRUE(preview.OpenPrintPreview(host, settings));
  EXPECT_EQ(preview.layout().pageSize().id(), fallbackPage().pageSize().id());
}

TEST(PrintPreviewSession, AClickPlacesThePictureAndLayingOutAgainKeepsTheDrawing) {
  PrintPreview preview;
  FakeHost host;
  TempDir dir;
  const QString path = QString::fromStdString((dir / "p.png").string());
  QImage red(1020, 765, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(path));
  host.selected = path;
  host.print.layout = letter(QPageLayout::Portrait);
  ASSERT_TRUE(preview.OpenPrintPreview(host, Settings{}));

  // Near the corner: most of the picture falls outside and is cut off.
  preview.placeAt({10, 20});
  EXPECT_EQ(preview.printedPage().placed, QRect(-190, -130, 400, 300));
  const QImage& box = preview.boxDrawing();
  EXPECT_TRUE(isRed(box.pixel(0, 0)));
  EXPECT_TRUE(isRed(box.pixel(209, 169)));
  EXPECT_FALSE(inked(box.pixel(210, 100)));
  EXPECT_FALSE(inked(box.pixel(100, 170)));

  // Back in the middle, then the printer turned: the box is 440 x 320 and what was drawn stays,
  // cut where the old box ended; the picture is not drawn again.
  preview.placeAt({160, 220});
  preview.layOutAgain(letter(QPageLayout::Landscape));
  EXPECT_EQ(preview.boxRect(), QRect(20, 96, 440, 320));
  EXPECT_EQ(preview.printedPage().placed, QRect(-40, 70, 400, 300));
  EXPECT_EQ(preview.printedPage().drawn, QRect(0, 0, 320, 320));
  EXPECT_EQ(preview.boxDrawing().size(), QSize(440, 320));
  EXPECT_TRUE(isRed(preview.boxDrawing().pixel(319, 100)));
  EXPECT_FALSE(inked(preview.boxDrawing().pixel(330, 100)));
  // A click now draws on the whole new box at the same size.
  preview.placeAt({300, 160});
  EXPECT_EQ(preview.printedPage().placed, QRect(100, 10, 400, 300));
  EXPECT_TRUE(isRed(preview.boxDrawing().pixel(439, 100)));
}

// Runs the print button's work on a preview of a 1020 x 765 stripe image and rasterises the PDF
// at 96 dots per inch, where a screen pixel of the page's width is a pixel of the raster.
struct PrintedRaster {
  QImage raster;
  PrintedPage page;
};

PrintedRaster printAt96(const QPageLayout& layout, QImage image, std::optional<QPoint> click,
                        const TempDir& dir) {
  const QString picture = QString::fromStdString((dir / "picture.png").string());
  EXPECT_TRUE(image.save(picture));
  FakeHost host;
  host.selected = picture;
  host.print.layout = layout;
  host.print.file = QString::fromStdString((dir / "printed.pdf").string());
  PrintPreview preview;
  EXPECT_TRUE(preview.OpenPrintPreview(host, Settings{}));
  if (click) preview.placeAt(*click);
  const PrintJob job = preview.Print(host);
  EXPECT_TRUE(job.run && job.run());
  return {rasterisePdf(host.print.file, 96), preview.printedPage()};
}

TEST(PrintedPage, ThePictureLiesOnPaperWhereThePreviewShowsIt) {
  struct Case {
    const char* what;
    QPageLayout layout;
    QSize image;
    std::optional<QPoint> click;
    QSize paper;  // pixels at 96 dpi
    QRect ink;
  };
  const Case cases[] = {
      // The box (320 wide) spans the 816 pixels: the 400 x 300 picture at (−40, 70) is
      // 1020 x 765 on paper, its own size, at (−102, 178.5), cut at both sides.
      {"portrait, the 8.5-inch example",
       letter(QPageLayout::Portrait),
       {1020, 765},
       {},
       {816, 1056},
       {0, 179, 816, 765}},
      // 440 spans 1056: 425 x 319 at (8, 0) times 2.4.
      {"landscape",
       letter(QPageLayout::Landscape),
       {1020, 765},
       {},
       {1056, 816},
       {19, 0, 1020, 766}},
      // A click at the corner leaves the picture's quarter (200 x 150 on the box).
      {"placed at the corner",
       letter(QPageLayout::Portrait),
       {1020, 765},
       QPoint(0, 0),
       {816, 1056},
       {0, 0, 510, 383}},
      // Half-inch margins: the box spans the 720 printable pixels from (48, 48).
      {"within the printable area",
       letter(QPageLayout::Portrait, 36),
       {1020, 765},
       {},
       {816, 1056},
       {48, 206, 720, 675}},
      // A4 is 794 screen pixels wide: 200 x 100 is 81 x 40 on the box, at (120, 200).
      {"a small picture on A4",
       QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {}),
       {200, 100},
       {},
       {794, 1123},
       {298, 496, 201, 99}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    TempDir dir;
    const PrintedRaster out =
        printAt96(t.layout, stripes(t.image.width(), t.image.height()), t.click, dir);
    ASSERT_FALSE(out.raster.isNull()) << "pdftoppm failed";
    EXPECT_EQ(out.raster.size(), t.paper);
    const QRect ink = inkBox(out.raster);
    EXPECT_NEAR(ink.left(), t.ink.left(), 2);
    EXPECT_NEAR(ink.top(), t.ink.top(), 2);
    EXPECT_NEAR(ink.right(), t.ink.right(), 2);
    EXPECT_NEAR(ink.bottom(), t.ink.bottom(), 2);
  }
}

TEST(PrintedPage, ThePictureIsPrintedFromTheImageNotFromTheBoxsPixels) {
  TempDir dir;
  const PrintedRaster out = printAt96(letter(QPageLayout::Portrait), stripes(1020, 765), {}, dir);
  ASSERT_FALSE(out.raster.isNull()) << "pdftoppm failed";
  // Across the middle, the 4-pixel stripes are still there: some 200 changes between red and
  // blue. Drawn from the box, where a stripe is 1.6 pixels wide, they would be a purple blur.
  const int y = 179 + 765 / 2;
  int changes = 0;
  bool wasRed = isRed(out.raster.pixel(0, y));
  for (int x = 1; x < out.raster.width(); ++x) {
    const bool red = isRed(out.raster.pixel(x, y));
    if (red != wasRed) ++changes;
    wasRed = red;
  }
  EXPECT_GT(changes, 150);
}

TEST(PrintCommand, WithoutAPrinterItSaysSoAndOffersAPdfFile) {
  TempDir dir;
  const QString picture = QString::fromStdString((dir / "picture.png").string());
  ASSERT_TRUE(stripes(300, 200).save(picture));
  FakeHost host;
  host.selected = picture;
  PrintPreview preview;
  ASSERT_TRUE(preview.OpenPrintPreview(host, Settings{}));

  // Declined: nothing to do, nothing written.
  EXPECT_FALSE(preview.Print(host).run);
  ASSERT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(host.asked[0], kNoPrinterMessage);

  // A file chosen (the file dialog asked before an existing one is replaced): the page replaces
  // it whole and no temporary is left.
  const std::filesystem::path pdf = dir / "page.pdf";
  dir.write("page.pdf", "old");
  host.pdfAnswer = QString::fromStdString(pdf.string());
  const PrintJob job = preview.Print(host);
  ASSERT_TRUE(job.run);
  EXPECT_EQ(job.failure, kPdfNotWrittenMessage);
  EXPECT_TRUE(job.run());
  EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");
  const QImage raster = rasterisePdf(host.pdfAnswer, 96);
  ASSERT_FALSE(raster.isNull());
  EXPECT_FALSE(inkBox(raster).isEmpty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            3);  // the picture, the PDF and its raster

  // A folder that is not there: the work fails and tells why.
  host.pdfAnswer = QString::fromStdString((dir / "none" / "page.pdf").string());
  EXPECT_FALSE(preview.Print(host).run());
}

TEST(PrintCommand, APrinterThatWillNotOpenGivesWorkThatFailsWithItsMessage) {
  TempDir dir;
  const QString picture = QString::fromStdString((dir / "picture.png").string());
  ASSERT_TRUE(stripes(30, 20).save(picture));
  FakeHost host;
  host.selected = picture;
  host.print.layout = letter(QPageLayout::Portrait);
  host.print.opens = false;
  PrintPreview preview;
  ASSERT_TRUE(preview.OpenPrintPreview(host, Settings{}));
  const PrintJob job = preview.Print(host);
  ASSERT_TRUE(job.run);
  EXPECT_FALSE(job.run());
  EXPECT_EQ(job.failure, kNotPrintedMessage);
  EXPECT_TRUE(host.asked.empty());
}

}  // namespace
}  // namespace corvane8::test
