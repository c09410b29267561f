#include "mainwin/preview_pane.h"

#include "base/rounding.h"
#include "base/settings.h"
#include "browser/listing_model.h"
#include "imaging/codec.h"
#include "imaging/image_file.h"
#include "mainwin/panes.h"
#include "viewer/fit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QThreadPool>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace corvane8 {

namespace {

constexpr int kPreviewPanStep = 6;
constexpr int kPreviewPanSteps = 10;

QString memoryText(std::int64_t bytes) { return QLocale().toString(static_cast<qlonglong>(bytes)); }

// How far a drag may move a pan offset: none when the image is not panned on that axis,
// otherwise so that the offset stays between 1 and image size - pane size.
double clampDrag(double d, int pan, int image, int pane) {
  if (pan <= 0) return 0;
  return std::clamp(d, double(1 - pan), double(std::max(1 - pan, image - pane - pan)));
}

}  // namespace

PreviewPane::PreviewPane(PreviewPaneHost& host, const Settings& settings, ListingModel& model)
    : host_(host), settings_(settings), model_(model) {}

PreviewPane::~PreviewPane() = default;

PictureBox* PreviewPane::createBox(QWidget* parent) {
  box_ = new PictureBox(QStringLiteral("Pic_Image"), parent);
  box_->installEventFilter(this);
  box_->setPaintHandler([this](PictureBox& box, QPainter& p) { paintPreview(box, p); });
  return box_;
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event) {
  return watched == box_ && previewEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Showing an image

void PreviewPane::presentOn(PictureBox* pane) {
  const Placement placement = surface_.onSurface(surface_.ComputePlacement());
  pane->present(surface_.surface, placement, settings_.E_Index, settings_.E_Iter, settings_.E_Delay,
                colourOf(settings_.ViewColor));
}

void PreviewPane::ShowInPane(PaneTarget target, PictureBox* other) {
  if (host_.listedCount() == 0) return;
  press_ = QPointF(0, 0);
  if (zoom_ == kZoomUnset) zoom_ = kZoomOne;
  const int row = host_.selectedModelRow();
  if (row < 0 || row >= model_.size()) return;
  const QString path = host_.pathOfModelRow(row);
  // The cached source belongs to the row whose tag holds its handle, and only while that row
  // still names the file it was decoded from: a refilled list puts other files at those rows.
  if (!(sourceTagRow_ == row && sourceTag_ != 0 && sourceTag_ == surface_.sourceHandle &&
        sourcePath_ == path))
    surface_.ReleaseSource();

  if (target == PaneTarget::Preview && !host_.previewShown()) return;
  if (target != PaneTarget::ThumbBox && surface_.hSourceDib.isNull()) {
    // The file is decoded off the window's thread; the image is shown when it arrives.
    startDecode(path, target, other);
    return;
  }
  switch (target) {
    case PaneTarget::Preview:
      renderInto(box_);
      break;
    case PaneTarget::ThumbBox:
      if (surface_.RenderFramed(path, other->width(), other->height(), settings_))
        other->drawOnCanvas([this](QPainter& p) { DrawFramed(p, surface_); });
      break;
    case PaneTarget::Viewer:
      renderInto(other);
      break;
  }
  sourceTagRow_ = row;
  sourceTag_ = surface_.sourceHandle;
  host_.imageChanged();
}

void PreviewPane::renderInto(PictureBox* pane) {
  if (surface_.RenderFitted(QString(), pane->width(), pane->height(), fit_, zoom_, settings_)) {
    presentOn(pane);
    pane->tag.clear();
  } else if (pane == box_) {
    box_->clearCanvas();
  }
}

void PreviewPane::startDecode(const QString& path, PaneTarget target, PictureBox* other) {
  decodeTarget_ = target;
  decodeOther_ = other;
  const int row = host_.selectedModelRow();
  if (decodePending_ && decodeRow_ == row && decodePath_ == path) return;  // on its way
  decodePending_ = true;
  decodeRow_ = row;
  decodePath_ = path;
  const std::uint64_t serial = ++*latestDecode_;
  std::shared_ptr<std::atomic<std::uint64_t>> latest = latestDecode_;
  const Settings settings = settings_;
  QPointer<PreviewPane> self(this);
  QThreadPool::globalInstance()->start([latest, serial, path, settings, self] {
    if (latest->load() != serial) return;  // another image was asked for meanwhile
    auto dib = std::make_shared<Dib>(LoadImageDib(path, kScreen, /*fullSize=*/true, settings));
    QMetaObject::invokeMethod(
        qApp,
        [self, serial, dib] {
          if (self) self->sourceDecoded(serial, std::move(*dib));
        },
        Qt::QueuedConnection);
  });
}

void PreviewPane::sourceDecoded(std::uint64_t serial, Dib dib) {
  if (serial != latestDecode_->load() || !decodePending_) return;
  decodePending_ = false;
  if (decodeRow_ != host_.selectedModelRow()) return;
  surface_.adoptSource(std::move(dib));
  sourcePath_ = decodePath_;
  sourceTagRow_ = decodeRow_;
  sourceTag_ = surface_.sourceHandle;
  if (decodeTarget_ == PaneTarget::Viewer) {
    if (decodeOther_ && decodeOther_->isVisible()) renderInto(decodeOther_);
  } else if (host_.previewShown()) {
    renderInto(box_);
  }
  // After the render: the commands that need a rendered image (Save, Copy) follow it.
  host_.imageChanged();
}

void PreviewPane::releasePreview() {
  decodePending_ = false;
  ++*latestDecode_;
  box_->cancelTransition();
  surface_.ReleaseSource();
  surface_.ReleaseSurface();
  sourceTagRow_ = -1;
  sourceTag_ = 0;
  sourcePath_.clear();
}

QString PreviewPane::shownPath() const { return surface_.hasSurface() ? sourcePath_ : QString(); }

void PreviewPane::setPaneSize(int w, int h) {
  // The display surface's pane size (PaneW, PaneH) follows the preview's; the preview re-centres
  // its pan when it is resized.
  surface_.PaneW = std::max(0, w);
  surface_.PaneH = std::max(0, h);
  surface_.CentreView();
  box_->setGeometry(0, 0, std::max(0, w), std::max(0, h));
}

void PreviewPane::takeSurfaceBack() {
  surface_.PaneW = box_->width();
  surface_.PaneH = box_->height();
  surface_.CentreView();
}

void PreviewPane::drawPreview(QPainter& p, int dx, int dy) {
  // The surface at the pan offset (plus the drag offset); a centred image smaller than the pane
  // has pan offset 0 and gets its margins in the view colour.
  surface_.PaneW = box_->width();
  surface_.PaneH = box_->height();
  const ViewRectangle& v = surface_.ViewRect;
  const QPoint origin = surface_.viewOrigin();
  if (origin.x() + origin.y() != 0) p.fillRect(box_->rect(), colourOf(settings_.ViewColor));
  surface_.drawPart(p, origin, QRect(dx + v.left, dy + v.top, surface_.PaneW, surface_.PaneH));
}

void PreviewPane::paintPreview(PictureBox& box, QPainter& p) {
  if (!surface_.hasSurface() || !host_.previewShown()) {
    p.fillRect(box.rect(), box.backColor());
    return;
  }
  // A lost canvas is drawn again from the surface as it stands, pan included.
  box.cancelTransition();
  drawPreview(p, 0, 0);
}

void PreviewPane::RepaintPreview(int dx, int dy) {
  if (!surface_.hasSurface()) return;
  box_->cancelTransition();
  box_->drawOnCanvas([&](QPainter& p) { drawPreview(p, dx, dy); });
}

bool PreviewPane::previewEvent(QEvent* event) {
  ViewRectangle& v = surface_.ViewRect;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      // The preview takes the keys it was clicked for (Page Up/Down, the arrows). The press is
      // taken here: left to the pane below, it would hand the focus to the file list.
      box_->setFocus(Qt::MouseFocusReason);
      const auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton) return true;
      press_ = me->position();
      box_->setCursor(Qt::ClosedHandCursor);
      return true;
    }
    case QEvent::MouseMove: {
      const auto* me = static_cast<QMouseEvent*>(event);
      if (!(me->buttons() & Qt::LeftButton) || press_.isNull() || !surface_.hasSurface())
        return false;
      const double dx =
          clampDrag(press_.x() - me->position().x(), v.left, surface_.ImageW, box_->width());
      const double dy =
          clampDrag(press_.y() - me->position().y(), v.top, surface_.ImageH, box_->height());
      RepaintPreview(static_cast<int>(roundToEven(dx)), static_cast<int>(roundToEven(dy)));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const auto* me = static_cast<QMouseEvent*>(event);
      box_->unsetCursor();
      if (me->button() != Qt::LeftButton || press_.isNull()) return false;
      if (surface_.hasSurface()) {
        const double dx =
            clampDrag(press_.x() - me->position().x(), v.left, surface_.ImageW, box_->width());
        const double dy =
            clampDrag(press_.y() - me->position().y(), v.top, surface_.ImageH, box_->height());
        v.left = static_cast<std::int32_t>(roundToEven(dx + v.left));
        v.top = static_cast<std::int32_t>(roundToEven(v.top + dy));
      }
      press_ = QPointF(0, 0);
      return true;
    }
    case QEvent::MouseButtonDblClick:
      host_.openViewer();
      return true;
    case QEvent::Wheel: {
      // A notch steps through the list as Page Down (towards the user) and Page Up do; with Ctrl,
      // in Fit Normal, it zooms as + and - do.
      const auto* we = static_cast<QWheelEvent*>(event);
      const int notches = wheel_.take(we->angleDelta().y());
      const bool zoom = we->modifiers().testFlag(Qt::ControlModifier);
      if (zoom && fit_ != FitMode::Normal) return true;
      for (int i = 0; i < std::abs(notches); ++i) {
        if (zoom)
          zoomStep(notches > 0 ? StepDirection::Plus : StepDirection::Minus);
        else
          host_.stepList(notches > 0 ? ListStep::Previous : ListStep::Next);
      }
      return true;
    }
    default:
      return false;
  }
}

