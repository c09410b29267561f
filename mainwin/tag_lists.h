#pragma once
// Tagging files and listing the tagged ones: the File menu's Tag image (Ctrl+T, also at a
// thumbnail's caption) and List tagged images (Ctrl+L), and the folder menu's Open last tagged
// list. The tagged list's rows carry their own folders, so that the preview, the thumbnails, the
// viewer and the file commands reach the tagged files themselves.

#include <QObject>
#include <vector>

#include "browser/tagged_files.h"

namespace corvane8 {

class BrowsePane;
class CommandSet;
class FileCommands;
class ThumbPane;

class TagLists : public QObject {
  Q_OBJECT

 public:
  // Binds the three commands in `commands`. The folder menu's right-clicked node is the one
  // `files` shows drop-highlighted.
  TagLists(BrowsePane& browse, ThumbPane& thumbs, CommandSet& commands, FileCommands& files);

  TaggedFiles& tagged() { return tagged_; }

  void ToggleTags();
  void ShowTaggedList();
  // In the folder the folder menu was opened on, when it was opened on another node than the
  // selected one: that folder is listed first.
  void OpenTaggedList();

 private:
  void focusGrid();
  void openInCurrentFolder();
  void showRows(std::vector<ListedFile> rows);

  BrowsePane& browse_;
  ThumbPane& thumbs_;
  FileCommands& files_;
  TaggedFiles tagged_;
};

}  // namespace corvane8
