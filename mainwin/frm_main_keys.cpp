// The main window's keys: it sees every key before the focused control. The pane that has the
// focus takes its own navigation keys; the rest run the command the table gives for the key, its
// modifiers and the control that has the focus.

#include "mainwin/frm_main.h"

#include "browser/listing.h"
#include "mainwin/file_list.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>

namespace corvane8 {

namespace {

// The numeric key codes the pane code speaks in (End 35, Home 36, then Left, Up, Right, Down).
int arrowCode(int key) {
  switch (key) {
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    default:
      return 0;
  }
}

bool isNavigationKey(int key) {
  switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
      return true;
    default:
      return false;
  }
}

}  // namespace

KeyFocus Frm_Main::focusOf(const QObject* watched) const {
  if (watched == fileList()) return KeyFocus::List;
  if (watched == thumbPane_->box(0) || watched == thumbPane_->box(1)) return KeyFocus::Thumbs;
  if (watched == Pic_Image) return KeyFocus::Preview;
  if (watched == searchBox() || watched == searchBox()->lineEdit()) return KeyFocus::Search;
  if (watched == pathBox()) return KeyFocus::PathBox;
  if (watched == folderTree()) return KeyFocus::Tree;
  return KeyFocus::Other;
}

bool Frm_Main::handleKey(QObject* watched, QKeyEvent* e) {
  const int key = e->key();
  const Qt::KeyboardModifiers mods = e->modifiers();
  KeyPress press;
  press.key = key;
  press.mods =
      modIndex(mods & Qt::ShiftModifier, mods & Qt::ControlModifier, mods & Qt::AltModifier);
  press.keypad = mods & Qt::KeypadModifier;
  press.focus = focusOf(watched);

  // Navigation inside a pane stays with the pane; the window's keys go through the command table.
  if (press.focus == KeyFocus::Thumbs && handleGridKey(e)) return true;
  if (press.focus == KeyFocus::Preview && preview_->panByKey(key)) return true;
  if (commandSet_->runKey(press, watched)) return true;
  if (press.focus == KeyFocus::List && isNavigationKey(key) && press.mods == 0)
    browse_->ItemClickArmed = true;
  return false;
}

bool Frm_Main::handleGridKey(QKeyEvent* e) {
  const int key = e->key();
  const Qt::KeyboardModifiers mods =
      e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  switch (key) {
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
      if (fileList()->isVisible()) {
        QKeyEvent copy(QEvent::KeyPress, key, e->modifiers());
        QCoreApplication::sendEvent(fileList(), &copy);
      }
      return true;
    case Qt::Key_0:
      if (!(e->modifiers() & Qt::KeypadModifier)) return false;
      [[fallthrough]];
    case Qt::Key_Space:
      if (isChecked("m_CtlShowPreview")) {
        browse_->clickRow(thumbPane_->focusIndex(thumbPane_->ActiveBox));
      } else {
        ShowInPane(PaneTarget::ThumbBox);
      }
      return true;
    default:
      break;
  }
  if (const int code = arrowCode(key)) {
    setMultiSelect(mods != Qt::NoModifier);
    if (const std::optional<GridStep> step = gridStepOf(key)) thumbPane_->ThumbKeyNavigate(*step);
    return true;
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z && mods != Qt::ControlModifier) {
    browse_->typeAhead(QChar(u'A' + (key - Qt::Key_A)));
    return true;
  }
  return false;
}

void Frm_Main::runImageInfo() {
  if (isChecked("m_ImgInfo")) preview_->FillImageInfo();
  QCoreApplication::processEvents();
}

void Frm_Main::openSelectedWithSystem() {
  const int row = browse_->selectedListRow();
  if (row < 0) return;
  openUrl_(QUrl::fromLocalFile(pathOfModelRow(modelRowOfListRow(row))));
}

void Frm_Main::openHelp() {
  const QString page = QCoreApplication::applicationDirPath() + QStringLiteral("/corvane8.html");
  openUrl_(QUrl::fromLocalFile(page));
}

}  // namespace corvane8
