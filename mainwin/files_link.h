#pragma once
// The window's side of the folder and file commands: FileCommandsHost over the panes, with the
// questions and messages going to message boxes unless a test puts its own in their place.

#include "mainwin/file_commands.h"
#include "mainwin/folder_drops.h"
#include "thumbs/cache_file.h"

#include <functional>
#include <memory>

namespace corvane8 {

class BrowsePane;
class PictureBox;
class PreviewPane;
class ThumbPane;

class FilesLink : public FileCommandsHost {
 public:
  struct Window {
    QWidget* owner = nullptr;
    std::function<void(int, const QString&)> setPanelText;
    std::function<std::string()> pickFolder;
    std::function<bool()> thumbsShown;
    std::function<void()> clearForListing;  // the list's panes as before a listing
    PictureBox* preview = nullptr;          // Pic_Image
    std::function<QString()> cacheDir;      // the CacheThumbsDir setting
  };
  FilesLink(Window window, BrowsePane& browse, ThumbPane& thumbs, PreviewPane& preview);
  ~FilesLink() override;

  FileCommands& commands() { return commands_; }
  // The folder menu went away: the right-clicked node is the command target no more.
  void folderMenuClosed();
  void setPrompts(std::unique_ptr<FileOpPrompts> prompts) { prompts_ = std::move(prompts); }
  // Label edit messages: (text, critical, application title).
  using MessageSink = std::function<void(const QString&, bool, bool)>;
  void setMessageSink(MessageSink sink) { messages_ = std::move(sink); }
  // The folder dialog's answer comes from `pick` instead (tests).
  void setFolderPicker(std::function<std::string()> pick) { window_.pickFolder = std::move(pick); }
  FolderDrops& drops() { return drops_; }

  // FileCommandsHost
  QWidget* ownerWindow() override { return window_.owner; }
  FileOpPrompts& fileOpPrompts() override { return *prompts_; }
  void setPanelText(int panel, const QString& text) override { window_.setPanelText(panel, text); }
  void labelEditMessage(const QString& text, bool critical, bool appTitle) override;
  std::string pickFolder() override { return window_.pickFolder(); }
  void filesRemoved() override;
  void listedFolderGone() override;
  void dropStoredThumbnail(int idd) override;
  ThumbCache& thumbCache() override;

 private:
  Window window_;
  BrowsePane& browse_;
  ThumbPane& thumbs_;
  PreviewPane& preview_;
  std::unique_ptr<FileOpPrompts> prompts_;
  MessageSink messages_;
  ThumbCache cache_;
  FileCommands commands_;
  FolderDrops drops_;
};

}  // namespace corvane8
