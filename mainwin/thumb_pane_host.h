#pragma once
// What the thumbnail pane needs of the main window: the file list's rows in list order, the
// current row, the item click, which panes are shown, the status bar and the few window actions a
// click in the grid starts. Rows are 0-based list rows.

#include <QChar>
#include <QString>
#include <Qt>

#include "mainwin/thumb_engine.h"

namespace corvane8 {

class StatusBar;

class ThumbPaneHost {
 public:
  enum class Pane { Folder, Preview, Thumbs };

  virtual ~ThumbPaneHost() = default;
  virtual int rowCount() const = 0;
  // The row's file name as listed and its thumbnail index.
  virtual ThumbRow thumbRow(int listRow) const = 0;
  // A column of the file list (ListingModel::Col...) as the list shows it.
  virtual QString cellText(int listRow, int column) const = 0;
  // The properties the status bar shows for the row: the image information while it is read.
  virtual QString statusProperties(int listRow) = 0;
  virtual int currentRow() const = 0;  // -1 when no row is selected
  // The grid's focus becomes the list's current row: selected without an item click, remembered
  // for the folder and scrolled into the list's view.
  virtual void followFocus(int listRow) = 0;
  // The file list's item click on the row.
  virtual void clickRow(int listRow) = 0;
  virtual void setMultiSelect(bool on) = 0;
  virtual bool paneShown(Pane pane) const = 0;
  virtual StatusBar* statusBar1() const = 0;
  // What a click in the grid asks of the window: the file menu at the caption's hot spot, the
  // full-screen viewer, the focused image framed in the active box.
  virtual void captionMenu() = 0;
  virtual void openViewer() = 0;
  virtual void showInThumbBox() = 0;
  // The grid's keys that act on the file list: a page up or down, and the first file whose name
  // starts with the letter.
  virtual void pageList(int key, Qt::KeyboardModifiers modifiers) = 0;
  virtual void typeAhead(QChar letter) = 0;
};

}  // namespace corvane8
