/*
 * Builds a folder tree that fills itself as the user opens it, on top of a QTreeWidget. Each node
 * keeps its path bytes, tag and image key in item data roles. A node that may have subfolders gets
 * one placeholder child, so the widget shows an expand arrow. Expanding a node swaps the
 * placeholder for real children read from disk. Collapsing drops all children and reads the direct
 * subfolders again. openPath and RevealFolder turn a path into its ancestor chain and walk down
 * from its drive, and the expand handler fills each level on the way.
 */
#include "browser/dir_tree.h"

#include "browser/folder_tree.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace corvane8 {

namespace {

const QString kRoot = QStringLiteral("Root");
const QString kClosed = QStringLiteral("closed");
const QString kOpen = QStringLiteral("open");

// The bytes are copied as they are, so a path that is not valid UTF-8 still round-trips through
// keyOf.
QByteArray keyBytes(const std::string& key) {
  return QByteArray(key.data(), static_cast<qsizetype>(key.size()));
}

// The case-insensitive test decodes both keys as UTF-8, so it only runs after an exact byte
// comparison has failed.
bool sameKey(const std::string& a, const std::string& b, bool ignoreCase) {
  if (a == b) return true;
  return ignoreCase &&
         QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Counts nesting rather than setting a flag. collapseNode calls FillSubfolders inside its own
// scope, so busy_ reaches 2 and only drops back to 0 when the outer call returns.
class BusyScope {
 public:
  explicit BusyScope(int& n) : n_(n) { ++n_; }
  ~BusyScope() { --n_; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  int& n_;
};

}  // namespace

// The tree widget is the QObject parent, so this object is destroyed with the widget.
DirTree::DirTree(QTreeWidget* tree, const VolumeSource& volumes, WarningSink warn)
    : QObject(tree), tree_(tree), volumes_(volumes), warn_(std::move(warn)) {
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  tree_->setUniformRowHeights(true);
  // Long folder names are shown whole: the column is as wide as its widest label and the tree
  // scrolls sideways, rather than cutting names to "...".
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tree_->setTextElideMode(Qt::ElideNone);
  tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Expanding fills the node first and then picks its icon, so the open-folder image set during
  // the fill is the one shown.
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
    FillSubfolders(node, true);
    refreshIcon(node);
  });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) {
    collapseNode(node);
    refreshIcon(node);
  });
}

// An unknown key, including an empty one, gives a null icon rather than an error.
QIcon DirTree::icon(const QString& key) const {
  const auto it = icons_.find(key);
  return it == icons_.end() ? QIcon() : it->second;
}

std::string DirTree::keyOf(const QTreeWidgetItem* node) {
  if (!node) return {};
  return node->data(0, KeyRole).toByteArray().toStdString();
}

QString DirTree::tagOf(const QTreeWidgetItem* node) {
  return node ? node->data(0, TagRole).toString() : QString();
}

QString DirTree::imageOf(const QTreeWidgetItem* node) {
  return node ? node->data(0, ImageRole).toString() : QString();
}

void DirTree::setImage(QTreeWidgetItem* node, const QString& key) {
  node->setData(0, ImageRole, key);
  refreshIcon(node);
}

// Drive nodes never get an expanded image, so they keep their drive icon whether open or closed.
void DirTree::refreshIcon(QTreeWidgetItem* node) {
  const QString expanded = node->data(0, ExpandedImageRole).toString();
  node->setIcon(0, icon(node->isExpanded() && !expanded.isEmpty() ? expanded : imageOf(node)));
}

// The tag starts empty; SetDirTree overwrites it with "Root" for main-tree drives only.
QTreeWidgetItem* DirTree::makeNode(const std::string& key, const QString& text,
                                   const QString& image) {
  auto* node = new QTreeWidgetItem(QStringList{text});
  node->setData(0, KeyRole, keyBytes(key));
  node->setData(0, TagRole, QString());
  node->setData(0, ImageRole, image);
  node->setIcon(0, icon(image));
  return node;
}

void DirTree::addPlaceholder(QTreeWidgetItem* parent, const QString& image) {
  parent->addChild(makeNode({}, QString(), image));
}

void DirTree::SetDirTree() {
  tree_->clear();
  // The volume list is cached here, and onNetworkDrive answers from this copy until the drive
  // level is built again.
  volumeList_ = volumes_.volumes();
  for (const Volume& v : volumeList_) {
    const QString image = driveImageKey(v.type);
    QTreeWidgetItem* node = makeNode(v.mountPoint, driveNodeText(v), image);
    node->setData(0, TagRole, kRoot);
    addPlaceholder(node, image);
    tree_->addTopLevelItem(node);
  }
}

void DirTree::setDialogDriveLevel() {
  tree_->clear();
  volumeList_ = volumes_.volumes();
  for (const Volume& v : volumeList_) {
    const QString image = driveImageKey(v.type);
    QTreeWidgetItem* node = makeNode(v.mountPoint, dialogDriveText(v), image);
    addPlaceholder(node, image);
    tree_->addTopLevelItem(node);
  }
}

void DirTree::DescribeDrives() {
  // The media are looked at again now, a second after the window shows, not when it was built.
  const std::vector<Volume> now = volumes_.volumes();
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = tree_->topLevelItem(i);
    // Only "Root" nodes are looked at, so a dialog drive level is left unchanged. Each node takes
    // its text from the first volume with the same mount point.
    if (tagOf(node) != kRoot) continue;
    const std::string key = keyOf(node);
    for (const Volume& v : now) {
      if (v.mountPoint != key) continue;
      const QString extra = mediaDescription(v);
      if (!extra.isEmpty()) node->setText(0, node->text(0) + extra);
      break;
    }
  }
}

