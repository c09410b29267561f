/*
 * ScanLink runs m_Scan, binding it only when the scanner library is available. Each scan lists the
 * devices and, the first time in the run, asks which one to use and keeps the answer. It then
 * opens that device, runs the acquisition and hands any non-empty image to the saver. By default
 * the chooser and the acquirer are the Frm_ScanSource and Frm_Scan dialogs over the owner, and
 * problems are reported through inform.
 */
#include "mainwin/scan_link.h"

#include "mainwin/command_set.h"
#include "scan/frm_scan.h"

#include <QMessageBox>

namespace corvane8 {

ScanLink::ScanLink(CommandSet& commands, ImageSaver& saver, QWidget* owner, Dialog dialog)
    : commands_(commands), saver_(saver), owner_(owner), dialog_(std::move(dialog)) {
  choose_ = [this](const std::vector<ScanDevice>& devices) {
    return Frm_ScanSource::choose(devices, owner_);
  };
  acquire_ = [this](ScanSession& session) {
    // The acquisition dialog reports through this link's inform, so a test's sink receives its
    // messages too.
    return Frm_Scan::acquire(session, owner_, [this](const QString& t) { inform(t); });
  };
}

void ScanLink::bindCommands() {
  // Starting the library reads its configuration only; the devices are looked for on a scan.
  if (!Scanner().available()) return;
  commands_.handle("m_Scan", [this] { Scan(); });
  commands_.enableHandled("m_Scan");
}

void ScanLink::Scan() {
  const Scanner scanner;
  if (!scanner.available()) return;
  const std::vector<ScanDevice> devices = scanner.devices();
  // Without a device there is nothing to scan from, and nothing is said.
  if (devices.empty()) return;
  // A cancelled choice leaves no source chosen, so the next scan asks again.
  if (!sourceChosen_) {
    const std::optional<QString> chosen = choose_(devices);
    if (!chosen) return;
    source_ = *chosen;
    sourceChosen_ = true;
  }
  QString reason;
  std::unique_ptr<ScanDeviceHandle> device = scanner.open(source_, &reason);
  // When the device does not open, the reason is shown and the chosen source is kept for the next
  // scan.
  if (!device) {
    inform(reason);
    return;
  }
  ScanSession session(std::move(device));
  const std::optional<Dib> dib = acquire_(session);
  // A cancelled or empty acquisition saves nothing.
  if (!dib || dib->isNull()) return;
  saver_.SaveNewImage(*dib, true, NewImageKind::Scan, dialog_(owner_));
}

void ScanLink::inform(const QString& text) {
  if (inform_) {
    inform_(text);
    return;
  }
  QMessageBox::warning(owner_, QStringLiteral("Scan"), text);
}

}  // namespace corvane8
