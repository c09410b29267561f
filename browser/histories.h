#pragma once
// The folder history (the menu under the path box) and the search history (the list of the
// search box), without their widgets. Comparisons are exact.

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace corvane8 {

// Menu items 0 "...Clear history items" and 1 (a separator) are fixed; the folders follow from
// item 2, the most recently listed first.
class FolderHistory {
 public:
  static constexpr int kFirstFolderItem = 2;
  static constexpr int kMaxRestored = 20;

  const std::vector<std::string>& folders() const { return folders_; }
  // The menu's default (bold) item; "0" at load, 2 after every update.
  int defaultIndex() const { return defaultIndex_; }
  void setDefaultIndex(int index) { defaultIndex_ = index; }

  // Restored entries, in order, without empty ones and at most the first 20.
  void restore(const std::vector<std::string>& entries);

  void AddToHistory(const std::string& path);
  void PromoteHistory(const std::string& path);
  // "...Clear history items": only the first folder's entry stays.
  void clear();
  // An entry whose folder is gone: the entries after it move up.
  void removeAt(int menuIndex);

  // The folder of a menu item, or nullptr for the fixed items and past the end.
  const std::string* folderAt(int menuIndex) const;

 private:
  std::vector<std::string> folders_;
  int defaultIndex_ = 0;
};

// Item 0 "...Clear search items" is fixed; the texts entered before follow, newest first.
class SearchHistory {
 public:
  const QStringList& texts() const { return texts_; }
  void restore(const QStringList& entries);  // empty entries are skipped
  // Enter in the search box: a new non-empty text goes in at the top; a known one stays where it
  // is. True when the list changed.
  bool enter(const QString& text);
  void clear() { texts_.clear(); }

 private:
  QStringList texts_;
};

}  // namespace corvane8
