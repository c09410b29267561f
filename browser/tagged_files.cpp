/*
 * Keeps the tagged files in tagging order in entries_, while index_ maps each path to its position
 * so lookups need no scan. remove and rename keep both containers in step. toggle flips model rows
 * between tagged and untagged, and rows turns the entries back into ListedFile rows.
 */
#include "browser/tagged_files.h"

namespace corvane8 {

namespace {

// The parent folder of a full path as the listing names folders: no trailing "/" except for the
// root.
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // "/a/b" gives "/a" and "/a" gives "/".
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

void TaggedFiles::add(const std::string& path, std::int64_t size, std::time_t mtime) {
  if (contains(path)) return;
  index_.emplace(path, entries_.size());
  entries_.push_back({path, size, mtime});
}

void TaggedFiles::remove(const std::string& path) {
  const auto it = index_.find(path);
  if (it == index_.end()) return;
  const std::size_t at = it->second;
  index_.erase(it);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  // Every entry after the erased one moved down by one place, so its index follows.
  for (auto& [p, i] : index_)
    if (i > at) --i;
}

void TaggedFiles::rename(const std::string& from, const std::string& to) {
  const auto it = index_.find(from);
  // Checking `to` before erasing leaves both containers untouched when the rename is refused.
  if (it == index_.end() || contains(to)) return;
  const std::size_t at = it->second;
  index_.erase(it);
  index_.emplace(to, at);
  entries_[at].path = to;
}

void TaggedFiles::toggle(ListingModel& model, const std::vector<int>& modelRows,
                         const std::string& listedFolder) {
  for (const int row : modelRows) {
    if (row < 0 || row >= model.size()) continue;
    const ListedFile& f = model.record(row);
    const std::string path = pathOfRow(f, listedFolder);
    // The row's flag decides the direction. A path that is already tagged is not added twice, but
    // its row is still marked tagged.
    if (!f.tagged) {
      add(path, f.size, f.mtime);
      model.setTagged(row, true);
    } else {
      remove(path);
      model.setTagged(row, false);
    }
  }
}

std::vector<ListedFile> TaggedFiles::rows(const std::string* onlyFolder) const {
  std::vector<ListedFile> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) {
    std::string folder = parentOf(e.path);
    if (onlyFolder && folder != *onlyFolder) continue;
    ListedFile f;
    // Without a "/", rfind gives npos and npos + 1 wraps to 0, so the whole path becomes the name.
    f.name = e.path.substr(e.path.rfind('/') + 1);
    f.folder = std::move(folder);
    f.size = e.size;
    f.mtime = e.mtime;
    f.tagged = true;
    out.push_back(std::move(f));
  }
  return out;
}

std::vector<ListedFile> TaggedFiles::rowsOfAll() const { return rows(nullptr); }

std::vector<ListedFile> TaggedFiles::rowsIn(const std::string& folder) const {
  return rows(&folder);
}

}  // namespace corvane8
