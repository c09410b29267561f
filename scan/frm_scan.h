#pragma once
// The scanning dialogs: the list of devices to scan from, and the acquisition dialog over a
// ScanSession (the device's main options as controls built from what the device reports, a Scan
// button, a progress bar and Cancel). The scan runs on the session's thread; the dialog only
// shows its progress, so every window keeps painting meanwhile. A device that does not end its
// scan within the session's answer bound of a Cancel closes the dialog with "The scanner does not
// answer".

#include "scan/scan_session.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QFormLayout;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace corvane8 {

class Frm_ScanSource : public QDialog {
  Q_OBJECT
 public:
  Frm_ScanSource(const std::vector<ScanDevice>& devices, QWidget* owner);
  // The name of the chosen device; nothing when the dialog was cancelled.
  std::optional<QString> chosen() const;
  // Shows the list and gives the chosen device's name.
  static std::optional<QString> choose(const std::vector<ScanDevice>& devices, QWidget* owner);

 private:
  QListWidget* list_;
  std::vector<ScanDevice> devices_;
};

class Frm_Scan : public QDialog {
  Q_OBJECT
 public:
  using Inform = std::function<void(const QString&)>;
  // `inform` shows a failed scan's reason.
  Frm_Scan(ScanSession& session, QWidget* owner, Inform inform);
  ~Frm_Scan() override;

  // The scanned image once the dialog was accepted.
  Dib takeImage() { return std::move(image_); }
  // Runs the dialog and gives the scanned image, or nothing when it was closed without one.
  static std::optional<Dib> acquire(ScanSession& session, QWidget* owner, Inform inform);

  QPushButton* scanButton() const { return scan_; }
  QPushButton* cancelButton() const { return cancel_; }

  void reject() override;

 private:
  void buildControls();
  QWidget* controlFor(const ScanOption& o);
  void setOption(int index, const QVariant& value);
  void startScan();
  void tick();
  void scanEnded();
  void showRunning(bool running);

  ScanSession& session_;
  Inform inform_;
  QWidget* options_;
  QFormLayout* form_;
  QProgressBar* progress_;
  QPushButton* scan_;
  QPushButton* cancel_;
  QTimer* ticker_;
  Dib image_;
};

}  // namespace corvane8
