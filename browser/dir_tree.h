#pragma once
// The drive and folder tree as the main window and the folder dialog both use it: nodes with a
// key (the folder's path, native bytes), a tag ("Root" for a main-tree drive), an image key, and
// placeholders that stand in for unread subfolders until a node is expanded.

#include "browser/volumes.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace corvane8 {

class DirTree : public QObject {
  Q_OBJECT

 public:
  enum Role {
    KeyRole = Qt::UserRole + 1,  // QByteArray: the folder's path; empty for a placeholder
    TagRole,                     // QString
    ImageRole,                   // QString image key
    ExpandedImageRole,           // QString image key shown while expanded
  };

  // Shows a warning (the file system's description of an error) to the user.
  using WarningSink = std::function<void(const QString& text)>;

  DirTree(QTreeWidget* tree, const VolumeSource& volumes, WarningSink warn);

  QTreeWidget* widget() const { return tree_; }
  void setIcons(std::map<QString, QIcon> icons) { icons_ = std::move(icons); }
  QIcon icon(const QString& key) const;

  // The main tree's drive level: "Root" nodes named "<mount point>: <description>".
  void SetDirTree();
  // The folder dialog's drive level: "<mount point> (<volume name>)" nodes without a tag.
  void setDialogDriveLevel();
  // Appends the media descriptions of removable and CD-ROM drives to their nodes' texts.
  void DescribeDrives();

  // Reads a node's subfolders into child nodes; see the expand and collapse handlers.
  void FillSubfolders(QTreeWidgetItem* node, bool expanding);
  // The collapse reaction: forget the node's children and read its direct subfolders again.
  void collapseNode(QTreeWidgetItem* node);

  // Walks the tree from the drive of `path` down to `path`, expanding each level, and returns
  // the deepest node found (nullptr when not even the drive is there). Keys compare exactly,
  // or without regard to case when `ignoreCase` is set.
  QTreeWidgetItem* openPath(const std::string& path, bool ignoreCase = false);
  // Collapses and expands the chain above `path` so that a new or moved folder shows up.
  void RevealFolder(const std::string& path);

  QTreeWidgetItem* findChildByKey(QTreeWidgetItem* parent, const std::string& key,
                                  bool ignoreCase) const;
  QTreeWidgetItem* findDrive(const std::string& key, bool ignoreCase) const;

  static std::string keyOf(const QTreeWidgetItem* node);
  static QString tagOf(const QTreeWidgetItem* node);
  static QString imageOf(const QTreeWidgetItem* node);
  void setImage(QTreeWidgetItem* node, const QString& key);
  void refreshIcon(QTreeWidgetItem* node);

  const std::vector<Volume>& volumes() const { return volumeList_; }
  // True while the tree replaces nodes itself: a current node that goes away moves the
  // selection, which is no click of the user's.
  bool busy() const { return busy_ > 0; }
  bool onNetworkDrive(const std::string& path) const;

 private:
  QTreeWidgetItem* makeNode(const std::string& key, const QString& text, const QString& image);
  void addPlaceholder(QTreeWidgetItem* parent, const QString& image);

  QTreeWidget* tree_;
  const VolumeSource& volumes_;
  std::vector<Volume> volumeList_;
  WarningSink warn_;
  std::map<QString, QIcon> icons_;
  int busy_ = 0;
};

}  // namespace corvane8
