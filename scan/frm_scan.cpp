#include "scan/frm_scan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <limits>

namespace corvane8 {
namespace {

constexpr std::chrono::milliseconds kProgressTick{50};

QString withUnit(const QVariant& v, const QString& unit) {
  const QString number =
      v.typeId() == QMetaType::Double ? QString::number(v.toDouble()) : v.toString();
  return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}

// Decimals for a Fixed value: enough to show the device's step.
int decimalsFor(double step) {
  if (step <= 0) return 2;
  int d = 0;
  while (d < 4 && std::abs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) > 1e-6)
    ++d;
  return d;
}

}  // namespace

// ---- the source list ----

Frm_ScanSource::Frm_ScanSource(const std::vector<ScanDevice>& devices, QWidget* owner)
    : QDialog(owner), list_(new QListWidget(this)), devices_(devices) {
  setObjectName(QStringLiteral("Frm_ScanSource"));
  setWindowTitle(QStringLiteral("Select Source"));
  list_->setObjectName(QStringLiteral("Lst_Sources"));
  for (const ScanDevice& d : devices_)
    list_->addItem(QStringLiteral("%1 %2 (%3)").arg(d.vendor, d.model, d.name));
  if (!devices_.empty()) list_->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(buttons);
}

std::optional<QString> Frm_ScanSource::chosen() const {
  const int row = list_->currentRow();
  if (result() != Accepted || row < 0 || row >= int(devices_.size())) return std::nullopt;
  return devices_[std::size_t(row)].name;
}

std::optional<QString> Frm_ScanSource::choose(const std::vector<ScanDevice>& devices,
                                              QWidget* owner) {
  Frm_ScanSource dialog(devices, owner);
  dialog.exec();
  return dialog.chosen();
}

// ---- the acquisition ----

