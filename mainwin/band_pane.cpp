/*
 * Builds the window's top band inside a parent widget: a strip and eight image buttons. Each
 * button listed in kBandButtons runs its named command through the command set, either on click
 * with no point or on press with the press position. build must come first, because loadPictures,
 * place and lastButton dereference the widgets it creates. The strip's mouse presses are filtered:
 * a right press opens the window menu and any other press starts a system move of the window.
 */
#include "mainwin/band_pane.h"

#include "mainwin/command_set.h"
#include "mainwin/main_layout.h"
#include "mainwin/panes.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

namespace corvane8 {

namespace {

constexpr QSize kButtonSize{48, 44};
constexpr QSize kWideButtonSize{68, 44};  // button 7
constexpr int kButtonTop = 1;

}  // namespace

BandPane::BandPane(CommandSet& commands) : commands_(commands) {}

void BandPane::build(QWidget* parent) {
  Image1 = new BandStrip(parent);
  Image1->installEventFilter(this);
  for (int i = 0; i < kButtonCount; ++i) {
    auto* b = new ImageButton(QStringLiteral("TBtns(%1)").arg(i),
                              i == 7 ? kWideButtonSize : kButtonSize, parent);
    // These are starting positions only, 53 pixels apart, so button 2 sits at kBandLeft + 106;
    // place moves them again once the client width is known.
    b->move(MainLayout::kBandLeft + i * (kButtonSize.width() + 5), kButtonTop);
    TBtns[static_cast<std::size_t>(i)] = b;
    connect(b, &ImageButton::entered, this, [this, i] {
      // Entering any other button lights that one and clears the rest; entering button 7 leaves
      // the current hover as it is.
      if (i == 7) return;  // no hover picture
      for (ImageButton* other : TBtns)
        other->setHovered(other == TBtns[static_cast<std::size_t>(i)]);
    });
  }
  for (const BandButton& button : kBandButtons) {
    ImageButton* b = TBtns[static_cast<std::size_t>(button.index)];
    const std::string_view name = button.command;
    // Commands marked onClick fire on release with an empty point; the others fire on press and
    // receive the press position.
    if (button.onClick)
      connect(b, &ImageButton::clicked, this, [this, b, name] {
        commands_.run(name, {0, b, QPoint()});
      });
    else
      connect(b, &ImageButton::pressed, this, [this, b, name](QPoint at) {
        commands_.run(name, {0, b, at});
      });
  }
}

void BandPane::loadPictures() {
  Image1->setPicture(QPixmap(QStringLiteral(":/pictures/strip.png")));
  for (int i = 0; i < kButtonCount; ++i) {
    const QString base = QStringLiteral(":/pictures/tbtn%1").arg(i);
    TBtns[static_cast<std::size_t>(i)]->setPictures(QPixmap(base + QStringLiteral(".png")),
                                                    QPixmap(base + QStringLiteral("_hover.png")));
  }
}

bool BandPane::place(int clientWidth) {
  Image1->setGeometry(0, 0, clientWidth, MainLayout::kBandHeight);
  if (clientWidth <= MainLayout::kBandLeft) return false;
  const auto lefts = MainLayout::buttonLefts(clientWidth, TBtns[0]->width());
  for (std::size_t i = 0; i < TBtns.size(); ++i) {
    TBtns[i]->move(lefts[i], kButtonTop);
    // The strip has just been given new geometry; raising keeps the buttons drawn above it.
    TBtns[i]->raise();
  }
  return true;
}

QRect BandPane::lastButton() const { return TBtns[kButtonCount - 1]->geometry(); }

bool BandPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1 && event->type() == QEvent::MouseButtonPress) {
    // The strip opens the window menu and moves the window as its caption would.
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::RightButton) {
      commands_.run("WindowMenu", {0, Image1, press->globalPosition().toPoint()});
      return true;
    }
    // Any press that is not a right press, including a middle press, moves the window. The event
    // is consumed either way.
    if (QWindow* w = Image1->window()->windowHandle()) w->startSystemMove();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace corvane8
