/*
 * Draws a tab-shaped caption and raised frame on the main window itself when the custom style
 * setting is on, and gives it the window menu. The constructor builds the menu, binds the
 * "WindowMenu" command and installs this object as the window's event filter. setOn switches the
 * frameless flag and then applyFrame sizes the tab, the contents margins and the mask. While on,
 * the filter repaints the frame before the window's own painting and takes mouse input outside the
 * client area: tab buttons go through `click_`, and moves and resizes go to the system or to the
 * `drag_` state kept between press, move and release.
 */
#include "mainwin/custom_frame.h"

#include "base/thread_globals.h"
#include "mainwin/command_set.h"

#include <QAction>
#include <QEvent>
#include <QFontMetricsF>
#include <QIcon>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace corvane8 {

namespace {

// The frame's measures from the window's style. A caption is at least as high as the buttons
// need, and a caption button at least wide enough that the caption's text ends left of the tab's
// three buttons (they take 40 of the four button widths the tab adds).
FrameMetrics styleMetrics(const QWidget& w) {
  const QStyle* s = w.style();
  FrameMetrics m;
  m.frameWidth = std::max(2, s->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &w));
  m.frameHeight = m.frameWidth;
  // The caption is made tall enough that frame plus caption reach 3 pixels below the tab buttons'
  // bottom.
  m.captionHeight = std::max(kTabButtonBottom + 3 - m.frameHeight,
                             s->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &w));
  m.buttonWidth = std::max(14, s->pixelMetric(QStyle::PM_TitleBarButtonSize, nullptr, &w));
  return m;
}

// The colours of a raised or sunken edge: the outer ring's top-left and bottom-right, the inner
// ring's.
struct EdgeColours {
  QColor outerLight, outerDark, innerLight, innerDark;
};
EdgeColours edgeColours(const QPalette& pal, TabLook look) {
  if (look == TabLook::Raised)
    return {pal.color(QPalette::Midlight), pal.color(QPalette::Shadow), pal.color(QPalette::Light),
            pal.color(QPalette::Dark)};
  // Sunken swaps the lights and darks and puts the darker pair outside, so a pressed button looks
  // pushed in.
  return {pal.color(QPalette::Dark), pal.color(QPalette::Light), pal.color(QPalette::Shadow),
          pal.color(QPalette::Midlight)};
}

// One ring of an edge just inside `r`.
void ring(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  // An empty rectangle draws nothing; `edge` shrinks rectangles and may pass one.
  if (r.width() < 1 || r.height() < 1) return;
  p.setPen(topLeft);
  p.drawLine(r.left(), r.bottom(), r.left(), r.top());
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.setPen(bottomRight);
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  p.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
}

// A whole edge (two rings) around `r`, the face filled inside when asked.
void edge(QPainter& p, const QRect& r, TabLook look, const QPalette& pal, bool face) {
  const EdgeColours c = edgeColours(pal, look);
  ring(p, r, c.outerLight, c.outerDark);
  ring(p, r.adjusted(1, 1, -1, -1), c.innerLight, c.innerDark);
  // The face starts 2 pixels in, inside both rings: a 16x16 button gets a 12x12 face.
  if (face) p.fillRect(r.adjusted(2, 2, -2, -2), pal.color(QPalette::Button));
}

}  // namespace

CustomFrame::CustomFrame(QWidget* window, ThreadGlobals& globals, CommandSet& commands)
    : QObject(window), window_(window), globals_(globals), commands_(commands) {
  setObjectName(QStringLiteral("CustomFrame"));
  metrics_ = styleMetrics(*window_);

  menu_ = new QMenu(window_);
  menu_->setObjectName(QStringLiteral("WindowMenu"));
  const auto add = [this](const char* text, auto work) {
    QAction* a = menu_->addAction(QString::fromLatin1(text));
    connect(a, &QAction::triggered, this, work);
    return a;
  };
  // Restore and Maximize are kept so showWindowMenu can enable them by the window's state.
  restore_ = add("&Restore", [this] { window_->showNormal(); });
  add("Mi&nimize", [this] { window_->showMinimized(); });
  maximise_ = add("Ma&ximize", [this] { window_->showMaximized(); });
  menu_->addSeparator();
  add("&Close", [this] { window_->close(); });
  menu_->addSeparator();
  customStyle_ = add("   Custom &windows style", [this] { toggle(); });
  customStyle_->setObjectName(QStringLiteral("CustomWindowsStyle"));
  customStyle_->setCheckable(true);
  menu_->addSeparator();
  QAction* refresh = add("   Refresh thumbnails", [this] { commands_.run("ListAgain", {}); });
  refresh->setObjectName(QStringLiteral("RefreshThumbnails"));

  commands_.bind("WindowMenu", [this](const CommandSet::Context& c) {
    // A key press gives a null `at`, so the menu opens at the window's left edge, just below the
    // tab when the frame is on. A band button passes its own point.
    showWindowMenu(c.at.isNull() ? window_->mapToGlobal(QPoint(0, on() ? tab_.Y : 0)) : c.at);
  });

  window_->installEventFilter(this);
  // Without tracking, moves arrive only while a button is held, and mouseMove could not set the
  // resize cursors over a bare frame.
  window_->setMouseTracking(true);  // the resize cursors over the frame
  // Called last because setOn checks `customStyle_` and relies on the filter being installed.
  setOn(globals_.settings.BeOS);
}

