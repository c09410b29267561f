#pragma once
// The files tagged during this run (Ctrl+T), for the tagged list (Ctrl+L) and the folder menu's
// last tagged list. Kept in tagging order and never saved: each run starts with none.

#include <cstdint>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "browser/listing_model.h"

namespace corvane8 {

class TaggedFiles {
 public:
  // A tagged file by its full path (native bytes), with the size and date its row showed when it
  // was tagged; the tagged list shows those, not what the file has become since.
  struct Entry {
    std::string path;
    std::int64_t size = 0;
    std::time_t mtime = 0;
  };

  int size() const { return static_cast<int>(entries_.size()); }
  bool contains(const std::string& path) const { return index_.count(path) != 0; }
  const std::vector<Entry>& entries() const { return entries_; }
  // Adds the path unless it is there already (keeping its first place and figures).
  void add(const std::string& path, std::int64_t size, std::time_t mtime);
  void remove(const std::string& path);
  // A tagged file was renamed or moved: it stays tagged, in its place, under its new path.
  // Nothing changes when `from` is not tagged or `to` already is.
  void rename(const std::string& from, const std::string& to);

  // Tags each given model row that is not tagged and untags each one that is: the row's icon
  // changes and its file (pathOfRow, so a row of the tagged list names its own file) joins or
  // leaves the tagged files.
  void toggle(ListingModel& model, const std::vector<int>& modelRows,
              const std::string& listedFolder);

  // The rows of the tagged list: every tagged file, in tagging order, as a row that carries its
  // own folder, tagged, with its tagging-time size and date and no IDD.
  std::vector<ListedFile> rowsOfAll() const;
  // Only the tagged files that lie directly in `folder`.
  std::vector<ListedFile> rowsIn(const std::string& folder) const;

 private:
  std::vector<ListedFile> rows(const std::string* onlyFolder) const;

  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;  // path -> place in entries_
};

}  // namespace corvane8
