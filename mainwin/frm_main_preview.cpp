// The preview pane: the selected image fitted and zoomed into Pic_Image through the display
// transition, panned by dragging and by keys; the image information columns; and the main
// window's side of the full-screen viewer.

#include "mainwin/frm_main.h"

#include "base/rounding.h"
#include "base/thread_globals.h"
#include "browser/listing.h"
#include "browser/listing_model.h"
#include "imaging/codec.h"
#include "imaging/image_file.h"
#include "mainwin/file_list.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"
#include "viewer/fit.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QTreeView>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace corvane8 {

namespace {

constexpr int kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
// A key press pans at most ten steps of 6 px, that is 60 px on one axis.
constexpr int kPreviewPanStep = 6;
constexpr int kPreviewPanSteps = 10;

// Formats the number with the locale's digit grouping, e.g. 1234567 as "1,234,567" in an English
// locale.
QString memoryText(std::int64_t bytes) { return QLocale().toString(static_cast<qlonglong>(bytes)); }

// How far a drag may move a pan offset: none when the image is not panned on that axis,
// otherwise so that the offset stays between 1 and image size - pane size.
double clampDrag(double d, int pan, int image, int pane) {
  if (pan <= 0) return 0;
  // Example: with pan offset 100, image 1000 and pane 400, the range is -99 to 500. A drag of 600
  // becomes 500, so the offset ends at 600, which is image minus pane. With pan 0, a centred
  // image, the drag is always 0.
  return std::clamp(d, double(1 - pan), double(std::max(1 - pan, image - pane - pan)));
}

}  // namespace

// Joins the listing's folder and the record's name, adding '/' only when the folder lacks one; an
// empty folder gives "/name".
QString Frm_Main::pathOfModelRow(int modelRow) const {
  const std::string& name = listing_->model().record(modelRow).name;
  std::string path = listing_->FolderX;
  if (path.empty() || path.back() != '/') path += '/';
  return QFile::decodeName(QByteArray::fromStdString(path + name));
}

// Returns the current row only when it is also selected; a current row whose selection was cleared
// gives -1.
int Frm_Main::selectedListRow() const {
  const QModelIndex current = Lvw_Files->currentIndex();
  if (!current.isValid() || !Lvw_Files->selectionModel()->isSelected(current)) return -1;
  return current.row();
}

const Settings& Frm_Main::settings() const { return globals_.settings; }

// ---------------------------------------------------------------------------------------------
// Showing an image

void Frm_Main::onPreviewTimer() {
  // Runs only while a model row is selected.
  if (CurSelItem >= 0) ShowInPane(PaneTarget::Preview);
}

// Computes where the image lies on the surface and hands it to the box, together with the three E_
// settings and the view colour from the settings.
void Frm_Main::presentOn(PictureBox* pane) {
  const Settings& s = globals_.settings;
  const Placement placement = surface_.onSurface(surface_.ComputePlacement());
  pane->present(surface_.surface, placement, s.E_Index, s.E_Iter, s.E_Delay, colourOf(s.ViewColor));
}

// Shows the selected model row in one target. If the cached decoded source belongs to another row,
// it is released first. A missing source starts a background decode, and the image appears when
// that finishes; otherwise the image is rendered at once. The row and source handle are then
// recorded, so the next call for the same row reuses the source.
void Frm_Main::ShowInPane(PaneTarget target) {
  if (sorted_->rowCount() == 0) return;
  previewPress_ = QPointF(0, 0);
  // An unset zoom becomes one before any rendering.
  if (PreviewZoom == kZoomUnset) PreviewZoom = kZoomOne;
  if (CurSelItem < 0 || CurSelItem >= listing_->model().size()) return;
  const QString path = pathOfModelRow(CurSelItem);
  // The cached source belongs to the row whose tag holds its handle.
  if (!(sourceTagRow_ == CurSelItem && sourceTag_ != 0 && sourceTag_ == surface_.sourceHandle))
    surface_.ReleaseSource();

  const Settings& s = globals_.settings;
  // The source is released above even when the preview is off and nothing is shown.
  if (target == PaneTarget::Preview && !isChecked("m_CtlShowPreview")) return;
  // The thumbnail box renders from the path itself, so only the preview and the viewer wait for a
  // decode.
  if (target != PaneTarget::ThumbBox && surface_.hSourceDib.isNull()) {
    // The file is decoded off the window's thread; the image is shown when it arrives.
    startDecode(path, target);
    return;
  }
  switch (target) {
    case PaneTarget::Preview:
      renderInto(Pic_Image);
      break;
    case PaneTarget::ThumbBox: {
      // ActiveBox picks which of the thumbnail boxes gets the framed picture; the box is drawn
      // only when RenderFramed succeeds.
      PictureBox* box = Pic_Thumb[static_cast<std::size_t>(ActiveBox)];
      if (surface_.RenderFramed(path, box->width(), box->height(), s))
        box->drawOnCanvas([this](QPainter& p) { DrawFramed(p, surface_); });
      break;
    }
    case PaneTarget::Viewer:
      renderInto(&viewer());
      break;
  }
  sourceTagRow_ = CurSelItem;
  sourceTag_ = surface_.sourceHandle;
  enableHandled("m_FileCopy");
}

