#pragma once
// The rows of the file list (Lvw_Files) as a table model: one row per listed file.

#include <QAbstractTableModel>
#include <QString>
#include <Qt>
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "browser/listing_text.h"

namespace corvane8 {

// A row whose file left the folder while it was shown: the row stays, dimmed, with a word before
// its name, until the folder is listed again.
enum class RowGone : std::uint8_t { No, Moved, Deleted };

// One listed file as the listing found it. The name is the file system's bytes, never decoded
// for use as a path.
struct ListedFile {
  std::string name;
  std::int64_t size = 0;  // bytes; 0 for a folder that carries an image extension
  std::time_t mtime = 0;  // last write, whole seconds since the epoch
  std::int32_t idd = 0;   // thumbnail index, 1-based
  bool tagged = false;    // icon "dbdoc" instead of "bmp"
  QString properties;     // filled later by the image-information step
  QString memory;
  // The folder of a row that is no file of the listed folder (a row of the tagged list), so that
  // every use of the row reaches folder + "/" + name; empty for the listed folder's own files.
  std::string folder;
  RowGone gone = RowGone::No;
  std::uint64_t inode = 0;  // as listed, so that a rename by another program is told apart
  // The nanoseconds of the last write, as listed (-1 when not known), so that the folder's watch can
  // tell a file rewritten within the same second at the same size.
  std::int32_t mtimeNsec = -1;
};

// The file a row stands for: the row's own folder when it has one, else the listed folder.
std::string pathOfRow(const ListedFile& row, const std::string& listedFolder);
// The folder part of pathOfRow.
const std::string& folderOfRow(const ListedFile& row, const std::string& listedFolder);

struct ListColumn {
  const char* header;
  int width;  // pixels
  Qt::Alignment alignment;
};

// The six columns of the file list, in order. IDD is one pixel wide: hidden in practice.
inline constexpr std::array<ListColumn, 6> kListColumns{{
    {"Filename", 150, Qt::AlignLeft},
    {"Size", 72, Qt::AlignRight},
    {"Date", 150, Qt::AlignLeft},
    {"Properties", 203, Qt::AlignLeft},
    {"Memory", 132, Qt::AlignRight},
    {"IDD", 1, Qt::AlignLeft},
}};

// The list order of new rows, sorted beforehand (off the window's thread): what
// ListingModel::sortedRows gives for `column` and `order` from the rows in model order, until the
// rows change.
struct PresortedRows {
  int column = -1;
  Qt::SortOrder order = Qt::AscendingOrder;
  std::vector<int> rows;
};

class ListingModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { ColFilename, ColSize, ColDate, ColProperties, ColMemory, ColIdd };
  enum Role {
    IconKeyRole = Qt::UserRole + 1,  // QString "bmp" or "dbdoc"
    NativeNameRole,                  // QByteArray: the name's bytes, for paths
    SortRole,                        // qint64 for Size and Date, the shown text otherwise
  };

  explicit ListingModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Texts are made when a row is first shown and kept; the numbers take the separators of the
  // default locale at the time the rows were put in.
  void clear();
  using Presorted = PresortedRows;
  // `foldedNames`, when given, holds foldName of every row's name, made beforehand.
  void replaceRows(std::vector<ListedFile> rows, std::vector<QString> foldedNames = {},
                   Presorted presorted = {});
  int appendRow(ListedFile row);  // the new row's index
  // Takes a row out; the rows after it move up one and keep their IDD.
  void removeRow(int row);
  void updateRow(int row, std::int64_t size, std::time_t mtime);

  int size() const { return static_cast<int>(rows_.size()); }
  const ListedFile& record(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  int findName(std::string_view nativeName) const;  // row index or -1; exact bytes

  void setImageInfo(int row, const QString& properties, const QString& memory);
  void setTagged(int row, bool tagged);
  // The row's file was renamed: it takes the new name (native bytes) where it stands.
  void setName(int row, std::string name);
  void setIdd(int row, std::int32_t idd);
  // A file of the folder that another program renamed: the row takes the new name.
  void renameRow(int row, std::string name);
  // The row's file left the folder: its name shows "Moved - " or "Deleted - " before it, dimmed.
  void setGone(int row, RowGone gone);
  // IDD := list position for every row: listOrder[i] is the model row shown at position i + 1.
  // One change signal for the whole column, not one per row.
  void renumber(const std::vector<int>& listOrder);

  // The shown text of a cell, as the view gets it.
  QString text(int row, int column) const;

  // The file list's order: `rows` (model rows, in the order shown now) sorted by `column`, sizes,
  // dates and IDD by value and the other columns by their texts without regard to case. The sort
  // is stable, so rows that compare equal keep the order they were shown in. Keys are compared
  // straight from the rows, and names are case-folded once, without making the other texts: a
  // folder of 100,000 files sorts in a few tens of milliseconds.
  std::vector<int> sortedRows(std::vector<int> rows, int column, Qt::SortOrder order) const;
  // A name as the sort by name compares it: its display text, case-folded.
  static QString foldName(const std::string& nativeName);
  // sortedRows of rows not in a model yet, from their model order, for the columns that compare
  // without the shown texts (name, size, date, IDD); nothing for the others.
  static Presorted presort(const std::vector<ListedFile>& rows,
                           const std::vector<QString>& foldedNames, int column,
                           Qt::SortOrder order);
  // Whether row a goes before row b in `column`, ascending.
  bool rowLess(int a, int b, int column) const;

 private:
  struct Texts {
    QString name, size, date;
    bool made = false;
  };
  const Texts& textsOf(int row) const;

  const QString& foldedName(int row) const;

  std::vector<ListedFile> rows_;
  mutable std::vector<Texts> texts_;
  mutable std::vector<QString> folded_;  // case-folded names for sorting, made when first sorted
  Presorted presorted_;                  // dropped when the rows change
  NumberSymbols symbols_;
};

}  // namespace corvane8
