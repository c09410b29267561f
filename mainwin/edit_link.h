#pragma once
// The editing tools' link to the window's panes: it owns the crop and adjustment dialogs and the
// saver, binds their commands (crop, effects, save, save as, copy), and answers their hosts'
// questions from the file list, the preview, the viewer and the command set, so the window itself
// is none of their hosts.

#include "editing/clipboard_copy.h"
#include "editing/crop_session.h"
#include "editing/image_edits.h"
#include "editing/image_save.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace corvane8 {

class BrowsePane;
class CommandSet;
class Frm_Crop;
class Frm_ImgOps;
class PreviewPane;
class PrintLink;
class ScanLink;
class ViewerLink;

class EditLink : private SaveHost, private AdjustHost, private CropHost {
 public:
  struct Parts {
    BrowsePane& browse;
    PreviewPane& preview;
    ViewerLink& viewer;
    CommandSet& commands;
    const Settings& settings;
    QWidget* picBase;
    std::function<void(int, const QString&)> setPanelText;
    // The selected image rendered afresh from its cached source on the pane it is shown on.
    std::function<void()> renderAfresh;
  };
  EditLink(Parts parts, QWidget* owner);
  ~EditLink() override;

  // Binds m_EditCrop, m_EditEffect, m_FileSave, m_FileSaveAs and m_FileCopy, has the print
  // preview's link bind m_FilePrint, and m_Scan through the scan link, which saves through this
  // saver.
  void bindCommands();
  // An image was shown: a new picture starts the adjustments over; the same picture rendered
  // again (a zoom, a fit, the viewer) keeps its changes, which are in the picture it is shown from.
  void imageShown();

  Frm_Crop& crop();
  Frm_ImgOps& adjustments();
  ImageAdjuster& adjuster() { return adjuster_; }
  ImageSaver& saver() { return saver_; }
  PrintLink& print() { return *print_; }
  ScanLink& scan() { return *scan_; }

  // What tests replace: the save dialog (given its owner), the questions and messages, the
  // clipboard and the starter of the drawing program.
  void setSaveDialog(std::function<AskSavePath(QWidget*)> dialog) { dialog_ = std::move(dialog); }
  void setOverwriteQuestion(std::function<bool(const QString&)> ask) {
    overwrite_ = std::move(ask);
  }
  void setInformSink(std::function<void(const QString&)> sink) { inform_ = std::move(sink); }
  // Where a failed save is told (a warning box unless replaced).
  void setWarningSink(std::function<void(const QString&)> sink) { warn_ = std::move(sink); }
  void setClipboard(std::unique_ptr<ImageClipboard> c) { clipboard_ = std::move(c); }
  void setStarter(std::unique_ptr<ProgramStarter> s) { starter_ = std::move(s); }

  void Synch_Image();
  void ShowAdjustments();
  void copyToClipboard();

 private:
  // The shown picture's file, or the selected row's when no picture is shown.
  QString shownOrSelectedPath() const;
  // SaveHost
  QString currentFolder() const override;
  QString shownImagePath() const override;
  bool askOverwrite(const QString& path) override;
  void updateFolderTotals(bool before) override;
  void listFile(const QString& name) override;
  void listNewImage(const QString& name, bool select) override;
  void shownFileReplaced() override;
  void saveFailed(const QString& path, const QString& reason) override;
  // AdjustHost
  const Dib& shownPicture() const override;
  std::uint64_t shownPictureHandle() const override;
  void showWhole(Dib whole, bool recentre) override;
  void applyToFile() override;
  void runWork(std::function<void()> work, std::function<void()> done) override;
  void repaintShown();
  // What Save and Save As write: the whole shown picture.
  ShownPicture pictureToSave() const;
  // CropHost
  void inform(const QString& text) override;
  bool saveCroppedArea(const Dib& area) override;

  Parts parts_;
  QWidget* owner_;
  ImageSaver saver_;
  ImageAdjuster adjuster_;
  QPointer<Frm_Crop> crop_;
  QPointer<Frm_ImgOps> adjustments_;
  std::function<AskSavePath(QWidget*)> dialog_;
  std::function<bool(const QString&)> overwrite_;
  std::function<void(const QString&)> inform_;
  std::function<void(const QString&)> warn_;
  // Crop was asked for while the picture shown was still being decoded: the dialog opens with it.
  bool cropWaiting_ = false;
  std::unique_ptr<ImageClipboard> clipboard_;
  QString copyingPath_;  // the file of the copy last asked for, which a failure names
  std::unique_ptr<ProgramStarter> starter_;
  std::unique_ptr<PrintLink> print_;
  std::unique_ptr<ScanLink> scan_;
};

}  // namespace corvane8