// A command is enabled only when asked to be and a handler is registered under its object name;
// passing false always disables it.
void Frm_Main::enableHandled(const char* key, bool enable) {
  QAction* a = command(QString::fromLatin1(key));
  a->setEnabled(enable && handledCommands_.count(a->objectName()) > 0);
}

// Renders from the cached source, hence the empty path, at the pane's size, fit and zoom. On
// failure only the preview's canvas is cleared; the viewer keeps what it shows.
void Frm_Main::renderInto(PictureBox* pane) {
  if (surface_.RenderFitted(QString(), pane->width(), pane->height(), ViewType, PreviewZoom, globals_.settings)) {
    presentOn(pane);
    pane->tag.clear();
  } else if (pane == Pic_Image) {
    Pic_Image->clearCanvas();
  }
}

// The target is stored before the duplicate check, so a repeated request for a decode already
// running still changes where the result goes. Each new request increments the shared counter; a
// request superseded before its worker starts is skipped there.
void Frm_Main::startDecode(const QString& path, PaneTarget target) {
  decodeTarget_ = target;
  if (decodePending_ && decodeRow_ == CurSelItem && decodePath_ == path) return;  // on its way
  decodePending_ = true;
  decodeRow_ = CurSelItem;
  decodePath_ = path;
  const std::uint64_t serial = ++*latestDecode_;
  std::shared_ptr<std::atomic<std::uint64_t>> latest = latestDecode_;
  // The worker gets its own copy of the settings and the path, not references into the window.
  const Settings settings = globals_.settings;
  QPointer<Frm_Main> self(this);
  QThreadPool::globalInstance()->start([latest, serial, path, settings, self] {
    if (latest->load() != serial) return;  // another image was asked for meanwhile
    auto dib = std::make_shared<Dib>(LoadImageDib(path, kScreen, /*fullSize=*/true, settings));
    // The result is delivered on the application's thread through a queued call. The QPointer
    // drops it if the window is gone by then, and the shared counter stays alive for the worker
    // either way.
    QMetaObject::invokeMethod(qApp, [self, serial, dib] {
      if (self) self->sourceDecoded(serial, std::move(*dib));
    }, Qt::QueuedConnection);
  });
}

void Frm_Main::sourceDecoded(std::uint64_t serial, Dib dib) {
  // Example: if serial 7 arrives after serial 8 was asked for, it is dropped. A result for a row
  // that is no longer selected ends the pending state but is not adopted.
  if (serial != latestDecode_->load() || !decodePending_) return;
  decodePending_ = false;
  if (decodeRow_ != CurSelItem) return;
  surface_.adoptSource(std::move(dib));
  sourceTagRow_ = decodeRow_;
  sourceTag_ = surface_.sourceHandle;
  enableHandled("m_FileCopy");
  // A decode for the viewer is shown only if the viewer is still open; any other result goes to
  // the preview only while the preview is shown.
  if (decodeTarget_ == PaneTarget::Viewer) {
    if (viewerOpen()) renderInto(viewer_);
  } else if (isChecked("m_CtlShowPreview")) {
    renderInto(Pic_Image);
  }
}

// Incrementing the counter discards any decode still in flight. The transition is cancelled before
// the surface it draws from is released.
void Frm_Main::releasePreview() {
  decodePending_ = false;
  ++*latestDecode_;
  Pic_Image->cancelTransition();
  surface_.ReleaseSource();
  surface_.ReleaseSurface();
}

