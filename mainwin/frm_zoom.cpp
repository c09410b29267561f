#include "mainwin/frm_zoom.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "base/rounding.h"
#include "viewer/edges.h"
#include "viewer/fit.h"
#include "viewer/zoom.h"

namespace corvane8 {
namespace {

const QString kStartCaption = QStringLiteral(".....Start");
const QString kStopCaption = QStringLiteral(".....Stop");
// Mnu_View's tag "1": the chosen item wants the menu back. Timer1's tag "1": a tick draws a mosaic page.
const QString kTagOn = QStringLiteral("1");

constexpr std::int32_t kDelayStepMs = 1000;
constexpr std::int32_t kDelayMinMs = 1000;
constexpr std::int32_t kDelayMaxMs = 30000;

constexpr int kPanStepPx = 4;
constexpr int kPanStepsPerKey = 20;

constexpr QPoint kPointerPark{8, 8};           // where the pointer waits while the viewer is open
constexpr QPoint kKeyMenuAt{0, 48};            // the menu key's popup
constexpr QPoint kMouseMenuOffset{-16, -145};  // the right button's popup, from the pointer

constexpr int kMosaicSide = 3;
constexpr int kMosaicCells = kMosaicSide * kMosaicSide;
constexpr int kCellInsetPx = 8;
// Back to the page before: the page just drawn and the one before share an item each.
constexpr int kMosaicBack = 16;

// The fit menu's order, which is not the main window's.
const std::array<FitMode, 4> kViewerFits{FitMode::Auto, FitMode::Normal, FitMode::Width,
                                         FitMode::Height};

int fitIndex(FitMode viewType) {
  for (std::size_t i = 0; i < kViewerFits.size(); ++i)
    if (viewType == kViewerFits[i]) return static_cast<int>(i);
  return 0;
}

// A menu caption that shows `text` as it is: "&" would otherwise mark a mnemonic.
QString literalCaption(QString text) {
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

Frm_Zoom::Frm_Zoom(ViewerHost& host, QWidget* owner)
    : PictureBox(QStringLiteral("Frm_Zoom"), owner), host_(host) {
  // A tool window has no task bar entry and stays above the main window; it still takes the keys.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setBackColor(Qt::black);
  setCursor(Qt::OpenHandCursor);
  // The right button opens Mnu_View itself, at its own place.
  setContextMenuPolicy(Qt::PreventContextMenu);

  Timer1.setInterval(kTick);
  connect(&Timer1, &QTimer::timeout, this, &Frm_Zoom::tick);
  cellTimer_.setSingleShot(true);
  cellTimer_.setInterval(0);
  connect(&cellTimer_, &QTimer::timeout, this, &Frm_Zoom::drawNextCell);

  buildMenu();
  checkFit(fitIndex(host_.viewType()));
  item(QStringLiteral("Mnu_Slideshow"))->setChecked(true);
  updateMenuState();

  setPaintHandler([this](PictureBox&, QPainter& p) {
    // A transition still playing draws the rest itself; a mosaic page stays as it was drawn.
    if (transitionRunning() || mosaic_) return;
    p.fillRect(rect(), backColor());
    if (host_.surface().hasSurface()) drawSurface(p, 0, 0);
  });
}

Frm_Zoom::~Frm_Zoom() {
  Timer1.stop();
  TickCount = 0;
  stopMosaicPage();
}

// ---------------------------------------------------------------------------------------------
// The menu

void Frm_Zoom::buildMenu() {
  Mnu_View = new QMenu(QStringLiteral("Menu"), this);
  Mnu_View->setObjectName(QStringLiteral("Mnu_View"));

  struct Entry {
    const char* name;  // "-" for a separator
    const char* caption;
    bool checkable;
    QKeySequence shortcut;
    std::function<void()> run;
  };
  const auto keepOpen = [this] { menuTag_ = kTagOn; };
  const auto fit = [this](int index) {
    return [this, index] {
      host_.setViewType(kViewerFits[static_cast<std::size_t>(index)]);
      ViewerStep(StepDirection::None);
      checkFit(index);
    };
  };
  const Entry entries[] = {
      {"Mnu_Info(0)", "", false, {}, keepOpen},
      {"Mnu_Info(1)", "", false, {}, keepOpen},
      {"-", nullptr, false, {}, {}},
      {"Mnu_Slideshow", "&Slideshow", true, {}, [this] { setMode(false); }},
      {"Mnu_Mosaic", "&Mosaicshow", true, {}, [this] { setMode(true); }},
      {"Mnu_Start", ".....Start", false, {}, [this] { startStop(); }},
      {"-", nullptr, false, {}, {}},
      {"Mnu_Quit",
       "Zoom &Lock",
       true,
       {},
       [this] {
         // The action has toggled itself already: on now means it was off.
         if (zoomLock()) host_.setPreviewZoom(kZoomUnset);
       }},
      {"-", nullptr, false, {}, {}},
      {"Mnu_Scan(0)", "&Next         [Pg Down or Space]", false, {}, [this] { scan(0); }},
      {"Mnu_Scan(1)", "&Previous   [Pg Up or Alt Space]", false, {}, [this] { scan(1); }},
      {"-", nullptr, false, {}, {}},
      {"Mnu_FileOps", "&Delete", false, QKeySequence(Qt::Key_Delete), [this] { fileOps(); }},
      {"-", nullptr, false, {}, {}},
      {"Mnu_Fit(0)", "Fit Auto", true, {}, fit(0)},
      {"Mnu_Fit(1)", "Fit Normal", true, {}, fit(1)},
      {"Mnu_Fit(2)", "Fit Width", true, {}, fit(2)},
      {"Mnu_Fit(3)", "Fit Height", true, {}, fit(3)},
      {"-", nullptr, false, {}, {}},
      {"Mnu_Option", "&Options", false, QKeySequence(Qt::Key_F4), [this] { openOptions(); }},
      {"-", nullptr, false, {}, {}},
      {"Mnu_Exit", "E&xit           [Esc or Enter]", false, {}, [this] { closeViewer(); }},
  };
  for (const Entry& e : entries) {
    if (e.caption == nullptr) {
      Mnu_View->addSeparator();
      continue;
    }
    QAction* a = Mnu_View->addAction(QString::fromLatin1(e.caption));
    a->setObjectName(QString::fromLatin1(e.name));
    a->setCheckable(e.checkable);
    // Shown in the menu only: the key handler answers Del and F4 while the menu is closed.
    a->setShortcut(e.shortcut);
    connect(a, &QAction::triggered, this, e.run);
  }
  Mnu_View->setDefaultAction(item(QStringLiteral("Mnu_Info(0)")));
  // An item that keeps the menu open is handled after the menu has closed: look once it has.
  connect(Mnu_View, &QMenu::aboutToHide, this,
          [this] { QTimer::singleShot(0, this, &Frm_Zoom::menuHidden); });
}

QAction* Frm_Zoom::item(const QString& objectName) const {
  for (QAction* a : Mnu_View->actions())
    if (a->objectName() == objectName) return a;
  return nullptr;
}

void Frm_Zoom::popUpMenu(QPoint at, bool again) {
  menuTag_.clear();
  menuAgain_ = again;
  menuAt_ = mapToGlobal(at);
  updateMenuState();
  Mnu_View->popup(menuAt_);
}

void Frm_Zoom::menuHidden() {
  if (!menuAgain_ || menuTag_ != kTagOn || !isVisible() || Mnu_View->isVisible()) return;
  menuTag_.clear();
  updateMenuState();
  Mnu_View->popup(menuAt_);
}

void Frm_Zoom::updateMenuState() {
  const bool single = !mosaic_;
  for (const char* name : {"Mnu_Info(0)", "Mnu_Info(1)", "Mnu_Quit", "Mnu_Fit(0)", "Mnu_Fit(1)",
                           "Mnu_Fit(2)", "Mnu_Fit(3)"})
    item(QString::fromLatin1(name))->setEnabled(single);
  item(QStringLiteral("Mnu_FileOps"))->setEnabled(single && host_.canDeleteFiles());
  item(QStringLiteral("Mnu_Option"))->setEnabled(host_.canOpenOptions());
}

void Frm_Zoom::setInfoCaptions() {
  const int i = host_.selectedIndex();
  QString name, info;
  if (i >= 1 && i <= host_.itemCount()) {
    name = host_.itemName(i);
    info = host_.itemSizeText(i) + QStringLiteral(" bytes,  ") + host_.itemPropertiesText(i);
  }
  item(QStringLiteral("Mnu_Info(0)"))->setText(literalCaption(name));
  item(QStringLiteral("Mnu_Info(1)"))->setText(literalCaption(info));
}

void Frm_Zoom::checkFit(int index) {
  for (int i = 0; i < 4; ++i) item(QStringLiteral("Mnu_Fit(%1)").arg(i))->setChecked(i == index);
}

bool Frm_Zoom::mosaicMode() const { return mosaic_; }
bool Frm_Zoom::showRunning() const { return Timer1.isActive(); }
bool Frm_Zoom::zoomLock() const { return item(QStringLiteral("Mnu_Quit"))->isChecked(); }

void Frm_Zoom::setMode(bool mosaicItem) {
  timerTag_ = mosaicItem ? kTagOn : QString();
  menuTag_ = kTagOn;
  mosaic_ = !mosaic_;
  item(QStringLiteral("Mnu_Mosaic"))->setChecked(mosaic_);
  item(QStringLiteral("Mnu_Slideshow"))->setChecked(!mosaic_);
  if (mosaic_)
    DrawMosaicPage();
  else
    ViewerStep(StepDirection::None);
  if (showRunning()) startStop();
  updateMenuState();
  TickCount = 0;
}

void Frm_Zoom::startStop() {
  TickCount = 0;
  QAction* start = item(QStringLiteral("Mnu_Start"));
  if (start->text() == kStopCaption) {
    start->setText(kStartCaption);
    Timer1.stop();
  } else {
    start->setText(kStopCaption);
    Timer1.start();
  }
  if (const int i = host_.selectedIndex(); i > 0) MosaicPos = i;
}

void Frm_Zoom::scan(int index) {
  if (!mosaic_) {
    ViewerStep(index == 0 ? StepDirection::Plus : StepDirection::Minus);
    return;
  }
  if (index == 1) MosaicPos -= kMosaicBack;
  DrawMosaicPage();
}

void Frm_Zoom::fileOps() {
  if (mosaic_ || !host_.canDeleteFiles()) return;
  if (host_.deleteSelectedFiles(this)) handleKey(Qt::Key_Space, Qt::NoModifier, false);
}

void Frm_Zoom::openOptions() {
  if (host_.canOpenOptions()) host_.openOptions(this);
}

// ---------------------------------------------------------------------------------------------
// Opening, stepping and closing

void Frm_Zoom::OpenViewer(StepDirection direction) {
  const ZoomValue zoom = StepZoom(host_.previewZoom(), direction);
  host_.setPreviewZoom(zoom);

  if (!isVisible()) {
    QWidget* owner = parentWidget();
    QScreen* screen = owner ? owner->screen() : this->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    savedPointer_ = QCursor::pos();
    tag = kNoRepaint;
    setInfoCaptions();
    checkFit(fitIndex(host_.viewType()));
    updateMenuState();
    if (screen) {
      QCursor::setPos(screen, screen->geometry().topLeft() + kPointerPark);
      // The window manager grants full screen later; the image is rendered for the screen now.
      setGeometry(screen->geometry());
    }
    showFullScreen();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    tag.clear();
  }
  ViewerStep(StepDirection::None);
  host_.showZoomStatus();
}

void Frm_Zoom::ViewerStep(StepDirection direction) {
  const int n = host_.itemCount();
  if (n < 1) return;
  stopMosaicPage();
  host_.setMultiSelect(false);
  const int i = host_.selectedIndex();
  int target = i;
  if (direction == StepDirection::Plus)
    target = i + 1 > n ? 1 : i + 1;
  else if (direction == StepDirection::Minus)
    target = i - 1 > 0 ? i - 1 : n;
  if (target >= 1 && target <= n) host_.selectItem(target);
  host_.fillSelectedImageInfo();
  setInfoCaptions();
  host_.showInViewer();
  host_.setMultiSelect(true);
  host_.setActiveFocusIndex(std::max(0, host_.selectedIndex() - 1));
}

void Frm_Zoom::closeViewer() {
  Timer1.stop();
  TickCount = 0;
  item(QStringLiteral("Mnu_Start"))->setText(kStartCaption);
  cancelTransition();
  stopMosaicPage();
  dragging_ = false;
  dragPoint_ = QPointF(0, 0);
  if (!isVisible() || closing_) return;
  // The host lets pending events run; a key arriving meanwhile must not act on a closing viewer.
  closing_ = true;
  menuTag_.clear();
  Mnu_View->hide();
  host_.viewerClosed();
  QCursor::setPos(savedPointer_);
  hide();
  if (QWidget* owner = parentWidget()) owner->activateWindow();
  closing_ = false;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void Frm_Zoom::drawSurface(QPainter& p, int dx, int dy) {
  DisplaySurface& s = host_.surface();
  s.drawPart(p, s.viewOrigin(),
             QRect(dx + s.ViewRect.left, dy + s.ViewRect.top, width(), height()));
}

void Frm_Zoom::ViewerDraw(int dx, int dy, DrawMode mode) {
  DisplaySurface& s = host_.surface();
  if (!s.hasSurface()) return;
  // Panning moves what is on the screen: a transition still playing must be complete first.
  finishTransition();
  if (mode == DrawMode::Full) {
    drawOnCanvas([&](QPainter& p) { drawSurface(p, dx, dy); });
    return;
  }
  if (dx == 0 && dy == 0) return;
  const QPoint origin = s.viewOrigin();
  const int x = origin.x(), y = origin.y();
  scrollCanvas(dx, dy);
  s.ViewRect.left += dx;
  s.ViewRect.top += dy;
  // Only the strips the scroll uncovered come from the surface, which first follows the view (a
  // surface holding only the shown part renders the new strips from the source).
  const int w = width(), h = height();
  const int left = s.ViewRect.left, top = s.ViewRect.top;
  s.holdPart(QRect(left, top, w, std::max(h, s.PaneH)));
  drawOnCanvas([&](QPainter& p) {
    if (dx > 0)
      s.drawPart(p, QPoint(w - dx + x, y), QRect(w + left - dx, top, dx, s.PaneH));
    else if (dx < 0)
      s.drawPart(p, QPoint(x, y), QRect(left, top, -dx, s.PaneH));
    if (dy > 0)
      s.drawPart(p, QPoint(x, h - dy + y), QRect(left, h + top - dy, w, dy));
    else if (dy < 0)
      s.drawPart(p, QPoint(x, y), QRect(left, top, w, -dy));
  });
}

void Frm_Zoom::scrollByKey(int key) {
  DisplaySurface& s = host_.surface();
  if (!s.hasSurface() || mosaic_) return;
  const std::optional<QPoint> step = arrowKeyStep(key, kPanStepPx);
  if (!step) return;
  const int sx = step->x(), sy = step->y();
  for (int i = 0; i < kPanStepsPerKey; ++i) {
    const int left = s.ViewRect.left + sx, top = s.ViewRect.top + sy;
    // The view stays inside the image; a panned image never shows its first row or column.
    const bool inside = (sx < 0 ? left >= 1 : sx == 0 || left + s.PaneW <= s.ImageW) &&
                        (sy < 0 ? top >= 1 : sy == 0 || top + s.PaneH <= s.ImageH);
    if (!inside) break;
    ViewerDraw(sx, sy, DrawMode::Scroll);
  }
}

QString Frm_Zoom::delayText() const {
  return QString::number(SlideDelay / 1000) + QStringLiteral(" sec.");
}

void Frm_Zoom::showDelay() {
  const QFontMetrics fm(font());
  const int w = fm.horizontalAdvance(QStringLiteral("10 sec."));
  const int h = fm.height();
  const QString text = delayText();
  drawOnCanvas([&](QPainter& p) {
    p.fillRect(rectLTRB(42, 2, w + 46, h + 2), Qt::white);
    p.setFont(font());
    p.setPen(Qt::black);
    p.drawText(QPoint(46, 3 + fm.ascent()), text);
  });
}

// ---------------------------------------------------------------------------------------------
// The timed show and the mosaic

void Frm_Zoom::tick() {
  // The delay counts from when the page is complete: a page whose cells are still being decoded
  // (a slow disk, large files) is not wiped by the next one.
  if (mosaicPagePending()) {
    TickCount = 0;
    return;
  }
  ++TickCount;
  if (std::int64_t{TickCount} * kTick < SlideDelay) return;
  TickCount = 0;
  if (!zoomLock()) host_.setPreviewZoom(kZoomUnset);
  if (!timerTag_.isEmpty())
    DrawMosaicPage();
  else
    handleKey(Qt::Key_Space, Qt::NoModifier, false);
}

void Frm_Zoom::DrawMosaicPage() {
  const int n = host_.itemCount();
  const int cw = width() / kMosaicSide;
  const int bh = height() / kMosaicSide;
  // Fewer than nine items: the last page is the whole list.
  if (MosaicPos < 0) MosaicPos = std::max(0, n - kMosaicCells);
  stopMosaicPage();
  clearCanvas();
  for (int i = 0; i < kMosaicCells; ++i) {
    if (MosaicPos >= n) {  // the end of the list ends the page; the next one starts at item 1
      MosaicPos = 1;
      break;
    }
    ++MosaicPos;
    const int left = (i % kMosaicSide) * cw + kCellInsetPx;
    const int top = (i / kMosaicSide) * bh + kCellInsetPx;
    cells_.push_back({host_.itemPath(MosaicPos), rectLTRB(left, top, left + cw - 2 * kCellInsetPx,
                                                          top + bh - 2 * kCellInsetPx)});
  }
  const bool wrapped = MosaicPos == 1;
  --MosaicPos;
  // The next page starts with this page's last item.
  if (!wrapped) host_.selectItem(MosaicPos);
  if (mosaicPagePending()) cellTimer_.start();
}

void Frm_Zoom::drawNextCell() {
  if (!mosaicPagePending() || cellInFlight_) return;
  const MosaicCell cell = cells_[nextCell_];
  if (cellPainter_ || !cell.rect.isValid()) {
    ++nextCell_;
    // A screen too small for the insets leaves the cells empty.
    if (cell.rect.isValid())
      drawOnCanvas([&](QPainter& p) { cellPainter_(cell.path, p, cell.rect); });
    if (mosaicPagePending()) cellTimer_.start();
    return;
  }
  cellInFlight_ = true;
  const std::uint64_t page = page_;
  const Settings settings = host_.settings();
  QPointer<Frm_Zoom> self(this);
  QThreadPool::globalInstance()->start([self, page, cell, settings] {
    auto picture =
        std::make_shared<CellPicture>(RenderCellFitted(cell.path, cell.rect.size(), settings));
    QMetaObject::invokeMethod(
        qApp,
        [self, page, picture] {
          if (self) self->cellRendered(page, *picture);
        },
        Qt::QueuedConnection);
  });
}

void Frm_Zoom::cellRendered(std::uint64_t page, const CellPicture& picture) {
  if (page != page_ || !cellInFlight_ || !mosaicPagePending()) return;  // a page given up meanwhile
  cellInFlight_ = false;
  const MosaicCell cell = cells_[nextCell_++];
  drawOnCanvas([&](QPainter& p) { DrawCellPicture(p, cell.rect, picture); });
  if (mosaicPagePending()) cellTimer_.start();
}

void Frm_Zoom::stopMosaicPage() {
  cellTimer_.stop();
  ++page_;
  cellInFlight_ = false;
  cells_.clear();
  nextCell_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Keys and mouse

void Frm_Zoom::keyPressEvent(QKeyEvent* event) {
  handleKey(event->key(), event->modifiers(), event->modifiers().testFlag(Qt::KeypadModifier));
  event->accept();
}

void Frm_Zoom::handleKey(int key, Qt::KeyboardModifiers mods, bool keypad) {
  if (closing_) return;
  // Nothing half-drawn while a key is handled, whichever way it ends.
  struct TagGuard {
    Frm_Zoom& w;
    QString before;
    ~TagGuard() { w.tag = before; }
  } guard{*this, tag};
  tag = kNoRepaint;

  const bool single = !mosaic_;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      closeViewer();
      break;
    case Qt::Key_Space: {
      const auto held = mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
      scan(held == Qt::AltModifier ? 1 : 0);
      break;
    }
    case Qt::Key_PageDown:
      scan(0);
      break;
    case Qt::Key_PageUp:
      scan(1);
      break;
    case Qt::Key_Home:
    case Qt::Key_End: {
      DisplaySurface& s = host_.surface();
      if (!single || !s.hasSurface()) break;
      if (s.ImageH >= s.PaneH + s.ViewRect.top) {
        s.ViewRect.top = key == Qt::Key_Home ? 1 : s.ImageH - s.PaneH;
        ViewerDraw(0, 0, DrawMode::Full);
      }
      break;
    }
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      scrollByKey(key);
      break;
    case Qt::Key_Delete:
      fileOps();
      break;
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
    case Qt::Key_5:
      if (single) {
        host_.setPreviewZoom(zoomOfDigit(key - Qt::Key_0));
        OpenViewer(StepDirection::None);
      }
      break;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
      // Only the numeric pad's: the main keyboard's + and - do nothing here.
      if (keypad && single)
        OpenViewer(key == Qt::Key_Plus ? StepDirection::Plus : StepDirection::Minus);
      break;
    case Qt::Key_Asterisk:
      if (keypad) {
        SlideDelay = std::min(SlideDelay + kDelayStepMs, kDelayMaxMs);
        showDelay();
      }
      break;
    case Qt::Key_Slash:
      if (keypad) {
        if (SlideDelay > kDelayMinMs) SlideDelay -= kDelayStepMs;
        showDelay();
      }
      break;
    case Qt::Key_Menu:
      popUpMenu(kKeyMenuAt, false);
      break;
    case Qt::Key_F4:
      openOptions();
      break;
    default:
      break;
  }
}

void Frm_Zoom::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    popUpMenu(event->position().toPoint() + kMouseMenuOffset, true);
    return;
  }
  if (event->button() != Qt::LeftButton || mosaic_) return;
  const DisplaySurface& s = host_.surface();
  dragPoint_ = event->position();
  dragging_ = true;
  dragX_ = s.ViewRect.left > 0;
  dragY_ = s.ViewRect.top > 0;
}

void Frm_Zoom::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  DisplaySurface& s = host_.surface();
  const QPointF at = event->position();
  int dx = dragX_ ? static_cast<int>(roundToEven(dragPoint_.x() - at.x())) : 0;
  int dy = dragY_ ? static_cast<int>(roundToEven(dragPoint_.y() - at.y())) : 0;
  dragPoint_ = at;
  if (!s.hasSurface()) return;
  // The pointer is not confined here: the pan stops where the confined pointer would have stopped,
  // between 1 and the image size less the screen size.
  if (dx != 0)
    dx = std::clamp(s.ViewRect.left + dx, 1, std::max(1, s.ImageW - width())) - s.ViewRect.left;
  if (dy != 0)
    dy = std::clamp(s.ViewRect.top + dy, 1, std::max(1, s.ImageH - height())) - s.ViewRect.top;
  if (dx != 0 || dy != 0) ViewerDraw(dx, dy, DrawMode::Scroll);
}

void Frm_Zoom::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  dragPoint_ = QPointF(0, 0);
}

