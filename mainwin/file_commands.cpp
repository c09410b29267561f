/*
 * Carries out the folder tree's commands and drops on native paths. New folder and rename go
 * through an edit of the node's label, finished in labelEditEnded and afterLabelEdit; copy, move
 * and delete go through runFileOperation, as does the deletion of the selected files. Nodes are
 * found again by key, the folder's native path, wherever an operation may have removed them or the
 * tree reread them since. After an operation the disk is checked again, so that what was done
 * before an error or a cancel still updates the thumbnail cache, the tree, the listed folder and
 * the list's rows.
 */
#include "mainwin/file_commands.h"

#include "browser/dir_tree.h"
#include "browser/listing.h"
#include "mainwin/browse_pane.h"
#include "platform/rename_file.h"
#include "thumbs/cache_file.h"

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QUrl>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace corvane8 {

namespace fs = std::filesystem;

namespace {

// QString and native path bytes are converted with Qt's file name encoding, both ways.
QString decoded(const std::string& native) {
  return QFile::decodeName(QByteArray::fromStdString(native));
}
std::string native(const QString& text) { return QFile::encodeName(text).toStdString(); }

// lstat does not follow a link, so a link whose target is gone still counts as existing.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Examples: "/a/b" gives "/a", "/a" gives "/", and "a", with no slash, gives "".
std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Example: "/a/b" gives "b"; a path without a slash comes back whole.
std::string nameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Examples: "/" with "x" gives "/x", and "/a" with "x" gives "/a/x".
std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// `path` is `folder` or lies below it.
bool within(const std::string& path, const std::string& folder) {
  // Examples: "/a/b/c" is within "/a/b", and "/a/bc" is not, since the character after the shared
  // "/a/b" must be a slash.
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '/');
}

// A name a folder can have: nothing that would reach into another folder.
bool validName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
         name != QLatin1String("..") && !name.contains(QChar(0));
}

// The file system a path lies on; -1 when it cannot be told.
long long deviceOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_dev) : -1;
}

bool sameFileSystem(const std::string& a, const std::string& b) {
  const long long da = deviceOf(a);
  // A -1 on either side fails: if only b cannot be read, its -1 differs from da.
  return da != -1 && da == deviceOf(b);
}

// A drag between our own folder nodes carries the node's key under this type.
const QString kFolderType = QStringLiteral("application/x-corvane8-folder");

// The modifier keys that choose a drop's mode, alone.
enum class DropKeys { None, Shift, Ctrl, Other };
DropKeys dropKeys(Qt::KeyboardModifiers keys) {
  // Only these four modifiers count, so any other flag in the event, such as the keypad one, is
  // ignored.
  keys &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  if (keys == Qt::NoModifier) return DropKeys::None;
  if (keys == Qt::ShiftModifier) return DropKeys::Shift;
  if (keys == Qt::ControlModifier) return DropKeys::Ctrl;
  return DropKeys::Other;
}

// The local files of a drop's URL list, as native paths.
std::vector<std::string> droppedFiles(const QMimeData& data) {
  std::vector<std::string> files;
  if (!data.hasUrls()) return files;
  // Trailing slashes go, so "/a/b/" compares equal to the node key "/a/b"; "/" is kept as it is.
  for (const QUrl& u : data.urls())
    if (u.isLocalFile()) {
      std::string p = native(u.toLocalFile());
      while (p.size() > 1 && p.back() == '/') p.pop_back();
      if (!p.empty()) files.push_back(std::move(p));
    }
  return files;
}

// The folder a drop carries: our own node's key, or a plain-text absolute path of a folder.
std::string droppedFolder(const QMimeData& data) {
  // Our own type wins. Text is read only when there are no URLs, and must be an absolute path that
  // stat, following links, finds to be a folder.
  if (data.hasFormat(kFolderType)) return data.data(kFolderType).toStdString();
  if (data.hasUrls() || !data.hasText()) return {};
  std::string p = native(data.text().trimmed());
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st {};
  if (p.empty() || p.front() != '/' || ::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return {};
  return p;
}

const QString kNameExists = QStringLiteral(
    "A folder with the name you specified already exist.\r\n\r\nPlease specify a different name.");
const QString kNameInvalid =
    QStringLiteral("The name you specified is invalid.\r\n\r\nPlease specify a different name.");

}  // namespace

