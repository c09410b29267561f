/*
 * Builds the print preview's page and prints it. OpenPrintPreview loads the selected file, puts it
 * on the clipboard and lays it out on the printer's page or a locale fallback. LayoutPrintPage
 * sizes and centres the picture, and drawBox paints the miniature into drawing_. placeAt moves the
 * picture after a click, layOutAgain fits the box to a new layout while keeping what was drawn,
 * and Print returns a deferred job that draws the same PrintedPage on the printer or into a PDF.
 */
#include "editing/print_preview.h"

#include "imaging/image_file.h"
#include "platform/replace_file.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace corvane8 {

namespace {

// A picture whose size on the box is at most this many times the box's area is scaled once and
// kept; a bigger one (a tiny page or a huge image) is drawn straight from the image each time,
// so a click never holds a scaled copy far larger than the box.
constexpr qint64 kKeptScaledAreas = 4;

// Only indexed images are converted, to 32-bit RGB; any other format comes back as it was.
QImage opaque(QImage image) {
  if (image.format() == QImage::Format_Indexed8)
    image = image.convertToFormat(QImage::Format_RGB32);
  return image;
}

}  // namespace

bool PrintPageOn(QPagedPaintDevice& device, const PrintedPage& page) {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  if (!page.picture.isNull() && !page.box.isEmpty()) {
    // The painter's origin is the printable area's top-left corner, in device pixels.
    const double s = static_cast<double>(device.width()) / page.box.width();
    const auto onPaper = [s](const QRect& r) {
      return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s);
    };
    // Only the part of the box kept in page_.drawn is printed, and never past the device's
    // printable area.
    const QRectF clip =
        onPaper(page.drawn).intersected(QRectF(0, 0, device.width(), device.height()));
    if (!clip.isEmpty()) {
      painter.setClipRect(clip);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      // The whole placed rect is drawn; the clip crops whatever overhangs.
      painter.drawImage(onPaper(page.placed), page.picture);
    }
  }
  // The result is end()'s, so a failure while finishing the page is reported as well.
  return painter.end();
}

bool WritePagePdf(const QString& path, const QPageLayout& layout, const PrintedPage& page) {
  // Made in memory, then written as a whole through a synced temporary like every saved file.
  QBuffer pdf;
  pdf.open(QIODevice::WriteOnly);
  bool drawn = false;
  {
    QPdfWriter writer(&pdf);
    writer.setCreator(QStringLiteral("Corvane8"));
    writer.setPageLayout(layout);
    drawn = PrintPageOn(writer, page);
  }
  // An empty buffer counts as a failure, just as a failed paint does.
  if (!drawn || pdf.data().isEmpty()) return false;
  const QByteArray& bytes = pdf.data();
  // writeFileSynced returns 0 on success; Replace lets it write over an existing file at the path.
  return writeFileSynced(QFile::encodeName(path).toStdString(),
                         std::string_view(bytes.constData(), std::size_t(bytes.size())),
                         Placing::Replace) == 0;
}

QPageLayout fallbackPage() {
  // US imperial locales get Letter and all others A4, portrait with no margins.
  const QPageSize::PageSizeId id = QLocale().measurementSystem() == QLocale::ImperialUSSystem
                                       ? QPageSize::Letter
                                       : QPageSize::A4;
  return {QPageSize(id), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)};
}

bool PrintPreview::OpenPrintPreview(PrintHost& host, const Settings& settings) {
  const QString path = host.selectedImagePath();
  if (path.isEmpty()) return false;
  const Dib dib = LoadImageDib(path, kScreen, true, settings);
  if (dib.isNull()) return false;
  QImage image = opaque(dib.toImage());
  // If the picture cannot be put on the clipboard, the preview is not opened.
  if (!host.clipboard().setImage(image)) return false;
  page_.picture = std::move(image);
  LayoutPrintPage(host.printer().page().value_or(fallbackPage()));
  return true;
}

void PrintPreview::LayoutPrintPage(const QPageLayout& layout) {
  layout_ = layout;
  const PrintPage page = printPageOf(layout);
  boxRect_ = pageBoxRect(page.orientation);
  page_.box = boxRect_.size();
  const QSize size = pictureSizeOnBox(page_.picture.size(), page);
  page_.placed = QRect(pictureCentredInBox(page_.box, size), size);
  page_.drawn = QRect(QPoint(0, 0), page_.box);
  scaled_ = QImage();
  // Only a scaled size of up to four box areas is kept: a 320×440 box keeps a copy of up to 563200
  // pixels.
  if (!size.isEmpty() && qint64{size.width()} * size.height() <=
                             kKeptScaledAreas * page_.box.width() * page_.box.height())
    scaled_ = page_.picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  drawBox();
}

// Unlike LayoutPrintPage, this keeps the picture's size and place, and copies the old drawing onto
// a white image of the new box size, cropped at its edges.
void PrintPreview::layOutAgain(const QPageLayout& layout) {
  layout_ = layout;
  boxRect_ = pageBoxRect(printPageOf(layout).orientation);
  page_.box = boxRect_.size();
  page_.drawn = page_.drawn.intersected(QRect(QPoint(0, 0), page_.box));
  QImage kept(page_.box, QImage::Format_RGB32);
  kept.fill(Qt::white);
  QPainter p(&kept);
  p.drawImage(0, 0, drawing_);
  p.end();
  drawing_ = std::move(kept);
}

void PrintPreview::placeAt(QPoint at) {
  if (page_.box.isEmpty()) return;
  // Only the position changes; the size from the last layout stays, and the whole box is drawn
  // again.
  page_.placed.moveTopLeft(pictureCentredOn(at, page_.placed.size()));
  page_.drawn = QRect(QPoint(0, 0), page_.box);
  drawBox();
}

void PrintPreview::drawBox() {
  // Cleared to white first, so an empty placement still shows a blank page.
  drawing_ = QImage(page_.box, QImage::Format_RGB32);
  drawing_.fill(Qt::white);
  if (page_.picture.isNull() || page_.placed.isEmpty()) return;
  QPainter p(&drawing_);
  p.setClipRect(page_.drawn);
  // The kept copy is already at the placed size, so it is drawn unscaled; otherwise the original
  // is scaled while it is drawn.
  if (!scaled_.isNull()) {
    p.drawImage(page_.placed.topLeft(), scaled_);
  } else {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(page_.placed, page_.picture);
  }
}

PrintJob PrintPreview::Print(PrintHost& host) const {
  // Copied so that each job below captures the page as it is now.
  const PrintedPage page = page_;
  if (host.printer().page()) {
    std::shared_ptr<QPagedPaintDevice> device = host.printer().open();
    // A printer that fails to open still yields a job, one that reports failure with the
    // not-printed message.
    if (!device) return {[] { return false; }, kNotPrintedMessage};
    return {[device, page] { return PrintPageOn(*device, page); }, kNotPrintedMessage};
  }
  const QString path = host.askPdfInstead(kNoPrinterMessage);
  // An empty path means no PDF was chosen, and a default-constructed job is returned.
  if (path.isEmpty()) return {};
  return {[path, layout = layout_, page] { return WritePagePdf(path, layout, page); },
          kPdfNotWrittenMessage};
}

}  // namespace corvane8
