/*
 * Keeps the file list as a sorted view over the listing model without copying it: order_ maps each
 * list position to a model row and position_ maps back, and every index the views use is a list
 * position. Sorting itself is left to the model's sortedRows and rowLess. Each change signal from
 * the model is turned into the matching change of the sorted list, so inserted rows land at their
 * sorted place and removed rows leave from wherever the sort put them. The same class supplies the
 * filename icons and builds the data for dragging rows out as a file list.
 */
#include "mainwin/file_list.h"

#include "browser/listing_model.h"

#include <QMimeData>
#include <QPainter>
#include <algorithm>
#include <set>

namespace corvane8 {

FileListProxy::FileListProxy(ListingModel& model, std::function<std::string()> folder,
                             const std::map<QString, QIcon>& icons, QObject* parent)
    : QAbstractProxyModel(parent), model_(model), folder_(std::move(folder)), icons_(icons) {
  QAbstractProxyModel::setSourceModel(&model);
  // The listing may go before the views that show this list (as the window closes).
  connect(&model, &QObject::destroyed, this, [this] {
    // From here on every query answers empty: no rows, and a columnCount of 0 makes index() refuse
    // every cell, so the views never reach model_ again.
    beginResetModel();
    sourceGone_ = true;
    order_.clear();
    position_.clear();
    endResetModel();
  });
  connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
  connect(&model, &QAbstractItemModel::modelReset, this, [this] {
    // The listing's new rows start in listed order (0, 1, 2, ...), and sortedRows then applies the
    // current sort column and order to them.
    order_.resize(static_cast<std::size_t>(model_.size()));
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
    order_ = model_.sortedRows(std::move(order_), sortColumn_, sortOrder_);
    rebuildPositions();
    endResetModel();
  });
  connect(&model, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) {
            // The model's rows from `first` on moved down; the new ones go where the sort puts them.
            const int count = last - first + 1;
            // Old model rows at or after `first` now have higher numbers; for example, with model
            // rows 2 and 3 inserted, the old row 4 becomes row 6.
            for (int& r : order_)
              if (r >= first) r += count;
            // position_ now covers the larger model, and the new rows read -1 in it until each is
            // placed below.
            rebuildPositions();
            // The rows are placed one at a time so that each insertPosition searches a list that
            // is still sorted, and the views get one insert notice per row.
            for (int r = first; r <= last; ++r) {
              const int at = insertPosition(r);
              beginInsertRows({}, at, at);
              order_.insert(order_.begin() + at, r);
              rebuildPositions();
              endInsertRows();
            }
          });
  connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex&, int first, int last) {
            std::vector<int> at;
            for (int r = first; r <= last; ++r)
              at.push_back(position_[static_cast<std::size_t>(r)]);
            // Erasing from the highest position down keeps the positions still to erase valid; for
            // example, erasing position 5 before position 2 leaves position 2 on the same row.
            std::sort(at.rbegin(), at.rend());
            for (const int p : at) {
              // position_ is left as it is here; rowsRemoved renumbers it once the model has
              // actually dropped the rows.
              beginRemoveRows({}, p, p);
              order_.erase(order_.begin() + p);
              endRemoveRows();
            }
          });
  connect(&model, &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex&, int first, int last) {
            const int count = last - first + 1;
            // For example, with model rows 2 and 3 removed, the old row 7 becomes row 5.
            for (int& r : order_)
              if (r > last) r -= count;
            rebuildPositions();
          });
  connect(
      &model, &QAbstractItemModel::dataChanged, this,
      [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
        if (!topLeft.isValid() || order_.empty()) return;
        const int top = topLeft.row(), bottom = bottomRight.row();
        // A single row maps to one list position, but a block of model rows can be spread across
        // the sorted list, so the whole column range is reported changed instead.
        if (top == bottom) {
          const int p = position_[static_cast<std::size_t>(top)];
          emit dataChanged(index(p, topLeft.column()), index(p, bottomRight.column()), roles);
        } else {
          emit dataChanged(index(0, topLeft.column()), index(rowCount() - 1, bottomRight.column()),
                           roles);
        }
        // A change inside the sort column can move rows, so the list is sorted again.
        if (sortColumn_ >= topLeft.column() && sortColumn_ <= bottomRight.column()) resort();
      });
  connect(&model, &QAbstractItemModel::headerDataChanged, this,
          &QAbstractItemModel::headerDataChanged);
}

QModelIndex FileListProxy::index(int row, int column, const QModelIndex& parent) const {
  // The list is flat: rows are list positions and no cell has children.
  if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
    return {};
  return createIndex(row, column);
}

QModelIndex FileListProxy::parent(const QModelIndex&) const { return {}; }

int FileListProxy::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int FileListProxy::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || sourceGone_ ? 0 : model_.columnCount();
}

QModelIndex FileListProxy::mapToSource(const QModelIndex& proxyIndex) const {
  if (!proxyIndex.isValid() || proxyIndex.row() >= rowCount() || sourceGone_) return {};
  return model_.index(order_[static_cast<std::size_t>(proxyIndex.row())], proxyIndex.column());
}

