#pragma once
// The file list's view of the listing: sorted by a column (sizes and dates by their values, the
// other columns by their texts without regard to case), with the row icons, and the selected
// rows dragged out as a file list ("text/uri-list") that file managers accept.

#include <QIcon>
#include <QAbstractProxyModel>
#include <QStyledItemDelegate>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvane8 {

class ListingModel;

class FileListProxy : public QAbstractProxyModel {
  Q_OBJECT

 public:
  FileListProxy(ListingModel& model, std::function<std::string()> folder,
                const std::map<QString, QIcon>& icons, QObject* parent = nullptr);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
  QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

  // Sorts the list by `column` (stable: rows that compare equal keep their places); later
  // listings and added rows keep that order. A column of -1 shows the rows as listed.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  int sortColumn() const { return sortColumn_; }
  Qt::SortOrder sortOrder() const { return sortOrder_; }

  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override;

  // "file:///folder/name" with every byte outside the URL's plain set percent-encoded, so a
  // name that is not UTF-8 reaches the receiver byte for byte.
  static QByteArray fileUrl(const std::string& folder, const std::string& name);

 private:
  // Puts the rows in the current sort order, starting from the order shown now, and tells the
  // views, which keep their selection and current row through it.
  void resort();
  void rebuildPositions();
  int insertPosition(int sourceRow) const;

  ListingModel& model_;
  std::function<std::string()> folder_;
  const std::map<QString, QIcon>& icons_;
  bool sourceGone_ = false;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  std::vector<int> order_;     // list position -> model row
  std::vector<int> position_;  // model row -> list position
};

// Draws the cells as usual, then the grid lines of a report list along their right and bottom
// edges.
class GridLineDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace corvane8
