#include "mainwin/edit_link.h"

#include "browser/listing.h"
#include "editing/frm_crop.h"
#include "editing/frm_imgops.h"
#include "editing/save_dialog.h"
#include "mainwin/browse_pane.h"
#include "mainwin/command_set.h"
#include "mainwin/preview_pane.h"
#include "mainwin/print_link.h"
#include "mainwin/scan_link.h"
#include "mainwin/viewer_link.h"

#include <QFile>
#include <QMessageBox>

namespace corvane8 {

EditLink::EditLink(Parts parts, QWidget* owner)
    : parts_(std::move(parts)),
      owner_(owner),
      saver_(*this, parts_.settings),
      adjuster_(*this),
      dialog_([](QWidget* w) { return fileDialogAsker(w); }),
      clipboard_(std::make_unique<SystemClipboard>()),
      starter_(std::make_unique<DetachedStarter>()) {}

EditLink::~EditLink() {
  delete crop_.data();
  delete adjustments_.data();
}

void EditLink::bindCommands() {
  CommandSet& c = parts_.commands;
  c.handle("m_EditCrop", [this] { Synch_Image(); });
  c.handle("m_EditEffect", [this] { ShowAdjustments(); });
  c.handle("m_FileSave",
           [this] { saver_.SaveCurrentImage(false, adjuster_.log(), dialog_(owner_)); });
  c.handle("m_FileSaveAs",
           [this] { saver_.SaveCurrentImage(true, adjuster_.log(), dialog_(owner_)); });
  c.handle("m_FileCopy", [this] { copyToClipboard(); });
  c.enableHandled("m_EditCrop");
  c.enableHandled("m_EditEffect");
  print_ = std::make_unique<PrintLink>([this] { return shownOrSelectedPath(); }, parts_.settings,
                                       owner_);
  print_->bindCommands(c);
  scan_ = std::make_unique<ScanLink>(c, saver_, owner_, [this](QWidget* w) { return dialog_(w); });
  scan_->bindCommands();
}

Frm_Crop& EditLink::crop() {
  if (!crop_) crop_ = new Frm_Crop(*this, parts_.settings, owner_);
  return *crop_;
}

Frm_ImgOps& EditLink::adjustments() {
  if (!adjustments_) {
    adjustments_ = new Frm_ImgOps(
        adjuster_, owner_,
        [this] {
          owner_->activateWindow();
          owner_->setFocus();
        },
        [this] {
          parts_.commands.run("FileMenu", {Qt::Key_F1, owner_, {}});
        });
  }
  return *adjustments_;
}

void EditLink::imageShown() {
  if (adjustments_)
    adjustments_->resetSliders();
  else
    adjuster_.imageShown();
}

void EditLink::Synch_Image() {
  const DisplaySurface& s = parts_.preview.surface();
  // A surface that holds only part of a very large zoomed image cannot be shown whole here.
  if (!s.hasSurface() || s.partial) return;
  crop().Synch_Image(s.surface, ShownImage{shownImagePath(), adjuster_.log(), s.surface.size()});
}

void EditLink::ShowAdjustments() {
  if (!parts_.commands.isChecked("m_CtlShowPreview") || !parts_.picBase) return;
  const QRect base(parts_.picBase->mapToGlobal(QPoint(0, 0)), parts_.picBase->size());
  adjustments().showBeside(base);
}

void EditLink::copyToClipboard() {
  const QString path = shownOrSelectedPath();
  if (path.isEmpty()) return;
  CopyToClipboard(path, parts_.settings, *clipboard_, *starter_);
}

QString EditLink::shownOrSelectedPath() const {
  // The picture the user sees is the one they mean, whatever row the list now has selected.
  QString path = shownImagePath();
  if (path.isEmpty() && parts_.browse.CurSelItem >= 0)
    path = parts_.browse.pathOfModelRow(parts_.browse.CurSelItem);
  return path;
}

// ---- SaveHost ----

QString EditLink::currentFolder() const {
  return QFile::decodeName(QByteArray::fromStdString(parts_.browse.listing().FolderX));
}

QString EditLink::shownImagePath() const { return parts_.preview.shownPath(); }

bool EditLink::askOverwrite(const QString& path) {
  if (overwrite_) return overwrite_(path);
  return QMessageBox::question(owner_, QStringLiteral("File exist"),
                               QStringLiteral("File already exist, overwrite existing file"),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void EditLink::updateFolderTotals(bool before) {
  const QString panel = parts_.browse.listing().UpdateFolderTotals(before);
  if (!before && parts_.setPanelText) parts_.setPanelText(3, panel);
}

void EditLink::listFile(const QString& name) {
  parts_.browse.listing().AddListedFile(QFile::encodeName(name).toStdString());
}

void EditLink::listNewImage(const QString& name, bool select) {
  const int position = parts_.browse.listing().AddListedFile(QFile::encodeName(name).toStdString());
  if (position > 0 && select) parts_.browse.clickRow(parts_.browse.listRowOfModelRow(position - 1));
  parts_.browse.setMultiSelect(false);
  parts_.commands.run("MakeThumbs", {});
}

void EditLink::shownFileReplaced() {
  parts_.preview.surface().ReleaseSource();
  parts_.renderAfresh();
}

// ---- AdjustHost ----

DisplaySurface& EditLink::shownSurface() { return parts_.preview.surface(); }

void EditLink::repaintShown() {
  if (parts_.viewer.viewerOpen())
    parts_.viewer.viewer().ViewerDraw(0, 0, Frm_Zoom::DrawMode::Full);
  else
    parts_.preview.RepaintPreview(0, 0);
}

void EditLink::applyToFile(const EditLog& log) {
  saver_.SaveCurrentImage(false, log, dialog_(owner_));
}

// ---- CropHost ----

void EditLink::inform(const QString& text) {
  if (inform_) {
    inform_(text);
    return;
  }
  QMessageBox::information(crop_ ? static_cast<QWidget*>(crop_.data()) : owner_,
                           QStringLiteral("Multi Crop"), text);
}

bool EditLink::saveCroppedArea(const Dib& area) {
  return saver_.SaveNewImage(area, false, NewImageKind::Crop,
                             dialog_(crop_ ? static_cast<QWidget*>(crop_.data()) : owner_));
}

}  // namespace corvane8
