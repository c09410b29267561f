#pragma once
// The batch dialog's link to the main window: it owns the dialog (made on first use, then only
// hidden and shown, so its histories last for the run) and is its FileOpsHost over the file list,
// the thumbnail pane and the commands.

#include "batch/file_ops.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace corvane8 {

class BrowsePane;
class CommandSet;
class Frm_FileOps;
class MessageBoxPrompts;
class ThumbPane;
struct ThreadGlobals;

class FileOpsLink : private FileOpsHost {
 public:
  // A file the dialog renamed, by its full paths before and after (native).
  using FileRenamed = std::function<void(const std::string& from, const std::string& to)>;

  // `chooseFolder` shows the folder dialog and gives the chosen path, empty when cancelled;
  // `fileRenamed` hears of every file renamed (the tags follow it).
  FileOpsLink(QWidget* window, BrowsePane& browse, ThumbPane& thumbs, CommandSet& commands,
              ThreadGlobals& globals, std::function<QString(const QString&)> chooseFolder,
              FileRenamed fileRenamed = {});
  ~FileOpsLink() override;

  // The main window's FileOps_Rename, FileOps_Convert and OpenThumbExport. The dialog opens once
  // the key or click that asked for it is done, so that the key does not reach the dialog's list
  // as well (F2 would start editing its first row).
  void rename();
  void convert();
  void exportThumbs();

  FileOps& ops() { return *ops_; }
  Frm_FileOps& dialog() { return *dialog_; }

 private:
  std::vector<MainRow> mainRows() const override;
  std::string currentFolder() const override;
  QString cacheDir() const override;
  Settings settings() const override;
  int thumbWidth() const override;
  int thumbHeight() const override;
  void renameMainRow(int tag, const std::string& newName) override;
  void redrawThumbs() override;
  void enableFileTools(bool enable) override;

  BrowsePane& browse_;
  ThumbPane& thumbs_;
  CommandSet& commands_;
  ThreadGlobals& globals_;
  FileRenamed fileRenamed_;
  std::unique_ptr<MessageBoxPrompts> prompts_;
  std::unique_ptr<FileOps> ops_;
  Frm_FileOps* dialog_ = nullptr;  // the window's child
};

}  // namespace corvane8