Frm_Scan::Frm_Scan(ScanSession& session, QWidget* owner, Inform inform)
    : QDialog(owner),
      session_(session),
      inform_(std::move(inform)),
      options_(new QWidget(this)),
      form_(new QFormLayout(options_)),
      progress_(new QProgressBar(this)),
      scan_(new QPushButton(QStringLiteral("&Scan"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      ticker_(new QTimer(this)) {
  setObjectName(QStringLiteral("Frm_Scan"));
  setWindowTitle(session_.device().name());
  progress_->setObjectName(QStringLiteral("Prg_Scan"));
  scan_->setObjectName(QStringLiteral("Cmd_Scan"));
  cancel_->setObjectName(QStringLiteral("Cmd_Cancel"));
  scan_->setDefault(true);
  progress_->setRange(0, 100);
  progress_->setValue(0);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(scan_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(options_);
  layout->addWidget(progress_);
  layout->addLayout(buttons);

  connect(scan_, &QPushButton::clicked, this, &Frm_Scan::startScan);
  connect(cancel_, &QPushButton::clicked, this, &Frm_Scan::reject);
  ticker_->setInterval(kProgressTick);
  connect(ticker_, &QTimer::timeout, this, &Frm_Scan::tick);
  buildControls();
}

void Frm_Scan::buildControls() {
  while (form_->rowCount() > 0) form_->removeRow(0);
  for (const ScanOption& o : session_.shownOptions()) {
    QWidget* control = controlFor(o);
    control->setObjectName(o.name);
    control->setToolTip(o.description);
    const QString label = o.unit.isEmpty() || o.constraint == ScanConstraint::List
                              ? o.title
                              : QStringLiteral("%1 (%2)").arg(o.title, o.unit);
    form_->addRow(label, control);
  }
}

QWidget* Frm_Scan::controlFor(const ScanOption& o) {
  const int index = o.index;
  if (o.constraint == ScanConstraint::List) {
    auto* box = new QComboBox(options_);
    for (const QVariant& c : o.choices) box->addItem(withUnit(c, o.unit), c);
    box->setCurrentIndex(int(o.choices.indexOf(o.value)));
    connect(box, &QComboBox::activated, this,
            [this, box, index](int i) { setOption(index, box->itemData(i)); });
    return box;
  }
  switch (o.type) {
    case ScanValueType::Bool: {
      auto* check = new QCheckBox(options_);
      check->setChecked(o.value.toBool());
      connect(check, &QCheckBox::clicked, this, [this, index](bool on) { setOption(index, on); });
      return check;
    }
    case ScanValueType::Int: {
      auto* spin = new QSpinBox(options_);
      if (o.constraint == ScanConstraint::Range) {
        spin->setRange(int(o.min), int(o.max));
        if (o.step >= 1) spin->setSingleStep(int(o.step));
      } else {
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
      }
      spin->setValue(o.value.toInt());
      connect(spin, &QSpinBox::editingFinished, this,
              [this, spin, index] { setOption(index, spin->value()); });
      return spin;
    }
    case ScanValueType::Fixed: {
      auto* spin = new QDoubleSpinBox(options_);
      spin->setDecimals(decimalsFor(o.step));
      if (o.constraint == ScanConstraint::Range) {
        spin->setRange(o.min, o.max);
        if (o.step > 0) spin->setSingleStep(o.step);
      } else {
        spin->setRange(-32768.0, 32767.0);  // what a SANE fixed-point number can hold
      }
      spin->setValue(o.value.toDouble());
      connect(spin, &QDoubleSpinBox::editingFinished, this,
              [this, spin, index] { setOption(index, spin->value()); });
      return spin;
    }
    default: {
      auto* edit = new QLineEdit(o.value.toString(), options_);
      connect(edit, &QLineEdit::editingFinished, this,
              [this, edit, index] { setOption(index, edit->text()); });
      return edit;
    }
  }
}

void Frm_Scan::setOption(int index, const QVariant& value) {
  if (session_.running()) return;
  // A box left without a change keeps the form (and the focus that moved on) as it is.
  for (const ScanOption& o : session_.shownOptions())
    if (o.index == index && o.value == value) return;
  const ScanDeviceHandle::SetOutcome out = session_.set(index, value);
  if (!out.ok && inform_) inform_(out.reason);
  // The control that sent this is among the ones rebuilt: it goes once its signal has returned.
  QTimer::singleShot(0, this, [this] { buildControls(); });
}

Frm_Scan::~Frm_Scan() {
  // Nothing waits for the device here: a scan still in it is left to the session.
  if (session_.running()) session_.cancel();
}

void Frm_Scan::startScan() {
  // The scan's end is seen by the ticker, in this dialog's thread: nothing is posted to a dialog
  // that may be gone by the time a device answers.
  if (!session_.start()) return;
  showRunning(true);
}

void Frm_Scan::tick() {
  if (!session_.running()) {
    scanEnded();
    return;
  }
  if (session_.unanswered()) {
    // The device holds on to the scan after a cancel: the dialog closes, and the scan's thread
    // keeps the device until it answers, if ever.
    ticker_->stop();
    if (inform_) inform_(QStringLiteral("The scanner does not answer"));
    QDialog::reject();
    return;
  }
  const int p = session_.percent();
  if (p < 0) {
    progress_->setRange(0, 0);  // the device has not said how much comes
  } else {
    progress_->setRange(0, 100);
    progress_->setValue(p);
  }
}

void Frm_Scan::showRunning(bool running) {
  options_->setEnabled(!running);
  scan_->setEnabled(!running);
  if (running) {
    progress_->setRange(0, 100);
    progress_->setValue(0);
    ticker_->start();
  } else {
    ticker_->stop();
    progress_->setRange(0, 100);
  }
}

void Frm_Scan::scanEnded() {
  ScanResult result = session_.take();
  showRunning(false);
  switch (result.status) {
    case ScanStatus::Done:
      progress_->setValue(100);
      image_ = std::move(result.dib);
      accept();
      return;
    case ScanStatus::Cancelled:
      progress_->setValue(0);
      return;
    case ScanStatus::Failed:
      progress_->setValue(0);
      if (inform_) inform_(result.reason);
      return;
  }
}

void Frm_Scan::reject() {
  // Cancel while scanning stops the device and leaves the dialog open; otherwise it closes it.
  // The device is not waited for: the ticker sees the scan end, or the device not answer.
  if (session_.running()) {
    session_.cancel();
    return;
  }
  QDialog::reject();
}

std::optional<Dib> Frm_Scan::acquire(ScanSession& session, QWidget* owner, Inform inform) {
  Frm_Scan dialog(session, owner, std::move(inform));
  if (dialog.exec() != Accepted) return std::nullopt;
  Dib dib = dialog.takeImage();
  if (dib.isNull()) return std::nullopt;
  return dib;
}

}  // namespace corvane8
