#pragma once
// The thumbnail pane: the grid drawn into two thumbnail boxes one above the other (the second one
// appears when the splitter between them is dragged up), the grid's scroll bar and its two step
// buttons in the scroll column, the focus moved by keys, clicks and the scroll bar, dragging and
// wheeling the grid, and the thumbnail engine that fills it. The pane owns the engine, and the
// engine its job's store and cache handles, for the whole of a job; it reaches the main window
// only through ThumbPaneHost.

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "mainwin/main_layout.h"
#include "mainwin/thumb_engine.h"
#include "mainwin/thumb_pane_host.h"
#include "mainwin/wheel_steps.h"
#include "thumbs/grid_metrics.h"
#include "thumbs/grid_painter.h"

class QEvent;
class QScrollBar;
class QWidget;

namespace corvane8 {

struct ThreadGlobals;
class PictureBox;
class StatusBar;
class SplitterBar;
class SplitterHandle;

// The step a key (a Qt::Key) asks for; none for other keys.
std::optional<GridStep> gridStepOf(int key);

class ThumbPane : public QObject {
  Q_OBJECT

 public:
  static constexpr int kScrollColumn = MainLayout::kScrollColumn;  // VScr1's width

  ThumbPane(ThumbPaneHost& host, ThreadGlobals& globals);
  ~ThumbPane() override;

  // The boxes and the splitter between them go on `base`, over what it already holds; the scroll
  // column goes on `client`. Their events go to `events` first, which hands them to boxEvent.
  void buildBoxes(QWidget* base, QObject* events);
  void buildScrollColumn(QWidget* client);

  // ---- the engine and its jobs ----
  void setThumbEngine(std::unique_ptr<ThumbEngine> engine);
  ThumbEngine& thumbEngine() const { return *engine_; }
  // Starts a job for the listed rows of `folder` (their thumbnail indexes already in list order).
  void startJob(const std::string& folder);
  void stopJob() { engine_->stopJob(); }
  void abortJob() { engine_->abortJob(); }
  void releaseWorker() { engine_->releaseWorker(); }
  // The next job starts at the top of the grid (another folder than the last one).
  void setResetScroll(bool reset) { resetGridScroll_ = reset; }
  // The rows as the job was handed them: renewed after a column sort.
  void rebuildFiles();
  const std::vector<ThumbRow>& thumbFiles() const { return files_; }
  // A new listing: the boxes back at rest (one box the pane's height), no grid, no thumbnails,
  // focus and scroll at the top.
  void clearForListing();

  // ---- the grid ----
  void PrepareThumbGrid(bool rebuild);
  void ReleaseThumbGrid();
  bool gridExists() const { return grid_.hasCellSurface(); }
  ThumbGrid& grid() { return grid_; }
  // Draws box k with the grid shifted down by `offset` (while it is dragged).
  void PaintThumbGrid(int box, int offset = 0);
  // Moves the active box's focus one step (none: keeps it where it is), brings it into view and
  // makes it the list's current row.
  void MoveThumbFocus(std::optional<GridStep> step = std::nullopt);
  void ThumbKeyNavigate(GridStep step);
  // The grid's own keys: moving the focus cell, paging, showing, typing a name. True when the
  // key was taken.
  bool handleKey(int key, Qt::KeyboardModifiers modifiers);
  void ThumbHitTest(Qt::MouseButton button, double x, double y);
  // Marks the grid for drawing anew when it exists.
  void markDirty() {
    if (gridExists()) GridDirty = true;
  }
  bool GridDirty = false;
  bool LayoutChanged = false;
  int GridCols = 1;
  int ActiveBox = 0;

