/*
 * Reads folders with POSIX directory calls for the folder tree. readSubfolders lists the folder
 * entries of one folder as a display name and full path. hasSubfolder stops at the first such
 * entry. SortByName orders rows by lowercased name. folderChain breaks an absolute path into
 * itself and its ancestors, up to the longest mount point that contains it. DirHandle closes the
 * stream on every return path.
 */
#include "browser/folder_tree.h"

#include "browser/listing_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvane8 {

namespace {

bool isDot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

bool isFolderEntry(int dirFd, const dirent* e) {
  if (e->d_type == DT_DIR) return true;
  // Symlinks and entries of unknown type are resolved with fstatat, which follows links, so a link
  // to a folder counts. Other known types are rejected without a system call.
  if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) return false;
  struct stat st;
  return fstatat(dirFd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

class DirHandle {
 public:
  explicit DirHandle(const std::string& path) : dir_(opendir(path.c_str())) {}
  ~DirHandle() {
    if (dir_) closedir(dir_);
  }
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

}  // namespace

// Only rows 0 through last (inclusive, clamped to the final index) are sorted; rows after it keep
// their place.
void SortByName(std::vector<FolderRow>& rows, std::optional<std::size_t> last, bool descending) {
  if (rows.size() < 2) return;
  std::size_t end = std::min(last.value_or(rows.size() - 1), rows.size() - 1);
  std::vector<QString> keys;
  keys.reserve(end + 1);
  for (std::size_t i = 0; i <= end; ++i) keys.push_back(rows[i].name.toLower());

  if (!descending) {
    std::vector<std::size_t> order(end + 1);
    for (std::size_t i = 0; i <= end; ++i) order[i] = i;
    // Sorts indices by lowercased name with a stable sort, so names equal apart from case keep
    // their read order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return QString::compare(keys[a], keys[b], Qt::CaseSensitive) < 0;
    });
    std::vector<FolderRow> sorted;
    sorted.reserve(end + 1);
    for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
    std::move(sorted.begin(), sorted.end(), rows.begin());
    return;
  }
  // Each pass moves the smallest key toward end, swapping on equal keys too. The next pass stops
  // at the last swap index, and a pass with no swap after index 0 ends the loop.
  while (end > 0) {
    std::size_t lastSwap = 0;
    for (std::size_t i = 0; i < end; ++i) {
      if (!(QString::compare(keys[i], keys[i + 1], Qt::CaseSensitive) > 0)) {
        std::swap(keys[i], keys[i + 1]);
        std::swap(rows[i], rows[i + 1]);
        lastSwap = i;
      }
    }
    end = lastSwap;
  }
}

// For example, ("/", "usr") gives "/usr" and ("/home", "u") gives "/home/u".
std::string childPath(const std::string& folder, const std::string& name) {
  std::string p = folder;
  if (p.empty() || p.back() != '/') p += '/';
  return p + name;
}

SubfolderList readSubfolders(const std::string& folder) {
  SubfolderList out;
  // An empty folder name lists "/", and childPath still builds "/name" for its entries.
  DirHandle dir(folder.empty() ? std::string("/") : folder);
  if (!dir.get()) {
    // A folder that is gone just has no children; one that is there but cannot be read (no
    // access rights, a drive without medium) has its reason shown.
    if (errno != ENOENT && errno != ENOTDIR) {
      out.opened = true;
      out.error = QString::fromLocal8Bit(std::strerror(errno));
    }
    return out;
  }
  out.opened = true;
  const int fd = dirfd(dir.get());
  for (;;) {
    // errno is cleared before each readdir, because a null return means either the end of the
    // folder or an error.
    errno = 0;
    const dirent* e = readdir(dir.get());
    if (!e) {
      if (errno != 0) out.error = QString::fromLocal8Bit(std::strerror(errno));
      break;
    }
    if (isDot(e->d_name) || !isFolderEntry(fd, e)) continue;
    const std::string name(e->d_name);
    out.rows.push_back({displayName(name), childPath(folder, name)});
  }
  return out;
}

bool hasSubfolder(const std::string& folder) {
  DirHandle dir(folder);
  if (!dir.get()) return false;
  const int fd = dirfd(dir.get());
  while (const dirent* e = readdir(dir.get()))
    if (!isDot(e->d_name) && isFolderEntry(fd, e)) return true;
  return false;
}

std::vector<std::string> folderChain(const std::string& path,
                                     const std::vector<std::string>& drives) {
  std::vector<std::string> chain;
  if (path.empty() || path[0] != '/') return chain;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::string drive = "/";
  for (const std::string& d : drives) {
    // A drive only matches at a component boundary, so "/mnt/usb" contains "/mnt/usb/x" but not
    // "/mnt/usbx". The longest match wins. With drives ["/", "/mnt/usb"], the path
    // "/mnt/usb/photos/" gives ["/mnt/usb/photos", "/mnt/usb"].
    const bool prefix = d == "/" || (p.compare(0, d.size(), d) == 0 &&
                                     (p.size() == d.size() || p[d.size()] == '/'));
    if (prefix && d.size() > drive.size()) drive = d;
  }
  for (;;) {
    chain.push_back(p);
    if (p == drive || p == "/") break;
    const auto slash = p.find_last_of('/');
    p = slash == 0 ? std::string("/") : p.substr(0, slash);
    // Stops if trimming went above the drive, so the chain never climbs past it.
    if (p.size() < drive.size()) break;
  }
  return chain;
}

}  // namespace corvane8
