#pragma once
// The main window's commands as data: key, caption, whether it is a check command, and the menus
// built from them. The window attaches a handler to the commands that work; the others stay
// disabled until their handler exists.

#include <array>
#include <string_view>

namespace corvane8 {

struct CommandSpec {
  std::string_view key;
  std::string_view caption;
  bool checkable = false;
  std::string_view group = {};  // check commands: the option group they belong to
};

inline constexpr std::array<CommandSpec, 33> kCommands{{
    {"m_TagImage", "&Tag Image"},
    {"m_TagShow", "&List tagged images"},
    {"m_ImgInfo", "List &Image Properties", true},
    {"m_FileEdit", "&Open for Editing"},
    {"m_FileSave", "&Save"},
    {"m_FileSaveAs", "Save &As"},
    {"m_FileRename", "&Rename File(s)..."},
    {"m_FileConvert", "Con&vert File(s)..."},
    {"m_FileDelete", "&Delete File(s)"},
    {"m_SlideShow", "Slidesho&w         [Enter]"},
    {"m_ExportThumb", "&Export Thumbnails"},
    {"m_Scan", "Scan..."},
    {"m_FilePrint", "&Print"},
    {"m_Exit", "E&xit"},
    {"m_FileCopy", "&Copy to clipboard"},
    {"m_EditCrop", "Cr&op..."},
    {"m_EditEffect", "&Effects..."},
    {"m_CtlShowFolder", "Show Folder && Files", true, "CtlView1"},
    {"m_CtlShowPreview", "Show Image Preview", true, "CtlView2"},
    {"m_CtlShowThumb", "Show Thumbnails", true, "CtlView3"},
    {"m_ImgFitN", "Normal", true, "ImgFit"},
    {"m_ImgFitA", "Auto", true, "ImgFit"},
    {"m_ImgFitW", "Fit Width", true, "ImgFit"},
    {"m_ImgFitH", "Fit Height", true, "ImgFit"},
    {"m_FolderTagListOpen", "Open last tagged list"},
    {"m_FolderTagListDel", "^Clear tagged list"},
    {"m_FolderNew", "&New Folder"},
    {"m_FolderRename", "&Rename"},
    {"m_FolderCopyTo", "Copy To..."},
    {"m_FolderMoveTo", "Move To..."},
    {"m_FolderDelete", "&Delete"},
    {"m_HelpContents", "Contents..."},
    {"m_HelpAbout", "About Corvane8..."},
}};

// Menus: command keys in order, "-" for a separator, "m_ImgFit" for the Image Fit submenu.
inline constexpr std::array<std::string_view, 24> kFileMenu{
    "m_TagImage", "m_TagShow", "-", "m_ImgInfo", "-", "m_FileEdit", "-", "m_FileSave",
    "m_FileSaveAs", "-", "m_FileRename", "m_FileConvert", "-", "m_FileDelete", "-", "m_SlideShow",
    "-", "m_ExportThumb", "-", "m_Scan", "-", "m_FilePrint", "-", "m_Exit"};
inline constexpr std::array<std::string_view, 5> kEditMenu{"m_FileCopy", "-", "m_EditCrop", "-",
                                                            "m_EditEffect"};
inline constexpr std::array<std::string_view, 6> kControlsMenu{
    "m_CtlShowFolder", "-", "m_CtlShowPreview", "m_ImgFit", "-", "m_CtlShowThumb"};
inline constexpr std::array<std::string_view, 4> kImageFitMenu{"m_ImgFitN", "m_ImgFitA", "m_ImgFitW",
                                                                "m_ImgFitH"};
inline constexpr std::array<std::string_view, 3> kHelpMenu{"m_HelpContents", "-", "m_HelpAbout"};
inline constexpr std::array<std::string_view, 10> kFolderMenu{
    "m_FolderTagListOpen", "m_FolderTagListDel", "-", "m_FolderNew", "m_FolderRename", "-",
    "m_FolderCopyTo", "m_FolderMoveTo", "-", "m_FolderDelete"};

// The nine commands a listing enables when it found files.
inline constexpr std::array<std::string_view, 9> kFileCommands{
    "m_FileCopy", "m_FileSave", "m_FileSaveAs", "m_FileConvert", "m_FileDelete",
    "m_FileRename", "m_FileEdit", "m_ImgInfo", "m_SlideShow"};

}  // namespace corvane8
