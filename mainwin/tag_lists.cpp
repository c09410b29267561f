#include "mainwin/tag_lists.h"

#include <QComboBox>
#include <QTreeWidget>

#include "mainwin/browse_pane.h"
#include "mainwin/command_set.h"
#include "mainwin/file_commands.h"
#include "mainwin/panes.h"
#include "mainwin/thumb_pane.h"

namespace corvane8 {

namespace {

// Fewer tagged files than this make no list.
constexpr int kFewestTagged = 2;

}  // namespace

TagLists::TagLists(BrowsePane& browse, ThumbPane& thumbs, CommandSet& commands, FileCommands& files)
    : browse_(browse), thumbs_(thumbs), files_(files) {
  browse_.setTaggedTest([this](const std::string& path) { return tagged_.contains(path); });
  commands.handle("m_TagImage", [this] { ToggleTags(); });
  commands.handle("m_TagShow", [this] { ShowTaggedList(); });
  commands.handle("m_FolderTagListOpen", [this] { OpenTaggedList(); });
  commands.refresh([](Enabling rule) { return rule == Enabling::Always; });
}

void TagLists::ToggleTags() {
  tagged_.toggle(browse_.listing().model(), browse_.selectedModelRows(), browse_.listing().FolderX);
}

void TagLists::focusGrid() {
  PictureBox* box = thumbs_.activeBox();
  if (box && box->isVisible()) box->setFocus(Qt::OtherFocusReason);
}

void TagLists::ShowTaggedList() {
  if (tagged_.size() < kFewestTagged) return;
  focusGrid();
  showRows(tagged_.rowsOfAll());
}

void TagLists::OpenTaggedList() {
  if (tagged_.size() < kFewestTagged) return;
  focusGrid();
  QTreeWidgetItem* node = files_.dropHighlight();
  if (!node) {
    openInCurrentFolder();
    return;
  }
  // The right-clicked folder becomes the current one, listed with a search text that keeps its
  // own files out; its tagged files are shown once it is listed.
  QComboBox* search = browse_.searchBox();
  search->setEditText(QStringLiteral("Tagged files"));
  auto once = std::make_shared<QMetaObject::Connection>();
  *once = connect(&browse_, &BrowsePane::folderShown, this, [this, once] {
    disconnect(*once);
    openInCurrentFolder();
  });
  browse_.folderTree()->setCurrentItem(node);
  browse_.nodeClick(node);
  search->setEditText(QString());
  files_.setCommandTarget(nullptr);
  files_.setDropHighlight(nullptr);
  if (!browse_.listingPending()) disconnect(*once);  // listed, or nothing to list
}

void TagLists::openInCurrentFolder() {
  std::vector<ListedFile> rows = tagged_.rowsIn(browse_.listing().FolderX);
  if (rows.empty()) return;
  showRows(std::move(rows));
}

void TagLists::showRows(std::vector<ListedFile> rows) {
  const int count = static_cast<int>(rows.size());
  browse_.showOwnRows(std::move(rows));
  if (thumbs_.focusIndex(thumbs_.ActiveBox) >= count) {
    thumbs_.setActiveFocus(0);
    // Selected as a click selects it: the preview shows this row's picture, never the last one.
    browse_.selectQuietly(0);
    browse_.clickRow(0);
  }
  thumbs_.ReleaseThumbGrid();
  browse_.startThumbJobIfShown();
}

}  // namespace corvane8
