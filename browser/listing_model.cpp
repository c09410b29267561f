/*
 * Serves the file list's rows to Qt views, making each row's shown texts and case-folded name only
 * when first asked for and caching them beside the records. rows_, texts_ and folded_ stay
 * parallel: texts_ always has one entry per row, while folded_ is either empty or one entry per
 * row, a null QString marking a name not folded yet. sortedRows gives the list order, reusing a
 * presorted order made off the window's thread when it still fits. Changes to names, sizes, dates,
 * IDD or the set of rows drop that order, and every mutator emits the model signal that matches
 * what it changed.
 */
#include "browser/listing_model.h"

#include <QByteArray>
#include <QColor>
#include <QLocale>
#include <algorithm>
#include <optional>
#include <utility>

namespace corvane8 {

// The slash is added only when the folder lacks one: "/" with "a.jpg" gives "/a.jpg", and "/pics"
// gives "/pics/a.jpg".
std::string pathOfRow(const ListedFile& row, const std::string& listedFolder) {
  std::string path = folderOfRow(row, listedFolder);
  if (path.empty() || path.back() != '/') path += '/';
  return path + row.name;
}

// The reference points into either the argument or the row, so it is valid only as long as both of
// them are.
const std::string& folderOfRow(const ListedFile& row, const std::string& listedFolder) {
  return row.folder.empty() ? listedFolder : row.folder;
}

ListingModel::ListingModel(QObject* parent)
    : QAbstractTableModel(parent), symbols_(NumberSymbols::of(QLocale())) {}

int ListingModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : size();
}

int ListingModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kListColumns.size());
}

// The "Moved - " or "Deleted - " prefix is baked into the cached name, which is why setGone,
// setName and renameRow reset `made`.
const ListingModel::Texts& ListingModel::textsOf(int row) const {
  Texts& t = texts_[static_cast<std::size_t>(row)];
  if (!t.made) {
    const ListedFile& f = record(row);
    t.name = displayName(f.name);
    if (f.gone == RowGone::Moved) t.name.prepend(QStringLiteral("Moved - "));
    if (f.gone == RowGone::Deleted) t.name.prepend(QStringLiteral("Deleted - "));
    t.size = sizeText(f.size, symbols_);
    t.date = dateText(f.mtime);
    t.made = true;
  }
  return t;
}

// Properties, Memory and IDD are read straight from the record on every call; only name, size and
// date are cached.
QString ListingModel::text(int row, int column) const {
  if (row < 0 || row >= size()) return {};
  switch (column) {
    case ColFilename:
      return textsOf(row).name;
    case ColSize:
      return textsOf(row).size;
    case ColDate:
      return textsOf(row).date;
    case ColProperties:
      return record(row).properties;
    case ColMemory:
      return record(row).memory;
    case ColIdd:
      return QString::number(record(row).idd);
    default:
      return {};
  }
}

// When folded_ is not in use (empty) it is grown to one null entry per row on the first call, and
// each name is then folded on demand.
const QString& ListingModel::foldedName(int row) const {
  if (folded_.size() != rows_.size()) folded_.assign(rows_.size(), QString());
  QString& f = folded_[static_cast<std::size_t>(row)];
  if (f.isNull()) f = foldName(record(row).name);
  return f;
}

QString ListingModel::foldName(const std::string& nativeName) {
  QString f = displayName(nativeName).toCaseFolded();
  if (f.isNull()) f = QStringLiteral("");  // an empty name: made, not pending
  return f;
}

namespace {

// The columns compared by their values; nothing for the ones compared by text.
std::optional<bool> valueLess(const ListedFile& x, const ListedFile& y, int column) {
  // Gives nullopt for Filename, Properties and Memory; presort calls it with one row twice just to
  // learn whether a column compares by value.
  switch (column) {
    case ListingModel::ColSize:
      return x.size < y.size;
    case ListingModel::ColDate:
      return x.mtime < y.mtime;
    case ListingModel::ColIdd:
      return x.idd < y.idd;
    default:
      return std::nullopt;
  }
}

// True when rows[i] == i for every i, i.e. the rows are in model order, the order a presort starts
// from. An empty vector counts as identity.
bool isIdentity(const std::vector<int>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] != static_cast<int>(i)) return false;
  return true;
}

}  // namespace

