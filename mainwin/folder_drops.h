#pragma once
// Drag and drop on the folder tree: a folder node can be dragged onto another node or out to a
// desktop file manager, and files (from the file list, or a file manager's text/uri-list) can be
// dropped on a node. The tree's viewport events come here; what a drop does is FileCommands'.

#include <QObject>
#include <QPoint>

#include <string>

class QTreeWidget;

namespace corvane8 {

class FileCommands;

class FolderDrops : public QObject {
  Q_OBJECT

 public:
  FolderDrops(FileCommands& commands, QTreeWidget* tree);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void startDrag();

  FileCommands& commands_;
  QTreeWidget* tree_;
  QPoint pressAt_;
  std::string pressedKey_;  // the node the left button went down on; empty: no drag can start
};

}  // namespace corvane8