void Frm_Zoom::wheelEvent(QWheelEvent* event) {
  event->accept();
  const int notches = wheel_.take(event->angleDelta().y());
  if (notches == 0) return;
  const bool up = notches > 0;
  if (event->modifiers().testFlag(Qt::ControlModifier)) {
    if (host_.viewType() != FitMode::Normal) return;
    for (int i = 0; i < std::abs(notches); ++i)
      handleKey(up ? Qt::Key_Plus : Qt::Key_Minus, Qt::NoModifier, true);
    return;
  }
  for (int i = 0; i < std::abs(notches); ++i)
    handleKey(up ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::NoModifier, false);
}

// ---------------------------------------------------------------------------------------------
// Window events

void Frm_Zoom::showEvent(QShowEvent* event) {
  setBackColor(colourOf(host_.settings().ViewColor));
  PictureBox::showEvent(event);
}

void Frm_Zoom::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    setBackColor(colourOf(host_.settings().ViewColor));
  PictureBox::changeEvent(event);
}

void Frm_Zoom::closeEvent(QCloseEvent* event) {
  // Closed from outside (the window manager, the application closing its windows): close as Esc
  // does. The viewer is only hidden, never deleted, so it is there for the next use.
  closeViewer();
  event->accept();
}

}  // namespace corvane8
