// The main window's commands: the actions of the menus and their handlers, the window's own
// commands run by keys and band buttons, and the enabling rules that hold them back.

#include "mainwin/frm_main.h"

#include "base/thread_globals.h"
#include "browser/dir_tree.h"
#include "browser/frm_folder_dlg.h"
#include "mainwin/file_ops_link.h"
#include "mainwin/commands.h"
#include "mainwin/edit_link.h"
#include "mainwin/options_link.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"
#include "mainwin/tag_lists.h"
#include "viewer/fit.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>
#include <QTreeWidget>

namespace corvane8 {

namespace {

// Gives the global point at the target widget's bottom-left corner, so a menu popped there opens
// just under the button. If the target is not a widget, or is null, the current pointer position
// is used instead.
QPoint below(QObject* target) {
  const auto* w = qobject_cast<QWidget*>(target);
  return w ? w->mapToGlobal(QPoint(0, w->height())) : QCursor::pos();
}

}  // namespace

// Creates the command set, with a check on whether the preview holds a surface, before any handler
// is attached. It then attaches the menu handlers, re-checks the enabling rules, binds the
// window's named commands and only then builds the menus, so each menu is built from actions that
// already have their work.
void Frm_Main::buildCommands() {
  commandSet_ =
      std::make_unique<CommandSet>(this, [this] { return preview_->surface().hasSurface(); });
  const auto handle = [this](const char* key, std::function<void()> work) {
    commandSet_->handle(key, std::move(work));
  };
  handle("m_CtlShowFolder", [this] { panes_->ArrangePanes(Pane::Folder); });
  handle("m_CtlShowPreview", [this] { panes_->ArrangePanes(Pane::Preview); });
  handle("m_CtlShowThumb", [this] { panes_->ArrangePanes(Pane::Thumbs); });
  // The four fit actions share one group parented to the window, so the group is owned by the
  // window; a QActionGroup is exclusive by default, so checking one fit unchecks the other three.
  auto* fit = new QActionGroup(this);
  fit->setObjectName(QStringLiteral("ImgFit"));
  const std::pair<const char*, FitMode> fits[] = {{"m_ImgFitN", FitMode::Normal},
                                                  {"m_ImgFitA", FitMode::Auto},
                                                  {"m_ImgFitW", FitMode::Width},
                                                  {"m_ImgFitH", FitMode::Height}};
  for (const auto& [key, t] : fits) {
    fit->addAction(command(QString::fromLatin1(key)));
    // The init-capture copies the mode into the handler. After the fit changes, the current row is
    // clicked again, so an image already in a visible preview is shown with the new fit; with no
    // current row (-1) only the fit is stored.
    handle(key, [this, mode = t] {
      preview_->setFit(mode);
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
  commandSet_->setKeyWork("m_ImgInfo", [this] { runImageInfo(); });
  handle("m_FileDelete", [this] { files_->commands().DeleteSelectedFiles(); });
  using Folder = FileCommands::FolderKind;
  const std::pair<const char*, Folder> folderCommands[] = {{"m_FolderNew", Folder::New},
                                                           {"m_FolderMoveTo", Folder::Move},
                                                           {"m_FolderCopyTo", Folder::Copy},
                                                           {"m_FolderDelete", Folder::Delete},
                                                           {"m_FolderRename", Folder::Rename}};
  // Each folder command gets its own handler holding a copy of its kind; all five run through the
  // same FolderCommand entry.
  for (const auto& [key, kind] : folderCommands)
    handle(key, [this, k = kind] { files_->commands().FolderCommand(k); });
  handle("m_HelpContents", [this] { openHelp(); });
  handle("m_FileRename", [this] { fileOps().rename(); });
  handle("m_FileConvert", [this] { fileOps().convert(); });
  handle("m_ExportThumb", [this] { fileOps().exportThumbs(); });
  handle("m_HelpAbout", [this] {
    QMessageBox::about(this, QStringLiteral("About Corvane8"),
                       QStringLiteral("Corvane8\n") + versionLine(globals_.OsName));
  });

  // The predicate picks which enabling rules to re-check; accepting every rule re-checks every
  // command once before the window commands are bound.
  commandSet_->refresh([](Enabling) { return true; });
  bindWindowCommands();
  commandSet_->buildMenus();
}

// Binds the named commands that keys and band buttons run by name. Each handler receives a
// CommandContext and uses only what it needs from it: the target control, the key, or the point
// within the target.
void Frm_Main::bindWindowCommands() {
  const auto bind = [this](std::string_view name, CommandSet::Handler handler) {
    commandSet_->bind(name, std::move(handler));
  };
  bind("StopJob", [this](const CommandContext&) {
    thumbPane_->abortJob();
    StatusBar1->update();
  });
  // Scan and Exit are hidden while the file list's own menu runs, so they are shown again here.
  // The same menu then serves both uses.
  bind("FileMenu", [this](const CommandContext& c) {
    for (const char* k : {"m_Scan", "m_Exit", "m_ImgInfo"})
      command(QString::fromLatin1(k))->setVisible(true);
    // Save and Save As need a rendered image.
    commandSet_->refresh([](Enabling rule) { return rule == Enabling::ImageShown; });
    // When the command does not come from an image button, for example from a key, the menu opens
    // at the pointer instead of under a control.
    if (!qobject_cast<ImageButton*>(c.target)) {
      commandSet_->fileMenu()->popup(QCursor::pos());
      return;
    }
    const QPoint at = below(c.target);
    // Near the bottom of the screen the menu opens upwards; the pointer steps aside first.
    const QScreen* scr = screen();
    // Example: with the screen's bottom at y 1079 and the button's bottom at y 800, the gap is
    // 279, under 400, so the pointer moves to 4 px left of the button, keeping its own y.
    if (scr && scr->geometry().bottom() - at.y() < 400)
      QCursor::setPos(at.x() - 4, QCursor::pos().y());
    commandSet_->fileMenu()->popup(at);
  });
  bind("EditMenu",
       [this](const CommandContext& c) { commandSet_->editMenu()->popup(below(c.target)); });
  bind("ControlsMenu",
       [this](const CommandContext& c) { commandSet_->controlsMenu()->popup(below(c.target)); });
  bind("HelpMenu",
       [this](const CommandContext& c) { commandSet_->helpMenu()->popup(below(c.target)); });
  // Opens at the pointer; fileListMenu opens nothing when no list row is selected.
  bind("ListMenu", [this](const CommandContext&) { fileListMenu(QCursor::pos()); });
  bind("ReleaseWorker", [this](const CommandContext&) { thumbPane_->releaseWorker(); });
  // Lists the current tree node's folder again through the same path as clicking it; with no
  // current node, nothing happens.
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
  // Qt's digit keys are consecutive codes, so subtracting Qt::Key_0 gives the digit itself, e.g.
  // Key_5 gives 5 for zoomOfDigit.
  bind("ZoomDigit",
       [this](const CommandContext& c) { preview_->zoomKey(zoomOfDigit(c.key - Qt::Key_0)); });
  // The zoom button zooms out left of its middle and in right of it.
  bind("ZoomButton", [this](const CommandContext& c) {
    const auto* b = qobject_cast<QWidget*>(c.target);
    if (!b || !isChecked("m_CtlShowPreview")) return;
    // Example: on a 40 px wide button, a click at x 21 zooms in; at x 20 it zooms out, because 20
    // is not more than 20.
    if (c.at.x() > b->width() / 2)
      preview_->zoomIn();
    else
      preview_->zoomOut();
  });
  bind("OpenWithSystem", [this](const CommandContext&) { openSelectedWithSystem(); });
  bind("Search", [this](const CommandContext&) { browse_->searchEnter(); });
  bind("FolderHistory", [this](const CommandContext&) { browse_->popUpFolderHistory(); });
  bind("OpenViewer", [this](const CommandContext&) { openViewerFromEnter(); });
  bind("NextImage", [this](const CommandContext&) { browse_->stepList(ListStep::Next); });
  bind("PreviousImage", [this](const CommandContext&) { browse_->stepList(ListStep::Previous); });
  bind("Options", [this](const CommandContext&) { options_->open(this); });
  // Clears any target the folder menu left behind before the delete runs.
  bind("DeleteFolder", [this](const CommandContext&) {
    files_->commands().setCommandTarget(nullptr);
    files_->commands().FolderCommand(FileCommands::FolderKind::Delete);
  });
}

// The file operations are created on first use and reused afterwards. They hold references to the
// browsing side, the thumbnail pane and the command set, so all three must exist before the first
// call.
FileOpsLink& Frm_Main::fileOps() {
  if (!fileOps_)
    fileOps_ = std::make_unique<FileOpsLink>(
        this, *browse_, *thumbPane_, *commandSet_, globals_,
        [this](const QString&) {
          // The picker ignores the suggested path: it runs the folder dialog modally and turns its
          // SelectedPath into a QString with the local file-name encoding.
          Frm_FolderDlg& dialog = folderDialog();
          dialog.exec();
          return QFile::decodeName(QByteArray::fromStdString(dialog.SelectedPath));
        },
        [this](const std::string& from, const std::string& to) {
          // Keeps the tagged list in step when a file is renamed, so its tag follows the new name.
          tagLists_->tagged().rename(from, to);
        });
  return *fileOps_;
}

// Builds the file commands and gives them the window's services as callbacks: panel text, the
// folder dialog, whether thumbnails are shown, clearing for a new listing, the preview box and the
// thumbnail cache folder. The browsing side, thumbnail pane, preview, command set and viewer link
// must already exist.
void Frm_Main::buildFileCommands() {
  files_ = std::make_unique<FilesLink>(
      FilesLink::Window{this, [this](int panel, const QString& t) { setPanelText(panel, t); },
                        [this] {
                          folderDialog().exec();
                          return folderDialog().SelectedPath;
                        },
                        [this] { return isChecked("m_CtlShowThumb"); },
                        [this] { clearForListing(); }, Pic_Image,
                        [this] { return globals_.settings.CacheThumbsDir; }},
      *browse_, *thumbPane_, *preview_);
  // Lets the file commands react each time the folder menu closes.
  connect(commandSet_->folderMenu(), &QMenu::aboutToHide, this,
          [this] { files_->folderMenuClosed(); });
  viewerLink_->setDeleteFiles(
      [this](QWidget* owner) { return files_->commands().DeleteSelectedFiles(owner); });
}

// The edit link is told only when it exists; then only the commands whose rule is ImageShown are
// re-checked.
void Frm_Main::imageChanged() {
  if (editLink_) editLink_->imageShown();
  commandSet_->refresh([](Enabling rule) { return rule == Enabling::ImageShown; });
}

}  // namespace corvane8
