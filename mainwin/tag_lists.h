#pragma once
// Tagging files and listing the tagged ones: the File menu's Tag image (Ctrl+T, also at a
// thumbnail's caption) and List tagged images (Ctrl+L), and the folder menu's Open last tagged
// list. The tagged list's rows carry their own folders, so that the preview, the thumbnails, the
// viewer and the file commands reach the tagged files themselves.

#include <QObject>
#include <functional>
#include <vector>

#include "browser/tagged_files.h"

class QTreeWidgetItem;

namespace corvane8 {

class BrowsePane;
class CommandSet;
class ThumbPane;

class TagLists : public QObject {
  Q_OBJECT

 public:
  // Binds the three commands in `commands`.
  TagLists(BrowsePane& browse, ThumbPane& thumbs, CommandSet& commands);

  TaggedFiles& tagged() { return tagged_; }

  void ToggleTags();
  void ShowTaggedList();
  void OpenTaggedList();

  // The folder node the folder menu was opened on, if any: Open last tagged list lists that
  // folder first.
  void setCommandTarget(std::function<QTreeWidgetItem*()> target) { target_ = std::move(target); }

 private:
  void focusGrid();
  void openInCurrentFolder();
  void showRows(std::vector<ListedFile> rows);

  BrowsePane& browse_;
  ThumbPane& thumbs_;
  TaggedFiles tagged_;
  std::function<QTreeWidgetItem*()> target_;
};

}  // namespace corvane8