// Esc closes the editor with RevertModelCache; every other hint counts as accepted.
FileCommands::FileCommands(FileCommandsHost& host, BrowsePane& browse)
    : host_(host), browse_(browse) {
  QTreeWidget* tree = browse_.folderTree();
  connect(tree->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
            labelEditEnded(hint != QAbstractItemDelegate::RevertModelCache);
          });
}

void FileCommands::setCommandTarget(QTreeWidgetItem* node) {
  // Kept as a key, not a pointer, so a node deleted before the command runs is not used.
  targetKey_ = node ? DirTree::keyOf(node) : std::string();
  // The right-clicked node shows drop-highlighted while the menu acts on it.
  if (node) setDropHighlight(node);
}

QTreeWidgetItem* FileCommands::nodeOfKey(const std::string& key) const {
  if (key.empty()) return nullptr;
  for (QTreeWidgetItemIterator it(browse_.folderTree()); *it; ++it)
    if (DirTree::keyOf(*it) == key) return *it;
  return nullptr;
}

QTreeWidgetItem* FileCommands::commandTarget() const {
  // When the key is empty or its node is gone, the tree's current node is the target.
  if (QTreeWidgetItem* node = nodeOfKey(targetKey_)) return node;
  return browse_.folderTree()->currentItem();
}

void FileCommands::FolderCommand(FolderKind kind) {
  QTreeWidgetItem* target = commandTarget();
  // The target and its highlight are cleared before any case runs, so no later command acts on
  // this node.
  targetKey_.clear();
  setDropHighlight(nullptr);
  if (!target) return;
  const std::string key = DirTree::keyOf(target);
  if (key.empty()) return;
  switch (kind) {
    case FolderKind::New: {
      // No folder is made on a CD-ROM volume or below one.
      for (const Volume& v : browse_.dirTree().volumes())
        if (within(key, v.mountPoint) && v.type == DriveType::CdRom) return;
      // Opened first: opening reads the subfolders again, and would take the new node with them.
      target->setExpanded(true);
      auto* node = new QTreeWidgetItem(target);
      node->setText(0, QStringLiteral("New Folder"));
      // An empty key marks a node whose folder is not made yet; labelEditEnded removes such a node
      // on Esc.
      node->setData(0, DirTree::KeyRole, QByteArray());
      node->setData(0, DirTree::TagRole, QString());
      browse_.dirTree().setImage(node, QStringLiteral("closed"));
      browse_.selectNodeQuietly(node);
      editMode_ = EditMode::NewFolder;
      startLabelEdit(node);
      return;
    }
    case FolderKind::Move:
    case FolderKind::Copy:
      CopyMoveFolder(key, kind == FolderKind::Move ? FileOpKind::Move : FileOpKind::Copy);
      return;
    case FolderKind::Delete:
      editMode_ = EditMode::Delete;
      DeleteFolder(key);
      return;
    case FolderKind::Rename:
      // The node tagged Root is never renamed.
      if (DirTree::tagOf(target) == QLatin1String("Root")) return;
      editMode_ = EditMode::Rename;
      if (target != browse_.folderTree()->currentItem()) browse_.selectNodeQuietly(target);
      startLabelEdit(target);
      return;
  }
}

void FileCommands::startLabelEdit(QTreeWidgetItem* node) {
  editing_ = node;
  editOldText_ = node->text(0);
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  QTreeWidget* tree = browse_.folderTree();
  tree->scrollToItem(node);
  tree->editItem(node, 0);
  // The line edit is the editor that editItem has just opened; without one the text is left as the
  // editor set it.
  auto* edit = tree->findChild<QLineEdit*>();
  if (!edit) return;
  // A new folder's caret goes to the end of "New Folder", which Return takes as it stands; a
  // renamed folder's name is selected whole, so that typing replaces it.
  if (editMode_ == EditMode::NewFolder)
    edit->end(false);
  else
    edit->selectAll();
}

