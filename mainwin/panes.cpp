/*
 * Holds the main window's building blocks. A PictureBox keeps its drawing in a QImage canvas that
 * resizes while keeping its old pixels, and its paint event only copies the exposed parts of the
 * canvas to the screen. The box's paint handler runs when the canvas is stale, unless the tag is
 * kNoRepaint. A transition is a list of strip frames drawn from the surface one per single-shot
 * timer tick. Splitter handles report left-button drags, image buttons swap their pictures on
 * hover and click on a release inside, and the band strip tiles its picture.
 */
#include "mainwin/panes.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "viewer/transitions.h"
#include <qdrawutil.h>

namespace corvane8 {

// Left and Up give negative steps, Right and Down positive ones.
std::optional<QPoint> arrowKeyStep(int key, int step) {
  switch (key) {
    case Qt::Key_Left:
      return QPoint(-step, 0);
    case Qt::Key_Right:
      return QPoint(step, 0);
    case Qt::Key_Up:
      return QPoint(0, -step);
    case Qt::Key_Down:
      return QPoint(0, step);
    default:
      return std::nullopt;
  }
}

struct PictureBox::Canvas {
  QImage image;
  bool stale = true;  // lost its content: the paint handler draws it again
  // The painter open on the image while the paint handler runs. Drawing the handler asks for
  // meanwhile goes through it: a second painter on the same image would draw nothing.
  QPainter* open = nullptr;
  // The transition being played.
  QImage surface;
  Placement placement;
  std::vector<TransitionFrame> frames;
  // The index of the next frame; a transition runs while it is below the frame count.
  std::size_t next = 0;
  QTimer timer;
};

PictureBox::PictureBox(const QString& name, QWidget* parent)
    : QWidget(parent), c_(std::make_unique<Canvas>()) {
  setObjectName(name);
  // Every exposed pixel is copied from the canvas, so Qt does not need to clear the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Single-shot, so the pause is counted after each frame is drawn; playFrame restarts it.
  c_->timer.setSingleShot(true);
  connect(&c_->timer, &QTimer::timeout, this, &PictureBox::playFrame);
}

PictureBox::~PictureBox() = default;

void PictureBox::setBackColor(const QColor& c) {
  QPalette p = palette();
  p.setColor(QPalette::Window, c);
  setPalette(p);
}

QColor PictureBox::backColor() const { return palette().color(QPalette::Window); }

// The canvas is at least 1x1. A new size gets a canvas filled with the background colour, the old
// content is copied to its top left, and it is marked stale. The same size changes nothing, not
// even the stale flag.
void PictureBox::ensureCanvas() {
  const QSize size = this->size().expandedTo(QSize(1, 1));
  if (c_->image.size() == size) return;
  QImage fresh(size, QImage::Format_RGB32);
  fresh.fill(backColor());
  if (!c_->image.isNull()) {
    QPainter p(&fresh);
    p.drawImage(0, 0, c_->image);
  }
  c_->image = std::move(fresh);
  c_->stale = true;
}

const QImage& PictureBox::canvas() const {
  // The const_cast lets a const caller still get a canvas of the current size.
  const_cast<PictureBox*>(this)->ensureCanvas();
  return c_->image;
}

void PictureBox::runPaintHandler() {
  c_->stale = false;
  ++paintCount_;
  // `open` is set while the handler runs, so a nested call from inside the handler returns instead
  // of opening a second painter.
  if (!paint_ || c_->open) return;
  QPainter p(&c_->image);
  c_->open = &p;
  paint_(*this, p);
  c_->open = nullptr;
}

void PictureBox::withCanvasPainter(const std::function<void(QPainter&)>& draw) {
  if (c_->open) {
    // The handler's painter is reused between save and restore, so its pen, clip and transform
    // survive the nested drawing.
    c_->open->save();
    draw(*c_->open);
    c_->open->restore();
    return;
  }
  QPainter p(&c_->image);
  draw(p);
}

void PictureBox::paintEvent(QPaintEvent* event) {
  ensureCanvas();
  // The handler runs at most once per loss of the canvas, and the tag can hold it back.
  if (c_->stale && tag != kNoRepaint) runPaintHandler();
  QPainter p(this);
  for (const QRect& r : event->region()) p.drawImage(r, c_->image, r);
}

void PictureBox::resizeEvent(QResizeEvent*) {
  ensureCanvas();
  // Marked stale even when ensureCanvas found the size unchanged.
  c_->stale = true;
  update();
}

void PictureBox::redraw() {
  ensureCanvas();
  // With the tag set, redraw only sizes the canvas and schedules no repaint.
  if (tag == kNoRepaint) return;
  runPaintHandler();
  update();
}

void PictureBox::drawOnCanvas(const std::function<void(QPainter&)>& draw) {
  ensureCanvas();
  withCanvasPainter(draw);
  update();
}

void PictureBox::clearCanvas() {
  // A running transition is cancelled first so its later frames do not draw over the cleared
  // canvas.
  cancelTransition();
  ensureCanvas();
  c_->image.fill(backColor());
  update();
}

void PictureBox::scrollCanvas(int dx, int dy) {
  ensureCanvas();
  // Drawn from a copy because the source and the target are the same image. With dx 10, the
  // content moves 10 px left and the right 10 columns keep their old pixels.
  const QImage copy = c_->image.copy();
  withCanvasPainter([&](QPainter& p) { p.drawImage(-dx, -dy, copy); });
  update();
}

void PictureBox::present(const QImage& surface, const Placement& placement, TransitionEffect effect,
                         int iter, int delayMs, const QColor& viewColour) {
  cancelTransition();
  ensureCanvas();
  // A later effect value returns after the running transition has been cancelled, leaving the
  // canvas as it was.
  if (effect > TransitionEffect::ExpandFromCenter) return;  // draws nothing
  c_->surface = surface;
  c_->placement = placement;
  c_->frames = TransitionFrames(effect, placement, iter);
  if (c_->frames.empty())  // a step parameter the effect cannot use: show the image at once
    c_->frames = TransitionFrames(TransitionEffect::None, placement, iter);
  c_->next = 0;
  // A negative delay counts as none.
  c_->timer.setInterval(std::max(0, delayMs));
  if (placement.destLeft + placement.destTop != 0) {
    // Everything around the placed image, including the odd pixel the centring leaves on the
    // right or at the bottom, which would otherwise keep the last picture's pixels.
    const QRegion around = QRegion(c_->image.rect()) - QRect(placement.destLeft, placement.destTop,
                                                             placement.width, placement.height);
    withCanvasPainter([&](QPainter& p) {
      for (const QRect& r : around) p.fillRect(r, viewColour);
    });
    update();
  }
  // The first frame is drawn right away; the timer plays the rest.
  playFrame();
}

void PictureBox::playFrame() {
  Canvas& c = *c_;
  if (c.next >= c.frames.size()) return;
  const Placement& pl = c.placement;
  const QRect placed(pl.destLeft, pl.destTop, pl.width, pl.height);
  QRegion changed;
  withCanvasPainter([&](QPainter& p) {
    for (const QRect& strip : c.frames[c.next]) {
      const QRect r = strip.intersected(placed);
      if (r.isEmpty()) continue;
      // The source is offset by src minus dest. With dest (10,20) and src (0,0), the pixel at
      // (15,25) is read from (5,5).
      p.drawImage(r, c.surface, r.translated(pl.srcLeft - pl.destLeft, pl.srcTop - pl.destTop));
      changed += r;
    }
  });
  ++c.next;
  // Only the bounding box of what this frame drew is repainted.
  update(changed.boundingRect().isEmpty() ? QRect() : changed.boundingRect());
  if (c.next < c.frames.size()) {
    c.timer.start();
  } else {
    // After the last frame the surface is released and the frames are cleared before the signal is
    // emitted.
    c.surface = QImage();
    c.frames.clear();
    emit transitionFinished();
  }
}

bool PictureBox::transitionRunning() const { return c_->next < c_->frames.size(); }

void PictureBox::finishTransition() {
  // Each remaining frame is played at once with the timer stopped, so transitionFinished is still
  // emitted.
  while (transitionRunning()) {
    c_->timer.stop();
    playFrame();
  }
}

void PictureBox::cancelTransition() {
  // No signal is emitted, and the canvas keeps the frames drawn so far.
  c_->timer.stop();
  c_->frames.clear();
  c_->surface = QImage();
  c_->next = 0;
}

SplitterBar::SplitterBar(const QString& name, Look look, QWidget* parent)
    : QWidget(parent), look_(look) {
  setObjectName(name);
}

void SplitterBar::paintEvent(QPaintEvent*) {
  // None paints nothing, which leaves the handles invisible.
  if (look_ == Look::None) return;
  QPainter p(this);
  const QRect r = rect();
  if (look_ == Look::DarkGrey) {
    p.fillRect(r, QColor(96, 96, 96));
    return;
  }
  p.fillRect(r, palette().color(QPalette::Button));
  qDrawShadePanel(&p, r, palette(), /*sunken=*/false, 1);
  // The inner edge is drawn only when there is room for a 2 px inset on every side.
  if (look_ == Look::TwoRaisedEdges && r.width() > 4 && r.height() > 4)
    qDrawShadePanel(&p, r.adjusted(2, 2, -2, -2), palette(), false, 1);
}

SplitterHandle::SplitterHandle(const QString& name, Qt::Orientation dragDirection, Look look,
                               QWidget* parent)
    : SplitterBar(name, look, parent) {
  setCursor(dragDirection == Qt::Horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

void SplitterHandle::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // held_ marks that the press happened here, so moves and a release without it are ignored.
  held_ = true;
  emit pressed(e->position().toPoint());
}

void SplitterHandle::mouseMoveEvent(QMouseEvent* e) {
  if (held_ && (e->buttons() & Qt::LeftButton)) emit dragged(e->position().toPoint());
}

void SplitterHandle::mouseReleaseEvent(QMouseEvent* e) {
  if (!held_ || e->button() != Qt::LeftButton) return;
  held_ = false;
  emit released(e->position().toPoint());
}

ImageButton::ImageButton(const QString& name, QSize size, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  setFixedSize(size);
  setCursor(Qt::PointingHandCursor);
}

void ImageButton::setPictures(const QPixmap& rest, const QPixmap& hover) {
  rest_ = rest;
  hover_ = hover;
  update();
}

void ImageButton::setHovered(bool on) {
  if (hovered_ == on) return;
  hovered_ = on;
  update();
}

void ImageButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap& pic = hovered_ && !hover_.isNull() ? hover_ : rest_;
  if (!pic.isNull()) p.drawPixmap(0, 0, pic);
}

void ImageButton::mousePressEvent(QMouseEvent* e) {
  // The press is reported for any button, but only a left press can become a click.
  down_ = e->button() == Qt::LeftButton;
  emit pressed(e->position().toPoint());
}

void ImageButton::mouseReleaseEvent(QMouseEvent* e) {
  // A click needs a left press here and a left release inside the button.
  const bool click =
      down_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  down_ = false;
  if (click) emit clicked();
}

// Only reports the entry; the hover picture changes when the caller calls setHovered.
void ImageButton::enterEvent(QEnterEvent*) { emit entered(); }

BandStrip::BandStrip(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("Image1")); }

void BandStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Without a picture the strip is filled with the button colour.
  if (picture_.isNull()) {
    p.fillRect(rect(), palette().color(QPalette::Button));
    return;
  }
  p.drawTiledPixmap(rect(), picture_);
}

}  // namespace corvane8
