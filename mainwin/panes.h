#pragma once
// The small widgets the main window is laid out from: picture boxes with a tag, splitter hit areas
// and bars, and the image buttons of the top band.

#include "base/settings.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace corvane8 {

inline const QString kNoRepaint = QStringLiteral("NOREPAINT");

// An arrow key as a pan of `step` pixels along its axis (x, y); nothing for another key.
std::optional<QPoint> arrowKeyStep(int key, int step);

// A picture box: a pane that keeps what was drawn on it in a canvas of its own, so being covered
// and uncovered costs no drawing. Code draws into its canvas (drawOnCanvas, scrollCanvas, present) and the box shows the
// canvas. When the canvas is lost (first show, resize) the paint handler is asked to draw it
// again, unless the tag is "NOREPAINT": code that moves or re-renders the box sets that tag so it
// is not drawn half-way.
class PictureBox : public QWidget {
  Q_OBJECT

 public:
  using PaintHandler = std::function<void(PictureBox& box, class QPainter& painter)>;

  explicit PictureBox(const QString& name, QWidget* parent = nullptr);
  ~PictureBox() override;

  QString tag;
  void setBackColor(const QColor& c);
  QColor backColor() const;
  // The handler draws the whole box into the canvas; it runs when the canvas was lost and on
  // redraw().
  void setPaintHandler(PaintHandler handler) { paint_ = std::move(handler); }
  int paintCount() const { return paintCount_; }  // handler runs that were not held back by the tag

  // Runs the paint handler now (unless the tag holds it back) and shows the result.
  void redraw();
  // Draws into the canvas and shows the changed part.
  void drawOnCanvas(const std::function<void(class QPainter&)>& draw);
  // Clears the canvas to the background colour.
  void clearCanvas();
  // Moves the canvas's content by (-dx, -dy) onto itself; the uncovered strips keep old pixels
  // until drawn.
  void scrollCanvas(int dx, int dy);
  const class QImage& canvas() const;

  // Brings `surface` onto the box with `placement` through the transition `effect` (E_Index) with
  // step `iter` (E_Iter) and a pause of `delayMs` (E_Delay) after each frame. The frames are
  // played from a timer, so the window keeps painting and handling keys; a new present, a
  // cancelTransition or finishTransition ends the one running. The surface is shared, not copied,
  // so releasing it meanwhile is safe.
  void present(const class QImage& surface, const struct Placement& placement,
               TransitionEffect effect, int iter, int delayMs, const QColor& viewColour);
  bool transitionRunning() const;
  void finishTransition();  // draws the rest at once
  void cancelTransition();  // stops where it is

 signals:
  void transitionFinished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ensureCanvas();
  void runPaintHandler();
  void withCanvasPainter(const std::function<void(class QPainter&)>& draw);
  void playFrame();

  PaintHandler paint_;
  int paintCount_ = 0;
  struct Canvas;
  std::unique_ptr<Canvas> c_;
};

// The look of a splitter bar: grey with one raised edge around it (the two thumbnail-box splitter
// bars draw two), or flat dark grey while it follows a drag.
class SplitterBar : public QWidget {
  Q_OBJECT

 public:
  enum class Look { RaisedEdge, TwoRaisedEdges, DarkGrey, None };
  SplitterBar(const QString& name, Look look, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_;
};

// A splitter's hit area: reports the left-button press, the moves while it is held and the
// release, each with the pointer's offset from the area's own top left corner.
class SplitterHandle : public SplitterBar {
  Q_OBJECT

 public:
  SplitterHandle(const QString& name, Qt::Orientation dragDirection, Look look,
                 QWidget* parent = nullptr);
  QString tag;

 signals:
  void pressed(QPoint offset);
  void dragged(QPoint offset);
  void released(QPoint offset);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool held_ = false;
};

// An image button of the top band: its rest picture, and its hover picture while the mouse is
// over it (until another button is hovered).
class ImageButton : public QWidget {
  Q_OBJECT

 public:
  ImageButton(const QString& name, QSize size, QWidget* parent = nullptr);
  void setPictures(const QPixmap& rest, const QPixmap& hover);
  void setHovered(bool on);
  bool hovered() const { return hovered_; }

 signals:
  void pressed(QPoint pos);
  void clicked();
  void entered();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(class QEnterEvent* event) override;

 private:
  QPixmap rest_, hover_;
  bool hovered_ = false;
  bool down_ = false;
};

// The top band's strip picture, drawn from the left and repeated past its end.
class BandStrip : public QWidget {
  Q_OBJECT

 public:
  explicit BandStrip(QWidget* parent = nullptr);
  void setPicture(const QPixmap& p) {
    picture_ = p;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
};

}  // namespace corvane8
