// The main window's keys: it sees every key before the focused control. The pane that has the
// focus takes its own navigation keys; the rest run the command the table gives for the key, its
// modifiers and the control that has the focus.

#include "mainwin/frm_main.h"

#include "browser/listing.h"
#include "mainwin/file_list.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"
#include "platform/install_layout.h"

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
  // The Return that ends a label edit, passed on by the editor, opens nothing.
  if (browse_->editingLabel()) return false;
  const int key = e->key();
  const Qt::KeyboardModifiers mods = e->modifiers();
  KeyPress press;
  press.key = key;
  press.mods =
      modIndex(mods & Qt::ShiftModifier, mods & Qt::ControlModifier, mods & Qt::AltModifier);
  press.keypad = mods & Qt::KeypadModifier;
  press.focus = focusOf(watched);

  // Navigation inside a pane stays with the pane; the window's keys go through the command table.
  if (press.focus == KeyFocus::Thumbs && thumbPane_->handleKey(key, mods)) return true;
  if (press.focus == KeyFocus::Preview && preview_->panByKey(key)) return true;
  if (commandSet_->runKey(press, watched)) return true;
  if (press.focus == KeyFocus::List && isNavigationKey(key) && press.mods == 0)
    browse_->ItemClickArmed = true;
  return false;
}

void Frm_Main::pageList(int key, Qt::KeyboardModifiers modifiers) {
  if (!fileList()->isVisible()) return;
  QKeyEvent copy(QEvent::KeyPress, key, modifiers);
  QCoreApplication::sendEvent(fileList(), &copy);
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

void Frm_Main::openHelp() { openUrl_(QUrl::fromLocalFile(companionFile(Companion::HelpPage))); }

}  // namespace corvane8
