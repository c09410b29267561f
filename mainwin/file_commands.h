#pragma once
// The folder and file commands of the main window: a new folder and a new name by editing a tree
// node's label, Move To and Copy To through the folder dialog, deleting a folder or the selected
// files. Every copy, move and delete goes through runFileOperation; afterwards the tree, the file
// list, the folder totals and the thumbnail cache follow what was done on disk. It reaches the
// window only through FileCommandsHost.

#include "mainwin/file_op_dialog.h"

#include <QObject>
#include <QString>

#include <string>
#include <map>
#include <set>
#include <vector>

class QMimeData;

class QTreeWidgetItem;
class QWidget;

namespace corvane8 {

class BrowsePane;
class ThumbCache;

class FileCommandsHost {
 public:
  virtual ~FileCommandsHost() = default;
  virtual QWidget* ownerWindow() = 0;
  virtual FileOpPrompts& fileOpPrompts() = 0;
  virtual void setPanelText(int panel, const QString& text) = 0;
  // A message box with the application's title when `appTitle`, else the default one.
  virtual void labelEditMessage(const QString& text, bool critical, bool appTitle) = 0;
  // The folder dialog, shown modally; "" when cancelled.
  virtual std::string pickFolder() = 0;
  // Rows went: the grid is drawn again from the thumbnails it has (or let go when none is left),
  // and the preview is cleared.
  virtual void filesRemoved() = 0;
  // The listed folder was deleted: empty list, file commands off, no grid, no preview.
  virtual void listedFolderGone() = 0;
  // The thumbnail of list position `idd` (1-based) leaves the thumbnail store.
  virtual void dropStoredThumbnail(int /*idd*/) {}
  // The thumbnail cache file of the CacheThumbsDir setting, which follows what was done on disk.
  virtual ThumbCache& thumbCache() = 0;
};

class FileCommands : public QObject {
  Q_OBJECT

 public:
  enum class FolderKind { New = 0, Move = 1, Copy = 2, Delete = 3, Rename = 4 };
  enum class EditMode { None = 0, NewFolder = 1, Rename = 2, Delete = 3 };

  FileCommands(FileCommandsHost& host, BrowsePane& browse);

  // The node the folder menu acts on (the right-clicked one); the selected node when none.
  void setCommandTarget(QTreeWidgetItem* node);
  QTreeWidgetItem* commandTarget() const;

  void FolderCommand(FolderKind kind);
  void CopyMoveFolder(const std::string& path, FileOpKind mode);
  void DeleteFolder(std::string path);
  // Deletes the selected rows' files; true when some were deleted. `owner` is the window the
  // questions belong to (the full-screen viewer), or null for the main window.
  bool DeleteSelectedFiles(QWidget* owner = nullptr);

  EditMode editMode() const { return editMode_; }

  // ---- drag and drop onto folder nodes ----
  // The data of a drag from a folder node: its key for a drop on another node, and its path as a
  // URL for a desktop file manager.
  static QMimeData* folderDragData(const std::string& key);
  // What a drop of `data` on `node` would do with these keys held: MoveAction, CopyAction, or
  // IgnoreAction when it would do nothing. The node becomes drop-highlighted.
  Qt::DropAction dragOver(QTreeWidgetItem* node, const QMimeData& data, Qt::KeyboardModifiers keys);
  // The drop on `node`: a folder goes to DropFolder, files to DropFilesOnFolder. The drop
  // highlight is cleared in every case.
  void dropOnNode(QTreeWidgetItem* node, const QMimeData& data, Qt::KeyboardModifiers keys);
  // Moves or copies `folder` into `destination`: Shift moves, Ctrl copies, no key moves within a
  // file system and copies to another one; the tree, the listed folder and the thumbnail cache
  // follow. True when it was done.
  bool DropFolder(const std::string& folder, const std::string& destination,
                  Qt::KeyboardModifiers keys);
  // Moves or copies files into `destination`; to another file system they are copied unless
  // Shift alone is held. The rows of moved files leave the list with their thumbnails.
  bool DropFilesOnFolder(const std::vector<std::string>& files, const std::string& destination,
                         FileOpKind mode, Qt::KeyboardModifiers keys);
  void setDropHighlight(QTreeWidgetItem* node);
  QTreeWidgetItem* dropHighlight() const { return nodeOfKey(highlightKey_); }

 private:
  void startLabelEdit(QTreeWidgetItem* node);
  void labelEditEnded(bool accepted);
  void afterLabelEdit(QTreeWidgetItem* node, const QString& text);
  // The listed folder followed a folder that moved from `from` to `to`.
  void followMovedFolder(const std::string& from, const std::string& to);
  QTreeWidgetItem* nodeOfKey(const std::string& key) const;
  // Files that went: the cache forgets them by folder, and their rows (model rows) leave the
  // list with their stored thumbnails.
  void forgetFiles(const std::map<std::string, std::set<QString>>& goneByFolder,
                   std::vector<int> goneRows);
  // Reads the node's subfolders again, opened as it was or opened when `open`.
  void rereadNode(QTreeWidgetItem* node, bool open);

  FileCommandsHost& host_;
  BrowsePane& browse_;
  std::string targetKey_;  // empty: the selected node
  std::string highlightKey_;
  EditMode editMode_ = EditMode::None;
  QTreeWidgetItem* editing_ = nullptr;
  QString editOldText_;
};

}  // namespace corvane8
