/*
 * PrintLink answers the print preview's PrintHost questions for the main window. m_FilePrint opens
 * the preview, records the picture it was opened on, and makes the Frm_Print window once, showing
 * that same window on later prints for as long as it exists. Each question and message goes to the
 * hook a test set, or else to a message box or file dialog placed over the preview window when
 * there is one and over the owner otherwise. A yes to the PDF question becomes a save path beside
 * the opened picture.
 */
#include "mainwin/print_link.h"

#include "editing/frm_print.h"
#include "editing/save_dialog.h"
#include "mainwin/command_set.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace corvane8 {

PrintLink::PrintLink(std::function<QString()> imagePath, const Settings& settings, QWidget* owner)
    : imagePath_(std::move(imagePath)),
      settings_(settings),
      owner_(owner),
      printer_(std::make_unique<SystemPrinter>()),
      clipboard_(std::make_unique<SystemClipboard>()) {}

// data() is null once the window has been destroyed elsewhere, and deleting null does nothing.
PrintLink::~PrintLink() { delete window_.data(); }

void PrintLink::bindCommands(CommandSet& commands) {
  commands.handle("m_FilePrint", [this] { OpenPrintPreview(); });
  commands.enableHandled("m_FilePrint");
}

void PrintLink::OpenPrintPreview() {
  // When the preview does not open, no path is recorded and no window is made or shown.
  if (!preview_.OpenPrintPreview(*this, settings_)) return;
  // askPdfInstead names the PDF after this path, so it is taken only once the preview has opened.
  openedPath_ = selectedImagePath();
  // A destroyed window leaves the QPointer null, so the next print makes a new one.
  if (!window_) window_ = new Frm_Print(preview_, *this, owner_);
  window_->showPreview();
}

Frm_Print* PrintLink::window() const { return window_.data(); }

QString PrintLink::selectedImagePath() const { return imagePath_(); }

QWidget* PrintLink::dialogOwner() const {
  return window_ ? static_cast<QWidget*>(window_.data()) : owner_;
}

QString PrintLink::askPdfInstead(const QString& message) {
  // A test's question hook answers in place of the message box.
  const bool yes =
      question_ ? question_(message)
                : QMessageBox::question(dialogOwner(), QStringLiteral("Print Preview"), message,
                                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  if (!yes) return {};
  const QFileInfo image(openedPath_);
  SaveDialogRequest request;
  request.title = QStringLiteral("Save the page as");
  // With "/photos/beach.jpg" opened, the dialog starts in "/photos" with "beach.pdf"; with no
  // folder in the path it starts in the home folder.
  request.folder = image.path().isEmpty() ? QDir::homePath() : image.path();
  request.fileName =
      image.completeBaseName().isEmpty() ? QString() : image.completeBaseName() + ".pdf";
  request.defaultSuffix = QStringLiteral("pdf");
  request.filters = {QStringLiteral("PDF (*.pdf)")};
  request.selectedFilter = 0;
  // The file dialog asks before an existing file is replaced.
  request.confirmOverwrite = true;
  const AskSavePath ask = dialog_ ? dialog_ : fileDialogAsker(dialogOwner());
  // A cancelled dialog gives an empty path, the same as answering No.
  return ask(request).value_or(QString());
}

void PrintLink::inform(const QString& text) {
  if (inform_) {
    inform_(text);
    return;
  }
  QMessageBox::information(dialogOwner(), QStringLiteral("Print Preview"), text);
}

}  // namespace corvane8
