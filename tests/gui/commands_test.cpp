// The command table without a window: which command a key runs where, that no key is claimed
// twice, the enabling rules, and the names the menus and band buttons refer to.

#include "mainwin/commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace corvane8 {
namespace {

constexpr KeyFocus kFocuses[] = {KeyFocus::List,   KeyFocus::Thumbs,  KeyFocus::Preview,
                                 KeyFocus::Search, KeyFocus::PathBox, KeyFocus::Tree,
                                 KeyFocus::Other};

// Looks the press up in both tables and names what claims it: a menu command by its key, a window
// command by its name, "both … and …" when the tables clash (so a failing expectation shows the
// pair), and "" when nothing does.
std::string commandOf(const KeyPress& press) {
  const MenuCommand* menu = commandForKey(kCommands, press);
  const WindowCommand* window = commandForKey(kWindowCommands, press);
  if (menu && window) return "both " + std::string(menu->key) + " and " + std::string(window->name);
  if (menu) return std::string(menu->key);
  if (window) return std::string(window->name);
  return "";
}

TEST(CommandTable, AKeyRunsTheCommandItsModifiersAndTheFocusedControlCallFor) {
  // The arguments of modIndex go shift, ctrl, alt, as the names built here show; none is 0, the
  // index for no modifier.
  constexpr unsigned none = 0, shift = modIndex(true, false, false),
                     ctrl = modIndex(false, true, false), ctrlShift = modIndex(true, true, false),
                     alt = modIndex(false, false, true);
  struct Case {
    int key;
    unsigned mods;
    KeyFocus focus;
    bool keypad;
    const char* command;  // "" when no command takes the key
  };
  // Most claimed keys sit beside a near miss, such as Delete in Thumbs against Delete in Search,
  // or keypad 0 against the row's 0, so a rule that widens or narrows shows up.
  const Case cases[] = {
      {Qt::Key_Escape, shift, KeyFocus::Search, false, "StopJob"},
      {Qt::Key_F9, alt, KeyFocus::Preview, false, "m_CtlShowFolder"},
      {Qt::Key_F2, none, KeyFocus::Tree, false, "m_FileRename"},
      {Qt::Key_R, ctrl, KeyFocus::Search, false, "m_FileRename"},
      {Qt::Key_R, ctrlShift, KeyFocus::List, false, ""},
      {Qt::Key_I, ctrl, KeyFocus::Thumbs, false, "m_ImgInfo"},
      {Qt::Key_Delete, none, KeyFocus::Thumbs, false, "m_FileDelete"},
      {Qt::Key_Delete, none, KeyFocus::Search, false, ""},
      {Qt::Key_Backspace, none, KeyFocus::List, false, "ClearPreview"},
      {Qt::Key_Backspace, none, KeyFocus::Search, false, ""},
      {Qt::Key_Plus, shift, KeyFocus::List, false, "ZoomIn"},
      {Qt::Key_Plus, ctrl, KeyFocus::List, false, ""},
      {Qt::Key_Equal, none, KeyFocus::Preview, false, "ZoomIn"},
      {Qt::Key_Minus, none, KeyFocus::Search, false, ""},
      {Qt::Key_3, ctrl, KeyFocus::List, false, "ZoomDigit"},
      {Qt::Key_6, none, KeyFocus::List, false, ""},
      {Qt::Key_3, none, KeyFocus::Tree, false, ""},
      {Qt::Key_Return, none, KeyFocus::Search, false, "Search"},
      {Qt::Key_Enter, none, KeyFocus::PathBox, true, "FolderHistory"},
      {Qt::Key_Return, none, KeyFocus::Tree, false, "OpenViewer"},
      {Qt::Key_Return, alt, KeyFocus::Search, false, "OpenWithSystem"},
      {Qt::Key_Down, shift, KeyFocus::PathBox, false, "FolderHistory"},
      {Qt::Key_Down, none, KeyFocus::List, false, ""},
      {Qt::Key_Space, none, KeyFocus::Preview, false, "NextImage"},
      {Qt::Key_0, none, KeyFocus::Preview, true, "NextImage"},
      {Qt::Key_0, none, KeyFocus::Preview, false, ""},
      {Qt::Key_PageUp, none, KeyFocus::Preview, false, "PreviousImage"},
      {Qt::Key_PageUp, none, KeyFocus::List, false, ""},
      {Qt::Key_Tab, shift, KeyFocus::Other, false, "PaneIndicator"},
  };
  for (const Case& c : cases) {
    // KeyPress takes key, mods, keypad and focus in that order, which is not the order of Case's
    // fields.
    const KeyPress press{c.key, c.mods, c.keypad, c.focus};
    EXPECT_EQ(commandOf(press), c.command)
        << "key " << c.key << " mods " << c.mods << " focus " << int(c.focus);
  }
}

TEST(CommandTable, NoKeyPressBelongsToTwoCommands) {
  std::set<int> keys;
  // A shortcut stands for the keys from key to lastKey inclusive, or key alone when lastKey is 0;
  // a key of 0 adds nothing.
  const auto collect = [&](const Shortcuts& shortcuts) {
    for (const Shortcut& s : shortcuts)
      for (int k = s.key; s.key != 0 && k <= (s.lastKey != 0 ? s.lastKey : s.key); ++k)
        keys.insert(k);
  };
  for (const MenuCommand& c : kCommands) collect(c.keys);
  for (const WindowCommand& c : kWindowCommands) collect(c.keys);
  // Guards the sweep below: had collecting found few keys, the check would pass having tried
  // almost nothing.
  ASSERT_GT(keys.size(), 40u);
  // Every gathered key is tried with each mods value from 0 to 7, each focus of kFocuses and both
  // keypad settings.
  for (int key : keys)
    for (unsigned mods = 0; mods < 8; ++mods)
      for (KeyFocus focus : kFocuses)
        for (bool keypad : {false, true}) {
          const KeyPress press{key, mods, keypad, focus};
          int claims = 0;
          for (const MenuCommand& c : kCommands)
            claims += commandForKey(std::array{c}, press) != nullptr;
          for (const WindowCommand& c : kWindowCommands)
            claims += commandForKey(std::array{c}, press) != nullptr;
          EXPECT_LE(claims, 1) << "key " << key << " mods " << mods << " focus " << int(focus)
                               << ": " << commandOf(press);
        }
}

TEST(CommandTable, EnablingRulesHoldOverTheWindowsState) {
  struct Case {
    CommandState state;
    bool always, files, image, preview;
  };
  // In the last case the second flag is set but nothing is listed, and ImageShown is expected
  // false there, so it needs files listed as well; only PreviewShown holds.
  const Case cases[] = {
      {{false, false, false}, true, false, false, false},
      {{true, false, false}, true, true, false, false},
      {{true, true, false}, true, true, true, false},
      {{false, true, true}, true, false, false, true},  // an image left over from no listing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(enabledBy(Enabling::Always, c.state), c.always);
    EXPECT_EQ(enabledBy(Enabling::FilesListed, c.state), c.files);
    EXPECT_EQ(enabledBy(Enabling::ImageShown, c.state), c.image);
    EXPECT_EQ(enabledBy(Enabling::PreviewShown, c.state), c.preview);
  }
}

TEST(CommandTable, MenusAndBandButtonsNameCommandsOfTheTable) {
  std::set<std::string_view> menuCommands, windowCommands;
  // insert(...).second is false for a duplicate, so a key or name used twice in its table fails
  // here.
  for (const MenuCommand& c : kCommands) EXPECT_TRUE(menuCommands.insert(c.key).second) << c.key;
  for (const WindowCommand& c : kWindowCommands)
    EXPECT_TRUE(windowCommands.insert(c.name).second) << c.name;
  const auto check = [&](auto menu) {
    for (std::string_view e : menu) {
      // "-" entries are skipped as separators, and "m_ImgFit" is skipped too, so it need not be a
      // key of kCommands.
      if (e == "-" || e == "m_ImgFit") continue;
      EXPECT_TRUE(menuCommands.count(e)) << e;
    }
  };
  check(kFileMenu);
  check(kEditMenu);
  check(kControlsMenu);
  check(kImageFitMenu);
  check(kHelpMenu);
  check(kFolderMenu);
  std::set<int> buttons;
  for (const BandButton& b : kBandButtons) {
    EXPECT_TRUE(windowCommands.count(b.command)) << b.command;
    // Each band button needs an index from 0 to 7, and no two buttons may share one.
    EXPECT_TRUE(b.index >= 0 && b.index < 8 && buttons.insert(b.index).second) << b.index;
  }
}

}  // namespace
}  // namespace corvane8