bool PreviewPane::panByKey(int key) {
  // Home and End are the preview's keys too, and do nothing here.
  if (key == Qt::Key_Home || key == Qt::Key_End) return true;
  const std::optional<QPoint> step = arrowKeyStep(key, kPreviewPanStep);
  if (!step) return false;
  const int dx = step->x(), dy = step->y();
  if (!surface_.hasSurface()) return true;
  ViewRectangle& v = surface_.ViewRect;
  const int paneW = box_->width(), paneH = box_->height();
  const auto allowed = [&] {
    if (dx < 0) return v.left + dx >= 1;
    if (dx > 0) return v.left + dx + paneW <= surface_.ImageW;
    if (dy < 0) return v.top + dy >= 1;
    return v.top + dy + paneH <= surface_.ImageH;
  };
  for (int i = 0; i < kPreviewPanSteps && allowed(); ++i) {
    RepaintPreview(dx, dy);
    v.left += dx;
    v.top += dy;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Image information and zoom

QString PreviewPane::ImageInfoText(int modelRow) {
  if (!doImageInfo_ || modelRow < 0 || modelRow >= model_.size()) return {};
  FileInfo info;
  const int result = fileinfo(host_.pathOfModelRow(modelRow), info);
  const int selected = host_.selectedModelRow() >= 0 ? host_.selectedModelRow() : modelRow;
  if (result < 1) {
    model_.setImageInfo(selected, QStringLiteral("Error in file"), QStringLiteral("Error in file"));
    return {};
  }
  if (info.depth > 24) return {};
  if (info.orientation >= 5) std::swap(info.width, info.height);  // the size shown, upright
  QString props =
      QStringLiteral("%1 x %2 - %3-bit").arg(info.width).arg(info.height).arg(info.depth);
  model_.setImageInfo(selected, props,
                      memoryText(std::int64_t(info.depth) * info.height * info.width));
  return props;
}

void PreviewPane::FillImageInfo() {
  const int n = host_.listedCount();
  for (int i = 0; i < n; ++i) {
    const int row = host_.modelRowOfListRow(i);
    FileInfo info;
    if (fileinfo(host_.pathOfModelRow(row), info) < 1) {
      model_.setImageInfo(row, QStringLiteral("Error in file"),
                          model_.text(row, ListingModel::ColSize));
    } else {
      if (info.orientation >= 5) std::swap(info.width, info.height);  // the size shown, upright
      model_.setImageInfo(
          row,
          QStringLiteral("%1 x %2 - %3-bit   ").arg(info.width).arg(info.height).arg(info.depth),
          memoryText(std::int64_t(info.depth) * info.height * info.width));
    }
    if (i % 256 == 255) QCoreApplication::processEvents();
  }
}

void PreviewPane::fillSelectedImageInfo() {
  doImageInfo_ = true;
  ImageInfoText(host_.selectedModelRow());
  doImageInfo_ = false;
}

void PreviewPane::showZoomStatus() { host_.setPanelText(4, zoomStatusText(zoom_)); }

void PreviewPane::ZoomChanged() {
  showZoomStatus();
  host_.reshowSelected();
}

void PreviewPane::zoomKey(ZoomValue zoom) {
  zoom_ = zoom;
  ZoomChanged();
}

void PreviewPane::zoomStep(StepDirection direction) {
  const ZoomValue before = effectiveZoom(zoom_);
  const ZoomValue after = StepZoom(zoom_, direction);
  if (after == before && zoom_ != kZoomUnset) return;
  zoom_ = after;
  ZoomChanged();
}

void PreviewPane::zoomIn() {
  if (effectiveZoom(zoom_) < kZoomMax) zoomStep(StepDirection::Plus);
}

void PreviewPane::zoomOut() {
  if (effectiveZoom(zoom_) > kZoomMin) zoomStep(StepDirection::Minus);
}

}  // namespace corvane8
