#pragma once
// The file list's view of the listing: sorted by a column (sizes and dates by their values, the
// other columns by their texts without regard to case), with the row icons, and the selected
// rows dragged out as a file list ("text/uri-list") that file managers accept.

#include <QIcon>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvane8 {

class ListingModel;

class FileListProxy : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  FileListProxy(ListingModel& model, std::function<std::string()> folder,
                const std::map<QString, QIcon>& icons, QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override;

  // "file:///folder/name" with every byte outside the URL's plain set percent-encoded, so a
  // name that is not UTF-8 reaches the receiver byte for byte.
  static QByteArray fileUrl(const std::string& folder, const std::string& name);

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  const QString& foldedName(int row) const;

  ListingModel& model_;
  std::function<std::string()> folder_;
  // The names case-folded once per listing: sorting 100,000 rows by name compares them a couple
  // of million times.
  mutable std::vector<QString> folded_;
  const std::map<QString, QIcon>& icons_;
};

// Draws the cells as usual, then the grid lines of a report list along their right and bottom
// edges.
class GridLineDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace corvane8
