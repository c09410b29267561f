#pragma once
// The small widgets the main window is laid out from: picture boxes with a tag, splitter hit areas
// and bars, and the image buttons of the top band.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

namespace corvane8 {

inline const QString kNoRepaint = QStringLiteral("NOREPAINT");

// A picture box: a plain pane with a background colour and a tag. While the tag is "NOREPAINT"
// its paint handler does nothing, so code that moves or re-renders it is not drawn half-way.
// What the pane shows comes from its paint handler (the preview and the thumbnail grid set it).
class PictureBox : public QWidget {
  Q_OBJECT

 public:
  using PaintHandler = std::function<void(QWidget& box, class QPainter& painter)>;

  explicit PictureBox(const QString& name, QWidget* parent = nullptr);

  QString tag;
  void setBackColor(const QColor& c);
  void setPaintHandler(PaintHandler handler) { paint_ = std::move(handler); }
  int paintCount() const { return paintCount_; }  // paints that were not held back by the tag

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PaintHandler paint_;
  int paintCount_ = 0;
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
  SplitterHandle(const QString& name, Qt::Orientation dragDirection, Look look, QWidget* parent = nullptr);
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
