#pragma once
// The full-screen viewer: the selected image alone on the screen, stepped with wrap-around,
// panned, zoomed, and shown as a timed slideshow or a mosaic show of 3 x 3 pages. It shares the
// display surface with the preview pane and reaches the main window only through ViewerHost.

#include <QPointF>
#include <QRect>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

#include "mainwin/panes.h"
#include "mainwin/wheel_steps.h"
#include "viewer/display_surface.h"

class QAction;
class QMenu;
class QPainter;

namespace corvane8 {

// What the viewer needs of the main window. Item indexes are 1-based, in list order.
class ViewerHost {
 public:
  virtual ~ViewerHost() = default;
  virtual int itemCount() const = 0;
  virtual int selectedIndex() const = 0;  // 0 when none
  // Selects the item (and makes it CurSelItem); the list scrolls to it.
  virtual void selectItem(int index) = 0;
  virtual QString itemName(int index) const = 0;
  virtual QString itemSizeText(int index) const = 0;        // the size column
  virtual QString itemPropertiesText(int index) const = 0;  // the "Properties" column
  virtual QString folderPath() const = 0;
  // The item's file. A row of the tagged list lies in a folder of its own.
  virtual QString itemPath(int index) const {
    const QString folder = folderPath();
    return folder.endsWith(u'/') ? folder + itemName(index) : folder + u'/' + itemName(index);
  }
  // Reads the image information of the selected item into its columns (DoImageInfo on).
  virtual void fillSelectedImageInfo() = 0;
  // Shows the selected item on the viewer (ShowInPane with the viewer as target).
  virtual void showInViewer() = 0;
  virtual void setMultiSelect(bool on) = 0;
  virtual void setActiveFocusIndex(int cellIndex) = 0;
  virtual FitMode viewType() const = 0;
  virtual void setViewType(FitMode fit) = 0;
  virtual ZoomValue previewZoom() const = 0;
  virtual void setPreviewZoom(ZoomValue zoom) = 0;
  virtual void showZoomStatus() = 0;  // panel 4: "Zoom: 1.25X"
  // Deleting the shown file and the options dialog; whether the command exists in this build.
  virtual bool canDeleteFiles() const = 0;
  virtual bool deleteSelectedFiles(QWidget* owner) = 0;  // true when files were deleted
  virtual bool canOpenOptions() const = 0;
  virtual void openOptions(QWidget* owner) = 0;
  // The viewer closed: hand the surface back to the preview, re-centred, and rearrange the
  // thumbnail pane.
  virtual void viewerClosed() = 0;
  virtual const Settings& settings() const = 0;
  virtual DisplaySurface& surface() = 0;
};

class Frm_Zoom : public PictureBox {
  Q_OBJECT

 public:
  static constexpr int kTick = 200;  // Timer1's interval, ms

  Frm_Zoom(ViewerHost& host, QWidget* owner);
  ~Frm_Zoom() override;

  // OpenViewer steps the preview's zoom in the direction, ViewerStep the selected picture.
  void OpenViewer(StepDirection direction);
  void ViewerStep(StepDirection direction);
  enum class DrawMode { Full, Scroll };
  void ViewerDraw(int dx, int dy, DrawMode mode);
  void DrawMosaicPage();
  void closeViewer();

  // State, readable by tests.
  std::int32_t SlideDelay = 2000;
  std::int32_t TickCount = 0;
  std::int32_t MosaicPos = 0;
  bool mosaicMode() const;
  bool showRunning() const;
  bool zoomLock() const;
  QMenu* menu() const { return Mnu_View; }
  QAction* item(const QString& objectName) const;  // "Mnu_Start", "Mnu_Fit(2)", ...
  QTimer& timer() { return Timer1; }
  QString delayText() const;  // what the delay display shows, e.g. "2 sec."

  // One tick of Timer1 (the timer calls it every kTick ms while the show runs).
  void tick();

  // Draws one mosaic cell; DrawCellFitted unless replaced (tests record the cells with it).
  using CellPainter =
      std::function<void(const QString& path, QPainter& painter, const QRect& rect)>;
  void setCellPainter(CellPainter painter) { cellPainter_ = std::move(painter); }
  // A mosaic page decodes its cells one after the other off the window's thread and draws each as
  // it arrives, so keys are answered at once; true while some cells of the page are still to come.
  bool mosaicPagePending() const { return nextCell_ < cells_.size(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A notch steps as Page Down (towards the user) or Page Up does; with Ctrl, in Fit Normal, it
  // zooms as the numeric pad's + and - do.
  void wheelEvent(QWheelEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenu();
  void handleKey(int key, Qt::KeyboardModifiers mods, bool keypad);
  void scan(int index);
  // Mnu_Slideshow and Mnu_Mosaic both switch the mode; the one chosen sets Timer1's tag.
  void setMode(bool mosaicItem);
  void startStop();
  void showDelay();
  void scrollByKey(int key);
  // `again`: open it again at once when the chosen item asks for it (the right-button menu).
  void popUpMenu(QPoint at, bool again);
  void menuHidden();
  void updateMenuState();
  void setInfoCaptions();
  void checkFit(int index);
  void fileOps();
  void openOptions();
  // The full redraw: the surface from the pan offset moved by (dx, dy), centred on an axis it
  // does not fill.
  void drawSurface(QPainter& painter, int dx, int dy);
  void drawNextCell();
  void stopMosaicPage();

  ViewerHost& host_;
  QTimer Timer1;
  QString timerTag_;
  bool mosaic_ = false;  // the mosaic show, else single images
  QMenu* Mnu_View = nullptr;
  QString menuTag_;
  bool menuAgain_ = false;
  QPoint menuAt_;  // screen position of the last popup
  QPointF dragPoint_;
  bool dragging_ = false;
  bool dragX_ = false, dragY_ = false;  // the axes the image could move along at the press
  QPoint savedPointer_;
  bool closing_ = false;
  WheelSteps wheel_;

  struct MosaicCell {
    QString path;
    QRect rect;
  };
  CellPainter cellPainter_;
  std::vector<MosaicCell> cells_;
  std::size_t nextCell_ = 0;
  // The cell being decoded off the window's thread, and the page it belongs to.
  bool cellInFlight_ = false;
  std::uint64_t page_ = 0;
  void cellRendered(std::uint64_t page, const CellPicture& cell);
  QTimer cellTimer_;
};

}  // namespace corvane8
