#pragma once
// "Copy to clipboard": the selected file's image at its full size on the clipboard, as an image
// other programs can paste, then handed to the drawing program when one is set. The program is
// started with the file as its one argument (an argument vector, never a shell line) and is not
// waited for, so the window never blocks on it.

#include "base/settings.h"
#include "editing/clipboard_feed.h"
#include "imaging/dib.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace corvane8 {

// Where the copy goes: the system clipboard, or a fake in tests.
class ImageClipboard {
 public:
  virtual ~ImageClipboard() = default;
  virtual bool setImage(const QImage& image) = 0;
};

// The application's clipboard (needs a QGuiApplication). setImage returns at once: the image's
// bytes are made on a thread of their own and the clipboard takes them when they are ready, while
// the pointer shows the program busy (see ClipboardFeed). A copy that fails then is told to
// `failed` with the reason.
class SystemClipboard final : public ImageClipboard {
 public:
  explicit SystemClipboard(std::function<void(const QString& reason)> failed = {});
  ~SystemClipboard() override;
  SystemClipboard(const SystemClipboard&) = delete;
  SystemClipboard& operator=(const SystemClipboard&) = delete;

  bool setImage(const QImage& image) override;
  ClipboardFeed& feed() { return *feed_; }

 private:
  std::unique_ptr<ClipboardFeed> feed_;
};

// Starts a program without waiting for it: the real one detaches a process; tests record the call.
class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  virtual bool start(const QString& program, const QStringList& arguments) = 0;
};

class DetachedStarter final : public ProgramStarter {
 public:
  bool start(const QString& program, const QStringList& arguments) override;
};

enum class CopyOutcome : std::uint8_t {
  NotLoaded,  // the file gave no image: nothing changed
  ClipboardRefused,
  OnClipboard,     // no drawing program is set
  ProgramStarted,  // on the clipboard and the drawing program started with the file
  ProgramFailed,   // on the clipboard; the drawing program could not be started
};

// `whole`, when given, is the file's whole picture as it is shown (with the changes made on
// screen); without it the file is decoded at its full size.
CopyOutcome CopyToClipboard(const QString& path, const Settings& settings,
                            ImageClipboard& clipboard, ProgramStarter& starter,
                            const Dib* whole = nullptr);

}  // namespace corvane8
