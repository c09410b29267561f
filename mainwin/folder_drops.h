#pragma once
// Drag and drop on the folder tree: a folder node can be dragged onto another node or out to a
// desktop file manager, and files (from the file list, or a file manager's text/uri-list) can be
// dropped on a node. The tree's viewport events come here; what a drop does is FileCommands'.

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <string>

class QMimeData;
class QTreeWidget;
class QWidget;

namespace corvane8 {

class FileCommands;

class FolderDrops : public QObject {
  Q_OBJECT

 public:
  FolderDrops(FileCommands& commands, QTreeWidget* tree);

  bool eventFilter(QObject* watched, QEvent* event) override;

  // Drags files (`data`, taken; no data, no drag) from `source`, such as the thumbnail grid, and
  // waits until they are dropped, on a folder node or elsewhere.
  void dragFiles(QWidget* source, QMimeData* data);
  // Tests carry the drag's data to its drop themselves: the system's drag waits for a pointer.
  void setDragRunner(std::function<void(QMimeData&)> run) { dragRunner_ = std::move(run); }

 private:
  void startDrag();

  FileCommands& commands_;
  QTreeWidget* tree_;
  QPoint pressAt_;
  std::string pressedKey_;  // the node the left button went down on; empty: no drag can start
  std::function<void(QMimeData&)> dragRunner_;
};

}  // namespace corvane8
