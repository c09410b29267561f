#pragma once
// What the folder tree reads from the file system: a folder's subfolders, sorted by name, and
// whether a subfolder has subfolders of its own. No widgets: the tree and the folder dialog put
// the rows into their nodes.
//
// Paths are native bytes. A folder's path has no trailing "/" except the root "/"; that path is
// the folder's node key.

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace corvane8 {

struct FolderRow {
  QString name;      // as shown: decoded for display, see displayName
  std::string path;  // the node key
};

// A bubble sort by lower-cased name (UTF-16 code-unit order) from `first` to `last` (default:
// the last row), each pass ending at the previous pass's last swap, until a pass swaps nothing.
// Ascending, equal names keep their order, which is what a stable sort gives, so that one is used
// and the window stays quick on a folder with a hundred thousand subfolders; descending runs the
// passes as such (rows swap when the name is not greater), since no caller lists that many.
void SortByName(std::vector<FolderRow>& rows, std::optional<std::size_t> last = std::nullopt,
                bool descending = false);

struct SubfolderList {
  bool opened = false;          // false: the folder is gone; the node keeps no children
  QString error;                // the system's description when the folder could not be read
  std::vector<FolderRow> rows;  // unsorted
};

// The subfolders of a folder: directories and links to directories, "." and ".." left out.
SubfolderList readSubfolders(const std::string& folder);

// Whether a folder can be opened and holds at least one subfolder. Errors just mean no.
bool hasSubfolder(const std::string& folder);

// The path of a child entry.
std::string childPath(const std::string& folder, const std::string& name);

// The folders from `path` up to the drive that holds it, path first, the drive last; the drive
// is the longest mount point given that is a prefix, "/" when none is. Empty for a relative path.
std::vector<std::string> folderChain(const std::string& path,
                                     const std::vector<std::string>& drives);

}  // namespace corvane8
