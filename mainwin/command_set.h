#pragma once
// The window's commands as live objects: an action for each menu command of the table, the menus
// built from the tables, the handlers of the window's own commands, and the enabling rules applied
// to them. The window binds the work; its keys and band buttons run the commands through here.

#include "mainwin/commands.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <map>
#include <set>
#include <string_view>

class QAction;
class QMenu;
class QWidget;

namespace corvane8 {

class CommandSet {
 public:
  struct Context {
    int key = 0;                // the key that ran it
    QObject* target = nullptr;  // the control that had the key, or the band button
    QPoint at;                  // where the band button was pressed
  };
  using Handler = std::function<void(const Context&)>;

  // The actions and menus are the owner's children; `imageShown` tells whether a rendered image
  // is shown, for the rules that need one.
  CommandSet(QWidget* owner, std::function<bool()> imageShown);

  QAction* command(const QString& key) const;
  bool isChecked(const char* key) const;
  bool handled(const QString& key) const { return handled_.count(key) > 0; }
  // Connects a menu command to its work; only commands with their work are ever enabled.
  void handle(const char* key, std::function<void()> work);
  // A key of a menu command that does `work` instead of triggering the action.
  void setKeyWork(std::string_view key, std::function<void()> work);
  // The work of a window command (kWindowCommands).
  void bind(std::string_view name, Handler handler);
  // Builds the menus of the tables from the actions.
  void buildMenus();
  QMenu* fileMenu() const { return file_; }
  QMenu* editMenu() const { return edit_; }
  QMenu* controlsMenu() const { return controls_; }
  QMenu* helpMenu() const { return help_; }
  QMenu* folderMenu() const { return folder_; }

  CommandState state() const;
  // Sets the enabled state of the menu commands whose rule `which` picks: enabled when the rule
  // holds and the command's work is in this build.
  void refresh(const std::function<bool(Enabling)>& which);
  // The files of a folder are listed (or not): the commands that need them follow.
  void enableFileCommands(bool enable);
  // Enables a command only when its work is in this build.
  void enableHandled(const char* key, bool enable = true);
  // True when the command took the key (or the button's press).
  bool run(std::string_view name, const Context& context);
  bool runKey(const KeyPress& press, QObject* target);

 private:
  QWidget* owner_;
  std::function<bool()> imageShown_;
  std::map<QString, QAction*> actions_;
  std::set<QString> handled_;  // commands with their work in this build
  std::map<std::string_view, Handler> handlers_;
  std::map<std::string_view, std::function<void()>> keyWork_;  // a key that acts unlike its action
  bool filesListed_ = false;
  QMenu* file_ = nullptr;
  QMenu* edit_ = nullptr;
  QMenu* controls_ = nullptr;
  QMenu* help_ = nullptr;
  QMenu* folder_ = nullptr;
};

}  // namespace corvane8
