#include "mainwin/file_list.h"

#include "browser/listing_model.h"

#include <QMimeData>
#include <QPainter>
#include <algorithm>
#include <set>

namespace corvane8 {

FileListProxy::FileListProxy(ListingModel& model, std::function<std::string()> folder,
                             const std::map<QString, QIcon>& icons, QObject* parent)
    : QSortFilterProxyModel(parent), model_(model), folder_(std::move(folder)), icons_(icons) {
  setSourceModel(&model);
  setDynamicSortFilter(true);
  connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { folded_.clear(); });
  connect(&model, &QAbstractItemModel::rowsInserted, this, [this] { folded_.clear(); });
  connect(&model, &QAbstractItemModel::dataChanged, this, [this] { folded_.clear(); });
}

const QString& FileListProxy::foldedName(int row) const {
  if (static_cast<int>(folded_.size()) != model_.size()) {
    folded_.clear();
    folded_.reserve(static_cast<std::size_t>(model_.size()));
    for (int r = 0; r < model_.size(); ++r)
      folded_.push_back(model_.text(r, ListingModel::ColFilename).toCaseFolded());
  }
  return folded_[static_cast<std::size_t>(row)];
}

bool FileListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  // Straight from the rows rather than through QVariant: a sort of 100,000 rows makes a couple
  // of million comparisons.
  const ListedFile& a = model_.record(left.row());
  const ListedFile& b = model_.record(right.row());
  switch (left.column()) {
    case ListingModel::ColSize:
      return a.size < b.size;
    case ListingModel::ColDate:
      return a.mtime < b.mtime;
    case ListingModel::ColIdd:
      return a.idd < b.idd;
    case ListingModel::ColFilename:
      return foldedName(left.row()) < foldedName(right.row());
    default:
      return QString::compare(model_.text(left.row(), left.column()),
                              model_.text(right.row(), right.column()), Qt::CaseInsensitive) < 0;
  }
}

QVariant FileListProxy::data(const QModelIndex& index, int role) const {
  if (role == Qt::DecorationRole && index.column() == ListingModel::ColFilename) {
    const QString key = QSortFilterProxyModel::data(index, ListingModel::IconKeyRole).toString();
    const auto it = icons_.find(key);
    return it == icons_.end() ? QVariant() : QVariant(it->second);
  }
  return QSortFilterProxyModel::data(index, role);
}

Qt::ItemFlags FileListProxy::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
  if (index.isValid()) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList FileListProxy::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

Qt::DropActions FileListProxy::supportedDragActions() const { return Qt::CopyAction | Qt::MoveAction; }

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
  for (const QModelIndex& i : indexes)
    if (i.isValid()) rows.insert(i.row());
  const std::string folder = folder_();
  QByteArray list;
  for (int r : rows) {
    const QModelIndex source = mapToSource(index(r, 0));
    list += fileUrl(folder, model_.record(source.row()).name);
    list += "\r\n";
  }
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/uri-list"), list);
  return data;
}

void GridLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  painter->save();
  painter->setPen(QColor(216, 216, 216));
  const QRect r = option.rect;
  painter->drawLine(r.topRight(), r.bottomRight());
  painter->drawLine(r.bottomLeft(), r.bottomRight());
  painter->restore();
}

}  // namespace corvane8
