#pragma once
// The window's pane arrangement. SizeControlsX places the tree, the file list, the splitters,
// Pic_Base with the preview and the thumbnail boxes, the scroll column and the status bar for the
// client's size and the panes shown; ArrangePanes shows or hides one group of panes and moves the
// focus out of what goes. The geometry is MainLayout's; this class moves the widgets.

#include "base/window_state.h"
#include "mainwin/thumb_pane.h"

#include <cstdint>
#include <functional>

class QWidget;

namespace corvane8 {

struct Settings;
class BrowsePane;
class PaneSplitters;
class PictureBox;
class PreviewPane;
class StatusBar;

class PaneArranger {
 public:
  using Pane = ThumbPaneHost::Pane;

  // The window's widgets and components; all outlive the arranger.
  struct Widgets {
    QWidget* client = nullptr;
    StatusBar* status = nullptr;
    PaneSplitters* splits = nullptr;
    BrowsePane* browse = nullptr;
    QWidget* base = nullptr;      // Pic_Base
    PictureBox* image = nullptr;  // Pic_Image
    PreviewPane* preview = nullptr;
    ThumbPane* thumbs = nullptr;
  };
  struct Host {
    std::function<bool(Pane)> shown;  // the pane's view command is checked
    std::function<bool()> loading;    // the window is loading: no thumbnail job is started yet
  };

  PaneArranger(Widgets widgets, Host host, const Settings& settings);

  // Lays every pane out with the folder side `x` wide; `x` comes back limited to its reach.
  void SizeControlsX(float& x);
  // Follows a view command: the group was shown or hidden.
  void ArrangePanes(Pane group);
  // SplitY let go at t.
  void treeListSplit(int t);
  // T: the width of the thumbnail strip beside the preview, 0 unless both are shown.
  int thumbStripWidth() const;

  float TreeListRatio = 0.5f;
  std::int32_t ThumbsRow = kDefaultThumbsRow;

 private:
  bool shown(Pane pane) const;
  void placeInsideBase(bool preview, bool thumbs, int R, int T, int H);

  Widgets w_;
  Host host_;
  const Settings& settings_;
};

}  // namespace corvane8