void Frm_Main::drawPreview(QPainter& p, int dx, int dy) {
  // The surface at the pan offset (plus the drag offset); a centred image smaller than the pane
  // has pan offset 0 and gets its margins in the view colour.
  surface_.PaneW = Pic_Image->width();
  surface_.PaneH = Pic_Image->height();
  const ViewRectangle& v = surface_.ViewRect;
  const QPoint origin = surface_.viewOrigin();
  // The view-colour fill runs only when the origin is off the corner, e.g. origin (40, 0) for an
  // image narrower than the pane.
  if (origin.x() + origin.y() != 0) p.fillRect(Pic_Image->rect(), colourOf(globals_.settings.ViewColor));
  surface_.drawPart(p, origin, QRect(dx + v.left, dy + v.top, surface_.PaneW, surface_.PaneH));
}

void Frm_Main::paintPreview(PictureBox& box, QPainter& p) {
  // Without a surface, or with the preview hidden, the box shows only its back colour.
  if (!surface_.hasSurface() || !isChecked("m_CtlShowPreview")) {
    p.fillRect(box.rect(), box.backColor());
    return;
  }
  // A lost canvas is drawn again from the surface as it stands, pan included.
  box.cancelTransition();
  drawPreview(p, 0, 0);
}

// Draws at the pan offset plus dx, dy without changing ViewRect; drags and key pans use this for
// their frames.
void Frm_Main::RepaintPreview(int dx, int dy) {
  if (!surface_.hasSurface()) return;
  Pic_Image->cancelTransition();
  Pic_Image->drawOnCanvas([&](QPainter& p) { drawPreview(p, dx, dy); });
}

// Returning true means the preview consumed the event; false lets the event filter pass it on.
bool Frm_Main::previewEvent(QEvent* event) {
  ViewRectangle& v = surface_.ViewRect;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      // The preview takes the keys it was clicked for (Page Up/Down, the arrows). The press is
      // taken here: left to the pane below, it would hand the focus to the file list.
      Pic_Image->setFocus(Qt::MouseFocusReason);
      const auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton) return true;
      previewPress_ = me->position();
      Pic_Image->setCursor(Qt::ClosedHandCursor);
      return true;
    }
    case QEvent::MouseMove: {
      const auto* me = static_cast<QMouseEvent*>(event);
      if (!(me->buttons() & Qt::LeftButton) || previewPress_.isNull() || !surface_.hasSurface()) return false;
      // The distance is press minus current point, so dragging the pointer left moves the view
      // right in the image, e.g. a press at x 200 moved to x 150 gives 50.
      const double dx = clampDrag(previewPress_.x() - me->position().x(), v.left, surface_.ImageW, Pic_Image->width());
      const double dy = clampDrag(previewPress_.y() - me->position().y(), v.top, surface_.ImageH, Pic_Image->height());
      RepaintPreview(static_cast<int>(roundToEven(dx)), static_cast<int>(roundToEven(dy)));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const auto* me = static_cast<QMouseEvent*>(event);
      Pic_Image->unsetCursor();
      if (me->button() != Qt::LeftButton || previewPress_.isNull()) return false;
      if (surface_.hasSurface()) {
        const double dx = clampDrag(previewPress_.x() - me->position().x(), v.left, surface_.ImageW, Pic_Image->width());
        const double dy = clampDrag(previewPress_.y() - me->position().y(), v.top, surface_.ImageH, Pic_Image->height());
        // On release the clamped drag is added to the pan offset, e.g. 100 + 50 makes v.left 150.
        v.left = static_cast<std::int32_t>(roundToEven(dx + v.left));
        v.top = static_cast<std::int32_t>(roundToEven(v.top + dy));
      }
      // A zeroed press point counts as no drag, which the move and release branches check with
      // isNull.
      previewPress_ = QPointF(0, 0);
      return true;
    }
    case QEvent::MouseButtonDblClick:
      openViewerFromEnter();
      return true;
    case QEvent::Wheel: {
      // A notch steps through the list as Page Down (towards the user) and Page Up do; with Ctrl,
      // in Fit Normal, it zooms as + and - do.
      const auto* we = static_cast<QWheelEvent*>(event);
      const int notches = previewWheel_.take(we->angleDelta().y());
      const bool zoom = we->modifiers().testFlag(Qt::ControlModifier);
      // Ctrl with the wheel in any fit other than Fit Normal is consumed and does nothing.
      if (zoom && ViewType != QLatin1String(kFitNormal)) return true;
      // Positive notches roll away from the user and step back through the list, e.g. -2 notches
      // step forward twice.
      for (int i = 0; i < std::abs(notches); ++i) {
        if (zoom)
          zoomStep(notches > 0 ? '+' : '-');
        else
          stepList(notches > 0 ? -1 : +1);
      }
      return true;
    }
    default:
      return false;
  }
}

