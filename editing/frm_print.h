#pragma once
// "Print Preview": a thin tool window over PrintPreview. Btn_TBar(0) prints, Btn_TBar(1) lays the
// page out again; the grey area Shape1 holds the page box Picture1, where releasing a mouse
// button places the picture. The print itself runs on a thread of its own, so the window and the
// main window keep painting while a large image goes to the printer.
//
// SystemPrinter is the default printer of the print system (CUPS through Qt's print support).

#include "editing/print_preview.h"

#include <QWidget>

#include <memory>

class QThread;
class QToolButton;

namespace corvane8 {

class SystemPrinter final : public PagePrinter {
 public:
  std::optional<QPageLayout> page() override;
  std::unique_ptr<QPagedPaintDevice> open() override;
};

class Frm_Print : public QWidget {
  Q_OBJECT

 public:
  Frm_Print(PrintPreview& preview, PrintHost& host, QWidget* owner);
  ~Frm_Print() override;

  // Shows the window, centred on the screen, with the preview's page.
  void showPreview();
  // Btn_TBar(0) and Btn_TBar(1).
  void print();
  void layOutAgain();
  bool printing() const { return thread_ != nullptr; }

 signals:
  // A print has ended (written or sent to the printer when `ok`).
  void printed(bool ok);

 private:
  void printEnded(bool ok, const QString& failure);

  PrintPreview& preview_;
  PrintHost& host_;
  QWidget* Picture1 = nullptr;
  QToolButton* printButton_ = nullptr;
  QToolButton* layoutButton_ = nullptr;
  QThread* thread_ = nullptr;
};

}  // namespace corvane8
