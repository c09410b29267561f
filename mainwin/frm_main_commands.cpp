// The main window's commands: the actions of the menus and their handlers, the window's own
// commands run by keys and band buttons, and the enabling rules that hold them back.

#include "mainwin/frm_main.h"

#include "base/thread_globals.h"
#include "browser/dir_tree.h"
#include "mainwin/commands.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"
#include "viewer/fit.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>
#include <QTreeWidget>

namespace corvane8 {

namespace {

QString fromKey(std::string_view key) {
  return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

QPoint below(QObject* target) {
  const auto* w = qobject_cast<QWidget*>(target);
  return w ? w->mapToGlobal(QPoint(0, w->height())) : QCursor::pos();
}

}  // namespace

QAction* Frm_Main::command(const QString& key) const {
  const auto it = commands_.find(key);
  return it == commands_.end() ? nullptr : it->second;
}

void Frm_Main::buildCommands() {
  for (const CommandSpec& c : kCommands) {
    auto* a = new QAction(
        QString::fromLatin1(c.caption.data(), static_cast<qsizetype>(c.caption.size())), this);
    const QString key = QString::fromLatin1(c.key.data(), static_cast<qsizetype>(c.key.size()));
    a->setObjectName(key);
    a->setCheckable(c.checkable);
    if (!c.group.empty())
      a->setProperty("group",
                     QString::fromLatin1(c.group.data(), static_cast<qsizetype>(c.group.size())));
    commands_[key] = a;
  }
  const auto handle = [this](const char* key, auto fn) {
    QAction* a = command(QString::fromLatin1(key));
    handledCommands_.insert(a->objectName());
    connect(a, &QAction::triggered, this, fn);
  };
  handle("m_CtlShowFolder", [this] { ArrangePanes(2); });
  handle("m_CtlShowPreview", [this] { ArrangePanes(3); });
  handle("m_CtlShowThumb", [this] { ArrangePanes(4); });
  auto* fit = new QActionGroup(this);
  fit->setObjectName(QStringLiteral("ImgFit"));
  const std::pair<const char*, const char*> fits[] = {{"m_ImgFitN", "FitNormal"},
                                                      {"m_ImgFitA", "FitAuto"},
                                                      {"m_ImgFitW", "FitWidth"},
                                                      {"m_ImgFitH", "FitHeight"}};
  for (const auto& [key, type] : fits) {
    const QString t = QString::fromLatin1(type);
    fit->addAction(command(QString::fromLatin1(key)));
    handle(key, [this, t] {
      preview_->setFit(t);
      if (command(QStringLiteral("m_CtlShowPreview"))->isChecked() && Pic_Image->isVisible()) {
        const int current = browse_->currentListRow();
        if (current >= 0) browse_->clickRow(current);
      }
    });
  }
  handle("m_Exit", [this] { close(); });
  handle("m_FileEdit", [this] { openSelectedWithSystem(); });
  handle("m_SlideShow", [this] { openViewerFromEnter(); });
  handle("m_ImgInfo", [this] { runImageInfo(); });
  // Ctrl+I runs the image information as it stands, without toggling the check.
  commandKeys_["m_ImgInfo"] = [this] { runImageInfo(); };
  handle("m_HelpContents", [this] { openHelp(); });
  handle("m_HelpAbout", [this] {
    QMessageBox::about(this, QStringLiteral("About Corvane8"),
                       QStringLiteral("Corvane8\n") + versionLine(globals_.OsName));
  });

  refreshCommands([](Enabling) { return true; });
  bindWindowCommands();

  const auto build = [this](const QString& name, const QString& title, auto entries) {
    auto* m = new QMenu(title, this);
    m->setObjectName(name);
    for (std::string_view e : entries) {
      if (e == "-") {
        m->addSeparator();
      } else if (e == "m_ImgFit") {
        QMenu* sub = m->addMenu(QStringLiteral("    Image Fit"));
        sub->setObjectName(QStringLiteral("m_ImgFit"));
        for (std::string_view f : kImageFitMenu)
          sub->addAction(command(QString::fromLatin1(f.data(), static_cast<qsizetype>(f.size()))));
      } else {
        m->addAction(command(QString::fromLatin1(e.data(), static_cast<qsizetype>(e.size()))));
      }
    }
    return m;
  };
  menuFile_ = build(QStringLiteral("m_RClick"), QStringLiteral("&File"), kFileMenu);
  menuEdit_ = build(QStringLiteral("m_Edit"), QStringLiteral("&Edit"), kEditMenu);
  menuControls_ = build(QStringLiteral("m_CtlShow"), QStringLiteral("Controls"), kControlsMenu);
  menuHelp_ = build(QStringLiteral("m_Help"), QStringLiteral("Help"), kHelpMenu);
  menuFolder_ = build(QStringLiteral("m_Folder"), QStringLiteral("File Control"), kFolderMenu);
}

void Frm_Main::bindWindowCommands() {
  const auto bind = [this](std::string_view name, WindowHandler handler) {
    windowCommands_[name] = std::move(handler);
  };
  bind("StopJob", [this](const CommandContext&) {
    thumbPane_->abortJob();
    StatusBar1->update();
  });
  bind("FileMenu", [this](const CommandContext& c) {
    for (const char* k : {"m_Scan", "m_Exit", "m_ImgInfo"})
      command(QString::fromLatin1(k))->setVisible(true);
    // Save and Save As need a rendered image.
    refreshCommands([](Enabling rule) { return rule == Enabling::ImageShown; });
    if (!qobject_cast<ImageButton*>(c.target)) {
      menuFile_->popup(QCursor::pos());
      return;
    }
    const QPoint at = below(c.target);
    // Near the bottom of the screen the menu opens upwards; the pointer steps aside first.
    const QScreen* scr = screen();
    if (scr && scr->geometry().bottom() - at.y() < 400)
      QCursor::setPos(at.x() - 4, QCursor::pos().y());
    menuFile_->popup(at);
  });
  bind("EditMenu", [this](const CommandContext& c) { menuEdit_->popup(below(c.target)); });
  bind("ControlsMenu", [this](const CommandContext& c) { menuControls_->popup(below(c.target)); });
  bind("HelpMenu", [this](const CommandContext& c) { menuHelp_->popup(below(c.target)); });
  bind("ListMenu", [this](const CommandContext&) { fileListMenu(QCursor::pos()); });
  bind("ReleaseWorker", [this](const CommandContext&) { thumbPane_->releaseWorker(); });
  bind("ListAgain", [this](const CommandContext&) {
    if (QTreeWidgetItem* node = folderTree()->currentItem()) browse_->nodeClick(node);
  });
  bind("MakeThumbs", [this](const CommandContext&) {
    if (isChecked("m_CtlShowThumb")) browse_->startThumbJob();
  });
  bind("PaneIndicator", [this](const CommandContext& c) { showPaneIndicator(c.target); });
  bind("ClearPreview", [this](const CommandContext&) {
    preview_->releasePreview();
    Pic_Image->clearCanvas();
  });
  bind("ZoomIn", [this](const CommandContext&) {
    if (isChecked("m_CtlShowPreview")) preview_->zoomIn();
  });
  bind("ZoomOut", [this](const CommandContext&) {
    if (isChecked("m_CtlShowPreview")) preview_->zoomOut();
  });
  bind("ZoomDigit",
       [this](const CommandContext& c) { preview_->zoomKey(zoomOfDigit(c.key - Qt::Key_0)); });
  // The zoom button zooms out left of its middle and in right of it.
  bind("ZoomButton", [this](const CommandContext& c) {
    const auto* b = qobject_cast<QWidget*>(c.target);
    if (!b || !isChecked("m_CtlShowPreview")) return;
    if (c.at.x() > b->width() / 2)
      preview_->zoomIn();
    else
      preview_->zoomOut();
  });
  bind("OpenWithSystem", [this](const CommandContext&) { openSelectedWithSystem(); });
  bind("Search", [this](const CommandContext&) { browse_->searchEnter(); });
  bind("FolderHistory", [this](const CommandContext&) { browse_->popUpFolderHistory(); });
  bind("OpenViewer", [this](const CommandContext&) { openViewerFromEnter(); });
  bind("NextImage", [this](const CommandContext&) { browse_->stepList(+1); });
  bind("PreviousImage", [this](const CommandContext&) { browse_->stepList(-1); });
}

CommandState Frm_Main::commandState() const {
  CommandState s;
  s.filesListed = filesListed_;
  s.imageShown = preview_->surface().hasSurface();
  s.previewShown = isChecked("m_CtlShowPreview");
  return s;
}

void Frm_Main::refreshCommands(const std::function<bool(Enabling)>& which) {
  const CommandState state = commandState();
  for (const CommandSpec& c : kCommands) {
    if (!which(c.enabling)) continue;
    QAction* a = command(fromKey(c.key));
    a->setEnabled(handledCommands_.count(a->objectName()) > 0 && enabledBy(c.enabling, state));
  }
}

void Frm_Main::EnableFileCommands(bool enable) {
  filesListed_ = enable;
  for (const CommandSpec& c : kCommands)
    if (c.enabling != Enabling::Always) command(fromKey(c.key))->setVisible(true);
  refreshCommands([](Enabling rule) { return rule != Enabling::Always; });
  command(QStringLiteral("m_TagImage"))->setText(QStringLiteral("Tag image"));
}

void Frm_Main::imageChanged() {
  refreshCommands([](Enabling rule) { return rule == Enabling::ImageShown; });
}

bool Frm_Main::runWindowCommand(std::string_view name, const CommandContext& context) {
  const auto spec = std::find_if(kWindowCommands.begin(), kWindowCommands.end(),
                                 [name](const WindowCommand& c) { return c.name == name; });
  const auto handler = windowCommands_.find(name);
  if (spec == kWindowCommands.end() || handler == windowCommands_.end()) return false;
  if (!enabledBy(spec->enabling, commandState())) return false;
  handler->second(context);
  return !spec->keyGoesOn;
}

bool Frm_Main::runKeyCommand(const KeyPress& press, QObject* target) {
  if (const CommandSpec* c = commandForKey(kCommands, press)) {
    // A menu command's key belongs to the window even while the command is disabled.
    QAction* a = command(fromKey(c->key));
    if (a->isEnabled()) {
      const auto own = commandKeys_.find(c->key);
      if (own != commandKeys_.end())
        own->second();
      else
        a->trigger();
    }
    return true;
  }
  if (const WindowCommand* c = commandForKey(kWindowCommands, press))
    return runWindowCommand(c->name, {press.key, target, QPoint()});
  return std::any_of(kKeptKeys.begin(), kKeptKeys.end(),
                     [&](const Shortcut& s) { return matches(s, press); });
}

}  // namespace corvane8
