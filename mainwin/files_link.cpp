#include "mainwin/files_link.h"

#include "browser/listing.h"
#include "mainwin/browse_pane.h"
#include "mainwin/panes.h"
#include "mainwin/preview_pane.h"
#include "mainwin/thumb_pane.h"

#include <QMessageBox>

namespace corvane8 {

FilesLink::FilesLink(Window window, BrowsePane& browse, ThumbPane& thumbs, PreviewPane& preview)
    : window_(std::move(window)),
      browse_(browse),
      thumbs_(thumbs),
      preview_(preview),
      prompts_(std::make_unique<FileOpPrompts>()),
      commands_(*this, browse) {}

void FilesLink::labelEditMessage(const QString& text, bool critical, bool appTitle) {
  if (messages_) {
    messages_(text, critical, appTitle);
    return;
  }
  QMessageBox box(critical ? QMessageBox::Critical : QMessageBox::NoIcon,
                  appTitle ? QStringLiteral("Corvane8") : QString(), text, QMessageBox::Ok,
                  window_.owner);
  box.exec();
}

void FilesLink::filesRemoved() {
  // The grid is drawn again from the thumbnails it has: no new listing, no new job.
  if (window_.thumbsShown()) {
    if (browse_.rowCount() == 0) {
      thumbs_.ReleaseThumbGrid();
    } else {
      thumbs_.rebuildFiles();
      thumbs_.PrepareThumbGrid(true);
      thumbs_.PaintThumbGrid(thumbs_.ActiveBox);
    }
  }
  thumbs_.rebuildFiles();
  preview_.releasePreview();
  if (window_.preview) window_.preview->clearCanvas();
}

void FilesLink::listedFolderGone() {
  thumbs_.stopJob();
  window_.clearForListing();
  browse_.listing().model().clear();
  browse_.CurSelItem = -1;
}

}  // namespace corvane8
