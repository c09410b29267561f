#pragma once
// The print preview's link to the window: it owns the preview and its window, binds m_FilePrint,
// and answers the preview's host questions from the shown picture, the clipboard, the default
// printer and the user, so the main window is not the preview's host itself.

#include "editing/image_save.h"
#include "editing/print_preview.h"

#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace corvane8 {

class CommandSet;
class Frm_Print;

class PrintLink : private PrintHost {
 public:
  // `imagePath` names the file a print is made of: the shown picture's.
  PrintLink(std::function<QString()> imagePath, const Settings& settings, QWidget* owner);
  ~PrintLink() override;

  // Binds and enables m_FilePrint.
  void bindCommands(CommandSet& commands);
  // "&Print": the selected image on the clipboard and in the preview window.
  void OpenPrintPreview();

  PrintPreview& preview() { return preview_; }
  // The preview window, once it has been opened.
  Frm_Print* window() const;

  // What tests replace: the printer, the clipboard, the no-printer question (true for yes), the
  // file dialog and the information box.
  void setPrinter(std::unique_ptr<PagePrinter> p) { printer_ = std::move(p); }
  void setClipboard(std::unique_ptr<ImageClipboard> c) { clipboard_ = std::move(c); }
  void setQuestion(std::function<bool(const QString&)> ask) { question_ = std::move(ask); }
  void setSaveDialog(AskSavePath dialog) { dialog_ = std::move(dialog); }
  void setInformSink(std::function<void(const QString&)> sink) { inform_ = std::move(sink); }

 private:
  // PrintHost
  QString selectedImagePath() const override;
  ImageClipboard& clipboard() override { return *clipboard_; }
  PagePrinter& printer() override { return *printer_; }
  QString askPdfInstead(const QString& message) override;
  void inform(const QString& text) override;

  QWidget* dialogOwner() const;

  std::function<QString()> imagePath_;
  const Settings& settings_;
  QWidget* owner_;
  PrintPreview preview_;
  QPointer<Frm_Print> window_;
  QString openedPath_;  // the file the preview shows
  std::unique_ptr<PagePrinter> printer_;
  std::unique_ptr<ImageClipboard> clipboard_;
  std::function<bool(const QString&)> question_;
  AskSavePath dialog_;
  std::function<void(const QString&)> inform_;
};

}  // namespace corvane8
