#pragma once
// "Image Control": a thin window over ImageAdjuster. A slider's moves are gathered once the
// window's events have run and handed on with the values as they stand; the adjuster works each
// change off the window's thread, so a drag never holds it and never queues a backlog.

#include "editing/image_edits.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <functional>

class QSlider;
class QToolButton;
class QPushButton;

namespace corvane8 {

class Frm_ImgOps : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 325;
  static constexpr int kHeight = 151;

  // `toMainWindow` gives the focus back to the main window (Esc, F1); `f1` then passes F1 on.
  Frm_ImgOps(ImageAdjuster& adjuster, QWidget* owner, std::function<void()> toMainWindow,
             std::function<void()> f1);

  // Shown with its left edge at `picBase`'s right - the inner width - 8 and its top 2 below.
  void showBeside(const QRect& picBase);
  // A new image is shown: the sliders go back to 0 without working on it.
  void resetSliders();
  QSlider* slider(int index) const { return sliders_[std::size_t(index)]; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sliderChanged(int index, int value);
  void runPendingSlider();
  void zeroSliders();  // without working on the picture

  ImageAdjuster& adjuster_;
  std::function<void()> toMainWindow_;
  std::function<void()> f1_;
  std::array<QSlider*, 4> sliders_{};  // Slider1(0..3); (2) is hidden
  QTimer sliderTimer_;
  bool quiet_ = false;  // the dialog sets the sliders itself
};

}  // namespace corvane8
