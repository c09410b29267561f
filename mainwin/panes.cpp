#include "mainwin/panes.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace corvane8 {

PictureBox::PictureBox(const QString& name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
}

void PictureBox::setBackColor(const QColor& c) {
  QPalette p = palette();
  p.setColor(QPalette::Window, c);
  setPalette(p);
}

void PictureBox::paintEvent(QPaintEvent*) {
  if (tag == kNoRepaint) return;
  ++paintCount_;
  if (!paint_) return;
  QPainter p(this);
  paint_(*this, p);
}

SplitterBar::SplitterBar(const QString& name, Look look, QWidget* parent)
    : QWidget(parent), look_(look) {
  setObjectName(name);
}

void SplitterBar::paintEvent(QPaintEvent*) {
  if (look_ == Look::None) return;
  QPainter p(this);
  const QRect r = rect();
  if (look_ == Look::DarkGrey) {
    p.fillRect(r, QColor(96, 96, 96));
    return;
  }
  p.fillRect(r, palette().color(QPalette::Button));
  qDrawShadePanel(&p, r, palette(), /*sunken=*/false, 1);
  if (look_ == Look::TwoRaisedEdges && r.width() > 4 && r.height() > 4)
    qDrawShadePanel(&p, r.adjusted(2, 2, -2, -2), palette(), false, 1);
}

SplitterHandle::SplitterHandle(const QString& name, Qt::Orientation dragDirection, Look look, QWidget* parent)
    : SplitterBar(name, look, parent) {
  setCursor(dragDirection == Qt::Horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

void SplitterHandle::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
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
  down_ = e->button() == Qt::LeftButton;
  emit pressed(e->position().toPoint());
}

void ImageButton::mouseReleaseEvent(QMouseEvent* e) {
  const bool click = down_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  down_ = false;
  if (click) emit clicked();
}

void ImageButton::enterEvent(QEnterEvent*) { emit entered(); }

BandStrip::BandStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Image1"));
}

void BandStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (picture_.isNull()) {
    p.fillRect(rect(), palette().color(QPalette::Button));
    return;
  }
  p.drawTiledPixmap(rect(), picture_);
}

}  // namespace corvane8