bool CustomFrame::on() const { return globals_.settings.BeOS; }

void CustomFrame::setOn(bool on) {
  // Both the saved setting and the global flag follow, so the setting is written back here as well
  // as read.
  globals_.settings.BeOS = on;
  globals_.CustomStyle = on;
  customStyle_->setChecked(on);
  // A pending button press or drag from the other mode must not survive the switch.
  click_ = {};
  drag_ = Drag::None;
  if (window_->windowFlags().testFlag(Qt::FramelessWindowHint) != on) {
    // A new flag makes the window's native window again and hides it: it comes back as it was.
    const bool visible = window_->isVisible();
    const Qt::WindowStates state = window_->windowState();
    const QRect geometry = window_->geometry();
    window_->setWindowFlag(Qt::FramelessWindowHint, on);
    if (visible) {
      // Only an unmaximised, unminimised window gets its old geometry back; other states let the
      // state decide the size.
      if (state == Qt::WindowNoState) window_->setGeometry(geometry);
      window_->setWindowState(state);
      window_->show();
    }
  }
  if (!on) {
    window_->clearMask();
    window_->setContentsMargins(0, 0, 0, 0);
    window_->unsetCursor();
    // Re-laying out at once moves the contents back over the space the frame's margins had taken.
    if (QLayout* layout = window_->layout()) layout->activate();
    return;
  }
  applyFrame();
}

void CustomFrame::applyFrame() {
  // The tab's width depends on the title's width in the window's font, so a title or font change
  // needs this again.
  tab_ = ComputeTabPolygon(metrics_,
                           QFontMetricsF(window_->font()).horizontalAdvance(window_->windowTitle()),
                           window_->size());
  const QRect client = frameClientRect(tab_, metrics_);
  // The margins are the gaps between the client rectangle and the window's edges. For example,
  // with W 800 and a client right of 795, the right margin is 800 - 1 - 795 = 4.
  window_->setContentsMargins(client.left(), client.top(), tab_.W - 1 - client.right(),
                              tab_.H - 1 - client.bottom());
  if (QLayout* layout = window_->layout()) layout->activate();
  // Pixels outside the tab shape, such as those right of the tab above the body, are left out of
  // the window.
  window_->setMask(tab_.region());
  // The resize cursors are the frame's alone: the window's contents keep their own.
  if (auto* main = qobject_cast<QMainWindow*>(window_))
    if (QWidget* contents = main->centralWidget();
        contents && !contents->testAttribute(Qt::WA_SetCursor))
      contents->setCursor(Qt::ArrowCursor);
  window_->update();
}

void CustomFrame::showWindowMenu(QPoint globalPos) {
  const Qt::WindowStates state = window_->windowState();
  // Restore is enabled only for a maximised or minimised window, and Maximize only when the window
  // is not already maximised.
  restore_->setEnabled(state.testAnyFlags(Qt::WindowMaximized | Qt::WindowMinimized));
  maximise_->setEnabled(!state.testFlag(Qt::WindowMaximized));
  menu_->popup(globalPos);
}

