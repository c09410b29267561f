#pragma once
// The full-screen viewer's link to the window's panes: it owns the viewer and answers the
// viewer's ViewerHost questions from the file list, the preview, the thumbnail pane and the
// command set, so the window itself is not the viewer's host.

#include "mainwin/frm_zoom.h"

#include <functional>

namespace corvane8 {

class BrowsePane;
class CommandSet;
class PreviewPane;
class ThumbPane;

class ViewerLink : private ViewerHost {
 public:
  struct Parts {
    BrowsePane& browse;
    PreviewPane& preview;
    ThumbPane& thumbs;
    CommandSet& commands;
    const Settings& settings;
  };
  // The viewer is made on first use as a child of `owner`; `closed` runs after the viewer closed
  // and the preview took its surface back.
  ViewerLink(Parts parts, QWidget* owner, std::function<void()> closed);
  ~ViewerLink() override;

  // What the viewer's "&Options" and F4 open, owned by the viewer.
  void setOptionsOpener(std::function<void(QWidget* owner)> open) {
    openOptions_ = std::move(open);
  }

  Frm_Zoom& viewer();
  bool viewerOpen() const;
  void closeViewer();
  // What deletes the selected files with the viewer as the owner of the questions.
  void setDeleteFiles(std::function<bool(QWidget*)> work) { deleteFiles_ = std::move(work); }

 private:
  int itemCount() const override;
  int selectedIndex() const override;
  void selectItem(int index) override;
  QString itemName(int index) const override;
  QString itemPath(int index) const override;
  QString itemSizeText(int index) const override;
  QString itemPropertiesText(int index) const override;
  QString folderPath() const override;
  void fillSelectedImageInfo() override;
  void showInViewer() override;
  void setMultiSelect(bool on) override;
  void setActiveFocusIndex(int cellIndex) override;
  FitMode viewType() const override;
  void setViewType(FitMode fit) override;
  ZoomValue previewZoom() const override;
  void setPreviewZoom(ZoomValue zoom) override;
  void showZoomStatus() override;
  bool canDeleteFiles() const override;
  bool deleteSelectedFiles(QWidget* owner) override;
  bool canOpenOptions() const override { return bool(openOptions_); }
  void openOptions(QWidget* owner) override { openOptions_(owner); }
  void viewerClosed() override;
  const Settings& settings() const override { return parts_.settings; }
  DisplaySurface& surface() override;

  Parts parts_;
  QWidget* owner_;
  std::function<void()> closed_;
  Frm_Zoom* viewer_ = nullptr;
  std::function<void(QWidget*)> openOptions_;
  std::function<bool(QWidget*)> deleteFiles_;
};

}  // namespace corvane8