void FileCommands::labelEditEnded(bool accepted) {
  // editing_ is cleared first, so a second close of the same editor finds nothing to do.
  QTreeWidgetItem* node = std::exchange(editing_, nullptr);
  if (!node) return;
  node->setFlags(node->flags() & ~Qt::ItemIsEditable);
  if (accepted) {
    afterLabelEdit(node, node->text(0));
    return;
  }
  // Esc: a new folder is not made, and a folder keeps its name.
  if (editMode_ == EditMode::NewFolder && DirTree::keyOf(node).empty()) {
    // The parent becomes current first, so that the node's going lists nothing.
    if (QTreeWidgetItem* parent = node->parent()) browse_.selectNodeQuietly(parent);
    delete node;
  } else {
    node->setText(0, editOldText_);
  }
}

void FileCommands::afterLabelEdit(QTreeWidgetItem* node, const QString& text) {
  QTreeWidgetItem* parent = node->parent();
  if (!parent) return;
  const std::string parentKey = DirTree::keyOf(parent);
  if (editMode_ == EditMode::NewFolder) {
    int error = 0;
    // Example: "a/b" fails validName and gives EINVAL without touching the disk. mkdir asks for
    // 0777, which the process umask narrows.
    const std::string path = joined(parentKey, native(text));
    if (!validName(text))
      error = EINVAL;
    else if (::mkdir(path.c_str(), 0777) != 0)
      error = errno;
    if (error == 0) {
      // The node becomes a real folder only by taking its key; on any error it is deleted after
      // the parent is selected.
      node->setData(0, DirTree::KeyRole, QByteArray::fromStdString(path));
      return;
    }
    if (error == EEXIST)
      host_.labelEditMessage(kNameExists, true, true);
    else if (error == EINVAL || error == ENAMETOOLONG || error == EILSEQ)
      host_.labelEditMessage(kNameInvalid, true, true);
    else
      host_.labelEditMessage(QString::fromStdString(std::generic_category().message(error)), false,
                             false);
    browse_.selectNodeQuietly(parent);
    delete node;
    return;
  }
  if (editMode_ != EditMode::Rename) return;
  const std::string oldPath = DirTree::keyOf(node);
  // An unchanged name, or a node without a key, does nothing.
  if (text == editOldText_ || oldPath.empty()) return;
  const std::string newPath = joined(parentKey, native(text));
  RenameResult r{RenameOutcome::Failed, EINVAL};
  // renameNoReplace never replaces an existing folder; a taken name comes back as NameTaken.
  if (validName(text)) r = renameNoReplace(oldPath, newPath);
  if (!r.ok()) {
    if (r.outcome == RenameOutcome::NameTaken)
      host_.labelEditMessage(kNameExists, true, true);
    else if (r.error == EINVAL || r.error == ENAMETOOLONG || r.error == EILSEQ)
      host_.labelEditMessage(kNameInvalid, true, true);
    else
      host_.labelEditMessage(QString::fromStdString(std::generic_category().message(r.error)), true,
                             false);
    node->setText(0, editOldText_);
    return;
  }
  node->setData(0, DirTree::KeyRole, QByteArray::fromStdString(newPath));
  // The thumbnail cache's entries for the folder follow the rename.
  host_.thumbCache().MoveFolderCache(ThumbCache::FolderMove::Rename, decoded(oldPath),
                                     decoded(newPath));
  // The nodes below keep no old paths: they are read again under the new name.
  if (node->childCount() > 0) {
    const bool open = node->isExpanded();
    browse_.dirTree().collapseNode(node);
    node->setExpanded(false);
    if (open) node->setExpanded(true);
  }
  // If the renamed folder is listed or holds the listed folder, the listed paths follow it.
  followMovedFolder(oldPath, newPath);
}

void FileCommands::followMovedFolder(const std::string& from, const std::string& to) {
  Listing& listing = browse_.listing();
  if (!within(listing.FolderX, from)) return;
  // Example: a move from "/p/a" to "/q/a" turns FolderX "/p/a/sub" into "/q/a/sub"; ListedKey
  // changes the same way when it lies below from.
  const std::string moved = to + listing.FolderX.substr(from.size());
  listing.FolderX = moved;
  if (within(listing.ListedKey, from))
    listing.ListedKey = to + listing.ListedKey.substr(from.size());
  browse_.pathBox()->setText(decoded(moved));
}

