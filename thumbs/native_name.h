#pragma once
// File and folder names as the file system holds them: bytes, which need not be UTF-8 (a name
// written under a Latin-1 locale, a copy from an old camera card). The thumbnail engine keeps them
// as bytes from the listing to the decoder, the cache key and the worker's frames; these helpers
// meet the parts of the program that take a QString.

#include <QString>
#include <string>
#include <string_view>

namespace corvane8 {

// True when the bytes read as UTF-8 and come back unchanged from the text, so that a QString path
// made from them opens the same file.
bool isTextName(std::string_view native);

// The text the thumbnail cache keys a name or a folder path by. A UTF-8 name is keyed by its text
// (the cache's keys for such names stay what they have always been); any other name by one code
// unit per byte, so that its key is made of its own bytes and no two such names share a text.
QString cacheTextOf(std::string_view native);

// The name as a user reads it (undecodable bytes shown as replacement characters).
QString displayTextOf(std::string_view native);

// `folder` + "/" + `name`, with one slash. A job's list names the files of its folder by name and
// a file of another folder (a row of the tagged list) by its full path, which no name can be
// mistaken for: such an entry is its own path.
std::string joinNative(const std::string& folder, const std::string& name);

// The folder a job's entry lies in and its name there: the job's folder and the entry, or for a
// full path its parent folder (no trailing "/" except for the root) and last element. The
// thumbnail of a file is cached under the folder it lies in.
struct FolderAndName {
  std::string folder;
  std::string name;
};
FolderAndName folderAndName(const std::string& jobFolder, const std::string& entry);

// A folder that exists and can be listed.
bool isReadableFolder(const std::string& native);

// A file opened by its native path for readers that take a QString path (the image layer): path()
// names the same file, either by its text or, when its bytes are not UTF-8, through the open
// descriptor (/proc/self/fd/N), which the object keeps open while it lives. Only regular files
// open; a FIFO or a device never blocks or is read.
class NativeFile {
 public:
  explicit NativeFile(const std::string& nativePath);
  ~NativeFile();
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;

  bool ok() const { return !path_.isEmpty(); }
  const QString& path() const { return path_; }

 private:
  int fd_ = -1;
  QString path_;
};

}  // namespace corvane8