QModelIndex FileListProxy::mapFromSource(const QModelIndex& sourceIndex) const {
  // A model row beyond position_ is treated as outside the list and gets an invalid index.
  if (!sourceIndex.isValid() || sourceGone_ ||
      sourceIndex.row() >= static_cast<int>(position_.size()))
    return {};
  return index(position_[static_cast<std::size_t>(sourceIndex.row())], sourceIndex.column());
}

void FileListProxy::rebuildPositions() {
  // Model rows that are not in order_ yet keep the value -1.
  position_.assign(static_cast<std::size_t>(model_.size()), -1);
  for (std::size_t i = 0; i < order_.size(); ++i)
    position_[static_cast<std::size_t>(order_[i])] = static_cast<int>(i);
}

int FileListProxy::insertPosition(int sourceRow) const {
  // After the rows that compare equal, as a stable sort of the list with the row at its end.
  if (sortColumn_ < 0) return static_cast<int>(order_.size());
  const auto goesBefore = [&](int r) {
    return sortOrder_ == Qt::AscendingOrder ? model_.rowLess(sourceRow, r, sortColumn_)
                                            : model_.rowLess(r, sourceRow, sortColumn_);
  };
  // partition_point relies on order_ being sorted. Example, ascending sizes [1, 3, 3, 5] with a
  // new 3: the rows 1, 3 and 3 are not after it, 5 is, so it goes to position 3, after the equal
  // rows.
  const auto at =
      std::partition_point(order_.begin(), order_.end(), [&](int r) { return !goesBefore(r); });
  return static_cast<int>(at - order_.begin());
}

void FileListProxy::sort(int column, Qt::SortOrder order) {
  sortColumn_ = column;
  sortOrder_ = order;
  resort();
}

void FileListProxy::resort() {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Persistent indexes (the views' selection and current row) are saved as model rows before the
  // sort and given their new list positions after it.
  const QModelIndexList before = persistentIndexList();
  std::vector<int> sourceRows;
  sourceRows.reserve(static_cast<std::size_t>(before.size()));
  for (const QModelIndex& i : before)
    sourceRows.push_back(order_[static_cast<std::size_t>(i.row())]);
  // sortedRows starts from the order shown now, so rows that compare equal keep their places.
  order_ = model_.sortedRows(std::move(order_), sortColumn_, sortOrder_);
  rebuildPositions();
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype k = 0; k < before.size(); ++k)
    after.push_back(
        index(position_[static_cast<std::size_t>(sourceRows[static_cast<std::size_t>(k)])],
              before[k].column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QVariant FileListProxy::data(const QModelIndex& index, int role) const {
  // The filename column's icon is looked up in icons_ by the row's IconKeyRole; a key the map
  // lacks gives no icon. icons_ is a reference, so the map must outlive this proxy.
  if (role == Qt::DecorationRole && index.column() == ListingModel::ColFilename) {
    const QString key = QAbstractProxyModel::data(index, ListingModel::IconKeyRole).toString();
    const auto it = icons_.find(key);
    return it == icons_.end() ? QVariant() : QVariant(it->second);
  }
  return QAbstractProxyModel::data(index, role);
}

Qt::ItemFlags FileListProxy::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractProxyModel::flags(index);
  // Each valid cell can start a drag; mimeData turns the dragged cells into whole rows.
  if (index.isValid()) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList FileListProxy::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

Qt::DropActions FileListProxy::supportedDragActions() const {
  return Qt::CopyAction | Qt::MoveAction;
}

QByteArray FileListProxy::fileUrl(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return QByteArrayLiteral("file://") +
         QByteArray(path.data(), static_cast<qsizetype>(path.size())).toPercentEncoding("/");
}

QMimeData* FileListProxy::mimeData(const QModelIndexList& indexes) const {
  // One entry per selected row, in list order, whatever columns the selection holds.
  std::set<int> rows;
  // A std::set keeps one entry per row even when several columns of it are selected, and gives the
  // rows in ascending list order.
  for (const QModelIndex& i : indexes)
    if (i.isValid()) rows.insert(i.row());
  const std::string folder = folder_();
  QByteArray list;
  for (int r : rows) {
    const QModelIndex source = mapToSource(index(r, 0));
    const ListedFile& f = model_.record(source.row());
    list += fileUrl(folderOfRow(f, folder), f.name);
    // text/uri-list entries are separated by CRLF.
    list += "\r\n";
  }
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/uri-list"), list);
  return data;
}

void GridLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  // save and restore keep the grey pen from affecting later painting.
  QStyledItemDelegate::paint(painter, option, index);
  painter->save();
  painter->setPen(QColor(216, 216, 216));
  const QRect r = option.rect;
  painter->drawLine(r.topRight(), r.bottomRight());
  painter->drawLine(r.bottomLeft(), r.bottomRight());
  painter->restore();
}

}  // namespace corvane8