void FileCommands::CopyMoveFolder(const std::string& path, FileOpKind mode) {
  const std::string destination = host_.pickFolder();
  if (destination.empty()) return;
  const std::string newPath = joined(destination, nameOf(path));
  // A destination that already holds an entry of that name stops the command without asking.
  if (exists(newPath)) return;
  if (!runFileOperation(host_.ownerWindow(), {mode, {path}, destination}, host_.fileOpPrompts()))
    return;
  DirTree& tree = browse_.dirTree();
  if (mode == FileOpKind::Copy) {
    host_.thumbCache().MoveFolderCache(ThumbCache::FolderMove::Copy, decoded(path),
                                       decoded(destination));
    tree.RevealFolder(newPath);
    return;
  }
  // A move into the folder it came from changes nothing further.
  if (path == destination) return;
  host_.thumbCache().MoveFolderCache(ThumbCache::FolderMove::Move, decoded(path),
                                     decoded(destination));
  // The node of the old place goes, with its parent selected first; the new place is revealed and
  // selected by its key.
  if (QTreeWidgetItem* node = nodeOfKey(path)) {
    browse_.selectNodeQuietly(node->parent());
    delete node;
  }
  tree.RevealFolder(newPath);
  QCoreApplication::processEvents();
  if (QTreeWidgetItem* moved = nodeOfKey(newPath)) browse_.selectNodeQuietly(moved);
  followMovedFolder(path, newPath);
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

QMimeData* FileCommands::folderDragData(const std::string& key) {
  auto* data = new QMimeData;
  // The folder's key is carried under our own type, and also as a file URL for other programs.
  data->setData(kFolderType, QByteArray::fromStdString(key));
  data->setUrls({QUrl::fromLocalFile(decoded(key))});
  return data;
}

void FileCommands::setDropHighlight(QTreeWidgetItem* node) {
  // The old highlight is cleared unless it is the same node, which keeps its colour.
  if (QTreeWidgetItem* old = nodeOfKey(highlightKey_); old && old != node)
    old->setData(0, Qt::BackgroundRole, QVariant());
  highlightKey_ = node ? DirTree::keyOf(node) : std::string();
  if (!node || highlightKey_.empty()) return;
  QColor c = browse_.folderTree()->palette().color(QPalette::Highlight);
  // The highlight colour at alpha 80 of 255, so the node's text stays readable.
  c.setAlpha(80);
  node->setData(0, Qt::BackgroundRole, c);
}

// The order of checks sets the result: no node or a keyless one, then another modifier, give
// IgnoreAction, and Ctrl gives CopyAction before the data is read at all. Shift moves, and no key
// moves within one file system and copies across two. For files the last one decides the file
// system.
Qt::DropAction FileCommands::dragOver(QTreeWidgetItem* node, const QMimeData& data,
                                      Qt::KeyboardModifiers keys) {
  setDropHighlight(node);
  const std::string destination = node ? DirTree::keyOf(node) : std::string();
  if (destination.empty()) return Qt::IgnoreAction;
  const DropKeys k = dropKeys(keys);
  if (k == DropKeys::Other) return Qt::IgnoreAction;
  if (k == DropKeys::Ctrl) return Qt::CopyAction;
  std::string source = droppedFolder(data);
  if (!source.empty()) {
    // A folder goes neither into itself nor below itself.
    if (within(destination, source) || parentOf(source) == destination) return Qt::IgnoreAction;
  } else {
    const std::vector<std::string> files = droppedFiles(data);
    if (files.empty()) return Qt::IgnoreAction;
    source = files.back();
  }
  if (k == DropKeys::Shift) return Qt::MoveAction;
  return sameFileSystem(source, destination) ? Qt::MoveAction : Qt::CopyAction;
}

void FileCommands::dropOnNode(QTreeWidgetItem* node, const QMimeData& data,
                              Qt::KeyboardModifiers keys) {
  const std::string destination = node ? DirTree::keyOf(node) : std::string();
  const DropKeys k = dropKeys(keys);
  if (!destination.empty() && k != DropKeys::Other) {
    QCoreApplication::processEvents();
    // A folder drop takes precedence over the URL list, which our own folder drags also carry.
    if (const std::string folder = droppedFolder(data); !folder.empty())
      DropFolder(folder, destination, keys);
    else
      DropFilesOnFolder(droppedFiles(data), destination,
                        k == DropKeys::Ctrl ? FileOpKind::Copy : FileOpKind::Move, keys);
  }
  setDropHighlight(nullptr);
}

void FileCommands::rereadNode(QTreeWidgetItem* node, bool open) {
  if (!node) return;
  // A node already open is opened again after the reread, as is one the caller asks to open.
  open = open || node->isExpanded();
  browse_.dirTree().collapseNode(node);
  node->setExpanded(false);
  if (open) node->setExpanded(true);
}

bool FileCommands::DropFolder(const std::string& folder, const std::string& destination,
                              Qt::KeyboardModifiers keys) {
  // Dropped on itself, on the folder it is in, or below itself: nothing to do.
  if (folder.empty() || destination.empty() || within(destination, folder) ||
      parentOf(folder) == destination)
    return false;
  const DropKeys k = dropKeys(keys);
  if (k == DropKeys::Other) return false;
  FileOpKind mode = FileOpKind::Copy;
  // Example: no key, with the folder and the destination on different devices, gives a copy; Shift
  // moves whatever the devices.
  if (k == DropKeys::Shift || (k == DropKeys::None && sameFileSystem(folder, destination)))
    mode = FileOpKind::Move;
  if (!runFileOperation(host_.ownerWindow(), {mode, {folder}, destination}, host_.fileOpPrompts()))
    return false;
  const std::string newPath = joined(destination, nameOf(folder));
  if (mode == FileOpKind::Copy) {
    host_.thumbCache().MoveFolderCache(ThumbCache::FolderMove::Copy, decoded(folder),
                                       decoded(destination));
    // After a copy only the destination is reread; the source node stays.
    rereadNode(nodeOfKey(destination), true);
    return true;
  }
  host_.thumbCache().MoveFolderCache(ThumbCache::FolderMove::Move, decoded(folder),
                                     decoded(destination));
  if (QTreeWidgetItem* node = nodeOfKey(folder); node && node->parent()) {
    if (browse_.folderTree()->currentItem() == node) browse_.selectNodeQuietly(node->parent());
    delete node;
  }
  rereadNode(nodeOfKey(destination), true);
  if (QTreeWidgetItem* moved = nodeOfKey(newPath)) browse_.selectNodeQuietly(moved);
  followMovedFolder(folder, newPath);
  return true;
}

bool FileCommands::DropFilesOnFolder(const std::vector<std::string>& files,
                                     const std::string& destination, FileOpKind mode,
                                     Qt::KeyboardModifiers keys) {
  if (files.empty() || destination.empty()) return false;
  Listing& listing = browse_.listing();
  listing.UpdateFolderTotals(true);
  // The given mode stands only on one file system; across two, Shift moves and every other case
  // copies, Ctrl included.
  if (!sameFileSystem(destination, files.back()))
    mode = dropKeys(keys) == DropKeys::Shift ? FileOpKind::Move : FileOpKind::Copy;
  FileOpRequest request{mode, {}, destination};
  // A file dropped on the folder it is in, or a folder into itself, is left alone.
  for (const std::string& f : files)
    if (parentOf(f) != destination && !within(destination, f)) request.sources.emplace_back(f);
  bool done = false;
  if (!request.sources.empty())
    done = runFileOperation(host_.ownerWindow(), request, host_.fileOpPrompts());

  if (mode == FileOpKind::Move && !request.sources.empty()) {
    // The rows whose files went leave the list, also after an error or a cancel half-way.
    std::set<std::string> moved;
    // A source that lstat no longer finds counts as moved.
    for (const fs::path& p : request.sources)
      if (!exists(p.string())) moved.insert(p.string());
    std::map<std::string, std::set<QString>> goneByFolder;
    for (const std::string& p : moved) goneByFolder[parentOf(p)].insert(decoded(nameOf(p)));
    std::vector<int> goneRows;
    // Rows are matched on their full native path, so a row of another folder with the same name
    // stays.
    for (int row = 0; row < listing.model().rowCount(); ++row)
      if (moved.count(native(browse_.pathOfModelRow(row)))) goneRows.push_back(row);
    forgetFiles(goneByFolder, std::move(goneRows));
  }
  // The totals taken before the drop are completed and shown in panel 3 whether the operation ran
  // or not.
  host_.setPanelText(3, listing.UpdateFolderTotals(false));
  return done;
}

void FileCommands::DeleteFolder(std::string path) {
  Listing& listing = browse_.listing();
  // An empty path means the listed folder; the file system root is never deleted.
  if (path.empty()) path = listing.FolderX;
  if (path.empty() || path == "/") return;
  // Drive roots are never deleted, nor anything while a drive root is listed.
  const auto driveRoot = [this](const std::string& p) {
    for (const Volume& v : browse_.dirTree().volumes())
      if (p == v.mountPoint) return true;
    return isMountPoint(p);
  };
  // The listed folder is checked first: while it is a drive root, no folder is deleted at all.
  if (!listing.FolderX.empty() && driveRoot(listing.FolderX)) return;
  if (driveRoot(path)) return;
  runFileOperation(host_.ownerWindow(), {FileOpKind::Delete, {path}, {}}, host_.fileOpPrompts());
  // What was deleted before an error or a cancel is gone all the same; a folder still there
  // keeps its node.
  if (exists(path)) return;
  host_.thumbCache().DeleteFolderCache(decoded(path));
  if (QTreeWidgetItem* node = nodeOfKey(path); node && node->parent()) {
    if (browse_.folderTree()->currentItem() == node) browse_.selectNodeQuietly(node->parent());
    delete node;
  }
  // The listed folder, or one above it, is gone: the host is told so.
  if (within(listing.FolderX, path)) host_.listedFolderGone();
}

bool FileCommands::DeleteSelectedFiles(QWidget* owner) {
  Listing& listing = browse_.listing();
  const std::vector<int> rows = browse_.selectedModelRows();
  if (rows.empty()) return false;
  listing.UpdateFolderTotals(true);
  FileOpRequest request{FileOpKind::Delete, {}, {}};
  // sources and names are filled in step with rows, so index i names the same file in all three.
  std::vector<std::string> names;  // native, by model row
  for (const int row : rows) {
    request.sources.emplace_back(native(browse_.pathOfModelRow(row)));
    names.push_back(listing.model().record(row).name);
  }
  runFileOperation(owner ? owner : host_.ownerWindow(), request, host_.fileOpPrompts());

  // The rows whose files are gone go, also after an error or a cancel half-way.
  std::map<std::string, std::set<QString>> goneByFolder;
  std::vector<int> goneRows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string p = request.sources[i].string();
    if (exists(p)) continue;
    // The name comes from the model record as the list holds it, which is what the thumbnail cache
    // is told.
    goneByFolder[parentOf(p)].insert(decoded(names[i]));
    goneRows.push_back(rows[i]);
  }
  // With nothing gone, the totals are closed without touching the panel, and false tells the
  // caller nothing changed.
  if (goneRows.empty()) {
    listing.UpdateFolderTotals(false);
    return false;
  }
  forgetFiles(goneByFolder, std::move(goneRows));
  host_.setPanelText(3, listing.UpdateFolderTotals(false));
  return true;
}

void FileCommands::forgetFiles(const std::map<std::string, std::set<QString>>& goneByFolder,
                               std::vector<int> goneRows) {
  for (const auto& [folder, gone] : goneByFolder)
    host_.thumbCache().DeleteThumbs(decoded(folder), gone);
  if (goneRows.empty()) return;
  // From the last row up, so that the rows still to go keep their places.
  std::sort(goneRows.rbegin(), goneRows.rend());
  ListingModel& model = browse_.listing().model();
  for (const int row : goneRows) {
    // The stored thumbnail is dropped by the record's idd before its row goes.
    host_.dropStoredThumbnail(model.record(row).idd);
    model.removeRow(row);
  }
  // The rows have shifted, so no row index is kept as selected.
  browse_.CurSelItem = -1;
  host_.filesRemoved();
}

}  // namespace corvane8
