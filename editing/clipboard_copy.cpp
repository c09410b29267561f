/*
 * Copies a file's picture to the clipboard through a background ClipboardFeed, then may start the
 * drawing program detached; CopyToClipboard runs these steps in order and stops at the first that
 * fails.
 */
#include "editing/clipboard_copy.h"

#include "imaging/image_file.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QProcess>

namespace corvane8 {

SystemClipboard::SystemClipboard(std::function<void(const QString& reason)> failed)
    : feed_(std::make_unique<ClipboardFeed>([](std::unique_ptr<QMimeData> data) {
        // The clipboard takes ownership of the released data; without a clipboard the unique_ptr
        // frees it.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
          clipboard->setMimeData(data.release());
      })) {
  feed_->setFailureSink(std::move(failed));
  // The feed reports true once when its first job starts and false once when the last ends, so
  // each cursor push has its restore.
  feed_->setBusySink([](bool busy) {
    if (busy)
      QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    else
      QGuiApplication::restoreOverrideCursor();
  });
}

SystemClipboard::~SystemClipboard() = default;

bool SystemClipboard::setImage(const QImage& image) {
  if (!QGuiApplication::clipboard() || image.isNull()) return false;
  // True means only that the image was accepted: a later encoding failure goes to the failure
  // sink.
  feed_->offer(image);
  return true;
}

bool DetachedStarter::start(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

CopyOutcome CopyToClipboard(const QString& path, const Settings& settings,
                            ImageClipboard& clipboard, ProgramStarter& starter, const Dib* whole) {
  // With `whole` given nothing is decoded and `loaded` stays an empty Dib.
  const Dib loaded = whole ? Dib() : LoadImageDib(path, kScreen, true, settings);
  const Dib& dib = whole ? *whole : loaded;
  if (dib.isNull()) return CopyOutcome::NotLoaded;
  QImage image = dib.toImage();
  if (image.format() == QImage::Format_Indexed8)
    image = image.convertToFormat(QImage::Format_RGB32);
  if (!clipboard.setImage(image)) return CopyOutcome::ClipboardRefused;
  const QString program = settings.DrawingProgram.trimmed();
  if (program.isEmpty()) return CopyOutcome::OnClipboard;
  return starter.start(program, {path}) ? CopyOutcome::ProgramStarted : CopyOutcome::ProgramFailed;
}

}  // namespace corvane8