bool DirTree::onNetworkDrive(const std::string& path) const {
  const Volume* v = volumeOf(path, volumeList_);
  return v && v->type == DriveType::Network;
}

void DirTree::FillSubfolders(QTreeWidgetItem* node, bool expanding) {
  if (!node) return;
  const BusyScope scope(busy_);
  // Only non-drive nodes get the open-folder image; drives have no parent.
  if (node->parent()) node->setData(0, ExpandedImageRole, kOpen);
  // A node whose only child is untagged counts as unread. Every node made here has an empty tag,
  // so when expanding, any such single child is dropped and the folder is read.
  if (node->childCount() != 1) return;
  if (expanding && !tagOf(node->child(0)).isEmpty()) return;
  // The placeholder is removed before the read. If the folder is gone, unreadable or empty, the
  // node is left with no children and loses its arrow.
  delete node->takeChild(0);

  const std::string key = keyOf(node);
  SubfolderList list = readSubfolders(key);
  if (!list.opened) return;
  // A read that fails part way through discards the rows it already got and only shows the
  // warning.
  if (!list.error.isEmpty()) {
    if (warn_) warn_(list.error);
    return;
  }
  if (list.rows.empty()) return;
  SortByName(list.rows);

  const bool network = onNetworkDrive(key);
  QList<QTreeWidgetItem*> children;
  children.reserve(static_cast<qsizetype>(list.rows.size()));
  for (const FolderRow& row : list.rows) {
    QTreeWidgetItem* child = makeNode(row.path, row.name, kClosed);
    // On a network drive every child gets a placeholder without being opened. Elsewhere each child
    // folder is opened once to see whether it has a subfolder.
    if (network || hasSubfolder(row.path)) addPlaceholder(child, kClosed);
    children.push_back(child);
  }
  // Adds all children in one call instead of one at a time.
  node->addChildren(children);
}

void DirTree::collapseNode(QTreeWidgetItem* node) {
  if (!node) return;
  const BusyScope scope(busy_);
  // After this the node holds its direct subfolders, each with its own placeholder, so opening it
  // again shows a fresh listing.
  const QList<QTreeWidgetItem*> old = node->takeChildren();
  qDeleteAll(old);
  addPlaceholder(node, kClosed);
  FillSubfolders(node, false);
}

QTreeWidgetItem* DirTree::findChildByKey(QTreeWidgetItem* parent, const std::string& key,
                                         bool ignoreCase) const {
  if (!parent) return nullptr;
  // An exact match wins over one that differs only in case: on this file system both can exist.
  QTreeWidgetItem* loose = nullptr;
  for (int i = 0; i < parent->childCount(); ++i) {
    QTreeWidgetItem* c = parent->child(i);
    const std::string k = keyOf(c);
    if (k == key) return c;
    // For example, with children "/a/Photos" then "/a/photos" and the key "/a/photos", the loop
    // remembers the first as a loose match but returns the second.
    if (!loose && ignoreCase && sameKey(k, key, true)) loose = c;
  }
  return loose;
}

QTreeWidgetItem* DirTree::findDrive(const std::string& key, bool ignoreCase) const {
  QTreeWidgetItem* loose = nullptr;
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* d = tree_->topLevelItem(i);
    if (keyOf(d) == key) return d;
    if (!loose && ignoreCase && sameKey(keyOf(d), key, true)) loose = d;
  }
  return loose;
}

QTreeWidgetItem* DirTree::openPath(const std::string& path, bool ignoreCase) {
  std::vector<std::string> drives;
  drives.reserve(static_cast<std::size_t>(tree_->topLevelItemCount()));
  for (int i = 0; i < tree_->topLevelItemCount(); ++i)
    drives.push_back(keyOf(tree_->topLevelItem(i)));
  // The chain runs from the path up to its drive, so back() is the drive's key.
  const std::vector<std::string> chain = folderChain(path, drives);
  if (chain.empty()) return nullptr;
  QTreeWidgetItem* node = findDrive(chain.back(), ignoreCase);
  if (!node) return nullptr;
  // Starts one level below the drive. Expanding each node fills its children before they are
  // searched. With path "/home/u/pics" and drive "/", the walk is "/", "/home", "/home/u", and it
  // returns "/home/u/pics" unexpanded. A missing level stops the walk at the last node found.
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
    node->setExpanded(true);
    QTreeWidgetItem* next = findChildByKey(node, *it, ignoreCase);
    if (!next) break;
    node = next;
  }
  return node;
}

void DirTree::RevealFolder(const std::string& path) {
  std::vector<std::string> drives;
  drives.reserve(static_cast<std::size_t>(tree_->topLevelItemCount()));
  for (int i = 0; i < tree_->topLevelItemCount(); ++i)
    drives.push_back(keyOf(tree_->topLevelItem(i)));
  const std::vector<std::string> chain = folderChain(path, drives);
  if (chain.empty()) return;
  QTreeWidgetItem* node = findDrive(chain.back(), false);
  if (!node) return;
  const auto reopen = [](QTreeWidgetItem* n) {
    // Collapsing an open node runs collapseNode, which reads its subfolders again; expanding an
    // unread one fills it.
    if (n->isExpanded()) n->setExpanded(false);
    n->setExpanded(true);
  };
  reopen(node);
  // The ancestors below the drive, topmost first, down to the path's parent.
  for (std::size_t i = chain.size() - 1; i-- > 1;) {
    node = findChildByKey(node, chain[i], false);
    if (!node) return;
    reopen(node);
  }
}

}  // namespace corvane8
