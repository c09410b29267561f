/*
 * Makes one QAction per entry of kCommands, named by its key and owned by the window, then lets
 * the window give them work, build its menus from key lists and switch them on by rule. A command
 * comes on only once it has work through handle and its Enabling rule holds for the current state:
 * files listed, image shown and preview checked. Key presses are routed in turn: a menu command's
 * key, then a window command's key through run, then the kept keys. The constructor must run
 * before handle, buildMenus or refresh look up actions.
 */
#include "mainwin/command_set.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace corvane8 {

namespace {

QString fromKey(std::string_view key) {
  // The size is passed, so the string_view need not end in a null; its bytes are read as Latin-1.
  return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

}  // namespace

CommandSet::CommandSet(QWidget* owner, std::function<bool()> imageShown)
    : owner_(owner), imageShown_(std::move(imageShown)) {
  for (const MenuCommand& c : kCommands) {
    auto* a = new QAction(fromKey(c.caption), owner_);
    const QString key = fromKey(c.key);
    a->setObjectName(key);
    a->setCheckable(c.checkable);
    if (!c.group.empty()) a->setProperty("group", fromKey(c.group));
    actions_[key] = a;
  }
}

QAction* CommandSet::command(const QString& key) const {
  const auto it = actions_.find(key);
  return it == actions_.end() ? nullptr : it->second;
}

bool CommandSet::isChecked(const char* key) const {
  const QAction* a = command(QString::fromLatin1(key));
  return a && a->isChecked();
}

void CommandSet::handle(const char* key, std::function<void()> work) {
  QAction* a = command(QString::fromLatin1(key));
  // Recording the key is what lets refresh and enableHandled turn the action on; an action never
  // given work stays disabled.
  handled_.insert(a->objectName());
  QObject::connect(a, &QAction::triggered, owner_, std::move(work));
}

void CommandSet::setKeyWork(std::string_view key, std::function<void()> work) {
  keyWork_[key] = std::move(work);
}

void CommandSet::bind(std::string_view name, Handler handler) {
  handlers_[name] = std::move(handler);
}

void CommandSet::buildMenus() {
  const auto build = [this](const QString& name, const QString& title, auto entries) {
    auto* m = new QMenu(title, owner_);
    m->setObjectName(name);
    for (std::string_view e : entries) {
      if (e == "-") {
        m->addSeparator();
      } else if (e == "m_ImgFit") {
        QMenu* sub = m->addMenu(QStringLiteral("    Image Fit"));
        sub->setObjectName(QStringLiteral("m_ImgFit"));
        for (std::string_view f : kImageFitMenu) sub->addAction(command(fromKey(f)));
      } else {
        m->addAction(command(fromKey(e)));
      }
    }
    return m;
  };
  file_ = build(QStringLiteral("m_RClick"), QStringLiteral("&File"), kFileMenu);
  edit_ = build(QStringLiteral("m_Edit"), QStringLiteral("&Edit"), kEditMenu);
  controls_ = build(QStringLiteral("m_CtlShow"), QStringLiteral("Controls"), kControlsMenu);
  help_ = build(QStringLiteral("m_Help"), QStringLiteral("Help"), kHelpMenu);
  folder_ = build(QStringLiteral("m_Folder"), QStringLiteral("File Control"), kFolderMenu);
}

CommandState CommandSet::state() const {
  CommandState s;
  s.filesListed = filesListed_;
  // The image state is asked of the window each time, not kept here.
  s.imageShown = imageShown_();
  s.previewShown = isChecked("m_CtlShowPreview");
  return s;
}

void CommandSet::refresh(const std::function<bool(Enabling)>& which) {
  const CommandState now = state();
  for (const MenuCommand& c : kCommands) {
    if (!which(c.enabling)) continue;
    QAction* a = command(fromKey(c.key));
    // Both must hold: an action with work whose rule fails, or a rule met with no work, stays off.
    a->setEnabled(handled(a->objectName()) && enabledBy(c.enabling, now));
  }
}

void CommandSet::enableFileCommands(bool enable) {
  filesListed_ = enable;
  for (const MenuCommand& c : kCommands)
    if (c.enabling != Enabling::Always) command(fromKey(c.key))->setVisible(true);
  refresh([](Enabling rule) { return rule != Enabling::Always; });
  command(QStringLiteral("m_TagImage"))->setText(QStringLiteral("Tag image"));
}

void CommandSet::enableHandled(const char* key, bool enable) {
  QAction* a = command(QString::fromLatin1(key));
  a->setEnabled(enable && handled(a->objectName()));
}

bool CommandSet::run(std::string_view name, const Context& context) {
  const auto entry = std::find_if(kWindowCommands.begin(), kWindowCommands.end(),
                                  [name](const WindowCommand& c) { return c.name == name; });
  const auto handler = handlers_.find(name);
  // An unknown name or one with no bound handler is refused, so the caller lets the key go on.
  if (entry == kWindowCommands.end() || handler == handlers_.end()) return false;
  if (!enabledBy(entry->enabling, state())) return false;
  handler->second(context);
  // True means the key was taken; a command marked keyGoesOn runs and still lets the key pass.
  return !entry->keyGoesOn;
}

bool CommandSet::runKey(const KeyPress& press, QObject* target) {
  if (const MenuCommand* c = commandForKey(kCommands, press)) {
    // A menu command's key belongs to the window even while the command is disabled.
    QAction* a = command(fromKey(c->key));
    if (a->isEnabled()) {
      const auto own = keyWork_.find(c->key);
      if (own != keyWork_.end())
        own->second();
      else
        a->trigger();
    }
    // The key is taken whether or not the command ran, so a disabled command's key never reaches
    // the focused control.
    return true;
  }
  if (const WindowCommand* c = commandForKey(kWindowCommands, press))
    return run(c->name, {press.key, target, QPoint()});
  // Kept keys are claimed with no work, so they stop at the window.
  return std::any_of(kKeptKeys.begin(), kKeptKeys.end(),
                     [&](const Shortcut& s) { return matches(s, press); });
}

}  // namespace corvane8