bool CustomFrame::eventFilter(QObject* watched, QEvent* event) {
  // With the frame off, every event passes untouched.
  if (watched != window_ || !on()) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::WindowTitleChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
      // Only a style change can alter the metrics, so it is the only case that reads them again.
      if (event->type() == QEvent::StyleChange) metrics_ = styleMetrics(*window_);
      applyFrame();
      break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowStateChange:
      // The caption's colour follows activation, so these events only need a repaint.
      window_->update();
      break;
    case QEvent::Paint:
      // Drawn before the window's own painting, which leaves the frame alone.
      paint();
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // The mouse handlers return true to keep frame clicks from the window and false for points
      // in the client area.
      return mousePress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
      return mouseMove(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
      return mouseRelease(static_cast<QMouseEvent*>(event));
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

bool CustomFrame::inClient(QPoint p) const { return frameClientRect(tab_, metrics_).contains(p); }

void CustomFrame::paint() {
  QPainter p(window_);
  const QPalette& pal = window_->palette();
  const int X = tab_.X, Y = tab_.Y, W = tab_.W, H = tab_.H;
  const int fw = metrics_.frameWidth, fh = metrics_.frameHeight;

  // The tab's face and its caption strip.
  p.fillRect(QRect(0, 0, X, Y + 2), pal.color(QPalette::Button));
  const bool active = window_->isActiveWindow();
  // The caption strip ends at X - 4, leaving a 2-pixel face strip and the tab's 2-pixel right
  // border.
  const QRect caption(fw, fh, X - 4 - fw, Y + 2 - fh);
  p.fillRect(caption, pal.color(active ? QPalette::Highlight : QPalette::Dark));
  int textLeft = fw + 2;
  const QIcon icon = window_->windowIcon();
  if (!icon.isNull()) {
    const int side = std::min(16, caption.height());
    icon.paint(&p, QRect(textLeft, caption.top() + (caption.height() - side) / 2, side, side));
  }
  // The text starts one button width in, past the icon drawn at fw + 2.
  textLeft = fw + metrics_.buttonWidth;
  p.setFont(window_->font());
  p.setPen(pal.color(active ? QPalette::HighlightedText : QPalette::Light));
  // The text stops 42 pixels short of the tab's right edge, clear of the buttons. For example, X
  // 300, fw 4 and buttonWidth 18 give textLeft 22 and a width of 300 - 42 - 22 = 236, elided with
  // an ellipsis beyond that.
  const QRect text(textLeft, caption.top(), X - 40 - 2 - textLeft, caption.height());
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(window_->windowTitle(), Qt::ElideRight, text.width()));

  // The window's outer edges: raised on the left, the tab's top, the body's right and bottom.
  const EdgeColours raised = edgeColours(pal, TabLook::Raised);
  p.setPen(raised.outerLight);
  p.drawLine(0, H - 1, 0, 0);
  p.drawLine(0, 0, X - 1, 0);
  p.setPen(raised.innerLight);
  p.drawLine(1, H - 2, 1, 1);
  p.drawLine(1, 1, X - 2, 1);
  p.setPen(raised.outerDark);
  // The right and bottom dark lines start at the body's top (Y), because the tab does not reach
  // the window's right side.
  p.drawLine(W - 1, Y, W - 1, H - 1);
  p.drawLine(0, H - 1, W - 1, H - 1);
  p.setPen(raised.innerDark);
  p.drawLine(W - 2, Y + 1, W - 2, H - 2);
  p.drawLine(1, H - 2, W - 2, H - 2);

  drawTabButtons(p);
  // The tab's right border and the body's top border right of the tab.
  p.setPen(raised.outerDark);
  p.drawLine(X - 1, 0, X - 1, Y - 1);
  p.setPen(raised.innerDark);
  p.drawLine(X - 2, 1, X - 2, Y + 1);
  // Repaints the 2-pixel gap between the caption and the tab's right border in the face colour.
  p.fillRect(QRect(X - 4, 3, 2, Y - 2), pal.color(QPalette::Button));
  p.setPen(raised.outerLight);
  p.drawLine(X, Y, W - 2, Y);
  p.setPen(raised.innerLight);
  p.drawLine(X - 1, Y + 1, W - 3, Y + 1);
}

void CustomFrame::drawTabButtons(QPainter& p) const {
  const QPalette& pal = window_->palette();
  for (TabButton b : {TabButton::Minimise, TabButton::Maximise, TabButton::Close}) {
    // Only the button that `click_` holds pressed is drawn sunken; the others are drawn raised.
    const TabLook look = click_.sunken() == b ? TabLook::Sunken : TabLook::Raised;
    edge(p, tabButtonRect(tab_, b), look, pal, true);
    const QRect glyph = tabButtonGlyph(tab_, b, look);
    if (b == TabButton::Close) {
      edge(p, glyph, look, pal, false);
    } else {
      const EdgeColours sunken = edgeColours(pal, TabLook::Sunken);
      // Minimise and Maximise get a single sunken ring as their glyph, while Close gets a full
      // two-ring edge.
      ring(p, glyph, sunken.outerLight, sunken.outerDark);
    }
  }
}

bool CustomFrame::mousePress(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // Clicks in the client area go on to the window's contents.
  if (inClient(at)) return false;
  const bool onTab = at.y() < tab_.Y && at.x() < tab_.X;
  if (e->button() == Qt::RightButton) {
    if (onTab) showWindowMenu(e->globalPosition().toPoint());
    // A right click anywhere on the frame is taken, but only the tab opens the menu.
    return true;
  }
  if (e->button() != Qt::LeftButton) return true;
  // A press on a tab button only sinks it; its work waits for the release.
  if (onTab && click_.press(tab_, at)) {
    window_->update();
    return true;
  }
  if (e->type() == QEvent::MouseButtonDblClick) {
    // A double click on the tab, away from its buttons, toggles between maximised and normal.
    if (onTab) buttonWork(TabButton::Maximise);
    return true;
  }
  const bool normal =
      !window_->windowState().testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen);
  // A maximised or full-screen window gets no resize edges and cannot be moved.
  const Qt::Edges edges = normal ? frameEdgesAt(tab_, metrics_, at) : Qt::Edges();
  QWindow* handle = window_->windowHandle();
  if (edges) {
    // The system's own resize or move is used when the platform offers one; otherwise the drag is
    // done by hand from the start point and geometry saved below.
    if (handle && handle->startSystemResize(edges)) return true;
    drag_ = Drag::Resize;
    dragEdges_ = edges;
  } else if (onTab && normal) {
    if (handle && handle->startSystemMove()) return true;
    drag_ = Drag::Move;
  } else {
    return true;
  }
  dragStart_ = e->globalPosition().toPoint();
  dragFrom_ = window_->geometry();
  return true;
}

