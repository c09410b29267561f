#pragma once
// "Print Preview": the selected image on a miniature page, placed by a click, and the page printed
// on the default printer or, without one, written as a PDF file. The window over it (Frm_Print)
// shows the box's drawing and forwards the clicks and its two buttons; what the preview needs of
// the main window comes through PrintHost.
//
// On paper the page box stands for the printable width of the page: the picture is drawn at the
// same place and the same size relative to the box, from the image itself at the printer's
// resolution, never from the box's few hundred pixels.

#include "base/settings.h"
#include "editing/clipboard_copy.h"
#include "editing/print_layout.h"

#include <QImage>
#include <QPageLayout>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPagedPaintDevice;

namespace corvane8 {

// The default printer: the system's, or a fake in tests.
class PagePrinter {
 public:
  virtual ~PagePrinter() = default;
  // The default printer's page as it is set now; nothing when there is no default printer.
  virtual std::optional<QPageLayout> page() = 0;
  // A device that prints one document on the default printer, or null when it cannot be opened.
  // It is made on the window's thread; painting it and ending the document may run on another.
  virtual std::unique_ptr<QPagedPaintDevice> open() = 0;
};

// What the preview asks of the main window.
class PrintHost {
 public:
  virtual ~PrintHost() = default;
  // The selected file of the list, or empty when no row is selected.
  virtual QString selectedImagePath() const = 0;
  virtual ImageClipboard& clipboard() = 0;
  virtual PagePrinter& printer() = 0;
  // There is no default printer: tells the user so with `message`, which offers a PDF file
  // instead, and gives the file chosen, or empty when the user declines.
  virtual QString askPdfInstead(const QString& message) = 0;
  // An information box with OK.
  virtual void inform(const QString& text) = 0;
};

inline const QString kNoPrinterMessage =
    QStringLiteral("There is no default printer.\nWrite the page to a PDF file instead?");
inline const QString kNotPrintedMessage = QStringLiteral("The page could not be printed.");
inline const QString kPdfNotWrittenMessage = QStringLiteral("The PDF file could not be written.");

// The work of one print: made on the window's thread, safe to run on another; what to tell the
// user when it fails. An empty `run` means there is nothing to do.
struct PrintJob {
  std::function<bool()> run;
  QString failure;
};

// What goes onto the paper.
struct PrintedPage {
  QImage picture;  // the image itself, at its own size; null when the box is blank
  QSize box;       // the page box's size
  QRect placed;    // the picture on the box, which may stand out of it
  QRect drawn;     // the part of the box the picture was drawn into; outside it the page is blank
};

// Draws the page onto a paged device and ends the document: the box stretched over the device's
// printable width (the height in proportion, cut at the printable area), the picture from the
// image at the device's resolution. False when the device will not start or end the document.
bool PrintPageOn(QPagedPaintDevice& device, const PrintedPage& page);
// Writes the page as a one-page PDF file laid out as `layout`, through a temporary beside `path`
// that is renamed over it only after a complete write.
bool WritePagePdf(const QString& path, const QPageLayout& layout, const PrintedPage& page);

// The paper of the preview and of the PDF file when there is no default printer: Letter where
// the locale measures in inches, A4 elsewhere; portrait, the whole sheet printable.
QPageLayout fallbackPage();

class PrintPreview {
 public:
  // Opening: the selected file loaded at its full size and put on the clipboard (where it stays),
  // then laid out on the default printer's page. False, with nothing changed, when no row is
  // selected, the file gives no image or the clipboard refuses it.
  bool OpenPrintPreview(PrintHost& host, const Settings& settings);
  // The box cleared, sized for `layout`'s orientation, and the picture drawn centred at the
  // page's print scale.
  void LayoutPrintPage(const QPageLayout& layout);
  // The box sized and centred again for `layout`'s orientation; what was drawn in it stays
  // where it was and the picture is not drawn again.
  void layOutAgain(const QPageLayout& layout);
  // A mouse button released over the box at `at` (box pixels): the box cleared and the picture
  // drawn again at the same size, centred on `at`.
  void placeAt(QPoint at);

  const QImage& PrintImage() const { return page_.picture; }
  const QPageLayout& layout() const { return layout_; }
  // The box in the window's coordinates, and what it shows.
  QRect boxRect() const { return boxRect_; }
  const QImage& boxDrawing() const { return drawing_; }
  const PrintedPage& printedPage() const { return page_; }

  // The print button: the work that prints the page as it is now, on the default printer when
  // there is one; otherwise the host is asked for a PDF file. Nothing to do when the user
  // declines; a printer that will not open gives work that fails.
  PrintJob Print(PrintHost& host) const;

 private:
  void drawBox();

  QPageLayout layout_ = fallbackPage();
  PrintedPage page_;
  QRect boxRect_ = pageBoxRect(PageOrientation::Portrait);
  QImage scaled_;  // the picture at its size on the box, when that size is small enough to keep
  QImage drawing_;
};

}  // namespace corvane8
