// The main window's keys: it sees every key before the focused control and decides by the key,
// its modifiers and the control that has the focus.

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
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    default: return 0;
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

// Ctrl+letter: the command it clicks (only when enabled).
const char* ctrlCommand(int key) {
  switch (key) {
    case Qt::Key_A: return "m_FileSaveAs";
    case Qt::Key_C: return "m_FileCopy";
    case Qt::Key_I: return "m_ImgInfo";
    case Qt::Key_L: return "m_TagShow";
    case Qt::Key_O: return "m_FileEdit";
    case Qt::Key_P: return "m_FilePrint";
    case Qt::Key_R: return "m_FileRename";
    case Qt::Key_S: return "m_FileSave";
    case Qt::Key_T: return "m_TagImage";
    case Qt::Key_V: return "m_FileConvert";
    case Qt::Key_X: return "m_Exit";
    default: return nullptr;
  }
}

}  // namespace

bool Frm_Main::handleKey(QObject* watched, QKeyEvent* e) {
  const int key = e->key();
  const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const bool keypad = e->modifiers() & Qt::KeypadModifier;
  const bool inSearch = watched == Txt_Filter || watched == Txt_Filter->lineEdit();
  const bool inThumb = thumbPane_->isBox(watched);
  const bool inPreview = watched == Pic_Image;
  const bool inList = watched == Lvw_Files;
  const bool previewShown = isChecked("m_CtlShowPreview");
  const auto toggle = [this](const char* k) { command(QString::fromLatin1(k))->trigger(); };

  switch (key) {
    case Qt::Key_Escape:
      thumbPane_->abortJob();
      StatusBar1->update();
      return true;
    case Qt::Key_Delete:
      // Deleting files comes with the file operations.
      return inThumb || inPreview || inList;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
      if (inPreview) {
        stepList(key == Qt::Key_PageDown ? +1 : -1);
        return true;
      }
      if (inThumb) {
        if (Lvw_Files->isVisible()) {
          QKeyEvent copy(QEvent::KeyPress, key, e->modifiers());
          QCoreApplication::sendEvent(Lvw_Files, &copy);
        }
        return true;
      }
      break;
    case Qt::Key_Space:
    case Qt::Key_0:
      if (key == Qt::Key_0 && !keypad) break;
      if (inThumb) {
        if (previewShown) {
          ItemClickArmed = true;
          itemClick(thumbPane_->focusIndex(thumbPane_->ActiveBox));
        } else {
          ShowInPane(PaneTarget::ThumbBox);
        }
        return true;
      }
      if (inPreview) {
        stepList(+1);
        return true;
      }
      break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      showPaneIndicator(watched);
      return false;
    case Qt::Key_F1:
      for (const char* k : {"m_Scan", "m_Exit", "m_ImgInfo"}) command(QString::fromLatin1(k))->setVisible(true);
      menuFile_->popup(QCursor::pos());
      return true;
    case Qt::Key_F2:
      if (QAction* a = command(QStringLiteral("m_FileRename")); a->isEnabled()) a->trigger();
      return true;
    case Qt::Key_F3:
      thumbPane_->releaseWorker();
      return true;
    case Qt::Key_F4:
      // The options dialog comes with its own work; F4 with a modifier is nothing.
      return true;
    case Qt::Key_F5:
      if (QTreeWidgetItem* node = Tvw_Dir->currentItem()) nodeClick(node);
      return true;
    case Qt::Key_F9:
      toggle("m_CtlShowFolder");
      return true;
    case Qt::Key_F10:
      toggle("m_CtlShowPreview");
      return true;
    case Qt::Key_F11:
      toggle("m_CtlShowThumb");
      return true;
    case Qt::Key_F12:
      if (isChecked("m_CtlShowThumb")) startThumbJob();
      return true;
    case Qt::Key_Backspace:
      if (inPreview || inThumb || inList) {
        releasePreview();
        Pic_Image->clearCanvas();
        return true;
      }
      break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      if ((mods & Qt::ControlModifier) || inSearch) break;  // typed into the search text
      if (previewShown && effectiveZoom(PreviewZoom) < kZoomMax) zoomStep('+');
      return true;
    case Qt::Key_Minus:
      if ((mods & Qt::ControlModifier) || inSearch) break;
      if (previewShown && effectiveZoom(PreviewZoom) > kZoomMin) zoomStep('-');
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (mods != Qt::NoModifier) {
        openSelectedWithSystem();
        return true;
      }
      if (inSearch) {
        searchEnter();
        return true;
      }
      if (watched == Lvw_DirHist) {
        popUpFolderHistory();
        return true;
      }
      openViewerFromEnter();
      return true;
    case Qt::Key_Menu:
      fileListMenu(QCursor::pos());
      return true;
    default:
      break;
  }

  if (const int code = arrowCode(key)) {
    if (inPreview) {
      PanPreviewByKey(code);
      return true;
    }
    if (inThumb) {
      setMultiSelect(mods != Qt::NoModifier);
      if (const std::optional<GridStep> step = gridStepOf(key)) thumbPane_->ThumbKeyNavigate(*step);
      return true;
    }
  }

  if (key >= Qt::Key_1 && key <= Qt::Key_5 && !inSearch && watched != Tvw_Dir && previewShown) {
    zoomKey(zoomOfDigit(key - Qt::Key_0));
    return true;  // in the file list the digit is swallowed too
  }

  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    if (mods == Qt::ControlModifier) {
      // Every Ctrl+letter belongs to the window, whichever control has the focus.
      if (key == Qt::Key_D) return true;  // deleting files comes with the file operations
      if (const char* k = ctrlCommand(key)) {
        QAction* a = command(QString::fromLatin1(k));
        if (a->isEnabled()) {
          if (key == Qt::Key_I)
            runImageInfo();
          else
            a->trigger();
        }
      }
      return true;
    }
    if (inThumb) {
      typeAhead(QChar(u'A' + (key - Qt::Key_A)));
      return true;
    }
  }

  if (watched == Lvw_DirHist && (key == Qt::Key_Down || key == Qt::Key_Space)) {
    popUpFolderHistory();
    return true;
  }
  if (inList && isNavigationKey(key) && mods == Qt::NoModifier) ItemClickArmed = true;
  return false;
}

void Frm_Main::stepList(int direction) {
  // Down or Up in the file list, wrapping from the last row to the first and back.
  const int n = sorted_->rowCount();
  if (n == 0) return;
  const int row = selectedListRow();
  int next = row < 0 ? 0 : row + direction;
  if (next >= n) next = 0;
  if (next < 0) next = n - 1;
  selectListRow(next);
  ItemClickArmed = true;
  itemClick(next);
}

void Frm_Main::runImageInfo() {
  if (isChecked("m_ImgInfo")) FillImageInfo();
  QCoreApplication::processEvents();
}

void Frm_Main::openSelectedWithSystem() {
  const int row = selectedListRow();
  if (row < 0) return;
  openUrl_(QUrl::fromLocalFile(pathOfModelRow(modelRowOfListRow(row))));
}

void Frm_Main::openHelp() {
  const QString page = QCoreApplication::applicationDirPath() + QStringLiteral("/corvane8.html");
  openUrl_(QUrl::fromLocalFile(page));
}

}  // namespace corvane8
