#pragma once
// The window's two splitters: SplitX between the folder side and Pic_Base, SplitY between the
// folder tree and the file list. Each is an invisible handle with a drag bar that follows the
// mouse; on release the host lays the panes out at the bar's place.

#include <QObject>
#include <QPoint>

#include <functional>

class QWidget;

namespace corvane8 {

class SplitterBar;
class SplitterHandle;

class PaneSplitters : public QObject {
  Q_OBJECT

 public:
  struct Host {
    std::function<int()> statusHeight;
    // SplitX let go at x: the window is laid out again with the folder side that wide.
    std::function<void(float x)> splitXReleased;
    // SplitY let go at t: the tree ends and the list begins there.
    std::function<void(int t)> splitYReleased;
  };

  // Makes the bars and the handles inside `client`.
  PaneSplitters(QWidget* client, Host host);

  SplitterHandle* x() const { return SplitX; }
  SplitterHandle* y() const { return SplitY; }
  SplitterBar* barX() const { return Pic_SplitX; }
  SplitterBar* barY() const { return Pic_SplitY; }

 private:
  void splitXPressed(QPoint);
  void splitXDragged(QPoint offset);
  void splitXReleased(QPoint);
  void splitYPressed(QPoint);
  void splitYDragged(QPoint offset);
  void splitYReleased(QPoint);

  QWidget* client_;
  Host host_;
  SplitterHandle* SplitX = nullptr;
  SplitterBar* Pic_SplitX = nullptr;
  SplitterHandle* SplitY = nullptr;
  SplitterBar* Pic_SplitY = nullptr;
  int splitDragPos_ = 0;  // the bar's place while a splitter is dragged
};

}  // namespace corvane8
