#pragma once
// The main window's own frame: with `BeOS` on, the window has no frame from the desktop and takes
// the shape of a tab on top of its body (see tab_frame.h), draws the tab's caption, edges and its
// three buttons, moves when the tab is dragged and resizes from its edges. The window menu (right
// button on the tab or the top band, Alt+Space) turns the frame on and off and lists the folder
// again. The frame reaches the window only as a widget and through the command set.

#include "mainwin/tab_frame.h"

#include <QObject>
#include <QPoint>
#include <QRect>

class QAction;
class QMenu;
class QMouseEvent;
class QPainter;
class QWidget;

namespace corvane8 {

class CommandSet;
struct ThreadGlobals;

class CustomFrame : public QObject {
  Q_OBJECT

 public:
  // A child of `window`; the frame goes on at once when the settings say so.
  CustomFrame(QWidget* window, ThreadGlobals& globals, CommandSet& commands);

  bool on() const;
  // Turns the frame on or off now: the setting follows and is saved with the others at exit.
  void setOn(bool on);
  void toggle() { setOn(!on()); }

  const TabPolygon& tab() const { return tab_; }
  const FrameMetrics& metrics() const { return metrics_; }
  TabButton sunkenButton() const { return click_.sunken(); }
  QMenu* windowMenu() const { return menu_; }
  // Opens the window menu at a screen point.
  void showWindowMenu(QPoint globalPos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Drag { None, Move, Resize };

  void applyFrame();  // the shape recomputed for the caption and size
  void paint();
  void drawTabButtons(QPainter& p) const;
  bool mousePress(QMouseEvent* e);
  bool mouseMove(QMouseEvent* e);
  bool mouseRelease(QMouseEvent* e);
  void buttonWork(TabButton button);
  bool inClient(QPoint windowPoint) const;

  QWidget* window_;
  ThreadGlobals& globals_;
  CommandSet& commands_;
  FrameMetrics metrics_;
  TabPolygon tab_;
  TabButtonClick click_;
  QMenu* menu_ = nullptr;
  QAction* customStyle_ = nullptr;
  QAction* restore_ = nullptr;
  QAction* maximise_ = nullptr;

  // A move or resize the window carries out itself, where the desktop does not.
  Drag drag_ = Drag::None;
  Qt::Edges dragEdges_;
  QPoint dragStart_;  // screen point of the press
  QRect dragFrom_;    // the window's geometry at the press
};

}  // namespace corvane8