// Each step paints at the offset plus one step and then moves the offset. Stepping stops before
// the offset would leave 1 to image size minus pane size. Example: v.left 20 with Left moves to
// 14, 8 and 2, then stops, because -4 is below 1.
void Frm_Main::PanPreviewByKey(int key) {
  if (!surface_.hasSurface()) return;
  int dx = 0, dy = 0;
  switch (key) {
    case kKeyLeft: dx = -kPreviewPanStep; break;
    case kKeyRight: dx = kPreviewPanStep; break;
    case kKeyUp: dy = -kPreviewPanStep; break;
    case kKeyDown: dy = kPreviewPanStep; break;
    default: return;
  }
  ViewRectangle& v = surface_.ViewRect;
  const int paneW = Pic_Image->width(), paneH = Pic_Image->height();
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
}

// ---------------------------------------------------------------------------------------------
// Image information and zoom

QString Frm_Main::ImageInfoText(int modelRow) {
  // Returns nothing unless DoImageInfo is on and the row exists. The text is stored on the
  // selected row when there is one, otherwise on the row asked for. Depths above 24 store and
  // return nothing.
  if (!DoImageInfo || modelRow < 0 || modelRow >= listing_->model().size()) return {};
  FileInfo info;
  const int result = fileinfo(pathOfModelRow(modelRow), info);
  const int selected = CurSelItem >= 0 ? CurSelItem : modelRow;
  if (result < 1) {
    listing_->model().setImageInfo(selected, QStringLiteral("Error in file"), QStringLiteral("Error in file"));
    return {};
  }
  if (info.depth > 24) return {};
  const QString props = QStringLiteral("%1 x %2 - %3-bit").arg(info.width).arg(info.height).arg(info.depth);
  // The product is computed in 64 bits, e.g. 24 × 3000 × 4000 = 288,000,000.
  listing_->model().setImageInfo(selected, props,
                                 memoryText(std::int64_t(info.depth) * info.height * info.width));
  return props;
}

// Fills the information of every list row in the sorted order. A row that cannot be read keeps its
// size text beside "Error in file". Events run after every 256 rows, at i 255, 511 and so on.
void Frm_Main::FillImageInfo() {
  ListingModel& m = listing_->model();
  const int n = sorted_->rowCount();
  for (int i = 0; i < n; ++i) {
    const int row = modelRowOfListRow(i);
    FileInfo info;
    if (fileinfo(pathOfModelRow(row), info) < 1) {
      m.setImageInfo(row, QStringLiteral("Error in file"), m.text(row, ListingModel::ColSize));
    } else {
      m.setImageInfo(row, QStringLiteral("%1 x %2 - %3-bit   ").arg(info.width).arg(info.height).arg(info.depth),
                     memoryText(std::int64_t(info.depth) * info.height * info.width));
    }
    if (i % 256 == 255) QCoreApplication::processEvents();
  }
}

void Frm_Main::showZoomStatus() { setPanelText(4, zoomStatusText(PreviewZoom)); }

// Sets ItemClickArmed as the navigation keys do before clicking the selected row again, so the
// image is shown again at the new zoom.
void Frm_Main::ZoomChanged() {
  showZoomStatus();
  const int row = selectedListRow();
  if (row >= 0) {
    ItemClickArmed = true;
    itemClick(row);
  }
}

void Frm_Main::zoomKey(ZoomValue zoom) {
  PreviewZoom = zoom;
  ZoomChanged();
}

void Frm_Main::zoomStep(char direction) {
  const ZoomValue before = effectiveZoom(PreviewZoom);
  const ZoomValue after = StepZoom(PreviewZoom, direction);
  // A step that leaves the effective zoom unchanged is skipped, unless the zoom was unset; an
  // unset zoom is always replaced.
  if (after == before && PreviewZoom != kZoomUnset) return;
  PreviewZoom = after;
  ZoomChanged();
}

