#pragma once
// "Multi Crop": a thin window over CropSession. The picture area shows the image as the dialog
// was given it, fitted, with the crop rectangle drawn inverted over a grey hatch; the mouse and
// the arrow keys go to the session, "&Crop" runs its CropToFile through the host.

#include "editing/crop_session.h"

#include <QDialog>
#include <QImage>

class QLineEdit;
class QPushButton;

namespace corvane8 {

class CropArea;

class Frm_Crop : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 449;
  static constexpr int kHeight = 346;

  Frm_Crop(CropHost& host, const Settings& settings, QWidget* owner);

  // Shows the dialog, centred on the screen, with `picture` (the image as shown) drawn afresh.
  void Synch_Image(const QImage& picture, ShownImage shown);
  CropSession& session() { return session_; }
  void CropToFile();
  void closeDialog();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showSize();

  CropHost& host_;
  const Settings& settings_;
  CropSession session_;
  CropArea* Pic_Crop = nullptr;
  QLineEdit* Text1 = nullptr;
  QLineEdit* Text2 = nullptr;
  QPushButton* cropButton_ = nullptr;
  friend class CropArea;
};

}  // namespace corvane8
