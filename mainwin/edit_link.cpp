/*
 * Links the crop and adjustment dialogs, the saver, the clipboard copy, printing and scanning to
 * the file list, the preview and the viewer. bindCommands registers the command handlers and makes
 * the print and scan links, and crop() and adjustments() make their dialogs on first use. The
 * state they all share is the preview surface's source picture, hSourceDib. Save, copy and crop
 * read it, showWhole puts an adjusted picture in its place, and imageShown, after each showing,
 * decides whether the adjustments start over and opens a crop that was waiting for its picture.
 */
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

#include "mainwin/frm_zoom.h"
#include "viewer/fit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QThreadPool>

#include <algorithm>

namespace corvane8 {

// saver_ reads parts_.settings from the member, not from the moved-from argument; this holds
// because parts_ is declared, and so built, before saver_. The clipboard's failure callback runs
// later, after copyToClipboard has returned, so it names copyingPath_ rather than a value captured
// now.
EditLink::EditLink(Parts parts, QWidget* owner)
    : parts_(std::move(parts)),
      owner_(owner),
      saver_(*this, parts_.settings),
      adjuster_(*this),
      dialog_([](QWidget* w) { return fileDialogAsker(w); }),
      clipboard_(std::make_unique<SystemClipboard>([this](const QString& reason) {
        // The copy was made ready after the command returned; the clipboard keeps what it held.
        QMessageBox::warning(owner_, QString::fromLatin1(kAppTitle),
                             QStringLiteral("The image of %1 could not be put on the clipboard: %2")
                                 .arg(copyingPath_, reason));
      })),
      starter_(std::make_unique<DetachedStarter>()) {}

// Both dialogs are held by QPointer: if Qt has already destroyed one, its pointer reads null and
// the delete does nothing.
EditLink::~EditLink() {
  delete crop_.data();
  delete adjustments_.data();
}

// The print and scan links are made here, not in the constructor, so print() and scan()
// dereference null until this has run. Only crop and effects are enabled here.
void EditLink::bindCommands() {
  CommandSet& c = parts_.commands;
  c.handle("m_EditCrop", [this] { Synch_Image(); });
  c.handle("m_EditEffect", [this] { ShowAdjustments(); });
  c.handle("m_FileSave",
           [this] { saver_.SaveCurrentImage(false, pictureToSave(), dialog_(owner_)); });
  c.handle("m_FileSaveAs",
           [this] { saver_.SaveCurrentImage(true, pictureToSave(), dialog_(owner_)); });
  c.handle("m_FileCopy", [this] { copyToClipboard(); });
  c.enableHandled("m_EditCrop");
  c.enableHandled("m_EditEffect");
  print_ = std::make_unique<PrintLink>([this] { return shownOrSelectedPath(); }, parts_.settings,
                                       owner_);
  print_->bindCommands(c);
  // The scan link saves through this saver and asks for paths through dialog_, so a dialog set by
  // setSaveDialog also reaches scanning.
  scan_ = std::make_unique<ScanLink>(c, saver_, owner_, [this](QWidget* w) { return dialog_(w); });
  scan_->bindCommands();
}

Frm_Crop& EditLink::crop() {
  if (!crop_) crop_ = new Frm_Crop(*this, parts_.settings, owner_);
  return *crop_;
}

// The first callback gives the focus back to the main window; the second passes F1 on to the
// window's FileMenu command.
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

// shownPictureHandle is 0 when no picture is decoded, so losing the picture also counts as a new
// one. A reset goes through the dialog's sliders when the dialog exists, and straight to the
// adjuster otherwise.
void EditLink::imageShown() {
  if (!adjuster_.holds(shownPictureHandle())) {
    if (adjustments_)
      adjustments_->resetSliders();
    else
      adjuster_.imageShown();
  }
  if (cropWaiting_) {
    cropWaiting_ = false;
    if (shownPicture().isNull())
      inform(kCropErrorMessage);  // the picture could not be decoded
    else
      Synch_Image();
  }
}

// Called again from imageShown once a waiting crop's picture is in; a call with nothing shown does
// nothing and sets no wait.
void EditLink::Synch_Image() {
  const DisplaySurface& s = parts_.preview.surface();
  if (!s.hasSurface()) return;  // no image is shown
  if (s.hSourceDib.isNull() || parts_.preview.sourceTagRow() != parts_.browse.CurSelItem) {
    // The selected row's picture is not shown yet (a click waits for its timer, a decode runs):
    // the dialog opens with it once it is in, never with the picture it replaces.
    cropWaiting_ = true;
    return;
  }
  // The dialog shows and cuts the whole picture, whatever part of it the preview holds.
  const Dib& whole = s.hSourceDib;
  // Example: a picture 10 times wider than it is high, fitted to the area, can come out 0 pixels
  // high; std::max keeps at least 1 pixel on each side for stretchedImage.
  int w = 0, h = 0;
  ComputeFit(FitMode::Auto, whole.width(), whole.height(), CropModel::kAreaWidth,
             CropModel::kAreaHeight, w, h);
  const QImage picture = stretchedImage(whole, std::max(w, 1), std::max(h, 1));
  // The dialog gets the scaled picture to show, and the full-size Dib with its size to cut from.
  crop().Synch_Image(picture,
                     ShownImage{shownImagePath(), whole, QSize(whole.width(), whole.height())});
}

void EditLink::ShowAdjustments() {
  // The panel only opens while the preview is shown; picBase's rectangle, in screen coordinates,
  // lets the dialog place itself beside the picture.
  if (!parts_.commands.isChecked("m_CtlShowPreview") || !parts_.picBase) return;
  const QRect base(parts_.picBase->mapToGlobal(QPoint(0, 0)), parts_.picBase->size());
  adjustments().showBeside(base);
}

void EditLink::copyToClipboard() {
  // Kept in a member because a clipboard failure is reported after this returns, and the warning
  // names this path.
  copyingPath_ = shownOrSelectedPath();
  if (copyingPath_.isEmpty()) return;
  // The whole picture shown, with its changes, when it is that file's; else the file is read.
  const DisplaySurface& s = parts_.preview.surface();
  const bool shown = copyingPath_ == shownImagePath() && !s.hSourceDib.isNull();
  CopyToClipboard(copyingPath_, parts_.settings, *clipboard_, *starter_,
                  shown ? &s.hSourceDib : nullptr);
}

QString EditLink::shownOrSelectedPath() const {
  // The picture the user sees is the one they mean, whatever row the list now has selected.
  QString path = shownImagePath();
  // CurSelItem is -1 when no row is selected; then the path stays empty and the caller does
  // nothing.
  if (path.isEmpty() && parts_.browse.CurSelItem >= 0)
    path = parts_.browse.pathOfModelRow(parts_.browse.CurSelItem);
  return path;
}

// ---- SaveHost ----

QString EditLink::currentFolder() const {
  // FolderX holds the native bytes of the path; decodeName turns them into a QString.
  return QFile::decodeName(QByteArray::fromStdString(parts_.browse.listing().FolderX));
}

QString EditLink::shownImagePath() const { return parts_.preview.shownPath(); }

bool EditLink::askOverwrite(const QString& path) {
  // A replaced question, as set by setOverwriteQuestion, is asked instead of the box.
  if (overwrite_) return overwrite_(path);
  return QMessageBox::question(owner_, QStringLiteral("File exist"),
                               QStringLiteral("File already exist, overwrite existing file"),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void EditLink::updateFolderTotals(bool before) {
  // The saver calls this with true before it writes and with false after; only the call made after
  // sets panel 3.
  const QString panel = parts_.browse.listing().UpdateFolderTotals(before);
  if (!before && parts_.setPanelText) parts_.setPanelText(3, panel);
}

void EditLink::listFile(const QString& name) {
  parts_.browse.listing().AddListedFile(QFile::encodeName(name).toStdString());
}

void EditLink::listNewImage(const QString& name, bool select) {
  // The position is taken as one-based: 0 selects nothing, and position 1 is model row 0, which is
  // then mapped to its row in the list as sorted. After any new image the list leaves multi-select
  // and MakeThumbs runs.
  const int position = parts_.browse.listing().AddListedFile(QFile::encodeName(name).toStdString());
  if (position > 0 && select) parts_.browse.clickRow(parts_.browse.listRowOfModelRow(position - 1));
  parts_.browse.setMultiSelect(false);
  parts_.commands.run("MakeThumbs", {});
}

void EditLink::saveFailed(const QString& path, const QString& reason) {
  const QString text =
      QStringLiteral("%1 could not be written.\n%2\nThe picture shown is not saved.")
          .arg(QDir::toNativeSeparators(path), reason);
  if (warn_) {
    warn_(text);
    return;
  }
  QMessageBox::warning(owner_, QStringLiteral("Corvane8"), text);
}

void EditLink::shownFileReplaced() {
  // The cached source is dropped, so renderAfresh decodes the file as it now is on disk.
  parts_.preview.surface().ReleaseSource();
  parts_.renderAfresh();
}

// ---- AdjustHost ----

const Dib& EditLink::shownPicture() const { return parts_.preview.surface().hSourceDib; }

std::uint64_t EditLink::shownPictureHandle() const {
  const DisplaySurface& s = parts_.preview.surface();
  // 0 stands for no picture, which imageShown compares against adjuster_.holds.
  return s.hSourceDib.isNull() ? 0 : s.sourceHandle;
}

void EditLink::showWhole(Dib whole, bool recentre) {
  DisplaySurface& s = parts_.preview.surface();
  // The picture takes the decoded one's place, under the same handle: it is still the shown
  // file's, and every later render (a zoom, a fit, the viewer) shows it with its changes.
  s.hSourceDib = std::move(whole);
  // The viewer, when open, takes precedence over the preview box; with neither shown the new
  // picture is kept and nothing is drawn.
  QWidget* pane = parts_.viewer.viewerOpen() ? static_cast<QWidget*>(&parts_.viewer.viewer())
                                             : parts_.preview.box();
  if (!pane) return;
  // Pan and rendered size are taken before RenderFitted, so that they can be compared with the new
  // render and the pan put back.
  const ViewRectangle pan = s.ViewRect;
  const QSize before(s.ImageW, s.ImageH);
  if (!s.RenderFitted(QString(), pane->width(), pane->height(), parts_.preview.fit(),
                      parts_.preview.zoom(), parts_.settings))
    return;
  // Example: a change that keeps an 800x600 render at 800x600 keeps the user's pan; one that makes
  // it 600x800 centres the view, as does recentre.
  if (recentre || QSize(s.ImageW, s.ImageH) != before)
    s.CentreView();
  else
    s.ViewRect = pan;
  repaintShown();
}

void EditLink::repaintShown() {
  if (parts_.viewer.viewerOpen())
    parts_.viewer.viewer().ViewerDraw(0, 0, Frm_Zoom::DrawMode::Full);
  else
    parts_.preview.RepaintPreview(0, 0);
}

void EditLink::applyToFile() { saver_.SaveCurrentImage(false, pictureToSave(), dialog_(owner_)); }

// work runs on a pool thread and done runs later on the main thread, through a queued call on
// qApp, and only while the owner widget still exists, which the QPointer checks.
void EditLink::runWork(std::function<void()> work, std::function<void()> done) {
  QPointer<QWidget> owner(owner_);
  auto finish = std::make_shared<std::function<void()>>(std::move(done));
  QThreadPool::globalInstance()->start([owner, work = std::move(work), finish] {
    work();
    QMetaObject::invokeMethod(
        qApp,
        [owner, finish] {
          if (owner) (*finish)();
        },
        Qt::QueuedConnection);
  });
}

ShownPicture EditLink::pictureToSave() const {
  const DisplaySurface& s = parts_.preview.surface();
  // The adjuster's changed() state goes with the picture, so the saver knows whether the picture
  // differs from the file.
  return ShownPicture{s.hSourceDib, adjuster_.changed()};
}

// ---- CropHost ----

void EditLink::inform(const QString& text) {
  // A replaced sink takes the text instead of a box; otherwise the box belongs to the crop dialog
  // when it exists.
  if (inform_) {
    inform_(text);
    return;
  }
  QMessageBox::information(crop_ ? static_cast<QWidget*>(crop_.data()) : owner_,
                           QStringLiteral("Multi Crop"), text);
}

bool EditLink::saveCroppedArea(const Dib& area) {
  // The save dialog is owned by the crop dialog when there is one, so it opens over it.
  return saver_.SaveNewImage(area, false, NewImageKind::Crop,
                             dialog_(crop_ ? static_cast<QWidget*>(crop_.data()) : owner_));
}

}  // namespace corvane8