// ---------------------------------------------------------------------------------------------
// The viewer's host

Frm_Zoom& Frm_Main::viewer() {
  // Created on first use as a child of the window and reused afterwards.
  if (!viewer_) viewer_ = new Frm_Zoom(*this, this);
  return *viewer_;
}

bool Frm_Main::viewerOpen() const { return viewer_ && viewer_->isVisible(); }

void Frm_Main::openViewerFromEnter() {
  if (selectedListRow() < 0) return;
  viewer().OpenViewer(QString());
}

int Frm_Main::itemCount() const { return sorted_->rowCount(); }

// The viewer counts items from 1; 0 means no current row, and the item accessors below subtract 1.
int Frm_Main::selectedIndex() const {
  const QModelIndex current = Lvw_Files->currentIndex();
  return current.isValid() ? current.row() + 1 : 0;
}

// Indices outside 1 to the row count are ignored. ItemClickArmed is off while the row is selected
// and is restored afterwards.
void Frm_Main::selectItem(int index) {
  if (index < 1 || index > sorted_->rowCount()) return;
  const bool armed = ItemClickArmed;
  ItemClickArmed = false;
  selectListRow(index - 1);
  ItemClickArmed = armed;
  CurSelItem = modelRowOfListRow(index - 1);
  // The thumbnail focus follows, so the grid keeps this item when the viewer closes.
  boxes_[static_cast<std::size_t>(ActiveBox)].FocusIndex = index - 1;
}

QString Frm_Main::itemName(int index) const {
  return listing_->model().text(modelRowOfListRow(index - 1), ListingModel::ColFilename);
}

QString Frm_Main::itemSizeText(int index) const {
  return listing_->model().text(modelRowOfListRow(index - 1), ListingModel::ColSize);
}

QString Frm_Main::itemPropertiesText(int index) const {
  return listing_->model().text(modelRowOfListRow(index - 1), ListingModel::ColProperties);
}

QString Frm_Main::folderPath() const { return QFile::decodeName(QByteArray::fromStdString(listing_->FolderX)); }

void Frm_Main::fillSelectedImageInfo() {
  // DoImageInfo is forced on for this one call, so the selected row is filled even when image
  // information is off.
  DoImageInfo = true;
  ImageInfoText(CurSelItem);
  DoImageInfo = false;
}

void Frm_Main::showInViewer() { ShowInPane(PaneTarget::Viewer); }

void Frm_Main::setMultiSelect(bool on) {
  const auto mode = on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
  if (Lvw_Files->selectionMode() != mode) Lvw_Files->setSelectionMode(mode);
}

void Frm_Main::setActiveFocusIndex(int cellIndex) {
  // Negative cell indices are raised to 0.
  boxes_[static_cast<std::size_t>(ActiveBox)].FocusIndex = std::max(0, cellIndex);
}

void Frm_Main::setViewType(const QString& fit) {
  ViewType = fit;
  const std::pair<const char*, const char*> fits[] = {
      {"m_ImgFitN", "FitNormal"}, {"m_ImgFitA", "FitAuto"}, {"m_ImgFitW", "FitWidth"}, {"m_ImgFitH", "FitHeight"}};
  // Checks the action whose fit name equals the given text.
  for (const auto& [key, type] : fits) command(QString::fromLatin1(key))->setChecked(fit == QLatin1String(type));
}

bool Frm_Main::canDeleteFiles() const { return handledCommands_.count(QStringLiteral("m_FileDelete")) > 0; }

bool Frm_Main::deleteSelectedFiles(QWidget*) {
  // Deleting files comes with the file operations; until then nothing is deleted.
  return false;
}

bool Frm_Main::canOpenOptions() const { return false; }

void Frm_Main::openOptions(QWidget*) {}

// The surface is recentred for the preview pane's size before anything else; while the window is
// unloading, the panes are left as they are.
void Frm_Main::viewerClosed() {
  surface_.PaneW = Pic_Image->width();
  surface_.PaneH = Pic_Image->height();
  surface_.CentreView();
  if (unloaded_) return;
  ArrangePanes(4);
  QCoreApplication::processEvents();
  if (isChecked("m_CtlShowPreview")) Pic_Image->redraw();
}

}  // namespace corvane8
