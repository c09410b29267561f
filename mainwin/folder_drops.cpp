/*
 * Filters the folder tree's viewport events to drag folders and take drops. A left press on a node
 * that is not a Root stores its key and point, and a move past the system's drag distance turns
 * that key into a drag; every press and release clears the key first. Drag enter and move ask
 * FileCommands which action the node under the pointer would take, and a drop hands the data to
 * FileCommands. dragFiles runs the same kind of drag for files from other widgets, or passes the
 * data to the test runner instead.
 */
#include "mainwin/folder_drops.h"

#include "browser/dir_tree.h"
#include "mainwin/file_commands.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>

namespace corvane8 {

FolderDrops::FolderDrops(FileCommands& commands, QTreeWidget* tree)
    : QObject(tree), commands_(commands), tree_(tree) {
  // Both the tree and its viewport accept drops, and the filter on the viewport is where every
  // mouse and drag event handled below arrives.
  tree_->setAcceptDrops(true);
  tree_->viewport()->setAcceptDrops(true);
  tree_->viewport()->installEventFilter(this);
}

void FolderDrops::startDrag() {
  // The key is taken and cleared before the drag runs, so later moves in the same press cannot
  // start a second drag.
  const std::string key = std::exchange(pressedKey_, {});
  auto* drag = new QDrag(tree_);
  drag->setMimeData(FileCommands::folderDragData(key));
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  // QDrag::exec returns only when the drag ends, so the highlight is cleared after a drop or a
  // cancel alike.
  commands_.setDropHighlight(nullptr);
}

void FolderDrops::dragFiles(QWidget* source, QMimeData* data) {
  if (!data) return;
  if (dragRunner_) {
    // With a runner no QDrag takes the data, so it is owned here and deleted when the runner
    // returns.
    const std::unique_ptr<QMimeData> own(data);
    dragRunner_(*own);
  } else {
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  }
  commands_.setDropHighlight(nullptr);
}

bool FolderDrops::eventFilter(QObject* watched, QEvent* event) {
  if (watched != tree_->viewport()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      pressedKey_.clear();
      // Any other button leaves the key empty, so no drag can start from that press.
      if (e->button() != Qt::LeftButton) return false;
      pressAt_ = e->position().toPoint();
      // Drives are neither moved nor copied.
      if (const QTreeWidgetItem* node = tree_->itemAt(pressAt_);
          node && DirTree::tagOf(node) != QLatin1String("Root"))
        pressedKey_ = DirTree::keyOf(node);
      return false;
    }
    case QEvent::MouseButtonRelease:
      pressedKey_.clear();
      return false;
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (pressedKey_.empty() || !(e->buttons() & Qt::LeftButton)) return false;
      // For example, a press at (10,10) and a move to (13,12) is a Manhattan length of 5; below
      // the start distance the event passes on to the tree.
      if ((e->position().toPoint() - pressAt_).manhattanLength() <
          QApplication::startDragDistance())
        return false;
      startDrag();
      // The move that started the drag is consumed, so the tree does not see it.
      return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* e = static_cast<QDragMoveEvent*>(event);
      const Qt::DropAction action = commands_.dragOver(tree_->itemAt(e->position().toPoint()),
                                                       *e->mimeData(), e->modifiers());
      // The enter is taken whenever the data could go somewhere, so that the moves follow.
      if (event->type() == QEvent::DragEnter && action == Qt::IgnoreAction) {
        const QMimeData* d = e->mimeData();
        if (d->hasUrls() || d->hasText() ||
            d->hasFormat(QStringLiteral("application/x-corvane8-folder"))) {
          // Accepted with no action: the pointer shows no drop, but the following DragMove events
          // still come here and may find a node that takes it.
          e->setDropAction(Qt::IgnoreAction);
          e->accept();
          return true;
        }
      }
      if (action == Qt::IgnoreAction) {
        e->ignore();
      } else {
        e->setDropAction(action);
        e->accept();
      }
      return true;
    }
    case QEvent::DragLeave:
      // Without this, the last node hovered would stay highlighted after the pointer leaves the
      // tree.
      commands_.setDropHighlight(nullptr);
      return true;
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      commands_.dropOnNode(tree_->itemAt(e->position().toPoint()), *e->mimeData(), e->modifiers());
      // The work is done here: the source is told the files were copied, so that it removes
      // nothing of its own (a list view would take out rows after a move).
      e->setDropAction(Qt::CopyAction);
      e->accept();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace corvane8
