#pragma once
// The preview pane: the selected image fitted and zoomed into Pic_Image through the display
// transition, panned by dragging and by keys, and the image information columns. It owns the box,
// the display surface the full-screen viewer borrows, the fit and the zoom, and reaches the main
// window only through PreviewPaneHost.

#include "viewer/display_surface.h"
#include "viewer/zoom.h"
#include "mainwin/list_step.h"
#include "mainwin/wheel_steps.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class QPainter;

namespace corvane8 {

class ListingModel;
class PictureBox;
struct Settings;

// What the preview needs of the main window. Model rows are rows of the listing's model; list
// rows count in the order the file list shows them.
class PreviewPaneHost {
 public:
  virtual ~PreviewPaneHost() = default;
  virtual int listedCount() const = 0;
  virtual int modelRowOfListRow(int listRow) const = 0;
  virtual int selectedModelRow() const = 0;  // CurSelItem: the row last clicked, -1 when none
  virtual QString pathOfModelRow(int modelRow) const = 0;
  virtual bool previewShown() const = 0;  // m_CtlShowPreview
  virtual void setPanelText(int panel, const QString& text) = 0;
  virtual void stepList(ListStep step) = 0;
  virtual void openViewer() = 0;      // the full-screen viewer on the selected file
  virtual void reshowSelected() = 0;  // the selected row again, as a click (the zoom changed)
  virtual void imageChanged() = 0;    // a source was decoded: the commands that need one
};

class PreviewPane : public QObject {
  Q_OBJECT

 public:
  enum class PaneTarget { Preview, ThumbBox, Viewer };

  PreviewPane(PreviewPaneHost& host, const Settings& settings, ListingModel& model);
  ~PreviewPane() override;

  // Makes the box, Pic_Image, inside `parent`; the window places it.
  PictureBox* createBox(QWidget* parent);
  PictureBox* box() const { return box_; }
  DisplaySurface& surface() { return surface_; }
  const DisplaySurface& surface() const { return surface_; }

  // Shows the selected row on the target: the preview, `other` (the active thumbnail box or the
  // viewer) for the others. The file is decoded off the window's thread when the surface has no
  // source of it.
  void ShowInPane(PaneTarget target, PictureBox* other = nullptr);
  // The pane's size follows the window's layout; the pan is centred again.
  void setPaneSize(int w, int h);
  // Lets go of the decoded source and the rendered surface (and any decode on its way).
  void releasePreview();
  // Draws the surface at its pan offset moved by (dx, dy).
  void RepaintPreview(int dx, int dy);
  // The arrows pan a picture larger than the pane (Home and End are taken and do nothing); false
  // for the other keys.
  bool panByKey(int key);
  // The viewer closed: the surface is the preview's again, re-centred on the pane.
  void takeSurfaceBack();

  // The fit and the zoom, as the window stores them.
  FitMode fit() const { return fit_; }
  void setFit(FitMode fit) { fit_ = fit; }
  ZoomValue zoom() const { return zoom_; }
  void setZoom(ZoomValue zoom) { zoom_ = zoom; }
  void showZoomStatus();  // panel 4
  void zoomKey(ZoomValue zoom);
  void zoomStep(StepDirection direction);
  // + and -: a step while the zoom is within its bounds.
  void zoomIn();
  void zoomOut();

  // The image information ("Properties" and "Memory" columns).
  bool doImageInfo() const { return doImageInfo_; }
  const bool& doImageInfoFlag() const { return doImageInfo_; }
  void setDoImageInfo(bool on) { doImageInfo_ = on; }
  QString ImageInfoText(int modelRow);
  void FillImageInfo();
  void fillSelectedImageInfo();  // the selected row's, whether or not DoImageInfo is on

  // The model row whose tag holds the cached source's handle, -1 when none.
  int sourceTagRow() const { return sourceTagRow_; }
  // The full path of the file whose picture is shown, recorded when that file was decoded; empty
  // when nothing is shown. A row number would not do: the list may have been refilled since.
  QString shownPath() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool previewEvent(QEvent* event);
  void presentOn(PictureBox* pane);
  void renderInto(PictureBox* pane);
  void startDecode(const QString& path, PaneTarget target, PictureBox* other);
  void sourceDecoded(std::uint64_t serial, Dib dib);
  void paintPreview(PictureBox& box, QPainter& p);
  void drawPreview(QPainter& p, int dx, int dy);
  void ZoomChanged();

  PreviewPaneHost& host_;
  const Settings& settings_;
  ListingModel& model_;
  PictureBox* box_ = nullptr;
  DisplaySurface surface_;
  FitMode fit_ = FitMode::Normal;
  ZoomValue zoom_ = kZoomUnset;
  bool doImageInfo_ = false;
  int sourceTagRow_ = -1;
  std::uint64_t sourceTag_ = 0;
  QString sourcePath_;  // the file the cached source (and the surface made from it) came from
  QPointF press_;
  WheelSteps wheel_;  // images, or zoom steps with Ctrl
  // The decode of the image asked for last, running off the window's thread.
  std::shared_ptr<std::atomic<std::uint64_t>> latestDecode_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  bool decodePending_ = false;
  int decodeRow_ = -1;
  QString decodePath_;
  PaneTarget decodeTarget_ = PaneTarget::Preview;
  QPointer<PictureBox> decodeOther_;  // the viewer, when the decode is for it
};

}  // namespace corvane8
