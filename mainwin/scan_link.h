#pragma once
// The scan command's link to the window: m_Scan runs while SANE starts; it asks for the device
// once in the program's run, opens the acquisition dialog on it, and hands the scanned image to
// the saver, which names it NewScanAt_... and lists it in the current folder.

#include "editing/image_save.h"
#include "scan/scan_session.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace corvane8 {

class CommandSet;

class ScanLink {
 public:
  using Dialog = std::function<AskSavePath(QWidget*)>;
  ScanLink(CommandSet& commands, ImageSaver& saver, QWidget* owner, Dialog dialog);

  // Binds m_Scan when the scanner library starts; without it the command stays disabled.
  void bindCommands();
  void Scan();

  // A device was chosen in this run; it is not asked for again.
  bool sourceChosen() const { return sourceChosen_; }
  const QString& source() const { return source_; }

  // What tests replace: the source list, the acquisition dialog and the message box.
  using ChooseSource = std::function<std::optional<QString>(const std::vector<ScanDevice>&)>;
  using Acquire = std::function<std::optional<Dib>(ScanSession&)>;
  void setSourceChooser(ChooseSource choose) { choose_ = std::move(choose); }
  void setAcquirer(Acquire acquire) { acquire_ = std::move(acquire); }
  void setInformSink(std::function<void(const QString&)> sink) { inform_ = std::move(sink); }

 private:
  void inform(const QString& text);

  CommandSet& commands_;
  ImageSaver& saver_;
  QWidget* owner_;
  Dialog dialog_;
  ChooseSource choose_;
  Acquire acquire_;
  std::function<void(const QString&)> inform_;
  bool sourceChosen_ = false;
  QString source_;
};

}  // namespace corvane8
