#pragma once
// The splash window. Shown while the main window loads, then hidden but kept for the life of the
// process with the marker caption that tells the first thread from a worker.

#include <QWidget>

class QLabel;

namespace corvane8 {

class Frm_Splash : public QWidget {
  Q_OBJECT

 public:
  explicit Frm_Splash(const QString& versionLine, QWidget* parent = nullptr);

  QString versionText() const;

  // Shows the splash centred on the screen and lets it paint once.
  void showCentred();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* Lbl_Version;
};

}  // namespace corvane8
