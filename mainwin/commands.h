#pragma once
// The main window's commands as data: each command's key, caption, whether it is a check command,
// the rule that enables it and the keys that run it; the window's own commands that have no menu
// entry (keys and band buttons); the menus and the band buttons built from them. The window binds
// a handler to the commands whose work is built; the others stay disabled.

#include <Qt>

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane8 {

// ---- when a command can run ----

enum class Enabling : std::uint8_t {
  Always,
  FilesListed,   // a listing found files
  ImageShown,    // files listed and an image decoded for the preview
  PreviewShown,  // the preview pane is shown
};

struct CommandState {
  bool filesListed = false;
  bool imageShown = false;
  bool previewShown = false;
};

constexpr bool enabledBy(Enabling rule, const CommandState& s) {
  switch (rule) {
    case Enabling::Always:
      return true;
    case Enabling::FilesListed:
      return s.filesListed;
    case Enabling::ImageShown:
      return s.filesListed && s.imageShown;
    case Enabling::PreviewShown:
      return s.previewShown;
  }
  return false;
}

// ---- the keys that run a command ----

// The control that has the focus when a key is pressed: a key can act differently by it.
enum class KeyFocus : std::uint8_t { List, Thumbs, Preview, Search, PathBox, Tree, Other };
using FocusSet = std::uint8_t;
constexpr FocusSet focusBit(KeyFocus f) {
  return static_cast<FocusSet>(1u << static_cast<unsigned>(f));
}
inline constexpr FocusSet kAnyFocus = 0x7f;
inline constexpr FocusSet kInPanes =
    focusBit(KeyFocus::List) | focusBit(KeyFocus::Thumbs) | focusBit(KeyFocus::Preview);

// The combinations of Shift, Ctrl and Alt a key accepts: bit i is the combination with Shift when
// i & 1, Ctrl when i & 2 and Alt when i & 4. Other modifiers do not count.
using ModSet = std::uint8_t;
constexpr unsigned modIndex(bool shift, bool ctrl, bool alt) {
  return (shift ? 1u : 0u) | (ctrl ? 2u : 0u) | (alt ? 4u : 0u);
}
inline constexpr ModSet kAnyMods = 0xff;
inline constexpr ModSet kNoMods = 1u << 0;
inline constexpr ModSet kSomeMods = 0xfe;     // at least one held
inline constexpr ModSet kCtrlOnly = 1u << 2;  // Ctrl and nothing else
inline constexpr ModSet kWithoutCtrl = 0x33;  // Ctrl not held: combinations 0, 1, 4, 5
// Alt+Space is the window menu's wherever the focus is, as on the desktop.
inline constexpr ModSet kAltOnly = 1u << modIndex(false, false, true);
inline constexpr ModSet kNotAltOnly = kAnyMods & ~kAltOnly;

struct Shortcut {
  int key = 0;      // a Qt::Key; 0 for an unused place
  int lastKey = 0;  // with a range of keys (the digits, the letters): the last of it
  ModSet mods = kAnyMods;
  FocusSet focus = kAnyFocus;
  bool keypadOnly = false;  // only the key of the numeric pad
};

// A key press as the window's dispatch sees it.
struct KeyPress {
  int key = 0;
  unsigned mods = 0;  // modIndex
  bool keypad = false;
  KeyFocus focus = KeyFocus::Other;
};

constexpr bool matches(const Shortcut& s, const KeyPress& k) {
  if (s.key == 0) return false;
  const int last = s.lastKey != 0 ? s.lastKey : s.key;
  return k.key >= s.key && k.key <= last && (s.mods & (1u << k.mods)) != 0 &&
         (s.focus & focusBit(k.focus)) != 0 && (!s.keypadOnly || k.keypad);
}

constexpr Shortcut shortcut(int key, FocusSet focus = kAnyFocus, ModSet mods = kAnyMods) {
  return {key, 0, mods, focus};
}
constexpr Shortcut shortcutRange(int first, int last, FocusSet focus) {
  return {first, last, kAnyMods, focus};
}
constexpr Shortcut keypadKey(int key, FocusSet focus) { return {key, 0, kAnyMods, focus, true}; }
constexpr Shortcut ctrl(int letter) { return {letter, 0, kCtrlOnly}; }

inline constexpr std::size_t kMaxShortcuts = 4;
using Shortcuts = std::array<Shortcut, kMaxShortcuts>;

// ---- the commands ----

// A command of the menus: an action named by its key.
struct MenuCommand {
  std::string_view key;
  std::string_view caption;
  bool checkable = false;
  std::string_view group = {};  // check commands: the option group they belong to
  Enabling enabling = Enabling::Always;
  // Its keys are the window's wherever they act: pressed while the command is disabled, they do
  // nothing.
  Shortcuts keys = {};
};

inline constexpr std::array<MenuCommand, 33> kCommands{{
    {"m_TagImage", "&Tag Image", false, {}, Enabling::Always, {ctrl(Qt::Key_T)}},
    {"m_TagShow", "&List tagged images", false, {}, Enabling::Always, {ctrl(Qt::Key_L)}},
    {"m_ImgInfo", "List &Image Properties", true, {}, Enabling::FilesListed, {ctrl(Qt::Key_I)}},
    {"m_FileEdit", "&Open for Editing", false, {}, Enabling::FilesListed, {ctrl(Qt::Key_O)}},
    {"m_FileSave", "&Save", false, {}, Enabling::ImageShown, {ctrl(Qt::Key_S)}},
    {"m_FileSaveAs", "Save &As", false, {}, Enabling::ImageShown, {ctrl(Qt::Key_A)}},
    {"m_FileRename",
     "&Rename File(s)...",
     false,
     {},
     Enabling::FilesListed,
     {ctrl(Qt::Key_R), shortcut(Qt::Key_F2)}},
    {"m_FileConvert", "Con&vert File(s)...", false, {}, Enabling::FilesListed, {ctrl(Qt::Key_V)}},
    {"m_FileDelete",
     "&Delete File(s)",
     false,
     {},
     Enabling::FilesListed,
     {ctrl(Qt::Key_D), shortcut(Qt::Key_Delete, kInPanes)}},
    {"m_SlideShow", "Slidesho&w         [Enter]", false, {}, Enabling::FilesListed},
    {"m_ExportThumb", "&Export Thumbnails"},
    {"m_Scan", "Scan..."},
    {"m_FilePrint", "&Print", false, {}, Enabling::Always, {ctrl(Qt::Key_P)}},
    {"m_Exit", "E&xit", false, {}, Enabling::Always, {ctrl(Qt::Key_X)}},
    {"m_FileCopy", "&Copy to clipboard", false, {}, Enabling::ImageShown, {ctrl(Qt::Key_C)}},
    {"m_EditCrop", "Cr&op..."},
    {"m_EditEffect", "&Effects..."},
    {"m_CtlShowFolder",
     "Show Folder && Files",
     true,
     "CtlView1",
     Enabling::Always,
     {shortcut(Qt::Key_F9)}},
    {"m_CtlShowPreview",
     "Show Image Preview",
     true,
     "CtlView2",
     Enabling::Always,
     {shortcut(Qt::Key_F10)}},
    {"m_CtlShowThumb",
     "Show Thumbnails",
     true,
     "CtlView3",
     Enabling::Always,
     {shortcut(Qt::Key_F11)}},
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

// A command of the window alone (a key, a band button) that no menu shows.
struct WindowCommand {
  std::string_view name;
  Shortcuts keys = {};
  // While the rule does not hold, its keys go on to the focused control.
  Enabling enabling = Enabling::Always;
  bool keyGoesOn = false;  // the focused control gets the key after the command ran
};

inline constexpr FocusSet kNotSearch = kAnyFocus & ~focusBit(KeyFocus::Search);
inline constexpr FocusSet kNotSearchOrTree = kNotSearch & ~focusBit(KeyFocus::Tree);
inline constexpr FocusSet kOpensViewer = kNotSearch & ~focusBit(KeyFocus::PathBox);
inline constexpr FocusSet kInPreview = focusBit(KeyFocus::Preview);
inline constexpr FocusSet kInPathBox = focusBit(KeyFocus::PathBox);
inline constexpr FocusSet kInSearch = focusBit(KeyFocus::Search);

inline constexpr std::array<WindowCommand, 24> kWindowCommands{{
    {"WindowMenu", {shortcut(Qt::Key_Space, kAnyFocus, kAltOnly)}},
    {"StopJob", {shortcut(Qt::Key_Escape)}},
    {"FileMenu", {shortcut(Qt::Key_F1)}},
    {"ReleaseWorker", {shortcut(Qt::Key_F3)}},
    {"ListAgain", {shortcut(Qt::Key_F5)}},
    {"MakeThumbs", {shortcut(Qt::Key_F12)}},
    {"PaneIndicator", {shortcut(Qt::Key_Tab), shortcut(Qt::Key_Backtab)}, Enabling::Always, true},
    {"ClearPreview", {shortcut(Qt::Key_Backspace, kInPanes)}},
    {"ZoomIn",
     {shortcut(Qt::Key_Plus, kNotSearch, kWithoutCtrl),
      shortcut(Qt::Key_Equal, kNotSearch, kWithoutCtrl)}},
    {"ZoomOut", {shortcut(Qt::Key_Minus, kNotSearch, kWithoutCtrl)}},
    {"ZoomDigit", {shortcutRange(Qt::Key_1, Qt::Key_5, kNotSearchOrTree)}, Enabling::PreviewShown},
    {"ZoomButton"},
    {"OpenWithSystem",
     {shortcut(Qt::Key_Return, kAnyFocus, kSomeMods),
      shortcut(Qt::Key_Enter, kAnyFocus, kSomeMods)}},
    {"Search",
     {shortcut(Qt::Key_Return, kInSearch, kNoMods), shortcut(Qt::Key_Enter, kInSearch, kNoMods)}},
    {"FolderHistory",
     {shortcut(Qt::Key_Return, kInPathBox, kNoMods), shortcut(Qt::Key_Enter, kInPathBox, kNoMods),
      shortcut(Qt::Key_Down, kInPathBox), shortcut(Qt::Key_Space, kInPathBox, kNotAltOnly)}},
    {"OpenViewer",
     {shortcut(Qt::Key_Return, kOpensViewer, kNoMods),
      shortcut(Qt::Key_Enter, kOpensViewer, kNoMods)}},
    {"ListMenu", {shortcut(Qt::Key_Menu)}},
    {"NextImage",
     {shortcut(Qt::Key_PageDown, kInPreview), shortcut(Qt::Key_Space, kInPreview, kNotAltOnly),
      keypadKey(Qt::Key_0, kInPreview)}},
    {"PreviousImage", {shortcut(Qt::Key_PageUp, kInPreview)}},
    {"EditMenu"},
    {"ControlsMenu"},
    {"HelpMenu"},
    // F4 with Shift or another modifier held does nothing (the key is kept below).
    {"Options", {shortcut(Qt::Key_F4, kAnyFocus, kNoMods)}},
    {"DeleteFolder", {shortcut(Qt::Key_Delete, focusBit(KeyFocus::Tree))}},
}};

// Keys the window takes and does nothing with: every Ctrl+letter without a command belongs to the
// window whichever control has the focus, and F4 with a modifier held.
inline constexpr std::array<Shortcut, 2> kKeptKeys{{
    {Qt::Key_A, Qt::Key_Z, kCtrlOnly},
    shortcut(Qt::Key_F4),
}};

// The first command (of `table`, menu or window commands) one of whose keys matches the press.
template <typename Table>
constexpr const typename Table::value_type* commandForKey(const Table& table,
                                                          const KeyPress& press) {
  for (const auto& c : table)
    for (const Shortcut& s : c.keys)
      if (matches(s, press)) return &c;
  return nullptr;
}

// ---- menus and band buttons ----

// Menus: command keys in order, "-" for a separator, "m_ImgFit" for the Image Fit submenu.
inline constexpr std::array<std::string_view, 24> kFileMenu{"m_TagImage",
                                                            "m_TagShow",
                                                            "-",
                                                            "m_ImgInfo",
                                                            "-",
                                                            "m_FileEdit",
                                                            "-",
                                                            "m_FileSave",
                                                            "m_FileSaveAs",
                                                            "-",
                                                            "m_FileRename",
                                                            "m_FileConvert",
                                                            "-",
                                                            "m_FileDelete",
                                                            "-",
                                                            "m_SlideShow",
                                                            "-",
                                                            "m_ExportThumb",
                                                            "-",
                                                            "m_Scan",
                                                            "-",
                                                            "m_FilePrint",
                                                            "-",
                                                            "m_Exit"};
inline constexpr std::array<std::string_view, 5> kEditMenu{"m_FileCopy", "-", "m_EditCrop", "-",
                                                           "m_EditEffect"};
inline constexpr std::array<std::string_view, 6> kControlsMenu{
    "m_CtlShowFolder", "-", "m_CtlShowPreview", "m_ImgFit", "-", "m_CtlShowThumb"};
inline constexpr std::array<std::string_view, 4> kImageFitMenu{"m_ImgFitN", "m_ImgFitA",
                                                               "m_ImgFitW", "m_ImgFitH"};
inline constexpr std::array<std::string_view, 3> kHelpMenu{"m_HelpContents", "-", "m_HelpAbout"};
inline constexpr std::array<std::string_view, 10> kFolderMenu{
    "m_FolderTagListOpen", "m_FolderTagListDel", "-", "m_FolderNew",   "m_FolderRename", "-",
    "m_FolderCopyTo",      "m_FolderMoveTo",     "-", "m_FolderDelete"};

// The band's image buttons TBtns(0) to TBtns(7): the window command each runs when pressed or when
// clicked (pressed and let go over it). Button 7 runs none.
struct BandButton {
  int index;
  bool onClick;  // else on the press
  std::string_view command;
};
inline constexpr std::array<BandButton, 7> kBandButtons{{
    {0, false, "FileMenu"},
    {1, false, "EditMenu"},
    {2, false, "ControlsMenu"},
    {3, false, "ZoomButton"},
    {4, true, "MakeThumbs"},
    {5, true, "Options"},
    {6, false, "HelpMenu"},
}};

}  // namespace corvane8