bool ListingModel::rowLess(int a, int b, int column) const {
  // Columns other than name, size, date and IDD fall through to their shown texts, which makes
  // those texts for both rows.
  if (column == ColFilename) return foldedName(a) < foldedName(b);
  if (const std::optional<bool> less = valueLess(record(a), record(b), column)) return *less;
  return QString::compare(text(a, column), text(b, column), Qt::CaseInsensitive) < 0;
}

std::vector<int> ListingModel::sortedRows(std::vector<int> rows, int column,
                                          Qt::SortOrder order) const {
  // A column of -1 (no sort) or out of range leaves the order as given.
  if (column < 0 || column >= columnCount()) return rows;
  if (column == presorted_.column && order == presorted_.order &&
      rows.size() == presorted_.rows.size() && isIdentity(rows))
    return presorted_.rows;
  if (column == ColFilename)  // fold every name before the sort rather than inside its comparisons
    for (const int r : rows) foldedName(r);
  // Descending swaps the comparator's arguments rather than reversing the result, so ties keep
  // their shown order both ways: two equal sizes shown at positions 2 and 5 stay 2 before 5.
  if (order == Qt::AscendingOrder)
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return rowLess(a, b, column); });
  else
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return rowLess(b, a, column); });
  return rows;
}

ListingModel::Presorted ListingModel::presort(const std::vector<ListedFile>& rows,
                                              const std::vector<QString>& foldedNames, int column,
                                              Qt::SortOrder order) {
  Presorted p;
  // A name presort needs a folded name for every row; with fewer, the name column is treated like
  // a text column.
  const bool byName = column == ColFilename && foldedNames.size() == rows.size();
  // The test is whether valueLess has a value, not its bool. Empty rows or a text column give an
  // empty Presorted with column -1, which sortedRows never reuses.
  if (!byName && (rows.empty() || !valueLess(rows[0], rows[0], column))) return p;
  const auto less = [&](int a, int b) {
    const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
    return byName ? foldedNames[i] < foldedNames[j] : *valueLess(rows[i], rows[j], column);
  };
  p.rows.resize(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) p.rows[i] = static_cast<int>(i);
  if (order == Qt::AscendingOrder)
    std::stable_sort(p.rows.begin(), p.rows.end(), less);
  else
    std::stable_sort(p.rows.begin(), p.rows.end(), [&](int a, int b) { return less(b, a); });
  p.column = column;
  p.order = order;
  return p;
}

QVariant ListingModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= size() || index.column() >= columnCount()) return {};
  const int row = index.row();
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return text(row, column);
    case Qt::TextAlignmentRole:
      // As an int: what the item delegates of every Qt 6 version read.
      return (kListColumns[static_cast<std::size_t>(column)].alignment | Qt::AlignVCenter).toInt();
    case Qt::ForegroundRole:
      // Gone rows are dimmed in every column.
      if (record(row).gone != RowGone::No) return QColor(Qt::gray);  // ghosted
      return {};
    case IconKeyRole:
      return record(row).tagged ? QStringLiteral("dbdoc") : QStringLiteral("bmp");
    case NativeNameRole: {
      const std::string& n = record(row).name;
      // The raw bytes, so that building a path never round-trips the name through QString.
      return QByteArray(n.data(), static_cast<qsizetype>(n.size()));
    }
    case SortRole:
      // Size and Date sort as numbers under SortRole; IDD and the rest give their text.
      if (column == ColSize) return QVariant::fromValue<qint64>(record(row).size);
      if (column == ColDate) return QVariant::fromValue<qint64>(record(row).mtime);
      return text(row, column);
    default:
      return {};
  }
}

QVariant ListingModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const ListColumn& c = kListColumns[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole) return QString::fromLatin1(c.header);
  if (role == Qt::TextAlignmentRole) return (c.alignment | Qt::AlignVCenter).toInt();
  return {};
}

void ListingModel::clear() {
  beginResetModel();
  rows_.clear();
  texts_.clear();
  folded_.clear();
  presorted_ = {};
  // Read again so that texts made after the reset take the current locale's separators.
  symbols_ = NumberSymbols::of(QLocale());
  endResetModel();
}

void ListingModel::replaceRows(std::vector<ListedFile> rows, std::vector<QString> foldedNames,
                               Presorted presorted) {
  beginResetModel();
  rows_ = std::move(rows);
  texts_.assign(rows_.size(), Texts{});
  // Folded names or a presort that do not match the row count are dropped, and the work is done
  // later on this thread instead.
  folded_ = foldedNames.size() == rows_.size() ? std::move(foldedNames) : std::vector<QString>{};
  presorted_ = presorted.rows.size() == rows_.size() ? std::move(presorted) : Presorted{};
  symbols_ = NumberSymbols::of(QLocale());
  endResetModel();
}