  // ---- the boxes and the scroll column ----
  PictureBox* box(int k) const { return boxes_[static_cast<std::size_t>(k)]; }
  PictureBox* activeBox() const { return box(ActiveBox); }
  bool isBox(const QObject* o) const;
  const std::array<PictureBox*, 2>& boxes() const { return boxes_; }
  ThumbBoxState& boxState(int k) { return states_[static_cast<std::size_t>(k)]; }
  std::array<ThumbBoxState, 2>& boxStates() { return states_; }
  int focusIndex(int k) const { return states_[static_cast<std::size_t>(k)].FocusIndex; }
  void setActiveFocus(int listRow) {
    states_[static_cast<std::size_t>(ActiveBox)].FocusIndex = listRow;
  }
  QScrollBar* scrollBar() const { return VScr1; }
  StatusBar* statusBar1() const { return host_.statusBar1(); }
  QWidget* window() const;
  // The boxes' frame colour as the settings give it.
  void paintFrameColour();
  // Holds back (or lets) the boxes repaint while the layout moves them.
  void holdPaint(bool hold);
  void setScrollColumnVisible(bool visible);
  // The boxes take the strip from `stripLeft`, `stripWidth` wide: one box, or two around the
  // splitter once it was dragged.
  void placeBoxes(int stripLeft, int stripWidth, int height);
  bool split() const;  // the splitter was dragged: two boxes
  void parkSplit();    // the splitter waits at the bottom edge, box 1 below it
  void placeSplit();   // the splitter spans box 0's width
  // The scroll bar and the step buttons above and below it in the column from `left`, `width`
  // wide; the upper step button starts at `top`.
  void placeScrollColumn(const MainLayout::ScrollColumn& column);
  // At load the splitter and box 1 wait out of sight.
  void moveOutOfSight();

  // The boxes' events other than keys; true when handled.
  bool boxEvent(QObject* watched, QEvent* event);
  // A press in the grid followed by a move sideways drags the selected files out of `box` (onto a
  // folder node or into a file manager); a move up or down drags the grid, as before.
  void setFileDrag(std::function<void(QWidget* box)> start) { fileDrag_ = std::move(start); }

 private:
  class GridItems;

  bool thumbBoxEvent(int box, QEvent* event);
  // Scrolls box k by whole rows, as far as dragging the grid could (a positive count scrolls up).
  void scrollThumbRows(int k, int rows);
  // Puts box k's FocusRect on its focus cell; with `scroll` (after the box changed its size) first
  // brings that cell into view without leaving the grid scrolled past its last row.
  void keepFocusInView(int k, bool scroll);
  double clampedThumbDrag(int box, double dy) const;
  void scrollBarChanged(int value);
  void stepButtonChanged(int button, int value);
  bool windowShown() const;
  bool thumbsShown() const { return host_.paneShown(ThumbPaneHost::Pane::Thumbs); }

  void splitTyPressed(QPoint);
  void splitTyDragged(QPoint);
  void splitTyReleased(QPoint);

  ThumbPaneHost& host_;
  ThreadGlobals& globals_;

  QWidget* Pic_Base = nullptr;
  std::array<PictureBox*, 2> boxes_{};  // Pic_Thumb(0) and Pic_Thumb(1)
  SplitterHandle* Split_Ty = nullptr;
  SplitterBar* Pic_Split_Ty = nullptr;
  QScrollBar* VScr1 = nullptr;
  std::array<QScrollBar*, 2> VScr0{};
  std::array<QWidget*, 2> Pic_VScr{};

  std::vector<ThumbRow> files_;
  std::array<ThumbBoxState, 2> states_{};
  ThumbGrid grid_;
  std::unique_ptr<GridItems> gridItems_;
  QString vscrTag_;   // VScr1's tag: "1" program change, "2" drag or jump, empty an arrow or page
  int vscrLast_ = 0;  // the value the change handler saw last
  double thumbPressY_ = 0;
  double thumbPressX_ = 0;
  std::function<void(QWidget*)> fileDrag_;
  WheelSteps thumbWheel_;  // the wheel over the boxes: rows
  int lastFocusTop_ = -1;
  bool thumbDragging_ = false;
  bool resetGridScroll_ = false;  // the next job starts at the top of the grid
  int splitDragPos_ = 0;          // the bar's place while the splitter is dragged
  // Last, so that it goes first: a job that ends as the engine goes may still draw the grid.
  std::unique_ptr<ThumbEngine> engine_;
};

}  // namespace corvane8