bool CustomFrame::mouseMove(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (drag_ == Drag::None) {
    // While a button is held, or over the client, the cursor is left as it is.
    if (e->buttons() != Qt::NoButton || inClient(at)) return false;
    const Qt::Edges edges = frameEdgesAt(tab_, metrics_, at);
    const bool diagonal =
        edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
    const bool antiDiagonal =
        edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge);
    if (diagonal)
      window_->setCursor(Qt::SizeFDiagCursor);
    else if (antiDiagonal)
      window_->setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
      window_->setCursor(Qt::SizeHorCursor);
    else if (edges)
      window_->setCursor(Qt::SizeVerCursor);
    else
      window_->unsetCursor();
    // The move still goes on to the window.
    return false;
  }
  const QPoint d = e->globalPosition().toPoint() - dragStart_;
  if (drag_ == Drag::Move) {
    window_->move(dragFrom_.topLeft() + d);
    return true;
  }
  QRect g = dragFrom_;
  // The floor is the larger of the minimum size hint and the minimum size.
  const QSize least = window_->minimumSizeHint().expandedTo(window_->minimumSize());
  // Each dragged edge stops where the size would fall under the floor. For example, with left 100,
  // right 599, a least width of 200 and a drag of +400, left becomes min(500, 399) = 399.
  if (dragEdges_ & Qt::LeftEdge) g.setLeft(std::min(g.left() + d.x(), g.right() - least.width()));
  if (dragEdges_ & Qt::RightEdge) g.setRight(std::max(g.right() + d.x(), g.left() + least.width()));
  if (dragEdges_ & Qt::TopEdge) g.setTop(std::min(g.top() + d.y(), g.bottom() - least.height()));
  if (dragEdges_ & Qt::BottomEdge)
    g.setBottom(std::max(g.bottom() + d.y(), g.top() + least.height()));
  window_->setGeometry(g);
  return true;
}

bool CustomFrame::mouseRelease(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return false;
  if (drag_ != Drag::None) {
    drag_ = Drag::None;
    return true;
  }
  // A release with no tab button sunk, for example after a system move, passes on.
  if (click_.sunken() == TabButton::None) return false;
  const TabButton work = click_.release(tab_, e->position().toPoint());
  window_->update();
  // The repaint comes first so the button is drawn raised before a close or minimise acts.
  buttonWork(work);
  return true;
}

void CustomFrame::buttonWork(TabButton button) {
  switch (button) {
    case TabButton::Minimise:
      window_->showMinimized();
      break;
    case TabButton::Maximise:
      // The Maximise button restores a window that is maximised or minimised.
      if (window_->windowState().testAnyFlags(Qt::WindowMaximized | Qt::WindowMinimized))
        window_->showNormal();
      else
        window_->showMaximized();
      break;
    case TabButton::Close:
      window_->close();
      break;
    case TabButton::None:
      break;
  }
}

}  // namespace corvane8