int ListingModel::appendRow(ListedFile row) {
  const int at = size();
  beginInsertRows({}, at, at);
  presorted_ = {};
  rows_.push_back(std::move(row));
  texts_.emplace_back();
  // A pending null entry is added only when folded_ is in use, keeping it either empty or one per
  // row.
  if (!folded_.empty()) folded_.emplace_back();
  endInsertRows();
  return at;
}

void ListingModel::removeRow(int row) {
  if (row < 0 || row >= size()) return;
  beginRemoveRows({}, row, row);
  presorted_ = {};
  const auto at = static_cast<std::ptrdiff_t>(row);
  // If folded_ is out of step with the rows it is cleared rather than erased from.
  if (folded_.size() == rows_.size())
    folded_.erase(folded_.begin() + at);
  else
    folded_.clear();
  rows_.erase(rows_.begin() + at);
  texts_.erase(texts_.begin() + at);
  endRemoveRows();
}

void ListingModel::updateRow(int row, std::int64_t size, std::time_t mtime) {
  presorted_ = {};
  ListedFile& f = rows_[static_cast<std::size_t>(row)];
  f.size = size;
  f.mtime = mtime;
  // The new mtime carries whole seconds only, so the nanoseconds are marked unknown.
  f.mtimeNsec = -1;
  texts_[static_cast<std::size_t>(row)].made = false;
  emit dataChanged(index(row, ColSize), index(row, ColDate));
}

void ListingModel::renumber(const std::vector<int>& listOrder) {
  presorted_ = {};
  for (std::size_t i = 0; i < listOrder.size(); ++i) {
    const int row = listOrder[i];
    // Entries out of range are skipped, and rows missing from listOrder keep their IDD. For
    // listOrder {2, 0, 1}: row 2 gets IDD 1, row 0 gets 2, row 1 gets 3.
    if (row >= 0 && row < size())
      rows_[static_cast<std::size_t>(row)].idd = static_cast<std::int32_t>(i + 1);
  }
  if (size() > 0) emit dataChanged(index(0, ColIdd), index(size() - 1, ColIdd));
}

int ListingModel::findName(std::string_view name) const {
  // A linear search that returns the first row with exactly these bytes.
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].name == name) return static_cast<int>(i);
  return -1;
}

void ListingModel::setImageInfo(int row, const QString& properties, const QString& memory) {
  // The presort is kept, since Properties and Memory are never presorted.
  ListedFile& f = rows_[static_cast<std::size_t>(row)];
  f.properties = properties;
  f.memory = memory;
  emit dataChanged(index(row, ColProperties), index(row, ColMemory));
}

void ListingModel::setTagged(int row, bool tagged) {
  rows_[static_cast<std::size_t>(row)].tagged = tagged;
  // Every cell of the row is signalled, but only for the icon role.
  emit dataChanged(index(row, 0), index(row, columnCount() - 1), {IconKeyRole});
}

void ListingModel::setName(int row, std::string name) {
  presorted_ = {};
  const auto r = static_cast<std::size_t>(row);
  rows_[r].name = std::move(name);
  texts_[r].made = false;
  if (r < folded_.size()) folded_[r] = QString();
  // Only the name cell is signalled, whereas renameRow signals the whole row.
  emit dataChanged(index(row, ColFilename), index(row, ColFilename));
}

void ListingModel::setIdd(int row, std::int32_t idd) {
  presorted_ = {};
  rows_[static_cast<std::size_t>(row)].idd = idd;
  emit dataChanged(index(row, ColIdd), index(row, ColIdd));
}

void ListingModel::renameRow(int row, std::string name) {
  presorted_ = {};
  const auto r = static_cast<std::size_t>(row);
  rows_[r].name = std::move(name);
  texts_[r].made = false;
  if (r < folded_.size()) folded_[r] = QString();
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void ListingModel::setGone(int row, RowGone gone) {
  // The presort is kept because sorting by name folds the record's name, not the prefixed shown
  // text; the whole row is signalled so the grey reaches every column.
  const auto r = static_cast<std::size_t>(row);
  rows_[r].gone = gone;
  texts_[r].made = false;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

}  // namespace corvane8
