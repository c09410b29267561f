/*
 * Runs a copy, move or delete from the window: it asks before a delete, runs the FileOperation on
 * a std::thread, and brings the worker's replace questions back to the window's thread by blocking
 * queued calls on a local QObject. It first waits briefly in its own event loop; only if the work
 * is still running after that does ProgressDialog appear. The dialog reads the operation's
 * progress on a timer and offers Cancel. The worker's end reaches the window's thread through a
 * queued call that stops the loop. A failure is then reported through the prompts.
 */
#include "mainwin/file_op_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace corvane8 {

namespace fs = std::filesystem;

namespace {

// Work that ends within the first delay never shows a dialog; once shown, the dialog reads the
// progress at the shorter interval.
constexpr std::chrono::milliseconds kShowProgressAfter{500};
constexpr std::chrono::milliseconds kProgressRefresh{100};

QString shown(const fs::path& p) {
  // decodeName converts the path's bytes from the local file name encoding.
  return QFile::decodeName(QByteArray::fromStdString(p.string()));
}

QString nameOf(const fs::path& p) {
  fs::path clean = p;
  // A path ending in a slash has no filename; for example, "/a/b/" becomes "/a/b", and the name
  // shown is "b".
  if (!clean.has_filename()) clean = clean.parent_path();
  return shown(clean.filename());
}

bool isFolder(const fs::path& p) {
  struct stat st {};
  // lstat does not follow symbolic links, so a link to a folder does not count as a folder here.
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The dialog that shows how far the operation has come, with Cancel.
class ProgressDialog : public QDialog {
 public:
  ProgressDialog(QWidget* owner, FileOperation& op, FileOpKind kind) : QDialog(owner), op_(op) {
    setObjectName(QStringLiteral("Frm_FileOp"));
    setWindowTitle(kind == FileOpKind::Delete ? QStringLiteral("Deleting")
                   : kind == FileOpKind::Move ? QStringLiteral("Moving")
                                              : QStringLiteral("Copying"));
    // With an owner only that window is blocked; without one, the whole application is.
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    line_ = new QLabel(this);
    line_->setMinimumWidth(420);
    bar_ = new QProgressBar(this);
    // The bar counts in thousandths of the total.
    bar_->setRange(0, 1000);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    layout->addWidget(line_);
    layout->addWidget(bar_);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    // Once cancelled, refresh stops writing, so "Cancelling..." stays on screen until the worker
    // stops.
    connect(cancel, &QPushButton::clicked, this, [this, cancel] {
      op_.cancel();
      cancel->setEnabled(false);
      line_->setText(QStringLiteral("Cancelling..."));
    });
    kind_ = kind;
    connect(&refresh_, &QTimer::timeout, this, &ProgressDialog::refresh);
    refresh_.start(kProgressRefresh);
    refresh();
  }
  // Closing the window is Cancel; the dialog goes when the work has stopped.
  void reject() override { op_.cancel(); }

 private:
  void refresh() {
    if (op_.cancelled()) return;
    const FileOpProgress p = op_.progress();
    line_->setText(progressLine(kind_, p));
    // Bytes are used when known, else files. Example: 250 of 1000 bytes gives 250, a quarter of
    // the bar.
    if (p.bytesTotal > 0)
      bar_->setValue(static_cast<int>(p.bytesDone * 1000 / p.bytesTotal));
    else if (p.filesTotal > 0)
      bar_->setValue(static_cast<int>(p.filesDone * 1000 / p.filesTotal));
    else
      bar_->setRange(0, 0);  // a delete does not count first: a busy bar
  }

  FileOperation& op_;
  FileOpKind kind_;
  QLabel* line_;
  QProgressBar* bar_;
  QTimer refresh_;
};

}  // namespace

bool FileOpPrompts::confirmDelete(QWidget* owner, const QString& text) {
  return QMessageBox::question(owner, QStringLiteral("Confirm Delete"), text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

ConflictChoice FileOpPrompts::askConflict(QWidget* owner, const QString& text, bool& applyToAll) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm Replace"), text,
                  QMessageBox::NoButton, owner);
  QPushButton* replace = box.addButton(QStringLiteral("&Replace"), QMessageBox::YesRole);
  QPushButton* skip = box.addButton(QStringLiteral("&Skip"), QMessageBox::NoRole);
  box.addButton(QMessageBox::Cancel);
  // Skip is the default button, so pressing Enter keeps the existing item.
  box.setDefaultButton(skip);
  auto* all = new QCheckBox(QStringLiteral("Do this for &all"), &box);
  box.setCheckBox(all);
  box.exec();
  // The checkbox is read whatever button was clicked.
  applyToAll = all->isChecked();
  if (box.clickedButton() == replace) return ConflictChoice::Replace;
  if (box.clickedButton() == skip) return ConflictChoice::Skip;
  // The Cancel button, or closing the box, cancels the operation.
  return ConflictChoice::Cancel;
}

void FileOpPrompts::showError(QWidget* owner, const QString& text) {
  QMessageBox::critical(owner, QStringLiteral("Error"), text);
}

QString deleteQuestion(const FileOpRequest& request) {
  // One item is named, as a folder or as a file; several are only counted.
  if (request.sources.size() == 1) {
    const fs::path& p = request.sources.front();
    if (isFolder(p))
      return QStringLiteral(
                 "Are you sure you want to delete the folder '%1' and everything in it?"
                 "\n\nIt is deleted permanently.")
          .arg(nameOf(p));
    return QStringLiteral("Are you sure you want to delete '%1'?\n\nIt is deleted permanently.")
        .arg(nameOf(p));
  }
  return QStringLiteral(
             "Are you sure you want to delete these %1 items?\n\n"
             "They are deleted permanently.")
      .arg(request.sources.size());
}

QString conflictQuestion(const fs::path& source, const fs::path& target) {
  // The text names the folder that already has the item and the folder the new one comes from.
  const QString what = isFolder(target) ? QStringLiteral("folder") : QStringLiteral("file");
  return QStringLiteral(
             "This folder already contains a %1 named '%2'.\n\n%3\n\n"
             "Replace it with the one from %4?")
      .arg(what, nameOf(target), shown(target.parent_path()), shown(source.parent_path()));
}

QString progressLine(FileOpKind kind, const FileOpProgress& p) {
  const QString verb = kind == FileOpKind::Delete ? QStringLiteral("Deleted")
                       : kind == FileOpKind::Move ? QStringLiteral("Moved")
                                                  : QStringLiteral("Copied");
  const QLocale locale;
  // Example: a copy with 3 of 10 files and known sizes gives "Copied 3 of 10 files", then the
  // sizes, then the current item's name on its own line.
  QString line =
      p.filesTotal > 0
          ? QStringLiteral("%1 %2 of %3 files").arg(verb).arg(p.filesDone).arg(p.filesTotal)
          : QStringLiteral("%1 %2 files").arg(verb).arg(p.filesDone);
  if (p.bytesTotal > 0)
    line += QStringLiteral(", %1 of %2")
                .arg(locale.formattedDataSize(p.bytesDone), locale.formattedDataSize(p.bytesTotal));
  if (!p.current.empty()) line += QStringLiteral("\n") + nameOf(p.current);
  return line;
}

namespace {

int operationsRunning = 0;  // the window's thread's own

}  // namespace

bool fileOperationRunning() { return operationsRunning > 0; }

bool runFileOperation(QWidget* owner, FileOpRequest request, FileOpPrompts& prompts,
                      FileOpResult* result) {
  ++operationsRunning;
  // The guard lowers the count on every return, the early ones included.
  const std::unique_ptr<int, void (*)(int*)> running(&operationsRunning, [](int* n) { --*n; });
  FileOpResult outcome;
  // Outcome starts as Cancelled, so the early returns report a cancel.
  outcome.outcome = FileOpResult::Outcome::Cancelled;
  if (request.sources.empty()) {
    if (result) *result = outcome;
    return false;
  }
  const FileOpKind kind = request.kind;
  if (kind == FileOpKind::Delete && !prompts.confirmDelete(owner, deleteQuestion(request))) {
    if (result) *result = outcome;
    return false;
  }

  QObject context;  // in the window's thread: the worker's questions and its end arrive here
  // The questions belong to the owner until the progress dialog shows; if the owner is destroyed,
  // the QPointer becomes null.
  QPointer<QWidget> questionOwner(owner);
  FileOperation op(std::move(request), [&](const fs::path& s, const fs::path& t, bool& all) {
    ConflictChoice choice = ConflictChoice::Cancel;
    // The worker waits here until the user answers in the window's thread; the answer comes back
    // through the captured `choice` and `all`.
    QMetaObject::invokeMethod(
        &context,
        [&] { choice = prompts.askConflict(questionOwner.data(), conflictQuestion(s, t), all); },
        Qt::BlockingQueuedConnection);
    return choice;
  });

  QEventLoop loop;
  bool done = false;
  std::thread worker([&] {
    outcome = op.run();
    // `done` is only set in the window's thread, which both loops read.
    QMetaObject::invokeMethod(
        &context,
        [&] {
          done = true;
          loop.quit();
        },
        Qt::QueuedConnection);
  });

  // The first moments without a dialog, taking no input meanwhile: most operations end here.
  QTimer::singleShot(kShowProgressAfter, &loop, [&] { loop.quit(); });
  // User input is not processed during the first delay, but painting and the worker's questions
  // still are.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!done) {
    ProgressDialog dialog(owner, op, kind);
    questionOwner = &dialog;
    dialog.show();
    while (!done) loop.exec();
    questionOwner = owner;
  }
  // The worker holds the locals by reference, so it must be joined before they go.
  worker.join();

  if (outcome.outcome == FileOpResult::Outcome::Failed)
    prompts.showError(owner, QString::fromStdString(describeFailure(outcome)));
  if (result) *result = outcome;
  return outcome.ok();
}

}  // namespace corvane8
