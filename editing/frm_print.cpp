/*
 * Wires the Print Preview tool window to PrintPreview and the default system printer. The page box
 * paints the preview's kept drawing and places the picture where a button is released; layOutAgain
 * reads the printer's page and falls back to the preview's layout. print runs the job's work on a
 * new QThread, disables both buttons and shows a wait cursor until the finished signal brings
 * printEnded back on the window's thread. A set thread_ marks a print in progress.
 */
#include "editing/frm_print.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QThread>
#include <QToolButton>

#include <atomic>

namespace corvane8 {

std::optional<QPageLayout> SystemPrinter::page() {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  // No default printer gives no page; layOutAgain then keeps the preview's own layout.
  if (info.isNull()) return std::nullopt;
  const QPrinter printer(info, QPrinter::HighResolution);
  return printer.pageLayout();
}

std::unique_ptr<QPagedPaintDevice> SystemPrinter::open() {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return nullptr;
  auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  printer->setDocName(QStringLiteral("Corvane8"));
  // A printer that is not valid is dropped here, so callers see a null device instead.
  if (!printer->isValid()) return nullptr;
  return printer;
}

namespace {

// The page box: the preview's drawing, kept between repaints; a released button places the
// picture.
class PageBox : public QWidget {
 public:
  PageBox(PrintPreview& preview, QWidget* parent) : QWidget(parent), preview_(preview) {
    setObjectName(QStringLiteral("Picture1"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.drawImage(0, 0, preview_.boxDrawing());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release can arrive outside the box when the press started inside it, so it is checked
    // against the box first.
    if (!rect().contains(e->position().toPoint())) return;
    preview_.placeAt(e->position().toPoint());
    update();
  }

 private:
  PrintPreview& preview_;
};

// The grey area behind the box.
class GreyArea : public QWidget {
 public:
  explicit GreyArea(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("Shape1")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), palette().brush(QPalette::Dark));
  }
};

// The buttons' pictures, drawn here: a printer with a sheet, and a page with a picture centred.
QIcon buttonPicture(int which) {
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QPen(Qt::black, 1));
  // 0 draws the printer; any other value draws the page.
  if (which == 0) {
    p.setBrush(Qt::white);
    p.drawRect(6, 2, 8, 6);
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(2, 8, 16, 7);
    p.setBrush(Qt::white);
    p.drawRect(5, 13, 10, 5);
  } else {
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 12, 17);
    p.fillRect(7, 6, 7, 6, QColor(40, 90, 200));
  }
  return QIcon(pm);
}

}  // namespace

Frm_Print::Frm_Print(PrintPreview& preview, PrintHost& host, QWidget* owner)
    : QWidget(owner, Qt::Tool), preview_(preview), host_(host) {
  setObjectName(QStringLiteral("Frm_Print"));
  setWindowTitle(QStringLiteral("Print Preview"));
  setFixedSize(kPrintWindowSize);
  for (int i = 0; i < 2; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("Btn_TBar(%1)").arg(i));
    b->setIcon(buttonPicture(i));
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    b->setGeometry(2 + 26 * i, 1, 26, 26);
    b->setToolTip(i == 0 ? QStringLiteral("Print") : QStringLiteral("Lay out again"));
    (i == 0 ? printButton_ : layoutButton_) = b;
  }
  auto* grey = new GreyArea(this);
  grey->setGeometry(kPrintGreyArea);
  Picture1 = new PageBox(preview_, this);
  Picture1->setGeometry(preview_.boxRect());
  connect(printButton_, &QToolButton::clicked, this, &Frm_Print::print);
  connect(layoutButton_, &QToolButton::clicked, this, &Frm_Print::layOutAgain);
}

Frm_Print::~Frm_Print() {
  // The print owns its own copy of the page; it is let finish rather than cut off mid-page.
  if (thread_) thread_->wait();
}

void Frm_Print::showPreview() {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() -
         QPoint(kPrintWindowSize.width() / 2, kPrintWindowSize.height() / 2));
  Picture1->setGeometry(preview_.boxRect());
  Picture1->update();
  show();
  raise();
  activateWindow();
}

void Frm_Print::print() {
  // A second press while printing does nothing; the buttons are also disabled then.
  if (thread_) return;
  PrintJob job = preview_.Print(host_);
  // A job with no work to run starts no thread.
  if (!job.run) return;
  // The result lives in a heap atomic, written by the thread and read on the window's thread once
  // it has finished, and both lambdas keep it alive.
  auto ok = std::make_shared<std::atomic<bool>>(false);
  thread_ = QThread::create([run = std::move(job.run), ok] { ok->store(run()); });
  printButton_->setEnabled(false);
  layoutButton_->setEnabled(false);
  setCursor(Qt::WaitCursor);
  connect(thread_, &QThread::finished, this,
          [this, ok, failure = job.failure] { printEnded(ok->load(), failure); });
  thread_->start();
}

void Frm_Print::printEnded(bool ok, const QString& failure) {
  // The thread has already finished, so wait returns at once before the thread is deleted.
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  printButton_->setEnabled(true);
  layoutButton_->setEnabled(true);
  unsetCursor();
  if (!ok) host_.inform(failure);
  emit printed(ok);
}

void Frm_Print::layOutAgain() {
  preview_.layOutAgain(host_.printer().page().value_or(preview_.layout()));
  Picture1->setGeometry(preview_.boxRect());
  Picture1->update();
}

}  // namespace corvane8
